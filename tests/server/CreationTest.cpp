// Creation by class identifier against the real Packrill.so, registered in
// a private registry.
#include "ServerTestSupport.h"

#include <BinIntf.h>
#include <OneDBin2Ptr.h>
#include <comfw/ComError.h>
#include <comfw/CreateComObject.h>
#include <comrt/Creation.h>
#include <comrt/Guid.h>
#include <comrt/Status.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <memory>
#include <optional>
#include <semaphore>
#include <thread>
#include <vector>

namespace {

using server_test::ApartmentScope;
using server_test::CallEntryPoint;
using server_test::IsLoaded;
using server_test::kPackrill;
using server_test::ScopedRegistry;
using server_test::TakeErrorMessage;

using Bins = std::vector<std::vector<int>>;

// Reads the packing back through the packer's own cursor: NextBin steps to a bin and NextItem runs
// through that bin until it answers false. The inner loop has to finish before the next NextBin,
// or values would be missing from the bin at the back. Descriptions are overwritten and dropped;
// only the values are compared.
Bins Walk(OneDBin2Ptr& packer) {
  Bins bins;
  comfw::WideString description;
  std::int32_t value = 0;
  while (packer.NextBin()) {
    bins.emplace_back();
    while (packer.NextItem(description, value)) bins.back().push_back(value);
  }
  return bins;
}

OneDBin2Ptr NewPacker(const comrt::Guid& clsid) { return OneDBin2Ptr::Cast(comfw::CreateComObject(clsid)); }

// Adds each value as an entry of its own with quantity 1, so the packer receives them in the order
// of the list, on which the expected bins depend. Nothing here removes earlier items, so callers
// hand in a packer that has none yet.
Bins Pack(OneDBin2Ptr& packer, std::int32_t bin_size, const std::vector<int>& values) {
  packer.SetBinSize(bin_size);
  for (int value : values) packer.AddItems(1, comfw::WideString(std::string_view("item")), value);
  packer.Optimize();
  return Walk(packer);
}

comrt::HResult CanUnloadNow(const std::filesystem::path& library) { return CallEntryPoint(library, "DllCanUnloadNow"); }

// Packrill registered in a private registry, with the runtime started.
class PackrillCreation : public testing::Test {
 protected:
  // The members are built before this runs, so the registration goes to the private registry. A
  // fatal failure here makes gtest skip the test body, though TearDown still runs.
  void SetUp() override {
    ASSERT_EQ(CallEntryPoint(kPackrill, "DllRegisterServer"), comrt::S_OK) << TakeErrorMessage();
  }

  // Every packer a test made is gone by its end: only then may the servers go.
  void TearDown() override {
    // The test body's locals are destroyed by now, while apartment_ lives until the fixture's
    // destructor. The call therefore runs with the runtime still started, and it has to unload the
    // servers itself, before any apartment stop could do so.
    comrt::CoFreeUnusedLibraries();
    for (const auto& library : libraries_) EXPECT_FALSE(IsLoaded(library)) << library;
  }

  // Remembers the copy in libraries_, so that TearDown also checks that it was unloaded.
  std::filesystem::path Copy(const std::filesystem::path& relative) {
    return libraries_.emplace_back(registry_.CopyLibrary(kPackrill, relative));
  }

  std::vector<std::filesystem::path> libraries_{kPackrill};
  ScopedRegistry registry_;
  // Declared after registry_ and so destroyed before it: the runtime stops while the private
  // registry is still in place.
  ApartmentScope apartment_;
};

struct StrategyCase {
  const char* algorithm;
  comrt::Guid clsid;
  Bins worked_example;

  // Found by gtest through argument-dependent lookup; without it a failure would print the
  // parameter as raw bytes.
  friend void PrintTo(const StrategyCase& strategy, std::ostream* out) { *out << strategy.algorithm; }
};

class EachStrategy : public PackrillCreation, public testing::WithParamInterface<StrategyCase> {};

TEST_P(EachStrategy, IsCreatedByItsClassIdentifierAndPacksTheWorkedExample) {
  OneDBin2Ptr packer = NewPacker(GetParam().clsid);
  // Next Fit and Best Fit give the same bins for the worked example, so the name is what tells
  // these two apart.
  EXPECT_EQ(packer.AlgorithmName().ToNarrow(), GetParam().algorithm);
  EXPECT_EQ(Pack(packer, 1000, {500, 700, 200}), GetParam().worked_example);
}

// With bins of 1000, 700 does not fit beside 500 (1200) and opens a second bin in each strategy;
// 200 then makes the difference. Next Fit looks only at the current bin and gives 700 + 200. First
// Fit takes the first bin with room, 500 + 200. Best Fit takes the bin with the least room left,
// the second with 300 against 500.
INSTANTIATE_TEST_SUITE_P(Packrill, EachStrategy,
                         testing::Values(StrategyCase{"Next Fit", Class_NextFit, {{500}, {700, 200}}},
                                         StrategyCase{"First Fit", Class_FirstFit, {{500, 200}, {700}}},
                                         StrategyCase{"Best Fit", Class_BestFit, {{500}, {700, 200}}}));

TEST_F(PackrillCreation, TwoCreationsOfOneClassAreIndependentPackers) {
  OneDBin2Ptr first = NewPacker(Class_FirstFit);
  OneDBin2Ptr second = NewPacker(Class_FirstFit);
  EXPECT_NE(first.Interface(), second.Interface());
  // The calls on the two packers are interleaved, so settings or items shared between them would
  // show in the bins. Of the three 4s two fill 8 of 10 and the third, which would make 12, opens a
  // new bin; the 7 stays alone in its bin of 100.
  first.SetBinSize(10);
  first.AddItems(3, comfw::WideString(std::string_view("a")), 4);
  second.SetBinSize(100);
  second.AddItems(1, comfw::WideString(std::string_view("b")), 7);
  first.Optimize();
  second.Optimize();
  EXPECT_EQ(Walk(first), (Bins{{4, 4}, {4}}));
  EXPECT_EQ(Walk(second), (Bins{{7}}));
}

TEST_F(PackrillCreation, AClassThatIsNotRegisteredFailsWithAMessageNamingIt) {
  constexpr comrt::Guid unknown{0x0BADC0DE, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
  // Takes back what SetUp registered. The loop then covers an identifier that was never registered
  // and one that the library does provide but the registry no longer lists; both must fail alike.
  ASSERT_EQ(CallEntryPoint(kPackrill, "DllUnregisterServer"), comrt::S_OK) << TakeErrorMessage();
  for (const comrt::Guid& clsid : {unknown, Class_NextFit}) {
    try {
      comfw::CreateComObject(clsid);
      ADD_FAILURE() << "created " << comrt::GuidToString(clsid);
    } catch (const comfw::ComError& e) {
      EXPECT_EQ(e.Status(), comrt::REGDB_E_CLASSNOTREG);
      EXPECT_EQ(std::string(e.what()), "Class " + comrt::GuidToString(clsid) + " is not registered");
    }
  }
}

TEST_F(PackrillCreation, TheServerCanUnloadOnlyWithoutLivePackers) {
  OneDBin2Ptr packer = NewPacker(Class_NextFit);
  EXPECT_EQ(CanUnloadNow(kPackrill), comrt::S_FALSE);
  // A request to free unused libraries must pass over a server that answered S_FALSE; packing
  // afterwards shows that the code behind the live packer is still mapped.
  comrt::CoFreeUnusedLibraries();
  EXPECT_TRUE(IsLoaded(kPackrill));
  Pack(packer, 1000, {1, 2});
  packer.Reset();
  EXPECT_EQ(CanUnloadNow(kPackrill), comrt::S_OK);
}

// Unloading after the last release shows that the runtime holds the
// library once, however many objects it made from it.
TEST_F(PackrillCreation, TheLibraryIsLoadedOnceAndUnloadedWhenIdle) {
  {
    // The vector lives in a block of its own so that every packer is released before the libraries
    // are freed below.
    std::vector<OneDBin2Ptr> packers;
    for (const comrt::Guid& clsid : {Class_NextFit, Class_FirstFit, Class_BestFit, Class_NextFit}) {
      packers.push_back(NewPacker(clsid));
    }
    EXPECT_TRUE(IsLoaded(kPackrill));
  }
  comrt::CoFreeUnusedLibraries();
  EXPECT_FALSE(IsLoaded(kPackrill));
  // and it comes back on the next request
  EXPECT_EQ(NewPacker(Class_BestFit).BinCount(), 0);
}

TEST(RuntimeStop, TheLastStopOnTheThreadUnloadsIdleServers) {
  ScopedRegistry registry;
  ASSERT_EQ(CallEntryPoint(kPackrill, "DllRegisterServer"), comrt::S_OK) << TakeErrorMessage();
  {
    ApartmentScope outer;
    {
      ApartmentScope nested;
      // The temporary packer is gone at the end of this statement, so the server is already idle
      // when the nested scope ends. It must stay loaded even so, because the outer start on this
      // thread is still in force.
      NewPacker(Class_FirstFit);
    }
    EXPECT_TRUE(IsLoaded(kPackrill));
  }
  // No call to CoFreeUnusedLibraries comes before this check: the last stop itself has to unload
  // the server.
  EXPECT_FALSE(IsLoaded(kPackrill));
}

TEST_F(PackrillCreation, ACopyUnderAnotherNameAndABlankInItsPathRegistersAndCreates) {
  const auto copy = Copy("folder with blank/Other.so");
  ASSERT_EQ(CallEntryPoint(copy, "DllRegisterServer"), comrt::S_OK) << TakeErrorMessage();
  // The copy's registration replaces the records that SetUp wrote for the original library. The
  // program identifier takes its first part from the file name, so Other.so gives "Other.BestFit".
  const std::string class_key = "CLSID\\" + comrt::GuidToString(Class_BestFit);
  EXPECT_EQ(server_test::ReadRecord(class_key + "\\InprocServer32"), copy.string());
  EXPECT_EQ(server_test::ReadRecord(class_key + "\\ProgID"), "Other.BestFit");

  OneDBin2Ptr packer = NewPacker(Class_BestFit);
  EXPECT_TRUE(IsLoaded(copy));
  EXPECT_FALSE(IsLoaded(kPackrill));
  // 5 does not fit beside 6 (11 of 10) and opens a second bin; 4 then goes to the first bin, which
  // has 4 left against 5 in the second, and fills it exactly.
  EXPECT_EQ(Pack(packer, 10, {6, 5, 4}), (Bins{{6, 4}, {5}}));
}

TEST_F(PackrillCreation, TheFactoryComesThroughTheRuntimeAndMakesPackers) {
  comfw::ComPtr<comrt::IClassFactory> factory;
  ASSERT_EQ(comrt::CoGetClassObject(Class_FirstFit, comrt::IID_IClassFactory, factory.Out()), comrt::S_OK)
      << TakeErrorMessage();
  comfw::ComPtr<IOneDBin2> packer;
  // The null first argument means that no outer object aggregates the packer.
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IOneDBin2, packer.Out()), comrt::S_OK);
  EXPECT_EQ(OneDBin2Ptr(packer).AlgorithmName().ToNarrow(), "First Fit");
}

// What may keep a server loaded, taken through the runtime: using it packs
// through that hold, letting go gives back everything it took.
struct Hold {
  // Has to be called before let_go, which empties the pointer that a held factory or packer is
  // used through.
  std::function<Bins()> use;
  std::function<void()> let_go;
};

// Checks with EXPECT because gtest's ASSERT macros return without a value and so cannot stand in a
// function that answers one.
comfw::ComPtr<comrt::IClassFactory> FactoryOf(const comrt::Guid& clsid) {
  comfw::ComPtr<comrt::IClassFactory> factory;
  EXPECT_EQ(comrt::CoGetClassObject(clsid, comrt::IID_IClassFactory, factory.Out()), comrt::S_OK) << TakeErrorMessage();
  return factory;
}

// The packer made here is released on return, so afterwards only the caller's hold can keep the
// server loaded. If none could be made, the empty answer fails the caller's comparison instead of
// a null pointer being used.
Bins PackThrough(comrt::IClassFactory& factory) {
  comfw::ComPtr<IOneDBin2> made;
  EXPECT_EQ(factory.CreateInstance(nullptr, IID_IOneDBin2, made.Out()), comrt::S_OK);
  if (!made) return {};
  OneDBin2Ptr packer(made);
  return Pack(packer, 10, {6, 5, 4});
}

// Both functions share one ComPtr through the shared_ptr. Had each captured a ComPtr by value,
// each copy would keep a reference of its own, and let_go would leave the server held for as long
// as the Hold itself exists.
Hold HoldFactory() {
  auto factory = std::make_shared<comfw::ComPtr<comrt::IClassFactory>>(FactoryOf(Class_BestFit));
  return {[factory] { return PackThrough(*factory->Get()); }, [factory] { factory->Reset(); }};
}

// The factory is a temporary, released at once, so only the server's lock count remains as the
// hold. use and let_go each fetch a factory anew, which needs a started apartment and the
// registration; the unlock through another factory works because the count belongs to the server.
// LockServer(1) and LockServer(0) have to stay paired.
Hold HoldLock() {
  FactoryOf(Class_BestFit)->LockServer(1);
  return {[] { return PackThrough(*FactoryOf(Class_BestFit).Get()); }, [] { FactoryOf(Class_BestFit)->LockServer(0); }};
}

Hold HoldPacker() {
  auto packer = std::make_shared<OneDBin2Ptr>(NewPacker(Class_BestFit));
  return {[packer] { return Pack(*packer, 10, {6, 5, 4}); }, [packer] { packer->Reset(); }};
}

struct HoldCase {
  const char* name;
  // A function rather than a finished Hold, because kHolds is filled before any test runs: the
  // hold can be taken only once the test has its registry and runtime.
  Hold (*hold)();

  friend void PrintTo(const HoldCase& hold, std::ostream* out) { *out << hold.name; }
};

const HoldCase kHolds[] = {{"Factory", HoldFactory}, {"Lock", HoldLock}, {"Packer", HoldPacker}};

class HeldServer : public PackrillCreation, public testing::WithParamInterface<HoldCase> {};

TEST_P(HeldServer, StaysLoadedAndServesUntilLetGo) {
  Hold held = GetParam().hold();
  comrt::CoFreeUnusedLibraries();
  ASSERT_TRUE(IsLoaded(kPackrill)) << "unloaded under a held " << GetParam().name;
  EXPECT_EQ(held.use(), (Bins{{6, 4}, {5}}));
  // In the factory and lock cases the packer that use made is gone again. This second attempt
  // shows that its release did not end the hold along with it.
  comrt::CoFreeUnusedLibraries();
  EXPECT_TRUE(IsLoaded(kPackrill));
  held.let_go();
  comrt::CoFreeUnusedLibraries();
  EXPECT_FALSE(IsLoaded(kPackrill));
}

// The suffix becomes part of the test's name, so each HoldCase name must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Holds, HeldServer, testing::ValuesIn(kHolds),
                         [](const auto& info) { return std::string(info.param.name); });

// References that outlive every apartment that used their server may be
// released on any thread at any moment, so the server stays mapped for good.
// Each case holds a copy of its own, which no other test shares.
class HeldPastTheLastStop : public testing::TestWithParam<HoldCase> {};

TEST_P(HeldPastTheLastStop, KeepsTheServerMappedAndUsable) {
  ScopedRegistry registry;
  const auto copy = registry.CopyLibrary(kPackrill, std::string("held/") + GetParam().name + ".so");
  ASSERT_EQ(CallEntryPoint(copy, "DllRegisterServer"), comrt::S_OK) << TakeErrorMessage();
  // Declared outside the block so that the reference outlives the apartment in which it was taken.
  std::optional<Hold> held;
  {
    ApartmentScope apartment;
    held = GetParam().hold();
  }
  ASSERT_TRUE(IsLoaded(copy)) << "unloaded under a held " << GetParam().name;
  {
    // The lock case asks the runtime for a factory again, so using and letting go need an
    // apartment, here a later one than that which loaded the server.
    ApartmentScope later;
    EXPECT_EQ(held->use(), (Bins{{6, 4}, {5}}));
    held->let_go();
  }
  comrt::CoFreeUnusedLibraries();
  // Nothing holds the server any more, yet it stays mapped. HeldServer, whose hold ends within the
  // apartment that took it, expects the opposite.
  EXPECT_TRUE(IsLoaded(copy));
}

INSTANTIATE_TEST_SUITE_P(Holds, HeldPastTheLastStop, testing::ValuesIn(kHolds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PackrillEntryPoints, AnotherClassIdentifierIsNotAvailable) {
  ScopedRegistry registry;
  ApartmentScope apartment;
  constexpr comrt::Guid foreign{0x0BADC0DE, 0x1234, 0x5678, {8, 7, 6, 5, 4, 3, 2, 1}};
  // Points the foreign class at Packrill in the registry, so that lookup and loading succeed and
  // the refusal comes from the server itself.
  server_test::RegisterClassPath(foreign, kPackrill.string());
  // Starts as a non-null address so that the check for null below proves that the failed call
  // cleared it.
  void* factory = &registry;
  EXPECT_EQ(comrt::CoGetClassObject(foreign, comrt::IID_IClassFactory, &factory), comrt::CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(factory, nullptr);
  EXPECT_EQ(TakeErrorMessage(),
            "The server library \"" + kPackrill.string() + "\" does not provide Class " + comrt::GuidToString(foreign));
}

// Threads that ask for the first packer at the same moment share one load.
TEST_F(PackrillCreation, ThreadsCreatingAtOnceShareOneLoadedServer) {
  constexpr int kThreads = 8;
  const comrt::Guid classes[] = {Class_NextFit, Class_FirstFit, Class_BestFit};
  std::latch start(kThreads);
  std::atomic<int> right_packings = 0;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        ApartmentScope apartment;
        // Each thread starts its apartment before it waits here, so all eight are let go together
        // into the creation itself.
        start.arrive_and_wait();
        try {
          OneDBin2Ptr packer = NewPacker(classes[t % 3]);
          // 10 fills the first bin, 3 opens the second and 7 fills that to 10. All three
          // strategies give these bins, so one expected value serves every thread.
          if (Pack(packer, 10, {10, 3, 7}) == Bins{{10}, {3, 7}}) ++right_packings;
        } catch (const comfw::ComError& e) {
          ADD_FAILURE() << e.what();
        }
      });
    }
  }
  // The jthreads joined at the end of the block above, so the count is final.
  EXPECT_EQ(right_packings, kThreads);
  // No explicit free is needed: the threads' apartments have stopped, and the fixture's own
  // apartment, though still running, never used the server.
  EXPECT_FALSE(IsLoaded(kPackrill));
}

// A thread may unload only what no other apartment uses: objects are called
// on their own thread, so a server that another thread still uses may be
// running there.
TEST(RuntimeStop, AServerStaysLoadedWhileAnotherThreadsApartmentUsesIt) {
  ScopedRegistry registry;
  ASSERT_EQ(CallEntryPoint(kPackrill, "DllRegisterServer"), comrt::S_OK) << TakeErrorMessage();
  // The two semaphores fix the order: the other thread uses the server and signals used, this
  // thread makes its checks, and only after checked may the other apartment stop.
  std::binary_semaphore used(0);
  std::binary_semaphore checked(0);
  std::jthread other([&] {
    ApartmentScope apartment;
    try {
      NewPacker(Class_NextFit);  // made and released at once
    } catch (const comfw::ComError& e) {
      ADD_FAILURE() << e.what();
    }
    // Reached after a caught failure too, so the main thread cannot wait forever.
    used.release();
    checked.acquire();
  });
  used.acquire();
  {
    ApartmentScope mine;
    comrt::CoFreeUnusedLibraries();
    EXPECT_TRUE(IsLoaded(kPackrill));
  }
  comrt::CoFreeUnusedLibraries();
  EXPECT_TRUE(IsLoaded(kPackrill));
  checked.release();
  // The join has to come before the last check, because the other apartment stops, and so unloads
  // the server, only as its thread's function ends.
  other.join();
  EXPECT_FALSE(IsLoaded(kPackrill));
}

TEST(RuntimeNotStarted, CreationFailsWithItsOwnMessage) {
  ScopedRegistry registry;
  // The class is registered, so the missing start of the runtime is the only reason left for the
  // creation to fail.
  ASSERT_EQ(CallEntryPoint(kPackrill, "DllRegisterServer"), comrt::S_OK) << TakeErrorMessage();
  try {
    comfw::CreateComObject(Class_NextFit);
    ADD_FAILURE() << "created without the runtime";
  } catch (const comfw::ComError& e) {
    EXPECT_EQ(e.Status(), comrt::CO_E_NOTINITIALIZED);
    EXPECT_NE(std::string(e.what()).find("not been started on this thread"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(IsLoaded(kPackrill));
}

}  // namespace
