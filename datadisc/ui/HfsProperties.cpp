/*
 * Shows the job's attached HFS volume and lets the user drop its shared files or the volume
 * itself. The page works directly on the job given to the constructor: a removal takes effect as
 * soon as its question is answered with Yes, not on OK. Both removals end in Refresh, which sets
 * the text and the buttons anew from the job's fields. The checkbox alone waits for OnOK, and it
 * goes to the application settings instead of the job.
 */
#include "HfsProperties.h"
#include "QtText.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

#include "AppMessages.h"
#include "AppSettings.h"
#include "CCDJobFSys.h"
#include "MessageService.h"
#include "ResStrings.h"

namespace {

constexpr UINT IDS_HFS_VOLUME_AT = 327;       // "%s at Host %d, ID %d, LUN %d"
constexpr UINT IDS_HFS_ASK_REMOVE_FILES = 657;
constexpr UINT IDS_HFS_ASK_REMOVE_VOLUME = 658;
constexpr UINT IDS_HFS_NO_VOLUME = 659;
constexpr UINT IDS_HFS_PAGE_TITLE = 6180000;
constexpr UINT IDS_HFS_SHARE_EMPTY = 6180001;
constexpr UINT IDS_HFS_REMOVE_FILES = 6180002;
constexpr UINT IDS_HFS_REMOVE_VOLUME = 6180003;
constexpr UINT IDS_HFS_VOLUME_IN_FILE = 6180004;  // "%s in %s"


bool AskHfs(UINT id) {
  return GetMessageService().Show({LoadResString(id), GetAppName(), MB_YESNO | MB_ICONQUESTION}) == IDYES;
}

}  // namespace

HfsProperties::HfsProperties(CCDJobFSys& job, QWidget* parent)
    : CPropertyPage(LoadResString(IDS_HFS_PAGE_TITLE), parent), job_(job) {
  auto* layout = new QVBoxLayout(this);
  volume_ = new QLabel(this);
  volume_->setWordWrap(true);
  layout->addWidget(volume_);
  shareEmpty_ = new QCheckBox(Res(IDS_HFS_SHARE_EMPTY), this);
  shareEmpty_->setChecked(GetAppSettings().m_allowEmptyDataFork);
  layout->addWidget(shareEmpty_);
  auto* buttons = new QHBoxLayout;
  removeFiles_ = new QPushButton(Res(IDS_HFS_REMOVE_FILES), this);
  removeVolume_ = new QPushButton(Res(IDS_HFS_REMOVE_VOLUME), this);
  buttons->addWidget(removeFiles_);
  buttons->addWidget(removeVolume_);
  buttons->addStretch();
  layout->addLayout(buttons);
  layout->addStretch();
  connect(removeFiles_, &QPushButton::clicked, this, [this] { OnRemoveFiles(); });
  connect(removeVolume_, &QPushButton::clicked, this, [this] { OnRemoveVolume(); });
  Refresh();
}

// Has to run after a change to the job's HFS fields, because the label and the buttons keep no
// link to them.
void HfsProperties::Refresh() {
  removeVolume_->setEnabled(job_.m_bHfsAttached);
  removeFiles_->setEnabled(job_.m_bHfsAttached && job_.m_bHfsShared);
  if (!job_.m_bHfsAttached) {
    volume_->setText(Res(IDS_HFS_NO_VOLUME));
    return;
  }
  // The patterns are the string table's own ("%s at Host %d, ID %d, LUN %d", "%s in %s").
  char text[1024];
  // A non-empty source path selects the "in file" text, otherwise the three ids are filled in as
  // host, ID and LUN: volume "Work" with ids 0, 3, 0 reads "Work at Host 0, ID 3, LUN 0". A text
  // longer than 1023 bytes is cut off.
  if (!job_.m_strHfsSourcePath.empty())
    std::snprintf(text, sizeof text, LoadResString(IDS_HFS_VOLUME_IN_FILE).c_str(), job_.m_strHfsVolumeName.c_str(),
                  job_.m_strHfsSourcePath.c_str());
  else
    std::snprintf(text, sizeof text, LoadResString(IDS_HFS_VOLUME_AT).c_str(), job_.m_strHfsVolumeName.c_str(),
                  int(job_.m_dwHfsIds[0]), int(job_.m_dwHfsIds[1]), int(job_.m_dwHfsIds[2]));
  volume_->setText(QString::fromUtf8(text));
}

void HfsProperties::OnRemoveFiles() {
  if (!AskHfs(IDS_HFS_ASK_REMOVE_FILES)) return;
  job_.RemoveHfsFiles();
  // The volume entry is made once the shared files are gone, and Refresh comes last so that it
  // reads the state both calls leave behind.
  job_.MakeHfsVolumeEntry();
  Refresh();
}

void HfsProperties::OnRemoveVolume() {
  if (!AskHfs(IDS_HFS_ASK_REMOVE_VOLUME)) return;
  job_.RemoveHfsVolume();
  Refresh();
}

void HfsProperties::OnOK() { GetAppSettings().m_allowEmptyDataFork = shareEmpty_->isChecked(); }
