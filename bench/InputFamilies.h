// The inputs the packing benchmark measures: families of values, each with
// its bin size, that users have; a fixed seed, so every run packs the same.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct InputFamily {
  const char* name;
  std::int32_t size;  // the bin size
  // `count` values of the family.
  std::vector<std::int32_t> (*make)(std::int64_t count, std::int32_t size);
};

const std::vector<InputFamily>& InputFamilies();

// The values of a family, made once for the count asked last.
const std::vector<std::int32_t>& ValuesOf(const InputFamily& family, std::int64_t count);

}  // namespace bench
