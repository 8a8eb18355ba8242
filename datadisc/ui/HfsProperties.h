// The file-system properties page of the HFS hybrid: the attached volume, sharing files without a data fork,
// and removing the shared files or the volume.
#pragma once

#include "CPropertyPage.h"

class CCDJobFSys;
class QCheckBox;
class QLabel;
class QPushButton;

class HfsProperties : public CPropertyPage {
  Q_OBJECT

 public:
  explicit HfsProperties(CCDJobFSys& job, QWidget* parent = nullptr);
  void OnOK() override;

  QCheckBox* ShareEmptyBox() const { return shareEmpty_; }
  QPushButton* RemoveFilesButton() const { return removeFiles_; }
  QPushButton* RemoveVolumeButton() const { return removeVolume_; }
  QLabel* VolumeText() const { return volume_; }

 private:
  void Refresh();
  void OnRemoveFiles();
  void OnRemoveVolume();

  CCDJobFSys& job_;
  QCheckBox* shareEmpty_ = nullptr;
  QPushButton* removeFiles_ = nullptr;
  QPushButton* removeVolume_ = nullptr;
  QLabel* volume_ = nullptr;
};
