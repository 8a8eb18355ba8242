#include "WriteImagesDlg.h"
#include "QtText.h"

#include <sys/stat.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "AppMessages.h"
#include "CFolderPickerDlg.h"
#include "DocumentHostQt.h"
#include "FileOps.h"
#include "GuiBridge.h"
#include "HtmlHelp.h"
#include "MainFrame.h"
#include "MessageService.h"
#include "PathStrings.h"
#include "ResStrings.h"
#include "TempFiles.h"
#include "FileDialog.h"

namespace {

enum : UINT {
  IDS_FOLDER_ERROR = 425,
  IDS_CREATE_FOLDER = 547,
  IDS_PROJECT_FILTER = 592,
  IDS_TITLE = 6020040,
  IDS_TRACK_IMAGES = 6020041,
  IDS_KEEP = 6020042,
  IDS_FOLDER = 6020043,
  IDS_BROWSE = 6020044,
  IDS_FILES = 6020045,
  IDS_RENAME = 6020046,
  IDS_PROJECT_GROUP = 6020047,
  IDS_PROJECT_BOX = 6020048,
  IDS_PROJECT_FILE = 6020049,
  IDS_PROJECT_BROWSE = 6020050,
};


int Ask(UINT id, UINT type) { return GetMessageService().Show({LoadResString(id), GetAppName(), type}); }

CString FolderOf(const CString& path) {
  const size_t slash = path.rfind('/');
  return slash == CString::npos ? CString() : path.substr(0, slash == 0 ? 1 : slash);
}

CString NameOf(const CString& path) {
  const size_t slash = path.rfind('/');
  return slash == CString::npos ? path : path.substr(slash + 1);
}

CString Join(const CString& folder, const CString& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The project box's text: its first sentence beside the box (with the access key), the explanation after it
// as a wrapping line of its own, so that neither runs into the other nor past the dialog's edge.
std::pair<QString, QString> FirstSentenceAndRest(const QString& text) {
  const qsizetype dot = text.indexOf('.');
  if (dot < 0 || dot + 1 >= text.size()) return {text, QString()};
  return {text.left(dot + 1), text.mid(dot + 1).trimmed()};
}

// The full path a row stands for (the text shown may be edited in place).
constexpr int kPathRole = Qt::UserRole + 1;

bool Exists(const CString& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

CWriteImagesDlg::CWriteImagesDlg(WriteImagesRequest& request, QWidget* parent) : QDialog(parent), request_(request) {
  setProperty(kHelpPageProperty, guide::kImages);
  setWindowTitle(request.title.empty() ? Res(IDS_TITLE) : QString::fromStdString(request.title));
  auto* layout = new QVBoxLayout(this);
  auto* images = new QGroupBox(Res(IDS_TRACK_IMAGES), this);
  auto* grid = new QGridLayout(images);
  keep_ = new QCheckBox(Res(IDS_KEEP), images);
  grid->addWidget(keep_, 0, 0, 1, 3);
  auto* folderLabel = new QLabel(Res(IDS_FOLDER), images);
  grid->addWidget(folderLabel, 1, 0);
  folder_ = new QLineEdit(images);
  folderLabel->setBuddy(folder_);
  grid->addWidget(folder_, 1, 1);
  browse_ = new QPushButton(Res(IDS_BROWSE), images);
  grid->addWidget(browse_, 1, 2);
  auto* filesLabel = new QLabel(Res(IDS_FILES), images);
  grid->addWidget(filesLabel, 2, 0, 1, 3);
  list_ = new QTreeWidget(images);
  filesLabel->setBuddy(list_);
  list_->setRootIsDecorated(false);
  list_->setHeaderLabels({Res(IDS_WR_IMAGE_FILE_COLUMN), Res(IDS_WR_TRACK_COLUMN)});
  list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  list_->header()->setStretchLastSection(false);
  list_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  grid->addWidget(list_, 3, 0, 1, 3);
  rename_ = new QPushButton(Res(IDS_RENAME), images);
  grid->addWidget(rename_, 4, 2);
  layout->addWidget(images);

  auto* projectGroup = new QGroupBox(Res(IDS_PROJECT_GROUP), this);
  auto* pgrid = new QGridLayout(projectGroup);
  const auto [boxText, explanation] = FirstSentenceAndRest(Res(IDS_PROJECT_BOX));
  project_ = new QCheckBox(boxText, projectGroup);
  pgrid->addWidget(project_, 0, 0, 1, 3);
  projectNote_ = new QLabel(explanation, projectGroup);
  projectNote_->setWordWrap(true);
  projectNote_->setVisible(!explanation.isEmpty());
  // Under the box's text, not under the box.
  QStyleOptionButton option;
  option.initFrom(project_);
  projectNote_->setContentsMargins(
      style()->subElementRect(QStyle::SE_CheckBoxContents, &option, project_).left(), 0, 0, 0);
  pgrid->addWidget(projectNote_, 1, 0, 1, 3);
  auto* projectLabel = new QLabel(Res(IDS_PROJECT_FILE), projectGroup);
  pgrid->addWidget(projectLabel, 2, 0);
  projectFile_ = new QLineEdit(projectGroup);
  projectFile_->setMaxLength(255);
  projectLabel->setBuddy(projectFile_);
  pgrid->addWidget(projectFile_, 2, 1);
  projectBrowse_ = new QPushButton(Res(IDS_PROJECT_BROWSE), projectGroup);
  pgrid->addWidget(projectBrowse_, 2, 2);
  layout->addWidget(projectGroup);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CWriteImagesDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  keep_->setChecked(request.keep || request.imagesOnly);
  keep_->setEnabled(!request.imagesOnly);
  project_->setChecked(request.makeProject);
  projectFile_->setText(QString::fromStdString(request.projectFile));
  folderShown_ = request.folder;
  folder_->setText(QString::fromStdString(request.folder));
  connect(keep_, &QCheckBox::toggled, this, [this] { ApplyKeep(); });
  // The project box enables only its own field and Browse button: the list and folder stay as edited.
  connect(project_, &QCheckBox::toggled, this, [this](bool on) {
    projectFile_->setEnabled(on && keep_->isChecked());
    projectBrowse_->setEnabled(on && keep_->isChecked());
  });
  connect(folder_, &QLineEdit::editingFinished, this, [this] {
    if (folder_->isModified()) ApplyFolder();
  });
  connect(browse_, &QPushButton::clicked, this, [this] {
    CString folder = folder_->text().toStdString();
    if (BrowseForFolder(this, folder, IDS_WR_IMAGE_FOLDER_TITLE, TRUE)) {
      folder_->setText(QString::fromStdString(folder));
      ApplyFolder();
    }
  });
  connect(projectBrowse_, &QPushButton::clicked, this, [this] {
    const QString chosen = filedlg::ChooseFileToSave(this, QString(), projectFile_->text(),
                                                       QtFileFilter(LoadResString(IDS_PROJECT_FILTER)));
    if (!chosen.isEmpty()) projectFile_->setText(chosen);
  });
  connect(rename_, &QPushButton::clicked, this, [this] {
    if (QTreeWidgetItem* item = list_->currentItem()) list_->editItem(item, 0);
  });
  connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) { RenameDone(item, column); });
  ApplyKeep();
  folder_->setModified(false);
  setMinimumWidth(520);
}

void CWriteImagesDlg::Fill() {
  const QSignalBlocker block(list_);
  list_->clear();
  const std::vector<std::string>* names = keep_->isChecked() ? request_.imageNames : request_.tempNames;
  if (!names) return;
  bool first = true;
  for (size_t i = 0; i < names->size(); ++i) {
    const std::string& name = (*names)[i];
    if (name.empty()) continue;
    if (first && keep_->isChecked()) {
      folderShown_ = FolderOf(name);
      folder_->setText(QString::fromStdString(folderShown_));
    }
    first = false;
    char number[16];
    std::snprintf(number, sizeof number, "%02u", unsigned(int(i) + request_.trackNumberBase));
    // A temporary file shows its real name.
    auto* item = new QTreeWidgetItem(list_, QStringList{QString::fromStdString(ShownTempNames(name)), number});
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setData(1, Qt::UserRole, int(i));
    item->setData(0, kPathRole, QString::fromStdString(name));
    if (keep_->isChecked()) item->setFlags(item->flags() | Qt::ItemIsEditable);
  }
  if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
}

void CWriteImagesDlg::ApplyKeep() {
  const bool keep = keep_->isChecked();
  if (!keep) {
    const QSignalBlocker block(project_);
    project_->setChecked(false);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{project_, list_, rename_, folder_, browse_}) w->setEnabled(keep);
  projectFile_->setEnabled(keep && project_->isChecked());
  projectBrowse_->setEnabled(keep && project_->isChecked());
  Fill();
}

void CWriteImagesDlg::ApplyFolder() {
  folder_->setModified(false);
  const CString folder = folder_->text().toStdString();
  if (folder == folderShown_) return;
  if (!FolderExists(folder.c_str())) {
    if (Ask(IDS_CREATE_FOLDER, MB_YESNO | MB_ICONQUESTION) != IDYES) {
      folder_->setText(QString::fromStdString(folderShown_));
      return;
    }
    if (!CreateFolderPath(folder.c_str())) {
      Ask(IDS_FOLDER_ERROR, MB_OK | MB_ICONEXCLAMATION);
      folder_->setText(QString::fromStdString(folderShown_));
      return;
    }
  }
  if (!IsFolderWritable(folder)) {
    folder_->setText(QString::fromStdString(folderShown_));
    return;
  }
  const QSignalBlocker block(list_);
  for (int r = 0; r < list_->topLevelItemCount(); ++r) {
    QTreeWidgetItem* item = list_->topLevelItem(r);
    const CString moved = Join(folder, NameOf(item->text(0).toStdString()));
    if (IsFileWritableStr(moved)) {
      item->setText(0, QString::fromStdString(moved));
      item->setData(0, kPathRole, QString::fromStdString(moved));
    }
  }
  folderShown_ = folder;
}

void CWriteImagesDlg::RenameDone(QTreeWidgetItem* item, int column) {
  if (!item || column != 0) return;
  const QString before = item->data(0, kPathRole).toString();
  CString name = item->text(0).toStdString();
  // A bare name stays in the folder of the row.
  if (!name.empty() && name.find('/') == CString::npos) name = Join(FolderOf(before.toStdString()), name);
  const QSignalBlocker block(list_);
  if (name.empty() || !IsFileWritableStr(name)) {
    item->setText(0, before);
  } else {
    item->setText(0, QString::fromStdString(name));
    item->setData(0, kPathRole, QString::fromStdString(name));
  }
}

void CWriteImagesDlg::accept() {
  if (folder_->isModified()) ApplyFolder();
  if (keep_->isChecked() && !IsFolderWritable(folder_->text().toStdString())) {
    Ask(IDS_WR_CANNOT_WRITE_FILE, MB_OK | MB_ICONEXCLAMATION);
    folder_->setFocus();
    return;
  }
  std::vector<std::pair<int, CString>> rows;
  bool anyExists = false;
  if (keep_->isChecked()) {
    for (int r = 0; r < list_->topLevelItemCount(); ++r) {
      QTreeWidgetItem* item = list_->topLevelItem(r);
      rows.emplace_back(item->data(1, Qt::UserRole).toInt(), item->data(0, kPathRole).toString().toStdString());
      anyExists = anyExists || Exists(rows.back().second);
    }
    if (anyExists && Ask(IDS_WR_FILES_EXIST, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  }
  CString projectFile = request_.projectFile;
  if (project_->isChecked()) {
    std::error_code error;
    projectFile = std::filesystem::absolute(projectFile_->text().toStdString(), error).lexically_normal().string();
    AddFileExtension(projectFile, ".CPJ");
    projectFile_->setText(QString::fromStdString(projectFile));
    if (error || projectFile.empty() || !IsFileWritableStr(projectFile)) {
      Ask(IDS_WR_CANNOT_WRITE_FILE, MB_OK | MB_ICONEXCLAMATION);
      projectFile_->setFocus();
      return;
    }
  }
  for (const auto& [index, path] : rows)
    if (request_.imageNames && index >= 0 && size_t(index) < request_.imageNames->size())
      (*request_.imageNames)[size_t(index)] = path;
  request_.keep = keep_->isChecked();
  request_.folder = folderShown_;
  request_.makeProject = project_->isChecked();
  request_.projectFile = projectFile;
  QDialog::accept();
}

void RegisterWriteImagesDialog() {
  SetWriteImagesAsker([](WriteImagesRequest& request) {
    int answer = 0;
    RunOnGuiThread([&] {
      CWriteImagesDlg dialog(request, CMainFrame::GetMainFrame());
      answer = dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
    return answer;
  });
}
