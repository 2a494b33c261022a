// The three output formats on hand-made packings: layout, the waste's text
// and the quoting of descriptions that would break each format.
#include "ReportWriter.h"

#include <PrintableText.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using packrill_cli::ExactNumber;
using packrill_cli::MakeReportWriter;
using packrill_cli::OutputFormat;
using packrill_cli::PackingSummary;

// Feeds packings built by hand to the writer for each format and compares the text produced,
// without running a packer. Written makes the calls a writer expects, in order, and returns what
// reached the stream; the suites differ in what they put into the packing. They cover descriptions
// and strategy names with special characters, packings without bins, and the rounding of the waste
// for people. ExactNumber, which must lose no precision, is tested directly.
struct PackedItem {
  std::string description;
  std::int32_t value;
};

// The summary lists the strategy's name, the waste, the number of bins and their size. The number
// is not derived from `bins`, so a test has to keep the two in step.
struct Packing {
  PackingSummary summary;
  std::vector<std::vector<PackedItem>> bins;
};

// The order of calls is Begin, then for each bin BeginBin, its items and EndBin, and at last End.
// The stream is declared before the writer and so outlives it.
std::string Written(OutputFormat format, const Packing& packing) {
  std::ostringstream out;
  const auto writer = MakeReportWriter(format, out);
  writer->Begin(packing.summary);
  for (std::size_t i = 0; i < packing.bins.size(); ++i) {
    // Bins are numbered from 1 in the output, while the vector counts from 0.
    writer->BeginBin(static_cast<std::int32_t>(i + 1));
    // Summed in 64 bits, as a few 32-bit values can exceed 32 bits. The writer is given the total
    // and does not have to add it up.
    std::int64_t total = 0;
    for (const PackedItem& item : packing.bins[i]) {
      writer->Item(item.description, item.value);
      total += item.value;
    }
    writer->EndBin(total);
  }
  writer->End();
  return out.str();
}

// Descriptions that a careless writer would let break its format.
const Packing kAwkward{{"First Fit", -12.5, 2, 100},
                       {{{"a,b", 60}, {"say \"hi\"", 50}},
                        {{"two\nlines\ttab\\", 2147483647},
                         {"\x01\x7F"
                          "\xC3\xA9",
                          -3}}}};

struct Layout {
  const char* name;
  OutputFormat format;
  std::string expected;
};

void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

class WritesAwkwardDescriptions : public ::testing::TestWithParam<Layout> {};

TEST_P(WritesAwkwardDescriptions, SafelyForTheFormat) {
  EXPECT_EQ(Written(GetParam().format, kAwkward), GetParam().expected);
}

// Each format guards only what would break it. Text shows control characters as \x0A or \x09 and
// leaves quotes and backslashes alone. JSON escapes quotes, backslashes and control characters,
// but DEL (0x7F) may stand as it is. CSV quotes a field holding a comma, quote or line break and
// doubles the quotes inside; a control byte alone causes no quoting.
INSTANTIATE_TEST_SUITE_P(
    Formats, WritesAwkwardDescriptions,
    ::testing::Values(
        Layout{"Text", OutputFormat::Text,
               "Strategy: First Fit\n"
               "Waste: -12.50%\n"
               "Bins: 2 of size 100\n"
               "Bin 1\n"
               "  60  a,b\n"
               "  50  say \"hi\"\n"
               "Bin 2\n"
               "  2147483647  two\\x0Alines\\x09tab\\\n"
               "  -3  \\x01\\x7F\xC3\xA9\n"},
        Layout{"Json", OutputFormat::Json,
               "{\"strategy\": \"First Fit\", \"waste\": -12.5, \"binSize\": 100, \"binCount\": 2, \"bins\": [\n"
               "  {\"bin\": 1, \"items\": [{\"description\": \"a,b\", \"value\": 60}, "
               "{\"description\": \"say \\\"hi\\\"\", \"value\": 50}], \"total\": 110},\n"
               "  {\"bin\": 2, \"items\": [{\"description\": \"two\\nlines\\u0009tab\\\\\", "
               "\"value\": 2147483647}, {\"description\": \"\\u0001\x7F\xC3\xA9\", \"value\": -3}], \"total\": "
               "2147483644}\n"
               "]}\n"},
        Layout{"Csv", OutputFormat::Csv,
               "strategy,waste,bin,description,value\n"
               "First Fit,-12.5,1,\"a,b\",60\n"
               "First Fit,-12.5,1,\"say \"\"hi\"\"\",50\n"
               "First Fit,-12.5,2,\"two\nlines\ttab\\\",2147483647\n"
               "First Fit,-12.5,2,\x01\x7F\xC3\xA9,-3\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReportWriter, NoBinsStillMakesWholeDocuments) {
  // Without bins the JSON array closes on the same line, and CSV is left with its header alone,
  // since the strategy and waste appear there only in item rows.
  const Packing empty{{"Best Fit", 0.0, 0, 10}, {}};
  EXPECT_EQ(Written(OutputFormat::Json, empty),
            "{\"strategy\": \"Best Fit\", \"waste\": 0, \"binSize\": 10, \"binCount\": 0, \"bins\": []}\n");
  EXPECT_EQ(Written(OutputFormat::Csv, empty), "strategy,waste,bin,description,value\n");
}

// A strategy of someone else's names itself: the name is written as safely
// as a description, a terminal's escapes and line breaks included.
TEST(ReportWriter, AStrategysOwnNameIsWrittenSafely) {
  // The length is given because the name contains a zero byte, at which a plain literal would end;
  // all 14 bytes must reach the writer.
  const Packing named{{std::string("Odd\nFit\x1B[31m\0!", 14), 0.0, 0, 10}, {}};
  const std::string text = Written(OutputFormat::Text, named);
  // Cuts the text at its first line break: had the name's own break been written raw, this would
  // stop after "Odd".
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "Strategy: Odd\\x0AFit\\x1B[31m\\x00!\n");
  EXPECT_TRUE(Written(OutputFormat::Json, named).starts_with("{\"strategy\": \"Odd\\nFit\\u001B[31m\\u0000!\", "));
}

// Text a terminal would act on, turn or cut, and bytes that are no UTF-8,
// as an item's line shows them; characters that only show are kept.
struct ShownText {
  const char* name;
  std::string text;
  std::string shown;
};

void PrintTo(const ShownText& shown, std::ostream* out) { *out << shown.name; }

class ShowsForPeople : public ::testing::TestWithParam<ShownText> {};

TEST_P(ShowsForPeople, WhatWouldActAsItsBytes) {
  const Packing packing{{"Next Fit", 0.0, 1, 10}, {{{GetParam().text, 10}}}};
  const std::string text = Written(OutputFormat::Text, packing);
  // Finds the item's line by its indented value, so a text under test must not contain "  10  "
  // itself.
  const std::string item = text.substr(text.rfind("  10  "));
  EXPECT_EQ(item, "  10  " + GetParam().shown + "\n");
  // What is shown is printable itself: showing it again keeps it.
  EXPECT_EQ(PrintableText(GetParam().shown), GetParam().shown);
}

// U+009B is a one-character form of ESC [, and U+202E reverses the text after it; such characters
// appear as their UTF-8 bytes. So do bytes that are not valid UTF-8: a cut sequence, an encoded
// surrogate, an overlong slash. The last row must pass unchanged, zero-width joiner and emoji
// included. Some literals are split because a hex escape swallows any hex digits that follow:
// "\x9B31m" would not end after 9B.
INSTANTIATE_TEST_SUITE_P(
    Texts, ShowsForPeople,
    ::testing::Values(ShownText{"EightBitCsi",
                                "red\xC2\x9B"
                                "31m",
                                "red\\xC2\\x9B31m"},
                      ShownText{"NextLine", "one\xC2\x85two", "one\\xC2\\x85two"},
                      ShownText{"RightToLeftOverride",
                                "gpj.\xE2\x80\xAE"
                                "exe",
                                "gpj.\\xE2\\x80\\xAEexe"},
                      ShownText{"IsolatesAndMarks",
                                "\xE2\x81\xA6"
                                "a\xE2\x81\xA9\xE2\x80\x8F\xD8\x9C",
                                "\\xE2\\x81\\xA6a\\xE2\\x81\\xA9\\xE2\\x80\\x8F\\xD8\\x9C"},
                      ShownText{"LineAndParagraphSeparators",
                                "a\xE2\x80\xA8"
                                "b\xE2\x80\xA9",
                                "a\\xE2\\x80\\xA8b\\xE2\\x80\\xA9"},
                      ShownText{"StrayBytes",
                                "\xFF"
                                "a\xC3",
                                "\\xFFa\\xC3"},
                      ShownText{"EncodedSurrogateAndOverlong", "\xED\xA0\x80/\xC0\xAF", "\\xED\\xA0\\x80/\\xC0\\xAF"},
                      ShownText{"LettersSignsAndJoiners",
                                "\xC3\xA9\xE2\x82\xAC\xC2\xA0\xD8\xB3\xE2\x80\x8D\xEF\xBF\xBD\xF0\x9F\x98\x80",
                                "\xC3\xA9\xE2\x82\xAC\xC2\xA0\xD8\xB3\xE2\x80\x8D\xEF\xBF\xBD\xF0\x9F\x98\x80"}),
    [](const auto& info) { return std::string(info.param.name); });

struct WasteText {
  double waste;
  std::string text;  // for people
};

class WritesTheWasteAsTheWindowShowsIt : public ::testing::TestWithParam<WasteText> {};

TEST_P(WritesTheWasteAsTheWindowShowsIt, InText) {
  const Packing packing{{"Next Fit", GetParam().waste, 0, 1}, {}};
  EXPECT_EQ(Written(OutputFormat::Text, packing),
            "Strategy: Next Fit\nWaste: " + GetParam().text + "%\nBins: 0 of size 1\n");
}

// 0.125 is exact in binary and rounds away from zero to 0.13, where rounding half to even would
// give 0.12. 99.999 may round up to 100.00, and a very large value switches to an exponent.
INSTANTIATE_TEST_SUITE_P(Values, WritesTheWasteAsTheWindowShowsIt,
                         ::testing::Values(WasteText{130.0 / 3, "43.33"}, WasteText{30.0, "30.00"},
                                           WasteText{0.0, "0.00"}, WasteText{-50.0, "-50.00"}, WasteText{0.125, "0.13"},
                                           WasteText{99.999, "100.00"}, WasteText{-1e11, "-1E11"}));

class ExactNumberReadsBack : public ::testing::TestWithParam<double> {};

TEST_P(ExactNumberReadsBack, AsTheSameDouble) {
  const std::string text = ExactNumber(GetParam());
  // Compared for exact equality on purpose: the text must carry enough digits to give back the
  // same double.
  EXPECT_EQ(std::strtod(text.c_str(), nullptr), GetParam()) << text;
  EXPECT_EQ(text.find_first_not_of("0123456789.-e+"), std::string::npos) << text;  // a JSON number
}

// 130.0 / 3 needs 17 significant digits, 4.9e-324 is the smallest positive double, and the last
// value, about 5e-8, carries the rounding error of its subtraction in its digits.
INSTANTIATE_TEST_SUITE_P(Values, ExactNumberReadsBack,
                         ::testing::Values(130.0 / 3, 30.0, 0.0, -50.0, 1.0 / 3, 99.99999999999999, -1e300, 4.9e-324,
                                           100.0 * (1.0 - 1999999999.0 / 2000000000.0)));

}  // namespace
