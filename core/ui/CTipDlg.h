// "Tip of the Day": the heading "Did you know...", the next tip of the tips file, "Show Tips on
// StartUp", "Next Tip" and Close. Close stores the check box; Escape stores nothing. Every dialog reads
// one tip as it is made, so the next one starts after it.
#pragma once

#include <QDialog>
#include <memory>

#include "TipFile.h"

class QCheckBox;
class QLabel;
class QPushButton;

class CTipDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CTipDlg(QWidget* parent = nullptr, const CString& path = TipsFilePath());
  ~CTipDlg() override;

  int DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }
  bool TipRead() const { return tips_->TipRead(); }
  bool ShowAtStartup() const { return tips_->ShowAtStartup(); }
  QLabel* TipText() const { return text_; }
  QPushButton* NextButton() const { return next_; }
  QCheckBox* StartupBox() const { return startup_; }

 public slots:
  void accept() override;
  void OnNextTip();

 private:
  void ShowTip();
  std::unique_ptr<CTipFile> tips_;
  QLabel* text_ = nullptr;
  QPushButton* next_ = nullptr;
  QCheckBox* startup_ = nullptr;
};

// At program start: shows the dialog when tips are wanted at start-up and a tip could be read.
void ShowTipAtStartup(QWidget* parent);
