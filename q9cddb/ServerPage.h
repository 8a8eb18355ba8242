// The title database page of the settings sheet: e-mail address, protocol, server with the stored site
// list, port, path and proxy. Controls carry the object names "c<id>" of their control ids.
#pragma once

#include <QWidget>
#include <vector>

#include "CddbSettingsStore.h"
#include "q9cddb.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace q9cddb {

class CServerPage : public QWidget {
  Q_OBJECT
 public:
  // settings: the sheet's copy, edited on Apply().
  explicit CServerPage(CddbSettings* settings, QWidget* parent = nullptr);
  // Takes the controls into the settings copy (what OK does).
  void Apply();
  // Fills the site list from the stored sites.
  void FillSites();

 private:
  void Load();
  void UpdateEnable();
  void OnSiteChosen(int index);
  void OnGetSites();
  void OnPrivacy();
  // The stored site behind a list entry, or null.
  const CddbSite* SiteAt(int index) const;
  bool EntrySelected() const;

  CddbSettings* settings_;
  std::vector<CddbSite> sites_;
  QLineEdit* email_;
  QRadioButton* cddb_;
  QRadioButton* http_;
  QLabel* serverLabel_;
  QComboBox* server_;
  QLineEdit* port_;
  QLineEdit* path_;
  QCheckBox* useProxy_;
  QLineEdit* proxy_;
  QLineEdit* proxyPort_;
  QPushButton* getSites_;
  QPushButton* privacy_;
  QLabel* picture_;
};

}  // namespace q9cddb
