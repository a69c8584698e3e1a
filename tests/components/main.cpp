#include <QApplication>

#include <gtest/gtest.h>

#include "tests/components/design_font.h"

// Windows are driven headless unless a platform is asked for.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  tamwick::testing::UseDesignFont();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
