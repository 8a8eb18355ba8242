/*
 * Arrow steps are worked out from the typed text, and the new value reaches the field through
 * valueChanged.
 */
#include "BuddySpin.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <algorithm>

BuddySpin::BuddySpin(QLineEdit* buddy, QWidget* parent) : QSpinBox(parent), buddy_(buddy) {
  setFocusPolicy(Qt::NoFocus);
  lineEdit()->hide();
  connect(this, &QSpinBox::valueChanged, buddy_, [this](int v) { buddy_->setText(QString::number(v)); });
}

void BuddySpin::stepBy(int steps) {
  bool ok = false;
  const qlonglong typed = buddy_->text().trimmed().toLongLong(&ok);
  if (ok) {
    // Signals stay blocked while the typed number is taken over, so the field is rewritten by the
    // step alone.
    const bool blocked = blockSignals(true);
    setValue(int(std::clamp<qlonglong>(typed, minimum(), maximum())));
    blockSignals(blocked);
  }
  QSpinBox::stepBy(steps);
}

QSize BuddySpin::sizeHint() const {
  QStyleOptionSpinBox option;
  initStyleOption(&option);
  const QSize full = QSpinBox::sizeHint();
  option.rect = QRect(QPoint(0, 0), full);
  // With a full width of 60, arrows from 42 and a frame of 2, 20 remains.
  const QRect up = style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, this);
  return {full.width() - up.left() + style()->pixelMetric(QStyle::PM_SpinBoxFrameWidth, &option, this), full.height()};
}
