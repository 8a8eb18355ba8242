#include "RecorderAssignDlg.h"

#include <dirent.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QPointer>
#include <algorithm>
#include <memory>
#include <utility>

#include "AppMessages.h"
#include "HtmlHelp.h"
#include "MessageService.h"
#include "RecordRoad.h"
#include "RecordPaneTextIds.h"
#include "ResStrings.h"
#include "FileDialog.h"

namespace {
QString Text(UINT id) { return QString::fromStdString(LoadResString(id)); }
}  // namespace

std::vector<std::string> ListDriveNodes() {
  std::vector<std::string> nodes;
  if (DIR* dir = opendir("/dev")) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if ((name.rfind("sr", 0) == 0 || name.rfind("sg", 0) == 0) && name.size() > 2 &&
          std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        nodes.push_back("/dev/" + name);
    }
    closedir(dir);
  }
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

CRecorderAssignDlg::CRecorderAssignDlg(const RecorderAssignment& proposal, QWidget* parent) : QDialog(parent) {
  setProperty(kHelpPageProperty, guide::kSettings);
  setObjectName("RecorderAssignDlg");
  setWindowTitle(Text(IDS_AS_CAPTION));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(Text(IDS_AS_INTRO), this));
  auto* grid = new QGridLayout;
  driveRadio_ = new QRadioButton(Text(IDS_AS_DRIVE), this);
  drives_ = new QComboBox(this);
  for (const std::string& node : ListDriveNodes()) drives_->addItem(QString::fromStdString(node));
  if (drives_->count() == 0) drives_->addItem(Text(IDS_AS_NO_DRIVES));
  simRadio_ = new QRadioButton(Text(IDS_AS_SIMULATED), this);
  file_ = new QLineEdit(this);
  file_->setMinimumWidth(file_->fontMetrics().averageCharWidth() * 36);
  auto* browse = new QPushButton(Text(IDS_AS_BROWSE), this);
  grid->addWidget(driveRadio_, 0, 0, 1, 2);
  grid->addWidget(drives_, 1, 0, 1, 2);
  grid->addWidget(simRadio_, 2, 0, 1, 2);
  grid->addWidget(file_, 3, 0);
  grid->addWidget(browse, 3, 1);
  layout->addLayout(grid);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CRecorderAssignDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CRecorderAssignDlg::reject);
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString file = filedlg::ChooseFileToSave(this, Text(IDS_AS_CAPTION), file_->text(), Text(IDS_AS_FILTER),
                                                     QFileDialog::DontConfirmOverwrite);
    if (!file.isEmpty()) {
      file_->setText(file);
      simRadio_->setChecked(true);
    }
  });
  if (proposal.simulated) {
    simRadio_->setChecked(true);
    file_->setText(QString::fromStdString(proposal.path));
  } else {
    driveRadio_->setChecked(true);
    if (const int i = drives_->findText(QString::fromStdString(proposal.path)); i >= 0) drives_->setCurrentIndex(i);
  }
}

RecorderAssignment CRecorderAssignDlg::Choice() const {
  RecorderAssignment choice;
  choice.simulated = simRadio_->isChecked();
  choice.path = (choice.simulated ? file_->text() : drives_->currentText()).trimmed().toStdString();
  if (!choice.simulated && choice.path.rfind("/dev/", 0) != 0) choice.path.clear();
  return choice;
}

void CRecorderAssignDlg::accept() {
  // Applying a drive scans the buses again, opening every drive node: asked on a worker, the window served.
  const RecorderAssignment choice = Choice();
  auto answer = std::make_shared<std::pair<DWORD, std::string>>(0, std::string());
  QPointer<CRecorderAssignDlg> self(this);
  RunDriveQuestion([choice, answer] { answer->first = Q9RE_ApplyAssignment(choice, &answer->second); });
  if (!self) return;
  const std::string& error = answer->second;
  if (answer->first != 0) {
    GetMessageService().Show({FormatMessageText(LoadResString(IDS_AS_FAILED), {error}), GetAppName(),
                              MB_OK | MB_ICONEXCLAMATION});
    return;
  }
  QDialog::accept();
}
