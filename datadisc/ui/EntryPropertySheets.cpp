/*
 * Builds modal sheets that edit disc entries, volume texts and file-system switches. Each Make
 * function assembles the pages, and the matching Run function shows the sheet and returns its
 * result. The pages defined here load stored values in their constructors, hold the user's changes
 * in the controls and write them back in OnOK; folder filters are the exception, applied as soon
 * as their own dialog is accepted. The entry pages work through raw pointers, so the entries must
 * outlive the sheet. The two volume pages can be linked as partners to copy texts between them.
 */
#include "EntryPropertySheets.h"
#include "QtText.h"
#include "HfsProperties.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <string>

#include "AppSettings.h"
#include "AutorunTextIds.h"
#include "CFilterEdit.h"
#include "CCDJobFSys.h"
#include "EditorTextIds.h"
#include "FSysEditing.h"
#include "EntryNameField.h"
#include "FileSystemOptionPages.h"
#include "FilterDlg.h"
#include "HostCallbacks.h"
#include "FsEntry.h"
#include "FsTreeTextIds.h"
#include "AppMessages.h"
#include "HtmlHelp.h"
#include "MessageService.h"
#include "NameRules.h"
#include "PlaceProperties.h"
#include "ResStrings.h"
#include "SelectFileDlg.h"
#include "TPropertySheet.h"
#include "SplitExtent.h"
#include "TextConvert.h"
#include "TextFormat.h"
#include "WriteJob.h"

namespace {


// Three states over the entries: all set, none set, or mixed.
Qt::CheckState StateOf(const std::vector<CFsEntry*>& entries, const std::function<bool(const CFsEntry*)>& test) {
  // With two of three entries set the answer is PartiallyChecked. The test for zero comes first,
  // so an empty list counts as Unchecked and not as all set.
  size_t set = 0;
  for (const CFsEntry* e : entries) set += test(e) ? 1 : 0;
  return set == 0 ? Qt::Unchecked : set == entries.size() ? Qt::Checked : Qt::PartiallyChecked;
}

QLineEdit* ReadOnlyField(QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setReadOnly(true);
  return field;
}

// Where a file's data comes from: the origin and the source's name, as one path.
CString OriginOf(const CFsFileEntry& file) {
  CString text = file.GetOriginText();
  // Exactly one slash joins the parts: "/data" and "a.txt" give "/data/a.txt". An empty origin
  // adds none, so the name stands alone. Slashes left at the end by an empty name are dropped, but
  // a lone "/" stays.
  if (!text.empty() && text.back() != '/') text += '/';
  text += file.GetSourceName(FALSE);
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

CString FileDiscText(const CFsEntry* entry, int discCount) {
  // Folders have no disc of their own and give an empty text. The test must come before the cast,
  // which is valid for files only.
  if (entry->IsDirectory()) return CString();
  const auto* file = static_cast<const CFsFileEntry*>(entry);
  if (const SPLIT_EXTENT* first = file->GetSplitExtents()) {
    const SPLIT_EXTENT* last = first;
    // The walk stops on the last extent, not behind it, because its disc number is needed. Extents
    // on discs 2, 3 and 4 give 3 parts, first disc 2, last disc 4.
    int parts = 1;
    for (; last->next; last = last->next) ++parts;
    return FormatWriteText(LoadResString(IDS_ED_DISC_PARTS),
                           {std::to_string(parts), std::to_string(first->discNumber), std::to_string(last->discNumber)});
  }
  // Only the low byte of the stored number is the disc shown: 0x0102 reads as disc 2.
  return FormatWriteText(LoadResString(IDS_ED_DISC_OF),
                         {std::to_string(file->GetDiscNumber() & 0xFF), std::to_string(discCount)});
}

EntryCommonPage::EntryCommonPage(CCDJobFSys& job, std::vector<CFsEntry*> entries, QWidget* parent)
    : CPropertyPage(LoadResString(IDS_ED_PAGE_COMMON), parent), job_(job), entries_(std::move(entries)) {
  auto* form = new QFormLayout(this);
  // The folder layout is for exactly one directory. Any other selection gets the source and size
  // fields, and the members that were not created stay null, so users of the accessors must expect
  // that.
  const bool folder = entries_.size() == 1 && entries_[0]->IsDirectory();
  if (!folder) {
    origin_ = ReadOnlyField(this);
    size_ = ReadOnlyField(this);
    form->addRow(Res(IDS_ED_FIELD_SOURCE), origin_);
    form->addRow(Res(IDS_ED_FIELD_SIZE), size_);
    if (entries_.size() == 1) {
      origin_->setText(QString::fromStdString(OriginOf(*static_cast<CFsFileEntry*>(entries_[0]))));
      CString size;
      size_->setText(QString::fromStdString(FormatByteSize(entries_[0]->GetLinkedSize64(), size, FBS_WITH_BYTES)));
    } else {
      origin_->setText(Res(IDS_ED_MULTIPLE_SELECTION));
      size_->setText(Res(IDS_ED_MULTIPLE_SELECTION));
    }
  }
  noIso_ = new QCheckBox(Res(IDS_ED_FIELD_NO_ISO), this);
  noJoliet_ = new QCheckBox(Res(IDS_ED_FIELD_NO_JOLIET), this);
  form->addRow(noIso_);
  form->addRow(noJoliet_);
  // Beginners see only the filters.
  const bool expert = GetAppSettings().m_experience >= 10;
  // The boxes are hidden, not left out, because Load and OnOK use them at every experience level.
  // An untouched box writes back the state it was loaded with.
  noIso_->setVisible(expert);
  noJoliet_->setVisible(expert);
  // An entry can leave one file system, never both.
  connect(noIso_, &QCheckBox::stateChanged, this, [this](int s) {
    // Clearing the other box sends its own signal with Unchecked, which fails this test, so the
    // two handlers cannot call each other endlessly. A mixed state leaves the other box alone.
    if (s == Qt::Checked) noJoliet_->setCheckState(Qt::Unchecked);
  });
  connect(noJoliet_, &QCheckBox::stateChanged, this, [this](int s) {
    if (s == Qt::Checked) noIso_->setCheckState(Qt::Unchecked);
  });
  if (!folder && entries_.size() == 1 && job_.m_nDiscCount > 1) {
    disc_ = ReadOnlyField(this);
    disc_->setText(QString::fromStdString(FileDiscText(entries_[0], job_.m_nDiscCount)));
    form->addRow(Res(IDS_ED_FIELD_DISC), disc_);
  }
  // The first entry alone decides whether the controls can be used. A locked entry further down a
  // selection is passed over in OnOK instead.
  const bool locked = !entries_.empty() && IsLockedEntry(entries_[0]);
  if (folder) {
    auto* group = new QGroupBox(Res(IDS_ED_FILTERS_GROUP), this);
    auto* row = new QHBoxLayout(group);
    auto* text = new QLabel(Res(IDS_ED_FILTERS_TEXT), group);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    filters_ = new QPushButton(Res(IDS_ED_FILTERS_EDIT), group);
    filters_->setEnabled(!locked);
    row->addWidget(filters_);
    form->addRow(group);
    connect(filters_, &QPushButton::clicked, this, &EntryCommonPage::EditFilters);
  }
  defaults_ = new QPushButton(Res(IDS_ED_DEFAULTS), this);
  form->addRow(defaults_);
  // Nothing reaches the entries' flags from these boxes before OnOK, so loading again is enough to
  // undo what the user clicked.
  connect(defaults_, &QPushButton::clicked, this, &EntryCommonPage::Load);
  noIso_->setEnabled(!locked);
  noJoliet_->setEnabled(!locked);
  defaults_->setEnabled(!locked);
  Load();
}

void EntryCommonPage::Load() {
  for (auto [box, flag] : {std::pair{noIso_, DWORD(FSE_NOISO)}, std::pair{noJoliet_, DWORD(FSE_NOJOLIET)}}) {
    const Qt::CheckState state =
        StateOf(entries_, [mask = flag](const CFsEntry* e) { return e->TestFlags(mask) != 0; });
    // The third state is offered only where the entries really differ. For OnOK it means "leave
    // each entry as it is", a choice that has no use when all entries agree.
    box->setTristate(state == Qt::PartiallyChecked);
    box->blockSignals(true);  // the stored flags are shown as they are
    box->setCheckState(state);
    box->blockSignals(false);
  }
}

void EntryCommonPage::EditFilters() {
  // The button that leads here is created only for a single folder, which makes the cast valid.
  auto* folder = static_cast<CFsDirEntry*>(entries_[0]);
  FilterDlg dlg(folder, this);
  if (dlg.DoModal() != IDOK) return;
  // This takes effect at once: cancelling the property sheet afterwards does not take the filters
  // back. The project is therefore marked as modified here and not in OnOK.
  folder->ApplyFilters(TRUE);
  ZEB_CALLBACKS* cb = GetZebCallbacks();
  if (cb && cb->SetModified) cb->SetModified(1);
}

void EntryCommonPage::OnOK() {
  for (CFsEntry* e : entries_) {
    if (IsLockedEntry(e)) continue;  // plug-in entries keep their layout
    // A mixed box writes nothing. If one file of three is excluded and the box is left mixed, that
    // file stays excluded and the other two stay included.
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
  name_ = new CFilterEdit(this);
  const bool one = entries_.size() == 1;
  // Limit and filter depend on whether the entry is a folder, so they are set for one entry only.
  // For several, the disabled field merely shows a note, which need not pass as a name.
  if (one) SetUpEntryNameField(name_, joliet_, entries_[0]->IsDirectory());
  name_->setEnabled(one);
  form->addRow(Res(IDS_ED_FIELD_NAME), name_);
  // Each part of the date is written only when given: a box per part, on from the start for one entry.
  auto picker = [this](const char* format) {
    auto* field = new QDateTimeEdit(this);
    field->setDisplayFormat(format);
    // OnOK stores the year in one byte counted from 1900, so these are the limits of the format:
    // 2155 - 1900 = 255. A wider range here would wrap around when written.
    field->setMinimumDateTime(QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
    field->setMaximumDateTime(QDateTime(QDate(2155, 12, 31), QTime(23, 59, 59)));
    return field;
  };
  hasDate_ = new QCheckBox(Res(IDS_ED_FIELD_DATE), this);
  date_ = picker("yyyy-MM-dd");
  hasTime_ = new QCheckBox(Res(IDS_ED_FIELD_TIME), this);
  time_ = picker("HH:mm:ss");
  connect(hasDate_, &QCheckBox::toggled, date_, &QWidget::setEnabled);
  connect(hasTime_, &QCheckBox::toggled, time_, &QWidget::setEnabled);
  form->addRow(hasDate_, date_);
  form->addRow(hasTime_, time_);
  hidden_ = new QCheckBox(Res(IDS_ED_FIELD_HIDDEN), this);
  form->addRow(hidden_);
  // Only a single file on the ISO 9660 page has a version line. Elsewhere version_ stays null,
  // which is what Load tests before reading the entry's version.
  if (!joliet_ && one && !entries_[0]->IsDirectory()) {
    version_ = new QLabel(this);
    form->addRow(version_);
  }
  if (entries_.size() == 1 && entries_[0]->GetParent()) {
    CString path;
    if (joliet_) entries_[0]->GetParent()->GetJolietPath(path);
    else entries_[0]->GetParent()->GetIsoPath(path);
    // Searching backwards from position 0 tests the start of the path only. A path beginning with
    // two backslashes loses one, a path beginning with a name gains one, and an empty path becomes
    // a single backslash.
    if (path.rfind("\\\\", 0) == 0) path.erase(0, 1);  // the root's own name is the separator
    if (path.empty() || path[0] != '\\') path.insert(0, 1, '\\');  // both trees' paths start at the root
    path_ = new QLineEdit(QString::fromStdString(path), this);
    path_->setReadOnly(true);
    form->addRow(Res(IDS_ED_FIELD_PATH), path_);
  }
  defaults_ = new QPushButton(Res(IDS_ED_DEFAULTS), this);
  form->addRow(defaults_);
  connect(defaults_, &QPushButton::clicked, this, &EntryNamesPage::Load);
  // The first entry decides: a multiple selection led by an entry of the user's own stays editable.
  setEnabled(entries_.empty() || !IsLockedEntry(entries_[0]));
  Load();
}

void EntryNamesPage::Load() {
  if (entries_.size() == 1) {
    // This copy is the reference for the whole edit: NameRefused and OnOK treat a name equal to it
    // as unchanged, and a refused name is replaced by it.
    originalName_ = joliet_ ? entries_[0]->GetJolietName() : entries_[0]->GetIsoName();
    name_->setText(QString::fromStdString(originalName_));
  } else {
    name_->setText(Res(IDS_ED_MULTIPLE_SELECTION));
  }
  // One entry shows its date; several show none, so nothing is written unless a part is given.
  FsDateTime d;
  const bool dated = entries_.size() == 1 && entries_[0]->GetDate(d, joliet_) && d.valid;
  // An invalid loaded_ records that there was no single stored date to compare with. The fields
  // then show the present moment as a mere proposal, and the boxes stay off so that it is not
  // written unasked.
  loaded_ = dated ? QDateTime(QDate(d.year, d.month, d.day), QTime(d.hour, d.minute, d.second)) : QDateTime();
  date_->setDateTime(dated ? loaded_ : QDateTime::currentDateTime());
  time_->setDateTime(dated ? loaded_ : QDateTime::currentDateTime());
  hasDate_->setChecked(dated);
  hasTime_->setChecked(dated);
  // The toggled signal comes only when a box changes. A box that was off and stays off, as on the
  // first load of an undated entry, would leave its field enabled, so both are set directly.
  date_->setEnabled(dated);
  time_->setEnabled(dated);
  const Qt::CheckState hidden = StateOf(entries_, [j = joliet_](const CFsEntry* e) { return e->IsHidden(j) != 0; });
  hidden_->setTristate(hidden == Qt::PartiallyChecked);
  hidden_->setCheckState(hidden);
  if (version_) {
    const WORD version = entries_[0]->GetIsoVersion();
    const CString arg = version ? std::to_string(version) : ": " + LoadResString(IDS_ED_VERSION_NONE);
    version_->setText(QString::fromStdString(FormatMessageText(LoadResString(IDS_ED_VERSION), {arg})));
  }
}

bool EntryNamesPage::NameRefused() {
  const CString text = name_->text().toStdString();
  // An unchanged name is accepted without a check. An entry whose stored name breaks the rules of
  // the present level can therefore still have its date or flag edited.
  if (entries_.size() != 1 || text == originalName_) return false;
  const bool folder = entries_[0]->IsDirectory();
  WORD check = joliet_ ? CheckJolietName(text.c_str()) : CheckIsoName(text.c_str(), nullptr, folder);
  // The name must pass the rules and be free among the entry's siblings in this file system.
  UINT refusal = 0;
  // Folders and files share one set of names, so both kinds are searched. The entry itself is
  // passed as the exception to the search of its own kind, and null to the other. Without a parent
  // there are no siblings, and only the naming rules count.
  const CFsDirEntry* parent = entries_[0]->GetParent();
  if (text.empty() || IsNameViolation(check)) {
    refusal = kIdsConflictInvalidName;
  } else if (parent && parent->FindSubdirExcept(text.c_str(), joliet_,
                                                 folder ? static_cast<CFsDirEntry*>(entries_[0]) : nullptr)) {
    refusal = kIdsConflictFolderExists;
  } else if (parent && parent->FindFileExcept(text.c_str(), joliet_,
                                              folder ? nullptr : static_cast<CFsFileEntry*>(entries_[0]))) {
    refusal = kIdsConflictFileExists;
  }
  if (!refusal) return false;
  GetMessageService().Show({LoadResString(refusal), GetAppName(), MB_OK | MB_ICONEXCLAMATION});
  // Putting the old name back ends the matter: the next call normally finds nothing changed, so
  // the message is not repeated and the page can be left.
  name_->setText(QString::fromStdString(originalName_));
  return true;
}

BOOL EntryNamesPage::OnKillActive() { return NameRefused() ? FALSE : TRUE; }

void EntryNamesPage::OnOK() {
  // The name is checked again here: OK may come straight from the field.
  if (!NameRefused() && entries_.size() == 1 && !IsLockedEntry(entries_[0])) {
    const CString text = name_->text().toStdString();
    CFsEntry* e = entries_[0];
    // Only the name of this page's tree is handed over; the other is passed as null. The root has
    // no parent and is not renamed here.
    if (text != originalName_ && e->GetParent())
      e->GetParent()->RenameEntry(joliet_ ? nullptr : text.c_str(), joliet_ ? text.c_str() : nullptr, e->IsDirectory(), e);
  }
  // A part is written when given and, for one entry, when it differs from what was loaded.
  const QDate day = date_->date();
  const QTime time = time_->time();
  const bool one = entries_.size() == 1;
  // Say one entry was loaded with 2001-05-03 10:20:30 and the time is changed to 11:00:00: setDay
  // is false and setTime true, so the day is not touched. Where no date was loaded, or several
  // entries are selected, a ticked box is enough, even if its value was never edited.
  const bool setDay = hasDate_->isChecked() && !(one && loaded_.isValid() && day == loaded_.date());
  const bool setTime = hasTime_->isChecked() && !(one && loaded_.isValid() && time == loaded_.time());
  for (CFsEntry* e : entries_) {
    if (IsLockedEntry(e)) continue;
    if (setDay || setTime) {
      BYTE raw[6];
      // The bytes are years since 1900, month, day, hour, minute and second; 2001-05-03 starts
      // with 101, 5, 3. They are read first so that a part not being set keeps each entry's own
      // value.
      e->GetRawDate(raw, joliet_);
      if (setDay || raw[1] == 0) {  // an entry without a date takes the shown day with a time
        raw[0] = BYTE(day.year() - 1900);
        raw[1] = BYTE(day.month());
        raw[2] = BYTE(day.day());
      }
      if (setTime) {
        raw[3] = BYTE(time.hour());
        raw[4] = BYTE(time.minute());
        raw[5] = BYTE(time.second());
      }
      e->SetRawDate(raw, joliet_);
    }
    // As with the exclusion boxes, a mixed state leaves every entry's own flag alone. The flag is
    // kept per file system, so the other names page sets its own.
    if (hidden_->checkState() != Qt::PartiallyChecked) e->SetHidden(hidden_->isChecked(), joliet_);
  }
}

namespace {

// The sets for the ISO 9660 texts: kDChars for the volume, system and volume set names, kAChars
// for publisher and application, and kFileChars for the three file names, which also need the dot
// and the semicolon before a version.
constexpr const char* kDChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
constexpr const char* kAChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_ !\"%&'()*+,-./:;<=>?";
constexpr const char* kFileChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_;.";
constexpr const char* kLower = "abcdefghijklmnopqrstuvwxyz";

// Whether the root holds a file of that file system.
bool RootHasFileOf(const CFsDirEntry* root, bool joliet) {
  if (!root) return false;
  for (const CFsFileEntry* f : root->GetFiles())
    if (!f->TestFlags(joliet ? FSE_NOJOLIET : FSE_NOISO)) return true;
  return false;
}

}  // namespace

VolumeDescriptorPage::VolumeDescriptorPage(CCDJobFSys& job, bool joliet, QWidget* parent)
    : CPropertyPage(LoadResString(joliet ? IDS_ED_PAGE_JOLIET_VD : IDS_ED_PAGE_ISO_VD), parent),
      job_(job),
      joliet_(joliet) {
  auto* form = new QFormLayout(this);
  // This order of the eight texts is shared by the labels, the source and target arrays, the
  // length limits and the saved defaults in OnOK. A field moved in one of them must be moved in
  // all, or texts end up under the wrong heading.
  const UINT labels[kFields] = {IDS_ED_FIELD_VOLUME,    IDS_ED_FIELD_SYSTEM,      IDS_ED_FIELD_VOLUME_SET,
                                IDS_ED_FIELD_PUBLISHER, IDS_ED_FIELD_APPLICATION, IDS_FS_COPYRIGHT,
                                IDS_FS_ABSTRACT,        IDS_FS_BIBLIOGRAPHY};
  const UINT fileButtons[3] = {IDS_FS_FILE_BUTTON1, IDS_FS_FILE_BUTTON2, IDS_FS_FILE_BUTTON3};
  // Without a volume record the fields start empty, and OnOK returns before storing anything, the
  // defaults included.
  VOLREC* v = GetFSysVolume();
  CString texts[kFields];
  if (v && joliet_) {
    const char16_t* wide[kFields] = {v->jVolumeId,      v->jSystemId,      v->jVolumeSetId,  v->jPublisherId,
                                     v->jApplicationId, v->jCopyrightFile, v->jAbstractFile, v->jBibliographyFile};
    for (int i = 0; i < kFields; ++i) texts[i] = WideToAnsi(wide[i]);
  } else if (v) {
    const char* oem[kFields] = {v->volumeId,      v->systemId,      v->volumeSetId,  v->publisherId,
                                v->applicationId, v->copyrightFile, v->abstractFile, v->bibliographyFile};
    for (int i = 0; i < kFields; ++i) texts[i] = OemToAnsi(oem[i]);
  }
  // The volume label leaves room for the disc number of a spanned set ("_12").
  const int keepFree = job_.m_bSpanning ? int(std::to_string(job_.m_nDiscCount).size()) + 1 : 0;
  // The first row is ISO 9660, the second Joliet. Joliet stores two bytes per character in
  // descriptor fields of the same size, hence half the count: 32 bytes hold 16 characters, and 37
  // bytes hold 18.
  const int limits[2][kFields] = {{32, 32, 128, 128, 128, 37, 37, 37}, {16, 16, 64, 64, 64, 18, 18, 18}};
  const bool fileButtonsOn = RootHasFileOf(job_.GetRoot(), joliet_);
  for (int i = 0; i < kFields; ++i) {
    auto* edit = new CFilterEdit(this);
    fields_[i] = edit;
    if (!joliet_) {
      // Lower case is let through the filter only to be raised at once.
      edit->m_allowed = CString(i < 3 ? kDChars : i < 5 ? kAChars : kFileChars) + kLower;
      connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
        // Setting the text sends this signal again, but by then the text equals its upper-case
        // form and the second call does nothing. Setting it also moves the cursor to the end, so
        // the position is kept and restored; otherwise typing in the middle of a text would jump.
        if (text != text.toUpper()) {
          const int at = edit->cursorPosition();
          edit->setText(text.toUpper());
          edit->setCursorPosition(at);
        }
      });
    }
    edit->setMaxLength(std::max(1, limits[joliet_ ? 1 : 0][i] - (i == 0 ? keepFree : 0)));
    edit->setText(QString::fromStdString(texts[i]));
    // Fields 0 to 4 are plain rows. The last three name files and get a button beside them; i - 5
    // turns their index into 0 to 2 for the button texts and object names.
    if (i < 5) {
      form->addRow(Res(labels[i]), edit);
      continue;
    }
    auto* row = new QHBoxLayout;
    row->addWidget(edit);
    auto* pick = new QPushButton(Res(fileButtons[i - 5]), this);
    pick->setObjectName(QString("fileButton%1").arg(i - 5));
    pick->setEnabled(fileButtonsOn);
    // The index is captured by value because the loop variable is gone when the button is clicked.
    // The field's text is read at that moment, so the dialog starts from what is typed now.
    connect(pick, &QPushButton::clicked, this, [this, i] {
      CSelectFileDlg dlg(job_.GetRoot(), joliet_, fields_[i]->text().toStdString(), this);
      if (dlg.DoModal() == IDOK) fields_[i]->setText(QString::fromStdString(dlg.m_strResult));
    });
    row->addWidget(pick);
    auto* label = new QLabel(Res(labels[i]), this);
    label->setBuddy(edit);
    form->addRow(label, row);
  }
  saveDefault_ = new QCheckBox(Res(IDS_ED_FIELD_SAVE_DEFAULT), this);
  form->addRow(saveDefault_);
  copy_ = new QPushButton(Res(joliet_ ? IDS_FS_COPY_TO_ISO : IDS_FS_COPY_TO_JOLIET), this);
  copy_->setObjectName("copyDescriptor");
  // The button has no target until SetPartner supplies one, so a page that stands alone never
  // shows it.
  copy_->setVisible(false);
  connect(copy_, &QPushButton::clicked, this, [this] { CopyToPartner(); });
  auto* copyRow = new QHBoxLayout;
  copyRow->addStretch();
  copyRow->addWidget(copy_);
  form->addRow(copyRow);
}

void VolumeDescriptorPage::SetPartner(VolumeDescriptorPage* partner) {
  partner_ = partner;
  copy_->setVisible(partner != nullptr);
}

void VolumeDescriptorPage::CopyToPartner() {
  if (!partner_) return;
  for (int i = 0; i < kFields; ++i) {
    partner_->fields_[i]->setText(fields_[i]->text());
    // The partner has its own limits, so copied text may change. A Joliet "My Disc" is raised to
    // "MY DISC" on the ISO 9660 page, where the label's set has no space; a 20-character ISO 9660
    // label is cut to 16 on the Joliet page. Only the partner's controls change here; its OnOK
    // does the storing.
    partner_->fields_[i]->ApplyFilter();
  }
  partner_->saveDefault_->setChecked(saveDefault_->isChecked());
  // The sheet is activated by index, so the partner's position is looked up. A page that is in no
  // sheet just copies.
  if (TPropertySheet* sheet = GetSheet())
    for (int i = 0; i < sheet->GetPageCount(); ++i)
      if (sheet->GetPage(i) == partner_) sheet->SetActivePage(i);
}

void VolumeDescriptorPage::OnOK() {
  VOLREC* v = GetFSysVolume();
  if (!v) return;
  CString t[kFields];
  for (int i = 0; i < kFields; ++i) t[i] = fields_[i]->text().toStdString();
  if (joliet_) {
    // The volume label keeps the Joliet label's rules.
    t[0] = MakeJolietVolumeLabel(t[0].c_str(), job_.m_bSpanning, job_.m_nDiscCount);
    char16_t* wide[kFields] = {v->jVolumeId,      v->jSystemId,      v->jVolumeSetId,  v->jPublisherId,
                               v->jApplicationId, v->jCopyrightFile, v->jAbstractFile, v->jBibliographyFile};
    // The sizes are the Joliet length limits plus one for the closing zero: 16 + 1, 64 + 1 and 18
    // + 1. They must follow any change to the limits in the constructor.
    const size_t sizes[kFields] = {17, 17, 65, 65, 65, 19, 19, 19};
    for (int i = 0; i < kFields; ++i) AnsiToWideBuf(t[i].c_str(), wide[i], sizes[i]);
  } else {
    char* oem[kFields] = {v->volumeId,      v->systemId,      v->volumeSetId,  v->publisherId,
                          v->applicationId, v->copyrightFile, v->abstractFile, v->bibliographyFile};
    const size_t sizes[kFields] = {sizeof v->volumeId,      sizeof v->systemId,      sizeof v->volumeSetId,
                                   sizeof v->publisherId,   sizeof v->applicationId, sizeof v->copyrightFile,
                                   sizeof v->abstractFile,  sizeof v->bibliographyFile};
    for (int i = 0; i < kFields; ++i) {
      // Converting comes before measuring, since the buffer limit counts code page bytes and not
      // UTF-8 ones. The buffer is cleared whole, so a shorter text leaves no rest of a longer one
      // behind it, and stopping one byte early keeps a closing zero.
      const CString bytes = AnsiToOem(t[i]);
      std::fill(oem[i], oem[i] + sizes[i], 0);
      std::copy_n(bytes.begin(), std::min(bytes.size(), sizes[i] - 1), oem[i]);
    }
  }
  if (saveDefault_->isChecked()) {
    // The defaults take the texts as held in t, before the code page conversion. For Joliet that
    // includes the label as adjusted above, not as typed.
    VolumeDescriptorTexts& d = joliet_ ? GetAppSettings().m_jolietVd : GetAppSettings().m_isoPvd;
    d.volumeId = t[0];
    d.systemId = t[1];
    d.volumeSetId = t[2];
    d.publisher = t[3];
    d.applicationId = t[4];
    d.copyright = t[5];
    d.abstract = t[6];
    d.bibliography = t[7];
  }
}

FileSystemGeneralPage::FileSystemGeneralPage(CCDJobFSys& job, QWidget* parent)
    : CPropertyPage(LoadResString(IDS_ED_PAGE_GENERAL), parent), job_(job) {
  auto* form = new QFormLayout(this);
  const CAppSettings& s = GetAppSettings();
  // A job whose owner has switched Joliet off shows the box off whatever the user's setting says.
  // The setting itself is kept, see the early return in OnOK.
  const BOOL generate = s.m_generateJoliet && !job_.m_bJolietOffByOwner;
  jolietLocked_ = job_.m_bJolietOffByOwner || job_.m_bOwnerLockJoliet;
  viewValue_ = job_.m_bJolietView && generate;
  udfValue_ = s.m_generateUdf != 0;
  view_ = new QCheckBox(Res(IDS_ED_FIELD_VIEW_JOLIET), this);
  generate_ = new QCheckBox(Res(IDS_ED_FIELD_GENERATE_JOLIET), this);
  generate_->setChecked(generate);
  generate_->setEnabled(!jolietLocked_);
  udf_ = new QCheckBox(Res(IDS_FS_GENERATE_UDF), this);
  udf_->setChecked(udfValue_);
  udf_->setEnabled(!job_.m_bOwnerLockUdf);
  // The clicked signal comes from the user only, not from setChecked. Each handler can therefore
  // set the other's box without setting off the other handler; toggled would make them call each
  // other.
  connect(generate_, &QCheckBox::clicked, this, [this] { JolietClicked(); });
  connect(udf_, &QCheckBox::clicked, this, [this] { UdfClicked(); });
  form->addRow(view_);
  form->addRow(generate_);
  form->addRow(udf_);
  confirmFolder_ = new QCheckBox(Res(IDS_ED_FIELD_CONFIRM_DIR), this);
  confirmFolder_->setChecked(s.m_confirmDirDelete);
  confirmFiles_ = new QCheckBox(Res(IDS_ED_FIELD_CONFIRM_FILES), this);
  confirmFiles_->setChecked(s.m_confirmFileDelete);
  forceImage_ = new QCheckBox(Res(IDS_FS_FORCE_IMAGE), this);
  forceImage_->setChecked(s.m_forceImage);
  form->addRow(confirmFolder_);
  form->addRow(confirmFiles_);
  form->addRow(forceImage_);
  // Running the handler once brings the view and UDF boxes in line with the Joliet box before the
  // user sees them.
  JolietClicked();
}

// Switching Joliet off remembers the UDF box and clears it, and switching it on again restores it.
// The view is not restored: with view and UDF both on, a click off and on again gives UDF on and
// view off, because viewValue_ is reset on the way.
void FileSystemGeneralPage::JolietClicked() {
  if (generate_->isChecked()) {
    view_->setChecked(viewValue_);
    view_->setEnabled(true);
    udf_->setChecked(udfValue_);
  } else {
    viewValue_ = false;
    view_->setChecked(false);
    view_->setEnabled(false);
    udfValue_ = udf_->isChecked();
    udf_->setChecked(false);
  }
}

// Ticking UDF brings Joliet and its view along, so UDF cannot be chosen alone. Clearing UDF while
// Joliet is on changes nothing else; with Joliet off as well, the view has nothing to show and is
// cleared and disabled.
void FileSystemGeneralPage::UdfClicked() {
  if (!udf_->isChecked() && !generate_->isChecked()) {
    viewValue_ = false;
    view_->setChecked(false);
    view_->setEnabled(false);
  } else if (udf_->isChecked()) {
    generate_->setChecked(true);
    viewValue_ = true;
    view_->setChecked(true);
    view_->setEnabled(!jolietLocked_);
  }
}

void FileSystemGeneralPage::OnOK() {
  CAppSettings& s = GetAppSettings();
  s.m_confirmDirDelete = confirmFolder_->isChecked() ? TRUE : FALSE;
  s.m_confirmFileDelete = confirmFiles_->isChecked() ? TRUE : FALSE;
  // The box is compared with the setting first, so the job's sources are marked again only on a
  // real change. The UDF and Joliet switches below follow the same pattern.
  if (bool(s.m_forceImage) != forceImage_->isChecked()) {
    s.m_forceImage = forceImage_->isChecked() ? TRUE : FALSE;
    job_.MarkSlowSources(s.m_forceImage);
  }
  if (!job_.m_bOwnerLockUdf && bool(s.m_generateUdf) != udf_->isChecked()) {
    s.m_generateUdf = udf_->isChecked() ? TRUE : FALSE;
    IsoFmtEnableUdf(s.m_generateUdf);
  }
  // Here the Joliet box shows the owner's choice, not the user's. Going on would store that forced
  // "off" as the user's setting and carry it into other jobs.
  if (job_.m_bJolietOffByOwner) return;
  if (bool(s.m_generateJoliet) != generate_->isChecked()) {
    s.m_generateJoliet = generate_->isChecked();
    IsoFmtEnableJoliet(BYTE(s.m_generateJoliet ? 1 : 0));
  }
  const BOOL view = view_->isChecked() ? TRUE : FALSE;
  // The view is compared with the job's present state, not with the setting, and a change is
  // stored in both.
  if (view != job_.m_bJolietView) {
    s.m_viewJoliet = view;
    job_.SetJolietView(view);
  }
}

namespace {

std::unique_ptr<TPropertySheet> NewSheet(UINT caption, QWidget* parent) {
  auto sheet = std::make_unique<TPropertySheet>(LoadResString(caption), parent);
  sheet->setProperty(kHelpPageProperty, guide::kDataDisc);
  sheet->EnableHelp(FALSE);
  sheet->EnableApply(FALSE);
  return sheet;
}

}  // namespace

std::unique_ptr<TPropertySheet> MakeFolderPropertySheet(CCDJobFSys& job, CFsDirEntry* folder, QWidget* parent) {
  auto sheet = NewSheet(IDS_ED_DIR_PROPERTIES, parent);
  sheet->AddPage(new EntryCommonPage(job, {folder}));
  // A names page is dropped only if the folder is both external and excluded from that file
  // system. A folder of the user's own keeps both pages even when excluded, so its names can still
  // be edited.
  if (!(folder->TestFlags(FSE_NOISO) && folder->TestFlags(FSE_EXTERNAL)))
    sheet->AddPage(new EntryNamesPage({folder}, false));
  if (!(folder->TestFlags(FSE_NOJOLIET) && folder->TestFlags(FSE_EXTERNAL)))
    sheet->AddPage(new EntryNamesPage({folder}, true));
  if (!folder->TestFlags(FSE_EXTERNAL) && GetAppSettings().m_experience >= 10)
    sheet->AddPage(new PlaceProperties({folder}));
  return sheet;
}

std::unique_ptr<TPropertySheet> MakeFilePropertySheet(CCDJobFSys& job, const std::vector<CFsEntry*>& entries,
                                                      QWidget* parent) {
  auto sheet = NewSheet(IDS_ED_FILE_PROPERTIES, parent);
  sheet->AddPage(new EntryCommonPage(job, entries));
  sheet->AddPage(new EntryNamesPage(entries, false));
  sheet->AddPage(new EntryNamesPage(entries, true));
  if (GetAppSettings().m_experience >= 10) sheet->AddPage(new PlaceProperties(entries));
  return sheet;
}

std::unique_ptr<TPropertySheet> MakeFileSystemPropertySheet(CCDJobFSys& job, QWidget* parent) {
  auto sheet = NewSheet(IDS_ED_FS_PROPERTIES, parent);
  sheet->AddPage(new FileSystemGeneralPage(job));
  // The settings are read once, while the sheet is being built. Ticking or clearing Joliet on the
  // general page does not add or remove a descriptor page until the sheet is opened again.
  const bool jolietGenerated = GetAppSettings().m_generateJoliet && !job.m_bJolietOffByOwner;
  const bool expert = GetAppSettings().m_experience >= 10;
  VolumeDescriptorPage* jolietPage = nullptr;
  VolumeDescriptorPage* isoPage = nullptr;
  // The Joliet page is also offered while Joliet is off, as long as the owner has not locked the
  // choice.
  if (expert && (jolietGenerated || !job.m_bOwnerLockJoliet)) sheet->AddPage(jolietPage = new VolumeDescriptorPage(job, true));
  if (expert) sheet->AddPage(isoPage = new VolumeDescriptorPage(job, false));
  // The link is made in both directions and only when both pages exist, so each copy button has a
  // target.
  if (jolietPage && isoPage) {
    jolietPage->SetPartner(isoPage);
    isoPage->SetPartner(jolietPage);
  }
  sheet->AddPage(new FileSystemCheckingPage(!job.IsEmpty()));
  sheet->AddPage(new FileSystemMultisessionPage);
  // A set of several discs gets no autorun page.
  if (job.m_wTypeCode != 22 && job.m_nDiscCount <= 1) sheet->AddPage(new IsoPropAutorun(job));
  if (job.m_bHfsAttached || job.m_wTypeCode == 8) sheet->AddPage(new HfsProperties(job));
  return sheet;
}

int RunFolderPropertySheet(CCDJobFSys& job, CFsDirEntry* folder, QWidget* parent) {
  // The temporary pointer lives until the end of the full expression, so the sheet exists for the
  // whole modal run and is destroyed once the result is known. Pointers to its pages must not be
  // kept beyond this call; the two functions below work alike.
  return MakeFolderPropertySheet(job, folder, parent)->DoModal();
}

int RunFilePropertySheet(CCDJobFSys& job, const std::vector<CFsEntry*>& entries, QWidget* parent) {
  return MakeFilePropertySheet(job, entries, parent)->DoModal();
}

int RunFileSystemPropertySheet(CCDJobFSys& job, QWidget* parent) {
  return MakeFileSystemPropertySheet(job, parent)->DoModal();
}
