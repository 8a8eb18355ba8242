// The CD Meter Size dialog: the capacity the status bar's gauge shows as a full disc and the jobs use as
// the medium size, chosen as a preset medium, typed in blocks, megabytes or minutes and seconds, or
// detected from the disc in the recorder.
#pragma once

#include <QDialog>
#include <functional>

#include "MeterSize.h"
#include "wintypes.h"

class QComboBox;
class QLineEdit;
class QPushButton;

class CMeterSizeDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CMeterSizeDlg(QWidget* parent = nullptr);
  // The caller sets the size before running the dialog and reads it after OK.
  void SetBlocks(unsigned blocks);
  unsigned Blocks() const { return blocks_; }

  // A field lost the focus: 0 blocks, 1 megabytes, 2 minutes, 3 seconds.
  void OnFieldLeft(int field);
  void OnDetect();
  void accept() override;

  QComboBox* PresetCombo() const { return presets_; }
  QLineEdit* Field(int field) const { return fields_[field]; }
  QPushButton* DetectButton() const { return detect_; }

  // Where Detect reads the capacity of the writable disc in the chosen recorder (-1: none). Installed by
  // the recording module; without it Detect finds nothing.
  static void SetCapacitySource(std::function<long()> source);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void LoadFields(const MeterFields& fields);
  // Reads the four fields with their range checks; the first field out of range in *bad (-1: none).
  bool ReadFields(MeterFields& out, int* bad) const;

  QComboBox* presets_ = nullptr;
  QLineEdit* fields_[4] = {};
  QPushButton* detect_ = nullptr;
  MeterFields shown_;
  unsigned blocks_ = 0;
};

// The main window's command 33006: the dialog over "CD Size"; OK sets the meter size and "CD Size", tells
// the jobs and redraws the gauge.
void RunMeterSizeCommand(QWidget* parent);
