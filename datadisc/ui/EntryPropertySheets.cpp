#include "EntryPropertySheets.h"
#include "HfsProperties.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QLineEdit>

#include "AppSettings.h"
#include "CCDJobFSys.h"
#include "EditorTextIds.h"
#include "FSysEditing.h"
#include "FileSystemOptionPages.h"
#include "FsEntry.h"
#include "FsTreeTextIds.h"
#include "AppMessages.h"
#include "MessageService.h"
#include "NameRules.h"
#include "PlaceProperties.h"
#include "ResStrings.h"
#include "TPropertySheet.h"
#include "TextConvert.h"

namespace {

QString Res(UINT id) { return QString::fromStdString(LoadResString(id)); }

// Three states over the entries: all set, none set, or mixed.
Qt::CheckState StateOf(const std::vector<CFsEntry*>& entries, const std::function<bool(const CFsEntry*)>& test) {
  size_t set = 0;
  for (const CFsEntry* e : entries) set += test(e) ? 1 : 0;
  return set == 0 ? Qt::Unchecked : set == entries.size() ? Qt::Checked : Qt::PartiallyChecked;
}

QCheckBox* TriBox(UINT text, Qt::CheckState state, QWidget* parent) {
  auto* box = new QCheckBox(Res(text), parent);
  box->setTristate(state == Qt::PartiallyChecked);
  box->setCheckState(state);
  return box;
}

}  // namespace

EntryCommonPage::EntryCommonPage(std::vector<CFsEntry*> entries, QWidget* parent)
    : CPropertyPage(LoadResString(IDS_ED_PAGE_COMMON), parent), entries_(std::move(entries)) {
  auto* form = new QFormLayout(this);
  noIso_ = TriBox(IDS_ED_FIELD_NO_ISO, StateOf(entries_, [](const CFsEntry* e) { return e->TestFlags(FSE_NOISO); }), this);
  noJoliet_ =
      TriBox(IDS_ED_FIELD_NO_JOLIET, StateOf(entries_, [](const CFsEntry* e) { return e->TestFlags(FSE_NOJOLIET); }), this);
  form->addRow(noIso_);
  form->addRow(noJoliet_);
  // An entry can leave one file system, never both.
  connect(noIso_, &QCheckBox::stateChanged, this, [this](int s) {
    if (s == Qt::Checked) noJoliet_->setCheckState(Qt::Unchecked);
  });
  connect(noJoliet_, &QCheckBox::stateChanged, this, [this](int s) {
    if (s == Qt::Checked) noIso_->setCheckState(Qt::Unchecked);
  });
  bool locked = false;
  for (CFsEntry* e : entries_) locked = locked || IsLockedEntry(e);
  setEnabled(!locked);
}

void EntryCommonPage::OnOK() {
  for (CFsEntry* e : entries_) {
    if (IsLockedEntry(e)) continue;  // plug-in entries keep their layout
    if (noIso_->checkState() != Qt::PartiallyChecked) {
      if (noIso_->isChecked()) e->SetFlags(FSE_NOISO);
      else e->ClearFlags(FSE_NOISO);
    }
    if (noJoliet_->checkState() != Qt::PartiallyChecked) {
      if (noJoliet_->isChecked()) e->SetFlags(FSE_NOJOLIET);
      else e->ClearFlags(FSE_NOJOLIET);
    }
  }
}

EntryNamesPage::EntryNamesPage(std::vector<CFsEntry*> entries, bool joliet, QWidget* parent)
    : CPropertyPage(LoadResString(joliet ? IDS_ED_PAGE_JOLIET : IDS_ED_PAGE_ISO), parent),
      entries_(std::move(entries)),
      joliet_(joliet) {
  auto* form = new QFormLayout(this);
  name_ = new QLineEdit(this);
  const bool one = entries_.size() == 1;
  const bool folder = one && entries_[0]->IsDirectory();
  if (one) originalName_ = joliet_ ? entries_[0]->GetJolietName() : entries_[0]->GetIsoName();
  name_->setText(QString::fromStdString(originalName_));
  name_->setMaxLength(joliet_ ? 64 : GetMaxNameLength(folder));
  name_->setEnabled(one);
  form->addRow(Res(IDS_ED_FIELD_NAME), name_);
  // The date of the first entry; "none" when the entries' dates differ.
  FsDateTime first;
  bool same = !entries_.empty() && entries_[0]->GetDate(first, joliet_) && first.valid;
  for (const CFsEntry* e : entries_) {
    FsDateTime d;
    same = same && e->GetDate(d, joliet_) && d.Serial() == first.Serial();
  }
  hasDate_ = new QCheckBox(Res(IDS_ED_FIELD_DATE), this);
  date_ = new QDateTimeEdit(this);
  date_->setDisplayFormat("yyyy-MM-dd HH:mm:ss");
  date_->setMinimumDateTime(QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
  date_->setMaximumDateTime(QDateTime(QDate(2155, 12, 31), QTime(23, 59, 59)));
  if (same) date_->setDateTime(QDateTime(QDate(first.year, first.month, first.day), QTime(first.hour, first.minute, first.second)));
  hasDate_->setChecked(same);
  date_->setEnabled(same);
  connect(hasDate_, &QCheckBox::toggled, date_, &QWidget::setEnabled);
  form->addRow(hasDate_, date_);
  hidden_ = TriBox(IDS_ED_FIELD_HIDDEN, StateOf(entries_, [j = joliet_](const CFsEntry* e) { return e->IsHidden(j); }), this);
  form->addRow(hidden_);
  if (entries_.size() == 1 && entries_[0]->GetParent()) {
    CString path;
    if (joliet_) entries_[0]->GetParent()->GetJolietPath(path);
    else entries_[0]->GetParent()->GetIsoPath(path);
    if (path.rfind("\\\\", 0) == 0) path.erase(0, 1);  // the root's own name is the separator
    form->addRow(Res(IDS_ED_FIELD_PATH), new QLineEdit(QString::fromStdString(path), this));
  }
  bool locked = false;
  for (CFsEntry* e : entries_) locked = locked || IsLockedEntry(e);
  setEnabled(!locked);
}

bool EntryNamesPage::NameRefused() {
  const CString text = name_->text().toStdString();
  if (entries_.size() != 1 || text == originalName_) return false;
  const bool folder = entries_[0]->IsDirectory();
  WORD check = joliet_ ? CheckJolietName(text.c_str()) : CheckIsoName(text.c_str(), nullptr, folder);
  if (!text.empty() && !IsNameViolation(check)) return false;
  GetMessageService().Show({LoadResString(kIdsConflictInvalidName), GetAppName(), MB_OK | MB_ICONEXCLAMATION});
  name_->setText(QString::fromStdString(originalName_));
  return true;
}

BOOL EntryNamesPage::OnKillActive() { return NameRefused() ? FALSE : TRUE; }

void EntryNamesPage::OnOK() {
  // The name is checked again here: OK may come straight from the field.
  if (!NameRefused() && entries_.size() == 1 && !IsLockedEntry(entries_[0])) {
    const CString text = name_->text().toStdString();
    CFsEntry* e = entries_[0];
    if (text != originalName_ && e->GetParent())
      e->GetParent()->RenameEntry(joliet_ ? nullptr : text.c_str(), joliet_ ? text.c_str() : nullptr, e->IsDirectory(), e);
  }
  const QDateTime when = date_->dateTime();
  const BYTE raw[6] = {BYTE(when.date().year() - 1900), BYTE(when.date().month()), BYTE(when.date().day()),
                       BYTE(when.time().hour()), BYTE(when.time().minute()), BYTE(when.time().second())};
  for (CFsEntry* e : entries_) {
    if (IsLockedEntry(e)) continue;
    if (hasDate_->isChecked()) e->SetRawDate(raw, joliet_);
    if (hidden_->checkState() != Qt::PartiallyChecked) e->SetHidden(hidden_->isChecked(), joliet_);
  }
}

VolumeDescriptorPage::VolumeDescriptorPage(CCDJobFSys& job, bool joliet, QWidget* parent)
    : CPropertyPage(LoadResString(joliet ? IDS_ED_PAGE_JOLIET_VD : IDS_ED_PAGE_ISO_VD), parent),
      job_(job),
      joliet_(joliet) {
  auto* form = new QFormLayout(this);
  const UINT labels[5] = {IDS_ED_FIELD_VOLUME, IDS_ED_FIELD_SYSTEM, IDS_ED_FIELD_VOLUME_SET, IDS_ED_FIELD_PUBLISHER,
                          IDS_ED_FIELD_APPLICATION};
  VOLREC* v = GetFSysVolume();
  CString texts[5];
  if (v && joliet_) {
    const char16_t* wide[5] = {v->jVolumeId, v->jSystemId, v->jVolumeSetId, v->jPublisherId, v->jApplicationId};
    for (int i = 0; i < 5; ++i) texts[i] = WideToAnsi(wide[i]);
  } else if (v) {
    const char* oem[5] = {v->volumeId, v->systemId, v->volumeSetId, v->publisherId, v->applicationId};
    for (int i = 0; i < 5; ++i) texts[i] = OemToAnsi(oem[i]);
  }
  const int limits[2][5] = {{32, 32, 128, 128, 128}, {16, 16, 64, 64, 64}};
  for (int i = 0; i < 5; ++i) {
    fields_[i] = new QLineEdit(QString::fromStdString(texts[i]), this);
    fields_[i]->setMaxLength(limits[joliet_ ? 1 : 0][i]);
    form->addRow(Res(labels[i]), fields_[i]);
  }
  saveDefault_ = new QCheckBox(Res(IDS_ED_FIELD_SAVE_DEFAULT), this);
  form->addRow(saveDefault_);
}

void VolumeDescriptorPage::OnOK() {
  VOLREC* v = GetFSysVolume();
  if (!v) return;
  CString t[5];
  for (int i = 0; i < 5; ++i) t[i] = fields_[i]->text().toStdString();
  if (joliet_) {
    // The volume label keeps the Joliet label's rules.
    t[0] = MakeJolietVolumeLabel(t[0].c_str(), job_.m_bSpanning, job_.m_nDiscCount);
    char16_t* wide[5] = {v->jVolumeId, v->jSystemId, v->jVolumeSetId, v->jPublisherId, v->jApplicationId};
    const size_t sizes[5] = {17, 17, 65, 65, 65};
    for (int i = 0; i < 5; ++i) AnsiToWideBuf(t[i].c_str(), wide[i], sizes[i]);
  } else {
    char* oem[5] = {v->volumeId, v->systemId, v->volumeSetId, v->publisherId, v->applicationId};
    const size_t sizes[5] = {sizeof v->volumeId, sizeof v->systemId, sizeof v->volumeSetId, sizeof v->publisherId,
                             sizeof v->applicationId};
    for (int i = 0; i < 5; ++i) {
      const CString bytes = AnsiToOem(t[i]);
      std::fill(oem[i], oem[i] + sizes[i], 0);
      std::copy_n(bytes.begin(), std::min(bytes.size(), sizes[i] - 1), oem[i]);
    }
  }
  if (saveDefault_->isChecked()) {
    VolumeDescriptorTexts& d = joliet_ ? GetAppSettings().m_jolietVd : GetAppSettings().m_isoPvd;
    d.volumeId = t[0];
    d.systemId = t[1];
    d.volumeSetId = t[2];
    d.publisher = t[3];
    d.applicationId = t[4];
  }
}

FileSystemGeneralPage::FileSystemGeneralPage(CCDJobFSys& job, QWidget* parent)
    : CPropertyPage(LoadResString(IDS_ED_PAGE_GENERAL), parent), job_(job) {
  auto* form = new QFormLayout(this);
  const BOOL generate = GetAppSettings().m_generateJoliet && !job_.m_bJolietOffByOwner;
  generate_ = new QCheckBox(Res(IDS_ED_FIELD_GENERATE_JOLIET), this);
  generate_->setChecked(generate);
  generate_->setEnabled(!job_.m_bJolietOffByOwner && !job_.m_bOwnerLockJoliet);
  view_ = new QCheckBox(Res(IDS_ED_FIELD_VIEW_JOLIET), this);
  view_->setChecked(job_.m_bJolietView && generate);
  view_->setEnabled(generate);
  connect(generate_, &QCheckBox::toggled, this, [this](bool on) {
    view_->setEnabled(on);
    if (!on) view_->setChecked(false);
  });
  form->addRow(generate_);
  form->addRow(view_);
  confirmFolder_ = new QCheckBox(Res(IDS_ED_FIELD_CONFIRM_DIR), this);
  confirmFolder_->setChecked(GetAppSettings().m_confirmDirDelete);
  confirmFiles_ = new QCheckBox(Res(IDS_ED_FIELD_CONFIRM_FILES), this);
  confirmFiles_->setChecked(GetAppSettings().m_confirmFileDelete);
  form->addRow(confirmFolder_);
  form->addRow(confirmFiles_);
}

void FileSystemGeneralPage::OnOK() {
  CAppSettings& s = GetAppSettings();
  s.m_confirmDirDelete = confirmFolder_->isChecked() ? TRUE : FALSE;
  s.m_confirmFileDelete = confirmFiles_->isChecked() ? TRUE : FALSE;
  if (job_.m_bJolietOffByOwner) return;
  if (bool(s.m_generateJoliet) != generate_->isChecked()) {
    s.m_generateJoliet = generate_->isChecked();
    IsoFmtEnableJoliet(BYTE(s.m_generateJoliet ? 1 : 0));
  }
  const BOOL view = view_->isChecked() ? TRUE : FALSE;
  if (view != job_.m_bJolietView) {
    s.m_viewJoliet = view;
    job_.SetJolietView(view);
  }
}

namespace {

std::unique_ptr<TPropertySheet> NewSheet(UINT caption, QWidget* parent) {
  auto sheet = std::make_unique<TPropertySheet>(LoadResString(caption), parent);
  sheet->EnableHelp(FALSE);
  sheet->EnableApply(FALSE);
  return sheet;
}

}  // namespace

std::unique_ptr<TPropertySheet> MakeFolderPropertySheet(CCDJobFSys&, CFsDirEntry* folder, QWidget* parent) {
  auto sheet = NewSheet(IDS_ED_DIR_PROPERTIES, parent);
  sheet->AddPage(new EntryCommonPage({folder}));
  if (!(folder->TestFlags(FSE_NOISO) && folder->TestFlags(FSE_EXTERNAL)))
    sheet->AddPage(new EntryNamesPage({folder}, false));
  if (!(folder->TestFlags(FSE_NOJOLIET) && folder->TestFlags(FSE_EXTERNAL)))
    sheet->AddPage(new EntryNamesPage({folder}, true));
  if (!folder->TestFlags(FSE_EXTERNAL) && GetAppSettings().m_experience >= 10)
    sheet->AddPage(new PlaceProperties({folder}));
  return sheet;
}

std::unique_ptr<TPropertySheet> MakeFilePropertySheet(CCDJobFSys&, const std::vector<CFsEntry*>& entries,
                                                      QWidget* parent) {
  auto sheet = NewSheet(IDS_ED_FILE_PROPERTIES, parent);
  sheet->AddPage(new EntryCommonPage(entries));
  sheet->AddPage(new EntryNamesPage(entries, false));
  sheet->AddPage(new EntryNamesPage(entries, true));
  if (GetAppSettings().m_experience >= 10) sheet->AddPage(new PlaceProperties(entries));
  return sheet;
}

std::unique_ptr<TPropertySheet> MakeFileSystemPropertySheet(CCDJobFSys& job, QWidget* parent) {
  auto sheet = NewSheet(IDS_ED_FS_PROPERTIES, parent);
  sheet->AddPage(new FileSystemGeneralPage(job));
  const bool jolietGenerated = GetAppSettings().m_generateJoliet && !job.m_bJolietOffByOwner;
  const bool expert = GetAppSettings().m_experience >= 10;
  if (expert && (jolietGenerated || !job.m_bOwnerLockJoliet)) sheet->AddPage(new VolumeDescriptorPage(job, true));
  if (expert) sheet->AddPage(new VolumeDescriptorPage(job, false));
  sheet->AddPage(new FileSystemCheckingPage(!job.IsEmpty()));
  sheet->AddPage(new FileSystemMultisessionPage);
  if (job.m_bHfsAttached || job.m_wTypeCode == 8) sheet->AddPage(new HfsProperties(job));
  return sheet;
}

int RunFolderPropertySheet(CCDJobFSys& job, CFsDirEntry* folder, QWidget* parent) {
  return MakeFolderPropertySheet(job, folder, parent)->DoModal();
}

int RunFilePropertySheet(CCDJobFSys& job, const std::vector<CFsEntry*>& entries, QWidget* parent) {
  return MakeFilePropertySheet(job, entries, parent)->DoModal();
}

int RunFileSystemPropertySheet(CCDJobFSys& job, QWidget* parent) {
  return MakeFileSystemPropertySheet(job, parent)->DoModal();
}
