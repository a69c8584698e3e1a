#pragma once

#include <QApplication>
#include <QFont>
#include <QFontMetrics>

namespace tamwick::testing {

// The windows' layouts hold exactly at the design's font, whose lines are 13 pixels high. Points
// do not say that: at 8 points one family's lines are 13 pixels high and another's 15. So the
// desktop's own family is taken at the largest pixel size whose lines are no higher, whatever
// fonts the machine has.
inline void UseDesignFont() {
  constexpr int kDesignLineHeight = 13;
  QFont font = QApplication::font();
  int fitting = 1;
  for (int pixels = 1; pixels <= kDesignLineHeight; ++pixels) {
    font.setPixelSize(pixels);
    if (QFontMetrics(font).height() > kDesignLineHeight) break;
    fitting = pixels;
  }
  font.setPixelSize(fitting);
  QApplication::setFont(font);
}

}  // namespace tamwick::testing
