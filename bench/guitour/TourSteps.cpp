/*
 * Walks the program's main window through making, filling, saving, reopening and imaging a data
 * disc with simulated clicks, keys and drops, and runs the stages in order. A step first gives the
 * pilot handlers for the modal boxes it expects, then chooses a menu command or presses a key,
 * waits with a time limit for a visible effect and ends in Report. Handlers return false for a box
 * that is not theirs and pass back what they saw through shared pointers. Later stages build on
 * the project the earlier ones left open, so Run stops at the first failure.
 */
#include "TourSteps.h"

#include "Tour.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <QListWidget>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "CCDWindow.h"
#include "CNewProjectDlg.h"
#include "TessaroDoc.h"
#include "CCDJobFSys.h"
#include "CSourceBrowserWnd.h"
#include "CTessaroView.h"
#include "CWndFSysFrame.h"
#include "DialogAnswer.h"
#include "Driver.h"
#include "MainFrame.h"
#include "ModalPilot.h"

namespace tour {

QString Tour::PicturePath(const char* name) const {
  // Uses number + 1 because Report counts a step only after its picture is taken: with number 0,
  // "new-data-disc" becomes 01-new-data-disc.png. A picture taken in the middle of a step
  // therefore carries the same number as that step's line.
  return Out("") + QString("%1-%2.png").arg(number + 1, 2, 10, QChar('0')).arg(name);
}

void Tour::ShootSettled(const QString& path) {
  // No browser counts as settled. The result is not looked at: after ten seconds the picture is
  // taken as things stand.
  WaitFor([] {
    const CSourceBrowserWnd* browser = CSourceBrowserWnd::Get();
    return !browser || (!browser->AsksDrives() && !browser->ReadsDisc());
  }, 10000);
  // The toolbar's buttons follow the commands' states on a timer: brought up to date now, as its next tick
  // would, so that a loaded machine's late tick cannot change the picture.
  if (CMainFrame* frame = CMainFrame::GetMainFrame(); frame && frame->View()) frame->View()->UpdateToolbar();
  // Lets the repaints queued by the toolbar update run before the window is shot.
  QCoreApplication::processEvents();
  Shoot(window, path);
}

void Tour::Report(const char* name, bool ok, const QString& detail, bool shoot) {
  // Must come before the count goes up, or the picture's number would run one ahead of the printed
  // line.
  if (shoot) ShootSettled(PicturePath(name));
  ++number;
  QString line = QString("%1 %2: %3").arg(number, 2, 10, QChar('0')).arg(name, ok ? "ok" : "FAILED");
  if (!detail.isEmpty()) line += " (" + detail + ")";
  if (!pilot.Unexpected().isEmpty()) line += " [unexpected: " + pilot.Unexpected().join(" ; ") + "]";
  if (!stuck->isEmpty()) line += " [could not go on: " + stuck->join(" ; ") + "]";
  ok = ok && stuck->isEmpty();
  // Emptied in place, not replaced, because handlers made by TypeFileName share this list. An
  // entry left over would end the next step's waits at once and fail it.
  stuck->clear();
  std::printf("%s\n", line.toUtf8().constData());
  std::fflush(stdout);
  if (!ok) ++failed;
}

CWndFSysFrame* Tour::Editor() const {
  // A frame can exist without being shown. Callers take null as the sign that the editor still has
  // to be brought up with Ctrl+D.
  for (CWndFSysFrame* frame : window->findChildren<CWndFSysFrame*>())
    if (frame->isVisible()) return frame;
  return nullptr;
}

void Tour::KeyOnWindow(int key, Qt::KeyboardModifiers modifiers) {
  // Activation takes effect through the event loop, hence the wait. The key is sent even if the
  // window has not become active after two seconds.
  if (!window->isActiveWindow()) {
    window->activateWindow();
    WaitFor([this] { return window->isActiveWindow(); }, 2000);
  }
  QTest::keyClick(window, Qt::Key(key), modifiers);
}

bool Tour::ChooseDataDisc(QWidget* modal) {
  auto* dialog = qobject_cast<CNewProjectDlg*>(modal);
  if (!dialog) return false;
  QTabBar* tabs = dialog->Tabs();
  // The mnemonic mark is stripped first, so "&Data" matches as well.
  for (int i = 0; i < tabs->count(); ++i)
    if (tabs->tabText(i).remove('&').startsWith("Data")) Click(tabs, tabs->tabRect(i).center());
  int row = -1;
  // The type itself, not a history entry or template of that type (a saved project is one).
  for (size_t i = 0; i < dialog->Rows().size() && row < 0; ++i)
    if (std::string(dialog->Rows()[i]->szTypeId) == "ISO9660" &&
        !(dialog->Rows()[i]->dwFlags & (PIF_HISTORY | PIF_TEMPLATE)))
      row = int(i);
  auto* icons = dialog->findChild<QListWidget*>();
  // The row found in Rows() is used as the index into the icon list, so both must be in the same
  // order; the count check keeps the index in range.
  if (row < 0 || !icons || row >= icons->count()) return false;
  ClickItem(icons, icons->model()->index(row, 0));
  Pause(100);
  QTest::keyClick(dialog, Qt::Key_Return);
  return true;
}

ModalHandler Tour::Answer(QString part, QString button, std::shared_ptr<QString> seen) {
  // Captured by value, since the handler runs after Answer has returned. The step keeps its own
  // pointer to seen and reads the text once the box is gone.
  return [part, button, seen](QWidget* modal) {
    const QString text = WindowText(modal);
    if (!text.contains(part)) return false;
    // Read before the button is pressed, because the press may close the box.
    if (seen) *seen = text;
    if (!PressButton(modal, button)) QTest::keyClick(modal, Qt::Key_Return);  // the default button
    return true;
  };
}

ModalHandler Tour::TypeFileName(QString path) const {
  // Copies the shared pointer rather than capturing the Tour, so the handler writes into the same
  // list that the step's waits watch.
  return [path, stuck = stuck](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog) return false;
    const QString failure = GiveFileName(dialog, path);
    if (!failure.isEmpty()) {
      *stuck << failure;
      if (!PressButton(dialog, "Cancel")) QTest::keyClick(dialog, Qt::Key_Escape);
    }
    return true;
  };
}

ModalHandler Tour::WatchProgress(std::shared_ptr<bool> seen, std::function<void()> shown) {
  return [seen, shown](QWidget* modal) {
    if (!WindowText(modal).contains("% complete")) return false;
    if (seen) *seen = true;
    // Runs inside the handler, while the progress window is still up, so a picture taken here
    // shows the write under way.
    if (shown) shown();
    return true;
  };
}

void Tour::NewDataDisc() {
  pilot.Set({ChooseDataDisc, NoToSaving()});
  const bool chosen = ChooseMenuItem(window, kFileMenu, kFileNew);
  // Choosing the menu item proves little; the project counts as made once no box is open and the
  // document has a project type.
  const bool listed = chosen && WaitFor([] { return !TopModal() && CTessaroDoc::GetDoc()->m_pProjectType; }, 10000);
  // The file-system view of the project window (Ctrl+D; View > Project > Editor with its row chosen).
  QTest::keyClick(window, Qt::Key_D, Qt::ControlModifier);
  const bool up = listed && WaitFor([this] { return Editor() != nullptr && !TopModal(); }, 5000);
  Report("new-data-disc", chosen && up && pilot.Unexpected().isEmpty(),
         !chosen ? "File > New not in the menu" : !listed ? "no project made" :
         !up ? QString("no file-system editor came up: %1 jobs, %2 rows, view %3, data job %4")
                   .arg(CTessaroDoc::GetDoc()->Jobs().size()).arg(CCDWindow::Get()->Rows().size())
                   .arg(CCDWindow::Get()->ViewState()).arg(GetDataDiscJob() != nullptr) : "");
}

// Walks the source browser's tree to a folder as a person does: each level expanded, the next name
// clicked.
QTreeWidgetItem* Tour::OpenInBrowser(const QString& path) {
  CSourceBrowserWnd* browser = CSourceBrowserWnd::Get();
  if (!browser) return nullptr;
  QTreeWidget* tree = browser->Tree();
  auto expand = [tree](QTreeWidgetItem* item) {
    ClickItem(tree, tree->indexFromItem(item));
    QTest::keyClick(tree->viewport(), Qt::Key_Right);
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Right);
    // A level that does not open in time is not reported here; the walk goes on and ends with null
    // if the next name is not found.
    WaitFor([item] { return item->isExpanded(); }, 1000);
    Pause(50);
  };
  auto childNamed = [](QTreeWidgetItem* item, const QString& name) -> QTreeWidgetItem* {
    for (int i = 0; i < item->childCount(); ++i)
      if (item->child(i)->text(0) == name) return item->child(i);
    return nullptr;
  };
  if (tree->topLevelItemCount() == 0) return nullptr;
  QTreeWidgetItem* top = tree->topLevelItem(0);
  expand(top);
  QTreeWidgetItem* item = nullptr;
  // A folder in the home: from the home's item below the top, as a person opens their own folders.
  const QString home = QDir::homePath();
  QStringList parts = path.split('/', Qt::SkipEmptyParts);
  // The added slash keeps a path in /home/user2 from passing as one inside /home/user. For
  // /home/user/Documents/Tour Folder the walk starts at the item "user" with the parts "Documents"
  // and "Tour Folder". If the home has no item, item stays null and parts keeps the full path for
  // the search from the root.
  if (path.startsWith(home + "/")) {
    item = childNamed(top, QDir(home).dirName());
    if (item) {
      parts = path.mid(home.size() + 1).split('/', Qt::SkipEmptyParts);
      expand(item);
    }
  }
  // Protects parts[0] below, for a path such as "/" that has no names in it.
  if (parts.isEmpty()) return nullptr;
  // Else the file-system root: the item below the top (or below "Computer") that holds the first name.
  for (int i = 0; i < top->childCount() && !item; ++i) {
    QTreeWidgetItem* child = top->child(i);
    expand(child);
    if (childNamed(child, parts[0])) {
      item = child;
      break;
    }
    for (int j = 0; j < child->childCount() && !item; ++j) {
      QTreeWidgetItem* drive = child->child(j);
      // Only entries that look like a file system are expanded, so other places below the top are
      // left closed.
      if (drive->text(0).contains('/') || drive->text(0).contains("File System", Qt::CaseInsensitive)) {
        expand(drive);
        if (childNamed(drive, parts[0])) item = drive;
      }
    }
  }
  for (int i = 0; item && i < parts.size(); ++i) {
    QTreeWidgetItem* next = childNamed(item, parts[i]);
    if (!next) return nullptr;
    item = next;
    // The last folder is found but not opened: with two parts, the first is expanded and the
    // second only clicked below.
    if (i + 1 < parts.size()) expand(item);
  }
  if (item) ClickItem(tree, tree->indexFromItem(item));
  return item;
}

bool Tour::DropIntoEditor(const QString& source, QString& failure) {
  QTreeWidgetItem* item = OpenInBrowser(source);
  CWndFSysFrame* editor = Editor();
  bool dropped = false;
  const QString name = QDir(source).dirName();
  if (item && editor) {
    QTreeWidget* tree = CSourceBrowserWnd::Get()->Tree();
    // What the tree's drag carries, dropped over the editor's folder tree.
    std::unique_ptr<QMimeData> data(tree->model()->mimeData({tree->indexFromItem(item)}));
    QTreeWidget* folders = editor->FolderTree();
    const QPoint over = folders->viewport()->mapToGlobal(folders->viewport()->rect().center());
    // mimeData can return null, hence the test. The data stays owned here and is freed after the
    // drop.
    dropped = data && DropAt(over, data.get());
  }
  const bool shown = dropped && WaitFor([editor, name] {
    return !editor->FolderTree()->findItems(name, Qt::MatchRecursive | Qt::MatchExactly).isEmpty();
  }, 10000);
  // Names the first link of the chain that broke, in the order the steps ran; empty on success.
  failure = !item ? "the folder was not found in the source browser"
            : !editor ? "no file-system editor"
            : !dropped ? "the editor did not take the drop"
            : !shown ? "the folder did not appear in the editor" : "";
  return shown;
}

void Tour::AddFolder() {
  // The ISO 9660 names of long or non-ASCII names: the proposed name taken, as a person takes it.
  auto renamed = std::make_shared<QString>();
  // A Joliet name over its length limit: the proposed shorter name taken.
  pilot.Set({Answer("Invalid characters in name", "OK", renamed), Answer("Name too long", "OK")});
  const QString source = QString::fromStdString(setup.source);
  QString failure;
  const bool shown = DropIntoEditor(source, failure);
  CWndFSysFrame* editor = Editor();
  // The volume label: the root's name edited in place.
  bool labelled = false;
  // DropIntoEditor returns true only when it had an editor, which is why editor is used here
  // without a null check.
  if (shown && editor->FolderTree()->topLevelItemCount() > 0) {
    QTreeWidget* folders = editor->FolderTree();
    ClickItem(folders, folders->indexFromItem(folders->topLevelItem(0)));
    QTest::keyClick(folders, Qt::Key_F2);
    // F2 opens the in-place field as a child of the tree, so it is looked up only after the key.
    // Return then commits the text, and the root item's own text is the proof.
    if (auto* edit = folders->findChild<QLineEdit*>(); edit && WaitFor([edit] { return edit->isVisible(); }, 2000)) {
      TypeInto(edit, "TOUR");
      QTest::keyClick(edit, Qt::Key_Return);
      labelled = WaitFor([folders] { return folders->topLevelItem(0)->text(0).contains("TOUR"); }, 2000);
    }
  }
  Report("add-folder", shown && labelled && pilot.Unexpected().isEmpty(),
         !shown ? failure
         : !labelled ? "the volume label was not taken"
         : renamed->isEmpty() ? "" : "ISO 9660 name proposed: " + renamed->section('|', -1).trimmed());
}

void Tour::SaveNewOpen() {
  const QString project = Out("tour.CPJ");
  // A tour.CPJ from an earlier run would satisfy the exists test below before anything was saved.
  QFile::remove(project);
  pilot.Set({TypeFileName(project)});
  bool ok = ChooseMenuItem(window, kFileMenu, kFileSaveAs);
  // Ends on either outcome, the file or a stuck dialog, so a refused name does not use up the ten
  // seconds; the last test tells the two apart.
  const bool saved = ok && WaitFor([&] { return QFile::exists(project) || !stuck->isEmpty(); }, 10000) &&
                     stuck->isEmpty();
  Report("save-as", saved && pilot.Unexpected().isEmpty(),
         saved ? "" : ok ? "no tour.CPJ written" : "File > Save As not in the menu or disabled");

  pilot.Set({ChooseDataDisc, NoToSaving()});
  ok = ChooseMenuItem(window, kFileMenu, kFileNew);
  const QString name = QDir(QString::fromStdString(setup.source)).dirName();
  // Looks the editor up on every call, so no frame pointer is kept across New and Open. It is also
  // false when there is no editor, which is why the check for a fresh project tests Editor()
  // separately.
  auto hasFolder = [this, name] {
    CWndFSysFrame* editor = Editor();
    return editor && !editor->FolderTree()->findItems(name, Qt::MatchRecursive | Qt::MatchExactly).isEmpty();
  };
  // The new project opens on its track list; its file system is one Ctrl+D away, as after step 1.
  const bool made = ok && WaitFor([] { return !TopModal() && CTessaroDoc::GetDoc()->m_pProjectType; }, 10000);
  if (made && !Editor()) {
    window->activateWindow();
    QTest::keyClick(window, Qt::Key_D, Qt::ControlModifier);
  }
  const bool fresh = made && WaitFor([&] { return Editor() && !hasFolder() && !TopModal(); }, 10000);
  Report("new-again", fresh && pilot.Unexpected().isEmpty(), fresh ? "" : "no empty project");

  pilot.Set({TypeFileName(project), NoToSaving()});  // the new project is not kept
  ok = ChooseMenuItem(window, kFileMenu, kFileOpen);
  // Says only that the dialogs are gone; whether the project was read is decided by the folder
  // showing up in the tree again.
  const bool opened = ok && WaitFor([] { return !TopModal(); }, 10000) && stuck->isEmpty();
  if (opened && !Editor()) {
    window->activateWindow();
    QTest::keyClick(window, Qt::Key_D, Qt::ControlModifier);
  }
  const bool back = opened && WaitFor([&] { return hasFolder() && !TopModal(); }, 10000);
  Report("open", back && pilot.Unexpected().isEmpty(), back ? "" : "the tree did not come back");
}

void Tour::MakeImage() {
  const QString image = Out("tour.q9d");
  QFile::remove(image);
  auto closing = std::make_shared<QString>();
  pilot.Set({TypeFileName(image), WatchProgress(), Answer("Write process", "OK", closing)});
  const bool chosen = ChooseMenuItem(window, kFileMenu, kMakeImageFile);
  // The write ends with its closing box; the image is complete only then.
  const bool closed = chosen &&
                      WaitFor([&] { return (!closing->isEmpty() || !stuck->isEmpty()) && !TopModal(); }, 60000) &&
                      stuck->isEmpty();
  // Needs both the word in the closing box and the file on disk. Once the write has ended, the
  // box's text is the step's detail, passed or failed.
  const bool made = closed && closing->contains("successfully") && QFile::exists(image);
  Report("disc-image", made && pilot.Unexpected().isEmpty(),
         !chosen ? "Make Disc Image File not in the menu" : !closed ? "the write did not end" : *closing);
}

int Tour::Run() {
  window = CMainFrame::GetMainFrame();
  if (!window) {
    std::printf("no main window\n");
    return 1;
  }
  // The window as a person sizes it on a desktop, so the panes show their texts whole.
  window->resize(1280, 960);
  window->activateWindow();
  const std::function<void()> stages[] = {[this] { NewDataDisc(); }, [this] { AddFolder(); },
                                          [this] { SaveNewOpen(); }, [this] { MakeImage(); },
                                          [this] { RecordCd(); },    [this] { DiscInfo(); },
                                          [this] { Verify(); },      [this] { DvdFirstSession(); },
                                          [this] { SecondSession(); }};
  // Stages and step numbers differ: SaveNewOpen reports three steps, so the fourth stage,
  // MakeImage, prints as step 06. With setup.stages at 3 the walk ends after "open".
  for (int i = 0; i < int(std::size(stages)) && i < setup.stages && !failed; ++i) stages[i]();
  pilot.Set({NoToSaving()});  // leaving: no changes are kept
  // If Exit cannot be chosen, the windows are closed directly, so the program still gets to its
  // end.
  if (!ChooseMenuItem(window, kFileMenu, kAppExit)) QApplication::closeAllWindows();
  // number counts reported steps only, so stages skipped after a failure appear in neither figure.
  std::printf("%d passed, %d failed\n", number - failed, failed);
  return failed ? 1 : 0;
}

int RunTour(const TourSetup& setup) {
  // Tour holds setup by reference, which is fine because Run finishes before this function
  // returns.
  Tour tour{setup};
  return tour.Run();
}

}  // namespace tour
