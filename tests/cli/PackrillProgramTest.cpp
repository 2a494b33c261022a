// The real program against a scratch registry with Packrill registered: the
// worked examples in every input and output format, the exit statuses and
// messages of bad input and of a failing registry, and a million entries.
#include "RegistryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using registry_test::ExpectComregSucceeds;
using registry_test::ProcessResult;
using registry_test::RunProcess;
using registry_test::ScopedRegistry;
using registry_test::TempDirectory;
using registry_test::WriteFile;

// Runs the built program as a child process and compares its exit status, standard output and
// standard error with exact texts. The PackrillProgram fixture registers the library in a scratch
// registry first, and the Packrill helper then starts the program through a shell that redirects
// its input and, on request, its output. Tables of cases drive the worked examples and the
// refusals. Status 0 means a packing, help or version was written, 1 that the arguments or entries
// were refused, and 2 that the registry, the library or reading and writing failed.
const fs::path kPackrillProgram = PACKRILL_PROGRAM;
const fs::path kPackrillLibrary = PACKRILL_LIBRARY;

// One input entry: `quantity` items that each take up `value` in a bin. The tables fill it by
// position, so the order of the fields matters.
struct Item {
  int quantity;
  std::string description;
  int value;
};
using Entries = std::vector<Item>;

std::string AsCsv(const Entries& entries) {
  std::string text = "quantity,description,value\n";
  for (const Item& e : entries)
    text += std::to_string(e.quantity) + "," + e.description + "," + std::to_string(e.value) + "\n";
  return text;
}

// Descriptions are not escaped, so they must hold no quote, backslash or control character. Each
// entry gets its own line after the "[", so entry n stands on line n + 1, as in AsCsv.
std::string AsJson(const Entries& entries) {
  std::string text = "[";
  for (const Item& e : entries) {
    // The text is just "[" before the first entry, so a size above 1 means that an entry precedes
    // this one and a comma is due.
    text += (text.size() > 1 ? ",\n " : "\n ");
    text += "{\"quantity\": " + std::to_string(e.quantity) + ", \"description\": \"" + e.description +
            "\", \"value\": " + std::to_string(e.value) + "}";
  }
  return text + "\n]\n";
}

// Runs packrill with the arguments, its standard input read from a file
// holding `input`; its standard output captured, or sent to `output`.
ProcessResult Packrill(const std::vector<std::string>& arguments, const std::string& input = "",
                       const std::string& output = "") {
  // Must live until RunProcess returns, because the shell opens the input file inside it.
  TempDirectory scratch;
  const fs::path in = scratch.Path() / "stdin";
  WriteFile(in, input);
  // Pasted into the script unquoted, so `output` must be a path without blanks or characters
  // special to the shell.
  const std::string redirect = output.empty() ? "" : " > " + output;
  // The word after the script becomes $0 and the input file $1. The script saves $1 and shifts it
  // away, leaving the program and its arguments in "$@", where quoting passes them on unchanged,
  // blanks included. With exec the program replaces the shell, so the exit status is the program's
  // own.
  std::vector<std::string> argv{"/bin/sh", "-c",        "f=$1; shift; exec \"$@\" < \"$f\"" + redirect,
                                "sh",      in.string(), kPackrillProgram.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunProcess(argv);
}

// The members are built before the constructor's body runs, so the scratch registry is in place
// when comreg registers the library. Tests that need an empty or broken registry use plain TEST
// instead.
class PackrillProgram : public ::testing::Test {
 protected:
  PackrillProgram() { ExpectComregSucceeds({"register", kPackrillLibrary.string()}); }
  ScopedRegistry registry_;
  TempDirectory files_;
};

// ---- The worked examples ----------------------------------------------------

const Entries kThreeValues = {{1, "A", 500}, {1, "B", 700}, {1, "C", 200}};
// No two of 600, 600 and 500 fit into 1000, so any strategy needs three bins: 1700 of 3000 used,
// 43.33% wasted.
const Entries kTwoEntries = {{2, "Door", 600}, {1, "Shelf", 500}};

// The values index the names in ExampleName, so both must keep the same order.
enum class Input { Csv, Json, JsonByExtension };

struct Example {
  const char* name;
  Entries entries;
  std::vector<std::string> options;
  std::string expected;
};

// GoogleTest finds this by the argument's type and prints the name on a failure, not the bytes of
// the struct.
void PrintTo(const Example& example, std::ostream* out) { *out << example.name; }

// The fixture already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in Test a second time.
class WorkedExamples : public PackrillProgram, public ::testing::WithParamInterface<std::tuple<Example, Input>> {};

TEST_P(WorkedExamples, PrintThePackingThatPackdeskShows) {
  const auto& [example, input] = GetParam();
  std::vector<std::string> arguments = example.options;
  ProcessResult result;
  if (input == Input::Csv) {
    result = Packrill(arguments, AsCsv(example.entries));
  } else if (input == Input::Json) {
    // Placed ahead of the example's own options, so "-" as the input also has to work when options
    // follow it.
    arguments.insert(arguments.begin(), {"--format", "json", "-"});
    result = Packrill(arguments, AsJson(example.entries));
  } else {
    // No --format is given here: the .json extension alone has to select the parser.
    const fs::path file = files_.Path() / "entries.json";
    WriteFile(file, AsJson(example.entries));
    arguments.push_back(file.string());
    result = Packrill(arguments);
  }
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, example.expected);
}

// With 500, 700 and 200 in bins of 1000, A opens bin 1 and B, which would make 1200, opens bin 2.
// Next Fit looks only at the latest bin and puts C there (900). First Fit takes the first bin with
// room, bin 1 (700). Best Fit takes the tighter one, bin 2, with 300 left against 500. Each uses
// 1400 of 2000, a waste of 30%, and on such a tie the choice of all strategies keeps Next Fit.
const Example kExamples[] = {
    {"NextFitText",
     kThreeValues,
     {"--strategy=next"},
     "Strategy: Next Fit\nWaste: 30.00%\nBins: 2 of size 1000\n"
     "Bin 1\n  500  A\nBin 2\n  700  B\n  200  C\n"},
    {"FirstFitText",
     kThreeValues,
     {"-s", "first"},
     "Strategy: First Fit\nWaste: 30.00%\nBins: 2 of size 1000\n"
     "Bin 1\n  500  A\n  200  C\nBin 2\n  700  B\n"},
    {"BestFitText",
     kThreeValues,
     {"-sbest", "-o", "text"},
     "Strategy: Best Fit\nWaste: 30.00%\nBins: 2 of size 1000\n"
     "Bin 1\n  500  A\nBin 2\n  700  B\n  200  C\n"},
    {"AllThreeTieKeepsNextFitText",
     kThreeValues,
     {},
     "Strategy: Next Fit\nWaste: 30.00%\nBins: 2 of size 1000\n"
     "Bin 1\n  500  A\nBin 2\n  700  B\n  200  C\n"},
    {"ThreeBinsAllEqualText",
     kTwoEntries,
     {"--bin-size", "1000"},
     "Strategy: Next Fit\nWaste: 43.33%\nBins: 3 of size 1000\n"
     "Bin 1\n  600  Door\nBin 2\n  600  Door\nBin 3\n  500  Shelf\n"},
    {"NextFitJson",
     kThreeValues,
     {"--strategy=next", "--output=json"},
     "{\"strategy\": \"Next Fit\", \"waste\": 30, \"binSize\": 1000, \"binCount\": 2, \"bins\": [\n"
     "  {\"bin\": 1, \"items\": [{\"description\": \"A\", \"value\": 500}], \"total\": 500},\n"
     "  {\"bin\": 2, \"items\": [{\"description\": \"B\", \"value\": 700}, "
     "{\"description\": \"C\", \"value\": 200}], \"total\": 900}\n]}\n"},
    {"FirstFitJson",
     kThreeValues,
     {"--strategy=first", "-ojson"},
     "{\"strategy\": \"First Fit\", \"waste\": 30, \"binSize\": 1000, \"binCount\": 2, \"bins\": [\n"
     "  {\"bin\": 1, \"items\": [{\"description\": \"A\", \"value\": 500}, "
     "{\"description\": \"C\", \"value\": 200}], \"total\": 700},\n"
     "  {\"bin\": 2, \"items\": [{\"description\": \"B\", \"value\": 700}], \"total\": 700}\n]}\n"},
    {"BestFitJson",
     kThreeValues,
     {"--strategy=best", "-ojson"},
     "{\"strategy\": \"Best Fit\", \"waste\": 30, \"binSize\": 1000, \"binCount\": 2, \"bins\": [\n"
     "  {\"bin\": 1, \"items\": [{\"description\": \"A\", \"value\": 500}], \"total\": 500},\n"
     "  {\"bin\": 2, \"items\": [{\"description\": \"B\", \"value\": 700}, "
     "{\"description\": \"C\", \"value\": 200}], \"total\": 900}\n]}\n"},
    {"AllThreeTieKeepsNextFitJson",
     kThreeValues,
     {"-ojson", "--strategy", "all"},
     "{\"strategy\": \"Next Fit\", \"waste\": 30, \"binSize\": 1000, \"binCount\": 2, \"bins\": [\n"
     "  {\"bin\": 1, \"items\": [{\"description\": \"A\", \"value\": 500}], \"total\": 500},\n"
     "  {\"bin\": 2, \"items\": [{\"description\": \"B\", \"value\": 700}, "
     "{\"description\": \"C\", \"value\": 200}], \"total\": 900}\n]}\n"},
    {"ThreeBinsAllEqualJson",
     kTwoEntries,
     {"-ojson"},
     "{\"strategy\": \"Next Fit\", \"waste\": 43.333333333333336, \"binSize\": 1000, \"binCount\": 3, \"bins\": [\n"
     "  {\"bin\": 1, \"items\": [{\"description\": \"Door\", \"value\": 600}], \"total\": 600},\n"
     "  {\"bin\": 2, \"items\": [{\"description\": \"Door\", \"value\": 600}], \"total\": 600},\n"
     "  {\"bin\": 3, \"items\": [{\"description\": \"Shelf\", \"value\": 500}], \"total\": 500}\n]}\n"},
    {"NextFitCsv",
     kThreeValues,
     {"-s", "next", "-o", "csv"},
     "strategy,waste,bin,description,value\nNext Fit,30,1,A,500\nNext Fit,30,2,B,700\nNext Fit,30,2,C,200\n"},
    {"FirstFitCsv",
     kThreeValues,
     {"-s", "first", "-o", "csv"},
     "strategy,waste,bin,description,value\nFirst Fit,30,1,A,500\nFirst Fit,30,1,C,200\nFirst Fit,30,2,B,700\n"},
    {"BestFitCsv",
     kThreeValues,
     {"-s", "best", "-o", "csv"},
     "strategy,waste,bin,description,value\nBest Fit,30,1,A,500\nBest Fit,30,2,B,700\nBest Fit,30,2,C,200\n"},
    {"AllThreeTieKeepsNextFitCsv",
     kThreeValues,
     {"-o", "csv"},
     "strategy,waste,bin,description,value\nNext Fit,30,1,A,500\nNext Fit,30,2,B,700\nNext Fit,30,2,C,200\n"},
    {"ThreeBinsAllEqualCsv",
     kTwoEntries,
     {"-o", "csv"},
     "strategy,waste,bin,description,value\nNext Fit,43.333333333333336,1,Door,600\n"
     "Next Fit,43.333333333333336,2,Door,600\nNext Fit,43.333333333333336,3,Shelf,500\n"},
    // 600,500,400,300: First Fit packs two bins where Next Fit needs three.
    {"LeastWasteWinsText",
     {{1, "a", 600}, {1, "b", 500}, {1, "c", 400}, {1, "d", 300}},
     {},
     "Strategy: First Fit\nWaste: 10.00%\nBins: 2 of size 1000\n"
     "Bin 1\n  600  a\n  400  c\nBin 2\n  500  b\n  300  d\n"},
    // 200,900,100,800: Best Fit puts 100 into the fuller bin and needs two bins, the others three.
    {"BestFitWinsText",
     {{1, "a", 200}, {1, "b", 900}, {1, "c", 100}, {1, "d", 800}},
     {},
     "Strategy: Best Fit\nWaste: 0.00%\nBins: 2 of size 1000\n"
     "Bin 1\n  200  a\n  800  d\nBin 2\n  900  b\n  100  c\n"},
};

// GoogleTest wants unique names made of letters and digits; the first example read as CSV becomes
// NextFitTextFromCsv.
std::string ExampleName(const ::testing::TestParamInfo<std::tuple<Example, Input>>& info) {
  static const char* const kInputs[] = {"FromCsv", "FromJson", "FromJsonFile"};
  return std::string(std::get<0>(info.param).name) + kInputs[static_cast<int>(std::get<1>(info.param))];
}

// Each example runs once for each kind of input with the same expected text, so the packing shown
// cannot depend on how the entries arrived: 17 examples times 3 inputs make 51 tests.
INSTANTIATE_TEST_SUITE_P(Examples, WorkedExamples,
                         ::testing::Combine(::testing::ValuesIn(kExamples),
                                            ::testing::Values(Input::Csv, Input::Json, Input::JsonByExtension)),
                         ExampleName);

// ---- Refusals --------------------------------------------------------------

struct Refusal {
  const char* name;
  std::vector<std::string> arguments;
  // Fed to standard input, even where the program should refuse its arguments or read a named
  // file.
  std::string input;
  int status;
  std::string message;  // all of standard error
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

// Runs with the library registered, so that a refusal comes from the arguments or the entries and
// not from a missing class.
class Refusals : public PackrillProgram, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refusals, ExitWithTheStatusAndOneMessageAndPrintNothing) {
  const Refusal& refusal = GetParam();
  const ProcessResult result = Packrill(refusal.arguments, refusal.input);
  EXPECT_EQ(result.exit_code, refusal.status);
  EXPECT_EQ(result.err, refusal.message);
  // A refusal must leave standard output empty, so that a script never takes half a report for a
  // result.
  EXPECT_EQ(result.out, "");
}

// Positions are line:column, both from 1. In "1,B,7OO" four characters precede the value, hence
// 2:5; a header counts as a line, and a missing JSON field is reported at the entry's opening
// brace. Entries with a quantity below 1 add no items but keep their place: 2147483647 + 0 + 1
// passes the limit at entry 3. Faults in the options add a hint to try --help; faults in the input
// do not.
INSTANTIATE_TEST_SUITE_P(
    BadInput, Refusals,
    ::testing::Values(
        Refusal{"BadNumberCsv",
                {},
                "1,A,500\n1,B,7OO\n",
                1,
                "packrill: <stdin>:2:5: value: '7OO' is not a valid integer value\n"},
        Refusal{"BadNumberJson",
                {"-f", "json"},
                "[{\"quantity\": 1,\n  \"value\": 12.5, \"description\": \"x\"}]",
                1,
                "packrill: <stdin>:2:12: value: '12.5' is not a valid integer value\n"},
        Refusal{"MissingFieldCsv",
                {},
                "quantity,description,value\n2,Door\n",
                1,
                "packrill: <stdin>:2:1: expected 3 fields (quantity,description,value), found 2\n"},
        Refusal{"MissingFieldJson",
                {"-f", "json"},
                "[{\"quantity\": 1, \"description\": \"x\"}]",
                1,
                "packrill: <stdin>:1:2: the entry has no \"value\"\n"},
        Refusal{"EmptyCsv", {}, "", 1, "packrill: empty input: no entries to pack\n"},
        Refusal{"OnlyHeaderCsv", {}, "quantity,description,value\n", 1, "packrill: empty input: no entries to pack\n"},
        Refusal{"EmptyJson", {"-f", "json"}, "", 1, "packrill: <stdin>:1:1: empty input: expected a JSON array\n"},
        Refusal{"EmptyArrayJson", {"-f", "json"}, "[]", 1, "packrill: empty input: no entries to pack\n"},
        Refusal{
            "NoItems", {}, "0,A,5\n-3,B,5\n", 1, "packrill: nothing to pack: no entry has a quantity of 1 or more\n"},
        Refusal{"NothingBelowAllWasted",
                {},
                "3,A,0\n",
                1,
                "packrill: no strategy left less than 100% of the bins empty; nothing to show\n"},
        Refusal{"BadBinSize",
                {"--bin-size", "1k"},
                "1,A,5\n",
                1,
                "packrill: --bin-size: '1k' is not a valid integer value\nTry 'packrill --help'.\n"},
        Refusal{"UnknownOption",
                {"--verbose"},
                "",
                1,
                "packrill: unknown option '--verbose' (see --help)\nTry 'packrill --help'.\n"},
        Refusal{"NoSuchFile",
                {"/nonexistent/entries.csv"},
                "",
                1,
                "packrill: /nonexistent/entries.csv: cannot open: No such file or directory\n"},
        Refusal{"Directory", {"/"}, "", 1, "packrill: /: is a directory\n"},
        Refusal{"ItemsPastWhatAPackerHolds",
                {},
                "2147483647,A,1\n0,B,1\n1,C,1\n",
                1,
                "packrill: entry 3: the entries add up to 2147483648 items, more than the 2147483647 a packer "
                "holds\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Input from a named file is reported under its path where standard input would say <stdin>. The
// position is that of the opening quote, the third character, not the end of the file where the
// fault is noticed.
TEST_F(PackrillProgram, NamesTheFileOfBadInput) {
  const fs::path file = files_.Path() / "parts.csv";
  WriteFile(file, "1,\"open\n");
  const ProcessResult result = Packrill({file.string()});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "packrill: " + file.string() + ":1:3: a quoted field is not closed\n");
}

// The same entries are refused under the default choice of all strategies, which wants a waste
// below 100%. A strategy asked for by name is shown regardless: three items of 0 share one bin and
// leave it entirely empty.
TEST_F(PackrillProgram, OneStrategyIsShownWhateverItsWaste) {
  const ProcessResult result = Packrill({"-s", "first"}, "3,A,0\n");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out,
            "Strategy: First Fit\nWaste: 100.00%\nBins: 1 of size 1000\nBin 1\n"
            "  0  A\n  0  A\n  0  A\n");
}

// A script must learn that its output was lost (a full disk, here /dev/full).
class FullOutput : public PackrillProgram, public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(FullOutput, IsARuntimeFailure) {
  // /dev/full accepts being opened but fails writes with "no space left". Output this short can
  // sit in a buffer until it is flushed, so the failure may show only at the very end of the run.
  const ProcessResult result = Packrill(GetParam(), "1,A,500\n", "/dev/full");
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.err, "packrill: cannot write the output\n");
}

// Help and version are included because they write to standard output too and must report its loss
// in the same way.
INSTANTIATE_TEST_SUITE_P(Outputs, FullOutput,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"-o", "json"},
                                           std::vector<std::string>{"-o", "csv"}, std::vector<std::string>{"--help"},
                                           std::vector<std::string>{"-V"}));

TEST_F(PackrillProgram, AnInputThatCannotBeReadIsARuntimeFailure) {
  // Bypasses Packrill(), which always supplies a regular file. The program's path is passed as $0,
  // and the shell opens "/" as standard input: opening a directory for reading works, and it is
  // the read that fails. A directory named as the FILE argument is bad input instead, with status
  // 1.
  const ProcessResult result = RunProcess({"/bin/sh", "-c", "exec \"$0\" < /", kPackrillProgram.string()});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.err, "packrill: <stdin>: cannot read: Is a directory\n");
  EXPECT_EQ(result.out, "");
}

// A bin's total is summed in 64 bits: two items of -2^31 do not wrap.
TEST_F(PackrillProgram, BinTotalsDoNotWrap) {
  // Negative values never overfill a bin, so both items land in the same one. Their sum is
  // -4294967296, which 32 bits would turn into 0.
  const ProcessResult result = Packrill({"-s", "next", "-o", "json"}, "2,low,-2147483648\n");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find("], \"total\": -4294967296}\n"), std::string::npos) << result.out;
}

TEST_F(PackrillProgram, HelpAndVersion) {
  const ProcessResult help = Packrill({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: packrill [OPTION]... [FILE]\n")) << help.out;
  EXPECT_NE(help.out.find("--bin-size"), std::string::npos);
  const ProcessResult version = Packrill({"-V"});
  EXPECT_EQ(version.exit_code, 0);
  // PACKRILL_VERSION is a string literal supplied by the build, joined to its neighbours by the
  // compiler.
  EXPECT_EQ(version.out, "packrill " PACKRILL_VERSION "\n");
}

// ---- The registry and the runtime failing: status 2 ------------------------

TEST(PackrillRegistry, WithoutPackrillRegisteredTheStatusIs2) {
  // Not used by name again, but it has to stay alive while the program runs, so that the lookup
  // meets a registry without the class.
  ScopedRegistry empty;
  const ProcessResult result = Packrill({}, "1,A,5\n");
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.err, "packrill: Class {7856B7E2-EF75-11D2-B3AB-0040F67455FE} is not registered\n");
  EXPECT_EQ(result.out, "");
}

// Packrill registered from a copy at path in the registry's folder, which is then removed.
fs::path RegisteredAndGone(ScopedRegistry& registry, const std::string& path) {
  // The order matters: the copy is registered while it exists and removed afterwards, which leaves
  // a registry entry whose path leads nowhere. The returned path lets a test look for it in the
  // message.
  const fs::path copy = registry.CopyLibrary(kPackrillLibrary, path);
  ExpectComregSucceeds({"register", copy.string()});
  fs::remove(copy);
  return copy;
}

TEST(PackrillRegistry, ALibraryGoneFromItsPathGivesTheLoadersReasonAndStatus2) {
  ScopedRegistry registry;
  const fs::path copy = RegisteredAndGone(registry, "lib/Packrill.so");
  const ProcessResult result = Packrill({"-s", "best"}, "1,A,5\n");
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.err.find(copy.string()), std::string::npos) << result.err;
  // Only parts of the message are compared, since the rest is the loader's wording and can differ
  // between systems.
  EXPECT_NE(result.err.find("No such file"), std::string::npos) << result.err;
  EXPECT_EQ(result.out, "");
}

// The runtime's message names the path the registry holds, whoever wrote it.
TEST(PackrillRegistry, ALibraryPathThatWouldActOnATerminalIsNamedAsItsBytes) {
  ScopedRegistry registry;
  // The file name holds an escape sequence that sets a terminal's title, ended by the BEL byte,
  // and then U+202E, which reverses the direction of the text after it.
  const fs::path copy = RegisteredAndGone(registry, "lib/\x1B]0;owned\x07\xE2\x80\xAEPackrill.so");
  const ProcessResult result = Packrill({"-s", "first"}, "1,A,5\n");
  EXPECT_EQ(result.exit_code, 2);
  // The doubled backslashes make this the literal text \x1B and so on: the form in which the
  // message must show those bytes. The directory part is kept as it is.
  const std::string shown = (copy.parent_path() / "\\x1B]0;owned\\x07\\xE2\\x80\\xAEPackrill.so").string();
  EXPECT_NE(result.err.find(shown), std::string::npos) << result.err;
  // The escaped name could be present and the raw one as well, so the message is also searched for
  // raw ESC and BEL bytes. The check below it allows a single line break, the one that ends the
  // message.
  EXPECT_EQ(result.err.find_first_of("\x1B\x07"), std::string::npos) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

TEST(PackrillRegistry, ADamagedRegistryFileGivesStatus2) {
  ScopedRegistry registry;
  // Overwrites the registry's file with bytes that are no registry, after ScopedRegistry has set
  // it up.
  WriteFile(registry.File(), std::string(4096, 'x'));
  // fs::permissions replaces the whole mode by default, so the file ends up readable and writable
  // by its owner alone, whatever mode it had.
  fs::permissions(registry.File(), fs::perms::owner_read | fs::perms::owner_write);
  const ProcessResult result = Packrill({}, "1,A,5\n");
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_TRUE(result.err.starts_with("packrill: ")) << result.err;
  EXPECT_NE(result.err.find(registry.File().string()), std::string::npos) << result.err;
  EXPECT_EQ(result.out, "");
}

// ---- A million entries -----------------------------------------------------

constexpr int kMillion = 1'000'000;

// Values of 250 fill bins of 1000 exactly, four items a bin, under every strategy.
Entries AMillionEntries() {
  Entries entries;
  // Avoids moving the strings again and again as the vector grows.
  entries.reserve(kMillion);
  for (int i = 0; i < kMillion; ++i) entries.push_back({1, "item " + std::to_string(i), 250});
  return entries;
}

// Both kinds go through a named file, and the extension chooses the parser; JsonByExtension would
// only repeat Json.
class AMillion : public PackrillProgram, public ::testing::WithParamInterface<Input> {};

TEST_P(AMillion, EntriesArePackedAndEveryBinWritten) {
  const Entries entries = AMillionEntries();
  const fs::path file = files_.Path() / (GetParam() == Input::Csv ? "million.csv" : "million.json");
  WriteFile(file, GetParam() == Input::Csv ? AsCsv(entries) : AsJson(entries));
  const ProcessResult result = Packrill({"--output=json", file.string()});
  // ASSERT ends the test here, since the checks below say nothing useful about a failed run.
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  constexpr int kBins = kMillion / 4;
  EXPECT_TRUE(result.out.starts_with("{\"strategy\": \"Next Fit\", \"waste\": 0, \"binSize\": 1000, \"binCount\": " +
                                     std::to_string(kBins) + ", \"bins\": [\n"))
      << result.out.substr(0, 200);
  // One line opens the document, each bin takes one and "]}" closes it: 250000 + 2.
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), kBins + 2);
  const std::string last =
      "  {\"bin\": 250000, \"items\": [{\"description\": \"item 999996\", "
      "\"value\": 250}, {\"description\": \"item 999997\", \"value\": 250}, {\"description\": "
      "\"item 999998\", \"value\": 250}, {\"description\": \"item 999999\", \"value\": 250}], \"total\": 1000}\n]}\n";
  // On a failure only the tail is printed; the whole output runs to 250002 lines.
  EXPECT_TRUE(result.out.ends_with(last)) << result.out.substr(result.out.size() - 300);
}

TEST_P(AMillion, EntriesWithABadLastOneNameItsLine) {
  const Entries entries = AMillionEntries();
  std::string text = GetParam() == Input::Csv ? AsCsv(entries) : AsJson(entries);
  // The last entry's value, 250, becomes 2.5e2.
  const std::size_t at = text.rfind("250");
  // The search runs from the end because 250 is the value of each entry and occurs in descriptions
  // too. 2.5e2 equals 250 as a number, yet a value must be written as an integer.
  text.replace(at, 3, "2.5e2");
  const fs::path file = files_.Path() / (GetParam() == Input::Csv ? "million.csv" : "million.json");
  WriteFile(file, text);
  const ProcessResult result = Packrill({file.string()});
  EXPECT_EQ(result.exit_code, 1);
  // CSV: a header, then one line an entry; JSON: "[", then one line an entry.
  const std::string where = GetParam() == Input::Csv ? ":1000001:15:" : ":1000001:57:";
  // The CSV value follows the 14 characters of "1,item 999999," and so starts in column 15; in
  // JSON 56 characters come before it. The exact position shows that lines and columns are still
  // counted correctly after a million entries.
  EXPECT_EQ(result.err, "packrill: " + file.string() + where + " value: '2.5e2' is not a valid integer value\n");
  EXPECT_EQ(result.out, "");
}

// Names the tests by format, as the parameter itself would print as a bare number.
INSTANTIATE_TEST_SUITE_P(Inputs, AMillion, ::testing::Values(Input::Csv, Input::Json),
                         [](const auto& info) { return info.param == Input::Csv ? "Csv" : "Json"; });

}  // namespace
