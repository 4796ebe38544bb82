/*
 * Tests the wide formatting helpers and String. FormatWideV and FormatWideInto take a va_list, so
 * the two variadic wrappers below feed them one. String copies share one body until one of them
 * changes, an empty text has no body, and broken invariants raise an Exception that names the
 * function.
 */
#include "foundation/string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "foundation/exception.h"

namespace orvane {
namespace {

// Packs its arguments into a va_list for FormatWideV, the way a real variadic caller would.
std::wstring Expand(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring text = FormatWideV(format, args);
    va_end(args);
    return text;
}

int IntoBuffer(wchar_t* buffer, std::size_t capacity, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = FormatWideInto(buffer, capacity, format, args);
    va_end(args);
    return result;
}

TEST(FormatWide, ReadsTheSystemDialect) {
    const std::uint32_t big = 4000000000u;
    // %lu takes a 32-bit value: what follows it must still be read from the right place.
    EXPECT_EQ(Expand(L"%lu|%s|%d", big, L"w\x00e9ide", -5), L"4000000000|w\x00e9ide|-5");
    EXPECT_EQ(Expand(L"%hs and %c", "narrow", L'\x20ac'), L"narrow and \x20ac");
    // Width, zero padding, precision, hex in capitals and a doubled percent sign, all in one
    // format.
    EXPECT_EQ(Expand(L"0x%04X %02u.%02u %.2f %%", 0xBEEFu, 1u, 5u, 2.5), L"0xBEEF 01.05 2.50 %");
    EXPECT_EQ(Expand(L"%-5s|%5s|%.2s", L"ab", L"cd", L"efg"), L"ab   |   cd|ef");
    EXPECT_EQ(Expand(L"%llu %I64u", 1ULL << 40, 7ULL), L"1099511627776 7");
}

TEST(FormatWide, IntoBufferBehavesLikeSwprintf) {
    struct Case {
        std::size_t capacity;
        int result;
        std::wstring text;
    };
    // The capacity counts the terminator. With 6, "hello" fits and 5 is returned. With 5, "hell"
    // is kept, terminated, and -1 is returned. With 1, only the terminator is written.
    const Case cases[] = {{6, 5, L"hello"}, {5, -1, L"hell"}, {1, -1, L""}};
    for (const Case& c : cases) {
        wchar_t buffer[8];
        std::fill(std::begin(buffer), std::end(buffer), L'#');
        EXPECT_EQ(IntoBuffer(buffer, c.capacity, L"%s", L"hello"), c.result) << c.capacity;
        EXPECT_EQ(std::wstring(buffer), c.text) << c.capacity;
    }
}

TEST(String, FormatProducesTextsAroundEveryBufferSize) {
    // 127/128 and 511/512 put the text on both sides of those sizes; 0 and 5000 cover no text and
    // a long one.
    for (const std::uint32_t length : {0u, 127u, 128u, 300u, 511u, 512u, 5000u}) {
        const std::wstring expected(length, L'x');
        String text;
        text.Format(L"%s", expected.c_str());
        EXPECT_EQ(text.Length(), length);
        EXPECT_EQ(std::wstring(text.c_str()), expected);
    }
}

// Both arguments point into text's own body, so Format must read them before it replaces that
// body.
TEST(String, FormatMayReadItsOwnText) {
    String text(L"abc");
    text.Format(L"%s-%s", text.c_str(), text.c_str());
    EXPECT_STREQ(text.c_str(), L"abc-abc");
}

TEST(String, CopiesShareUntilOneChanges) {
    String original(L"abc");
    String copy = original;
    // A copy shares the body, so the count is 2 until the copy is appended to.
    EXPECT_EQ(original.ShareCount(), 2u);
    copy += L'd';
    EXPECT_STREQ(original.c_str(), L"abc");
    EXPECT_STREQ(copy.c_str(), L"abcd");
    EXPECT_EQ(original.ShareCount(), 1u);
    EXPECT_EQ(copy.ShareCount(), 1u);

    // The copy is no longer shared, so appending an empty text keeps the same buffer, which the
    // pointer comparison checks.
    const wchar_t* before = copy.c_str();
    copy += L"";  // unshared: changed in place
    EXPECT_EQ(copy.c_str(), before);

    // Assigning a String to itself through a reference keeps its text and a share count of 1.
    String& self = copy;
    copy = self;
    EXPECT_STREQ(copy.c_str(), L"abcd");
    EXPECT_EQ(copy.ShareCount(), 1u);
}

// An empty text, whether built from L"" or by default, has share count 0, yet c_str still gives an
// empty string and appending to it works.
TEST(String, EmptyStringsHaveNoBody) {
    const String fromEmpty(L"");
    const String byDefault;
    for (const String* s : {&fromEmpty, &byDefault}) {
        EXPECT_EQ(s->Length(), 0u);
        EXPECT_STREQ(s->c_str(), L"");
        EXPECT_EQ(s->ShareCount(), 0u);
    }
    String grown;
    grown += L"x";
    EXPECT_STREQ(grown.c_str(), L"x");
}

TEST(String, BrokenInvariantsThrow) {
    auto messageOf = [](auto&& action) -> std::pair<std::string, std::string> {
        try {
            action();
        } catch (const Exception& e) {
            return {e.Function(), e.what()};
        }
        return {};
    };
    using Result = std::pair<std::string, std::string>;
    // A null pointer and any index at or past Length raise with the function's name, while index 2
    // of "abc" is in bounds.
    EXPECT_EQ(messageOf([] { String s(nullptr); }),
              Result("String::String", "Invalid string argument"));
    EXPECT_EQ(messageOf([] { (void)String(L"abc")[3]; }),
              Result("String::operator []", "Out of bounds access."));
    EXPECT_EQ(messageOf([] { (void)String()[0]; }),
              Result("String::operator []", "Out of bounds access."));
    EXPECT_EQ(String(L"abc")[2], L'c');
}

}  // namespace
}  // namespace orvane
