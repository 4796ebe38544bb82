#include "tools/cli/provision.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "foundation/code_pages.h"
#include "serial/network_ports.h"
#include "serial/port_enumeration.h"
#include "tools/cli/commissioning_record.h"
#include "tools/cli/device_identity.h"
#include "tools/cli/interrupt.h"
#include "tools/cli/port_choice.h"
#include "tools/cli/port_watch.h"
#include "tools/cli/profile.h"
#include "tools/cli/progress.h"
#include "tools/cli/text_output.h"

namespace orvane::cli {
namespace {

enum class Job { Provision, Check };

constexpr std::wstring_view kReaderPortTexts[] = {L"USB Serial Port", L"USB Serial Device"};

// What a worker tells the command's thread: a stage reached, or its end.
struct WorkerEvent {
    std::size_t slot;
    ReaderStage stage;
    std::string remark;
    std::optional<ReaderOutcome> outcome;
};

// The first line of a message, for a reason that fits one line.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The reader behind a port: one device reached by several names is one reader.
std::string PortKey(const PortTarget& target) {
    return target.devicePath.empty() ? "entry " + EncodeUtf8(target.entryText)
                                     : DeviceIdentity(target.devicePath);
}

// "2 readers", "1 reader".
std::string Readers(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " reader" : " readers");
}

nlohmann::ordered_json ConfigurationOrNull(const std::optional<CurrentConfiguration>& read) {
    return read ? nlohmann::ordered_json(ConfigurationJson(*read)) : nlohmann::ordered_json();
}

const char* ResultWord(const ReaderOutcome& outcome, Job job) {
    if (job == Job::Provision) {
        return outcome.Succeeded() ? "ok" : "failed";
    }
    return outcome.stage == ReaderStage::Matches   ? "matches"
           : outcome.stage == ReaderStage::Differs ? "differs"
                                                   : "failed";
}

nlohmann::ordered_json OutcomeJson(const ReaderOutcome& outcome, Job job) {
    nlohmann::ordered_json object = {
        {"time", UtcTimeStamp(outcome.time)}, {"port", EncodeUtf8(outcome.port)},
        {"device", outcome.device},           {"result", ResultWord(outcome, job)},
        {"reason", outcome.reason},           {"before", ConfigurationOrNull(outcome.before)},
    };
    if (job == Job::Provision) {
        object["after"] = ConfigurationOrNull(outcome.after);
        object["antipassbackChange"] =
            outcome.antipassback ? nlohmann::ordered_json(*outcome.antipassback) : nullptr;
    }
    return object;
}

nlohmann::ordered_json SummaryJson(const std::vector<ReaderOutcome>& outcomes, Job job) {
    nlohmann::ordered_json others = nlohmann::ordered_json::array();
    std::size_t succeeded = 0;
    for (const ReaderOutcome& outcome : outcomes) {
        if (outcome.Succeeded()) {
            ++succeeded;
        } else {
            others.push_back({{"port", EncodeUtf8(outcome.port)},
                              {"result", ResultWord(outcome, job)},
                              {"reason", outcome.reason}});
        }
    }
    return {{"summary",
             {{job == Job::Provision ? "setUp" : "match", succeeded},
              {"others", outcomes.size() - succeeded},
              {"readers", others}}}};
}

// One run of `provision` or `check`: the workers, and the events they send to this thread.
class ReaderRun {
public:
    ReaderRun(Job kind, const ProvisionOptions& given, const PartialParameters& values)
        : job(kind),
          options(given),
          profile(values),
          watch(given.watch, DefaultAliasFolder()),
          progress(Progress::ModeForOutput(given.json)) {}

    ~ReaderRun() {
        for (Slot& slot : slots) {
            if (slot.worker.joinable()) {
                slot.worker.join();
            }
        }
    }

    ReaderRun(const ReaderRun&) = delete;
    ReaderRun& operator=(const ReaderRun&) = delete;

    // Checks the record's path before any port opens; the file is made with the first row.
    bool OpenRecord(std::string& error) {
        if (!options.record) {
            return true;
        }
        record.emplace();
        return record->Prepare(*options.record, error);
    }

    // Starts the ports of --port or --all, or those present for --watch; false (reported) when
    // --all finds none.
    bool StartFirstPorts() {
        const std::vector<PortEntry> entries = ListPorts();
        if (!options.ports.empty()) {
            StartGivenPorts(entries);
            return true;
        }
        StartListedPorts(entries);
        if (slots.empty() && !options.watch) {
            WriteError(
                "no port is a \"USB Serial Port\" or \"USB Serial Device\" now "
                "(`orvane-cli ports` lists the ports).");
            if (options.json) {
                WriteOut(DumpJson(SummaryJson(readers, job), OutputIsTerminal()) + "\n");
            }
            return false;
        }
        return true;
    }

    // Runs until every worker has finished and, with --watch, an interrupt came. The first
    // interrupt ends the watch; the readers in progress go on until they finish, or until the
    // interrupt that ends their work (InterruptRequested).
    void Run() {
        for (;;) {
            TakeEvents();
            if (running == 0 && (!options.watch || stopped)) {
                return;
            }
            switch (watch.Wait()) {
                case PortWatch::Event::Interrupted:
                    stopped = true;
                    NoteStopped();
                    break;
                case PortWatch::Event::PortsMayHaveChanged:
                    Forget(watch.TakeDeparted());
                    if (!stopped) {
                        StartListedPorts(ListPorts());
                    }
                    break;
                case PortWatch::Event::Woken:
                    break;
            }
        }
    }

    int Finish() {
        progress.Close();
        if (options.json) {
            WriteOut(DumpJson(SummaryJson(readers, job), OutputIsTerminal()) + "\n");
        } else {
            WriteOut(SummaryText(readers, job == Job::Check));
        }
        if (InterruptRequested()) {
            return 130;
        }
        const bool allGood = std::all_of(readers.begin(), readers.end(),
                                         [](const ReaderOutcome& o) { return o.Succeeded(); });
        return allGood && !recordFailed ? kExitDone : kExitFailed;
    }

private:
    struct PortName {
        std::string entryText;
        std::string devicePath;
    };

    struct Slot {
        std::size_t line = 0;
        std::string key;
        std::thread worker;
    };

    void StartGivenPorts(const std::vector<PortEntry>& entries) {
        std::set<std::string> chosen;
        for (const std::string& given : options.ports) {
            PortTarget target;
            std::string error;
            if (!ChoosePort(given, entries, target, error)) {
                Fail(DecodeUtf8(given), FirstLine(error));
                continue;
            }
            if (chosen.insert(PortKey(target)).second) {
                Start(target);
            }
        }
    }

    // Starts every reader port of `entries` not seen yet whose node may be opened now (one that
    // is not is looked at again by a later listing), once for entries that lead to the same
    // device; forgets those that went away, so that one coming back is set up again.
    void StartListedPorts(const std::vector<PortEntry>& entries) {
        std::map<std::string, std::vector<PortName>> present;
        std::vector<std::pair<std::string, PortTarget>> fresh;
        for (const PortEntry& entry : entries) {
            if (!IsReaderPort(entry.text)) {
                continue;
            }
            PortTarget target;
            std::string error;
            if (!ChoosePort(EncodeUtf8(entry.text), {entry}, target, error)) {
                continue;
            }
            const std::string key = PortKey(target);
            std::vector<PortName>& names = present[key];
            names.push_back({EncodeUtf8(target.entryText), target.devicePath});
            if (names.size() == 1 && seen.count(key) == 0 && watch.Settled(target.devicePath)) {
                fresh.emplace_back(key, target);
            }
        }
        std::erase_if(seen, [&](const auto& port) { return present.count(port.first) == 0; });
        for (auto& [key, names] : present) {
            if (const auto known = seen.find(key); known != seen.end()) {
                known->second = std::move(names);
            }
        }
        for (auto& [key, target] : fresh) {
            seen[key] = std::move(present[key]);
            Start(target);
        }
    }

    // Ports one of whose device nodes or aliases was removed: gone, even if they are back by the
    // next listing.
    void Forget(const std::vector<std::string>& departedPaths) {
        const std::string aliasFolder = DefaultAliasFolder() + "/";
        const auto departed = [&](const PortName& name) {
            return std::any_of(
                departedPaths.begin(), departedPaths.end(), [&](const std::string& path) {
                    return path == name.devicePath || path == aliasFolder + name.entryText;
                });
        };
        std::erase_if(seen, [&](const auto& port) {
            return std::any_of(port.second.begin(), port.second.end(), departed);
        });
    }

    // With --watch, after the interrupt that ended the watch: what the readers in progress wait
    // for.
    void NoteStopped() {
        if (!options.watch) {
            return;
        }
        if (running == 0) {
            progress.Note("Stopped watching.");
        } else if (InterruptRequested()) {
            progress.Note("Stopped watching; interrupting " + Readers(running) + " in progress.");
        } else {
            progress.Note("Stopped watching; waiting for " + Readers(running) +
                          " in progress (Ctrl-C again to interrupt them).");
        }
    }

    void Start(const PortTarget& target) {
        const std::size_t index = slots.size();
        Slot& slot = slots.emplace_back();
        slot.key = PortKey(target);
        slot.line =
            progress.Add(target.byDevice ? DecodeUtf8(target.devicePath) : target.entryText);
        ++running;
        slot.worker = std::thread([this, index, target] { Work(index, target); });
    }

    // The worker thread of one port.
    void Work(std::size_t index, PortTarget target) {
        const StageReport report = [&](ReaderStage stage, const std::string& remark) {
            Post({index, stage, remark, std::nullopt});
        };
        const ReaderRules rules{options.watch, options.acceptAntipassback};
        ReaderOutcome outcome =
            job == Job::Provision ? ProvisionReader(target, profile, options.timeout, rules, report)
                                  : CheckReader(target, profile, options.timeout, rules, report);
        Post({index, outcome.stage, {}, std::move(outcome)});
    }

    void Post(WorkerEvent event) {
        {
            const std::lock_guard<std::mutex> guard(lock);
            events.push_back(std::move(event));
        }
        watch.Wake();
    }

    void TakeEvents() {
        std::deque<WorkerEvent> taken;
        {
            const std::lock_guard<std::mutex> guard(lock);
            taken.swap(events);
        }
        for (WorkerEvent& event : taken) {
            Slot& slot = slots.at(event.slot);
            if (!event.outcome) {
                progress.Show(slot.line, event.stage);
                if (!event.remark.empty()) {
                    progress.Remark(slot.line, event.remark);
                }
                continue;
            }
            slot.worker.join();
            --running;
            Finished(slot.line, std::move(*event.outcome));
            if (stopped) {
                NoteStopped();
            }
        }
    }

    // A port given that names no port: failed before any worker.
    void Fail(const std::wstring& port, const std::string& reason) {
        ReaderOutcome outcome;
        outcome.time = std::chrono::system_clock::now();
        outcome.port = port;
        outcome.reason = reason;
        Finished(progress.Add(port), std::move(outcome));
    }

    // A reader's attempt ended. An attempt on a port whose last attempt failed (the reader was
    // plugged in again: a port keeps its name in its socket) takes that attempt's place in the
    // summary; the record keeps both.
    void Finished(std::size_t line, ReaderOutcome outcome) {
        progress.Show(line, outcome.stage, outcome.reason);
        Record(outcome);
        if (options.json) {
            WriteOut(DumpJson(OutcomeJson(outcome, job), OutputIsTerminal()) + "\n");
        }
        const std::wstring port = outcome.port;
        const auto failedBefore = failedReaders.find(port);
        const std::size_t index =
            failedBefore != failedReaders.end() ? failedBefore->second : readers.size();
        if (!outcome.Succeeded()) {
            failedReaders[port] = index;
        } else if (failedBefore != failedReaders.end()) {
            failedReaders.erase(failedBefore);
        }
        if (index == readers.size()) {
            readers.push_back(std::move(outcome));
        } else {
            readers[index] = std::move(outcome);
        }
    }

    void Record(const ReaderOutcome& outcome) {
        std::string error;
        if (record && !record->Append(outcome, error)) {
            WriteError(error);
            recordFailed = true;
        }
    }

    const Job job;
    const ProvisionOptions& options;
    const PartialParameters profile;
    PortWatch watch;
    Progress progress;
    std::optional<CommissioningRecord> record;
    std::deque<Slot> slots;  // a deque: a worker's slot never moves
    std::size_t running = 0;
    bool stopped = false;  // an interrupt came: no new ports
    // The ports --watch has taken, by key: the entry texts and device nodes that lead to them.
    std::map<std::string, std::vector<PortName>> seen;
    // Each reader's last outcome, and by port the readers whose last attempt failed.
    std::vector<ReaderOutcome> readers;
    std::map<std::wstring, std::size_t> failedReaders;
    bool recordFailed = false;

    std::mutex lock;
    std::deque<WorkerEvent> events;
};

// Each --port that names no port is said with the ports there are, as `get` says it, before the
// run shows it as a failed reader.
void ExplainUnknownPorts(const ProvisionOptions& options) {
    if (options.ports.empty()) {
        return;
    }
    const std::vector<PortEntry> entries = ListPorts();
    for (const std::string& given : options.ports) {
        PortTarget target;
        std::string error;
        if (!ChoosePort(given, entries, target, error)) {
            WriteError(error);
        }
    }
}

int RunReaders(Job job, const ProvisionOptions& options) {
    PartialParameters profile;
    std::string error;
    if (!ReadProfileFile(options.from, profile, error)) {
        WriteError(error);
        return kExitUsage;
    }
    SetInterruptsThatEndWork(options.watch ? 2 : 1);
    ReaderRun run(job, options, profile);
    if (!run.OpenRecord(error)) {
        WriteError(error);
        return kExitUsage;
    }
    ExplainUnknownPorts(options);
    if (!run.StartFirstPorts()) {
        return kExitFailed;
    }
    run.Run();
    return run.Finish();
}

}  // namespace

bool IsReaderPort(const std::wstring& entryText) {
    // A network port's name is the user's own and may hold these words.
    if (NetworkUrlOfPortText(entryText)) return false;
    return std::any_of(
        std::begin(kReaderPortTexts), std::end(kReaderPortTexts),
        [&](std::wstring_view text) { return entryText.find(text) != std::wstring::npos; });
}

int RunProvision(const ProvisionOptions& options) { return RunReaders(Job::Provision, options); }

int RunCheck(const ProvisionOptions& options) { return RunReaders(Job::Check, options); }

}  // namespace orvane::cli
