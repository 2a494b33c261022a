/*
 * Checks GUID text in both directions against one sample value, and the wording of status
 * messages. The sample mixes letters and digits, so the case of the output and of the input both
 * matter.
 */
#include <comrt/Guid.h>
#include <comrt/Status.h>

#include <gtest/gtest.h>

namespace {

constexpr comrt::Guid kSample{0x7856B7E2, 0xEF75, 0x11D2, {0xB3, 0xAB, 0x00, 0x40, 0xF6, 0x74, 0x55, 0xFE}};

TEST(Guid, WritesTheRegistryFormInUpperCase) {
  EXPECT_EQ(comrt::GuidToString(kSample), "{7856B7E2-EF75-11D2-B3AB-0040F67455FE}");
}

TEST(Guid, ParsesWithOrWithoutBracesInEitherCase) {
  for (const char* text : {"{7856B7E2-EF75-11D2-B3AB-0040F67455FE}", "7856b7e2-ef75-11d2-b3ab-0040f67455fe"}) {
    auto parsed = comrt::ParseGuid(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(*parsed, kSample) << text;
  }
}

TEST(Guid, RejectsMalformedText) {
  // Near misses of the sample: a digit short, a digit too many, a wrong separator, a letter beyond
  // F, and round brackets for braces.
  for (const char* text : {"", "{}", "{7856B7E2-EF75-11D2-B3AB-0040F67455F}", "{7856B7E2-EF75-11D2-B3AB-0040F67455FEE}",
                           "{7856B7E2xEF75-11D2-B3AB-0040F67455FE}", "{7856B7E2-EF75-11D2-B3AB-0040F67455FG}",
                           "(7856B7E2-EF75-11D2-B3AB-0040F67455FE)"}) {
    EXPECT_FALSE(comrt::ParseGuid(text)) << text;
  }
}

TEST(Status, MessagesAreReadableAndUnknownCodesShowTheirValue) {
  EXPECT_EQ(comrt::StatusMessage(comrt::REGDB_E_CLASSNOTREG), "Class not registered");
  EXPECT_EQ(comrt::StatusMessage(comrt::StatusCode(0x8123ABCD)), "Error 0x8123ABCD");
}

}  // namespace
