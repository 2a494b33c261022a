/*
 * Settles which instruction set packings may use: the lesser of what the processor supports and
 * what the environment variable allows, worked out on the first request and then kept.
 */
#include "EngineDispatch.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace packrill {

namespace {

InstructionSet Supported() {
  __builtin_cpu_init();
  bool sse42 = __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("popcnt");
  // AVX2 counts only on top of the SSE4 set, so a higher set includes the lower.
  bool avx2 =
      sse42 && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
  return avx2 ? InstructionSet::kAvx2 : sse42 ? InstructionSet::kSse42 : InstructionSet::kBaseline;
}

InstructionSet Cap() {
  const char* name = std::getenv(kInstructionCapVariable);
  // Unset or empty means no cap.
  if (name == nullptr || *name == '\0') return InstructionSet::kAvx2;
  if (auto set = InstructionSetNamed(name)) return *set;
  throw std::invalid_argument(std::string(kInstructionCapVariable) + " is \"" + name +
                              "\"; it may be baseline, sse4.2 or avx2");
}

}  // namespace

std::optional<InstructionSet> InstructionSetNamed(std::string_view name) {
  if (name == "baseline") return InstructionSet::kBaseline;
  if (name == "sse4.2") return InstructionSet::kSse42;
  if (name == "avx2") return InstructionSet::kAvx2;
  return std::nullopt;
}

InstructionSet ProcessorInstructionSet() {
  // The minimum relies on the enumerators rising from poorest to richest. If Cap throws, the
  // static stays uninitialized and the next call tries again.
  static const InstructionSet set = std::min(Supported(), Cap());
  return set;
}

}  // namespace packrill
