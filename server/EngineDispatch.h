// The instruction sets the engine's hot paths are built for, and the one
// this processor runs. The binaries run on any x86-64 (SSE2); each strategy
// whose index gains from more has its whole packing loop instantiated once
// per set, in a file built for that set, and picks one per packing: no
// choice is made inside the loop.
#pragma once

#include <optional>
#include <string_view>

namespace packrill {

enum class InstructionSet {
  kBaseline,  // SSE2, every x86-64
  kSse42,     // SSE4.1 and 4.2, POPCNT
  kAvx2,      // the above, AVX2, BMI1, BMI2
};

// The set this translation unit is compiled for.
#if defined(__AVX2__) && defined(__BMI__) && defined(__BMI2__) && defined(__SSE4_2__) && defined(__POPCNT__)
inline constexpr InstructionSet kCompiledSet = InstructionSet::kAvx2;
#elif defined(__SSE4_2__) && defined(__POPCNT__)
inline constexpr InstructionSet kCompiledSet = InstructionSet::kSse42;
#else
inline constexpr InstructionSet kCompiledSet = InstructionSet::kBaseline;
#endif

// The richest set this processor runs, at most the cap (below), found once.
InstructionSet ProcessorInstructionSet();

// PACKRILL_INSTRUCTIONS=baseline|sse4.2|avx2 caps the set, so that every
// path can be run on one machine; another value is refused, never guessed.
inline constexpr const char* kInstructionCapVariable = "PACKRILL_INSTRUCTIONS";
std::optional<InstructionSet> InstructionSetNamed(std::string_view name);

}  // namespace packrill
