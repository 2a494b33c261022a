// Calls a packer refuses, made through the raw interface as an outside caller
// would: each answers its own failure, or none, never an earlier one's
// message, and changes nothing.
#include "PackerHarness.h"

#include <comrt/ErrorInfo.h>

#include <functional>

namespace {

using harness::ErrorOf;
using harness::kStrategies;
using harness::MakePacker;
using harness::PackerTest;
using harness::ValuesOf;

// Makes a table of raw IOneDBin2 calls, some refused and some successful, on a packer of each
// strategy. The first test leaves a failed PercentWaste's message on the thread, makes one call
// from the table and compares its status and the message it leaves. The second makes the refused
// calls before and during a walk over two packed bins and expects the walk to miss nothing. The
// error information belongs to the thread and reading it takes it away, so it is read once,
// straight after the call's status.
constexpr comrt::Guid IID_Unknown{0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};

// The thread's error information, taken: empty when there is none.
std::string TakenMessage() { return comfw::WideString::Attach(comrt::TakeErrorInfo()).ToNarrow(); }

struct Call {
  const char* what;
  std::function<comrt::HResult(IOneDBin2&)> call;
  comrt::HResult status;
  // Empty means that the call must leave no error information; TakenMessage then answers an empty
  // string too.
  std::string message;  // the thread's error information after the call
};

// The calls that end in S_OK show that success clears an old message as well. E_NOINTERFACE is the
// one failure here that carries no message.
const Call kCalls[] = {
    {"BinCount(nullptr)", [](IOneDBin2& p) { return p.BinCount(nullptr); }, comrt::E_POINTER,
     "BinCount: no place for the result"},
    {"NextBin(nullptr)", [](IOneDBin2& p) { return p.NextBin(nullptr); }, comrt::E_POINTER,
     "NextBin: no place for the result"},
    {"NextItem(nullptr, ...)",
     [](IOneDBin2& p) {
       // The other two places are valid, so only the missing description can cause the refusal.
       std::int32_t value = 0;
       bool result = false;
       return p.NextItem(nullptr, &value, &result);
     },
     comrt::E_POINTER, "NextItem: no place for the result"},
    {"NextItem(..., nullptr)",
     [](IOneDBin2& p) {
       comrt::BStr description = nullptr;
       std::int32_t value = 0;
       return p.NextItem(&description, &value, nullptr);
     },
     comrt::E_POINTER, "NextItem: no place for the result"},
    {"AlgorithmName(nullptr)", [](IOneDBin2& p) { return p.AlgorithmName(nullptr); }, comrt::E_POINTER,
     "AlgorithmName: no place for the result"},
    {"PercentWaste(nullptr)", [](IOneDBin2& p) { return p.PercentWaste(nullptr); }, comrt::E_POINTER,
     "PercentWaste: no place for the result"},
    {"QueryInterface(IID_IOneDBin2, nullptr)", [](IOneDBin2& p) { return p.QueryInterface(IID_IOneDBin2, nullptr); },
     comrt::E_POINTER, "QueryInterface: no place for the result"},
    {"QueryInterface(unknown)",
     [](IOneDBin2& p) {
       // Starts non-null, so a null afterwards shows that QueryInterface cleared it. A pointer
       // left as it was turns the answer into E_UNEXPECTED, which fails the status check.
       void* object = &p;
       comrt::HResult status = p.QueryInterface(IID_Unknown, &object);
       return object == nullptr ? status : comrt::E_UNEXPECTED;
     },
     comrt::E_NOINTERFACE, ""},
    {"SetBinSize(10)", [](IOneDBin2& p) { return p.SetBinSize(10); }, comrt::S_OK, ""},
    {"AddItems(1, nullptr, 5)", [](IOneDBin2& p) { return p.AddItems(1, nullptr, 5); }, comrt::S_OK, ""},
    {"Optimize()", [](IOneDBin2& p) { return p.Optimize(); }, comrt::S_OK, ""},
    {"BinCount(&count)",
     [](IOneDBin2& p) {
       std::int32_t count = -1;
       return p.BinCount(&count);
     },
     comrt::S_OK, ""},
};

// Leaves a failure's message as the thread's error information.
void FailPercentWaste(OneDBin2Ptr& packer) {
  ASSERT_EQ(ErrorOf([&] { packer.PercentWaste(); }), "No bin capacity to measure waste against");
  double waste = 0;
  // The raw call's message is left unread, so the caller's next call starts with it still on the
  // thread.
  ASSERT_TRUE(comrt::Failed(packer.Interface()->PercentWaste(&waste)));
}

using PackerRefusal = PackerTest;

TEST_F(PackerRefusal, EveryCallClearsAnEarlierFailuresMessageAndARefusalSetsItsOwn) {
  for (const auto& strategy : kStrategies) {
    for (const Call& c : kCalls) {
      // A new packer for each call: some calls change it, and FailPercentWaste needs one without
      // bins.
      OneDBin2Ptr packer = MakePacker(strategy.clsid);
      FailPercentWaste(packer);
      EXPECT_EQ(c.call(*packer.Interface().Get()), c.status) << strategy.name << ": " << c.what;
      EXPECT_EQ(TakenMessage(), c.message) << strategy.name << ": " << c.what;
    }
  }
}

// Two bins; after each refused call the walk still finds both, whole.
TEST_F(PackerRefusal, ARefusedCallMovesNoCursor) {
  // 6 + 4 fills the first bin to exactly 10 and 7 needs a second under each rule, so one
  // expectation serves every strategy.
  const std::vector<std::vector<std::int32_t>> expected{{6, 4}, {7}};
  for (const auto& strategy : kStrategies) {
    for (const Call& c : kCalls) {
      // A call that succeeds may change the packer; another Optimize would pack again in the
      // middle of the walk.
      if (c.status == comrt::S_OK) continue;
      OneDBin2Ptr packer = MakePacker(strategy.clsid);
      packer.SetBinSize(10);
      for (std::int32_t value : {6, 4, 7}) packer.AddItems(1, comfw::WideString(std::string_view("item")), value);
      packer.Optimize();
      // No bin is selected yet: a NextBin that moved its cursor despite the refusal would make the
      // walk miss a bin.
      c.call(*packer.Interface().Get());
      c.call(*packer.Interface().Get());
      harness::Bins bins;
      while (packer.NextBin()) {
        auto& bin = bins.emplace_back();
        c.call(*packer.Interface().Get());
        comfw::WideString description;
        std::int32_t value = 0;
        while (packer.NextItem(description, value)) {
          bin.push_back({description.ToNarrow(), value});
          // A cursor moved here, after the 6, would lose the 4 from the first bin.
          c.call(*packer.Interface().Get());
        }
      }
      EXPECT_EQ(ValuesOf(bins), expected) << strategy.name << ": " << c.what;
      EXPECT_EQ(packer.BinCount(), 2) << strategy.name << ": " << c.what;
    }
  }
}

}  // namespace
