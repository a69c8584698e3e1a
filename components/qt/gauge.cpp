#include "components/gauge.h"

#include <QPainter>
#include <QString>
#include <cmath>
#include <limits>

namespace tamwick {

namespace {

EGaugeRangeError RangeError(int low, int high) {
  return EGaugeRangeError(
      QString("Value must be between %1 and %2").arg(low).arg(high).toStdString());
}

}  // namespace

TCGauge::TCGauge(QWidget* parent) : QWidget(parent) {
  // Every pixel is painted by paintEvent; nothing needs to be cleared first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TCGauge::SetMinValue(int value) {
  if (value == minValue_) return;
  if (value > maxValue_) throw RangeError(std::numeric_limits<int>::min(), maxValue_ - 1);
  if (value == maxValue_) return;
  minValue_ = value;
  if (progress_ < value) progress_ = value;
  repaint();
}

void TCGauge::SetMaxValue(int value) {
  if (value == maxValue_) return;
  if (value < minValue_) throw RangeError(minValue_ + 1, std::numeric_limits<int>::max());
  if (value == minValue_) return;
  maxValue_ = value;
  if (progress_ > value) progress_ = value;
  repaint();
}

void TCGauge::SetProgress(int value) {
  const int before = PercentDone();
  if (value < minValue_) value = minValue_;
  if (value > maxValue_) value = maxValue_;
  if (value == progress_) return;
  progress_ = value;
  if (PercentDone() != before) repaint();
}

int TCGauge::PercentDone() const {
  if (maxValue_ == minValue_) return 0;
  // In double: the differences of two 32-bit values do not fit in an int.
  const double done = double(progress_) - double(minValue_);
  const double range = double(maxValue_) - double(minValue_);
  return int(std::floor(done * 100.0 / range));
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
