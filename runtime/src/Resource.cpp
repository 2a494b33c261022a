/*
 * Finds a resource inside an ELF library by reading the file as data, without loading it.
 * ResourceRead takes the whole file into memory, checks the ELF identification, turns the type and
 * number into a section name and searches the section table in the 32-bit or 64-bit layout. The
 * match is a view into the file's bytes, passed on to the caller's receiver. Missing or malformed
 * structures come back as an empty optional and end as E_RESOURCE_NOT_FOUND with a message.
 */
#include <comrt/ErrorInfo.h>
#include "ByteReader.h"

#include <comrt/Resource.h>
#include <comrt/Status.h>

#include <elf.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

namespace comrt {

namespace {

using detail::ByteReader;

std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& path) {
  // Opening a named pipe would wait for a writer, and a device never ends.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return std::nullopt;
  // Opening with ate puts the position at the end, so tellg gives the size, or -1 on failure.
  const std::streamoff size = file.tellg();
  if (size < 0) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  file.seekg(0);
  if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
  return bytes;
}

struct Elf32 {
  using Ehdr = Elf32_Ehdr;
  using Shdr = Elf32_Shdr;
};
struct Elf64 {
  using Ehdr = Elf64_Ehdr;
  using Shdr = Elf64_Shdr;
};

// The section table of an ELF file, with the counts that do not fit the
// file header kept in section 0 as the format allows.
template <class Elf>
class SectionTable {
 public:
  static std::optional<SectionTable> Open(const ByteReader& file) {
    auto header = file.Read<typename Elf::Ehdr>(0);
    if (!header || header->e_shoff == 0 || header->e_shentsize != sizeof(typename Elf::Shdr)) {
      return std::nullopt;
    }
    // The table keeps a reference to the reader, so the reader must outlive it.
    SectionTable table(file, header->e_shoff);
    auto first = table.Section(0);
    if (!first) return std::nullopt;
    // A file with 70000 sections has e_shnum 0 and the real count in section 0's sh_size; the
    // index of the name table moves to sh_link in a similar way.
    table.count_ = header->e_shnum != 0 ? header->e_shnum : first->sh_size;
    table.names_index_ = header->e_shstrndx != SHN_XINDEX ? header->e_shstrndx : first->sh_link;
    return table;
  }

  std::optional<typename Elf::Shdr> Section(std::uint64_t index) const {
    return file_.Read<typename Elf::Shdr>(offset_ + index * sizeof(typename Elf::Shdr));
  }

  std::optional<std::span<const std::uint8_t>> Find(std::string_view name) const {
    auto names = Section(names_index_);
    if (!names || names->sh_type != SHT_STRTAB) return std::nullopt;
    auto name_bytes = file_.Slice(names->sh_offset, names->sh_size);
    if (!name_bytes) return std::nullopt;
    // Section 0 is the format's reserved entry and never a match.
    for (std::uint64_t i = 1; i < count_; ++i) {
      auto section = Section(i);
      if (!section) return std::nullopt;
      // A NOBITS section takes no room in the file, so its offset and size describe no bytes to
      // return.
      if (section->sh_type == SHT_NOBITS || !NameIs(*name_bytes, section->sh_name, name)) continue;
      return file_.Slice(section->sh_offset, section->sh_size);
    }
    return std::nullopt;
  }

 private:
  SectionTable(const ByteReader& file, std::uint64_t offset) : file_(file), offset_(offset) {}

  static bool NameIs(std::span<const std::uint8_t> names, std::uint64_t at, std::string_view name) {
    if (at >= names.size()) return false;
    std::string_view rest(reinterpret_cast<const char*>(names.data()) + at, names.size() - at);
    // The longer-than test keeps the terminator's index inside the table. The terminator must
    // match too: looking for ".ab" at an entry ".abc" finds 'c' there and fails.
    return rest.size() > name.size() && rest.starts_with(name) && rest[name.size()] == '\0';
  }

  const ByteReader& file_;
  std::uint64_t offset_;
  std::uint64_t count_ = 0;
  std::uint64_t names_index_ = 0;
};

template <class Elf>
std::optional<std::span<const std::uint8_t>> FindSection(const ByteReader& file, std::string_view name) {
  auto table = SectionTable<Elf>::Open(file);
  if (!table) return std::nullopt;
  return table->Find(name);
}

bool IsLittleEndianElf(const ByteReader& file) {
  auto ident = file.Slice(0, EI_NIDENT);
  // The slice proves that all identification bytes exist, which ResourceRead relies on when it
  // indexes EI_CLASS directly.
  return ident && std::memcmp(ident->data(), ELFMAG, SELFMAG) == 0 && (*ident)[EI_DATA] == ELFDATA2LSB &&
         ((*ident)[EI_CLASS] == ELFCLASS32 || (*ident)[EI_CLASS] == ELFCLASS64);
}

}  // namespace

HResult ResourceRead(const char* path, const char* type, std::int32_t number, TextReceiver receive, void* context) {
  if (path == nullptr || type == nullptr) {
    return FailWith(E_POINTER, "No library or resource type was given for reading a resource");
  }
  try {
    const std::string library_path = path;
    const std::string resource = std::string(type) + " " + std::to_string(number);
    auto bytes = ReadFile(library_path);
    if (!bytes) return FailWith(E_RESOURCE_NOT_FOUND, "Cannot read the library \"" + library_path + "\"");
    ByteReader file(*bytes);
    if (!IsLittleEndianElf(file)) {
      return FailWith(E_RESOURCE_NOT_FOUND,
                      "\"" + library_path + "\" is not a little-endian ELF file, so it has no resource " + resource);
    }
    const std::string section = ResourceSectionName(type, number);
    auto found =
        (*bytes)[EI_CLASS] == ELFCLASS64 ? FindSection<Elf64>(file, section) : FindSection<Elf32>(file, section);
    if (!found) {
      return FailWith(E_RESOURCE_NOT_FOUND, "The library \"" + library_path + "\" has no resource " + resource);
    }
    // Without a receiver the call only tells whether the resource exists.
    if (receive == nullptr) return S_OK;
    // The receiver's status becomes the result. The text points into bytes, which is freed on
    // return, so a receiver must copy what it keeps.
    return receive(context, {reinterpret_cast<const char*>(found->data()), found->size()});
  } catch (const std::bad_alloc&) {
    return FailWith(E_OUTOFMEMORY, StatusText(E_OUTOFMEMORY));
  }
}

}  // namespace comrt
