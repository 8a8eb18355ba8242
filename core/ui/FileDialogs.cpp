#include "FileDialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QVBoxLayout>
#include <sys/stat.h>

#include "DocumentHostQt.h"
#include "PathStrings.h"
#include "ProjectPreview.h"
#include "ResStrings.h"
#include "FileDialog.h"

namespace {

enum : UINT { kIdsProjectInformation = 6070030, kIdsDescriptionLabel = 6070031 };

bool IsFolder(const CString& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The starting folder of a file name: itself when it is a folder, else its folder part when that exists.
QString StartFolder(const CString& fileName) {
  if (IsFolder(fileName)) return QString::fromStdString(fileName);
  CString folder;
  GetPathFolder(fileName, folder);
  return IsFolder(folder) ? QString::fromStdString(folder) : QString();
}

// Puts the panel in a column of its own at the right of Qt's dialog.
void AddPanel(QFileDialog* dialog, QWidget* panel) {
  if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
    grid->addWidget(panel, 0, grid->columnCount(), grid->rowCount(), 1);
  else if (dialog->layout())
    dialog->layout()->addWidget(panel);
}

}  // namespace

FileOpen::FileOpen(const CString& fileName, const CString& filter, QWidget* parent)
    : QFileDialog(parent, QString(), StartFolder(fileName), QtFileFilter(filter)) {
  setObjectName("FileOpen");
  filedlg::ListByName(*this);
  setAcceptMode(QFileDialog::AcceptOpen);
  setFileMode(QFileDialog::ExistingFile);
  auto* panel = new QWidget(this);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new QLabel(QString::fromStdString(LoadResString(kIdsProjectInformation)), panel));
  preview_ = new QTextEdit(panel);
  preview_->setObjectName("ProjectPreview");
  preview_->setReadOnly(true);
  preview_->setLineWrapMode(QTextEdit::NoWrap);
  preview_->setMinimumWidth(220);
  column->addWidget(preview_, 1);
  AddPanel(this, panel);
  connect(this, &QFileDialog::currentChanged, this, &FileOpen::ShowPreview);
}

void FileOpen::ShowPreview(const QString& path) {
  const CString text = path.isEmpty() ? CString() : FilePreview(path.toStdString().c_str());
  preview_->setPlainText(QString::fromStdString(text));
}

FileSave::FileSave(const CString& fileName, const CString& defaultExtension, const CString& filter,
                   const CString& checkText, QWidget* parent)
    : QFileDialog(parent, QString(), QString::fromStdString(fileName), QtFileFilter(filter)) {
  setObjectName("FileSave");
  filedlg::ListByName(*this);
  setAcceptMode(QFileDialog::AcceptSave);
  setFileMode(QFileDialog::AnyFile);
  if (!defaultExtension.empty()) setDefaultSuffix(QString::fromStdString(defaultExtension));
  auto* panel = new QWidget(this);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  auto* label = new QLabel(QString::fromStdString(LoadResString(kIdsDescriptionLabel)), panel);
  description_ = new QLineEdit(panel);
  description_->setObjectName("SaveDescription");
  label->setBuddy(description_);
  column->addWidget(label);
  column->addWidget(description_);
  if (!checkText.empty()) {
    check_ = new QCheckBox(QString::fromStdString(checkText), panel);
    check_->setObjectName("SaveCheck");
    column->addWidget(check_);
  }
  column->addStretch();
  AddPanel(this, panel);
}

void FileSave::accept() {
  const QStringList files = selectedFiles();
  if (saveName_ && files.size() == 1 && !IsFolder(files.front().toStdString())) {
    // The name field gets what the rule adds to the name typed (Qt asks about the name in the field).
    const QString written = QString::fromStdString(saveName_(files.front().toStdString()));
    auto* field = findChild<QLineEdit*>("fileNameEdit");
    if (written != files.front() && written.startsWith(files.front()) && field)
      field->setText(field->text() + written.mid(files.front().size()));
  }
  QFileDialog::accept();
}

int FileSave::DoModal() {
  description_->setText(QString::fromStdString(m_strDescription));
  if (check_) check_->setChecked(m_bCheck);
  const int result = exec();
  // Read back whatever the ending, as the panel gives them; callers take them after OK only.
  m_strDescription = description_->text().toStdString();
  if (check_) m_bCheck = check_->isChecked() ? TRUE : FALSE;
  return result == QDialog::Accepted ? IDOK : IDCANCEL;
}
