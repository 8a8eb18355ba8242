// "Insert Track": picks the project type of a new track before or after the selected track. Each side
// lists the enabled types the document accepts there; a side that offers none is disabled.
#pragma once

#include <QDialog>
#include <vector>

#include "ZebRecords.h"

class CTessaroDoc;
class QListWidget;
class QRadioButton;

class CInsertTrackDlg : public QDialog {
  Q_OBJECT

 public:
  enum : UINT { IDD = 217 };

  // positions: the track table positions of a new track before and after the selection.
  CInsertTrackDlg(CTessaroDoc& doc, int beforePosition, int afterPosition, QWidget* parent = nullptr);

  int m_nSide = 1;                  // in: the side preset; out: the side chosen (0 before, 1 after)
  ZEB_PLUGINFO* m_pResult = nullptr;

  int DoModal() { return exec(); }
  QListWidget* List() const { return list_; }
  QRadioButton* SideButton(int side) const { return sides_[side]; }
  // The types a side offers, in type list order.
  std::vector<ZEB_PLUGINFO*> TypesFor(int side) const;

 public slots:
  void accept() override;  // IDOK
  void reject() override { done(IDCANCEL); }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Fill(int side);

  CTessaroDoc& doc_;
  int positions_[2];
  QListWidget* list_ = nullptr;
  QRadioButton* sides_[2] = {};
  std::vector<ZEB_PLUGINFO*> shown_;
  bool initialised_ = false;
};
