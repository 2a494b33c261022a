// The instruction set the engine packs with: named in the cap's words, never
// above the cap, and never above what the processor runs.
#include "EngineDispatch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

using packrill::InstructionSet;
using packrill::InstructionSetNamed;
using packrill::ProcessorInstructionSet;

TEST(EngineDispatch, CapNamesAreTheSetsAndNothingElse) {
  struct Case {
    const char* name;
    std::optional<InstructionSet> set;
  };
  const Case cases[] = {
      {"baseline", InstructionSet::kBaseline},
      {"sse4.2", InstructionSet::kSse42},
      {"avx2", InstructionSet::kAvx2},
      {"AVX2", std::nullopt},
      {"sse4", std::nullopt},
      {"", std::nullopt},
      {"avx2 ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(InstructionSetNamed(c.name), c.set) << '"' << c.name << '"';
}

TEST(EngineDispatch, ChosenSetStaysWithinTheCapAndTheProcessor) {
  const InstructionSet chosen = ProcessorInstructionSet();
  if (const char* cap = std::getenv(packrill::kInstructionCapVariable); cap != nullptr && *cap != '\0') {
    ASSERT_TRUE(InstructionSetNamed(cap).has_value()) << cap;
    EXPECT_LE(chosen, *InstructionSetNamed(cap));
  }
  __builtin_cpu_init();
  if (chosen >= InstructionSet::kSse42) {
    EXPECT_TRUE(__builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("popcnt"));
  }
  if (chosen == InstructionSet::kAvx2) {
    EXPECT_TRUE(__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2"));
  }
  EXPECT_EQ(ProcessorInstructionSet(), chosen) << "found once";
}

// Run by CTest with an unknown cap: every packing is refused with the
// variable and the names it may take, never run on a guessed set.
TEST(EngineDispatch, UnknownCapIsRefusedByName) {
  const char* cap = std::getenv(packrill::kInstructionCapVariable);
  if (cap == nullptr || *cap == '\0' || InstructionSetNamed(cap).has_value()) {
    GTEST_SKIP() << "run with an unknown " << packrill::kInstructionCapVariable;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      ProcessorInstructionSet();
      ADD_FAILURE() << "the unknown cap " << cap << " was taken";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find(packrill::kInstructionCapVariable), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find("baseline, sse4.2 or avx2"), std::string::npos) << error.what();
    }
  }
}

}  // namespace
