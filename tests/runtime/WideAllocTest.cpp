#include <comrt/ErrorInfo.h>
#include <comrt/WideAlloc.h>

#include <gtest/gtest.h>

#include <string_view>
#include <thread>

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
