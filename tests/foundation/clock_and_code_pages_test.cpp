#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "foundation/code_pages.h"
#include "foundation/elapsed_clock.h"

namespace orvane {
namespace {

TEST(ElapsedMilliseconds, ConcurrentFirstCallsAgreeOnOneStart) {
    RestartElapsedClockForTesting(0);
    std::atomic<int> zeros{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            if (ElapsedMilliseconds() == 0) {
                ++zeros;
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    // Every first call that came in the same millisecond reads 0; none reads a huge value.
    EXPECT_GE(zeros.load(), 1);
    const std::uint32_t sinceStart = ElapsedMilliseconds();
    EXPECT_LT(sinceStart, 60000u);  // one shared start, not a stray one near 2^32
}

TEST(ElapsedMilliseconds, StaysRightAcrossTheWrapOfTheTickCount) {
    // The tick count 10 s before the wrap, then moved 20 s ahead: across the wrap however slowly
    // the test runs.
    RestartElapsedClockForTesting(0xFFFFFFFFu - 10000u - SystemTickCount());
    const std::uint32_t first = ElapsedMilliseconds();
    const std::uint32_t tickBefore = SystemTickCount();
    AdvanceTickCountForTesting(20000);
    ASSERT_LT(SystemTickCount(), tickBefore) << "the tick count wrapped";
    const std::uint32_t later = ElapsedMilliseconds();
    EXPECT_EQ(first, 0u);
    EXPECT_GE(later, 20000u);
    EXPECT_LT(later, 60000u);  // a broken difference would be near 2^32
    RestartElapsedClockForTesting(0);
}

TEST(CodePages, Windows1252IsOneCharacterPerByte) {
    const std::uint8_t bytes[] = {'A', 0x80, 0x81, 0x8D, 0x8F, 0x90, 0x9D, 0x9F, 0xE9, 0x00, 0xFF};
    const std::wstring text = DecodeWindows1252(bytes, sizeof bytes);
    EXPECT_EQ(text, std::wstring(L"A\x20ac\x0081\x008d\x008f\x0090\x009d\x0178\x00e9", 9) +
                        std::wstring(1, L'\0') + L"\x00ff");
}

TEST(CodePages, CodePage437AndUtf8) {
    EXPECT_EQ(EncodeCodePage437(L"\x00c7\x00e9\x2591\x00a0\x20ac~"), "\x80\x82\xb0\xff?~");
    const std::wstring wide =
        L"a\x00e9\x20ac\U0001F600";  // a surrogate pair where wchar_t has 16 bits
    EXPECT_EQ(EncodeUtf8(wide), "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
    EXPECT_EQ(DecodeUtf8(EncodeUtf8(wide)), wide);
    EXPECT_EQ(DecodeUtf8("\xff"
                         "a\xc3"),
              L"\xfffd"
              L"a\xfffd");
    EXPECT_EQ(EncodeUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xef\xbf\xbd");
}

}  // namespace
}  // namespace orvane
