// What the default trace sink makes of a line before a terminal or a file sees it.

#include <gtest/gtest.h>

#include <string>

#include "foundation/terminal_text.h"

namespace orvane {
namespace {

TEST(EscapeTraceLine, EscapesEveryControlButLineBreaks) {
    const struct {
        const wchar_t* line;
        const wchar_t* shown;
    } cases[] = {
        {L"Opened /dev/pts/3 as descriptor 5.\n", L"Opened /dev/pts/3 as descriptor 5.\n"},
        {L"reason: Access is denied.\r\n", L"reason: Access is denied.\r\n"},
        {L"\\\\.\\COM3", L"\\\\.\\COM3"},  // device paths keep their backslashes
        {L"Evil \x1b]0;owned\x07 (COM8)\n", L"Evil \\x1b]0;owned\\x07 (COM8)\n"},
        {L"a\rb", L"a\\x0db"},  // a lone carriage return would overwrite the line
        {L"tab\there", L"tab\\x09here"},
        {L"C1 \x9b"
         L"2J DEL \x7f",
         L"C1 \\x9b2J DEL \\x7f"},
        {L"\u00c4\u20ac", L"\u00c4\u20ac"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeTraceLine(c.line), c.shown) << EscapeControls(c.line).size();
    }
}

}  // namespace
}  // namespace orvane
