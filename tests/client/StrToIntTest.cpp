/*
 * Pins down which texts StrToInt turns into a 32-bit number and what it says about the ones it
 * refuses. Two parameterised suites feed it one text at a time: the first compares the returned
 * value, the second catches EConvertError and compares the whole message. The single tests after
 * them look at how the message quotes a text that holds control characters or is too long to show
 * in full. The cases share no state and can run in any order.
 */
#include "StrToInt.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using packdesk::EConvertError;
using packdesk::StrToInt;

struct Accepted {
  std::string text;
  std::int32_t value;
};

class StrToIntAccepts : public ::testing::TestWithParam<Accepted> {};

TEST_P(StrToIntAccepts, Number) { EXPECT_EQ(StrToInt(GetParam().text), GetParam().value); }

// The least value is written as -2147483647 - 1 because 2147483648 does not fit an int and the
// minus sign applies only afterwards. The 500 zeros show that length alone is no overflow.
INSTANTIATE_TEST_SUITE_P(Texts, StrToIntAccepts,
                         ::testing::Values(Accepted{"0", 0}, Accepted{"-0", 0}, Accepted{"+5", 5}, Accepted{"-17", -17},
                                           Accepted{"000123", 123}, Accepted{"2147483647", 2147483647},
                                           Accepted{"-2147483648", -2147483647 - 1}, Accepted{"  42", 42},
                                           Accepted{"42 \t", 42}, Accepted{"\t -8  ", -8},
                                           Accepted{std::string(500, '0') + "7", 7}));

class StrToIntRejects : public ::testing::TestWithParam<std::string> {};

TEST_P(StrToIntRejects, WithMessageNamingTheText) {
  const std::string& text = GetParam();
  try {
    StrToInt(text);
    FAIL() << "accepted '" << text << "'";
  } catch (const EConvertError& error) {
    EXPECT_EQ(std::string(error.what()), "'" + text + "' is not a valid integer value");
  }
}

// 2147483648 and -2147483649 lie one step outside the range; 4294967296 is 2^32, which would wrap
// to 0 in 32-bit arithmetic.
INSTANTIATE_TEST_SUITE_P(Texts, StrToIntRejects,
                         ::testing::Values("", " ", "\t", "+", "-", "+-1", "--1", "- 5", "1 2", "12abc", "abc", "0x10",
                                           "$10", "1e3", "1.5", "1,000", "2147483648", "-2147483649", "4294967296",
                                           "99999999999999999999999", "\xd9\xa3",  // Arabic-Indic three
                                           "\xef\xbc\x91\xef\xbc\x92",             // full-width 12
                                           "1\xc2\xa0"));                          // no-break space

TEST(StrToInt, RejectsControlCharactersAndShowsThemAsQuestionMarks) {
  // The literal is split so that the escape \0 does not take the 2 as a further octal digit, and
  // the length 3 keeps the string from ending at the null character.
  const std::pair<std::string, std::string> cases[] = {{std::string("1\0"
                                                                    "2",
                                                                    3),
                                                        "'1?2'"},
                                                       {"\n1", "'?1'"},
                                                       {"1\r", "'1?'"},
                                                       {"1\x7f", "'1?'"}};
  for (const auto& [text, quoted] : cases) {
    try {
      StrToInt(text);
      ADD_FAILURE() << "accepted " << quoted;
    } catch (const EConvertError& error) {
      EXPECT_EQ(std::string(error.what()), quoted + " is not a valid integer value");
    }
  }
}

TEST(StrToInt, QuotesOnlyTheStartOfAVeryLongText) {
  const std::string text = "1234567890abcdefghijklmnopqrstuvwxyz" + std::string(1'000'000, '9');
  try {
    StrToInt(text);
    FAIL();
  } catch (const EConvertError& error) {
    const std::string message = error.what();
    EXPECT_LT(message.size(), 100u);
    // The 36 characters before the nines and four nines make the 40 that are kept; rfind from
    // position 0 tests for a prefix.
    EXPECT_EQ(message.rfind("'1234567890abcdefghijklmnopqrstuvwxyz9999...'", 0), 0u) << message;
  }
}

TEST(StrToInt, ShortensALongTextOnACharacterBoundary) {
  // 39 ASCII characters and then a two-byte character across the cut.
  const std::string text = std::string(39, 'x') + "\xc3\xa9" + std::string(20, 'y');
  try {
    StrToInt(text);
    FAIL();
  } catch (const EConvertError& error) {
    // A cut after 40 bytes would leave \xc3 without its second byte, so the whole character goes
    // and 39 remain.
    EXPECT_EQ(std::string(error.what()), "'" + std::string(39, 'x') + "...' is not a valid integer value");
  }
}

}  // namespace
