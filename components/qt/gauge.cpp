#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QPainter>
#include <QString>

#include "components/gauge.h"
#include "components/qt/widgets.h"

namespace tamwick::qt {
namespace {

class Gauge : public Widget<QWidget, native::Gauge> {
 public:
  Gauge(TCGauge& gauge, QWidget* parent) : Widget(gauge, parent), gauge_(gauge) {
    // Every pixel is painted by paintEvent; nothing needs to be cleared first.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

  const TCGauge& Component() const { return gauge_; }

  // A change a person can see is told to screen readers too, as often: once per whole percent.
  void ValueChanged() override {
    repaint();
    if (QAccessible::isActive()) {
      QAccessibleValueChangeEvent event(this, gauge_.Progress());
      QAccessible::updateAccessibility(&event);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    Canvas canvas(painter, palette());
    gauge_.Paint(canvas, width(), height());
  }

 private:
  TCGauge& gauge_;
};

// Screen readers see the gauge as a progress bar: its range and position as its value, the
// percentage it shows as its text.
class GaugeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit GaugeAccessible(Gauge* gauge) : QAccessibleWidget(gauge, QAccessible::ProgressBar) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return Text(Component().PercentText());
    return QAccessibleWidget::text(kind);
  }

  QVariant currentValue() const override { return Component().Progress(); }
  void setCurrentValue(const QVariant&) override {}  // shown, not set, by the user
  QVariant maximumValue() const override { return Component().MaxValue(); }
  QVariant minimumValue() const override { return Component().MinValue(); }
  QVariant minimumStepSize() const override { return 0; }

 private:
  const TCGauge& Component() const { return static_cast<const Gauge*>(widget())->Component(); }
};

QAccessibleInterface* MakeGaugeAccessible(const QString&, QObject* object) {
  if (auto* gauge = dynamic_cast<Gauge*>(object)) return new GaugeAccessible(gauge);
  return nullptr;
}

}  // namespace
}  // namespace tamwick::qt

namespace tamwick::native {

std::unique_ptr<Gauge> MakeGauge(TCGauge& gauge, const TControlRow& row) {
  static const bool accessible = (QAccessible::installFactory(qt::MakeGaugeAccessible), true);
  (void)accessible;
  return qt::Named(std::make_unique<qt::Gauge>(gauge, qt::ParentWidget(gauge)), row);
}

}  // namespace tamwick::native
