// "Track image file properties": the file of a track image job, its file format (data mode), track
// format (track mode), the block to start at and the number of blocks to write. OK leaves the choices in
// the edit record (nothing when the track is read-only); Cancel leaves it as it was.
#pragma once

#include <QDialog>

#include "ImageDialogHooks.h"
#include "wintypes.h"

class CCDJobRAW;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

class CTrackImageDlg : public QDialog {
  Q_OBJECT

 public:
  enum : UINT { IDD = 207 };
  static constexpr int kMaxBlocks = 10000000;

  CTrackImageDlg(CCDJobRAW& job, TrackImageEdit& edit, QWidget* parent = nullptr);
  int DoModal() { return exec(); }

  QLineEdit* FileField() const { return file_; }
  QPushButton* SelectButton() const { return select_; }
  QComboBox* FileFormat() const { return fileFormat_; }
  QComboBox* TrackFormat() const { return trackFormat_; }
  QSpinBox* StartBlock() const { return start_; }
  QSpinBox* BlockCount() const { return count_; }
  // The file's size in blocks of the chosen file format (0 without a usable file).
  DWORD FileBlocks() const { return fileBlocks_; }

 public slots:
  void accept() override;  // IDOK
  void reject() override { done(IDCANCEL); }

 private:
  bool MeasureFile();
  void SetRanges();
  void EnableFileControls(bool on);
  void OnFileLeft();
  void OnFileEdited();
  void OnStartChanged();
  void OnCountChanged();
  void OnTrackFormat();
  void OnFileFormat();
  void OnSelect();
  void Select(QComboBox* combo, int index);

  CCDJobRAW& job_;
  TrackImageEdit& edit_;
  QLineEdit* file_ = nullptr;
  QPushButton* select_ = nullptr;
  QComboBox* fileFormat_ = nullptr;
  QComboBox* trackFormat_ = nullptr;
  QSpinBox* start_ = nullptr;
  QSpinBox* count_ = nullptr;
  QString checkedFile_;
  DWORD fileBlocks_ = 0;
  bool adjusting_ = false;
};
