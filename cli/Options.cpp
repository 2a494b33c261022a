/*
 * Turns the arguments into an Options in one pass from left to right. ParseOptions splits each
 * argument into a name and perhaps a value, FindOption looks the name up in kOptionNames, and
 * Apply converts the value and stores it. Refusals are raised as BadInput. An option given twice
 * keeps its last value, while a second input is an error.
 */
#include "Options.h"

#include "Entry.h"
#include "StrToInt.h"

#include <array>
#include <filesystem>
#include <utility>

namespace packrill_cli {

// The default bin size and the words each option accepts are written out by hand here, so a change
// to kDefaultBinSize or to the tables in Apply needs one here too.
const std::string_view kUsage =
    "Usage: packrill [OPTION]... [FILE]\n"
    "Packs the entries of FILE (or of standard input when FILE is - or absent)\n"
    "into bins with Packrill's strategies and prints the packing.\n"
    "\n"
    "  -f, --format=csv|json      the input's format; by default .json files are\n"
    "                             JSON and everything else CSV\n"
    "  -b, --bin-size=N           the size of every bin, 1 to 2147483647 (1000)\n"
    "  -s, --strategy=next|first|best|all\n"
    "                             pack with one strategy, or with all three and\n"
    "                             print the one that wastes the least, the earlier\n"
    "                             on a tie (all)\n"
    "  -o, --output=text|json|csv what to print (text)\n"
    "  -h, --help                 print this help and exit\n"
    "  -V, --version              print the version and exit\n"
    "\n"
    "An entry is a quantity, a description and a value. CSV: one entry a line,\n"
    "quantity,description,value, quoted as RFC 4180 says, an optional header line\n"
    "quantity,description,value. JSON: an array of objects with the fields\n"
    "\"quantity\", \"description\" and \"value\". Numbers are whole 32-bit numbers.\n"
    "\n"
    "Exit status: 0 on success, 1 for bad input, 2 when the runtime or the\n"
    "registry fails, or reading the input or writing the output does.\n";

namespace {

// The given word must match a name exactly. The names passed over are gathered on the way, so when
// the loop runs out the message can list them all, as in "csv, json".
template <class Enum, std::size_t N>
Enum Choice(std::string_view option, std::string_view given,
            const std::array<std::pair<std::string_view, Enum>, N>& choices) {
  std::string allowed;
  for (const auto& [name, value] : choices) {
    if (name == given) return value;
    allowed += (allowed.empty() ? "" : ", ") + std::string(name);
  }
  throw BadInput("--" + std::string(option) + ": '" + packdesk::QuotedForMessage(given) + "' is none of " + allowed);
}

std::int32_t BinSize(std::string_view given) {
  std::int32_t size = 0;
  try {
    size = packdesk::StrToInt(given);
  } catch (const packdesk::EConvertError& error) {
    throw BadInput(std::string("--bin-size: ") + error.what());
  }
  // Zero and negative numbers convert well enough and are stopped here; the upper end is set by
  // the 32-bit type.
  if (size < 1) throw BadInput("--bin-size: a bin holds at least 1, not " + std::to_string(size));
  return size;
}

struct OptionName {
  char shortName;
  std::string_view longName;
  bool takesValue;
};

// takesValue decides whether ParseOptions may take the next argument as the value. A new option
// needs a row here and a branch in Apply.
constexpr std::array<OptionName, 6> kOptionNames = {{{'f', "format", true},
                                                     {'b', "bin-size", true},
                                                     {'s', "strategy", true},
                                                     {'o', "output", true},
                                                     {'h', "help", false},
                                                     {'V', "version", false}}};

// The name is the long one from kOptionNames even when the short form was typed, so -b and
// --bin-size meet in one branch. The last branch takes whatever is left as version, so a new
// option must be tested before it.
void Apply(Options& options, std::string_view name, std::string_view value) {
  if (name == "format") {
    options.format = Choice<InputFormat, 2>(name, value, {{{"csv", InputFormat::Csv}, {"json", InputFormat::Json}}});
  } else if (name == "bin-size") {
    options.binSize = BinSize(value);
  } else if (name == "strategy") {
    options.strategy = Choice<StrategyChoice, 4>(name, value,
                                                 {{{"next", StrategyChoice::NextFit},
                                                   {"first", StrategyChoice::FirstFit},
                                                   {"best", StrategyChoice::BestFit},
                                                   {"all", StrategyChoice::All}}});
  } else if (name == "output") {
    options.output = Choice<OutputFormat, 3>(
        name, value, {{{"text", OutputFormat::Text}, {"json", OutputFormat::Json}, {"csv", OutputFormat::Csv}}});
  } else if (name == "help") {
    options.help = true;
  } else {
    options.version = true;
  }
}

// Long names must match in full, with no abbreviations. The reference points into kOptionNames and
// so outlives the call.
const OptionName& FindOption(std::string_view argument, bool isLong, std::string_view name) {
  for (const OptionName& option : kOptionNames) {
    if (isLong ? option.longName == name : name.size() == 1 && option.shortName == name[0]) return option;
  }
  throw BadInput("unknown option '" + packdesk::QuotedForMessage(argument) + "' (see --help)");
}

}  // namespace

InputFormat Options::InputFormatToUse() const {
  if (format) return *format;
  // The default input "-" has no extension, so standard input is read as CSV unless a format is
  // given.
  return std::filesystem::path(input).extension() == ".json" ? InputFormat::Json : InputFormat::Csv;
}

Options ParseOptions(std::span<const std::string_view> arguments) {
  Options options;
  bool inputGiven = false;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // A lone "-" is too short to be an option and so becomes the input. After "--" even "-x" is a
    // file.
    const bool isOption = !optionsEnded && argument.size() > 1 && argument[0] == '-';
    if (isOption && argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (!isOption) {
      // The flag, not the text of input, shows that one was given, as an explicit "-" equals the
      // default.
      if (std::exchange(inputGiven, true))
        throw BadInput("more than one input: '" + packdesk::QuotedForMessage(argument) + "'");
      options.input = std::string(argument);
      continue;
    }
    // --name=value, --name value, -xvalue, -x value
    const bool isLong = argument.starts_with("--");
    std::string_view name = argument.substr(isLong ? 2 : 1);
    // Unset differs from empty: "--format=" has an empty value, which Choice refuses, and does not
    // reach for the next argument.
    std::optional<std::string_view> value;
    // The first equals sign splits, so later ones stay in the value. In the short form an equals
    // sign is part of the value itself.
    if (const std::size_t equals = name.find('='); isLong && equals != std::string_view::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    } else if (!isLong && name.size() > 1) {
      // "-b500" gives b and 500. Short flags cannot be joined for the same reason: "-hV" is h with
      // the value V, refused below.
      value = name.substr(1);
      name = name.substr(0, 1);
    }
    const OptionName& option = FindOption(argument, isLong, name);
    if (option.takesValue && !value) {
      if (i + 1 == arguments.size()) throw BadInput("--" + std::string(option.longName) + " needs a value");
      // The next argument is taken whatever it looks like, so "-b -5" reaches BinSize with -5;
      // moving i on keeps it from being read again as an option.
      value = arguments[++i];
    }
    if (!option.takesValue && value) throw BadInput("--" + std::string(option.longName) + " takes no value");
    Apply(options, option.longName, value.value_or(""));
  }
  return options;
}

}  // namespace packrill_cli
