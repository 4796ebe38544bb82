/*
 * Creates and removes a test's private temporary folder and offers small helpers for file bytes
 * and local times. The constructor claims a folder name that nobody else holds by trying random
 * names until create_directory succeeds. Paths are handed out as UTF-8 bytes in std::string. The
 * destructor first grants write permission to everything below the folder so that removal can
 * succeed, and it ignores every error.
 */
#include "support/temp_folder.h"

#include <cstdint>
#include <ctime>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

#include "foundation/code_pages.h"

namespace orvane::testing {
namespace {

// Copies the UTF-8 bytes of the u8string into a plain std::string unchanged.
std::string Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// A name no other test program picks at the same time: a random suffix, retried when taken.
std::filesystem::path MakeFreshFolder() {
    std::random_device device;
    // Mixing the clock into the seed means two processes that get equal random_device output still
    // draw different names.
    std::mt19937_64 random(
        device() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate =
            base / ("orvane-test-" + std::to_string(random() % 1000000000));
        // create_directory returns false when the name already exists, which leads to another
        // draw. Any other failure throws.
        if (std::filesystem::create_directory(candidate)) {
            return candidate;
        }
    }
    throw std::runtime_error("no fresh temporary folder in " + Utf8(base));
}

// Windows refuses to delete read-only files; clearing the flag first lets every test file go. Runs
// in a destructor, so no error may escape.
void MakeWritable(const std::filesystem::path& folder) {
    std::error_code error;
    // Error-code overloads are used throughout, so a failed iteration ends the loop instead of
    // throwing.
    std::filesystem::recursive_directory_iterator entry(folder, error);
    for (; !error && entry != std::filesystem::recursive_directory_iterator();
         entry.increment(error)) {
        std::error_code ignored;
        // nofollow leaves the targets of symbolic links untouched. Adding owner_write keeps the
        // other permission bits as they were.
        std::filesystem::permissions(
            entry->path(), std::filesystem::perms::owner_write,
            std::filesystem::perm_options::add | std::filesystem::perm_options::nofollow, ignored);
    }
}

}  // namespace

TempFolder::TempFolder() : path(MakeFreshFolder()) {}

TempFolder::~TempFolder() {
    MakeWritable(path);
    std::error_code ignored;
    // A failed removal is ignored, so a leftover folder never becomes an exception during stack
    // unwinding.
    std::filesystem::remove_all(path, ignored);
}

std::string TempFolder::Path() const { return Utf8(path); }
std::string TempFolder::Path(const std::string& name) const {
    // The name's bytes are taken as UTF-8, so a non-ASCII name keeps its characters on every
    // platform.
    return Utf8(path / std::filesystem::path(std::u8string(name.begin(), name.end())));
}
std::wstring TempFolder::WidePath() const { return DecodeUtf8(Path()); }
std::wstring TempFolder::WidePath(const std::string& name) const { return DecodeUtf8(Path(name)); }

std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    // A stream that failed to open gives an empty range, so an unreadable file yields an empty
    // string.
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    // Binary mode means no newline translation. A failed open writes nothing and reports nothing.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::chrono::system_clock::time_point LocalMoment(int year, int month, int day, int hour,
                                                  int minute, int second, int milliseconds) {
    std::tm fields{};
    // struct tm counts years from 1900 and months from 0, so month 1 becomes tm_mon 0.
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // A value of -1 lets mktime decide from the time zone rules whether daylight saving applies.
    // mktime also normalises out-of-range fields: minute 60 becomes minute 0 of the next hour.
    fields.tm_isdst = -1;
    // time_t holds whole seconds, so the milliseconds are added after the conversion.
    return std::chrono::system_clock::from_time_t(std::mktime(&fields)) +
           std::chrono::milliseconds(milliseconds);
}

}  // namespace orvane::testing
