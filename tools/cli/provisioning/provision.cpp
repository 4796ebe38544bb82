#include "tools/cli/provisioning/provision.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <thread>

#include "foundation/code_pages.h"
#include "link/port_preference.h"
#include "serial/port_enumeration.h"
#include "tools/cli/interrupt.h"
#include "tools/cli/port_choice.h"
#include "tools/cli/profile.h"
#include "tools/cli/provisioning/commissioning_record.h"
#include "tools/cli/provisioning/device_identity.h"
#include "tools/cli/provisioning/port_watch.h"
#include "tools/cli/provisioning/progress.h"
#include "tools/cli/provisioning/site_plan.h"
#include "tools/cli/text_output.h"

namespace orvane::cli {
namespace {

// What sets `provision` and `check` apart, from the worker's steps to the words of their output.
struct Job {
    ReaderOutcome (*work)(const PortTarget&, const PartialParameters&, std::chrono::milliseconds,
                          const ReaderRules&, const StageReport&);
    const char* succeededKey;  // the summary's count of readers that succeeded
    bool showsWrite;           // "after" and "antipassbackChange" in each object
    bool check;                // SummaryText's words
    // The result word of each stage that has one of its own; any other is "failed".
    std::span<const std::pair<ReaderStage, const char*>> results;
};

constexpr std::pair<ReaderStage, const char*> kProvisionResults[] = {{ReaderStage::Verified, "ok"}};
constexpr std::pair<ReaderStage, const char*> kCheckResults[] = {{ReaderStage::Matches, "matches"},
                                                                 {ReaderStage::Differs, "differs"}};

constexpr Job kProvisionJob{&ProvisionReader, "setUp", true, false, kProvisionResults};
constexpr Job kCheckJob{&CheckReader, "match", false, true, kCheckResults};

// What a worker tells the command's thread: a stage reached, or its end.
struct WorkerEvent {
    std::size_t slot;
    ReaderStage stage;
    std::string remark;
    std::optional<ReaderOutcome> outcome;
};

// A reader to start: its port, the values it gets and, from a site plan, its door; or, with
// `failure` set, a port given that names none, which fails at once.
struct ReaderOrder {
    PortTarget target;
    PartialParameters values;
    std::string door;
    std::wstring given;
    std::string failure;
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

const char* ResultWord(const ReaderOutcome& outcome, const Job& job) {
    for (const auto& [stage, word] : job.results) {
        if (outcome.stage == stage) {
            return word;
        }
    }
    return "failed";
}

// The door first, when the plan names one.
nlohmann::ordered_json Named(const ReaderOutcome& outcome) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    if (!outcome.door.empty()) {
        object["door"] = outcome.door;
    }
    object["port"] = EncodeUtf8(outcome.port);
    return object;
}

nlohmann::ordered_json OutcomeJson(const ReaderOutcome& outcome, const Job& job) {
    nlohmann::ordered_json object = {{"time", UtcTimeStamp(outcome.time)}};
    object.update(Named(outcome));
    object["device"] = outcome.device;
    object["result"] = ResultWord(outcome, job);
    object["reason"] = outcome.reason;
    object["before"] = ConfigurationOrNull(outcome.before);
    if (job.showsWrite) {
        object["after"] = ConfigurationOrNull(outcome.after);
        object["antipassbackChange"] =
            outcome.antipassback ? nlohmann::ordered_json(*outcome.antipassback) : nullptr;
    }
    return object;
}

nlohmann::ordered_json SummaryJson(const std::vector<ReaderOutcome>& outcomes, const Job& job) {
    nlohmann::ordered_json others = nlohmann::ordered_json::array();
    std::size_t succeeded = 0;
    for (const ReaderOutcome& outcome : outcomes) {
        if (outcome.Succeeded()) {
            ++succeeded;
            continue;
        }
        nlohmann::ordered_json other = Named(outcome);
        other["result"] = ResultWord(outcome, job);
        other["reason"] = outcome.reason;
        others.push_back(std::move(other));
    }
    return {{"summary",
             {{job.succeededKey, succeeded},
              {"others", outcomes.size() - succeeded},
              {"readers", others}}}};
}

// The output of a run: the progress display, one JSON object per reader with --json, the record,
// and each reader's last outcome for the summary.
class RunOutput {
public:
    RunOutput(const Job& kind, const ProvisionOptions& options)
        : job(kind), json(options.json), progress(Progress::ModeForOutput(options.json)) {}

    // Checks the record's path before any port opens; the file is made with the first row.
    bool OpenRecord(const std::optional<std::string>& path, std::string& error) {
        if (!path) {
            return true;
        }
        record.emplace();
        return record->Prepare(*path, error);
    }

    Progress& Display() { return progress; }

    // A reader's attempt ended. An attempt on a port whose last attempt failed (the reader was
    // plugged in again: a port keeps its name in its socket) takes that attempt's place in the
    // summary; the record keeps both.
    void Finished(std::size_t line, ReaderOutcome outcome) {
        progress.Show(line, outcome.stage, outcome.reason);
        Record(outcome);
        if (json) {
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

    void Summarise() {
        progress.Close();
        if (json) {
            WriteOut(DumpJson(SummaryJson(readers, job), OutputIsTerminal()) + "\n");
        } else {
            WriteOut(SummaryText(readers, job.check));
        }
    }

    // The JSON summary of a run that found no reader (the text says so on standard error).
    void SummariseNone() {
        if (json) {
            WriteOut(DumpJson(SummaryJson(readers, job), OutputIsTerminal()) + "\n");
        }
    }

    int Status() const {
        if (InterruptRequested()) {
            return kExitInterrupted;
        }
        const bool allGood = std::all_of(readers.begin(), readers.end(),
                                         [](const ReaderOutcome& o) { return o.Succeeded(); });
        return allGood && !recordFailed ? kExitDone : kExitFailed;
    }

private:
    void Record(const ReaderOutcome& outcome) {
        std::string error;
        if (record && !record->Append(outcome, error)) {
            WriteError(error);
            recordFailed = true;
        }
    }

    const Job& job;
    const bool json;
    Progress progress;
    std::optional<CommissioningRecord> record;
    bool recordFailed = false;
    // Each reader's last outcome, and by port the readers whose last attempt failed.
    std::vector<ReaderOutcome> readers;
    std::map<std::wstring, std::size_t> failedReaders;
};

// The reader ports of --all and --watch that have been taken: each is taken once, for all the
// entries that lead to its device, until it goes away.
class PortTracker {
public:
    // The reader ports of `entries` not taken yet whose node may be opened now (one that is not
    // is looked at again by a later listing); forgets those that went away, so that one coming
    // back is taken again.
    std::vector<PortTarget> Fresh(const std::vector<PortEntry>& entries, PortWatch& watch) {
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
            if (names.size() == 1 && taken.count(key) == 0 && watch.Settled(target.devicePath)) {
                fresh.emplace_back(key, target);
            }
        }
        std::erase_if(taken, [&](const auto& port) { return present.count(port.first) == 0; });
        for (auto& [key, names] : present) {
            if (const auto known = taken.find(key); known != taken.end()) {
                known->second = std::move(names);
            }
        }
        std::vector<PortTarget> targets;
        for (auto& [key, target] : fresh) {
            taken[key] = std::move(present[key]);
            targets.push_back(std::move(target));
        }
        return targets;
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
        std::erase_if(taken, [&](const auto& port) {
            return std::any_of(port.second.begin(), port.second.end(), departed);
        });
    }

private:
    struct PortName {
        std::string entryText;
        std::string devicePath;
    };
    // By key: the entry texts and device nodes that lead to the port.
    std::map<std::string, std::vector<PortName>> taken;
};

// One run of `provision` or `check`: a worker thread per reader, and the events they send to this
// thread.
class ReaderRun {
public:
    ReaderRun(const Job& kind, const ProvisionOptions& given, RunOutput& shown)
        : job(kind), options(given), output(shown), watch(given.watch, DefaultAliasFolder()) {}

    ~ReaderRun() {
        for (std::thread& worker : workers) {
            if (worker.joinable()) {
                worker.join();
            }
        }
    }

    ReaderRun(const ReaderRun&) = delete;
    ReaderRun& operator=(const ReaderRun&) = delete;

    // Starts each reader in order; one whose port names none fails at once.
    void Start(const std::vector<ReaderOrder>& orders) {
        for (const ReaderOrder& order : orders) {
            if (order.failure.empty()) {
                Start(order);
            } else {
                Fail(order);
            }
        }
    }

    // Starts the reader ports listed now; false when none is there and the run does not watch.
    bool StartListedPorts(const PartialParameters& profile) {
        for (const PortTarget& target : tracker.Fresh(ListPorts(), watch)) {
            Start(ReaderOrder{target, profile, {}, {}, {}});
        }
        return !workers.empty() || options.watch;
    }

    // Runs until every worker has finished and, with --watch, an interrupt came. The first
    // interrupt ends the watch; the readers in progress go on until they finish, or until the
    // interrupt that ends their work (InterruptRequested).
    void Run(const PartialParameters& profile) {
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
                    tracker.Forget(watch.TakeDeparted());
                    if (!stopped) {
                        StartListedPorts(profile);
                    }
                    break;
                case PortWatch::Event::Woken:
                    break;
            }
        }
    }

private:
    struct Slot {
        std::size_t line = 0;
        std::string door;
    };

    // With --watch, after the interrupt that ended the watch: what the readers in progress wait
    // for.
    void NoteStopped() {
        if (!options.watch) {
            return;
        }
        Progress& progress = output.Display();
        if (running == 0) {
            progress.Note("Stopped watching.");
        } else if (InterruptRequested()) {
            progress.Note("Stopped watching; interrupting " + Readers(running) + " in progress.");
        } else {
            progress.Note("Stopped watching; waiting for " + Readers(running) +
                          " in progress (Ctrl-C again to interrupt them).");
        }
    }

    // A port given that names no port: failed before any worker.
    void Fail(const ReaderOrder& order) {
        ReaderOutcome outcome;
        outcome.time = std::chrono::system_clock::now();
        outcome.port = order.given;
        outcome.door = order.door;
        outcome.reason = order.failure;
        const std::size_t line = output.Display().Add(ReaderName(outcome));
        output.Finished(line, std::move(outcome));
    }

    void Start(const ReaderOrder& order) {
        const std::size_t index = slots.size();
        const std::wstring port =
            order.target.byDevice ? DecodeUtf8(order.target.devicePath) : order.target.entryText;
        slots.push_back({output.Display().Add(ReaderName(order.door, port)), order.door});
        ++running;
        workers.emplace_back([this, index, order] { Work(index, order); });
    }

    // The worker thread of one reader.
    void Work(std::size_t index, const ReaderOrder& order) {
        const StageReport report = [&](ReaderStage stage, const std::string& remark) {
            Post({index, stage, remark, std::nullopt});
        };
        const ReaderRules rules{options.watch, options.acceptAntipassback};
        ReaderOutcome outcome =
            job.work(order.target, order.values, options.timeout, rules, report);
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
            const Slot& slot = slots.at(event.slot);
            if (!event.outcome) {
                output.Display().Show(slot.line, event.stage);
                if (!event.remark.empty()) {
                    output.Display().Remark(slot.line, event.remark);
                }
                continue;
            }
            workers.at(event.slot).join();
            --running;
            event.outcome->door = slot.door;
            output.Finished(slot.line, std::move(*event.outcome));
            if (stopped) {
                NoteStopped();
            }
        }
    }

    const Job& job;
    const ProvisionOptions& options;
    RunOutput& output;
    PortWatch watch;
    PortTracker tracker;
    std::deque<Slot> slots;
    std::deque<std::thread> workers;  // by slot; a deque: a worker never moves
    std::size_t running = 0;
    bool stopped = false;  // an interrupt came: no new ports

    std::mutex lock;
    std::deque<WorkerEvent> events;
};

// The readers --port names, in the order given, each device once. A port that names none is said
// with the ports there are, as `get` says it, and fails as a reader.
std::vector<ReaderOrder> GivenReaders(const ProvisionOptions& options,
                                      const PartialParameters& profile) {
    const std::vector<PortEntry> entries = ListPorts();
    std::vector<ReaderOrder> orders;
    std::set<std::string> chosen;
    for (const std::string& given : options.ports) {
        PortTarget target;
        std::string error;
        if (!ChoosePort(given, entries, target, error)) {
            WriteError(error);
            orders.push_back({{}, {}, {}, DecodeUtf8(given), FirstLine(error)});
        } else if (chosen.insert(PortKey(target)).second) {
            orders.push_back({target, profile, {}, {}, {}});
        }
    }
    return orders;
}

// The plan's text, refused when it is no regular file or larger than kMaxSitePlanSize.
bool ReadPlanText(const std::string& path, std::string& text, std::string& error) {
    const std::string shown = QuotedPath(path);
#if defined(_WIN32)
    const std::filesystem::path systemPath(DecodeUtf8(path));
#else
    const std::filesystem::path systemPath(path);
#endif
    std::error_code failure;
    const std::filesystem::file_status status = std::filesystem::status(systemPath, failure);
    if (failure) {
        error = "cannot read the plan " + shown + ": " + failure.message() + ".";
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        error = "the plan " + shown + " is not a regular file: give a CSV file.";
        return false;
    }
    std::ifstream file(systemPath, std::ios::binary);
    text.resize(kMaxSitePlanSize + 1);
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (!file.eof() || file.bad() || text.size() > kMaxSitePlanSize) {
        error = "cannot read the plan " + shown + " (read failed, or it is larger than " +
                std::to_string(kMaxSitePlanSize / (1024 * 1024)) + " MiB).";
        return false;
    }
    return true;
}

// The plan's doors as readers to start, in the plan's order; false with `error` when two doors
// reach one device. A door whose port names none is said as --port says it, and fails.
bool PlanReaders(const std::vector<PlanDoor>& doors, const std::string& source,
                 std::vector<ReaderOrder>& orders, std::string& error) {
    const std::vector<PortEntry> entries = ListPorts();
    std::map<std::string, const PlanDoor*> reached;
    for (const PlanDoor& door : doors) {
        PortTarget target;
        std::string failure;
        if (!ChoosePort(door.port, entries, target, failure)) {
            orders.push_back({{}, {}, door.door, DecodeUtf8(door.port), failure});
            continue;
        }
        const auto [first, fresh] = reached.emplace(PortKey(target), &door);
        if (!fresh) {
            error = source + " row " + std::to_string(door.row) + ", column port: \"" +
                    EscapeForTerminal(DecodeUtf8(door.port)) + "\" leads to the reader of row " +
                    std::to_string(first->second->row) + " (door \"" +
                    EscapeForTerminal(DecodeUtf8(first->second->door)) + "\").";
            return false;
        }
        orders.push_back({target, door.values, door.door, {}, {}});
    }
    return true;
}

// The profile of --from, when given; false with `error` when it cannot be used.
bool ReadProfileOption(const ProvisionOptions& options, std::optional<PartialParameters>& profile,
                       std::string& error) {
    if (options.from.empty()) {
        return true;
    }
    PartialParameters values;
    if (!ReadProfileFile(options.from, values, error)) {
        return false;
    }
    profile = values;
    return true;
}

// The plan's checked doors; false with `error` (a usage error) when the plan cannot be used.
bool ReadPlan(const ProvisionOptions& options, const std::optional<PartialParameters>& profile,
              std::vector<PlanDoor>& doors, std::string& error) {
    std::string text;
    return ReadPlanText(*options.plan, text, error) &&
           ParseSitePlan(text, QuotedPath(*options.plan), profile, doors, error);
}

int RunReaders(const Job& job, const ProvisionOptions& options) {
    std::optional<PartialParameters> profile;
    std::vector<PlanDoor> doors;
    std::string error;
    if (!ReadProfileOption(options, profile, error) ||
        (options.plan && !ReadPlan(options, profile, doors, error))) {
        WriteError(error);
        return kExitUsage;
    }
    std::vector<ReaderOrder> planned;
    if (options.plan && !PlanReaders(doors, QuotedPath(*options.plan), planned, error)) {
        WriteError(error);
        return kExitUsage;
    }
    SetInterruptsThatEndWork(options.watch ? 2 : 1);
    RunOutput output(job, options);
    if (!output.OpenRecord(options.record, error)) {
        WriteError(error);
        return kExitUsage;
    }
    const PartialParameters values = profile.value_or(PartialParameters{});
    ReaderRun run(job, options, output);
    if (options.plan) {
        for (ReaderOrder& order : planned) {
            if (!order.failure.empty()) {
                WriteError(order.failure);
                order.failure = FirstLine(order.failure);
            }
        }
        run.Start(planned);
    } else if (!options.ports.empty()) {
        run.Start(GivenReaders(options, values));
    } else if (!run.StartListedPorts(values)) {
        WriteError(
            "no port is a \"USB Serial Port\" or \"USB Serial Device\" now "
            "(`orvane-cli ports` lists the ports).");
        output.SummariseNone();
        return kExitFailed;
    }
    run.Run(values);
    output.Summarise();
    return output.Status();
}

}  // namespace

int RunProvision(const ProvisionOptions& options) { return RunReaders(kProvisionJob, options); }

int RunCheck(const ProvisionOptions& options) { return RunReaders(kCheckJob, options); }

}  // namespace orvane::cli
