// Reading resources and type libraries from damaged or foreign input.
#include "ServerTestSupport.h"

#include <comrt/Resource.h>
#include <comrt/Status.h>
#include <comrt/TypeLib.h>
#include <comrt/WideAlloc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace {

using server_test::TakeErrorMessage;

// EXPECT is used because ASSERT needs a function that returns void. After a failed read the caller
// goes on with whatever bytes are there.
std::vector<std::uint8_t> PackrillTypeLib() {
  std::vector<std::uint8_t> data;
  EXPECT_EQ(comrt::ReadResource(server_test::kPackrill.string(), "TYPELIB", 1, data), comrt::S_OK)
      << TakeErrorMessage();
  return data;
}

// Overwrites four bytes in the host's byte order; on a little-endian host 0x47544C53 is laid down
// as 53 4C 54 47. A failed bounds check ends only this helper, not the test that called it.
void Patch(std::vector<std::uint8_t>& data, std::size_t offset, std::int32_t value) {
  ASSERT_LE(offset + sizeof value, data.size());
  std::memcpy(data.data() + offset, &value, sizeof value);
}

TEST(ReadTypeLib, FilesWithoutTheResourceAreRefusedWithTheirReason) {
  server_test::ScopedRegistry scratch;
  const auto text = scratch.Directory() / "notes.so";
  std::ofstream(text) << "not an ELF file";
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {(scratch.Directory() / "missing.so").string(), "Cannot read the library"},
      {text.string(), "is not a little-endian ELF file, so it has no resource TYPELIB 1"},
      {server_test::kNoEntryPoint.string(), "has no resource TYPELIB 1"},
  };
  for (const auto& c : cases) {
    comrt::TypeLibAttributes attributes;
    EXPECT_EQ(comrt::ReadTypeLib(c.path, attributes), comrt::E_RESOURCE_NOT_FOUND) << c.path;
    const std::string message = TakeErrorMessage();
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_NE(message.find(c.path), std::string::npos) << message;
  }
}

TEST(ParseTypeLib, EveryTruncationFailsCleanlyOrReadsTheSameAttributes) {
  const std::vector<std::uint8_t> whole = PackrillTypeLib();
  comrt::TypeLibAttributes expected;
  ASSERT_EQ(comrt::ParseTypeLib(whole, expected), comrt::S_OK);
  // Tries each proper prefix, from no bytes to one byte short. A cut may fall behind everything
  // the attributes need, so success is allowed, but only with the same values as the whole.
  for (std::size_t length = 0; length < whole.size(); ++length) {
    comrt::TypeLibAttributes read;
    const comrt::HResult status = comrt::ParseTypeLib(std::span(whole).first(length), read);
    // Taken on each round, also after a success, so that no message is left over for a later
    // length.
    const std::string message = TakeErrorMessage();
    if (status == comrt::S_OK) {
      EXPECT_EQ(read.name, expected.name) << length;
      EXPECT_EQ(read.help_string, expected.help_string) << length;
      EXPECT_EQ(read.libid, expected.libid) << length;
    } else {
      EXPECT_EQ(status, comrt::TYPE_E_INVDATAREAD) << length;
      EXPECT_TRUE(message.starts_with("The type library is damaged: ")) << message;
    }
  }
  comrt::TypeLibAttributes read;
  // The loop accepts either outcome at each length, so it would also pass if no prefix failed.
  // This pins one length that has to fail.
  EXPECT_EQ(comrt::ParseTypeLib(std::span(whole).first(0x53), read), comrt::TYPE_E_INVDATAREAD);
}

TEST(ParseTypeLib, DamagedHeaderFieldsAreNamed) {
  // Each case damages one field in a fresh copy. 0x7FFFFFF0 is so near the top of the type that
  // adding 0x10 already overflows a signed 32-bit offset. A value of -1 is damage at 0x08, while
  // the next test expects it to be accepted at 0x24.
  const struct {
    std::size_t offset;
    std::int32_t value;
    comrt::HResult status;
    const char* message;
  } cases[] = {
      {0x00, 0x47544C53 /* "SLTG" */, comrt::TYPE_E_UNSUPFORMAT, "not in the MSFT format"},
      {0x08, 0x7FFFFFF0, comrt::TYPE_E_INVDATAREAD, "library identifier"},
      {0x08, -1, comrt::TYPE_E_INVDATAREAD, "library identifier"},
      {0x20, -5, comrt::TYPE_E_INVDATAREAD, "count of type descriptions is negative"},
      {0x20, 0x10000000, comrt::TYPE_E_INVDATAREAD, "name"},
      {0x24, 0x1000, comrt::TYPE_E_INVDATAREAD, "help string"},
      {0x38, 0x7FFFFFF0, comrt::TYPE_E_INVDATAREAD, "name"},
      {0x14, 0x4F, comrt::TYPE_E_INVDATAREAD, "system kind"},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> data = PackrillTypeLib();
    Patch(data, c.offset, c.value);
    comrt::TypeLibAttributes read;
    EXPECT_EQ(comrt::ParseTypeLib(data, read), c.status) << c.offset << " = " << c.value;
    const std::string message = TakeErrorMessage();
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
}

TEST(ParseTypeLib, AbsentHelpStringReadsAsEmpty) {
  std::vector<std::uint8_t> data = PackrillTypeLib();
  Patch(data, 0x24, -1);
  comrt::TypeLibAttributes read;
  ASSERT_EQ(comrt::ParseTypeLib(data, read), comrt::S_OK) << TakeErrorMessage();
  EXPECT_EQ(read.help_string, "");
  EXPECT_EQ(read.name, "Packrill");
}

// The library's texts cross the runtime's boundary as wide strings; bytes that
// are no UTF-8, this system's code page, come back as U+FFFD.
TEST(ParseTypeLib, ANameThatIsNoUtf8ReadsWithReplacementCharacters) {
  std::vector<std::uint8_t> data = PackrillTypeLib();
  const std::string name = "Packrill";
  // The byte 0xFF occurs nowhere in valid UTF-8. Each occurrence of the name is changed, so the
  // test need not know which one the reader uses.
  for (auto at = std::search(data.begin(), data.end(), name.begin(), name.end()); at != data.end();
       at = std::search(at + 1, data.end(), name.begin(), name.end())) {
    *at = 0xFF;
  }
  comrt::TypeLibAttr wide{};
  ASSERT_EQ(comrt::TypeLibParse(data.data(), data.size(), &wide), comrt::S_OK) << TakeErrorMessage();
  // The bad byte becomes one code unit, so the wide name keeps its 8 units. In the narrow name
  // U+FFFD takes three bytes, which makes 10.
  EXPECT_EQ(std::u16string(wide.name, comrt::SysStringLen(wide.name)), u"\uFFFDackrill");
  comrt::SysFreeString(wide.name);
  comrt::SysFreeString(wide.help_string);
  comrt::TypeLibAttributes narrow;
  ASSERT_EQ(comrt::ParseTypeLib(data, narrow), comrt::S_OK);
  // The literal is split because a hex escape takes in all hex digits after it: unsplit, \xBD
  // would swallow the "ac" of "ackrill".
  EXPECT_EQ(narrow.name,
            "\xEF\xBF\xBD"
            "ackrill");
}

}  // namespace
