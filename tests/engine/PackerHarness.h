// Packers made by their factories, as a caller sees them, and what they hold.
#pragma once

#include "MemoryBudget.h"
#include "OneDBin2Ptr.h"
#include "ReferencePacking.h"

#include <comfw/ComError.h>
#include <comfw/ComObject.h>
#include <comfw/ComServer.h>
#include <comrt/ErrorInfo.h>
#include <comrt/Status.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace harness {

struct Strategy {
  const char* name;
  const comrt::Guid& clsid;
  reference::Rule rule;
};

inline const Strategy kStrategies[] = {
    {"Next Fit", Class_NextFit, reference::Rule::NextFit},
    {"First Fit", Class_FirstFit, reference::Rule::FirstFit},
    {"Best Fit", Class_BestFit, reference::Rule::BestFit},
};

inline OneDBin2Ptr MakePacker(const comrt::Guid& clsid) {
  comfw::ComPtr<comrt::IClassFactory> factory;
  comfw::OleCheck(comfw::ComServer().GetClassObject(clsid, comrt::IID_IClassFactory, factory.Out()));
  comfw::ComPtr<IOneDBin2> packer;
  comfw::OleCheck(factory->CreateInstance(nullptr, IID_IOneDBin2, packer.Out()));
  return OneDBin2Ptr(std::move(packer));
}

struct Item {
  std::string description;
  std::int32_t value;
  friend bool operator==(const Item&, const Item&) = default;
};
using Bins = std::vector<std::vector<Item>>;

// Walks the bins as callers do: NextBin until false, NextItem after each.
inline Bins ReadBins(OneDBin2Ptr& packer) {
  Bins bins;
  while (packer.NextBin()) {
    auto& bin = bins.emplace_back();
    comfw::WideString description;
    std::int32_t value = 0;
    while (packer.NextItem(description, value)) bin.push_back({description.ToNarrow(), value});
  }
  return bins;
}

// The values of each bin.
inline std::vector<std::vector<std::int32_t>> ValuesOf(const Bins& bins) {
  std::vector<std::vector<std::int32_t>> values;
  for (const auto& bin : bins) {
    auto& out = values.emplace_back();
    for (const Item& item : bin) out.push_back(item.value);
  }
  return values;
}

// Packs the values, one AddItems each, described by their position.
inline Bins PackNumbered(const Strategy& strategy, std::int32_t size, const std::vector<std::int32_t>& values) {
  OneDBin2Ptr packer = MakePacker(strategy.clsid);
  packer.SetBinSize(size);
  for (std::size_t i = 0; i < values.size(); ++i) {
    packer.AddItems(1, comfw::WideString(std::to_string(i)), values[i]);
  }
  packer.Optimize();
  return ReadBins(packer);
}

// The reference's bins in the same form.
inline Bins Numbered(const reference::Bins& bins, const std::vector<std::int32_t>& values) {
  Bins out;
  for (const auto& bin : bins) {
    auto& items = out.emplace_back();
    for (std::int32_t item : bin) items.push_back({std::to_string(item), values[item]});
  }
  return out;
}

// Every test that makes packers ends with all of them destroyed.
class PackerTest : public testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(comfw::ComServer().ObjectCount(), 0) << "a packer outlived its last reference"; }
};

// The message of the error an operation raises in the caller.
template <class Operation>
std::string ErrorOf(Operation&& operation) {
  try {
    operation();
  } catch (const comfw::ComError& e) {
    return e.what();
  }
  return "no error";
}

// A test that simulates a small machine, measuring again at its end.
class PackerMemoryTest : public PackerTest {
 protected:
  void TearDown() override {
    packrill::OverrideAvailableMemory(std::nullopt);
    PackerTest::TearDown();
  }
};

// ---- a packing followed by a sink of the caller's ----

struct Call {
  std::int32_t placed;
  std::int32_t total;
  friend bool operator==(const Call&, const Call&) = default;
};

inline void PrintTo(const Call& call, std::ostream* os) { *os << call.placed << " of " << call.total; }

// What a sink was told, and at which call it answers a failure.
struct Script {
  std::vector<Call> calls;
  std::size_t fail_at = 0;  // 0: never
  comrt::HResult failure = PACKING_E_CANCELLED;
  std::string message;  // stored as the sink's error information when not empty
};

inline Script FailingAt(std::size_t call, comrt::HResult failure = PACKING_E_CANCELLED, std::string message = {}) {
  Script script;
  script.fail_at = call;
  script.failure = failure;
  script.message = std::move(message);
  return script;
}

class ScriptedSink : public comfw::ComObjectOf<IPackingProgress> {
 public:
  explicit ScriptedSink(Script& script) : script_(script) {}

  comrt::HResult COMRT_CALL Placed(std::int32_t placed, std::int32_t total) override {
    script_.calls.push_back({placed, total});
    if (script_.calls.size() != script_.fail_at) return comrt::S_OK;
    return script_.message.empty() ? script_.failure : comrt::FailWith(script_.failure, script_.message);
  }

 private:
  Script& script_;
};

inline comfw::ComPtr<IOneDBinProgress> ProgressOf(const OneDBin2Ptr& packer) {
  return comfw::InterfaceCast<IOneDBinProgress>(packer.Interface());
}

// Packs with a sink that follows the script; answers Optimize's status.
inline comrt::HResult OptimizeFollowed(const OneDBin2Ptr& packer, Script& script) {
  auto sink = comfw::MakeComObject<IPackingProgress, ScriptedSink>(script);
  return ProgressOf(packer)->OptimizeWithProgress(sink.Get());
}

}  // namespace harness
