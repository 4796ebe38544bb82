#pragma once
// A temporary folder of the test's own, the bytes of files in it, and their write times.

#include <chrono>
#include <filesystem>
#include <string>

namespace orvane::testing {

/// A fresh folder under the system's temporary folder, removed with everything in it (read-only
/// files too) when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    /// The folder, or `name` in it, in UTF-8 with the platform's separator.
    std::string Path() const;
    std::string Path(const std::string& name) const;
    /// The same as wide text, as the product's file calls take it.
    std::wstring WidePath() const;
    std::wstring WidePath(const std::string& name) const;

private:
    std::filesystem::path path;
};

/// The bytes of a file; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);

/// Creates or replaces the file with `bytes`.
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

/// The moment of a local calendar time (daylight saving decided by the system's time zone rules).
std::chrono::system_clock::time_point LocalMoment(int year, int month, int day, int hour,
                                                  int minute, int second, int milliseconds = 0);

/// Sets a file's last-write time to the millisecond; throws std::runtime_error when it cannot.
void SetLastWriteTime(const std::filesystem::path& path,
                      std::chrono::system_clock::time_point time);

}  // namespace orvane::testing
