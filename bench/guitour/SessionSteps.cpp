// The DVD-R's two sessions. The first session is written with the disc left open for more;
// then a file is added, Import Session brings the first session's tree in and the second is recorded.
#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <memory>
#include <string>

#include "CCDWindow.h"
#include "CRecordDlg.h"
#include "DiscInRecorderDlg.h"
#include "Driver.h"
#include "PropRecorder.h"
#include "Tour.h"

namespace tour {
namespace {

constexpr int kOptionsMenu = 8;
constexpr unsigned kImportSession = 32817, kPreferences = 32806;

// The options sheet's Recorder page: the last recorder of the list (the DVD-R) checked alone, then OK.
ModalHandler ChooseLastRecorder(std::shared_ptr<QString> chosen) {
  return [chosen](QWidget* modal) {
    auto* page = modal->findChild<PropRecorder*>();
    auto* tabs = modal->findChild<QTabWidget*>();
    if (!page || !tabs) return false;
    QTabBar* bar = tabs->tabBar();
    for (int i = 0; i < tabs->count(); ++i)
      if (tabs->widget(i)->isAncestorOf(page) || tabs->widget(i) == page) Click(bar, bar->tabRect(i).center());
    Pause(100);
    // Recorders of one model share the list's entry; the check list below says which of them write.
    QListWidget* list = page->CheckList();
    const int last = list->count() - 1;
    for (int i = last; i >= 0; --i) {  // the new one first: one recorder stays checked throughout
      QListWidgetItem* item = list->item(i);
      if ((item->checkState() == Qt::Checked) == (i == last)) continue;
      ClickItem(list, list->model()->index(i, 0));
      QTest::keyClick(list->viewport(), Qt::Key_Space);
    }
    if (last >= 0) *chosen = list->item(last)->text();
    Pause(100);
    if (!PressButton(modal, "OK")) QTest::keyClick(modal, Qt::Key_Return);
    return true;
  };
}

}  // namespace

void Tour::DvdFirstSession() {
  KeyOnWindow(Qt::Key_R, Qt::ControlModifier);  // View > Project > Record
  CRecordDlg* pane = nullptr;
  if (!WaitFor([&] { return (pane = RecordPane()) != nullptr; }, 5000)) {
    Report("dvd-first-session", false, "the record pane did not come up");
    return;
  }
  auto chosen = std::make_shared<QString>();
  // Options > Preferences, its Recorder page.
  pilot.Set({ChooseLastRecorder(chosen)});
  const bool opened = ChooseMenuItem(window, kOptionsMenu, kPreferences);
  WaitFor([] { return !TopModal(); }, 10000);
  const QString recorder = pane->RecorderText()->text();
  if (chosen->isEmpty() || !recorder.contains("(" + chosen->section(' ', 0, 0) + ")")) {
    Report("dvd-first-session", false,
           opened ? "the DVD-R recorder was not chosen (shows " + recorder + ")" : "Options > Preferences not in the menu");
    return;
  }
  WriteDvdSession("dvd-first-session", recorder);
}

void Tour::WriteDvdSession(const char* step, const QString& recorder) {
  CRecordDlg* pane = RecordPane();
  if (!pane) {
    Report(step, false, "the record pane is not shown");
    return;
  }
  // The disc stays open for a further session; written at once, nothing cached.
  for (int r = 0; r < 3; ++r)
    if (QString text = pane->FinalizeRadio(r)->text().remove('&'); text.startsWith("Leave") || text.startsWith("Create Multisession"))
      SetChecked(true, pane->FinalizeRadio(r));
  SetChecked(true, pane->TestRadio(RC_WRITE_NOW - RC_SIMULATE_ONLY));
  SetChecked(false, qobject_cast<QAbstractButton*>(pane->Control(RC_CACHE)));
  Pause(200);

  auto closing = std::make_shared<QString>();
  const QString progressPicture = PicturePath((std::string(step) + "-progress").c_str());
  pilot.Set({WatchProgress({}, [this, progressPicture] { Shoot(window, progressPicture); }),
             Answer("Write process", "OK", closing)});
  auto* record = qobject_cast<QAbstractButton*>(pane->Control(RC_RECORD));
  const bool enabled = record && record->isEnabled();
  if (enabled) QTest::mouseClick(record, Qt::LeftButton);
  const bool closed = enabled && WaitFor([closing] { return !closing->isEmpty() && !TopModal(); }, 60000);
  Report(step, closed && closing->contains("successfully") && pilot.Unexpected().isEmpty(),
         !enabled ? "the Record button is disabled"
         : !closed ? "the write did not end: " + pilot.Unexpected().join(" / ")
                   : recorder + ": " + closing->section('|', -1).trimmed());
}

void Tour::SecondSession() {
  // A file added to the disc's tree: the project's own file, dropped from the source browser.
  // The project window's Editor button: the data disc's file-system editor.
  if (!PressButton(CCDWindow::Get(), "Editor")) KeyOnWindow(Qt::Key_D, Qt::ControlModifier);
  if (!WaitFor([this] { return Editor() != nullptr; }, 5000)) {
    Report("second-session", false, "no file-system editor");
    return;
  }
  // A folder with one new file, dragged in as the first folder was.
  const QString added = Out("Nachtrag");
  QDir().mkpath(added);
  QFile note(added + "/notiz.txt");
  note.open(QIODevice::WriteOnly);
  note.write("zweite Sitzung\n");
  note.close();
  pilot.Set({Answer("Invalid characters in name", "OK")});
  QString failure;
  if (!DropIntoEditor(added, failure)) {
    Report("second-session", false, failure);
    return;
  }
  // Import Session is the data disc's command, in its popup of the main menu.
  QMenu* jobMenu = nullptr;
  for (QAction* title : window->findChild<QMenuBar*>()->actions())
    if (QMenu* menu = title->menu(); menu && menu->findChild<QAction*>(QString("cmd%1").arg(kImportSession)))
      jobMenu = menu;
  // The disc's last session: the "CD in Recorder" box shows the DVD-R, its OK starts the import.
  auto disc = std::make_shared<bool>(false);
  pilot.Set({[disc](QWidget* modal) {
               auto* dialog = dynamic_cast<CDiscInRecorderDlg*>(modal);
               if (!dialog) return false;
               if (dialog->TrayText()->text().contains("out") && dialog->LoadEjectButton()->isEnabled())
                 QTest::mouseClick(dialog->LoadEjectButton(), Qt::LeftButton);
               *disc = WaitFor([dialog] { return dialog->Disc() != nullptr && dialog->OkButton()->isEnabled(); }, 5000);
               Pause(200);
               QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
               return true;
             },
             // The project's own entries are read back over the imported tree quietly: the files its first
             // session wrote stay as they are on the disc, so no error log is offered (it fails the step).
             WatchProgress()});
  const bool chosen = jobMenu && ChooseMenuItem(window, jobMenu, kImportSession);
  const bool imported = chosen && WaitFor([disc] { return *disc && !TopModal(); }, 20000);
  Pause(300);
  if (!imported || !pilot.Unexpected().isEmpty()) {
    Report("second-session", false,
           !chosen ? "Import Session is not in the editor's menu"
           : !*disc ? "the disc did not show in the recorder box"
                    : "the import did not end as expected: " + pilot.Unexpected().join(" / "));
    return;
  }
  KeyOnWindow(Qt::Key_R, Qt::ControlModifier);  // View > Project > Record
  if (!WaitFor([this] { return RecordPane() != nullptr; }, 5000)) {
    Report("second-session", false, "the record pane did not come up");
    return;
  }
  WriteDvdSession("second-session", RecordPane()->RecorderText()->text());
}

}  // namespace tour
