// The dialogs live in one QApplication with one application object, as in the program.
#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>

#include "components/application.h"
#include "tests/components/design_font.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  tamwick::testing::UseDesignFont();
  // Qt takes every locale category from the environment; date-time texts in these tests use the
  // fixed forms that stand in for missing regional settings.
  std::setlocale(LC_TIME, "C");
  tamwick::TApplication application;
  application.Initialize();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
