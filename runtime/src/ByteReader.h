// Bounds-checked reading of little-endian binary formats from a byte range.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>

namespace comrt::detail {

template <class T>
concept TriviallyCopyable = std::is_trivially_copyable_v<T>;

static_assert(std::endian::native == std::endian::little, "the formats read here are little-endian and read in place");

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint64_t Size() const { return bytes_.size(); }

  // The bytes [offset, offset + size), or nothing when they run past the end.
  std::optional<std::span<const std::uint8_t>> Slice(std::uint64_t offset, std::uint64_t size) const {
    if (offset > bytes_.size() || size > bytes_.size() - offset) return std::nullopt;
    return bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
  }

  template <TriviallyCopyable T>
  std::optional<T> Read(std::uint64_t offset) const {
    auto bytes = Slice(offset, sizeof(T));
    if (!bytes) return std::nullopt;
    T value;
    std::memcpy(&value, bytes->data(), sizeof(T));
    return value;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace comrt::detail
