// "CD Image Track Properties": what a disc image holds for one of its tracks (display only).
#pragma once

#include <QDialog>

#include "wintypes.h"

class CImageFile;
class QLabel;

class CImageTrackPropertiesDlg : public QDialog {
  Q_OBJECT

 public:
  enum : UINT { IDD = 404 };

  CImageTrackPropertiesDlg(CImageFile& image, int track, QWidget* parent = nullptr);
  int DoModal() { return exec(); }

  // The lines in order: track, length, mode, data format, ISRC, pregap, description, session, index
  // points, block size.
  QList<QLabel*> Lines() const { return lines_; }

 private:
  QList<QLabel*> lines_;
};
