/*
 * Runs the tests under a QApplication, offscreen unless QT_QPA_PLATFORM is set, which must be
 * settled before the application is constructed.
 */
#include <gtest/gtest.h>

#include "tests/components/design_font.h"
#include "tests/components/private_settings.h"

#include <QApplication>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  tamwick::testing::UseDesignFont();
  ::testing::InitGoogleTest(&argc, argv);
  tamwick::testing::UsePrivateSettings();
  return RUN_ALL_TESTS();
}
