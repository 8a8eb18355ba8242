// The "Checking" and "Multisession" pages of the file-system sheet: the allowed names and the depth check,
// and what happens to files already on the disc. Each takes its settings on OK.
#pragma once

#include <QList>

#include "CPropertyPage.h"
#include "wintypes.h"

class CCDJobFSys;
class QCheckBox;
class QPushButton;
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

// "Autorun": whether the disc carries the generated AUTORUN.INF, and the way to its settings. A file of the
// user's own named so in the root keeps the box off.
class IsoPropAutorun : public CPropertyPage {
  Q_OBJECT

 public:
  explicit IsoPropAutorun(CCDJobFSys& job, QWidget* parent = nullptr);
  QCheckBox* GenerateBox() const { return generate_; }
  QPushButton* ModifyButton() const { return modify_; }
  BOOL OnSetActive() override;
  void OnOK() override;

 private:
  void GenerateClicked();
  CCDJobFSys& job_;
  QCheckBox* generate_ = nullptr;
  QPushButton* modify_ = nullptr;
};
