// A date field that can also offer "no date": with the show-none flag set before the control is first
// shown, a check box beside the date lets the user leave the date empty.
#pragma once

#include <QWidget>

#include "wintypes.h"

class QCheckBox;
class QDateEdit;

constexpr DWORD GDT_VALID = 0;
constexpr DWORD GDT_NONE = 1;

class CDateCtrl : public QWidget {
  Q_OBJECT

 public:
  explicit CDateCtrl(QWidget* parent = nullptr);

  BOOL m_bShowNone = FALSE;

  // GDT_VALID with the date in *time (time of day zero), or GDT_NONE when the date is left empty.
  DWORD GetTime(SYSTEMTIME* time) const;
  // A date, or null for "no date" (only with the show-none check box). Impossible dates are refused.
  BOOL SetTime(const SYSTEMTIME* time);

  QCheckBox* NoneCheck() const { return check_; }
  QDateEdit* DateEdit() const { return edit_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QCheckBox* check_ = nullptr;
  QDateEdit* edit_ = nullptr;
  bool created_ = false;
};
