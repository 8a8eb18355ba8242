// The property sheet every sheet of the program uses: a dialog with a row of tabs, one page each, and
// OK and Cancel; Help and Apply are off unless switched on. The tabs follow the user's "Stacked Tabs"
// choice (all tabs in view at once, else one scrolling row). An embedded sheet lives inside another
// dialog and ends that dialog with its own OK or Cancel.
#pragma once

#include <QDialog>
#include <QIcon>
#include <functional>
#include <vector>

#include "wintypes.h"

class CPropertyPage;
class QDialogButtonBox;
class QPushButton;
class QTabWidget;

class TPropertySheet : public QDialog {
  Q_OBJECT

 public:
  TPropertySheet(UINT captionId, QWidget* parent = nullptr, int selectPage = 0);
  TPropertySheet(const CString& caption, QWidget* parent = nullptr, int selectPage = 0);

  void EnableHelp(BOOL on);
  void EnableApply(BOOL on);
  BOOL HasHelp() const { return hasHelp_; }
  BOOL HasApply() const { return hasApply_; }
  void SetEmbedded(BOOL on);
  // Shows or hides OK, Cancel, Apply and Help: a sheet inside a dialog with buttons of its own shows none.
  void SetButtonsShown(BOOL on);
  BOOL IsEmbedded() const { return embedded_; }
  // Header icon from the icon resources (low 16 bits of the id); nothing when there is no such icon.
  void SetIconId(UINT iconId);
  void SetIcon(const QIcon& icon);
  QIcon GetHeaderIcon() const { return icon_; }

  // Adds a page (not owned until added; the sheet then owns it). Its help flag follows the sheet's.
  void AddPage(CPropertyPage* page);
  int GetPageCount() const { return int(pages_.size()); }
  CPropertyPage* GetPage(int index) const;
  int GetActiveIndex() const;
  CPropertyPage* GetActivePage() const { return GetPage(GetActiveIndex()); }
  BOOL SetActivePage(int index);
  // The page that was active when OK or Cancel was last pressed (-1 before).
  int GetLastActivePage() const { return lastActivePage_; }

  // Runs the sheet modally: IDOK or IDCANCEL.
  int DoModal();

  // Where the "Appearance" "Stacked Tabs" setting is read (installed by the application at start-up;
  // without a source the setting's default, on, holds).
  static void SetStackedTabsSource(std::function<bool()> source);
  static bool StackedTabs();

  void OnPageModified();
  QTabWidget* TabWidget() const { return tabs_; }

 signals:
  void helpRequested(int pageIndex);

 public slots:
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Build(const CString& caption, int selectPage);
  void OnCreate();
  void OnCommand(int code);
  void OnApplyNow();
  void OnTabChanging(int index);
  void UpdateButtons();
  // Moves the shown sheet onto the screen's available area.
  void KeepInsideScreen();

  QTabWidget* tabs_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QPushButton* applyButton_ = nullptr;
  QPushButton* helpButton_ = nullptr;
  std::vector<CPropertyPage*> pages_;
  QIcon icon_;
  BOOL hasHelp_ = FALSE;
  BOOL hasApply_ = FALSE;
  BOOL embedded_ = FALSE;
  int startPage_ = 0;
  int currentIndex_ = -1;
  int lastActivePage_ = -1;
  bool created_ = false;
  bool switching_ = false;
};
