/*
 * Keeps a page's changed flag and notifies the sheet, if there is one.
 */
#include "CPropertyPage.h"

#include "TPropertySheet.h"

CPropertyPage::CPropertyPage(const CString& title, QWidget* parent) : QWidget(parent), title_(title) {}

void CPropertyPage::SetModified(BOOL changed) {
  modified_ = changed;
  if (sheet_) sheet_->OnPageModified();
}
