/*
 * Checks the conversion between UTF-8 and UTF-16 and the ownership of the wide buffer. Bad input
 * is treated differently by direction: narrowing drops an unpaired surrogate, while widening puts
 * U+FFFD in place of invalid bytes.
 */
#include <comfw/WideString.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>

namespace {

using comfw::Narrow;
using comfw::Widen;

TEST(WideString, RoundTripsTextOutsideAscii) {
  const std::string text = "Grüße 📦";
  comfw::WideString wide(text);
  EXPECT_EQ(wide.View(), u"Grüße 📦");
  EXPECT_EQ(wide.ToNarrow(), text);
}

TEST(WideString, NarrowingDropsUnpairedSurrogates) {
  // 0xD83D and 0xDCE6 are the two halves of the parcel character used above; neither is a
  // character by itself.
  const char16_t lone_high[] = {u'a', 0xD83D, u'b'};
  const char16_t lone_low[] = {0xDCE6, u'c'};
  EXPECT_EQ(Narrow(std::u16string_view(lone_high, 3)), "ab");
  EXPECT_EQ(Narrow(std::u16string_view(lone_low, 2)), "c");
}

TEST(WideString, WideningReplacesInvalidUtf8) {
  EXPECT_EQ(Widen("a\xFF"
                  "b"),
            u"a\uFFFDb");
  // Each of these sequences gives one U+FFFD, not one for each byte.
  EXPECT_EQ(Widen("\xC0\xAF"), u"\uFFFD");      // overlong
  EXPECT_EQ(Widen("\xED\xA0\x80"), u"\uFFFD");  // encoded surrogate
  EXPECT_EQ(Widen("\xE2\x82"), u"\uFFFD");      // cut short
}

// A length crosses as 32 bits: a text past them is refused, not cut to its
// low bits. Only the view's size is read.
TEST(WideString, ATextLongerThanALengthCanSayIsRefusedNotCut) {
  if (sizeof(std::size_t) == sizeof(std::uint32_t)) GTEST_SKIP() << "no text is longer here";
  const char16_t units[] = u"ab";
  // The size is 4294967297, whose low 32 bits are 1: cut to those, it would pass as a text of one
  // unit.
  const std::u16string_view past(units, std::size_t{std::numeric_limits<std::uint32_t>::max()} + 2);
  EXPECT_THROW(comfw::WideString{past}, std::bad_alloc);
}

TEST(WideString, OwnsItsBufferAcrossMoveAndOut) {
  comfw::WideString a(std::u16string_view(u"first"));
  comfw::WideString b = std::move(a);
  EXPECT_EQ(a.Get(), nullptr);
  EXPECT_EQ(b.View(), u"first");
  *b.Out() = comfw::WideString(std::u16string_view(u"second")).Detach();
  EXPECT_EQ(b.View(), u"second");
}

}  // namespace
