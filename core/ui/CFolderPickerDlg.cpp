#include "CFolderPickerDlg.h"

#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <cstring>

#include "DriveTypes.h"
#include "FileOps.h"
#include "PathStrings.h"
#include "ResStrings.h"
#include "TempFolders.h"
#include "TextFormat.h"
#include "WindowHelpers.h"
#include "FileDialog.h"

namespace {

// Fills the two "%s" of a text in turn.
CString FillTwo(const CString& pattern, const CString& first, const CString& second) {
  CString out = pattern;
  const size_t a = out.find("%s");
  if (a == CString::npos) return out;
  out.replace(a, 2, first);
  const size_t b = out.find("%s", a + first.size());
  if (b != CString::npos) out.replace(b, 2, second);
  return out;
}

// At most 1023 bytes, cut on a character boundary.
CString CutToBuffer(const CString& text) {
  if (text.size() <= 1023) return text;
  size_t length = 1023;
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  return text.substr(0, length);
}

}  // namespace

CString FolderFreeSpaceText(const CString& folder) {
  ULONGLONG free = 0;
  if (!GetDiskSpace(folder.c_str(), &free, nullptr, nullptr)) return {};
  CString size;
  FormatByteSize(free, size);
  CString mount = GetMountPointOf(folder.c_str());
  if (mount.empty()) mount = folder;
  const UINT id = GetDriveType(folder.c_str()) == DRIVE_REMOTE ? IDS_FREE_SPACE_ON : IDS_FREE_SPACE_ON_DRIVE;
  return FillTwo(LoadResString(id), mount, size);
}

CFolderPickerDlg::CFolderPickerDlg(QWidget* parent, const CString& title, const CString& initialFolder,
                                   BOOL mustBeWritable)
    : QDialog(parent), selected_(initialFolder), mustBeWritable_(mustBeWritable) {
  setWindowTitle(QString::fromStdString(title));
  model_ = new QFileSystemModel(this);
  filedlg::ListByName(*model_);
  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  model_->setRootPath("/");
  tree_ = new QTreeView(this);
  tree_->setModel(model_);
  for (int column = 1; column < model_->columnCount(); ++column) tree_->hideColumn(column);
  tree_->header()->hide();
  status_ = new QLabel(this);
  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tree_);
  layout->addWidget(status_);
  layout->addWidget(buttons_);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { OnSelectionChanged(model_->filePath(current)); });
  resize(SizeWithinScreen(this, QSize(420, 460)));
  // At the start: an empty status line and the initial folder selected. Its parents are read in the
  // background: as each comes in, the rows above it grow and it is brought into view again, until the user
  // chooses another folder.
  if (!initialFolder.empty()) {
    SelectFolder(initialFolder);
    initial_ = QString::fromStdString(initialFolder);
    // The rows of a folder read come in batches after its loaded signal and are sorted after that: each of
    // them may move it.
    const auto keepInView = [this] {
      if (initial_.isEmpty()) return;
      const QModelIndex index = model_->index(initial_);
      if (index.isValid()) tree_->scrollTo(index, QAbstractItemView::PositionAtCenter);
    };
    connect(model_, &QFileSystemModel::directoryLoaded, this, keepInView);
    connect(model_, &QAbstractItemModel::rowsInserted, this, keepInView);
    connect(model_, &QAbstractItemModel::layoutChanged, this, keepInView);
  }
  status_->clear();
  OkButton()->setEnabled(true);
}

void CFolderPickerDlg::SelectFolder(const CString& folder) {
  const QModelIndex index = model_->index(QString::fromStdString(folder));
  if (!index.isValid()) return;
  tree_->setCurrentIndex(index);
  tree_->scrollTo(index);
}

QString CFolderPickerDlg::StatusText() const { return status_->text(); }

QPushButton* CFolderPickerDlg::OkButton() const { return buttons_->button(QDialogButtonBox::Ok); }

void CFolderPickerDlg::OnSelectionChanged(const QString& path) {
  status_->clear();
  OkButton()->setEnabled(true);
  if (path.isEmpty()) return;
  if (path != initial_) initial_.clear();  // the user's own choice stays in view as they left it
  CString folder = path.toStdString();
  char target[MAX_PATH];
  if (ResolveShortcut(nullptr, folder.c_str(), target) == kShortcutOk) folder = target;
  selected_ = path.toStdString();
  if (mustBeWritable_ && !IsFolderWritable(folder)) {
    OkButton()->setEnabled(false);
    return;
  }
  status_->setText(QString::fromStdString(FolderFreeSpaceText(folder)));
}

BOOL BrowseForFolder(QWidget* parent, CString& folder, UINT titleId, BOOL mustBeWritable) {
  CString buffer = CutToBuffer(folder);
  if (buffer.size() > 1 && buffer.back() == kPathSeparator) buffer.pop_back();
  CFolderPickerDlg dialog(parent, LoadResString(titleId), buffer, mustBeWritable);
  if (dialog.exec() == QDialog::Accepted) buffer = dialog.SelectedFolder();
  if (mustBeWritable && !IsFolderWritable(buffer)) return FALSE;
  folder = buffer;
  return TRUE;
}

BOOL BrowseForFolderSz(QWidget* parent, char* folder, UINT titleId, BOOL mustBeWritable) {
  if (!folder) return FALSE;
  CString text = folder;
  if (!BrowseForFolder(parent, text, titleId, mustBeWritable)) return FALSE;
  text = CutToBuffer(text);
  std::memcpy(folder, text.c_str(), text.size() + 1);
  return TRUE;
}

BOOL DDV_WritableFolder(BOOL saveAndValidate, QLineEdit* edit, CString& folder) {
  if (!saveAndValidate || !edit) return TRUE;
  const CString text = edit->text().toStdString();
  if (!DDV_WritableFolder(TRUE, text)) {
    edit->setFocus();
    edit->selectAll();
    return FALSE;
  }
  folder = text;
  return TRUE;
}
