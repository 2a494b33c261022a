// What a packer holds on to, counted at operator new: a failed or refused
// packing keeps nothing of what it took.
#include "BinList.h"
#include "LiveHeap.h"
#include "PackerHarness.h"

namespace {

using harness::ErrorOf;
using harness::kStrategies;
using harness::MakePacker;

constexpr std::uint64_t kKiB = 1024;

class PackerHeap : public harness::PackerMemoryTest {
 protected:
  void TearDown() override {
    packrill::OverrideMaxPlacements(std::nullopt);
    PackerMemoryTest::TearDown();
  }
};

// 200000 items that each need a bin of their own, under a budget with room
// for their placements and about half their bins: every strategy makes room
// for more than a megabyte before it runs out of bins.
TEST_F(PackerHeap, APackingThatRunsOutOfMemoryGivesBackWhatItTook) {
  for (const auto& strategy : kStrategies) {
    OneDBin2Ptr packer = MakePacker(strategy.clsid);
    packer.SetBinSize(10);
    packer.AddItems(2, comfw::WideString(std::string_view("fits")), 5);
    packer.Optimize();
    packer.AddItems(200'000, comfw::WideString(std::string_view("big")), 11);
    packrill::OverrideAvailableMemory(2'400 * kKiB);
    const std::uint64_t before = live_heap::Now().held;
    EXPECT_EQ(ErrorOf([&] { packer.Optimize(); }), "Not enough memory to pack 200002 items") << strategy.name;
    const std::uint64_t after = live_heap::Now().held;
    EXPECT_LT(after, before + 16 * kKiB) << strategy.name << " keeps " << after - before << " bytes";
    EXPECT_EQ(packer.BinCount(), 1) << strategy.name;
  }
}

// At the limit of placements a second packing is refused before it reads the
// bins: summing 20000 of them would take at least their 160000 bytes of totals.
TEST_F(PackerHeap, ASecondPackingBeyondThePlacementLimitIsRefusedBeforeTheBinsAreRead) {
  packrill::OverrideMaxPlacements(30'000);
  for (const auto& strategy : kStrategies) {
    OneDBin2Ptr packer = MakePacker(strategy.clsid);
    packer.SetBinSize(10);
    packer.AddItems(20'000, comfw::WideString(std::string_view("full")), 10);
    packer.Optimize();
    const std::uint64_t before = live_heap::Now().asked;
    EXPECT_EQ(ErrorOf([&] { packer.Optimize(); }), "Too many items to pack again: a packer places at most 30000 in all")
        << strategy.name;
    const std::uint64_t asked = live_heap::Now().asked - before;
    EXPECT_LT(asked, 4 * kKiB) << strategy.name;
    EXPECT_EQ(packer.BinCount(), 20'000) << strategy.name;
  }
}

}  // namespace
