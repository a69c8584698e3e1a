// For the tests that run only on Qt: the widget behind a component, to drive it with QTest and
// read what Qt shows. Window tests that run on both backends use tests/components/driver.h.
#pragma once

#include <QString>
#include <QWidget>

class QFileDialog;

#include "components/form.h"

namespace tamwick {
class TFolderDialog;
class TLabel;
class TOpenDialog;
class TSaveDialog;
}  // namespace tamwick

namespace tamwick::qt {

// The widget of `control` (a form's: its window), as class W; null when it is not one.
template <class W = QWidget>
W* WidgetOf(const TControl* control);
template <class W = QWidget>
W* WidgetOf(const TControl& control) {
  return WidgetOf<W>(&control);
}

// The widget of `form`'s control named `name`, as class W; throws as TForm::Control when the
// form has no such control.
template <class W = QWidget>
W* WidgetOf(const TForm& form, const char* name) {
  return WidgetOf<W>(form.Control<TControl>(name));
}

// The component whose widget `widget` is, or null.
TControl* ControlOf(const QWidget* widget);
// The component of class T whose widget `widget` is, or null.
template <class T>
T* ComponentOf(const QWidget* widget) {
  return dynamic_cast<T*>(ControlOf(widget));
}

// The caption as it was last drawn on the screen.
QString PaintedText(const TLabel& label);

// The dialog on screen while Execute runs, else null.
QFileDialog* LiveDialog(const TOpenDialog& dialog);
QFileDialog* LiveDialog(const TFolderDialog& dialog);
QFileDialog* LiveDialog(const TSaveDialog& dialog);

QWidget* NativeWidget(const TControl* control);
template <class W>
W* WidgetOf(const TControl* control) {
  return dynamic_cast<W*>(NativeWidget(control));
}

}  // namespace tamwick::qt
