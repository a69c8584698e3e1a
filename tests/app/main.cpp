#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The windows' layouts hold exactly at the design's font: 8 points, lines 13 pixels high.
  QFont designFont = QApplication::font();
  designFont.setPointSize(8);
  QApplication::setFont(designFont);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
