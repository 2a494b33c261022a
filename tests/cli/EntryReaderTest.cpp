// The two readers over tables of inputs: what good input gives, and where
// and why bad input is refused.
#include "CsvReader.h"
#include "JsonReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using packrill_cli::CsvReader;
using packrill_cli::Entry;
using packrill_cli::EntryReader;
using packrill_cli::InputError;
using packrill_cli::JsonReader;

// Selects the reader a row is fed to, so one row type and one test body serve both formats. Each
// row's text goes through ReadAll, which either returns all the entries, to be compared field by
// field, or lets the reader's InputError out, to be compared by message, line and column. The
// tables below supply the rows, and a last test drives CsvReader directly over an input too long
// for a row.
enum class Format { Csv, Json };

// Drains a reader by calling Next until it answers an empty optional, which marks the end of the
// input. Nothing is caught here: an InputError from any entry passes to the caller, and the
// entries read before it are dropped.
std::vector<Entry> ReadAll(Format format, const std::string& text) {
  // Declared before the reader, so it is destroyed after it: the reader is given the stream once,
  // at construction, and draws on it at each Next.
  std::istringstream in(text);
  std::unique_ptr<EntryReader> reader;
  if (format == Format::Csv) {
    reader = std::make_unique<CsvReader>(in);
  } else {
    reader = std::make_unique<JsonReader>(in);
  }
  std::vector<Entry> entries;
  while (std::optional<Entry> entry = reader->Next()) entries.push_back(std::move(*entry));
  return entries;
}

// One accepted input and the entries it must give, in input order. The text is a std::string
// rather than a C string so that it can carry a NUL byte.
struct Good {
  const char* name;
  Format format;
  std::string text;
  std::vector<Entry> entries;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Good.
// Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const Good& good, std::ostream* out) { *out << good.name; }

class ReadsGoodInput : public ::testing::TestWithParam<Good> {};

TEST_P(ReadsGoodInput, IntoTheEntries) {
  const Good& good = GetParam();
  const std::vector<Entry> entries = ReadAll(good.format, good.text);
  // An ASSERT, not an EXPECT: a differing count has to end the test here, since the loop indexes
  // both vectors by the same i.
  ASSERT_EQ(entries.size(), good.entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].quantity, good.entries[i].quantity) << "entry " << i;
    EXPECT_EQ(entries[i].description, good.entries[i].description) << "entry " << i;
    EXPECT_EQ(entries[i].value, good.entries[i].value) << "entry " << i;
  }
}

// The expected result of every row that only spells the same three entries differently, in CSV and
// in JSON alike.
const std::vector<Entry> kWorked = {{1, "A", 500}, {1, "B", 700}, {1, "C", 200}};

// The byte order mark is a literal of its own because a hex escape takes every hex digit that
// follows: joined to the text, \xBF would swallow the 1. The NUL row passes its length, 8, since a
// string built from a bare literal would stop at the NUL. The lower limit is written -2147483647 -
// 1 because 2147483648 does not fit an int. The lambda's results become part of the test names, so
// each name must be unique in its table and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Csv, ReadsGoodInput,
    ::testing::Values(
        Good{"Plain", Format::Csv, "1,A,500\n1,B,700\n1,C,200\n", kWorked},
        Good{"NoFinalLineBreak", Format::Csv, "1,A,500\n1,B,700\n1,C,200", kWorked},
        Good{"Crlf", Format::Csv, "1,A,500\r\n1,B,700\r\n1,C,200\r\n", kWorked},
        Good{"Header", Format::Csv, "quantity,description,value\n1,A,500\n1,B,700\n1,C,200\n", kWorked},
        Good{"HeaderInAnyCaseWithBlanks", Format::Csv,
             " Quantity ,DESCRIPTION,\"Value\"\r\n1,A,500\n1,B,700\n1,C,200\n", kWorked},
        Good{"EmptyLinesSkipped", Format::Csv, "\n1,A,500\n\n\r\n1,B,700\n1,C,200\n\n", kWorked},
        Good{"ByteOrderMark", Format::Csv,
             "\xEF\xBB\xBF"
             "1,A,500\n1,B,700\n1,C,200\n",
             kWorked},
        Good{"BlanksAroundNumbersDescriptionKept", Format::Csv, " 2 ,  a b  ,\t-7\t\n", {{2, "  a b  ", -7}}},
        Good{"QuotedCommaQuoteAndLineBreak",
             Format::Csv,
             "3,\"x, \"\"y\"\"\nz\",9\n\"4\",\"\",\"5\"\n",
             {{3, "x, \"y\"\nz", 9}, {4, "", 5}}},
        Good{"EmptyDescription", Format::Csv, "1,,5\n", {{1, "", 5}}},
        Good{"NulInDescriptionKept", Format::Csv, std::string("1,a\0b,5\n", 8), {{1, std::string("a\0b", 3), 5}}},
        Good{"Limits",
             Format::Csv,
             "-2147483648,\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\xA6,2147483647\n0,z,+0\n",
             {{-2147483647 - 1, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\xA6", 2147483647}, {0, "z", 0}}},
        Good{"Nothing", Format::Csv, "", {}}, Good{"OnlyHeader", Format::Csv, "quantity,description,value\n", {}}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Json, ReadsGoodInput,
    ::testing::Values(
        Good{"Plain", Format::Json,
             R"([{"quantity":1,"description":"A","value":500},{"quantity":1,"description":"B","value":700},)"
             R"({"quantity":1,"description":"C","value":200}])",
             kWorked},
        Good{
            "FieldsInAnyOrderAndWhiteSpace", Format::Json,
            "\xEF\xBB\xBF \n[\r\n {\"value\" : 500 ,\t\"description\":\"A\", \"quantity\":1},\n"
            "{\"description\":\"B\",\"quantity\":1,\"value\":700}, {\"quantity\":1,\"value\":200,\"description\":\"C\"}"
            "\n]\n\n",
            kWorked},
        Good{"Escapes",
             Format::Json,
             R"([{"quantity":2,"description":"q\"b\\s\/n\nt\tu\u00e9\u20AC\ud83d\udce6","value":-3}])",
             {{2, "q\"b\\s/n\nt\tu\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\xA6", -3}}},
        Good{
            "Limits",
            Format::Json,
            R"([{"quantity":-2147483648,"description":"","value":2147483647},{"quantity":-0,"description":"x","value":0}])",
            {{-2147483647 - 1, "", 2147483647}, {0, "x", 0}}},
        Good{"EmptyArray", Format::Json, " [ ] ", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// One refused input with the exact message and place of the refusal. Lines and columns count from
// 1, and columns count characters, not bytes.
struct Bad {
  const char* name;
  Format format;
  std::string text;
  std::int64_t line;
  std::int64_t column;
  std::string message;
};

void PrintTo(const Bad& bad, std::ostream* out) { *out << bad.name; }

class RefusesBadInput : public ::testing::TestWithParam<Bad> {};

// Only InputError is caught; an exception of another type leaves the body and GoogleTest reports
// it as a failure.
TEST_P(RefusesBadInput, NamingLineAndColumn) {
  const Bad& bad = GetParam();
  try {
    ReadAll(bad.format, bad.text);
    // Reached only when the whole input was read without a refusal; FAIL also returns from the
    // test.
    FAIL() << "accepted";
  } catch (const InputError& error) {
    // The expected message is a std::string, so the texts are compared and not their addresses.
    EXPECT_EQ(error.what(), bad.message);
    EXPECT_EQ(error.Where().line, bad.line);
    EXPECT_EQ(error.Where().column, bad.column);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Csv, RefusesBadInput,
    ::testing::Values(
        Bad{"LetterInQuantity", Format::Csv, "1,A,500\nx1,B,700\n", 2, 1,
            "quantity: 'x1' is not a valid integer value"},
        Bad{"NulInQuantity", Format::Csv, std::string("1\0,A,5\n", 7), 1, 1,
            "quantity: '1?' is not a valid integer value"},
        Bad{"FractionValue", Format::Csv, "1,A,5.5\n", 1, 5, "value: '5.5' is not a valid integer value"},
        Bad{"ValueTooLarge", Format::Csv, "1,A,2147483648\n", 1, 5, "value: '2147483648' is not a valid integer value"},
        Bad{"QuantityTooSmall", Format::Csv, "-2147483649,A,1\n", 1, 1,
            "quantity: '-2147483649' is not a valid integer value"},
        Bad{"EmptyValue", Format::Csv, "1,A,\n", 1, 5, "value: '' is not a valid integer value"},
        Bad{"ColumnsCountCharacters", Format::Csv, "1,\xC3\xA9\xC3\xA9,z\n", 1, 6,
            "value: 'z' is not a valid integer value"},
        Bad{"TwoFields", Format::Csv, "1,A,500\n\n1,B\n", 3, 1,
            "expected 3 fields (quantity,description,value), found 2"},
        Bad{"OneField", Format::Csv, "7\n", 1, 1, "expected 3 fields (quantity,description,value), found 1"},
        Bad{"FourFields", Format::Csv, "1,A,500,9\n", 1, 1, "expected 3 fields (quantity,description,value), found 4"},
        Bad{"BlankLine", Format::Csv, "1,A,500\n  \n", 2, 1, "expected 3 fields (quantity,description,value), found 1"},
        Bad{"LaterHeaderIsData", Format::Csv, "2,x,1\nquantity,description,value\n", 2, 1,
            "quantity: 'quantity' is not a valid integer value"},
        Bad{"LineAfterQuotedLineBreaks", Format::Csv, "1,\"a\nb\nc\",5\n1,d,?\n", 4, 5,
            "value: '?' is not a valid integer value"},
        Bad{"UnclosedQuote", Format::Csv, "1,A,500\n1,\"B,700\n", 2, 3, "a quoted field is not closed"},
        Bad{"TextAfterClosingQuote", Format::Csv, "1,\"B\"x,700\n", 1, 6,
            "a quoted field must end at its closing quote"},
        Bad{"QuoteInsideUnquotedField", Format::Csv, "1,5\" pipe,700\n", 1, 4,
            "a quote inside a field that does not start with one"},
        Bad{"DescriptionNotUtf8", Format::Csv, "1,A,500\n1,\xC3(,5\n", 2, 3, "description: not valid UTF-8"},
        Bad{"Surrogate", Format::Csv, "1,\xED\xA0\x80,5\n", 1, 3, "description: not valid UTF-8"},
        Bad{"Overlong", Format::Csv, "1,\xC0\xAF,5\n", 1, 3, "description: not valid UTF-8"},
        Bad{"BrokenByteOrderMark", Format::Csv,
            "\xEF\xBB"
            "1,A,5\n",
            1, 1, "the input starts with a broken byte order mark"}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing field is placed at the entry's opening brace, a truncated input one column past its
// last character. Quoted input is cut to 40 characters: the unknown name has 53, so a?b and 37 of
// its c's are shown, the line break as a question mark. In 05 the number ends after the 0, so the
// 5 is what is refused, at column 12. The inputs of 100000 brackets must be refused at the first
// bracket out of place, without descending into the rest.
INSTANTIATE_TEST_SUITE_P(
    Json, RefusesBadInput,
    ::testing::Values(
        Bad{"Empty", Format::Json, "", 1, 1, "empty input: expected a JSON array"},
        Bad{"OnlyWhiteSpace", Format::Json, " \n ", 2, 2, "empty input: expected a JSON array"},
        Bad{"NotAnArray", Format::Json, "{\"quantity\":1}", 1, 1,
            "expected '[' to start the array of entries, found '{'"},
        Bad{"NoDescription", Format::Json, "[\n  {\"quantity\": 1, \"value\": 5}]", 2, 3,
            "the entry has no \"description\""},
        Bad{"NoValue", Format::Json, "[{\"quantity\": 1, \"description\": \"a\"}]", 1, 2, "the entry has no \"value\""},
        Bad{"EmptyObject", Format::Json, "[{}]", 1, 2, "the entry has no \"quantity\""},
        Bad{"UnknownField", Format::Json, "[{\"quantity\":1,\"weight\":2}]", 1, 16,
            "unknown field \"weight\" (an entry has quantity, description and value)"},
        Bad{"UnknownFieldNameShownOnOneLine", Format::Json, "[{\"a\\nb" + std::string(50, 'c') + "\":1}]", 1, 3,
            "unknown field \"a?b" + std::string(37, 'c') + "...\" (an entry has quantity, description and value)"},
        Bad{"FieldTwice", Format::Json, "[{\"value\":1,\"value\":2}]", 1, 13, "\"value\" given twice"},
        Bad{"Fraction", Format::Json, "[{\"quantity\":1.5,\"description\":\"a\",\"value\":1}]", 1, 14,
            "quantity: '1.5' is not a valid integer value"},
        Bad{"Exponent", Format::Json, "[\n{\"value\":1e3}]", 2, 10, "value: '1e3' is not a valid integer value"},
        Bad{"OutOfRange", Format::Json, "[{\"value\":-2147483649}]", 1, 11,
            "value: '-2147483649' is not a valid integer value"},
        Bad{"VeryLong", Format::Json, "[{\"value\":" + std::string(100000, '9') + "}]", 1, 11,
            "value: '" + std::string(40, '9') + "...' is not a valid integer value"},
        Bad{"DeeplyNested", Format::Json, std::string(100000, '['), 1, 2, "expected '{' to start an entry, found '['"},
        Bad{"DeeplyNestedValue", Format::Json, "[{\"value\":" + std::string(100000, '['), 1, 11,
            "value: expected a number"},
        Bad{"NumberAsString", Format::Json, "[{\"quantity\":\"2\"}]", 1, 14, "quantity: expected a number"},
        Bad{"NullValue", Format::Json, "[{\"value\":null}]", 1, 11, "value: expected a number"},
        Bad{"DescriptionNotString", Format::Json, "[{\"description\":5}]", 1, 17, "description: expected a string"},
        Bad{"LeadingZero", Format::Json, "[{\"value\":05}]", 1, 12, "expected ',' or '}' in an entry, found '5'"},
        Bad{"PlusSign", Format::Json, "[{\"value\":+5}]", 1, 11, "value: expected a number"},
        Bad{"BareMinus", Format::Json, "[{\"value\":-}]", 1, 12, "expected a digit, found '}'"},
        Bad{"TrailingComma", Format::Json, "[{\"quantity\":1,\"description\":\"a\",\"value\":1},]", 1, 45,
            "expected '{' to start an entry, found ']'"},
        Bad{"MissingComma", Format::Json, "[{\"quantity\":1 \"value\":1}]", 1, 16,
            "expected ',' or '}' in an entry, found '\"'"},
        Bad{"AfterTheArray", Format::Json, "[] x", 1, 4, "expected nothing after the array, found 'x'"},
        Bad{"Truncated", Format::Json, "[{\"quantity\":1,\"description\":\"a\",\"value\":1}", 1, 44,
            "expected ',' or ']' after an entry, found the end of the input"},
        Bad{"UnclosedString", Format::Json, "[{\"description\":\"abc", 1, 17, "a string is not closed"},
        Bad{"ControlInString", Format::Json, "[{\"description\":\"a\nb\"}]", 1, 19,
            "a control character inside a string must be escaped"},
        Bad{"UnknownEscape", Format::Json, "[{\"description\":\"a\\qb\"}]", 1, 20, "an unknown escape in a string"},
        Bad{"LoneHighSurrogate", Format::Json, "[{\"description\":\"\\ud83dx\"}]", 1, 19,
            "an unpaired surrogate in a string"},
        Bad{"LoneLowSurrogate", Format::Json, "[{\"description\":\"\\udce6\"}]", 1, 19,
            "an unpaired surrogate in a string"},
        Bad{"ShortHexEscape", Format::Json, "[{\"description\":\"\\u12g4\"}]", 1, 22,
            "expected a hexadecimal digit, found 'g'"},
        Bad{"DescriptionNotUtf8", Format::Json, "[{\"description\":\"\xFF\"}]", 1, 17, "description: not valid UTF-8"},
        Bad{"ColumnsCountCharacters", Format::Json, "[{\"description\":\"\xC3\xA9\xC3\xA9\",\"value\":x}]", 1, 30,
            "value: expected a number"}),
    [](const auto& info) { return std::string(info.param.name); });

// The reader keeps the memory of one entry: a long input is counted line by
// line, and its last line is named exactly.
TEST(CsvReader, NamesTheLineOfABadEntryAfterAMillionGoodOnes) {
  // CsvReader is driven directly rather than through ReadAll, so the entries can be counted as
  // they come without being kept.
  std::string text;
  constexpr int kGood = 1'000'000;
  for (int i = 0; i < kGood; ++i) text += "1,item,250\n";
  // The last character of the value is the letter O, not a zero. The value starts at column 8,
  // after "1,item,".
  text += "1,item,25O\n";
  std::istringstream in(text);
  CsvReader reader(in);
  int read = 0;
  try {
    while (reader.Next()) ++read;
    FAIL() << "accepted";
  } catch (const InputError& error) {
    // Shows that every good entry was handed out before the refusal: read grows only when Next
    // returns an entry, and the throwing call adds nothing.
    EXPECT_EQ(read, kGood);
    EXPECT_EQ(error.Where().line, kGood + 1);
    EXPECT_EQ(error.Where().column, 8);
  }
}

}  // namespace
