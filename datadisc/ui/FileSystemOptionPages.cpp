/*
 * Three property pages that read their state when built and apply it in OnOK. The first two edit
 * the application settings through radio groups whose button index is the stored value. The
 * autorun page works on the job instead, and its modify button acts on the job at once, without
 * waiting for OK.
 */
#include "FileSystemOptionPages.h"
#include "QtText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "AppMessages.h"
#include "AppSettings.h"
#include "AutorunText.h"
#include "AutorunTextIds.h"
#include "MessageService.h"
#include "EditorTextIds.h"
#include "CCDJobFSys.h"
#include "ResStrings.h"

namespace {


// A radio group of count buttons with consecutive texts; value (-1 none) is checked.
QList<QRadioButton*> AddRadios(QWidget* owner, QVBoxLayout* into, UINT firstText, int count, int value) {
  // The index i links three things: the text firstText + i, the button's id and the setting's
  // value. With value 3 of 5, the button showing firstText + 3 is checked.
  auto* group = new QButtonGroup(owner);
  QList<QRadioButton*> buttons;
  for (int i = 0; i < count; ++i) {
    auto* b = new QRadioButton(Res(firstText + UINT(i)), owner);
    b->setChecked(i == value);
    group->addButton(b, i);
    into->addWidget(b);
    buttons << b;
  }
  return buttons;
}

// Returns -1 when nothing is checked. The OnOK methods then skip the write, so a stored value that
// matched no button is kept as it was.
int CheckedIndex(const QList<QRadioButton*>& buttons) {
  for (int i = 0; i < buttons.size(); ++i)
    if (buttons[i]->isChecked()) return i;
  return -1;
}

}  // namespace

FileSystemCheckingPage::FileSystemCheckingPage(bool projectNotEmpty, QWidget* parent)
    : CPropertyPage(LoadResString(IDS_ED_PAGE_CHECKING), parent) {
  auto* layout = new QVBoxLayout(this);
  auto* box = new QGroupBox(Res(IDS_ED_NAMES_GROUP), this);
  auto* inBox = new QVBoxLayout(box);
  names_ = AddRadios(box, inBox, IDS_ED_NAMES_ISO, 3, GetAppSettings().m_isoNames);
  // Disabled buttons keep their check mark, so OnOK still reads the level and writes the same
  // value back.
  for (QRadioButton* b : names_) b->setEnabled(!projectNotEmpty);
  layout->addWidget(box);
  depth_ = new QCheckBox(Res(IDS_ED_CHECK_DEPTH), this);
  depth_->setChecked(GetAppSettings().m_checkLevels);
  layout->addWidget(depth_);
  layout->addStretch();
}

void FileSystemCheckingPage::OnOK() {
  CAppSettings& s = GetAppSettings();
  if (const int level = CheckedIndex(names_); level >= 0) s.m_isoNames = level;
  s.m_checkLevels = depth_->isChecked() ? TRUE : FALSE;
  // Passes the new setting to the open volume as well, if there is one; otherwise its check level
  // would stay as before.
  if (VOLREC* v = GetFSysVolume()) v->checkLevel = BYTE(s.m_checkLevels ? 1 : 0);
}

FileSystemMultisessionPage::FileSystemMultisessionPage(QWidget* parent)
    : CPropertyPage(LoadResString(IDS_ED_PAGE_MULTISESSION), parent) {
  auto* layout = new QVBoxLayout(this);
  auto* header = new QLabel(Res(IDS_ED_MS_HEADER), this);
  header->setWordWrap(true);
  layout->addWidget(header);
  buttons_ = AddRadios(this, layout, IDS_ED_MS_REPLACE, 5, GetAppSettings().m_multisessionFileHandling);
  layout->addStretch();
}

void FileSystemMultisessionPage::OnOK() {
  if (const int value = CheckedIndex(buttons_); value >= 0) GetAppSettings().m_multisessionFileHandling = value;
}

IsoPropAutorun::IsoPropAutorun(CCDJobFSys& job, QWidget* parent)
    : CPropertyPage(LoadResString(IDS_AR_PAGE_PROGRAM), parent), job_(job) {
  auto* layout = new QVBoxLayout(this);
  generate_ = new QCheckBox(Res(IDS_AR_GENERATE), this);
  generate_->setChecked(job_.m_bAutorun);
  modify_ = new QPushButton(Res(IDS_AR_MODIFY), this);
  layout->addWidget(generate_);
  auto* row = new QHBoxLayout;
  row->addWidget(modify_);
  row->addStretch();
  layout->addLayout(row);
  layout->addStretch();
  // The clicked signal comes from the user only; setChecked in code does not raise it, so
  // unticking the box inside GenerateClicked does not call that method again.
  connect(generate_, &QCheckBox::clicked, this, [this] { GenerateClicked(); });
  connect(modify_, &QPushButton::clicked, this, [this] {
    job_.EditAutorun(nullptr, 1);
    // The editor may have switched autorun on in the job. The box follows, so OnOK finds no
    // difference and does not add it a second time.
    if (job_.m_bAutorun) generate_->setChecked(true);
  });
  // Called here so that the modify button matches the box from the start.
  OnSetActive();
}

BOOL IsoPropAutorun::OnSetActive() {
  modify_->setEnabled(generate_->isChecked());
  return TRUE;
}

// A tick is taken back when the user's own autorun file exists. The button is updated last, so it
// follows the corrected state of the box.
void IsoPropAutorun::GenerateClicked() {
  if (generate_->isChecked() && job_.FindUserAutorunFile()) {
    generate_->setChecked(false);
    GetMessageService().Show({LoadResString(IDS_AR_USER_FILE), GetAppName(), MB_OK | MB_ICONEXCLAMATION});
  }
  modify_->setEnabled(generate_->isChecked());
}

void IsoPropAutorun::OnOK() {
  const bool on = generate_->isChecked();
  // Only a change against the job's present state does anything, so pressing OK on an untouched
  // page leaves the project alone.
  if (on == bool(job_.m_bAutorun)) return;
  if (!on) {
    job_.RemoveAutorunEntry(FALSE);
    return;
  }
  // Without text of its own yet, the file holds the section header alone.
  if (!job_.m_bAutorunContent) {
    CAutorunModel empty;
    job_.StoreAutorun(empty);
  } else {
    // Autorun text already exists in the job, so the entry is added without storing an empty model
    // over that text.
    job_.AddAutorunEntry();
  }
}
