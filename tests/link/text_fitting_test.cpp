// The text rules both front-ends measure into: breaking our own lines to a box's width, and the
// largest font size at which every text of a window is read whole. A fixed-pitch measure stands in
// for a font: every character is half the size wide, a line is the size high.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/text_fitting.h"

namespace orvane::testing {
namespace {

constexpr int kCharWidth = 10;  // in BreakToWidth's tests

int FixedWidth(const std::wstring& text) { return static_cast<int>(text.size()) * kCharWidth; }

TextExtent FixedPitch(const std::wstring& text, int size) {
    return {static_cast<int>(text.size()) * size / 2, size};
}

std::vector<std::wstring> Lines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(L'\n', start)) != std::wstring::npos; start = at + 1) {
        lines.push_back(text.substr(start, at - start));
    }
    lines.push_back(text.substr(start));
    return lines;
}

struct BreakCase {
    const char* name;
    std::wstring text;
    int widthInChars;
    std::wstring expected;
};

TEST(BreakToWidth, BreaksOurLinesAtSpacesKeepingIndentAndSplittingOverlongWords) {
    const BreakCase cases[] = {
        {"fits", L"Plug in the reader", 18, L"Plug in the reader"},
        {"at spaces", L"Plug in the reader now", 10, L"Plug in\nthe reader\nnow"},
        {"lines stay lines", L"ab cd\nef", 2, L"ab\ncd\nef"},
        {"empty lines stay", L"a\n\nb", 5, L"a\n\nb"},
        {"overlong word", L"a abcdefgh", 3, L"a\nabc\ndef\ngh"},
        {"indent repeated", L"  sudo usermod -aG", 10, L"  sudo\n  usermod\n  -aG"},
        {"indent over half dropped", L"      ab cd", 6, L"ab cd"},
        {"narrower than a character", L"ab", 0, L"ab"},
    };
    for (const BreakCase& c : cases) {
        const std::wstring broken = BreakToWidth(c.text, FixedWidth, c.widthInChars * kCharWidth);
        EXPECT_EQ(broken, c.expected) << c.name;
        if (c.widthInChars == 0) continue;
        for (const std::wstring& line : Lines(broken)) {
            EXPECT_LE(FixedWidth(line), c.widthInChars * kCharWidth) << c.name;
        }
    }
}

TEST(TextFitsSpace, OneLineForButtonsWrappedLinesForLabelsNoWordCut) {
    struct Case {
        const char* name;
        TextSpace space;
        int size;
        bool fits;
    };
    // At size 16 a character is 8 wide and a line 16 high.
    const Case cases[] = {
        {"button, one line fits", {L"Exit", 32, 16, false}, 16, true},
        {"button, one pixel short", {L"Exit", 31, 16, false}, 16, false},
        {"button, line too high", {L"Exit", 32, 15, false}, 16, false},
        {"button never wraps", {L"Set Defaults", 48, 64, false}, 16, false},
        {"label wraps onto two lines", {L"Set Defaults", 64, 32, true}, 16, true},
        {"label, two lines, one line high", {L"Set Defaults", 64, 31, true}, 16, false},
        {"label, a word wider than it", {L"KT-330/340 Version:", 64, 200, true}, 16, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextFitsSpace(c.space, c.size, FixedPitch), c.fits) << c.name;
    }
}

TEST(FittingFontSize, LargestSizeAtWhichEveryTextFitsNeverAboveTheGivenOne) {
    // "KT-330/340 Version:" (19 characters) in the main window's label of 128 x 23 pixels: two
    // lines do not fit its height, one line fits from size 13 down (13 * 19 / 2 = 123).
    const std::vector<TextSpace> window{{L"Exit", 69, 29, false},
                                        {L"KT-330/340 Version:", 128, 23, true},
                                        {L"Firmware Version:", 128, 23, true}};
    EXPECT_EQ(FittingFontSize(window, 16, FixedPitch), 13);
    EXPECT_EQ(FittingFontSize(window, 12, FixedPitch), 12);  // never grows
    EXPECT_EQ(FittingFontSize({}, 24, FixedPitch), 24);
    // Nothing fits: the smallest size, so that texts are as whole as they can be.
    EXPECT_EQ(FittingFontSize({{L"far too long a title", 10, 10, false}}, 16, FixedPitch),
              kSmallestFontSize);
}

}  // namespace
}  // namespace orvane::testing
