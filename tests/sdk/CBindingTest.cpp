// The C binding against the C++ one: the same packer driven through the C
// tables gives the same results, and the runtime's C functions refuse
// missing pointers and pass on what their receivers answer.
#include "CPacking.h"

#include <BinIntf.h>
#include <OneDBin2Ptr.h>
#include <TestEnvironment.h>
#include <comfw/CreateComObject.h>
#include <comrt/Creation.h>
#include <comrt/Guid.h>
#include <comrt/Registry.h>
#include <comrt/Resource.h>
#include <comrt/Status.h>
#include <comrt/TypeLib.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using test_support::TakeErrorMessage;

// The failure the receivers below return. The tests look for exactly this value coming back, not
// just for some failure.
constexpr comrt::HResult kAbort = comrt::StatusCode(0x80004004);

// Registers the packers and enters an apartment for each test. Members are destroyed in reverse
// order, so the apartment ends while the registry it was used with still stands; keep registry_
// declared first.
class CBinding : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const comrt::Guid& clsid : {Class_NextFit, Class_FirstFit, Class_BestFit}) {
      const std::string key = "CLSID\\" + comrt::GuidToString(clsid) + "\\InprocServer32";
      // The three classes live in one library, so their keys all name the same path. A failed
      // ASSERT in SetUp keeps the test body from running.
      ASSERT_EQ(comrt::RegistryWrite({{key, "", PACKRILL_SO}}), comrt::S_OK) << TakeErrorMessage();
    }
  }

  test_support::ScopedRegistry registry_;
  test_support::ApartmentScope apartment_;
};

// What one run of a packer yields, in a form both bindings can fill and the tests can compare. The
// text shows the bins in order, such as "{500} {700, 200}".
struct Packing {
  std::string name;
  std::int32_t bins = 0;
  double waste = 0;
  std::string text;
};

// Takes the same steps as PackInC: bin size, one AddItems call per value with quantity 1,
// Optimize, totals, then the walk over the bins. The two must stay in step, or a difference would
// no longer point to the binding.
Packing PackInCpp(const comrt::Guid& clsid, std::int32_t bin_size, const std::vector<std::int32_t>& values) {
  OneDBin2Ptr packer = OneDBin2Ptr::Cast(comfw::CreateComObject(clsid));
  packer.SetBinSize(bin_size);
  for (std::int32_t value : values) packer.AddItems(1, comfw::WideString(std::string_view("c")), value);
  packer.Optimize();
  Packing packing{packer.AlgorithmName().ToNarrow(), packer.BinCount(), packer.PercentWaste(), ""};
  comfw::WideString description;
  std::int32_t value = 0;
  while (packer.NextBin()) {
    packing.text += packing.text.empty() ? "{" : " {";
    // The separator is empty for a bin's first item and ", " from the second on, so 700 and 200
    // give "700, 200". NextItem answering false ends the bin, and the outer loop asks for the next
    // one.
    for (const char* separator = ""; packer.NextItem(description, value); separator = ", ") {
      packing.text += separator + std::to_string(value);
    }
    packing.text += "}";
  }
  return packing;
}

struct PackingCase {
  const char* label;
  comrt::Guid clsid;
  std::int32_t bin_size;
  std::vector<std::int32_t> values;
  const char* bins;
};

// Adds WithParamInterface to the fixture rather than TestWithParam, which derives from
// testing::Test itself and would bring in a second Test base.
class CTables : public CBinding, public ::testing::WithParamInterface<PackingCase> {};

TEST_P(CTables, DriveEachStrategyAsTheCppInterfaceDoes) {
  const PackingCase& c = GetParam();
  Packing in_c;
  // PackInC is not told the size of this buffer and assumes 64 bytes, so it must not be made
  // smaller.
  char name[64] = {};
  char text[256] = {};
  ASSERT_EQ(PackInC(&c.clsid, c.bin_size, c.values.data(), static_cast<std::int32_t>(c.values.size()), name, &in_c.bins,
                    &in_c.waste, text, sizeof text),
            comrt::S_OK)
      << TakeErrorMessage();
  in_c.name = name;
  in_c.text = text;
  // Compared with the worked answer first: two bindings that agree on a wrong packing must not
  // pass.
  EXPECT_EQ(in_c.text, c.bins);
  const Packing in_cpp = PackInCpp(c.clsid, c.bin_size, c.values);
  EXPECT_EQ(in_c.name, in_cpp.name);
  EXPECT_EQ(in_c.bins, in_cpp.bins);
  // Exact equality of doubles is meant: the same packer computes the figure from the same input,
  // whichever binding asks.
  EXPECT_EQ(in_c.waste, in_cpp.waste);
  EXPECT_EQ(in_c.text, in_cpp.text);
}

// With bins of 1000, 500 and 700 cannot share (1200), so 700 opens a second bin. Next fit puts 200
// into that latest bin (900), first fit into the first bin with room (700), and best fit into the
// fuller of the two, the one with 700. An item of 150 in bins of 100 is not refused but gets a bin
// of its own.
INSTANTIATE_TEST_SUITE_P(
    Packings, CTables,
    ::testing::Values(PackingCase{"WorkedNextFit", Class_NextFit, 1000, {500, 700, 200}, "{500} {700, 200}"},
                      PackingCase{"WorkedFirstFit", Class_FirstFit, 1000, {500, 700, 200}, "{500, 200} {700}"},
                      PackingCase{"WorkedBestFit", Class_BestFit, 1000, {500, 700, 200}, "{500} {700, 200}"},
                      PackingCase{"BestFitTakesTheFullest", Class_BestFit, 10, {5, 7, 2}, "{5} {7, 2}"},
                      PackingCase{"OversizedItemAlone", Class_FirstFit, 100, {150, 20}, "{150} {20}"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(CBinding, AFailureReachesCWithTheRuntimesMessage) {
  const comrt::Guid unknown{0x4B041AE5, 0xB5B2, 0x48CF, {0x87, 0x3F, 0x9C, 0xB3, 0x8A, 0x65, 0x92, 0xBC}};
  char name[64] = {};
  char text[64] = {};
  std::int32_t bins = 0;
  double waste = 0;
  const std::int32_t value = 1;
  // Creation fails before any packer exists, so PackInC returns before it writes the name, totals
  // or text.
  EXPECT_EQ(PackInC(&unknown, 10, &value, 1, name, &bins, &waste, text, sizeof text), comrt::REGDB_E_CLASSNOTREG);
  char message[128] = {};
  TakeMessageInC(message, sizeof message);
  EXPECT_EQ(std::string(message), "Class " + comrt::GuidToString(unknown) + " is not registered");
}

struct MissingCase {
  const char* label;
  // Kept as a callable because the parameters are built before any test runs. The call itself must
  // wait until the fixture has set up the registry and the apartment.
  std::function<comrt::HResult()> call;
  comrt::HResult status;
};

class MissingPointers : public CBinding, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingPointers, AreRefusedWithAMessage) {
  EXPECT_EQ(GetParam().call(), GetParam().status);
  // Reading the message also takes it from the thread, so it does not linger for the next test.
  EXPECT_FALSE(TakeErrorMessage().empty());
}

// At namespace scope so that the lambdas below can use them without a capture.
void* answer = nullptr;
comrt::TypeLibAttr attributes{};
const std::uint8_t kBytes[4] = {};
comrt::HResult InC(CNullIdentifier call) { return CallWithNullIdentifierInC(PACKRILL_SO, call); }

// The expected status depends on the callee: runtime calls and QueryInterface answer E_POINTER for
// what is missing, while the factory's CreateInstance, the server's entry point and the registry's
// array functions answer E_INVALIDARG. The arrays are passed with counts of 2 and 1, so a null
// pointer there cannot mean an empty list.
INSTANTIATE_TEST_SUITE_P(
    Calls, MissingPointers,
    ::testing::Values(
        MissingCase{"CreateWithoutClass",
                    [] { return comrt::CoCreateInstance(nullptr, nullptr, &comrt::IID_IUnknown, &answer); },
                    comrt::E_POINTER},
        MissingCase{"CreateWithoutInterface",
                    [] { return comrt::CoCreateInstance(&Class_NextFit, nullptr, nullptr, &answer); },
                    comrt::E_POINTER},
        MissingCase{"FactoryWithoutClass",
                    [] { return comrt::CoGetClassObject(nullptr, &comrt::IID_IClassFactory, &answer); },
                    comrt::E_POINTER},
        MissingCase{"ParseWithoutData", [] { return comrt::TypeLibParse(nullptr, 4, &attributes); }, comrt::E_POINTER},
        MissingCase{"ParseWithoutAnswer", [] { return comrt::TypeLibParse(kBytes, 4, nullptr); }, comrt::E_POINTER},
        MissingCase{"TypeLibWithoutLibrary", [] { return comrt::TypeLibRead(nullptr, &attributes); }, comrt::E_POINTER},
        MissingCase{"ResourceWithoutLibrary",
                    [] { return comrt::ResourceRead(nullptr, "TYPELIB", 1, nullptr, nullptr); }, comrt::E_POINTER},
        MissingCase{"EntriesMissing", [] { return comrt::RegistrySetEntries(nullptr, 2); }, comrt::E_INVALIDARG},
        MissingCase{"KeysMissing", [] { return comrt::RegistryDeleteKeys(nullptr, 1); }, comrt::E_INVALIDARG},
        // The packer's own tables, its factory and the server's entry point,
        // asked in C with a null identifier.
        MissingCase{"PackerQueryWithoutInterface", [] { return InC(kPackerQueryWithoutInterface); }, comrt::E_POINTER},
        MissingCase{"ProgressQueryWithoutInterface", [] { return InC(kProgressQueryWithoutInterface); },
                    comrt::E_POINTER},
        MissingCase{"ErrorSupportQueryWithoutInterface", [] { return InC(kErrorSupportQueryWithoutInterface); },
                    comrt::E_POINTER},
        MissingCase{"FactoryQueryWithoutInterface", [] { return InC(kFactoryQueryWithoutInterface); },
                    comrt::E_POINTER},
        MissingCase{"FactoryCreateWithoutInterface", [] { return InC(kFactoryCreateWithoutInterface); },
                    comrt::E_INVALIDARG},
        MissingCase{"EntryPointWithoutClass", [] { return InC(kEntryPointWithoutClass); }, comrt::E_INVALIDARG},
        MissingCase{"EntryPointWithoutInterface", [] { return InC(kEntryPointWithoutInterface); },
                    comrt::E_INVALIDARG}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(CBinding, AReceiversFailureEndsTheReadingAsItsStatus) {
  ASSERT_EQ(comrt::RegistryWrite({{"A", "", "a"}, {"B", "", "b"}, {"C", "", "c"}}), comrt::S_OK);
  int calls = 0;
  // A lambda with a capture does not convert to a function pointer, so the counter travels through
  // the context argument.
  auto second_fails = [](void* context, const comrt::RegistryEntry*) noexcept {
    return ++*static_cast<int*>(context) == 2 ? kAbort : comrt::S_OK;
  };
  EXPECT_EQ(comrt::RegistryEnumEntries(second_fails, &calls), kAbort);
  // More than two entries exist, with those from SetUp beside A, B and C, so a count of 2 shows
  // that the reading stopped at the failure.
  EXPECT_EQ(calls, 2);

  auto refuse = [](void*, comrt::TextSpan) noexcept { return kAbort; };
  EXPECT_EQ(comrt::RegistryQueryValue(comrt::AsTextSpan("A"), comrt::AsTextSpan(""), refuse, nullptr), kAbort);
  EXPECT_EQ(comrt::ResourceRead(PACKRILL_SO, "TYPELIB", 1, refuse, nullptr), kAbort);
  EXPECT_EQ(comrt::RegistryGetPath(refuse, nullptr), kAbort);
}

TEST_F(CBinding, WithoutAReceiverAReadOnlyTellsWhetherTheValueIsThere) {
  ASSERT_EQ(comrt::RegistryWrite({{"A", "", "a"}}), comrt::S_OK);
  EXPECT_EQ(comrt::RegistryQueryValue(comrt::AsTextSpan("A"), comrt::AsTextSpan(""), nullptr, nullptr), comrt::S_OK);
  // S_FALSE is a success code, so a caller testing only for failure would take the missing value
  // for a present one.
  EXPECT_EQ(comrt::RegistryQueryValue(comrt::AsTextSpan("A"), comrt::AsTextSpan("x"), nullptr, nullptr),
            comrt::S_FALSE);
}

TEST_F(CBinding, TextWithoutDataIsEmptyText) {
  // The name is a null pointer with length 0, which must be stored as the empty name, the key's
  // default value. RegistryRead with "" then finds it.
  const comrt::RegistryEntry entry{comrt::AsTextSpan("Key"), {nullptr, 0}, comrt::AsTextSpan("default")};
  ASSERT_EQ(comrt::RegistrySetEntries(&entry, 1), comrt::S_OK) << TakeErrorMessage();
  std::string data;
  EXPECT_EQ(comrt::RegistryRead("Key", "", data), comrt::S_OK);
  EXPECT_EQ(data, "default");
}

// Asked between a failure and the reading of its message, the answer leaves
// that message for the caller.
TEST_F(CBinding, ErrorSupportAskedWithoutAnInterfaceSaysNoAndKeepsTheMessage) {
  // The refusal is told by the status alone. A message of its own, as the calls in MissingPointers
  // leave, would replace the earlier one.
  EXPECT_EQ(InC(kErrorSupportAskedWithoutInterface), comrt::E_INVALIDARG);
  EXPECT_EQ(TakeErrorMessage(), "earlier failure");
}

struct ProgressCase {
  const char* label;
  comrt::Guid clsid;
  // The number of the report to cancel at, counted from 1; 0 lets the packing run to its end.
  std::int32_t cancel_at;
};

class CProgressSink : public CBinding, public ::testing::WithParamInterface<ProgressCase> {};

// 200000 items of 1 in bins of 1000: several reports, the last with all placed.
TEST_P(CProgressSink, IsToldOfAPackingAndMayCancelIt) {
  const ProgressCase& c = GetParam();
  constexpr std::int32_t kItems = 200000;
  CProgress seen{};
  const comrt::HResult status = PackWithProgressInC(&c.clsid, 1000, kItems, 1, c.cancel_at, &seen);
  const std::string message = seen.message;
  // The sink starts with one reference held by its maker, so 1 at the end means that every
  // reference taken was given back.
  EXPECT_EQ(seen.sink_refs, 1u) << "the packer keeps no reference to the sink";
  EXPECT_EQ(seen.last_total, kItems);
  if (c.cancel_at == 0) {
    ASSERT_EQ(status, comrt::S_OK) << message;
    EXPECT_GE(seen.reports, 2);
    EXPECT_EQ(seen.last_placed, kItems);
    // Items of size 1 fill bins of 1000 without a gap: 200000 / 1000 = 200 bins.
    EXPECT_EQ(seen.bins, kItems / 1000);
  } else {
    EXPECT_EQ(status, PACKING_E_CANCELLED);
    EXPECT_EQ(message, "Packing cancelled");
    // No further report may follow the one that was answered with a cancellation.
    EXPECT_EQ(seen.reports, c.cancel_at);
    EXPECT_LT(seen.last_placed, kItems);
    EXPECT_EQ(seen.bins, 0) << "a cancelled packing leaves the packer as it was";
  }
}

INSTANTIATE_TEST_SUITE_P(Sinks, CProgressSink,
                         ::testing::Values(ProgressCase{"NextFitToTheEnd", Class_NextFit, 0},
                                           ProgressCase{"FirstFitToTheEnd", Class_FirstFit, 0},
                                           ProgressCase{"BestFitToTheEnd", Class_BestFit, 0},
                                           ProgressCase{"NextFitCancelledAtOnce", Class_NextFit, 1},
                                           ProgressCase{"BestFitCancelledLater", Class_BestFit, 2}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
