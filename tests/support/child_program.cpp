/*
 * Runs one program as a child of a test and collects what it prints. The constructor builds argv,
 * makes a pipe for standard output (and one for standard error when it is captured), forks and
 * execs, and keeps the read ends non-blocking in `outFd` and `errFd`. Pump polls both pipes and
 * appends what came to `out` and `err`; ReadLine hands out whole lines of `out` and advances
 * `outRead`; Wait pumps until both pipes end or the watchdog passes, then reaps the child. The
 * destructor kills and reaps a child that Wait never reaped.
 */
#include "support/child_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace orvane::testing {
namespace {

using Clock = std::chrono::steady_clock;

// O_CLOEXEC keeps these ends out of any other program the test starts; the child's dup2 copies
// onto 0, 1 and 2 do not carry the flag, so they survive its exec.
void MakePipe(int fds[2]) {
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
}

// Only async-signal-safe calls between fork and exec: the test may run threads, and one of them
// may hold the allocator's lock at the fork.
[[noreturn]] void ExecChild(char* const argv[], int nullFd, int outWrite, int errWrite) {
    ::dup2(nullFd, STDIN_FILENO);
    ::dup2(outWrite, STDOUT_FILENO);
    // errWrite is -1 when standard error is shared, and the child then keeps the test's own.
    if (errWrite >= 0) {
        ::dup2(errWrite, STDERR_FILENO);
    }
    ::close_range(3, ~0U, 0);
    // The signal mask is inherited through fork and exec, so a mask blocked in the test's thread
    // would otherwise reach the child.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(argv[0], argv);
    ::_exit(127);
}

// Appends what `fd` has to `text`; false once the pipe is at its end.
bool Drain(int fd, std::string& text) {
    // True means the pipe is only empty for now (EAGAIN); a read of 0 (end of file) or any other
    // error gives false, and Pump then closes the descriptor.
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return got < 0 && errno == EAGAIN;
    }
}

}  // namespace

ChildProgram::ChildProgram(const std::string& path, const std::vector<std::string>& args,
                           StandardError errMode) {
    // `words` owns the strings and `argv` only points into them, so both must live until execv;
    // they do, since the fork happens in this scope.
    std::vector<std::string> words{path};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    const bool captureErr = errMode == StandardError::Captured;
    int outPipe[2];
    // Stays -1 when standard error is shared, so ExecChild and the close loop below skip it.
    int errPipe[2] = {-1, -1};
    MakePipe(outPipe);
    if (captureErr) {
        MakePipe(errPipe);
    }
    const int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid = ::fork();
    // ExecChild never returns: it either becomes the program or ends with status 127.
    if (pid == 0) {
        ExecChild(argv.data(), nullFd, outPipe[1], errPipe[1]);
    }
    // The parent must close its copies of the write ends, or the pipes would never reach end of
    // file and Pump would keep waiting after the child ends.
    for (const int fd : {outPipe[1], errPipe[1], nullFd}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    outFd = outPipe[0];
    errFd = errPipe[0];
    // Non-blocking ends let Drain stop with EAGAIN once a pipe is empty instead of blocking.
    for (const int fd : {outFd, errFd}) {
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, O_NONBLOCK);
        }
    }
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
}

ChildProgram::~ChildProgram() {
    // The pid > 0 check keeps kill away from -1 or 0, which would signal whole groups of
    // processes.
    if (!reaped && pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    for (const int fd : {outFd, errFd}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void ChildProgram::CloseOutput() {
    if (outFd >= 0) {
        ::close(outFd);
        outFd = -1;
    }
}

// Reads what arrives on both pipes for at most `within`; false when both have ended.
bool ChildProgram::Pump(std::chrono::milliseconds within) {
    if (outFd < 0 && errFd < 0) {
        return false;
    }
    // poll ignores entries with a negative descriptor, so a pipe that has already ended is skipped
    // here.
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    const int ready = ::poll(fds, 2, static_cast<int>(within.count()));
    // A time-out (0) or a poll error (-1) is reported as still running; the caller's own deadline
    // ends the wait.
    if (ready <= 0) {
        return true;
    }
    // At end of file revents holds POLLHUP, Drain reads 0 and returns false, and the pipe is
    // closed.
    if (fds[0].revents != 0 && outFd >= 0 && !Drain(outFd, out)) {
        ::close(outFd);
        outFd = -1;
    }
    if (fds[1].revents != 0 && errFd >= 0 && !Drain(errFd, err)) {
        ::close(errFd);
        errFd = -1;
    }
    return outFd >= 0 || errFd >= 0;
}

std::optional<std::string> ChildProgram::ReadLine(std::chrono::milliseconds within) {
    const auto deadline = Clock::now() + within;
    for (;;) {
        // `out` is never trimmed; searching from `outRead` skips lines already handed out, and
        // Wait returns only the rest.
        const std::size_t end = out.find('\n', outRead);
        if (end != std::string::npos) {
            std::string line = out.substr(outRead, end - outRead);
            outRead = end + 1;
            return line;
        }
        if (outFd < 0) {
            return std::nullopt;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Pumping in slices of at most 50 ms re-checks the deadline; a false Pump means both pipes
        // ended with no further line.
        if (left.count() <= 0 || !Pump(std::min(left, std::chrono::milliseconds(50)))) {
            return std::nullopt;
        }
    }
}

void ChildProgram::Signal(int signalNumber) {
    if (!reaped) {
        ::kill(pid, signalNumber);
    }
}

ProgramResult ChildProgram::Wait(std::chrono::milliseconds watchdog) {
    ProgramResult result;
    const auto deadline = Clock::now() + watchdog;
    // Once the watchdog passes, the child is killed and `overran` makes the waitpid below block
    // until it is gone.
    const auto overrun = [&] {
        if (Clock::now() < deadline) {
            return false;
        }
        ::kill(pid, SIGKILL);
        result.overran = true;
        return true;
    };
    while (Pump(std::chrono::milliseconds(50)) && !overrun()) {
    }
    while (!reaped) {
        // WNOHANG while the child may still end by itself; the loop then sleeps 5 ms between
        // tries.
        const pid_t done = ::waitpid(pid, &status, result.overran ? 0 : WNOHANG);
        // An error other than EINTR (such as ECHILD) also ends the loop, leaving `status` as it
        // was.
        if (done == pid || (done < 0 && errno != EINTR)) {
            reaped = true;
        } else if (!overrun()) {
            ::poll(nullptr, 0, 5);  // a child that closed its outputs but has not ended yet
        }
    }
    // A child ended by SIGKILL (9) gives 128 + 9 = 137.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = out.substr(outRead);
    result.err = err;
    return result;
}

// The default error mode applies, so standard error is captured into the result.
ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& args,
                         std::chrono::milliseconds watchdog) {
    ChildProgram child(path, args);
    return child.Wait(watchdog);
}

}  // namespace orvane::testing
