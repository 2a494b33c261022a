// The window tests run inside the program's own application object, on
// Qt's offscreen platform unless another is asked for.
#include "Application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  packdesk::TApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
