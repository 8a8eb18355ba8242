// "Filter": edits the filter rules of one folder. The rules are edited as copies, one list row each; OK
// replaces the folder's rules with them (IDOK), Cancel drops them. The caller re-runs the filters.
#pragma once

#include <QDialog>
#include <memory>
#include <vector>

#include "FilterRule.h"
#include "wintypes.h"

class CFsDirEntry;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

class FilterDlg : public QDialog {
  Q_OBJECT

 public:
  enum : UINT { IDD = 155 };

  explicit FilterDlg(CFsDirEntry* folder, QWidget* parent = nullptr);
  ~FilterDlg() override;

  int DoModal() { return exec(); }

  QComboBox* TakeList() const { return take_; }
  QComboBox* KindList() const { return kind_; }
  QComboBox* OperatorList() const { return operator_; }
  QLineEdit* ValueField() const { return value_; }
  QCheckBox* SubfoldersBox() const { return subfolders_; }
  QListWidget* RuleList() const { return list_; }

 public slots:
  void OnKindChanged(int kind);
  void OnAdd();
  void OnDelete();
  void OnDeleteAll();
  void OnRowActivated(QListWidgetItem* item);
  void accept() override;  // IDOK
  void reject() override { done(IDCANCEL); }

 private:
  void FillOperators(int kind);
  void AppendRow(std::unique_ptr<CFilterRule> rule);

  CFsDirEntry* folder_;
  std::vector<std::unique_ptr<CFilterRule>> rules_;  // one per row, in row order
  QComboBox* take_ = nullptr;
  QComboBox* kind_ = nullptr;
  QComboBox* operator_ = nullptr;
  QLineEdit* value_ = nullptr;
  QCheckBox* subfolders_ = nullptr;
  QListWidget* list_ = nullptr;
};
