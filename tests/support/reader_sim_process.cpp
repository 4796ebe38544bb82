#include "support/reader_sim_process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <stdexcept>

#ifndef ORVANE_READER_SIM_PATH
#error "ORVANE_READER_SIM_PATH must name the simulator binary"
#endif

namespace orvane::testing {
namespace {

constexpr std::chrono::seconds kStartLimit{10};
constexpr std::chrono::seconds kStopLimit{5};
constexpr std::chrono::milliseconds kPollStep{5};
const std::string kDevicePrefix = "device: ";
const std::string kAliasPrefix = "alias: ";

// Waits for `child` up to `limit`; its exit status, or nothing when it still runs.
std::optional<int> WaitForExit(pid_t child, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (done < 0 && errno != EINTR) {
            return -1;
        }
        std::this_thread::sleep_for(kPollStep);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

}  // namespace

const char* ReaderSimPath() { return ORVANE_READER_SIM_PATH; }

ScopedDataHome::ScopedDataHome() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/orvane-data-home-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed for " + pattern);
    }
    path = pattern;
    if (const char* old = std::getenv("XDG_DATA_HOME")) {
        previous = old;
        hadPrevious = true;
    }
    ::setenv("XDG_DATA_HOME", path.c_str(), 1);
}

ScopedDataHome::~ScopedDataHome() {
    if (hadPrevious) {
        ::setenv("XDG_DATA_HOME", previous.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string ScopedDataHome::AliasFolder() const { return path + "/orvane-setup/ports"; }

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kPollStep);
    }
    return true;
}

ReaderSimProcess::ReaderSimProcess(std::vector<std::string> args) {
    std::vector<std::string> words;
    words.emplace_back(ReaderSimPath());
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls until exec: the test may run threads.
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::close_range(3, ~0U, 0);  // the test's own descriptors (ports, pipes) stay with the test
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    if (pid < 0) {
        ::close(pipeEnds[0]);
        throw std::runtime_error("fork failed");
    }
    reader = std::thread(&ReaderSimProcess::ReadOutput, this, pipeEnds[0]);

    std::unique_lock<std::mutex> guard(lock);
    const bool ready =
        changed.wait_for(guard, kStartLimit, [this] { return registrations > 0 || outputEnded; });
    if (!ready || registrations == 0) {
        guard.unlock();
        const int status = Stop();
        reader.join();
        throw std::runtime_error("orvane-reader-sim did not start (exit status " +
                                 std::to_string(status) + ")");
    }
}

ReaderSimProcess::~ReaderSimProcess() {
    Stop();
    if (reader.joinable()) {
        reader.join();
    }
}

int ReaderSimProcess::Stop() {
    if (stopped) {
        return exitCode;
    }
    stopped = true;
    ::kill(pid, SIGTERM);
    if (const std::optional<int> status = WaitForExit(pid, kStopLimit)) {
        exitCode = *status;
        return exitCode;
    }
    ::kill(pid, SIGKILL);
    WaitForExit(pid, kStopLimit);
    exitCode = -1;
    return exitCode;
}

void ReaderSimProcess::ReadOutput(int descriptor) {
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        pending.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end = pending.find('\n'); end != std::string::npos;
             end = pending.find('\n')) {
            TakeLine(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    }
    ::close(descriptor);
    std::lock_guard<std::mutex> guard(lock);
    outputEnded = true;
    changed.notify_all();
}

void ReaderSimProcess::TakeLine(const std::string& line) {
    std::lock_guard<std::mutex> guard(lock);
    if (line.rfind(kDevicePrefix, 0) == 0) {
        pendingDevice = line.substr(kDevicePrefix.size());
    } else if (line.rfind(kAliasPrefix, 0) == 0 && !pendingDevice.empty()) {
        device = std::move(pendingDevice);
        pendingDevice.clear();
        aliasPath = line.substr(kAliasPrefix.size());
        ++registrations;
    } else {
        output.push_back(line);
    }
    changed.notify_all();
}

std::string ReaderSimProcess::Device() const {
    std::lock_guard<std::mutex> guard(lock);
    return device;
}

std::string ReaderSimProcess::AliasPath() const {
    std::lock_guard<std::mutex> guard(lock);
    return aliasPath;
}

void ReaderSimProcess::Signal(int signal) const {
    if (!stopped) {
        ::kill(pid, signal);
    }
}

std::size_t ReaderSimProcess::Registrations() const {
    std::lock_guard<std::mutex> guard(lock);
    return registrations;
}

bool ReaderSimProcess::WaitForRegistrations(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, timeout, [&] { return registrations >= count; });
}

std::vector<std::string> ReaderSimProcess::OutputLines() const {
    std::lock_guard<std::mutex> guard(lock);
    return output;
}

bool ReaderSimProcess::WaitForOutputLines(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, timeout, [&] { return output.size() >= count; });
}

}  // namespace orvane::testing
