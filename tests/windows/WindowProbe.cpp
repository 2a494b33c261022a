// Reads a running window from outside, as a screen reader would: each
// child's class and text, and the tree's nodes with their level.
// window_probe CAPTION: prints one line a control, "class: text", one a
// tree node, "node: text" (an item indented under its bin), and the tree's
// selected node, "selected: text"; exit status 1 when no window has that caption.
// window_probe --close CAPTION: asks the window to close, as its close box does.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr UINT kAnswerTime = 2000;  // ms that a busy window may take to answer

std::string Utf8(const std::wstring& text) {
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size, nullptr, nullptr);
  return narrow;
}

// Asked of the control itself: GetWindowText answers only the caption it was
// made with when the control is another process's.
std::wstring TextOf(HWND control) {
  DWORD_PTR length = 0;
  SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kAnswerTime, &length);
  std::vector<wchar_t> text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                      kAnswerTime, &copied);
  return text.data();
}

// The tree's node texts live in its process: asked for through memory taken there.
class RemoteTree {
 public:
  explicit RemoteTree(HWND tree) : tree_(tree) {
    DWORD id = 0;
    GetWindowThreadProcessId(tree, &id);
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, id);
    if (process_ != nullptr)
      memory_ = VirtualAllocEx(process_, nullptr, kBytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  RemoteTree(const RemoteTree&) = delete;
  RemoteTree& operator=(const RemoteTree&) = delete;
  ~RemoteTree() {
    if (memory_ != nullptr) VirtualFreeEx(process_, memory_, 0, MEM_RELEASE);
    if (process_ != nullptr) CloseHandle(process_);
  }

  void Print(HTREEITEM node, int level) {
    for (; node != nullptr; node = Next(node, TVGN_NEXT)) {
      std::printf("node: %s%s\n", std::string(2 * static_cast<std::size_t>(level), ' ').c_str(),
                  Utf8(Text(node)).c_str());
      Print(Next(node, TVGN_CHILD), level + 1);
    }
  }
  HTREEITEM Root() const { return Next(nullptr, TVGN_ROOT); }
  void PrintSelected() {
    const HTREEITEM selected = Next(nullptr, TVGN_CARET);
    if (selected != nullptr) std::printf("selected: %s\n", Utf8(Text(selected)).c_str());
  }

 private:
  static constexpr std::size_t kTextUnits = 256;
  static constexpr std::size_t kBytes = sizeof(TVITEMW) + kTextUnits * sizeof(wchar_t);

  HTREEITEM Next(HTREEITEM node, WPARAM how) const {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(node)));
  }

  std::wstring Text(HTREEITEM node) {
    if (memory_ == nullptr) return L"?";
    auto* remoteText = reinterpret_cast<wchar_t*>(static_cast<char*>(memory_) + sizeof(TVITEMW));
    TVITEMW item{};
    item.mask = TVIF_TEXT | TVIF_HANDLE;
    item.hItem = node;
    item.pszText = remoteText;
    item.cchTextMax = static_cast<int>(kTextUnits);
    WriteProcessMemory(process_, memory_, &item, sizeof(item), nullptr);
    SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(memory_));
    std::vector<wchar_t> text(kTextUnits + 1, L'\0');
    ReadProcessMemory(process_, remoteText, text.data(), kTextUnits * sizeof(wchar_t), nullptr);
    return text.data();
  }

  HWND tree_;
  HANDLE process_ = nullptr;
  void* memory_ = nullptr;
};

BOOL CALLBACK PrintControl(HWND control, LPARAM) {
  wchar_t className[64] = L"";
  GetClassNameW(control, className, 64);
  std::printf("%s: %s%s\n", Utf8(className).c_str(), Utf8(TextOf(control)).c_str(),
              IsWindowEnabled(control) ? "" : " (disabled)");
  if (lstrcmpiW(className, WC_TREEVIEWW) == 0) {
    RemoteTree tree(control);
    tree.Print(tree.Root(), 0);
    tree.PrintSelected();
  }
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool close = argc == 3 && lstrcmpW(argv[1], L"--close") == 0;
  if (argc != 2 && !close) {
    std::fputs("usage: window_probe [--close] CAPTION\n", stderr);
    return 2;
  }
  HWND window = FindWindowW(nullptr, argv[argc - 1]);
  if (window == nullptr) return 1;
  if (close) return PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0) ? 0 : 1;
  std::printf("window: %s\n", Utf8(TextOf(window)).c_str());
  EnumChildWindows(window, PrintControl, 0);
  return 0;
}
