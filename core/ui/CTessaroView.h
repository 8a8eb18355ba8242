// The one view of the document: fills the main window with an inner split host that holds the source
// browser above and the CD window below, routes commands to the panes, owns the main editor toolbar and
// runs a few commands of its own (companion tools, Internet links, printing through the active job,
// focus cycling with the Tab key, showing and hiding the source browser).
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "InternetLinks.h"
#include "PaneInterfaces.h"
#include "z8src.h"

class CSplitHost;
class CSplitterBar;

inline constexpr UINT IDS_MAIN_TOOLBAR = 979;
inline constexpr UINT IDS_CANNOT_START_TOOL = 1010;

class CTessaroView : public QWidget {
  Q_OBJECT

 public:
  explicit CTessaroView(QWidget* parent = nullptr);
  ~CTessaroView() override;

  static CTessaroView* GetView();
  // Makes the panes that modules above the core provide, once each view is built (null: none).
  static void SetPaneMaker(std::function<void(CTessaroView& view)> maker);
  // Makes the source browser, after the other panes (null: none).
  static void SetSourcePaneMaker(std::function<void(CTessaroView& view)> maker);

  // The panes take the places of the empty ones (window and its command side; null command side: none).
  void SetSourceBrowser(QWidget* window, IPaneWindow* commands);
  void SetCDWindow(QWidget* window, ICDWindow* commands);
  QWidget* SourceWindow() const { return source_; }
  QWidget* CDWindowWidget() const { return cd_; }
  IPaneWindow* SourceBrowser() const { return sourceCommands_; }
  ICDWindow* CDWindow() const { return cdCommands_; }
  CSplitHost* InnerFrame() const { return inner_; }
  CSplitterBar* MainSplitter() const { return splitter_; }

  // The pane the route table names for an id, given where the keyboard focus is.
  RoutePane RouteCommandPane(UINT id) const;
  // Where the keyboard focus is (the pane window itself or a descendant).
  RoutePane FocusPane() const;

  // Shows or hides the source browser; returns the new "Dest Maximized".
  BOOL ToggleSourceWindow();
  void ShowToolbar();
  void HideToolbar();
  HTOOLBAR Toolbar() const { return toolbar_; }
  HTBITEM ToolbarItem() const { return toolItem_; }
  // Creates the main editor toolbar (once the view sits in the main window).
  void CreateToolbar();
  // Refreshes the toolbar buttons' enabled state.
  void UpdateToolbar();

  // Focus cycling state (1: the source browser, 2: the CD window).
  static int FocusCycleState();
  static void SetFocusCycleState(int state);
  void OnTabulator();

  // Printing: replaces the default-printer check (tests); empty restores it.
  static void SetPrinterAvailable(std::function<bool()> available);

  // Stores the splitter ratio and the toolbar state in the settings, releases the toolbar.
  void OnDestroy();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void RegisterCommands();
  void UnregisterCommands();
  void ForwardToPane(RoutePane pane, UINT first, UINT last);
  void OnUpdateLink(CCmdUI& ui);
  void OnLink(UINT id);
  void OnLauncher(UINT id);
  void OnUpdateLauncher(CCmdUI& ui);
  void OnUpdatePrint(CCmdUI& ui);
  void OnFilePrint(bool preview);

  CSplitHost* inner_ = nullptr;
  CSplitterBar* splitter_ = nullptr;
  QPointer<QWidget> source_;
  QPointer<QWidget> cd_;
  IPaneWindow* sourceCommands_ = nullptr;
  ICDWindow* cdCommands_ = nullptr;
  float savedRatio_ = 0.5f;
  HTOOLBAR toolbar_ = nullptr;
  HTBITEM toolItem_ = nullptr;
  InternetLinks links_;
  bool secondLinkGroup_ = false;
  bool destroyed_ = false;
};
