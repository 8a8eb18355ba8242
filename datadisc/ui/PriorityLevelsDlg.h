// "Placement Priority Levels": edits the list of named priority levels; OK rebuilds the levels from the
// rows, Cancel leaves them as they were. Also the fillers of the level list and combo.
#pragma once

#include <QDialog>

#include "wintypes.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;

// One row per level (description, value as "%d"; item data the value), highest value first.
void FillPriorityList(QTreeWidget* list);
// One item per level in list order (text the description, item data the value).
void FillPriorityCombo(QComboBox* combo);

class CPriorityLevelsDlg : public QDialog {
  Q_OBJECT

 public:
  enum : UINT { IDD = 248 };

  explicit CPriorityLevelsDlg(QWidget* parent = nullptr);
  int DoModal() { return exec(); }

  QLineEdit* DescriptionField() const { return description_; }
  QLineEdit* ValueField() const { return value_; }
  QSpinBox* Spin() const { return spin_; }
  QTreeWidget* List() const { return list_; }

 public slots:
  void OnAdd();
  void OnDelete();
  void accept() override;  // IDOK
  void reject() override { done(IDCANCEL); }

 private:
  void SortRows();

  QLineEdit* description_ = nullptr;
  QLineEdit* value_ = nullptr;
  QSpinBox* spin_ = nullptr;
  QTreeWidget* list_ = nullptr;
};
