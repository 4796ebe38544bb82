/*
 * Holds the platform-neutral part of RecordFile. Append opens the file once and keeps it open,
 * takes the lock, appends under it and always releases it. Lock retries a lock held elsewhere with
 * a growing pause. The record_file functions build the messages both platform files give, sharing
 * one closing request through kGiveAnother.
 */
#include "tools/cli/provisioning/record_file.h"

#include <algorithm>

#include "tools/cli/interrupt.h"
#include "tools/cli/text_output.h"

namespace orvane::cli {

namespace {

// A lock another program holds is tried again after a pause that grows to this, so an interrupt is
// seen within it at the latest.
constexpr std::chrono::milliseconds kLongestLockPause{50};

}  // namespace

bool RecordFile::Append(const std::string& row, std::string& error) {
    if (!OpenForRows(error) || !Lock(error)) {
        return false;
    }
    // Unlock runs whether or not the write worked, so a failed row never leaves the file locked
    // for other programs.
    const bool appended = AppendLocked(row, error);
    Unlock();
    return appended;
}

bool RecordFile::Lock(std::string& error) {
    // The pause doubles from 1 ms and stops at kLongestLockPause: 1, 2, 4, 8, 16, 32, then 50 ms
    // each time.
    std::chrono::milliseconds pause{1};
    for (;;) {
        switch (TryLock(error)) {
            case LockTry::Locked:
                return true;
            case LockTry::Failed:
                return false;
            // This breaks out of the switch only, falling to the wait below; the for loop then
            // tries the lock again.
            case LockTry::HeldElsewhere:
                break;
        }
        // waitSaid is never reset, so the notice shows once for the object, not once per append.
        if (!waitSaid) {
            WriteError(record_file::WaitingNotice(shownPath));
            waitSaid = true;
        }
        // Checked on each turn before sleeping, so an interrupt that ended a pause ends the wait
        // on the next turn.
        if (InterruptRequested()) {
            error = record_file::Interrupted(shownPath);
            return false;
        }
        PauseForInterrupts(pause);
        pause = std::min(pause * 2, kLongestLockPause);
    }
}

namespace record_file {
namespace {

constexpr const char* kGiveAnother =
    "give a new file or one that orvane-cli provision wrote with --record.";

}  // namespace

bool StartsWithHeader(std::string_view start, std::string_view header) {
    // Only the header's first line is compared, up to its first CR or LF.
    const std::string_view line = header.substr(0, header.find_first_of("\r\n"));
    if (start.substr(0, line.size()) != line) {
        return false;
    }
    const std::string_view rest = start.substr(line.size());
    // A lone CR is accepted because start may end right after it: with header "A,B\r\n", both
    // "A,B\r\n1" and "A,B\r" match, but "A,BC" does not.
    return rest.empty() || rest.front() == '\n' || rest.substr(0, 2) == "\r\n" || rest == "\r";
}

std::string ShownPath(const std::string& path) {
    std::string shown = "\"";
    shown += ShowDevicePath(path);
    shown += "\"";
    return shown;
}

std::string LinkRefusal(const std::string& shownPath) {
    return "the record " + shownPath +
           " is a symbolic link, and rows are not written through a link: give the path of the "
           "file itself, or " +
           kGiveAnother;
}

std::string NotRegularRefusal(const std::string& shownPath) {
    return "the record " + shownPath +
           " is not a regular file (a FIFO, a device or a folder): " + kGiveAnother;
}

std::string ForeignRefusal(const std::string& shownPath) {
    return "the record " + shownPath +
           " is not a commissioning record (its first line is not the record's header), so no "
           "row is added to it: " +
           kGiveAnother;
}

std::string CannotCreate(const std::string& shownPath, const std::string& reason) {
    return "cannot create the record " + shownPath + ": " + reason +
           ". Give a path in a folder that exists and that you may write to.";
}

std::string CannotOpen(const std::string& shownPath, const std::string& reason) {
    return "cannot open the record " + shownPath + " for reading and writing: " + reason +
           ". Check its permissions, or " + kGiveAnother;
}

std::string WaitingNotice(const std::string& shownPath) {
    return "the record " + shownPath +
           " is locked by another program; waiting until it lets go (Ctrl-C ends the wait).";
}

std::string Interrupted(const std::string& shownPath) {
    return "the row was not added to the record " + shownPath +
           ": interrupted while waiting for another program's lock on it.";
}

std::string CannotLock(const std::string& shownPath, const std::string& reason) {
    return "cannot lock the record " + shownPath + ": " + reason + "; the row was not added.";
}

std::string CannotWrite(const std::string& shownPath, const std::string& reason) {
    return "cannot write to the record " + shownPath + ": " + reason +
           "; the row was not added and the record is as it was. Make room on the disk (or "
           "under the file-size limit), or give another file with --record.";
}

std::string CannotFlush(const std::string& shownPath, const std::string& reason) {
    return "cannot flush the record " + shownPath + " to the disk: " + reason +
           "; the row may be lost if the system stops now.";
}

}  // namespace record_file
}  // namespace orvane::cli
