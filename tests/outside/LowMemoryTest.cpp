// Packrill and the runtime as a client sees them when memory runs out: every
// call ends in a status, out of memory named as such, never in a crash or an
// abort, and what the call was to change stays as it was, so that the same
// call works once memory is back. Each case runs in a child process, where
// the program's own allocator fails as told.
#include "FailingAllocator.h"
#include "OutsideClient.h"

#include <comfw/WideString.h>
#include <comrt/Apartment.h>
#include <comrt/Creation.h>
#include <comrt/ErrorInfo.h>
#include <comrt/Registry.h>
#include <comrt/Status.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using comfw::ComPtr;
using comfw::WideString;
using failing_allocator::FailFrom;
using failing_allocator::Failing;
using failing_allocator::InChild;
using failing_allocator::Stop;
using outside::TakeMessage;

// Past the runtime's reuse of small freed strings, so that each copy of it
// asks for memory.
const std::u16string kLongDescription(200, u'd');

// A First Fit packer of bins of 1000 with items 500, 500, 500, 700, 700:
// bins {500, 500}, {500}, {700}, {700}.
struct Filled {
  ComPtr<IOneDBin2> packer;

  static Filled Make() {
    Filled filled;
    comrt::CoCreateInstance(Class_FirstFit, nullptr, IID_IOneDBin2, filled.packer.Out());
    if (filled.packer) {
      filled.packer->SetBinSize(1000);
      filled.packer->AddItems(3, WideString(std::u16string_view(kLongDescription)).Get(), 500);
      filled.packer->AddItems(2, WideString(std::u16string_view(kLongDescription)).Get(), 700);
    }
    return filled;
  }
};

std::string BinCountIs(IOneDBin2& packer, std::int32_t expected) {
  std::int32_t count = -1;
  const comrt::HResult status = packer.BinCount(&count);
  if (status != comrt::S_OK || count != expected) {
    return "then " + std::to_string(count) + " bins instead of " + std::to_string(expected);
  }
  return "";
}

// One call made while no allocation succeeds, then again once they do.
struct CallCase {
  const char* name;
  // Made with memory to spare, before the call.
  std::function<void(IOneDBin2&)> before = [](IOneDBin2&) {};
  // Given a description made beforehand.
  std::function<comrt::HResult(IOneDBin2&, comrt::BStr)> call;
  // With memory back: what the packer then holds, or empty when it holds it.
  std::function<std::string(IOneDBin2&)> after;

  friend void PrintTo(const CallCase& call, std::ostream* out) { *out << call.name; }
};

comrt::HResult AddTwoMore(IOneDBin2& packer, comrt::BStr description) { return packer.AddItems(2, description, 300); }

comrt::HResult FirstItem(IOneDBin2& packer, WideString& description) {
  std::int32_t value = 0;
  bool has = false;
  return packer.NextItem(description.Out(), &value, &has);
}

const CallCase kCalls[] = {
    {.name = "AddItems",
     .call = AddTwoMore,
     .after =
         [](IOneDBin2& packer) {
           AddTwoMore(packer, WideString(std::u16string_view(kLongDescription)).Get());
           packer.Optimize();
           return BinCountIs(packer, 4);  // the two of 300 join the bins of 500 and 700
         }},
    {.name = "Optimize",
     .call = [](IOneDBin2& packer, comrt::BStr) { return packer.Optimize(); },
     .after =
         [](IOneDBin2& packer) {
           if (std::string count = BinCountIs(packer, 0); !count.empty()) return "a failed packing left bins: " + count;
           packer.Optimize();
           return BinCountIs(packer, 4);
         }},
    {.name = "AlgorithmName",
     .before = [](IOneDBin2& packer) { packer.Optimize(); },
     .call =
         [](IOneDBin2& packer, comrt::BStr) {
           WideString name;
           return packer.AlgorithmName(name.Out());
         },
     .after =
         [](IOneDBin2& packer) {
           WideString name;
           packer.AlgorithmName(name.Out());
           return name.ToNarrow() == "First Fit" ? "" : "then the name " + name.ToNarrow();
         }},
    {.name = "NextItem",
     .before =
         [](IOneDBin2& packer) {
           packer.Optimize();
           bool more = false;
           packer.NextBin(&more);
         },
     .call =
         [](IOneDBin2& packer, comrt::BStr) {
           WideString description;
           return FirstItem(packer, description);
         },
     .after =
         [](IOneDBin2& packer) {
           WideString description;
           FirstItem(packer, description);
           return description.View() == kLongDescription ? "" : "then the first item's description was lost";
         }},
};

class NoMemoryLeft : public outside::RegisteredPackrill, public testing::WithParamInterface<CallCase> {};

INSTANTIATE_TEST_SUITE_P(Calls, NoMemoryLeft, testing::ValuesIn(kCalls),
                         [](const testing::TestParamInfo<CallCase>& info) { return std::string(info.param.name); });

// No memory even for the failure's message: the call still answers that
// memory ran out, and the message left, if any, says so.
TEST_P(NoMemoryLeft, EndsTheCallWithItsStatusAndTheSameCallWorksOnceMemoryIsBack) {
  const CallCase& call = GetParam();
  const std::string went_wrong = InChild([&]() -> std::string {
    Filled filled = Filled::Make();
    if (!filled.packer) return "no packer: " + TakeMessage();
    call.before(*filled.packer.Get());
    const WideString description{std::u16string_view(kLongDescription)};
    FailFrom(0, Failing::kFromThenOn);
    const comrt::HResult status = call.call(*filled.packer.Get(), description.Get());
    comrt::BStr message = comrt::TakeErrorInfo();
    Stop();
    const std::string said = WideString::Attach(message).ToNarrow();
    const bool named = status == comrt::E_OUTOFMEMORY || (status == comrt::E_UNEXPECTED && !said.empty());
    if (!named || (!said.empty() && !said.starts_with("Not enough memory"))) {
      return "status " + comrt::StatusMessage(status) + ": " + said;
    }
    return call.after(*filled.packer.Get());
  });
  EXPECT_EQ(went_wrong, "");
}

// Whether a failure says that memory ran out: its status, and its message
// when there was memory left for one.
std::string UnlessOutOfMemory(comrt::HResult status, comrt::BStr message) {
  const std::string said = WideString::Attach(message).ToNarrow();
  if (status == comrt::E_OUTOFMEMORY && (said.empty() || said.find("memory") != std::string::npos)) return "";
  return "status " + comrt::StatusMessage(status) + ": " + said;
}

std::vector<comrt::RegistryRecord> Listed() {
  std::vector<comrt::RegistryRecord> records;
  comrt::RegistryList(records);
  return records;
}

// One use of the registry with the allocation numbered first failing:
// answers what was wrong with its outcome.
struct RegistryUse {
  const char* name;
  std::function<std::string(std::uint64_t first)> check;

  friend void PrintTo(const RegistryUse& use, std::ostream* out) { *out << use.name; }
};

const std::string kServerKey = "CLSID\\{7856B7E2-EF75-11D2-B3AB-0040F67455FE}\\InprocServer32";

const RegistryUse kRegistryUses[] = {
    {"List",
     [](std::uint64_t first) -> std::string {
       const std::vector<comrt::RegistryRecord> expected = Listed();
       std::vector<comrt::RegistryRecord> records;
       FailFrom(first, Failing::kThatOneAlone);
       const comrt::HResult status = comrt::RegistryList(records);
       comrt::BStr message = comrt::TakeErrorInfo();
       Stop();
       if (status != comrt::S_OK) return UnlessOutOfMemory(status, message);
       return records == expected ? "" : "a list of " + std::to_string(records.size()) + " records, not all";
     }},
    {"Read",
     [](std::uint64_t first) -> std::string {
       std::string path;
       FailFrom(first, Failing::kThatOneAlone);
       const comrt::HResult status = comrt::RegistryRead(kServerKey, "", path);
       comrt::BStr message = comrt::TakeErrorInfo();
       Stop();
       if (status != comrt::S_OK) return UnlessOutOfMemory(status, message);
       return path == outside::kPackrill.string() ? "" : "the library read as \"" + path + "\"";
     }},
    {"Write",
     [](std::uint64_t first) -> std::string {
       const std::vector<comrt::RegistryRecord> before = Listed();
       const comrt::RegistryRecord extra{"Extra\\Key", "", "value"};
       const std::vector<comrt::RegistryRecord> records{extra};
       FailFrom(first, Failing::kThatOneAlone);
       const comrt::HResult status = comrt::RegistryWrite(records);
       comrt::BStr message = comrt::TakeErrorInfo();
       Stop();
       const std::vector<comrt::RegistryRecord> after = Listed();
       comrt::RegistryDeleteTrees({"Extra"});
       if (status != comrt::S_OK) {
         if (after != before) return "a failed write changed the registry";
         return UnlessOutOfMemory(status, message);
       }
       return std::find(after.begin(), after.end(), extra) != after.end() && after.size() == before.size() + 1
                  ? ""
                  : "a write that succeeded did not add its record alone";
     }},
};

class RegistryShortOfMemory : public outside::RegisteredPackrill, public testing::WithParamInterface<RegistryUse> {};

INSTANTIATE_TEST_SUITE_P(Uses, RegistryShortOfMemory, testing::ValuesIn(kRegistryUses),
                         [](const testing::TestParamInfo<RegistryUse>& info) { return std::string(info.param.name); });

// Each allocation that the use makes fails in turn: the use either does its
// whole work or fails with out of memory, and a write then changes nothing.
TEST_P(RegistryShortOfMemory, EndsInOutOfMemoryOrDoesItsWholeWork) {
  const RegistryUse& use = GetParam();
  const std::string counted = InChild([&] {
    use.check(std::numeric_limits<std::uint64_t>::max());
    return std::to_string(failing_allocator::Asked());
  });
  const std::uint64_t allocations = std::stoull(counted);
  ASSERT_GT(allocations, 0u);
  int faults = 0;
  for (std::uint64_t first = 0; first <= allocations && faults < 500; ++first) {
    const std::string went_wrong = InChild([&] { return use.check(first); });
    EXPECT_EQ(went_wrong, "") << "allocation " << first << " of " << allocations << " failing";
    faults += went_wrong.empty() ? 0 : 1;
  }
}

// A client's whole run on a thread of its own, with the allocation numbered
// first failing: the runtime started, a First Fit packer made, filled,
// packed, walked and named, and a class that is not registered asked for.
// A call that fails must say that memory ran out, and then work when made
// again. Answers what went wrong.
class ThreadRun {
 public:
  explicit ThreadRun(std::uint64_t first) : first_(first) {}

  std::string Run() {
    std::thread thread([this] {
      comrt::CoInitialize();
      FailFrom(first_, Failing::kThatOneAlone);
      Client();
      Stop();
      comrt::CoUninitialize();
    });
    thread.join();
    return problem_;
  }

 private:
  void Client() {
    ComPtr<IOneDBin2> packer;
    Call("creation", [&] { return comrt::CoCreateInstance(Class_FirstFit, nullptr, IID_IOneDBin2, packer.Out()); });
    if (!packer) return;
    Call("SetBinSize", [&] { return packer->SetBinSize(1000); });
    Call("AddItems", [&] { return packer->AddItems(3, description_.Get(), 500); });
    Call("AddItems", [&] { return packer->AddItems(2, description_.Get(), 700); });
    Call("Optimize", [&] { return packer->Optimize(); });
    for (bool more = true; more;) {
      Call("NextBin", [&] { return packer->NextBin(&more); });
      if (more) Walk(*packer.Get());
    }
    Call("AlgorithmName", [&] { return packer->AlgorithmName(name_.Out()); });
    ComPtr<IOneDBin2> unknown;
    const comrt::HResult status = comrt::CoCreateInstance(IID_IOneDBin2, nullptr, IID_IOneDBin2, unknown.Out());
    comrt::BStr message = comrt::TakeErrorInfo();
    if (status == comrt::REGDB_E_CLASSNOTREG) {
      comrt::SysFreeString(message);
    } else {
      Note("a class not registered", UnlessOutOfMemory(status, message));
    }
    Stop();
    const std::vector<std::int32_t> walked(walked_.begin(), walked_.begin() + walked_count_);
    if (walked != std::vector<std::int32_t>{0, 500, 500, 0, 500, 0, 700, 0, 700})
      Note("the walk", "lost or changed items");
    if (name_.View() != u"First Fit") Note("AlgorithmName", "named no strategy");
  }

  // Noted without allocating: a 0 where a bin starts, then its items' values.
  void Walk(IOneDBin2& packer) {
    Walked(0);
    for (bool has = true; has;) {
      WideString description;
      std::int32_t value = 0;
      Call("NextItem", [&] { return packer.NextItem(description.Out(), &value, &has); });
      if (has) Walked(description.View() == kLongDescription ? value : -1);
    }
  }

  void Walked(std::int32_t value) {
    if (walked_count_ < walked_.size()) walked_[walked_count_++] = value;
  }

  // Makes the call; a failure must name out of memory, and the call made
  // again with memory back must succeed.
  template <class Operation>
  void Call(const char* what, Operation&& operation) {
    const comrt::HResult status = operation();
    if (comrt::Succeeded(status)) return;
    comrt::BStr message = comrt::TakeErrorInfo();
    Stop();
    const bool packer_says_so = status == comrt::E_UNEXPECTED && SaysNotEnoughMemory(message);
    if (!packer_says_so) Note(what, UnlessOutOfMemory(status, message));
    if (packer_says_so) comrt::SysFreeString(message);
    if (comrt::Failed(operation())) Note(what, "failed again with memory back");
  }

  static bool SaysNotEnoughMemory(comrt::BStr message) {
    return std::u16string_view(message, comrt::SysStringLen(message)).starts_with(u"Not enough memory");
  }

  void Note(const char* what, const std::string& problem) {
    if (!problem.empty() && problem_.empty()) problem_ = std::string(what) + ": " + problem;
  }

  std::uint64_t first_;
  const WideString description_{std::u16string_view(kLongDescription)};
  WideString name_;
  std::array<std::int32_t, 16> walked_{};
  std::size_t walked_count_ = 0;
  std::string problem_;
};

class ShortOfMemory : public outside::RegisteredPackrill, public testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(Packrill, ShortOfMemory, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
  return info.param ? "AlreadyLoaded" : "StillToLoad";
});

// Each allocation of a client's run fails in turn, on a thread that has not
// used the runtime before.
TEST_P(ShortOfMemory, AClientsRunOnANewThreadEndsEachFailedCallInOutOfMemoryAndGoesOn) {
  // Held by the test's thread for the children, which then find it loaded.
  ComPtr<IOneDBin2> holding;
  if (GetParam()) holding = Create(Class_NextFit);
  const std::string counted = InChild([] {
    ThreadRun(std::numeric_limits<std::uint64_t>::max()).Run();
    return std::to_string(failing_allocator::Asked());
  });
  const std::uint64_t allocations = std::stoull(counted);
  ASSERT_GT(allocations, 0u);
  int faults = 0;
  for (std::uint64_t first = 0; first <= allocations && faults < 500; ++first) {
    const std::string went_wrong = InChild([&] { return ThreadRun(first).Run(); });
    EXPECT_EQ(went_wrong, "") << "allocation " << first << " of " << allocations << " failing";
    faults += went_wrong.empty() ? 0 : 1;
  }
}

struct ProgramRun {
  int status = -1;  // as waitpid tells it
  std::string errors;
};

// The program with the arguments, the allocator preloaded into it; with
// failing set, that allocation of the program's fails.
ProgramRun RunShortOfMemory(const std::vector<std::string>& words, std::optional<std::uint64_t> failing,
                            const fs::path& scratch) {
  std::vector<std::string> settings;
  for (char** setting = environ; *setting != nullptr; ++setting) settings.emplace_back(*setting);
  settings.push_back(std::string("LD_PRELOAD=") + FAILING_MALLOC);
  settings.push_back("ALLOCATIONS_FILE=" + (scratch / "allocations").string());
  if (failing) settings.push_back("FAILING_ALLOCATION=" + std::to_string(*failing));
  std::vector<std::string> arguments = words;
  std::vector<char*> argv, envp;
  for (std::string& word : arguments) argv.push_back(word.data());
  for (std::string& setting : settings) envp.push_back(setting.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  const fs::path errors = scratch / "errors";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ProgramRun run;
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) waitpid(pid, &run.status, 0);
  posix_spawn_file_actions_destroy(&actions);
  std::ifstream said(errors);
  run.errors.assign(std::istreambuf_iterator<char>(said), std::istreambuf_iterator<char>());
  return run;
}

std::uint64_t AllocationsOfProgram(const std::vector<std::string>& words, const fs::path& scratch) {
  const ProgramRun run = RunShortOfMemory(words, std::nullopt, scratch);
  EXPECT_EQ(run.status, 0) << run.errors;
  std::ifstream counted(scratch / "allocations");
  std::uint64_t allocations = 0;
  counted >> allocations;
  return allocations;
}

struct ProgramCase {
  const char* name;
  std::vector<std::string> words;
  std::string prefix;  // what each of its messages begins with
  int last_status;     // the highest exit status it answers with

  friend void PrintTo(const ProgramCase& program, std::ostream* out) { *out << program.name; }
};

std::vector<ProgramCase> Programs() {
  std::vector<ProgramCase> programs{{"ComregList", {COMREG_PATH, "list"}, "comreg: ", 1}};
#ifdef PACKRILL_PROGRAM
  programs.push_back({"Packrill", {PACKRILL_PROGRAM, "entries.csv"}, "packrill: ", 2});
#endif
  return programs;
}

class ProgramShortOfMemory : public outside::RegisteredPackrill, public testing::WithParamInterface<ProgramCase> {};

INSTANTIATE_TEST_SUITE_P(Programs, ProgramShortOfMemory, testing::ValuesIn(Programs()),
                         [](const testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

// Each allocation of a whole run of the program fails in turn, from its start
// to its end: it ends with one of its statuses and a message, never by a
// signal.
TEST_P(ProgramShortOfMemory, EndsWithItsStatusAndAMessageNeverBySignal) {
  const ProgramCase& program = GetParam();
  const fs::path scratch = registry_.Directory();
  std::vector<std::string> words = program.words;
  if (words.size() > 1 && words[1] == "entries.csv") {
    words[1] = (scratch / "entries.csv").string();
    std::ofstream(words[1]) << "2,long,500\n1,short,700\n";
  }
  const std::uint64_t allocations = AllocationsOfProgram(words, scratch);
  ASSERT_GT(allocations, 0u);
  int faults = 0;
  for (std::uint64_t failing = 0; failing < allocations && faults < 5; ++failing) {
    const ProgramRun run = RunShortOfMemory(words, failing, scratch);
    const bool ended = WIFEXITED(run.status) && WEXITSTATUS(run.status) <= program.last_status;
    const bool said = WEXITSTATUS(run.status) == 0 || run.errors.starts_with(program.prefix);
    EXPECT_TRUE(ended && said) << "allocation " << failing << " of " << allocations << " failing: status " << run.status
                               << ", " << run.errors;
    faults += ended && said ? 0 : 1;
  }
}

}  // namespace
