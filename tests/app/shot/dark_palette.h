// A dark palette, as a dark desktop theme gives, for pictures of the windows in one.
#pragma once

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace tamwick::testing {

// Needs a live QApplication. Both programs call it before creating their forms, so the windows
// come up dark from the start.
inline void UseDarkPalette() {
  // Fusion paints from the palette, where a native style may ignore parts of it. QApplication
  // takes ownership of the style.
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(45, 45, 48));
  dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
  dark.setColor(QPalette::Base, QColor(30, 30, 32));
  dark.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
  dark.setColor(QPalette::Text, QColor(230, 230, 230));
  dark.setColor(QPalette::Button, QColor(55, 55, 60));
  dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
  dark.setColor(QPalette::Highlight, QColor(61, 142, 201));
  dark.setColor(QPalette::HighlightedText, Qt::white);
  // The two-argument calls fill every colour group, so this has to follow the plain ButtonText
  // call or its grey would be overwritten.
  dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
  dark.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
  QApplication::setPalette(dark);
}

}  // namespace tamwick::testing
