#include "components/gauge.h"

#include <QPainter>
#include <QString>

namespace tamwick {

TCGauge::TCGauge(QWidget* parent) : QWidget(parent) {
  // Every pixel is painted by paintEvent; nothing needs to be cleared first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TCGauge::SetMinValue(int value) {
  if (range_.SetMinValue(value)) repaint();
}

void TCGauge::SetMaxValue(int value) {
  if (range_.SetMaxValue(value)) repaint();
}

void TCGauge::SetProgress(int value) {
  if (range_.SetProgress(value)) repaint();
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
