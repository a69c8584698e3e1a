// What the Qt backend's sources share: the native side of every control is a widget of the
// control's Qt class that also answers the control's native interface (components/native.h).
#pragma once

#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QRect>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <string>

class QFileDialog;

#include "components/form.h"
#include "components/native_hooks.h"

namespace tamwick::qt {

inline QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

inline TRect ToRect(const QRect& r) {
  return {r.x(), r.y(), r.width(), r.height()};
}

inline QRect ToQRect(const TRect& r) {
  return {r.Left, r.Top, r.Width, r.Height};
}

// The property of a control's widget that leads back to the control.
inline constexpr char kControlProperty[] = "tamwickControl";

// The control whose widget `widget` is, or null.
TControl* ControlOf(const QWidget* widget);

// The widget of the control `owner` of class W, answering the native interface I.
template <class W, class I>
class Widget : public W, public I {
 public:
  Widget(TControl& owner, QWidget* parent) : W(parent), owner_(owner) {
    this->setProperty(kControlProperty, QVariant::fromValue(static_cast<void*>(&owner)));
  }

  TRect Bounds() const override { return ToRect(this->geometry()); }
  void SetBounds(const TRect& bounds) override { this->setGeometry(ToQRect(bounds)); }
  int ClientWidth() const override { return this->width(); }
  int ClientHeight() const override { return this->height(); }
  bool Visible() const override { return this->isVisibleTo(this->window()); }
  bool Enabled() const override { return this->isEnabled(); }
  void SetEnabled(bool enabled) override { this->setEnabled(enabled); }
  void SetVisible(bool visible) override { this->setVisible(visible); }
  void SetFocus() override { this->setFocus(Qt::OtherFocusReason); }
  // The focus within its window, whether or not that window is the active one.
  bool HasFocus() const override { return this->window()->focusWidget() == this; }
  void SetAccessibleName(const std::string& name) override {
    this->setAccessibleName(QString::fromUtf8(name));
  }
  void Invalidate() override { this->update(); }

 protected:
  TControl& owner_;
};

// Space without modifiers: a focused button or check box keeps it from the form's short cuts,
// since it presses them.
inline bool KeptByButton(const QKeyEvent* event) {
  return event->key() == Qt::Key_Space && (event->modifiers() & ~Qt::KeypadModifier) == 0;
}

// The widget of `control`'s parent, where its own widget goes.
QWidget* ParentWidget(const TControl& control);

// A control's widget made by a maker: named after its row.
template <class T>
std::unique_ptr<T> Named(std::unique_ptr<T> widget, const TControlRow& row) {
  widget->setObjectName(QString::fromUtf8(row.Name));
  return widget;
}

// Qt's file dialog in its detailed view, sized for the font in use; for every file dialog here.
void ShowDetails(QFileDialog& dialog);
// A "caption|patterns|..." filter as Qt's name filters, each shown by its caption alone;
// `captions` gets the captions in the same order.
QStringList NameFilters(const std::string& filter, QStringList* captions = nullptr);

// Paints on a widget with `painter`, the bevels in the colours of `palette`.
class Canvas final : public native::Canvas {
 public:
  Canvas(QPainter& painter, const QPalette& palette) : painter_(painter), palette_(palette) {}
  void Fill(const TRect& area, TColor color) override {
    painter_.fillRect(ToQRect(area), QColor(color.Red, color.Green, color.Blue));
  }
  void CentredText(const std::string& text, const TRect& box, const TRect& clip,
                   TColor color) override {
    painter_.setClipRect(ToQRect(clip));
    painter_.setPen(QColor(color.Red, color.Green, color.Blue));
    painter_.drawText(ToQRect(box), Qt::AlignCenter, Text(text));
  }
  TColor Shadow() const override { return Of(palette_.color(QPalette::Dark)); }
  TColor Light() const override { return Of(palette_.color(QPalette::Light)); }

 private:
  static TColor Of(const QColor& c) {
    return {std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue())};
  }
  QPainter& painter_;
  const QPalette& palette_;
};

}  // namespace tamwick::qt
