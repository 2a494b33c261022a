// Packdesk on Windows: the component runtime started for the main thread
// before the window and stopped after it, so that the window's destruction
// releases its packer while the runtime lives.
#include "ComApartment.h"
#include "MainForm.h"
#include "Notices.h"

#include <commctrl.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_TREEVIEW_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  try {
    packdesk::ComApartment apartment;
    TForm1 Form1;
    Form1.Show();
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (Form1.TakesMessage(message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
  } catch (...) {
    packdesk::win32::ShowCurrentException(nullptr);
    return 1;
  }
}
