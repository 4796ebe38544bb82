#pragma once
// A file that rows are appended to whole, by this program and by others at the same time: each
// append takes an exclusive lock on the file, writes in one append-mode write and flushes the
// file to the disk before it lets go. A row that could not be written whole is cut off again, so
// the file never ends in half a row. One thread uses an object; nothing here throws.

#include <string>

namespace orvane::cli {

class RecordFile {
public:
    RecordFile() = default;
    ~RecordFile();  // closes
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    /// Opens `path` for appending, creating it when it does not exist. False, with `error` naming
    /// the path and the system's reason, when it cannot.
    bool Open(const std::string& path, std::string& error);

    /// Under the lock: writes `header` first when the file is empty, then `row`, as one write, and
    /// flushes the file to the disk. False, with `error`, when the write or the flush failed.
    bool Append(const std::string& header, const std::string& row, std::string& error);

private:
    void Close();

#if defined(_WIN32)
    void* handle = nullptr;
#else
    int fd = -1;
#endif
    std::string shownPath;
};

}  // namespace orvane::cli
