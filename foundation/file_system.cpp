/*
 * Appends text to FileSystem's path as one more component, keeping only characters listed in
 * kPathCharacters and writing each run of separators as a single '/'.
 */
#include "foundation/file_system.h"

#include <cwchar>

namespace orvane {
namespace {

bool IsPathCharacter(wchar_t c) {
    // The c > 0 test is needed because wcschr finds the terminator when searching for L'\0'.
    return c > 0 && c < 0x80 && std::wcschr(FileSystem::kPathCharacters, c) != nullptr;
}

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

}  // namespace

void FileSystem::AppendPath(const wchar_t* text) {
    if (text == nullptr || *text == L'\0') {
        return;
    }
    bool lastWasSeparator = false;
    // A non-empty path gets a '/' first, and lastWasSeparator then drops leading separators of
    // `text`: "a" plus "/b" gives "a/b".
    if (path.Length() != 0) {
        path += L'/';
        lastWasSeparator = true;
    }
    for (const wchar_t* next = text; *next != L'\0'; ++next) {
        // The length is tested before each character, so appending stops once the path exceeds
        // kLongestPathBeforeAppend, at most one character beyond it.
        if (path.Length() > kLongestPathBeforeAppend) {
            break;
        }
        if (!IsPathCharacter(*next)) {
            continue;
        }
        if (IsSeparator(*next)) {
            if (!lastWasSeparator) {
                path += L'/';
                lastWasSeparator = true;
            }
            continue;
        }
        path += *next;
        lastWasSeparator = false;
    }
}

}  // namespace orvane
