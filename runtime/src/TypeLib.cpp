/*
 * Reads the library-wide attributes of an MSFT type library, from memory or from a library's
 * TYPELIB resource number 1. MsftFile checks the header, works out where the segment directory
 * starts, and follows header offsets into the name, string and GUID segments. The free function
 * Parse then converts the narrow texts to runtime strings and fills the caller's structure only
 * once everything has succeeded. Damaged input ends in a failure status with a message saying what
 * is wrong.
 */
#include <comrt/ErrorInfo.h>
#include "ByteReader.h"

#include <comrt/Resource.h>
#include <comrt/Status.h>
#include <comrt/TypeLib.h>
#include <comrt/Utf.h>
#include <comrt/WideAlloc.h>

#include <new>
#include <optional>
#include <vector>

namespace comrt {

namespace {

using detail::ByteReader;

constexpr std::int32_t kMsftMagic = 0x5446534D;  // "MSFT"
// When set in var_flags, four more bytes stand between the header and the type description
// offsets.
constexpr std::int32_t kHelpDllFlag = 0x100;
constexpr std::int32_t kSysKindMask = 0x0F;
constexpr std::int32_t kNoOffset = -1;

// The file header of the format, as the standard type-library writers lay it out.
struct MsftHeader {
  std::int32_t magic1;
  std::int32_t magic2;
  std::int32_t guid_offset;
  std::int32_t lcid;
  std::int32_t lcid2;
  std::int32_t var_flags;  // low nibble: the system kind
  std::int32_t version;    // major in the low word, minor in the high word
  std::int32_t flags;
  std::int32_t type_info_count;
  std::int32_t help_string_offset;
  std::int32_t help_string_context;
  std::int32_t help_context;
  std::int32_t name_table_count;
  std::int32_t name_table_chars;
  std::int32_t name_offset;
  std::int32_t help_file_offset;
  std::int32_t custom_data_offset;
  std::int32_t reserved44;
  std::int32_t reserved48;
  std::int32_t dispatch_position;
  std::int32_t import_info_count;
};
// The structure is read straight from the file, so its 21 fields of four bytes must have no
// padding.
static_assert(sizeof(MsftHeader) == 0x54);

// One directory entry of 16 bytes; a Segment's value is its index, so Names, value 7, lies 112
// bytes into the directory.
struct MsftSegment {
  std::int32_t offset;
  std::int32_t length;
  std::int32_t reserved08;
  std::int32_t reserved0c;
};

// The order of the segment directory that follows the header.
enum class Segment { TypeInfos, ImportInfos, ImportFiles, References, GuidHash, Guids, NameHash, Names, Strings };

// Each name starts with its hash-chain links and a word whose low byte is its length.
constexpr std::uint64_t kNameIntroSize = 12;
constexpr std::uint64_t kNameLengthOffset = 8;

class MsftFile {
 public:
  explicit MsftFile(std::span<const std::uint8_t> data) : file_(data) {}

  // Fills attributes only after every check has passed, so a failure leaves them untouched.
  HResult Parse(TypeLibAttributes& attributes) {
    auto header = file_.Read<MsftHeader>(0);
    if (!header) return Invalid("it is shorter than its header");
    if (header->magic1 != kMsftMagic) {
      return FailWith(TYPE_E_UNSUPFORMAT, "The type library is not in the MSFT format");
    }
    // Must come before the directory offset is computed, where a negative count would widen to a
    // huge unsigned number.
    if (header->type_info_count < 0) return Invalid("its count of type descriptions is negative");
    // Four bytes per type description precede the directory: with three descriptions and the help
    // flag it starts at 84 + 4 + 12 = 100. The lookups below go through SegmentBytes, which needs
    // this set.
    directory_offset_ = sizeof(MsftHeader) + ((header->var_flags & kHelpDllFlag) ? 4 : 0) +
                        4 * static_cast<std::uint64_t>(header->type_info_count);
    auto name = Name(header->name_offset);
    if (!name) return Invalid("its name is missing or runs past its table");
    auto libid = LibraryId(header->guid_offset);
    if (!libid) return Invalid("its library identifier is missing or runs past its table");
    auto help = HelpString(header->help_string_offset);
    if (!help) return Invalid("its help string runs past its table");
    const std::int32_t syskind = header->var_flags & kSysKindMask;
    if (syskind > static_cast<std::int32_t>(SysKind::Win64)) return Invalid("its system kind is unknown");

    attributes.name = std::move(*name);
    attributes.help_string = std::move(*help);
    attributes.libid = *libid;
    // A version of 0x00020001 gives major 1 and minor 2.
    attributes.major_version = static_cast<std::uint16_t>(header->version & 0xFFFF);
    attributes.minor_version = static_cast<std::uint16_t>((header->version >> 16) & 0xFFFF);
    attributes.lcid = static_cast<std::uint32_t>(header->lcid);
    attributes.syskind = static_cast<SysKind>(syskind);
    attributes.type_info_count = header->type_info_count;
    return S_OK;
  }

 private:
  static HResult Invalid(const std::string& why) {
    return FailWith(TYPE_E_INVDATAREAD, "The type library is damaged: " + why);
  }

  // The returned reader covers this segment alone, so offsets into it count from the segment's
  // start and a damaged one is caught at the segment's end.
  std::optional<ByteReader> SegmentBytes(Segment which) const {
    auto segment = file_.Read<MsftSegment>(directory_offset_ + static_cast<int>(which) * sizeof(MsftSegment));
    if (!segment || segment->offset < 0 || segment->length < 0) return std::nullopt;
    auto bytes = file_.Slice(static_cast<std::uint64_t>(segment->offset), static_cast<std::uint64_t>(segment->length));
    if (!bytes) return std::nullopt;
    return ByteReader(*bytes);
  }

  static std::optional<std::string> Text(const ByteReader& table, std::uint64_t offset, std::uint64_t length) {
    auto chars = table.Slice(offset, length);
    if (!chars) return std::nullopt;
    return std::string(chars->begin(), chars->end());
  }

  std::optional<std::string> Name(std::int32_t offset) const {
    auto names = SegmentBytes(Segment::Names);
    if (!names || offset < 0) return std::nullopt;
    auto length_word = names->Read<std::uint32_t>(static_cast<std::uint64_t>(offset) + kNameLengthOffset);
    if (!length_word) return std::nullopt;
    // For a name at offset 40 the length word is at 48 and the text at 52. The mask drops the
    // word's upper bytes, so a name has at most 255 bytes.
    return Text(*names, static_cast<std::uint64_t>(offset) + kNameIntroSize, *length_word & 0xFF);
  }

  // An absent help string reads as empty.
  std::optional<std::string> HelpString(std::int32_t offset) const {
    // Only -1 means absent; other negative offsets count as damage below.
    if (offset == kNoOffset) return std::string();
    auto strings = SegmentBytes(Segment::Strings);
    if (!strings || offset < 0) return std::nullopt;
    auto length = strings->Read<std::uint16_t>(static_cast<std::uint64_t>(offset));
    if (!length) return std::nullopt;
    // The text follows its two-byte length directly, without an intro like that of names.
    return Text(*strings, static_cast<std::uint64_t>(offset) + sizeof(std::uint16_t), *length);
  }

  // Unlike the help string, the identifier is required: an offset of -1 fails here.
  std::optional<Guid> LibraryId(std::int32_t offset) const {
    auto guids = SegmentBytes(Segment::Guids);
    if (!guids || offset < 0) return std::nullopt;
    return guids->Read<Guid>(static_cast<std::uint64_t>(offset));
  }

  ByteReader file_;
  std::uint64_t directory_offset_ = 0;
};

}  // namespace

namespace {

// A runtime string of narrow text; the text of a type library is in this
// system's code page, UTF-8.
BStr WideCopy(const std::string& text) {
  const std::u16string wide = Utf8ToUtf16(text);
  BStr copy = SysAllocStringLen(wide.data(), static_cast<std::uint32_t>(wide.size()));
  // Null means that no string could be made; as an exception it reaches Parse's handler and
  // becomes E_OUTOFMEMORY.
  if (copy == nullptr) throw std::bad_alloc();
  return copy;
}

HResult Parse(std::span<const std::uint8_t> data, TypeLibAttr* out) {
  if (out == nullptr) return FailWith(E_POINTER, "No place was given for the type library's attributes");
  *out = TypeLibAttr{};
  try {
    TypeLibAttributes attributes;
    if (HResult status = MsftFile(data).Parse(attributes); Failed(status)) return status;
    // Built apart from *out, which stays cleared if a later step fails.
    TypeLibAttr read{};
    read.name = WideCopy(attributes.name);
    // An empty help string is left unallocated, at the structure's initial value.
    if (!attributes.help_string.empty()) {
      try {
        read.help_string = WideCopy(attributes.help_string);
      } catch (...) {
        // The name is a plain pointer that nothing else frees when the second allocation fails.
        SysFreeString(read.name);
        throw;
      }
    }
    read.libid = attributes.libid;
    read.major_version = attributes.major_version;
    read.minor_version = attributes.minor_version;
    read.lcid = attributes.lcid;
    read.syskind = static_cast<std::int32_t>(attributes.syskind);
    read.type_info_count = attributes.type_info_count;
    *out = read;
    // Both strings now belong to the caller through *out.
    return S_OK;
  } catch (const std::bad_alloc&) {
    return FailWith(E_OUTOFMEMORY, StatusText(E_OUTOFMEMORY));
  }
}

}  // namespace

HResult TypeLibParse(const std::uint8_t* data, std::uint64_t size, TypeLibAttr* attributes) {
  // Null with size 0 goes on to Parse, which reports data shorter than the header.
  if (data == nullptr && size > 0) return FailWith(E_POINTER, "No type library was given, but a size of one");
  return Parse({data, static_cast<std::size_t>(size)}, attributes);
}

HResult TypeLibRead(const char* library_path, TypeLibAttr* attributes) {
  // Cleared here as well, since a missing path or resource returns before Parse can do it. A null
  // attributes pointer is reported only by Parse, after the resource has been read.
  if (attributes != nullptr) *attributes = TypeLibAttr{};
  if (library_path == nullptr) return FailWith(E_POINTER, "No library was given to read a type library from");
  std::vector<std::uint8_t> data;
  if (HResult status = ReadResource(library_path, "TYPELIB", 1, data); Failed(status)) return status;
  return Parse(data, attributes);
}

}  // namespace comrt
