/*
 * Runs the command-line packer from parsed arguments to exit status. RunPackrill answers help and
 * version itself; otherwise it opens the input and has Pack read all entries, pack them and write
 * the report. Failures travel as exceptions to RunPackrill, whose handlers turn each kind into one
 * message on the error stream and a status.
 */
#include "CommandLine.h"

#include "CsvReader.h"
#include "JsonReader.h"
#include "Options.h"
#include "PackingRun.h"
#include "Progress.h"
#include "ReportWriter.h"

#include <PrintableText.h>
#include <comfw/ComApartment.h>
#include <comfw/ComError.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>

#ifndef PACKRILL_VERSION
#error "PACKRILL_VERSION names the version that --version prints"
#endif

namespace packrill_cli {
namespace {

constexpr std::string_view kStandardInput = "-";
constexpr const char* kCannotWrite = "cannot write the output";

// The output could not be written.
class StreamFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class InputFile {
 public:
  InputFile(const std::string& name, std::istream& standardInput) : name_(name) {
    if (name == kStandardInput) {
      in_ = &standardInput;
      return;
    }
    std::error_code error;
    // Opening a directory can succeed on Linux and fail only when read, so it is refused here. If
    // the check itself fails, the open below reports the trouble.
    if (std::filesystem::is_directory(name, error)) throw BadInput(name + ": is a directory");
    file_.open(name, std::ios::binary);
    if (!file_) throw BadInput(name + ": cannot open: " + std::strerror(errno));
    in_ = &file_;
  }
  std::istream& Stream() { return *in_; }
  std::string Label() const { return name_ == kStandardInput ? "<stdin>" : name_; }

 private:
  std::string name_;
  std::ifstream file_;
  // May point to this object's own file_, so the object must not be moved; RunPackrill builds it
  // in place with emplace.
  std::istream* in_ = nullptr;
};

std::unique_ptr<EntryReader> MakeEntryReader(InputFormat format, std::istream& in) {
  if (format == InputFormat::Json) return std::make_unique<JsonReader>(in);
  return std::make_unique<CsvReader>(in);
}

// The output is first touched after all entries are read and packed, so a bad entry near the end
// of the input leaves no partial report. The apartment is declared before the run and therefore
// outlives it.
void Pack(const Options& options, Streams streams, InputFile& input) {
  Progress progress(streams.err, streams.errIsTerminal);
  const std::unique_ptr<EntryReader> reader = MakeEntryReader(options.InputFormatToUse(), input.Stream());
  comfw::ComApartment apartment;
  PackingRun run(options.strategy, options.binSize);
  std::int64_t entries = 0;
  while (const std::optional<Entry> entry = reader->Next()) {
    run.Add(*entry);
    progress.Step("reading entries", ++entries);
  }
  run.Pack(progress);
  const std::unique_ptr<ReportWriter> writer = MakeReportWriter(options.output, streams.out);
  run.Write(*writer, progress);
  progress.Clear();
  // The stream remembers earlier failures, so this one test also catches writes that failed before
  // the flush.
  if (!streams.out.flush()) throw StreamFailure(kCannotWrite);
}

int Fail(std::ostream& err, int status, const std::string& message) {
  err << "packrill: " << message << '\n';
  return status;
}

}  // namespace

int RunPackrill(std::span<const std::string_view> arguments, Streams streams) {
  Options options;
  try {
    options = ParseOptions(arguments);
  } catch (const BadInput& error) {
    return Fail(streams.err, kExitBadInput, std::string(error.what()) + "\nTry 'packrill --help'.");
  }
  if (options.help || options.version) {
    // Help wins when both options are given.
    streams.out << (options.help ? kUsage : "packrill " PACKRILL_VERSION "\n");
    return streams.out.flush() ? kExitSuccess : Fail(streams.err, kExitRuntimeFailure, kCannotWrite);
  }
  // Declared outside the try block so that the handlers can still ask for its label.
  std::optional<InputFile> input;
  try {
    input.emplace(options.input, streams.in);
    Pack(options, streams, *input);
    return kExitSuccess;
  } catch (const InputError& error) {
    const TextPosition where = error.Where();
    return Fail(
        streams.err, kExitBadInput,
        input->Label() + ":" + std::to_string(where.line) + ":" + std::to_string(where.column) + ": " + error.what());
  } catch (const BadInput& error) {
    return Fail(streams.err, kExitBadInput, error.what());
  } catch (const std::ios_base::failure& error) {
    // The stream buffers raise it when the system fails a read.
    return Fail(streams.err, kExitRuntimeFailure, input->Label() + ": cannot read: " + error.code().message());
  } catch (const std::bad_alloc&) {
    return Fail(streams.err, kExitRuntimeFailure, "out of memory");
  } catch (const comfw::ComError& error) {
    // The runtime's words name what the registry holds, which may be anyone's.
    return Fail(streams.err, kExitRuntimeFailure, PrintableText(error.what()));
  } catch (const std::exception& error) {
    // StreamFailure ends up here, as no earlier handler takes it.
    return Fail(streams.err, kExitRuntimeFailure, error.what());
  }
}

}  // namespace packrill_cli
