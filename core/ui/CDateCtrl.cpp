#include "CDateCtrl.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>

CDateCtrl::CDateCtrl(QWidget* parent) : QWidget(parent) {
  check_ = new QCheckBox(this);
  check_->setObjectName("none");
  check_->setChecked(true);
  check_->hide();
  edit_ = new QDateEdit(QDate::currentDate(), this);
  edit_->setObjectName("date");
  edit_->setCalendarPopup(true);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(check_);
  layout->addWidget(edit_, 1);
  connect(check_, &QCheckBox::toggled, edit_, &QWidget::setEnabled);
}

void CDateCtrl::showEvent(QShowEvent* event) {
  if (!created_) {
    created_ = true;
    check_->setVisible(m_bShowNone);
    if (!m_bShowNone) check_->setChecked(true);
  }
  QWidget::showEvent(event);
}

DWORD CDateCtrl::GetTime(SYSTEMTIME* time) const {
  if (m_bShowNone && !check_->isChecked()) return GDT_NONE;
  if (time) {
    const QDate d = edit_->date();
    *time = SYSTEMTIME{WORD(d.year()), WORD(d.month()), WORD(d.dayOfWeek() % 7), WORD(d.day()), 0, 0, 0, 0};
  }
  return GDT_VALID;
}

BOOL CDateCtrl::SetTime(const SYSTEMTIME* time) {
  if (!time) {
    if (!m_bShowNone) return FALSE;
    check_->setChecked(false);
    return TRUE;
  }
  const QDate d(time->wYear, time->wMonth, time->wDay);
  if (!d.isValid()) return FALSE;
  edit_->setDate(d);
  check_->setChecked(true);
  return TRUE;
}
