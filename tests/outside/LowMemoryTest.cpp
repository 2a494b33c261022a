// Packrill and the runtime as a client sees them when memory runs out: every
// call ends in a status, out of memory named as such, never in a crash or an
// abort, and what the call was to change stays as it was, so that the same
// call works once memory is back. Each case runs in a child process, where
// the program's own allocator fails as told.
#include "FailingAllocator.h"
#include "OutsideClient.h"

#include <comfw/WideString.h>
#include <comrt/Creation.h>
#include <comrt/ErrorInfo.h>
#include <comrt/Status.h>

#include <functional>
#include <string>

namespace {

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

}  // namespace
