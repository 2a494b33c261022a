// The command line: what each form of an option sets, and the refusals.
#include "Entry.h"
#include "Options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using packrill_cli::BadInput;
using packrill_cli::InputFormat;
using packrill_cli::Options;
using packrill_cli::OutputFormat;
using packrill_cli::ParseOptions;
using packrill_cli::StrategyChoice;

// Hands argument lists to ParseOptions through Parse and compares the resulting Options, or the
// text of the BadInput thrown, with what is expected. The lists leave out the program's name, so
// an empty one means the defaults. Plain tests cover defaults, file names and the help flags,
// while two parameterized suites run one body over a table: spellings that must agree, and
// arguments that must be refused.
Options Parse(const std::vector<std::string_view>& arguments) { return ParseOptions(arguments); }

TEST(Options, DefaultsAreStandardInputAsCsvAllStrategiesBinsOf1000AndText) {
  const Options options = Parse({});
  EXPECT_EQ(options.input, "-");
  EXPECT_EQ(options.InputFormatToUse(), InputFormat::Csv);
  EXPECT_EQ(options.binSize, 1000);
  EXPECT_EQ(options.strategy, StrategyChoice::All);
  EXPECT_EQ(options.output, OutputFormat::Text);
  EXPECT_FALSE(options.help);
  EXPECT_FALSE(options.version);
}

struct Spelling {
  std::vector<std::string_view> arguments;
};

class EverySpelling : public ::testing::TestWithParam<Spelling> {};

TEST_P(EverySpelling, SetsTheSameOptions) {
  const Options options = Parse(GetParam().arguments);
  EXPECT_EQ(options.input, "parts.txt");
  EXPECT_EQ(options.InputFormatToUse(), InputFormat::Json);
  // Each value expected here differs from its default (250 against 1000, BestFit against All), so
  // an option that was silently ignored would fail the test.
  EXPECT_EQ(options.binSize, 250);
  EXPECT_EQ(options.strategy, StrategyChoice::BestFit);
  EXPECT_EQ(options.output, OutputFormat::Csv);
}

// The last row gives three options twice: the later one wins, so -b 1000 followed by -b+250 yields
// 250. Blanks around a number and a leading plus are accepted.
INSTANTIATE_TEST_SUITE_P(
    Forms, EverySpelling,
    ::testing::Values(
        Spelling{{"--format=json", "--bin-size=250", "--strategy=best", "--output=csv", "parts.txt"}},
        Spelling{{"parts.txt", "--format", "json", "--bin-size", "250", "--strategy", "best", "--output", "csv"}},
        Spelling{{"-f", "json", "-b", " 250 ", "-s", "best", "-o", "csv", "parts.txt"}},
        Spelling{{"-fjson", "-b250", "-sbest", "-ocsv", "--", "parts.txt"}},
        Spelling{{"-b", "1000", "-s", "next", "-f", "csv", "-fjson", "-b+250", "-sbest", "-ocsv", "parts.txt"}}));

TEST(Options, TheFormatFollowsTheExtensionUnlessGiven) {
  EXPECT_EQ(Parse({"a.json"}).InputFormatToUse(), InputFormat::Json);
  // A directory's name must not decide the format: only the end of the path counts.
  EXPECT_EQ(Parse({"dir.json/a.csv"}).InputFormatToUse(), InputFormat::Csv);
  EXPECT_EQ(Parse({"a"}).InputFormatToUse(), InputFormat::Csv);
  EXPECT_EQ(Parse({"-"}).InputFormatToUse(), InputFormat::Csv);
  EXPECT_EQ(Parse({"-f", "csv", "a.json"}).InputFormatToUse(), InputFormat::Csv);
  EXPECT_EQ(Parse({"--", "-"}).input, "-");
  // After "--" an argument is a file name even when it looks like an option.
  EXPECT_EQ(Parse({"--", "--help"}).input, "--help");
}

TEST(Options, HelpAndVersion) {
  EXPECT_TRUE(Parse({"--help"}).help);
  EXPECT_TRUE(Parse({"-h"}).help);
  EXPECT_TRUE(Parse({"--version"}).version);
  EXPECT_TRUE(Parse({"-V"}).version);
}

struct Refused {
  std::vector<std::string_view> arguments;
  std::string message;
};

class RefusesArguments : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusesArguments, WithAMessageNamingThem) {
  try {
    Parse(GetParam().arguments);
    // Reached only if nothing was thrown; without it, accepted arguments would pass unnoticed.
    FAIL() << "accepted";
  } catch (const BadInput& error) {
    EXPECT_EQ(error.what(), GetParam().message);
  }
}

// Short options are reported under their long names. 2147483648 is one past the 32-bit maximum and
// must be refused, not wrapped. A line break in a value appears as '?', which keeps the message on
// one line.
INSTANTIATE_TEST_SUITE_P(
    Arguments, RefusesArguments,
    ::testing::Values(Refused{{"--bin-size=abc"}, "--bin-size: 'abc' is not a valid integer value"},
                      Refused{{"-b", "1.5"}, "--bin-size: '1.5' is not a valid integer value"},
                      Refused{{"-b", "2147483648"}, "--bin-size: '2147483648' is not a valid integer value"},
                      Refused{{"-b", "0"}, "--bin-size: a bin holds at least 1, not 0"},
                      Refused{{"-b", "-5"}, "--bin-size: a bin holds at least 1, not -5"},
                      Refused{{"--bin-size"}, "--bin-size needs a value"},
                      Refused{{"--strategy=worst"}, "--strategy: 'worst' is none of next, first, best, all"},
                      Refused{{"-f", "xml"}, "--format: 'xml' is none of csv, json"},
                      Refused{{"-o", "yaml"}, "--output: 'yaml' is none of text, json, csv"},
                      Refused{{"--help=yes"}, "--help takes no value"},
                      Refused{{"--size=5"}, "unknown option '--size=5' (see --help)"},
                      Refused{{"-x"}, "unknown option '-x' (see --help)"},
                      Refused{{"--strategy", "first\nfit"},
                              "--strategy: 'first?fit' is none of next, first, best, all"},
                      Refused{{"a.csv", "b.csv"}, "more than one input: 'b.csv'"}));

}  // namespace
