#include <comrt/ErrorInfo.h>
#include <comrt/WideAlloc.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Present only when AddressSanitizer watches the process.
extern "C" [[gnu::weak]] int __asan_address_is_poisoned(void const volatile* address);

namespace {

TEST(WideAlloc, KeepsLengthAndEmbeddedZeros) {
  const char16_t text[] = u"a\0b";
  comrt::BStr s = comrt::SysAllocStringLen(text, 3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(comrt::SysStringLen(s), 3u);
  EXPECT_EQ(std::u16string_view(s, 3), std::u16string_view(text, 3));
  EXPECT_EQ(s[3], u'\0');
  comrt::SysFreeString(s);
  EXPECT_EQ(comrt::SysStringLen(nullptr), 0u);
}

// A string's bytes, with its length and its terminator, count in 32 bits
// as the platform's own do: a longer one, as a C caller's length of -1 asks
// for, is refused without taking any memory.
TEST(WideAlloc, ALengthWhoseBytesPass32BitsIsRefused) {
  for (const std::uint32_t length : {2147483643u, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
    const comrt::BStr s = comrt::SysAllocStringLen(nullptr, length);
    EXPECT_EQ(s, nullptr) << length;
    comrt::SysFreeString(s);
  }
}

std::u16string TextOf(std::size_t length, char16_t first) {
  std::u16string text(length, u' ');
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char16_t>(first + i % 50);
  return text;
}

void ExpectHolds(comrt::BStr s, std::u16string_view text) {
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(comrt::SysStringLen(s), text.size());
  EXPECT_EQ(std::u16string_view(s, text.size()), text);
  EXPECT_EQ(s[text.size()], u'\0');
}

// Freed strings are reused for later ones of their size, longer or shorter:
// each still holds exactly its own text.
TEST(WideAlloc, StringsAfterFreedOnesOfAnySizeHoldTheirOwnText) {
  const std::vector<std::size_t> lengths{0, 1, 3, 4, 7, 8, 115, 116, 123, 124, 200, 5000};
  for (std::size_t freed : lengths) {
    for (std::size_t next : lengths) {
      SCOPED_TRACE(testing::Message() << "freed " << freed << ", next " << next);
      const std::u16string first = TextOf(freed, u'a'), second = TextOf(next, u'A');
      comrt::BStr kept = comrt::SysAllocStringLen(first.data(), static_cast<std::uint32_t>(freed));
      comrt::BStr dropped = comrt::SysAllocStringLen(first.data(), static_cast<std::uint32_t>(freed));
      comrt::SysFreeString(dropped);
      comrt::BStr s = comrt::SysAllocStringLen(second.data(), static_cast<std::uint32_t>(next));
      comrt::BStr t = comrt::SysAllocStringLen(second.data(), static_cast<std::uint32_t>(next));
      ExpectHolds(s, second);
      ExpectHolds(t, second);
      ExpectHolds(kept, first);
      EXPECT_NE(s, t);
      for (comrt::BStr each : {kept, s, t}) comrt::SysFreeString(each);
    }
  }
}

// The leak checker of the sanitizer build sees a string a thread kept for reuse and never freed,
// whichever of it and the thread's error message comes first.
TEST(WideAlloc, StringsKeptForReuseAreFreedWhenTheirThreadEnds) {
  for (const bool messageFirst : {true, false}) {
    std::thread other([messageFirst] {
      const std::u16string text = TextOf(100, u'a');
      if (messageFirst) comrt::SetErrorInfo(u"left", 4);
      for (std::uint32_t length : {1u, 20u, 100u}) comrt::SysFreeString(comrt::SysAllocStringLen(text.data(), length));
      if (!messageFirst) comrt::SetErrorInfo(u"left", 4);
    });
    other.join();
  }
}

// Under AddressSanitizer a string kept for reuse, and the room after a
// string's terminator, are out of bounds like freed memory.
TEST(WideAlloc, KeptStringsAndTheRoomAfterTheTextAreUnaddressable) {
  if (__asan_address_is_poisoned == nullptr) GTEST_SKIP() << "needs AddressSanitizer";
  comrt::BStr s = comrt::SysAllocStringLen(u"x", 1);
  EXPECT_FALSE(__asan_address_is_poisoned(&s[0]));
  EXPECT_FALSE(__asan_address_is_poisoned(&s[1]));
  EXPECT_TRUE(__asan_address_is_poisoned(&s[2]));
  comrt::SysFreeString(s);
  EXPECT_TRUE(__asan_address_is_poisoned(&s[0]));
}

TEST(ErrorInfo, IsTakenOnceAndBelongsToItsThread) {
  comrt::SetErrorInfo(u"boom", 4);
  std::thread other([] { EXPECT_EQ(comrt::TakeErrorInfo(), nullptr); });
  other.join();
  comrt::BStr taken = comrt::TakeErrorInfo();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(std::u16string_view(taken, comrt::SysStringLen(taken)), u"boom");
  comrt::SysFreeString(taken);
  EXPECT_EQ(comrt::TakeErrorInfo(), nullptr);
}

// The leak checker of the sanitizer build sees a message its thread did not free.
TEST(ErrorInfo, AMessageLeftOnAThreadIsFreedWhenTheThreadEnds) {
  std::thread other([] {
    comrt::SetErrorInfo(u"left behind", 11);
    comrt::SetErrorInfo(u"replaced", 8);
  });
  other.join();
  EXPECT_EQ(comrt::TakeErrorInfo(), nullptr);
}

}  // namespace
