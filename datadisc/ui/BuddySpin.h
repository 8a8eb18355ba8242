// The arrows beside a number field: each step starts from the value typed in the field (brought into the
// arrows' range) and writes the new value there; the control is no wider than its arrows and takes no focus.
// The field keeps what was typed, so a dialog can check the typed text against its range on OK.
#pragma once

#include <QSpinBox>

class QLineEdit;

class BuddySpin : public QSpinBox {
 public:
  BuddySpin(QLineEdit* buddy, QWidget* parent);
  void stepBy(int steps) override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  // Both arrows work: the typed value, not the arrows' own, decides where a step goes.
  StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }

 private:
  QLineEdit* buddy_;
};
