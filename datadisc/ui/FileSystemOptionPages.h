// The "Checking" and "Multisession" pages of the file-system sheet: the allowed names and the depth check,
// and what happens to files already on the disc. Each takes its settings on OK.
#pragma once

#include <QList>

#include "CPropertyPage.h"
#include "wintypes.h"

class CCDJobFSys;
class QCheckBox;
class QRadioButton;
class QWidget;

class FileSystemCheckingPage : public CPropertyPage {
  Q_OBJECT

 public:
  // The name level cannot change once the project has entries.
  FileSystemCheckingPage(bool projectNotEmpty, QWidget* parent = nullptr);
  QRadioButton* NameButton(int level) const { return names_.value(level); }
  QCheckBox* DepthBox() const { return depth_; }
  void OnOK() override;

 private:
  QList<QRadioButton*> names_;
  QCheckBox* depth_ = nullptr;
};

class FileSystemMultisessionPage : public CPropertyPage {
  Q_OBJECT

 public:
  explicit FileSystemMultisessionPage(QWidget* parent = nullptr);
  QRadioButton* HandlingButton(int value) const { return buttons_.value(value); }
  void OnOK() override;

 private:
  QList<QRadioButton*> buttons_;
};
