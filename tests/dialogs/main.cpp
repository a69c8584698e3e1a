// The dialogs live in one QApplication with one application object, as in the program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <clocale>

#include "components/application.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The windows' layouts hold exactly at the design's font: 8 points, lines 13 pixels high.
  QFont designFont = QApplication::font();
  designFont.setPointSize(8);
  QApplication::setFont(designFont);
  // Qt takes every locale category from the environment; date-time texts in these tests use the
  // fixed forms that stand in for missing regional settings.
  std::setlocale(LC_TIME, "C");
  tamwick::TApplication application;
  application.Initialize();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
