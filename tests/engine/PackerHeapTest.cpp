// What a packer holds on to, counted at operator new: a failed or refused
// packing keeps nothing of what it took.
#include "LiveHeap.h"
#include "PackerHarness.h"

namespace {

using harness::ErrorOf;
using harness::kStrategies;
using harness::MakePacker;

constexpr std::uint64_t kKiB = 1024;

using PackerHeap = harness::PackerMemoryTest;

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

}  // namespace
