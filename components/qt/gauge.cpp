#include "components/gauge.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QPainter>
#include <QString>

namespace tamwick {
namespace {

// Screen readers see the gauge as a progress bar: its range and position as its value, the
// percentage it shows as its text.
class GaugeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit GaugeAccessible(TCGauge* gauge) : QAccessibleWidget(gauge, QAccessible::ProgressBar) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return QString::number(Gauge()->PercentDone()) + '%';
    return QAccessibleWidget::text(kind);
  }

  QVariant currentValue() const override { return Gauge()->Progress(); }
  void setCurrentValue(const QVariant&) override {}  // shown, not set, by the user
  QVariant maximumValue() const override { return Gauge()->MaxValue(); }
  QVariant minimumValue() const override { return Gauge()->MinValue(); }
  QVariant minimumStepSize() const override { return 0; }

 private:
  const TCGauge* Gauge() const { return static_cast<const TCGauge*>(widget()); }
};

QAccessibleInterface* MakeGaugeAccessible(const QString& className, QObject* object) {
  if (className == QLatin1String(TCGauge::staticMetaObject.className()))
    if (auto* gauge = qobject_cast<TCGauge*>(object)) return new GaugeAccessible(gauge);
  return nullptr;
}

}  // namespace

TCGauge::TCGauge(QWidget* parent) : QWidget(parent) {
  static const bool accessible = (QAccessible::installFactory(MakeGaugeAccessible), true);
  (void)accessible;
  // Every pixel is painted by paintEvent; nothing needs to be cleared first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// A change a person can see is told to screen readers too, as often: once per whole percent.
void TCGauge::Changed() {
  repaint();
  if (QAccessible::isActive()) {
    QAccessibleValueChangeEvent event(this, range_.Progress());
    QAccessible::updateAccessibility(&event);
  }
}

void TCGauge::SetMinValue(int value) {
  if (range_.SetMinValue(value)) Changed();
}

void TCGauge::SetMaxValue(int value) {
  if (range_.SetMaxValue(value)) Changed();
}

void TCGauge::SetProgress(int value) {
  if (range_.SetProgress(value)) Changed();
}

void TCGauge::SetForeColor(const TColor& color) {
  foreColor_ = color;
  update();
}

void TCGauge::SetBackColor(const TColor& color) {
  backColor_ = color;
  update();
}

void TCGauge::SetShowText(bool show) {
  showText_ = show;
  update();
}

void TCGauge::paintEvent(QPaintEvent*) {
  const int percent = PercentDone();
  const QRect whole = rect();
  const QRect filled(0, 0, int(qint64(whole.width()) * percent / 100), whole.height());
  const QRect empty(filled.width(), 0, whole.width() - filled.width(), whole.height());

  const QColor fore(foreColor_.Red, foreColor_.Green, foreColor_.Blue);
  const QColor back(backColor_.Red, backColor_.Green, backColor_.Blue);
  QPainter painter(this);
  painter.fillRect(filled, fore);
  painter.fillRect(empty, back);
  if (!showText_) return;

  // The text swaps the two colours where it crosses the filled part, so it reads on both.
  const QString text = QString::number(percent) + '%';
  painter.setClipRect(empty);
  painter.setPen(fore);
  painter.drawText(whole, Qt::AlignCenter, text);
  painter.setClipRect(filled);
  painter.setPen(back);
  painter.drawText(whole, Qt::AlignCenter, text);
}

}  // namespace tamwick
