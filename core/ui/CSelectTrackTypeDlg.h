// "Select Track Type": picks one of several project types. The caller fills the rows (display name
// and small icon of each project type record, in the records' order), may preset the row, runs the
// dialog and on IDOK takes the record at m_nRow.
#pragma once

#include <QDialog>
#include <QIcon>
#include <vector>

#include "wintypes.h"

class QListWidget;

class CSelectTrackTypeDlg : public QDialog {
  Q_OBJECT

 public:
  enum : UINT { IDD = 213 };

  struct Row {
    CString name;
    QIcon icon;
  };

  explicit CSelectTrackTypeDlg(QWidget* parent = nullptr);

  std::vector<Row> m_rows;
  int m_nRow = 0;  // in: the row to preselect; out: the chosen row

  int DoModal() { return exec(); }
  QListWidget* List() const { return list_; }

 public slots:
  void accept() override;  // IDOK
  void reject() override { done(IDCANCEL); }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QListWidget* list_ = nullptr;
  bool initialised_ = false;
};
