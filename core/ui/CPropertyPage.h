// A page of a TPropertySheet: a widget with a title and the page notifications of the sheet.
// Pages move their data between members and controls themselves (in OnSetActive / OnKillActive / OnOK).
#pragma once

#include <QWidget>

#include "wintypes.h"

class TPropertySheet;

class CPropertyPage : public QWidget {
  Q_OBJECT

 public:
  explicit CPropertyPage(const CString& title = CString(), QWidget* parent = nullptr);

  CString GetTitle() const { return title_; }
  void SetTitle(const CString& title) { title_ = title; }
  // The page's help flag (set or cleared by the sheet when the page is added).
  BOOL HasHelp() const { return hasHelp_; }
  void SetHasHelp(BOOL on) { hasHelp_ = on; }

  // The page was changed: the sheet's Apply button becomes usable.
  void SetModified(BOOL changed = TRUE);
  BOOL IsModified() const { return modified_; }
  TPropertySheet* GetSheet() const { return sheet_; }

  // The page becomes the active one; FALSE keeps the previous page.
  virtual BOOL OnSetActive() { return TRUE; }
  // The page stops being the active one (tab change, OK, Apply); FALSE keeps it active.
  virtual BOOL OnKillActive() { return TRUE; }
  // OK on the sheet, for every page that was shown.
  virtual void OnOK() {}
  // Cancel on the sheet, for every page that was shown.
  virtual void OnCancel() {}
  // Apply on the sheet; the default takes the changes as OK does. FALSE stops the apply.
  virtual BOOL OnApply() {
    OnOK();
    return TRUE;
  }

 private:
  friend class TPropertySheet;
  CString title_;
  BOOL hasHelp_ = FALSE;
  BOOL modified_ = FALSE;
  bool shown_ = false;
  TPropertySheet* sheet_ = nullptr;
};
