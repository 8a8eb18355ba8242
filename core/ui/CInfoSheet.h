// The Info sheet of the main window's Info command: "Extensions", the program's components with their
// versions, dates and descriptions, and "System", memory, processor, operating system and the SCSI
// layer. Both pages write the system information log on request.
#pragma once

#include "CPropertyPage.h"
#include "wintypes.h"

class QTreeWidget;

class ExtensionPage : public CPropertyPage {
  Q_OBJECT

 public:
  explicit ExtensionPage(QWidget* parent = nullptr);
  QTreeWidget* List() const { return list_; }
  // Wide enough for every column of the list: the sheet opens with nothing cut.
  QSize sizeHint() const override;

 private:
  QTreeWidget* list_ = nullptr;
};

class MemoryPage : public CPropertyPage {
  Q_OBJECT

 public:
  explicit MemoryPage(QWidget* parent = nullptr);
  BOOL OnSetActive() override;
  QTreeWidget* List() const { return list_; }
  QSize sizeHint() const override;

 private:
  void Fill();
  QTreeWidget* list_ = nullptr;
};

// Asks for the file (ZEBINFO.LOG in the report folder by default) and writes the system information
// log into it; a message when it cannot. The chosen path is taken from chooser (tests); without one
// a save dialog asks.
void CreateSystemInfoLog(QWidget* parent);
// Runs the sheet modally.
int DoInfoSheet(QWidget* parent = nullptr);
