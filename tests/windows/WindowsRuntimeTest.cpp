// The runtime's calls on Windows, over the system's own strings, error
// objects and registry, as the framework and the modules use them. The
// system's headers name the status codes as macros, so those serve here.
#include <comrt/ErrorInfo.h>
#include <comrt/Registry.h>
#include <comrt/WideAlloc.h>

#include <gtest/gtest.h>
#include <ole2.h>
#include <wrl/client.h>

#include <string>
#include <vector>

namespace {

using Microsoft::WRL::ComPtr;

// Every key the tests write lies under this one, relative to HKEY_CLASSES_ROOT, so deleting this
// single tree removes them all.
constexpr const char* kTestRoot = "PackrillRuntimeTest";

// Any status but S_OK becomes text, so a missing value (S_FALSE) reads "(status 1)" and cannot
// pass for an empty one.
std::string Read(const std::string& key, const std::string& name) {
  std::string data;
  const comrt::HResult status = comrt::RegistryRead(key, name, data);
  return status == S_OK ? data : "(status " + std::to_string(status) + ")";
}

// Asks the system directly, not comrt, so that the runtime's deletions are checked independently
// of its own reads.
bool Exists(const std::string& key) {
  HKEY opened = nullptr;
  const std::wstring wide(key.begin(), key.end());
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, wide.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  RegCloseKey(opened);
  return true;
}

class WindowsRegistry : public testing::Test {
 protected:
  // Clears what an interrupted run may have left. Succeeds on a first run too, since deleting an
  // absent tree gives S_OK.
  void SetUp() override { ASSERT_EQ(comrt::RegistryDeleteTrees({kTestRoot}), S_OK); }
  void TearDown() override { EXPECT_EQ(comrt::RegistryDeleteTrees({kTestRoot}), S_OK); }
};

TEST_F(WindowsRegistry, RecordsAreWrittenUnderTheClassRootReadBackAndRemovedWithTheirTrees) {
  const std::string key = std::string(kTestRoot) + "\\Cl\u00e9s\\InprocServer32";
  ASSERT_EQ(comrt::RegistryWrite({{key, "", "C:\\Bins\\Packrill.dll"}, {key, "ThreadingModel", "Apartment"}}), S_OK);
  EXPECT_EQ(Read(key, ""), "C:\\Bins\\Packrill.dll");
  EXPECT_EQ(Read(key, "ThreadingModel"), "Apartment");
  // Preset so that the S_FALSE read below can show it leaves the caller's string alone.
  std::string data = "kept";
  EXPECT_EQ(comrt::RegistryRead(key, "Missing", data), S_FALSE);
  EXPECT_EQ(data, "kept");
  ASSERT_EQ(comrt::RegistryDeleteTrees({std::string(kTestRoot) + "\\Cl\u00e9s"}), S_OK);
  EXPECT_FALSE(Exists(std::string(kTestRoot) + "\\Cl\u00e9s"));
  // A missing key gives the same S_FALSE as a missing value; the key here was a child of the
  // deleted tree.
  EXPECT_EQ(comrt::RegistryRead(key, "", data), S_FALSE);
  EXPECT_EQ(comrt::RegistryDeleteTrees({std::string(kTestRoot) + "\\Absent"}), S_OK);
}

TEST_F(WindowsRegistry, AFailingRecordRemovesTheKeysTheWriteMadeAndNamesItsKey) {
  const std::string kept = std::string(kTestRoot) + "\\Kept";
  // Made before the failing write, so the rollback has an older key that it must spare.
  ASSERT_EQ(comrt::RegistryWrite({{kept, "", "before"}}), S_OK);
  // A key name is at most 255 characters long.
  const std::string too_long = std::string(kTestRoot) + "\\New\\" + std::string(300, 'k');
  // The failing record comes last: by then Below has been added under an existing key, and New and
  // Fine are new.
  const comrt::HResult status = comrt::RegistryWrite({
      {kept + "\\Below", "", "one"},
      {std::string(kTestRoot) + "\\New\\Fine", "", "two"},
      {too_long, "", "three"},
  });
  EXPECT_EQ(status, REGDB_E_WRITEREGDB);
  // The caller owns the message taken, hence the copy into text before it is freed.
  comrt::BStr message = comrt::TakeErrorInfo();
  ASSERT_NE(message, nullptr);
  const std::u16string text(message, comrt::SysStringLen(message));
  comrt::SysFreeString(message);
  // Matches only the first three of the 300 k's, so the rest of the name is left unchecked.
  EXPECT_NE(text.find(u"Cannot write the registry key HKEY_CLASSES_ROOT\\PackrillRuntimeTest\\New\\kkk"),
            std::u16string::npos);
  // New itself must go, not just Fine, because the write created both.
  EXPECT_FALSE(Exists(std::string(kTestRoot) + "\\New"));
  EXPECT_FALSE(Exists(kept + "\\Below"));
  EXPECT_EQ(Read(kept, ""), "before");
}

TEST(WindowsErrorInfo, AFailuresMessageIsTheSystemsErrorObjectAndClearingRemovesIt) {
  EXPECT_EQ(comrt::FailWith(E_FAIL, "Keine Beh\u00e4lter"), E_FAIL);
  ComPtr<IErrorInfo> info;
  // GetErrorInfo also clears the thread's error object, so the steps below start with none.
  ASSERT_EQ(GetErrorInfo(0, info.GetAddressOf()), S_OK);
  BSTR description = nullptr;
  ASSERT_EQ(info->GetDescription(&description), S_OK);
  EXPECT_EQ(std::wstring(description, SysStringLen(description)), L"Keine Beh\u00e4lter");
  SysFreeString(description);

  comrt::FailWith(E_FAIL, "first");
  comrt::ClearErrorInfo();
  EXPECT_EQ(comrt::TakeErrorInfo(), nullptr);
  comrt::FailWith(E_FAIL, "taken once");
  comrt::BStr taken = comrt::TakeErrorInfo();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(std::u16string(taken, comrt::SysStringLen(taken)), u"taken once");
  comrt::SysFreeString(taken);
  EXPECT_EQ(comrt::TakeErrorInfo(), nullptr);
}

TEST(WindowsStrings, TheRuntimesStringsAreTheSystemsOwn) {
  const struct {
    // The third text needs its explicit length 8 (4 + 1 + 3); without it the string would end at
    // the nul, after 4.
    std::u16string text;
  } cases[] = {{u""}, {u"Next Fit"}, {std::u16string(u"with\0nul", 8)}, {std::u16string(5000, u'x')}};
  for (const auto& c : cases) {
    comrt::BStr made = comrt::SysAllocStringLen(c.text.data(), static_cast<std::uint32_t>(c.text.size()));
    // Even the empty text must give a real string, not null.
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(::SysStringLen(reinterpret_cast<BSTR>(made)), c.text.size());
    EXPECT_EQ(std::u16string(made, comrt::SysStringLen(made)), c.text);
    // The terminator lies past the counted length: for the third text, at index 8.
    EXPECT_EQ(made[c.text.size()], u'\0');
    ::SysFreeString(reinterpret_cast<BSTR>(made));  // freed by the system, as any module may
  }
  // The opposite direction: allocated by the system, measured and freed by the runtime.
  BSTR system = ::SysAllocString(L"made by the system");
  EXPECT_EQ(comrt::SysStringLen(reinterpret_cast<comrt::BStr>(system)), 18u);
  comrt::SysFreeString(reinterpret_cast<comrt::BStr>(system));
  EXPECT_EQ(comrt::SysStringLen(nullptr), 0u);
  comrt::SysFreeString(nullptr);
}

}  // namespace
