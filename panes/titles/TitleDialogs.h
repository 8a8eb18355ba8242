// The windows of the CD titles: the edit dialog (artist, title, one line a track), the read-only view
// of a CD database entry, and the choice among several matching entries.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "TitleStore.h"

class QLineEdit;

class EditTitlesDialog : public QDialog {
 public:
  EditTitlesDialog(const DiscTitles& titles, QWidget* parent = nullptr);
  DiscTitles Titles() const;

 private:
  QLineEdit* artist_;
  QLineEdit* title_;
  std::vector<QLineEdit*> tracks_;
};

struct CddbEntryView {
  DiscTitles titles;
  std::string category, discId, extended;
};

class CddbEntryDialog : public QDialog {
 public:
  CddbEntryDialog(const CddbEntryView& entry, QWidget* parent = nullptr);
};

// The index of the chosen description, or -1 when cancelled.
int ChooseCddbMatch(QWidget* parent, const std::vector<std::string>& descriptions);
