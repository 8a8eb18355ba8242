/*
 * Leads the user through a linked list of name violations, one at a time. Show displays the
 * current record with property pages built by the installed factory; OnNext applies those pages,
 * OnIgnore offers to turn the violated check off, and both pass on to GoOn for the next record to
 * show. The list belongs to the caller and has to outlive the dialog, which keeps plain pointers
 * into it.
 */
#include "ResolveConflictDlg.h"
#include "QtText.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "AppSettings.h"
#include "CPropertyPage.h"
#include "FsEntry.h"
#include "FsTreeTextIds.h"
#include "HtmlHelp.h"
#include "NameConflicts.h"
#include "NameRules.h"
#include "ResStrings.h"
#include "TPropertySheet.h"
#include "lumvol.h"

namespace {

CResolveConflictDlg::PageFactory& Factory() {
  // Built on first use, so it is ready whenever SetPageFactory is called. It stays empty until
  // then, and Show then adds no pages.
  static CResolveConflictDlg::PageFactory factory;
  return factory;
}

// Names that are not unique are shown too: they can only be settled by a rename.
bool Shown(const VIOLATION* v) {
  // The settings are read on every call, so a check switched off during the walk hides the later
  // violations of its kind.
  return v->code == ISOV_NOT_UNIQUE || (v->code == ISOV_DEPTH && GetAppSettings().m_checkLevels) ||
         (v->code == ISOV_NAME && GetAppSettings().m_checkFilenames);
}

// Links the entry where it passes its folder's filters and unlinks it where it fails (a folder passes).
void FollowFilters(CFsEntry* entry) {
  CFsDirEntry* folder = entry->GetParent();
  // An entry without a parent folder has no filters to pass, so its links stay as they are.
  if (!folder) return;
  const bool passes = entry->IsDirectory() || PassesFilters(folder, entry);
  // The ISO and Joliet trees are settled separately. A file linked in both that now carries
  // FSE_NOJOLIET loses its Joliet link, while its ISO link stays if the filters pass.
  for (BOOL joliet : {FALSE, TRUE}) {
    const DWORD excluded = joliet ? FSE_NOJOLIET : FSE_NOISO;
    const DWORD linked = joliet ? FSE_JOLIETLINKED : FSE_ISOLINKED;
    // An entry belongs in a tree only if its folder is linked there; the root counts as linked
    // without the flag.
    const bool should = (folder->IsRoot() || folder->TestFlags(linked)) && !entry->TestFlags(excluded);
    if (passes && should && !entry->TestFlags(linked))
      entry->Link(joliet ? FSL_JOLIET : FSL_ISO);
    else if (entry->TestFlags(linked) && (!passes || !should))
      entry->Unlink(joliet ? FSU_JOLIET : FSU_ISO);
  }
}
}  // namespace

void CResolveConflictDlg::SetPageFactory(PageFactory factory) { Factory() = std::move(factory); }

CResolveConflictDlg::CResolveConflictDlg(VIOLATION* head, QWidget* parent)
    : QDialog(parent), first_(head ? head->next : nullptr) {
  setProperty(kHelpPageProperty, guide::kDataDisc);
  setWindowTitle(Res(kIdsResolveCaption));
  auto* top = new QVBoxLayout(this);
  placeholder_ = new QWidget(this);
  placeholder_->setMinimumSize(360, 240);
  new QVBoxLayout(placeholder_);
  placeholder_->layout()->setContentsMargins(0, 0, 0, 0);
  top->addWidget(placeholder_, 1);
  text_ = new QTextEdit(this);
  text_->setReadOnly(true);
  text_->setMaximumHeight(60);
  top->addWidget(text_);
  auto* row = new QHBoxLayout;
  next_ = new QPushButton(Res(kIdsResolveNext), this);
  ignore_ = new QPushButton(Res(kIdsResolveIgnore), this);
  cancel_ = new QPushButton(Res(kIdsResolveCancel), this);
  row->addStretch(1);
  for (QPushButton* b : {next_, ignore_, cancel_}) {
    // With auto-default on, whichever of these buttons had the focus would take the Enter key;
    // this keeps it with Next.
    b->setAutoDefault(false);
    row->addWidget(b);
  }
  next_->setDefault(true);
  top->addLayout(row);
  connect(next_, &QPushButton::clicked, this, &CResolveConflictDlg::OnNext);
  connect(ignore_, &QPushButton::clicked, this, &CResolveConflictDlg::OnIgnore);
  connect(cancel_, &QPushButton::clicked, this, &CResolveConflictDlg::reject);
}

int CResolveConflictDlg::DoModal() {
  if (!first_ || !first_->node) return 0;
  Show(first_);
  return exec();
}

void CResolveConflictDlg::RemovePages() {
  // Deleting the sheet also takes it out of the placeholder's layout, so Show can put a new one in
  // its place. Without a sheet this does nothing.
  delete sheet_;
  sheet_ = nullptr;
}

void CResolveConflictDlg::Show(VIOLATION* violation) {
  current_ = violation;
  next_->setText(Res(violation->next ? kIdsResolveNext : kIdsResolveOk));
  RemovePages();
  sheet_ = new TPropertySheet(CString(), placeholder_);
  sheet_->SetEmbedded(TRUE);
  sheet_->SetButtonsShown(FALSE);  // the dialog's own Next, Ignore and Cancel stand for them
  // Makes the sheet an ordinary child widget instead of a window of its own. Changing the window
  // flags hides a widget, hence the show() further down.
  sheet_->setWindowFlags(Qt::Widget);
  placeholder_->layout()->addWidget(sheet_);
  auto* entry = violation->node ? static_cast<CFsEntry*>(violation->node->owner) : nullptr;
  if (entry && Factory()) {
    // The violating node tells which of the entry's two names is at fault, and so which set of
    // pages the factory builds.
    const BOOL joliet = (violation->node->flags & FTE_JOLIET) != 0;
    for (CPropertyPage* page : Factory()(entry, joliet)) sheet_->AddPage(page);
    if (sheet_->GetPageCount()) sheet_->SetActivePage(0);
  }
  sheet_->show();
  // Ignore works by turning a check off, and a name that is not unique has no such check.
  ignore_->setEnabled(violation->code == ISOV_NAME || violation->code == ISOV_DEPTH);
  CString text;
  ViolationText(violation, text);
  text_->setPlainText(QString::fromStdString(text));
}

void CResolveConflictDlg::OnNext() {
  if (!current_) return;
  if (sheet_) {
    for (int i = 0; i < sheet_->GetPageCount(); ++i) sheet_->GetPage(i)->OnOK();
  }
  // Has to follow the OnOK calls, since the pages may have changed the attributes that decide
  // whether the entry is linked.
  if (current_->node && current_->node->owner) FollowFilters(static_cast<CFsEntry*>(current_->node->owner));
  // Set on every Next, whether or not the user edited anything.
  entriesChanged_ = true;
  GoOn();
}

void CResolveConflictDlg::OnIgnore() {
  if (!current_) return;
  if (current_->code == ISOV_NAME)
    AskTurnOffCheck(FALSE);
  else if (current_->code == ISOV_DEPTH)
    AskTurnOffCheck(TRUE);
  GoOn();
}

// Needs a current record, which both callers check first. With the name check off, a name
// violation followed by one that is not unique is passed over and the second is shown.
void CResolveConflictDlg::GoOn() {
  // Bounded by the list; a record without node cannot be shown.
  VIOLATION* v = current_->next;
  while (v && !(Shown(v) && v->node)) v = v->next;
  if (v) {
    Show(v);
    return;
  }
  RemovePages();
  // Cleared so that a further call of OnNext or OnIgnore returns at once.
  current_ = nullptr;
  done(IDOK);
}
