// "Resolve Conflict": walks the name-rule violations of the formatter's last layout, showing for each the
// property pages of the offending file or folder so that the user can rename it or change its attributes,
// and lets the user switch the name and nesting checks off. DoModal: IDOK when the list was walked to its
// end, IDCANCEL on Cancel, 0 when there was nothing to show.
#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "wintypes.h"

class CFsEntry;
class CPropertyPage;
class QLabel;
class QPushButton;
class QTextEdit;
class TPropertySheet;
struct VIOLATION;

class CResolveConflictDlg : public QDialog {
  Q_OBJECT

 public:
  enum : UINT { IDD = 216 };

  // head: the head record of the formatter's violation list (IsoFmtGetVolume); its next is the first
  // violation. Null: nothing to show.
  explicit CResolveConflictDlg(VIOLATION* head, QWidget* parent = nullptr);
  int DoModal();

  // The property pages of an entry, for its ISO 9660 or its Joliet node, the name page first (the
  // file-system editor installs DirPropertiesJoliet/DirProperties, FilePropertiesISO/FileProperties, …).
  using PageFactory = std::function<std::vector<CPropertyPage*>(CFsEntry* entry, BOOL joliet)>;
  static void SetPageFactory(PageFactory factory);

  VIOLATION* Current() const { return current_; }
  TPropertySheet* Sheet() const { return sheet_; }
  QTextEdit* TextField() const { return text_; }
  QPushButton* NextButton() const { return next_; }
  QPushButton* IgnoreButton() const { return ignore_; }
  QPushButton* CancelButton() const { return cancel_; }
  // Some entry's pages were applied: the caller marks its project changed and counts it again.
  bool EntriesChanged() const { return entriesChanged_; }

 public slots:
  void OnNext();
  void OnIgnore();
  void reject() override { done(IDCANCEL); }

 private:
  void Show(VIOLATION* violation);
  void GoOn();
  void RemovePages();

  VIOLATION* first_;
  VIOLATION* current_ = nullptr;
  QWidget* placeholder_ = nullptr;
  TPropertySheet* sheet_ = nullptr;
  QTextEdit* text_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* ignore_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool entriesChanged_ = false;
};
