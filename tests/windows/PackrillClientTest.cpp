// Packrill.dll through the system's own component runtime and registry, as
// any client of the system uses it: registration records, creation by class
// identifier, the worked examples, error information, the type library and
// the entry points' ordinals. The server under test is named by the
// environment: PACKRILL_SERVER_PATH (its Windows path as registered) and
// PACKRILL_SERVER_NAME (its file name without the extension).
#include "PackrillClient.h"

#include <gtest/gtest.h>
#include <oleauto.h>
#include <wrl/client.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using Microsoft::WRL::ComPtr;

// The owner of a system string: one the callee allocated, or one made here
// to hand over.
class OwnedBstr {
 public:
  OwnedBstr() = default;
  // The length is passed on its own, so a null character inside the text does not cut it short.
  explicit OwnedBstr(const std::wstring& text)
      : text_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  OwnedBstr(const OwnedBstr&) = delete;
  OwnedBstr& operator=(const OwnedBstr&) = delete;
  ~OwnedBstr() { SysFreeString(text_); }
  // Frees the string held so far, so one owner can be handed to call after call, as the NextItem
  // loop does. The pointer is null until the callee fills it, which keeps the destructor right if
  // the call writes nothing.
  BSTR* Out() {
    SysFreeString(text_);
    text_ = nullptr;
    return &text_;
  }
  BSTR Get() const { return text_; }
  // A null BSTR counts as the empty string. The length comes from the string's own prefix, not
  // from a search for a terminator.
  std::wstring Text() const { return text_ == nullptr ? std::wstring() : std::wstring(text_, SysStringLen(text_)); }

 private:
  BSTR text_ = nullptr;
};

// What one class is expected to show. class_name ends the ProgID, description is the default value
// of both the class key and the ProgID key, and algorithm is the answer of AlgorithmName. clsid is
// a reference, so the identifier has to outlive the row.
struct Strategy {
  const char* name;
  const CLSID& clsid;
  const wchar_t* class_name;
  const wchar_t* description;
  const wchar_t* algorithm;
};

// The order matters: kExamples picks its strategies by index, and the tests that need just one
// class take the first row.
const Strategy kStrategies[] = {
    {"NextFit", kClassNextFit, L"NextFit", L"Next Fit algorithm", L"Next Fit"},
    {"FirstFit", kClassFirstFit, L"FirstFit", L"First Fit algorithm", L"First Fit"},
    {"BestFit", kClassBestFit, L"BestFit", L"Best Fit algorithm", L"Best Fit"},
};

// An unset variable and an empty one both read as empty, which the registration test refuses
// before it compares anything.
std::wstring Environment(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  return value == nullptr ? std::wstring() : std::wstring(value);
}

std::wstring ServerName() { return Environment(L"PACKRILL_SERVER_NAME"); }
std::wstring ServerPath() { return Environment(L"PACKRILL_SERVER_PATH"); }

// The braced form has 38 characters and a terminator, so 39 of the 40 places are used.
std::wstring RegistryForm(const GUID& guid) {
  wchar_t text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

// For NextFit this is CLSID\{7856B7E2-EF75-11D2-B3AB-0040F67455FE}; with a server name of
// Packrill, its ProgID is Packrill.NextFit.
std::wstring ClassKey(const Strategy& strategy) { return L"CLSID\\" + RegistryForm(strategy.clsid); }
std::wstring ProgId(const Strategy& strategy) { return ServerName() + L"." + strategy.class_name; }

// The path as the registry should hold it: short when the long one has a blank.
std::wstring RecordedPath(const std::wstring& path) {
  if (path.find(L' ') == std::wstring::npos) return path;
  // Asked without a buffer, the system answers the size with the terminator; asked with one, the
  // length without it, so the second resize drops the terminator. A path that does not exist gives
  // 0 and so an empty string, which matches no recorded path.
  std::wstring short_path(GetShortPathNameW(path.c_str(), nullptr, 0), L'\0');
  short_path.resize(GetShortPathNameW(path.c_str(), short_path.data(), static_cast<DWORD>(short_path.size())));
  return short_path;
}

// A null name reads the key's default value. Only REG_SZ is accepted, so a value of another type
// gives nullopt just as a missing one does.
std::optional<std::wstring> ReadValue(const std::wstring& key, const wchar_t* name) {
  DWORD bytes = 0;
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The byte count includes the terminator. "Apartment" takes 20 bytes, so the string starts with
  // 10 characters and is cut to 9 below.
  std::wstring text(bytes / sizeof(wchar_t), L'\0');
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  text.resize(wcslen(text.c_str()));
  return text;
}

struct KeyShape {
  DWORD subkeys = 0;
  DWORD values = 0;
};

// Counts the direct subkeys and the values, a default value that is set among them. The
// unregistration test uses it only to learn whether a key exists.
std::optional<KeyShape> ShapeOf(const std::wstring& key) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return std::nullopt;
  KeyShape shape;
  const LSTATUS error = RegQueryInfoKeyW(opened, nullptr, nullptr, nullptr, &shape.subkeys, nullptr, nullptr,
                                         &shape.values, nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(opened);
  if (error != ERROR_SUCCESS) return std::nullopt;
  return shape;
}

ComPtr<IOneDBin2> Create(const CLSID& clsid) {
  ComPtr<IOneDBin2> packer;
  // A failure is recorded here but the empty pointer is still returned, so callers assert on it
  // before they use it. The call relies on main having initialized the runtime on this thread.
  const HRESULT status = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, kIidOneDBin2,
                                          reinterpret_cast<void**>(packer.GetAddressOf()));
  EXPECT_EQ(status, S_OK) << "CoCreateInstance";
  return packer;
}

std::wstring Name(IOneDBin2* packer) {
  OwnedBstr name;
  EXPECT_EQ(packer->AlgorithmName(name.Out()), S_OK);
  return name.Text();
}

// Whether two references are to one object: their base interfaces agree.
bool SameObject(IUnknown* one, IUnknown* other) {
  // COM promises a stable pointer only for IUnknown; pointers to other interfaces of one object
  // may differ, so comparing them directly would prove nothing.
  ComPtr<IUnknown> first;
  ComPtr<IUnknown> second;
  EXPECT_EQ(one->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(first.GetAddressOf())), S_OK);
  EXPECT_EQ(other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(second.GetAddressOf())), S_OK);
  return first.Get() == second.Get();
}

class EachStrategy : public testing::TestWithParam<Strategy> {};

std::string StrategyName(const testing::TestParamInfo<Strategy>& info) { return info.param.name; }

// ---- Registration: run while the server named by the environment is registered.

TEST_P(EachStrategy, RegistrationWritesTheSixRecordsOfTheClassAndNothingMore) {
  const Strategy& s = GetParam();
  ASSERT_FALSE(ServerName().empty()) << "PACKRILL_SERVER_NAME is not set";
  ASSERT_FALSE(ServerPath().empty()) << "PACKRILL_SERVER_PATH is not set";
  const std::wstring clsid = RegistryForm(s.clsid);
  EXPECT_EQ(ReadValue(ClassKey(s), nullptr), s.description);
  EXPECT_EQ(ReadValue(ClassKey(s) + L"\\InprocServer32", nullptr), RecordedPath(ServerPath()));
  EXPECT_EQ(ReadValue(ClassKey(s) + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
  EXPECT_EQ(ReadValue(ProgId(s), nullptr), s.description);
  EXPECT_EQ(ReadValue(ProgId(s) + L"\\Clsid", nullptr), clsid);
  EXPECT_EQ(ReadValue(ClassKey(s) + L"\\ProgID", nullptr), ProgId(s));

  // The reads above would also pass with extra records present; these counts rule them out. The
  // class key has two subkeys, InprocServer32 and ProgID, and the values add up to the six
  // records: 1 + 2 + 1 + 1 + 1.
  const struct {
    std::wstring key;
    DWORD subkeys;
    DWORD values;
  } shapes[] = {
      {ClassKey(s), 2, 1},
      {ClassKey(s) + L"\\InprocServer32", 0, 2},
      {ClassKey(s) + L"\\ProgID", 0, 1},
      {ProgId(s), 1, 1},
      {ProgId(s) + L"\\Clsid", 0, 1},
  };
  for (const auto& shape : shapes) {
    const std::optional<KeyShape> found = ShapeOf(shape.key);
    ASSERT_TRUE(found.has_value()) << "missing key";
    EXPECT_EQ(found->subkeys, shape.subkeys);
    EXPECT_EQ(found->values, shape.values);
  }
}

TEST(Registration, APathWithABlankIsRecordedInItsShortForm) {
  const std::wstring path = ServerPath();
  if (path.find(L' ') == std::wstring::npos) GTEST_SKIP() << "the server's path has no blank";
  const std::optional<std::wstring> recorded = ReadValue(ClassKey(kStrategies[0]) + L"\\InprocServer32", nullptr);
  ASSERT_TRUE(recorded.has_value());
  EXPECT_EQ(recorded->find(L' '), std::wstring::npos);
  EXPECT_NE(*recorded, path);
}

// ---- Creation and packing through the system's runtime.

TEST_P(EachStrategy, TheSystemMakesThePackerWhichNamesItsStrategy) {
  ComPtr<IOneDBin2> packer = Create(GetParam().clsid);
  ASSERT_TRUE(packer);
  EXPECT_EQ(Name(packer.Get()), GetParam().algorithm);
  ComPtr<IOneDBin> first;
  ASSERT_EQ(packer->QueryInterface(kIidOneDBin, reinterpret_cast<void**>(first.GetAddressOf())), S_OK);
  // Stricter than COM asks: IOneDBin2 extends IOneDBin, so one pointer can serve both interfaces,
  // and the test holds the server to that.
  EXPECT_EQ(static_cast<void*>(first.Get()), static_cast<void*>(packer.Get()));
  EXPECT_TRUE(SameObject(first.Get(), packer.Get()));
}

TEST_P(EachStrategy, TwoRequestsGiveTwoIndependentPackers) {
  ComPtr<IOneDBin2> one = Create(GetParam().clsid);
  ComPtr<IOneDBin2> two = Create(GetParam().clsid);
  ASSERT_TRUE(one && two);
  EXPECT_FALSE(SameObject(one.Get(), two.Get()));
  ASSERT_EQ(one->SetBinSize(10), S_OK);
  // The temporary string lives until the whole statement ends, so it is freed only after AddItems
  // has made its copy.
  ASSERT_EQ(one->AddItems(3, OwnedBstr(L"x").Get(), 4), S_OK);
  ASSERT_EQ(one->Optimize(), S_OK);
  ASSERT_EQ(two->Optimize(), S_OK);
  // Both counts start at values other than the expected ones, so a call that writes nothing is
  // noticed. Two items of 4 fill 8 of 10 and the third needs a new bin, which makes 2; the other
  // packer has no items and so 0.
  LONG count_one = 0;
  LONG count_two = -1;
  EXPECT_EQ(one->BinCount(&count_one), S_OK);
  EXPECT_EQ(two->BinCount(&count_two), S_OK);
  EXPECT_EQ(count_one, 2);
  EXPECT_EQ(count_two, 0);
}

// One packing at bin size 1000. The waste is the unused share of all opened bins in percent: 1400
// packed into two bins leaves 600 of 2000, which is 30.
struct Example {
  const Strategy& strategy;
  std::vector<LONG> values;
  std::vector<std::vector<LONG>> bins;
  double waste;
};

// For 500, 700, 200 the 700 opens a second bin. Next Fit looks only at that current bin and adds
// the 200 there; First Fit takes the first bin with room, the one with 500; Best Fit takes the
// tightest, with 300 left rather than 500. In the longer list, Next Fit cannot go back to the 600
// with the 400 and needs three bins, 1800 of 3000 used; the others fill 600 + 400 exactly and use
// 1800 of 2000.
const Example kExamples[] = {
    {kStrategies[0], {500, 700, 200}, {{500}, {700, 200}}, 30.0},
    {kStrategies[1], {500, 700, 200}, {{500, 200}, {700}}, 30.0},
    {kStrategies[2], {500, 700, 200}, {{500}, {700, 200}}, 30.0},
    {kStrategies[0], {600, 500, 400, 300}, {{600}, {500, 400}, {300}}, 40.0},
    {kStrategies[1], {600, 500, 400, 300}, {{600, 400}, {500, 300}}, 10.0},
    {kStrategies[2], {600, 500, 400, 300}, {{600, 400}, {500, 300}}, 10.0},
};

class WorkedExample : public testing::TestWithParam<Example> {};

// Gives names such as NextFit_3Items. Test names must be unique within the suite, so a further
// example with the same strategy and the same number of items would need a different scheme.
std::string ExampleName(const testing::TestParamInfo<Example>& info) {
  return std::string(info.param.strategy.name) + "_" + std::to_string(info.param.values.size()) + "Items";
}

// Packs at bin size 1000, each item described by its value, and walks the
// bins as a client does.
TEST_P(WorkedExample, PacksAsTheStrategyReads) {
  const Example& example = GetParam();
  ComPtr<IOneDBin2> packer = Create(example.strategy.clsid);
  ASSERT_TRUE(packer);
  ASSERT_EQ(packer->SetBinSize(1000), S_OK);
  for (LONG value : example.values) {
    ASSERT_EQ(packer->AddItems(1, OwnedBstr(std::to_wstring(value)).Get(), value), S_OK);
  }
  ASSERT_EQ(packer->Optimize(), S_OK);

  std::vector<std::vector<LONG>> bins;
  bool more_bins = false;
  // A failure status ends the walk just as the false flag does, without a message of its own; it
  // shows up when the collected bins are compared.
  while (packer->NextBin(&more_bins) == S_OK && more_bins) {
    auto& bin = bins.emplace_back();
    OwnedBstr description;
    LONG value = 0;
    bool more_items = false;
    while (packer->NextItem(description.Out(), &value, &more_items) == S_OK && more_items) {
      EXPECT_EQ(description.Text(), std::to_wstring(value));
      bin.push_back(value);
    }
  }
  EXPECT_EQ(bins, example.bins);
  LONG count = 0;
  ASSERT_EQ(packer->BinCount(&count), S_OK);
  EXPECT_EQ(count, static_cast<LONG>(example.bins.size()));
  double waste = 0;
  ASSERT_EQ(packer->PercentWaste(&waste), S_OK);
  EXPECT_DOUBLE_EQ(waste, example.waste);
}

INSTANTIATE_TEST_SUITE_P(BinSize1000, WorkedExample, testing::ValuesIn(kExamples), ExampleName);

// ---- Error information: the system's error object carries the message.

std::wstring ErrorDescription() {
  // GetErrorInfo hands over the thread's error object and clears it, so a message can be read only
  // once. The text returned when there is none makes a failed comparison readable.
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.GetAddressOf()) != S_OK || !info) return L"(no error information)";
  OwnedBstr description;
  EXPECT_EQ(info->GetDescription(description.Out()), S_OK);
  return description.Text();
}

// In the order a standard client takes: the failing call, the question
// whether its interface sets error information, then the message.
TEST_P(EachStrategy, AFailuresMessageIsReadThroughTheSystemsErrorInformation) {
  ComPtr<IOneDBin2> packer = Create(GetParam().clsid);
  ASSERT_TRUE(packer);
  double waste = 0;
  // The packer is fresh and has no bins yet, so there is no capacity to take a percentage of.
  EXPECT_TRUE(FAILED(packer->PercentWaste(&waste)));

  // These two questions come between the failure and the reading of its message, so the test also
  // requires that they leave the error object in place.
  ComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(packer->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(support.GetAddressOf())), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(kIidOneDBin2), S_OK);
  EXPECT_EQ(ErrorDescription(), L"No bin capacity to measure waste against");

  EXPECT_EQ(support->InterfaceSupportsErrorInfo(kIidOneDBin), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IUnknown), S_FALSE);
  EXPECT_TRUE(SameObject(support.Get(), packer.Get()));
}

TEST_P(EachStrategy, AnOperationThatSucceedsLeavesNoEarlierMessage) {
  ComPtr<IOneDBin2> packer = Create(GetParam().clsid);
  ASSERT_TRUE(packer);
  double waste = 0;
  // This failure leaves the message that Optimize then has to clear; without it the last check
  // would prove nothing. Optimize succeeds even with no items added.
  ASSERT_TRUE(FAILED(packer->PercentWaste(&waste)));
  ASSERT_EQ(packer->Optimize(), S_OK);
  ComPtr<IErrorInfo> info;
  EXPECT_EQ(GetErrorInfo(0, info.GetAddressOf()), S_FALSE);
}

INSTANTIATE_TEST_SUITE_P(Packrill, EachStrategy, testing::ValuesIn(kStrategies), StrategyName);

// ---- The library itself, found through the registry.

std::wstring RegisteredLibrary() {
  return ReadValue(ClassKey(kStrategies[0]) + L"\\InprocServer32", nullptr).value_or(L"");
}

TEST(TypeLibrary, TheSystemsLoaderReadsTheAttributesOfResourceOne) {
  ComPtr<ITypeLib> library;
  // REGKIND_NONE loads the type library without registering it, so the test leaves the registry as
  // it was.
  ASSERT_EQ(LoadTypeLibEx(RegisteredLibrary().c_str(), REGKIND_NONE, library.GetAddressOf()), S_OK);
  TLIBATTR* attributes = nullptr;
  ASSERT_EQ(library->GetLibAttr(&attributes), S_OK);
  EXPECT_TRUE(IsEqualGUID(attributes->guid, kLibidPackrill));
  EXPECT_EQ(attributes->wMajorVerNum, 1);
  EXPECT_EQ(attributes->wMinorVerNum, 0);
  EXPECT_EQ(attributes->lcid, 0x0409u);
  EXPECT_EQ(attributes->syskind, SYS_WIN32);
  // The library allocated the attributes, so they go back through its own release call and may not
  // be read after it.
  library->ReleaseTLibAttr(attributes);
  OwnedBstr name;
  OwnedBstr help;
  // The index -1 asks for the texts of the library itself rather than of one of its type
  // descriptions.
  ASSERT_EQ(library->GetDocumentation(-1, name.Out(), help.Out(), nullptr, nullptr), S_OK);
  EXPECT_EQ(name.Text(), L"Packrill");
  EXPECT_EQ(help.Text(), L"Packrill Library");
  EXPECT_EQ(library->GetTypeInfoCount(), 0u);
}

// Holds one reference to a module for a scope. Addresses taken from it are good only while the
// module stays loaded, so the owner has to outlive each use of them. Copying is forbidden because
// two owners would free one reference twice.
class LoadedLibrary {
 public:
  explicit LoadedLibrary(const std::wstring& path) : module_(LoadLibraryW(path.c_str())) {}
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;
  ~LoadedLibrary() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  HMODULE Get() const { return module_; }

 private:
  HMODULE module_;
};

TEST(EntryPoints, OrdinalsOneToFourAreTheFourEntryPointsInTheirOrder) {
  LoadedLibrary library(RegisteredLibrary());
  ASSERT_NE(library.Get(), nullptr);
  // Listed in ordinal order: ordinal n is compared with names[n - 1], so ordinal 1 has to be
  // DllUnregisterServer.
  const char* names[] = {"DllUnregisterServer", "DllRegisterServer", "DllCanUnloadNow", "DllGetClassObject"};
  for (WORD ordinal = 1; ordinal <= 4; ++ordinal) {
    const FARPROC by_ordinal = GetProcAddress(library.Get(), MAKEINTRESOURCEA(ordinal));
    ASSERT_NE(by_ordinal, nullptr) << "ordinal " << ordinal;
    EXPECT_EQ(by_ordinal, GetProcAddress(library.Get(), names[ordinal - 1])) << "ordinal " << ordinal;
  }
  // A fifth ordinal must not exist, so an export added after the four is noticed here.
  EXPECT_EQ(GetProcAddress(library.Get(), MAKEINTRESOURCEA(5)), nullptr);
}

template <class Function>
Function EntryPoint(const LoadedLibrary& library, const char* name) {
  // A missing export comes through both casts as null, which callers check before they call it.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library.Get(), name)));
}

TEST(EntryPoints, TheLibraryMayBeUnloadedOnlyWhenNoPackerIsLive) {
  // Loaded from the registered path, the same one the runtime uses, so the question below goes to
  // the module instance that makes the packer.
  LoadedLibrary library(RegisteredLibrary());
  ASSERT_NE(library.Get(), nullptr);
  auto can_unload_now = EntryPoint<HRESULT(STDAPICALLTYPE*)()>(library, "DllCanUnloadNow");
  ASSERT_NE(can_unload_now, nullptr);
  {
    // The inner scope releases the packer before the second question is asked.
    ComPtr<IOneDBin2> packer = Create(kClassFirstFit);
    ASSERT_TRUE(packer);
    EXPECT_EQ(can_unload_now(), S_FALSE);
  }
  EXPECT_EQ(can_unload_now(), S_OK);
}

TEST(EntryPoints, AnUnknownClassIsNotAvailable) {
  LoadedLibrary library(RegisteredLibrary());
  ASSERT_NE(library.Get(), nullptr);
  auto get_class_object = EntryPoint<HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**)>(library, "DllGetClassObject");
  ASSERT_NE(get_class_object, nullptr);
  // Starts as a non-null value so that the last check shows the callee cleared it. The identifier
  // asked for is the type library's, which names no class.
  void* factory = reinterpret_cast<void*>(1);
  EXPECT_EQ(get_class_object(kLibidPackrill, IID_IClassFactory, &factory), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(factory, nullptr);
}

// ---- After unregistration.

TEST(Unregistered, NoRecordOfAnyClassIsLeft) {
  // Needs the opposite state from the registration and creation tests, which want the server
  // registered, so one run cannot satisfy both and the tests have to be selected to fit the state.
  for (const Strategy& s : kStrategies) {
    EXPECT_FALSE(ShapeOf(ClassKey(s)).has_value()) << s.name;
    EXPECT_FALSE(ShapeOf(ProgId(s)).has_value()) << s.name;
    ComPtr<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(s.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(object.GetAddressOf())),
              REGDB_E_CLASSNOTREG)
        << s.name;
  }
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // The tests create objects on this thread, and a single-threaded apartment suits the server's
  // recorded threading model, Apartment. Status 2 tells a runtime that would not start from failed
  // tests, for which RUN_ALL_TESTS gives 1.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
  const int result = RUN_ALL_TESTS();
  // Comes after all tests, when the interface pointers they held in local variables have been
  // released.
  CoUninitialize();
  return result;
}
