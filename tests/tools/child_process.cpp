/*
 * Starts a program with fork and execv, with its standard output and standard error each on a
 * nonblocking pipe, and collects both as they arrive. Pump is the only reader of the pipes.
 * ReadLine calls Pump until a full line is buffered, and Wait calls it until both pipes end, then
 * reaps the child. The destructor kills and reaps the child when nobody waited for it. `reaped`
 * keeps signals and waitpid away from a process id that was already collected.
 */
#include "child_process.h"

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

void MakePipe(int fds[2]) {
    // O_CLOEXEC keeps the pipe ends out of the executed program. dup2 clears that flag on its
    // copies, so only standard output and standard error survive exec.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
}

[[noreturn]] void ExecChild(const std::string& path, const std::vector<std::string>& args,
                            int outWrite, int errWrite) {
    const int nullFd = ::open("/dev/null", O_RDONLY);
    ::dup2(nullFd, STDIN_FILENO);
    ::dup2(outWrite, STDOUT_FILENO);
    ::dup2(errWrite, STDERR_FILENO);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    ::execv(path.c_str(), argv.data());
    ::_exit(127);
}

// Appends what `fd` has to `text`; false once the pipe is at its end.
bool Drain(int fd, std::string& text) {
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
        // Returns true on EAGAIN, meaning the pipe is empty but still open. A read of 0 is end of
        // file, and any other error also counts as ended.
        return got < 0 && errno == EAGAIN;
    }
}

}  // namespace

ChildProgram::ChildProgram(const std::string& path, const std::vector<std::string>& args) {
    int outPipe[2];
    int errPipe[2];
    MakePipe(outPipe);
    MakePipe(errPipe);
    pid = ::fork();
    if (pid == 0) {
        ExecChild(path, args, outPipe[1], errPipe[1]);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    outFd = outPipe[0];
    errFd = errPipe[0];
    ::fcntl(outFd, F_SETFL, O_NONBLOCK);
    ::fcntl(errFd, F_SETFL, O_NONBLOCK);
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
}

ChildProgram::~ChildProgram() {
    // A child that was never waited for is killed and reaped, so no zombie remains.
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
    // poll ignores a negative descriptor, so a pipe that is already closed is simply not watched.
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    const int ready = ::poll(fds, 2, static_cast<int>(within.count()));
    if (ready <= 0) {
        // A timeout or a poll failure counts as still running; only ended pipes stop the pumping.
        return true;
    }
    if (fds[0].revents != 0 && outFd >= 0 && !Drain(outFd, out)) {
        ::close(outFd);
        outFd = -1;
    }
    if (fds[1].revents != 0 && errFd >= 0 && !Drain(errFd, err)) {
        ::close(errFd);
        errFd = -1;
    }
    // Returns false only when both pipes are closed, and that is what ends Wait's loop.
    return outFd >= 0 || errFd >= 0;
}

std::optional<std::string> ChildProgram::ReadLine(std::chrono::milliseconds within) {
    const auto deadline = Clock::now() + within;
    for (;;) {
        // outRead marks what earlier calls already handed out. Bytes after the last line break
        // wait for more input.
        const std::size_t end = out.find('\n', outRead);
        if (end != std::string::npos) {
            std::string line = out.substr(outRead, end - outRead);
            outRead = end + 1;
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Pumps in slices of at most 50 ms so the deadline is checked often. A final line without
        // a line break is never returned.
        if (left.count() <= 0 || !Pump(std::min(left, std::chrono::milliseconds(50)))) {
            return std::nullopt;
        }
    }
}

void ChildProgram::Signal(int signalNumber) {
    // Only while the child is unreaped, because a collected process id may already belong to
    // another process.
    if (!reaped) {
        ::kill(pid, signalNumber);
    }
}

ProgramResult ChildProgram::Wait(std::chrono::milliseconds watchdog) {
    ProgramResult result;
    const auto deadline = Clock::now() + watchdog;
    // Runs until both outputs reach end of file, which normally means the child has exited.
    while (Pump(std::chrono::milliseconds(50))) {
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            result.overran = true;
            break;
        }
    }
    if (!reaped) {
        ::waitpid(pid, &status, 0);
        reaped = true;
    }
    // A child ended by SIGKILL (9) gives 137; one that exits with 2 gives 2.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Lines that ReadLine already returned are left out.
    result.out = out.substr(outRead);
    result.err = err;
    return result;
}

ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& args,
                         std::chrono::milliseconds watchdog) {
    ChildProgram child(path, args);
    return child.Wait(watchdog);
}

}  // namespace orvane::testing
