// Packdesk: the application and its one window, the component runtime
// started for the main thread before the window and stopped after it, so
// that the window's destruction releases its packer while the runtime lives.
#include "Application.h"
#include "ComApartment.h"
#include "MainForm.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
  packdesk::TApplication application(argc, argv);
  try {
    packdesk::ComApartment apartment;
    TForm1 Form1;
    Form1.show();
    return packdesk::TApplication::exec();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "Packdesk: %s\n", error.what());
    return 1;
  }
}
