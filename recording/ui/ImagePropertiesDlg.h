// "CD Image Properties": what a disc image holds as a whole (display only).
#pragma once

#include <QDialog>

#include "wintypes.h"

class CImageFile;
class QLabel;

class CImagePropertiesDlg : public QDialog {
  Q_OBJECT

 public:
  enum : UINT { IDD = 405 };

  CImagePropertiesDlg(CImageFile& image, QWidget* parent = nullptr);
  int DoModal() { return exec(); }

  // The lines in order: tracks, sessions, length, description, CD type, UPC/EAN.
  QList<QLabel*> Lines() const { return lines_; }

 private:
  QList<QLabel*> lines_;
};
