// The "Placement" page of the property sheets of files and folders: the placement priority of the entries
// being edited, picked from the named levels; "&Manage Priority Levels..." edits the levels.
#pragma once

#include <vector>

#include "CPropertyPage.h"
#include "wintypes.h"

class CFsEntry;
class QComboBox;
class QPushButton;

class PlaceProperties : public CPropertyPage {
  Q_OBJECT

 public:
  enum : UINT { IDD = 242 };

  // The entries being edited (one or more files and folders), given by the sheet that holds the page.
  explicit PlaceProperties(std::vector<CFsEntry*> entries, QWidget* parent = nullptr);

  QComboBox* LevelCombo() const { return combo_; }
  QPushButton* ManageButton() const { return manage_; }

  void OnOK() override;

 public slots:
  void OnManage();

 protected:
  // Fills the combo from the levels and selects the entries' common priority (a missing one becomes a
  // new level "Level %d").
  void FillAndSelect();

 private:
  std::vector<CFsEntry*> entries_;
  QComboBox* combo_ = nullptr;
  QPushButton* manage_ = nullptr;
  bool filling_ = false;
};

// A second page class on the same dialog with no behaviour of its own.
class PlacementProps : public PlaceProperties {
  Q_OBJECT

 public:
  using PlaceProperties::PlaceProperties;
};
