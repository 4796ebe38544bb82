// The one explanation of a port that would not open, as both Windows programs show it.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "foundation/code_pages.h"
#include "foundation/exception.h"
#include "serial/open_failure.h"
#include "serial/port_enumeration.h"
#include "support/temp_folder.h"

namespace orvane {
namespace {

// Each Windows error code is paired with the advice its explanation must contain; port 7 is given
// as the device path ComDevicePath builds.
TEST(OpenFailureWin32, NamesThePortGivesTheSystemsTextAndWhatToDo) {
    struct Case {
        DWORD error;
        const wchar_t* advice;
    };
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, L"There is no port COM7: the adapter was unplugged"},
        {ERROR_DEV_NOT_EXIST, L"look up its COM number in Device Manager"},
        {ERROR_ACCESS_DENIED, L"COM7 is in use by another program."},
        {ERROR_SHARING_VIOLATION, L"Close the other program"},
        {ERROR_GEN_FAILURE, L"Check the adapter and its driver, or choose another port."},
    };
    for (const Case& c : cases) {
        const std::wstring text = ExplainOpenFailure(c.error, ComDevicePath(7));
        // The system's text with its own full stop, without its line break.
        const std::wstring first =
            L"COM7 could not be opened: " + GetErrorTextForUser(static_cast<int>(c.error)) + L"\n";
        // rfind with position 0 is a starts-with test. The text must open with the port name, the
        // system's own message for the code and a line break, before any advice.
        EXPECT_EQ(text.rfind(first, 0), 0u) << c.error << ": " << EncodeUtf8(text);
        EXPECT_NE(text.find(c.advice), std::wstring::npos) << c.error;
    }
    // Code 0 is no failure and gives an empty text, as on the other platform.
    EXPECT_TRUE(ExplainOpenFailure(0, ComDevicePath(7)).empty());
}

// A real folder is opened as if it were a port. The explanation must start by naming its kind,
// whatever the error code.
TEST(OpenFailureWin32, FileOrFolderIsNoSerialDevice) {
    const testing::TempFolder folder;
    const std::string path = folder.Path();
    const std::wstring text = ExplainOpenFailure(ERROR_INVALID_PARAMETER, path);
    EXPECT_EQ(text.rfind(DecodeUtf8(path) + L" is not a serial device: it is a folder.", 0), 0u);
}

}  // namespace
}  // namespace orvane
