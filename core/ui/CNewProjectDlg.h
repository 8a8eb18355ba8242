// "New Project": every enabled project type, the custom entry and the History project files on category
// tabs (Favorites first), in three view modes; favourites, deleting history entries, the project name
// with the next name proposed per category. IDOK with the chosen record, the name and the start-up
// check; 2052 for "Open" (the caller runs File Open); IDCANCEL.
#pragma once

#include <QDialog>
#include <QIcon>
#include <functional>
#include <vector>

#include "ZebRecords.h"
#include "wintypes.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTextEdit;
class QTreeWidget;

inline constexpr int kNewProjectOpen = 2052;

class CNewProjectDlg : public QDialog {
  Q_OBJECT

 public:
  enum ViewMode { kLargeIcons = 0, kSmallIcons = 1, kDetails = 2 };

  explicit CNewProjectDlg(QWidget* parent = nullptr);

  // Set by the caller before DoModal.
  ZEB_PLUGINFO* m_pList = nullptr;
  BOOL m_bShowAtStartup = TRUE;
  // After IDOK.
  ZEB_PLUGINFO* m_pSelected = nullptr;
  CString m_strProjectName;

  int DoModal();
  // What DoModal does before the dialog shows: favourites, tabs, view mode, the first tab's rows.
  void Initialise();

  // The icon of a project type image index (installed by the program's icon lists; none without).
  static void SetTypeIconSource(std::function<QIcon(int imageIndex)> source);
  // The view mode of the last OK of this run.
  static int LastViewMode();

  // For tests and pictures: the current tab's category and rows, the selected row, the mode.
  WORD CurrentCategory() const;
  const std::vector<ZEB_PLUGINFO*>& Rows() const { return rows_; }
  int SelectedRow() const { return selected_; }
  void SelectTab(WORD category);
  void SelectRow(int row);
  void SetViewMode(int mode);
  int ViewModeShown() const { return viewMode_; }
  QLineEdit* NameField() const { return name_; }
  QTextEdit* Description() const { return description_; }
  QPushButton* AddFavoriteButton() const { return addFavorite_; }
  QPushButton* DeleteButton() const { return delete_; }
  QTabBar* Tabs() const { return tabs_; }

 public slots:
  void accept() override;  // OK: stays open without a selected row
  void reject() override { done(IDCANCEL); }
  void OnAddFavorite();
  void OnDelete();
  void OnOpen();

 private:
  void BuildTabs();
  void Refresh();
  void OnRowSelected(int row);
  // A row chosen in either view becomes the selected row of both.
  void FollowRow(int row);
  void UpdateButtons();

  QTabBar* tabs_ = nullptr;
  QStackedWidget* views_ = nullptr;
  QListWidget* icons_ = nullptr;
  QTreeWidget* details_ = nullptr;
  QTextEdit* description_ = nullptr;
  QLineEdit* name_ = nullptr;
  QCheckBox* startup_ = nullptr;
  QPushButton* addFavorite_ = nullptr;
  QPushButton* delete_ = nullptr;
  std::vector<WORD> categories_;
  std::vector<ZEB_PLUGINFO*> rows_;
  int selected_ = -1;
  int viewMode_ = kLargeIcons;
  CString lastProposed_;
  bool filling_ = false;
};
