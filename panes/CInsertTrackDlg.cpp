/*
 * Lets the user choose a side and a project type, and hands both back through m_nSide and
 * m_pResult. Nothing is listed at construction: the first show tests both sides, settles on one
 * that has types and calls Fill, which a click on a side button calls again. Fill keeps shown_ and
 * the visible list in step, and accept turns the current row back into a type record through them.
 */
#include "CInsertTrackDlg.h"
#include "QtText.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "DialogTextIds.h"
#include "HtmlHelp.h"
#include "IconRegistry.h"
#include "NewTrackTypes.h"
#include "ProjectTypes.h"
#include "PaneTextIds.h"
#include "PlugMgr.h"
#include "ResStrings.h"
#include "TessaroDoc.h"

namespace {
}  // namespace

CInsertTrackDlg::CInsertTrackDlg(CTessaroDoc& doc, int beforePosition, int afterPosition, QWidget* parent)
    : QDialog(parent), doc_(doc), positions_{beforePosition, afterPosition} {
  setProperty(kHelpPageProperty, guide::kMainWindow);
  setObjectName("CInsertTrackDlg");
  setWindowTitle(Res(IDS_INSERT_TRACK_CAPTION));
  auto* layout = new QVBoxLayout(this);
  const UINT labels[2] = {IDS_INSERT_BEFORE, IDS_INSERT_AFTER};
  for (int side = 0; side < 2; ++side) {
    sides_[side] = new QRadioButton(Res(labels[side]), this);
    sides_[side]->setObjectName(side == 0 ? "before" : "after");
    // clicked comes from the user's action alone, so the setChecked in Fill does not lead back
    // here.
    connect(sides_[side], &QRadioButton::clicked, this, [this, side] { Fill(side); });
    layout->addWidget(sides_[side]);
  }
  list_ = new QListWidget(this);
  list_->setObjectName("types");
  list_->setIconSize(QSize(16, 16));
  layout->addWidget(list_, 1);
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(Res(kIdsButtonOk), QDialogButtonBox::AcceptRole);
  ok->setObjectName("ok");
  ok->setDefault(true);
  buttons->addButton(Res(kIdsButtonCancel), QDialogButtonBox::RejectRole)->setObjectName("cancel");
  connect(buttons, &QDialogButtonBox::accepted, this, &CInsertTrackDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CInsertTrackDlg::reject);
  layout->addWidget(buttons);
}

std::vector<ZEB_PLUGINFO*> CInsertTrackDlg::TypesFor(int side) const {
  std::vector<ZEB_PLUGINFO*> types;
  for (ZEB_PLUGINFO* type = GetProjectTypeList(); type; type = type->pNext)
    if (TypeFitsAt(doc_, type, positions_[side], nullptr, true)) types.push_back(type);
  return types;
}

// Row i of the list is shown_[i], which accept relies on, so both are replaced together. m_nSide
// follows at once and holds the side chosen when the dialog closes.
void CInsertTrackDlg::Fill(int side) {
  m_nSide = side;
  sides_[side]->setChecked(true);
  shown_ = TypesFor(side);
  list_->clear();
  for (ZEB_PLUGINFO* type : shown_)
    list_->addItem(new QListWidgetItem(IconRegistry::Get().TypeIcon(GetProjectTypeImage(type)),
                                       QString::fromUtf8(type->szDisplayName)));
  if (list_->count() > 0) list_->setCurrentRow(0);
}

void CInsertTrackDlg::showEvent(QShowEvent* event) {
  // Waiting for the first show lets the caller preset m_nSide after construction; a later show
  // keeps the side and the row as they are.
  if (!initialised_) {
    initialised_ = true;
    const bool offers[2] = {!TypesFor(0).empty(), !TypesFor(1).empty()};
    for (int side = 0; side < 2; ++side) sides_[side]->setEnabled(offers[side]);
    // A preset other than 0 counts as 1. With a preset of 1 and types on the "before" side alone,
    // side becomes 0 and Fill writes that to m_nSide. If neither side has types the list is empty,
    // and accept then refuses to close.
    int side = m_nSide == 0 ? 0 : 1;
    if (!offers[side]) side = 1 - side;
    Fill(side);
    list_->setFocus();
  }
  QDialog::showEvent(event);
}

void CInsertTrackDlg::accept() {
  const int row = list_->currentRow();
  if (row < 0 || size_t(row) >= shown_.size()) return;  // nothing focused: the dialog stays open
  // Points at the record in the type list, not at a copy, and is set before the base class ends
  // the dialog.
  m_pResult = shown_[size_t(row)];
  QDialog::accept();
}
