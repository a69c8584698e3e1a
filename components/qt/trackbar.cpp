/*
 * Puts a check box and a horizontal slider on Qt widgets, passing the user's changes to the
 * controls while values set by the program go in without a report back.
 */
#include <QCheckBox>
#include <QKeyEvent>
#include <QSlider>

#include "components/check_box.h"
#include "components/qt/widgets.h"
#include "components/trackbar.h"

namespace tamwick::qt {
namespace {

// ---- TCheckBox

class CheckBox : public Widget<QCheckBox, native::CheckBox> {
 public:
  CheckBox(TCheckBox& box, QWidget* parent, const TControlRow& row) : Widget(box, parent) {
    setText(Text(row.Caption).replace(u'&', QStringLiteral("&&")));
    setFocusPolicy(Qt::StrongFocus);
    // Qt emits clicked for the user's action but not for setChecked, so SetChecked needs no guard
    // like the slider's.
    connect(this, &QAbstractButton::clicked, this, [&box](bool checked) { box.Toggled(checked); });
  }
  void SetChecked(bool checked) override { setChecked(checked); }

 protected:
  bool event(QEvent* event) override {
    // Accepting the override makes Qt deliver the key to the box as a plain key press instead of
    // firing a shortcut bound to it.
    if (event->type() == QEvent::ShortcutOverride && KeptByButton(static_cast<QKeyEvent*>(event))) {
      event->accept();
      return true;
    }
    return QCheckBox::event(event);
  }
};

// ---- TTrackBar

class TrackBar : public Widget<QSlider, native::TrackBar> {
 public:
  TrackBar(TTrackBar& bar, QWidget* parent) : Widget(bar, parent) {
    setOrientation(Qt::Horizontal);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractSlider::valueChanged, this, [this, &bar](int value) {
      if (!setting_) bar.Moved(value);
    });
  }
  void SetRange(int min, int max) override {
    // A new range can move the value: at 80, a range of 0 to 50 clamps it to 50 and emits
    // valueChanged, which the flag keeps from Moved.
    setting_ = true;
    setRange(min, max);
    setting_ = false;
  }
  // Not while the user holds the thumb: it stays under the mouse.
  void SetPosition(int position) override {
    // The skipped position is not stored; the slider follows the program again at the first call
    // after release.
    if (isSliderDown()) return;
    setting_ = true;
    setValue(position);
    setting_ = false;
  }
  void SetSteps(int line, int page) override {
    setSingleStep(line);
    setPageStep(page);
  }

 private:
  bool setting_ = false;  // the program moves it: no report
};

}  // namespace
}  // namespace tamwick::qt

namespace tamwick::native {

std::unique_ptr<CheckBox> MakeCheckBox(TCheckBox& box, const TControlRow& row) {
  return qt::Named(std::make_unique<qt::CheckBox>(box, qt::ParentWidget(box), row), row);
}

std::unique_ptr<TrackBar> MakeTrackBar(TTrackBar& bar, const TControlRow& row) {
  return qt::Named(std::make_unique<qt::TrackBar>(bar, qt::ParentWidget(bar)), row);
}

}  // namespace tamwick::native
