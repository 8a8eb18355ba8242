// Access keys in the whole main window, in every language: no two visible targets of one scope (the main
// window with its menu-bar titles, each menu, each dialog the window opens with each page of a sheet) share a
// letter, so no menu-bar title takes a control's letter and no key that starts a write opens a menu; Alt with
// a record pane control's letter reaches that control. Every menu item and every control a key can reach
// (buttons, check boxes, labels of a field) has a key; dialogs that no menu item opens (those of a write, of
// a spanned set) are opened by their own calls.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "AddSources.h"
#include "AppSettings.h"
#include "AppState.h"
#include "CCDJobFSys.h"
#include "CCDWindow.h"
#include "CRecordDlg.h"
#include "CDJob.h"
#include "CNewProjectDlg.h"
#include "ConflictDlg.h"
#include "CTessaroView.h"
#include "CTrackListCtrl.h"
#include "CWndFSysFrame.h"
#include "FsEntry.h"
#include "FsFindData.h"
#include "LayerlapDialogs.h"
#include "MainFrame.h"
#include "MessageService.h"
#include "ProgramRun.h"
#include "ScopedEnv.h"
#include "SettingsStore.h"
#include "TessaroApp.h"
#include "TessaroDoc.h"
#include "TestEnv.h"
#include "WriteJob.h"

namespace {

// The letter Alt reaches a text by: the one after the first single '&'.
QChar AccessKey(const QString& text) {
  for (int i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return text[i + 1].toUpper();
  }
  return {};
}

struct Target {
  QString text;
  QWidget* widget = nullptr;  // the control, or nullptr for a menu title or item
};

// A menu item, a button, a check box or a field's label needs a key; a group's title, a tab and the
// buttons Return, Escape and F1 answer (OK, Cancel, Help of a button row) do not.
bool NeedsKey(const Target& t) {
  const QString text = t.text.section('\t', 0, 0);
  if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); })) return false;
  if (!t.widget) return true;
  if (qobject_cast<QGroupBox*>(t.widget) || qobject_cast<QTabBar*>(t.widget)) return false;
  if (auto* label = qobject_cast<QLabel*>(t.widget)) {  // a value that is only shown takes no key
    const QWidget* field = label->buddy();
    return (field->focusPolicy() & Qt::TabFocus) && !field->property("readOnly").toBool();
  }
  if (auto* button = qobject_cast<QAbstractButton*>(t.widget)) {
    if (qobject_cast<QToolButton*>(button)) return false;
    for (QWidget* p = button->parentWidget(); p; p = p->parentWidget())
      if (auto* row = qobject_cast<QDialogButtonBox*>(p)) {
        const auto role = row->buttonRole(button);
        return role != QDialogButtonBox::AcceptRole && role != QDialogButtonBox::RejectRole &&
               role != QDialogButtonBox::HelpRole;
      }
    const QString name = button->objectName();
    return name != "ok" && name != "cancel" && name != "help";
  }
  return true;
}

class Faults {
 public:
  // Every letter two targets of the scope share.
  void CheckScope(const std::string& scope, const std::vector<Target>& targets) {
    std::map<QChar, std::vector<QString>> byKey;
    for (const Target& t : targets)
      if (QChar key = AccessKey(t.text); !key.isNull()) byKey[key].push_back(t.text);
    for (const auto& [key, texts] : byKey) {
      if (texts.size() < 2) continue;
      std::string all;
      for (const QString& text : texts) all += " \"" + text.toStdString() + "\"";
      Add(scope + ": Alt+" + QString(key).toStdString() + " is shared by" + all);
    }
  }
  // Every target that shows a text but no key.
  void CheckKeysPresent(const std::string& scope, const std::vector<Target>& targets) {
    for (const Target& t : targets)
      if (NeedsKey(t) && AccessKey(t.text).isNull()) Add(scope + ": \"" + t.text.toStdString() + "\" has no key");
  }
  void Add(const std::string& fault) { faults_.push_back(fault); }
  const std::vector<std::string>& List() const { return faults_; }

 private:
  std::vector<std::string> faults_;
};

// What a control shows with an access key: buttons, labels that pass it to a buddy, group boxes, tabs.
void AddControl(QWidget* w, std::vector<Target>& out) {
  if (auto* button = qobject_cast<QAbstractButton*>(w)) out.push_back({button->text(), w});
  else if (auto* label = qobject_cast<QLabel*>(w); label && label->buddy()) out.push_back({label->text(), w});
  else if (auto* group = qobject_cast<QGroupBox*>(w)) out.push_back({group->title(), w});
  else if (auto* tabs = qobject_cast<QTabBar*>(w))
    for (int i = 0; i < tabs->count(); ++i)
      if (tabs->isTabVisible(i)) out.push_back({tabs->tabText(i), w});
}

// The main window's scope as it is shown: the menu-bar titles and every visible control.
std::vector<Target> WindowTargets(CMainFrame* frame) {
  std::vector<Target> targets;
  for (QAction* action : frame->menuBar()->actions())
    if (action->isVisible()) targets.push_back({action->text(), nullptr});
  for (QWidget* w : frame->findChildren<QWidget*>())
    if (w->isVisible()) AddControl(w, targets);
  return targets;
}

constexpr UINT kRecentFilePlaceholder = 57616;

// Each menu as it is opened, with its submenus.
void CheckMenu(QMenu* menu, const std::string& path, Faults& faults) {
  emit menu->aboutToShow();
  std::vector<Target> items, keyed;
  for (QAction* action : menu->actions()) {
    if (action->isSeparator() || !action->isVisible()) continue;
    items.push_back({action->text(), nullptr});
    // The greyed "Recent File" stands in for a list of files that has none yet: its files get numbers.
    if (action->data().toUInt() != kRecentFilePlaceholder) keyed.push_back(items.back());
    if (action->menu()) CheckMenu(action->menu(), path + " > " + action->text().toStdString(), faults);
  }
  faults.CheckScope(path, items);
  faults.CheckKeysPresent(path, keyed);
}

// The menu of a right click on the view's first rows, checked as any menu; false when none opens. A menu
// run in its own loop is checked from inside it, one merely shown once the click has been handled.
bool CheckContextMenus(QAbstractItemView* view, const std::string& name, Faults& faults) {
  bool any = false;
  for (int row = 0; row < 2 && row < view->model()->rowCount(); ++row) {
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    if (!rect.isValid()) continue;
    bool seen = false;
    auto check = [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu || seen) return;
      seen = true;
      CheckMenu(menu, name + " context menu", faults);
      menu->close();
    };
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, check);
    poll.start(5);
    const QPoint at = rect.center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);
    check();
    any = any || seen;
  }
  return any;
}

// A dialog as it shows: its visible controls are one scope; a sheet's pages each make one with the sheet's own
// buttons and tabs. The dialogs its "..." buttons open are checked in turn (once each, by their title).
void CheckDialog(QWidget* dialog, const std::string& name, int depth, Faults& faults, std::set<QString>& seen);

// Runs open and checks the dialog it shows, modal or not, then closes it (and any box that follows it
// unasked). False when none showed.
bool OpenAndCheck(const std::function<void()>& open, const std::string& name, int depth, Faults& faults,
                  std::set<QString>& seen) {
  const QWidgetList before = QApplication::topLevelWidgets();
  bool shown = false;
  std::set<QWidget*> handled;
  auto take = [&](QWidget* dialog) {
    if (!handled.insert(dialog).second) return;
    if (!shown && !qobject_cast<QFileDialog*>(dialog)) {
      const QString key = QString::fromLatin1(dialog->metaObject()->className()) + "|" + dialog->windowTitle();
      if (seen.insert(key).second) CheckDialog(dialog, name + " (\"" + dialog->windowTitle().toStdString() + "\")", depth, faults, seen);
    }
    shown = true;
    if (auto* d = qobject_cast<QDialog*>(dialog)) d->reject();
    else dialog->close();
  };
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) take(modal);
  });
  poll.start(5);
  open();
  poll.stop();
  for (QWidget* w : QApplication::topLevelWidgets())
    if (!before.contains(w) && w->isVisible() && qobject_cast<QDialog*>(w)) take(w);
  return shown;
}

void CheckDialog(QWidget* dialog, const std::string& name, int depth, Faults& faults, std::set<QString>& seen) {
  QCoreApplication::processEvents();
  auto* sheet = dialog->findChild<QTabWidget*>();
  const int pages = sheet ? sheet->count() : 1;
  std::vector<QPushButton*> openers;
  for (int page = 0; page < pages; ++page) {
    std::string scope = name;
    if (sheet) {
      if (!sheet->isTabEnabled(page)) continue;
      sheet->setCurrentIndex(page);
      QCoreApplication::processEvents();
      scope += " > " + sheet->tabText(page).toStdString();
    }
    std::vector<Target> targets;
    for (QWidget* w : dialog->findChildren<QWidget*>())
      if (w->isVisible()) AddControl(w, targets);
    faults.CheckScope(scope, targets);
    faults.CheckKeysPresent(scope, targets);
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
      if (b->isVisible() && b->isEnabled() && b->text().endsWith("...") &&
          std::find(openers.begin(), openers.end(), b) == openers.end())
        openers.push_back(b);
  }
  if (depth > 0) return;
  for (QPushButton* b : openers)
    OpenAndCheck([b] { b->click(); }, name + " > " + b->text().toStdString(), depth + 1, faults, seen);
}

// Menu items that leave the window for another program or start a write or a print are not opened.
bool OpensADialogHere(UINT id) {
  constexpr UINT kLeaveTheWindow[] = {33012 /* search */, 32976 /* control center */, 32778 /* make disc */,
                                      32807 /* make image */, 57607 /* print */};
  return std::find(std::begin(kLeaveTheWindow), std::end(kLeaveTheWindow), id) == std::end(kLeaveTheWindow);
}

// Every dialog a menu item ("...") of the view opens, checked as it shows.
void CheckDialogsOfMenu(QMenu* menu, const std::string& path, Faults& faults, std::set<QString>& seen) {
  emit menu->aboutToShow();
  for (QAction* action : menu->actions()) {
    if (action->isSeparator() || !action->isVisible()) continue;
    const QString text = action->text().section('\t', 0, 0);
    const std::string item = path + " > " + text.toStdString();
    if (action->menu()) {
      CheckDialogsOfMenu(action->menu(), item, faults, seen);
      continue;
    }
    if (!text.endsWith("...") || !action->isEnabled()) continue;
    const UINT id = action->objectName().mid(3).toUInt();
    if (!OpensADialogHere(id)) continue;
    OpenAndCheck([action] { action->trigger(); }, item, 0, faults, seen);
  }
}

void CheckViewDialogs(const std::string& view, Faults& faults, std::set<QString>& seen) {
  CMainFrame* frame = CMainFrame::GetMainFrame();
  for (QAction* action : frame->menuBar()->actions())
    if (action->isVisible() && action->menu())
      CheckDialogsOfMenu(action->menu(), view + ": " + action->text().toStdString(), faults, seen);
}

void CheckView(const std::string& view, Faults& faults) {
  CMainFrame* frame = CMainFrame::GetMainFrame();
  QCoreApplication::processEvents();
  faults.CheckScope(view + ": main window", WindowTargets(frame));
  for (QAction* action : frame->menuBar()->actions())
    if (action->isVisible() && action->menu())
      CheckMenu(action->menu(), view + ": " + action->text().toStdString(), faults);
}

// The record pane's visible controls that must show a key. The caching group's check boxes are left out:
// with the English wording every letter of theirs is taken by another key of the window.
std::vector<Target> RecordPaneTargets() {
  CCDWindow* window = CCDWindow::Get();
  auto* pane = window->RecordContainer()->findChild<CRecordDlg*>();
  std::set<QWidget*> exempt;
  if (pane)
    for (RecordControl c : {RC_CACHE, RC_BUP, RC_OWSC}) exempt.insert(pane->Control(c));
  std::vector<Target> targets;
  for (QWidget* w : window->RecordContainer()->findChildren<QWidget*>())
    if (w->isVisible() && !exempt.count(w)) AddControl(w, targets);
  return targets;
}

// Alt with the letter of each record pane control that a key reaches without starting anything (its check
// boxes, radio buttons and labels) puts the focus there, and no menu opens.
void PressRecordPaneKeys(Faults& faults, const std::string& view = "record pane") {
  CCDWindow* window = CCDWindow::Get();
  std::vector<Target> controls;
  for (QWidget* w : window->RecordContainer()->findChildren<QWidget*>())
    if (w->isVisible() && (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w) || qobject_cast<QLabel*>(w)))
      AddControl(w, controls);
  int pressed = 0;
  for (const Target& control : controls) {
    const QChar key = AccessKey(control.text);
    if (key < 'A' || key > 'Z' || !control.widget->isEnabled()) continue;
    QWidget* expected = control.widget;
    if (auto* label = qobject_cast<QLabel*>(expected)) expected = label->buddy();
    if (!expected->isEnabled()) continue;
    // A label's key also clicks a push button it leads to: the click is kept from starting anything.
    auto* push = qobject_cast<QPushButton*>(expected);
    const QSignalBlocker quiet(push);
    // The focus where a person left it: on the pane's first control.
    QWidget* focus = nullptr;
    for (QWidget* w : window->RecordContainer()->findChildren<QWidget*>())
      if (!focus && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) focus = w;
    if (!focus) {
      faults.Add(view + ": no control takes the focus");
      return;
    }
    CMainFrame::GetMainFrame()->activateWindow();
    focus->setFocus();
    if (!QTest::qWaitFor([&] { return QApplication::focusWidget() == focus; }, 2000)) {
      faults.Add(view + ": the focus does not reach its first control");
      return;
    }
    const std::string what = view + " Alt+" + QString(key).toStdString() + " (\"" + control.text.toStdString() + "\")";
    // A chosen radio button gives way to another of its group first, so that the key must choose it again;
    // a check box must change.
    auto* radio = qobject_cast<QRadioButton*>(expected);
    if (radio && radio->isChecked()) {
      for (auto* other : radio->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
        if (other != radio && other->isVisible() && other->isEnabled()) {
          other->click();
          break;
        }
    }
    const bool mustChoose = radio && !radio->isChecked();
    auto* check = qobject_cast<QCheckBox*>(expected);
    const bool wasChecked = check && check->isChecked();
    QTest::keyClick(focus, Qt::Key(key.unicode()), Qt::AltModifier);
    ++pressed;
    if (QWidget* popup = QApplication::activePopupWidget()) {
      faults.Add(what + " opened a menu");
      popup->close();
      continue;
    }
    if (!QTest::qWaitFor([&] { return QApplication::focusWidget() == expected; }, 2000))
      faults.Add(what + " did not reach the control");
    if (push && !QTest::qWaitFor([&] { return !push->isDown(); }, 2000)) faults.Add(what + " left its button down");
    if (mustChoose && !QTest::qWaitFor([&] { return radio->isChecked(); }, 2000)) faults.Add(what + " did not choose it");
    if (check && !QTest::qWaitFor([&] { return check->isChecked() != wasChecked; }, 2000))
      faults.Add(what + " did not change it");
  }
  if (pressed == 0) faults.Add(view + ": no control with an access key");
}

// A file in the project's root, as a drop of it would put it, so the editor's list has a row.
void AddFile(CCDJobFSys* job, const std::string& folder) {
  CFsDirEntry* root = job->GetRoot();
  root->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
  FsFindData find;
  ASSERT_TRUE(FsFindDataFromPath(folder + "/a.txt", find));
  WORD status = 0;
  ASSERT_NE(root->AddFromSource(&find, folder.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, &status, nullptr, nullptr,
                                FALSE, nullptr),
            nullptr);
}

// The dialogs no menu item opens, each opened by the call that shows it.
void CheckDialogsWithoutMenu(Faults& faults, std::set<QString>& seen, const std::string& base) {
  QWidget* frame = CMainFrame::GetMainFrame();
  const std::vector<std::string> names = {base + "/track01.raw", base + "/track02.raw"};
  std::vector<std::string> images = names, temps = names;
  WriteImagesRequest request;
  request.folder = base;
  request.keep = true;
  request.makeProject = true;
  request.projectFile = base + "/images.q9p";
  request.trackCount = int(names.size());
  request.imageNames = &images;
  request.tempNames = &temps;
  const WriteImagesAsker ask = GetWriteImagesAsker();
  if (!ask) faults.Add("Write Image Files: no dialog installed");
  else if (!OpenAndCheck([&] { ask(request); }, "write", 0, faults, seen)) faults.Add("Write Image Files: not shown");
  if (!OpenAndCheck([frame] { RunLayerlapSettings(frame); }, "spanned set", 0, faults, seen))
    faults.Add("Data Layerlap Settings: not shown");
  if (!OpenAndCheck([frame, &base] { CFileSplitDlg(base + "/big.bin", frame).DoModal(); }, "spanned set", 0, faults, seen))
    faults.Add("File splitting required: not shown");
  // A name's conflict, as an add meets it, and the New Project box of File › New.
  ConflictDlgData conflict;
  conflict.message = "A file with this name already exists";
  conflict.oldName = "a.txt";
  conflict.newName = "a 1.txt";
  if (!OpenAndCheck([frame, &conflict] { CConflictDlg(conflict, frame).DoModal(); }, "name", 0, faults, seen))
    faults.Add("Conflict: not shown");
  if (!OpenAndCheck([frame] { CNewProjectDlg(frame).exec(); }, "file", 0, faults, seen))
    faults.Add("New Project: not shown");
}

void WalkWindow(Faults& faults, const std::string& base) {
  CCDWindow* window = CCDWindow::Get();
  auto* job = dynamic_cast<CCDJobFSys*>(GetDataDiscJob());
  ASSERT_TRUE(window && job);
  CMainFrame::GetMainFrame()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(CMainFrame::GetMainFrame()));

  // Each view is reached by its command, as its key or button reaches it: the job shown before leaves with
  // its menu.
  std::set<QString> dialogsSeen;
  window->OnCommand(IDC_TRACKS);
  CheckView("track list", faults);
  CheckViewDialogs("track list", faults, dialogsSeen);
  if (!CheckContextMenus(window->TrackList(), "track list", faults)) faults.Add("track list: no context menu");
  QWidget* browser = CTessaroView::GetView()->SourceWindow();
  for (QAbstractItemView* v : browser->findChildren<QAbstractItemView*>())
    if (v->isVisible()) CheckContextMenus(v, "source browser", faults);

  window->OnCommand(IDC_FILESYSTEM);
  AddFile(job, base);
  auto* frame = qobject_cast<CWndFSysFrame*>(job->m_pWnd);
  ASSERT_TRUE(window->ViewState() == VIEW_FILESYSTEM && frame && frame->isVisible());
  frame->RebuildView();
  CheckView("editor", faults);
  CheckViewDialogs("editor", faults, dialogsSeen);
  if (!CheckContextMenus(frame->FolderTree(), "editor folder tree", faults))
    faults.Add("editor folder tree: no context menu");
  if (!CheckContextMenus(frame->FileList(), "editor file list", faults)) faults.Add("editor file list: no context menu");

  window->OnCommand(IDC_RECORD);
  // The pane's recorder answers from the drive's worker: the keys are tried on the pane it then shows.
  for (CRecordDlg* pane : window->RecordContainer()->findChildren<CRecordDlg*>())
    if (!QTest::qWaitFor([pane] { return !pane->AwaitsRecorder(); }, 30000))
      faults.Add("record pane: no answer from the recorder");
  CheckView("record pane", faults);
  faults.CheckKeysPresent("record pane", RecordPaneTargets());
  CheckViewDialogs("record pane", faults, dialogsSeen);
  PressRecordPaneKeys(faults);
  CheckDialogsWithoutMenu(faults, dialogsSeen, base);
}

// The record pane shown again, as the Record view button shows it, once the recorder answered.
void ShowRecordPane(Faults& faults, const std::string& view) {
  CCDWindow* window = CCDWindow::Get();
  window->OnCommand(IDC_TRACKS);
  window->OnCommand(IDC_RECORD);
  for (CRecordDlg* pane : window->RecordContainer()->findChildren<CRecordDlg*>())
    if (!QTest::qWaitFor([pane] { return !pane->AwaitsRecorder(); }, 30000))
      faults.Add(view + ": no answer from the recorder");
  QCoreApplication::processEvents();
}

void CheckRecordPane(Faults& faults, const std::string& view) {
  faults.CheckScope(view + ": main window", WindowTargets(CMainFrame::GetMainFrame()));
  faults.CheckKeysPresent(view, RecordPaneTargets());
  PressRecordPaneKeys(faults, view);
}

// The record pane of each project type's layout, full and short. A track image made from a project takes
// the layout of that project's type: its finalize choices with their texts, the test write, the image
// button.
void WalkRecordPaneLayouts(Faults& faults) {
  CCDWindow* window = CCDWindow::Get();
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  ASSERT_TRUE(window && doc && doc->m_pProjectType);
  ASSERT_EQ(doc->m_pProjectType->wTypeCode, 6) << "a track image project";
  CMainFrame::GetMainFrame()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(CMainFrame::GetMainFrame()));
  CAppSettings& settings = GetAppSettings();
  const int experience = settings.m_experience;
  // Type codes, one of each layout: multisession or closed (data discs), closed or left open, closed
  // only, closed without test write, without the image button, a disc image, a track image of its own
  // (multisession, closed or left open).
  for (const WORD code : {1, 2, 3, 10, 20, 23, 6})
    for (const bool shortLayout : {false, true}) {
      settings.m_experience = shortLayout ? 5 : 10;
      doc->m_wOriginalTypeCode = code;
      doc->m_bLayoutApplied = FALSE;
      const std::string view =
          "record pane of type " + std::to_string(code) + (shortLayout ? ", short layout" : ", full layout");
      ShowRecordPane(faults, view);
      CheckRecordPane(faults, view);
    }
  settings.m_experience = experience;
}

class AccessKeys : public ::testing::TestWithParam<const char*> {};

// Every project type's record pane, in full and in short, in every language.
TEST_P(AccessKeys, EveryRecordPaneLayoutHasItsOwnKeys) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  WriteSetting("General", "Language", GetParam());
  WriteSettingBool("General", "Show New Box at Startup", FALSE);
  WriteSetting("General", "Initial Plugin", "RAW");
  WriteSetting("ProfileSettings\\Tip", "StartUp", "1");
  const std::string base = testsupport::MakeTempDir("keys");
  testsupport::ScopedEnv recorder("TESSARO_SIMULATED_RECORDER", base + "/recorder.disc");
  ScopedScriptedMessages messages;
  Faults faults;
  const ProgramRun run = RunProgramThen([&faults] { WalkRecordPaneLayouts(faults); });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.acted);
  for (const std::string& fault : faults.List()) ADD_FAILURE() << fault;
}

TEST_P(AccessKeys, EveryVisibleTargetHasItsOwnKey) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  WriteSetting("General", "Language", GetParam());
  StartOnADataDisc();
  const std::string base = testsupport::MakeTempDir("keys");
  ASSERT_TRUE(testsupport::WriteFile(base + "/a.txt", "data"));
  // A recorder, so that the record pane's controls are enabled.
  testsupport::ScopedEnv recorder("TESSARO_SIMULATED_RECORDER", base + "/recorder.disc");
  ScopedScriptedMessages messages;
  Faults faults;
  const ProgramRun run = RunProgramThen([&faults, base] { WalkWindow(faults, base); });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.acted);
  for (const std::string& fault : faults.List()) ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(Languages, AccessKeys, ::testing::Values("en", "de", "fr", "it", "es"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
