// Pictures of the project window for the documentation: the program run as `tessaro` starts (one run, in a
// process of its own, per language) with a sample data project opened and three songs added to it as
// track images through Insert Track and the track's properties, the source browser above showing the songs, in each view state the view toolbar switches
// to, in English and German, rendered offscreen.
//   paneshots FOLDER   writes projectwindow-<state>-<lang>.png there
//   paneshots --list   names those pictures
// The exit status is 0 only when every job was made and exactly the listed pictures were written.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <chrono>
#include <thread>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AppState.h"
#include "AppSettings.h"
#include "CCDWindow.h"
#include "CCDJobFSys.h"
#include "CInsertTrackDlg.h"
#include "CSourceBrowserWnd.h"
#include "CTrackListCtrl.h"
#include "MainFrame.h"
#include "MountTable.h"
#include "ProgramRun.h"
#include "ProjectTypes.h"
#include "proc.h"
#include "z8src.h"
#include "SimDisc.h"
#include "SettingsStore.h"
#include "TrackImageDlg.h"
#include "support/SampleProject.h"
#include "support/RecorderAnswer.h"
#include "support/ShotHome.h"
#include "support/ShotList.h"
#include "support/ScopedRunFolder.h"

namespace {

constexpr UINT kViewTrackList = 32918;
constexpr UINT kEditInsert = 32819;
constexpr UINT kEditProperties = 32805;

const std::vector<std::string> kPictures =
    shots::PerLanguage({"projectwindow-tracks", "projectwindow-record", "projectwindow-filesystem"});

// Writes the window's picture; a window smaller than its layout needs would show it cut, and fails.
bool Save(QWidget& window, const QString& path) {
  // "Computer" and the drives' discs as the drives answered them.
  const CSourceBrowserWnd* browser = CSourceBrowserWnd::Get();
  if (browser && !QTest::qWaitFor([browser] { return !browser->AsksDrives() && !browser->ReadsDisc(); }, 10000))
    std::fprintf(stderr, "the drives did not answer the source browser\n");
  TB_Update(nullptr);  // the toolbar's buttons as the last change left them, not as its timer last saw them
  QApplication::processEvents();
  const QSize needed = window.minimumSizeHint();
  if (window.width() < needed.width() || window.height() < needed.height()) {
    std::fprintf(stderr, "%s would be cut: %dx%d of %dx%d\n", qPrintable(path), window.width(), window.height(),
                 needed.width(), needed.height());
    return false;
  }
  const bool saved = window.grab().save(path);
  std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
  std::fflush(stdout);  // the run ends without flushing
  return saved;
}

// A song added as a user adds it: the last row chosen, Edit › Insert and "Track Image" after it, then
// Edit › Properties on the new row and the song's name typed under File.
bool AddSong(CMainFrame* frame, CCDWindow* window, const std::string& wave) {
  window->TrackList()->SelectRow(window->TrackList()->RowCount() - 1);
  const QString trackImage = QString::fromUtf8(FindProjectType("RAW")->szDisplayName);
  bool inserted = false, named = false, busy = false;
  QTimer pilot;
  QObject::connect(&pilot, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || busy) return;
    busy = true;  // the waits below turn the event loop, and this timer with it
    if (auto* insert = qobject_cast<CInsertTrackDlg*>(modal)) {
      if (!inserted) {
        inserted = true;
        insert->SideButton(1)->click();
        for (int row = 0; row < insert->List()->count(); ++row)
          if (insert->List()->item(row)->text() == trackImage) insert->List()->setCurrentRow(row);
        insert->accept();
      }
    } else if (auto* image = qobject_cast<CTrackImageDlg*>(modal)) {
      // Typed into the field, which then loses the focus: the name is taken as the field is left.
      QLineEdit* field = image->FileField();
      if (!named && QTest::qWaitForWindowActive(image)) {
        field->setFocus();
        if (QTest::qWaitFor([field] { return field->hasFocus(); }, 5000)) {
          QTest::keyClicks(field, QString::fromStdString(wave));
          QTest::keyClick(field, Qt::Key_Tab);
          named = QTest::qWaitFor([field] { return !field->hasFocus(); }, 5000);
        }
      }
      if (named) image->accept();
      else image->reject();
    } else {
      std::fprintf(stderr, "an unexpected window: %s\n", qPrintable(modal->windowTitle()));
      modal->close();
    }
    busy = false;
  });
  pilot.start(10);
  frame->OnCommand(kEditInsert);
  const bool added = inserted && window->TrackList()->RowCount() > 0;
  if (added) frame->OnCommand(kEditProperties);
  pilot.stop();
  return added && named;
}

bool Pictures(const QString& folder, const QString& lang, const std::string& music) {
  CMainFrame* frame = CMainFrame::GetMainFrame();
  CCDWindow* window = CCDWindow::Get();
  CSourceBrowserWnd* browser = CSourceBrowserWnd::Get();
  if (!frame || !window || !browser) {
    std::fprintf(stderr, "the program has no %s\n", !frame ? "main window" : window ? "source browser" : "project window");
    return false;
  }
  frame->resize(1100, 700);
  browser->SelectPath(music);
  bool ok = true;
  frame->OnCommand(kViewTrackList);  // the project opens in its editor; the songs go into the track list
  for (int i = 0; i < 3; ++i) {
    const std::string wave = music + "/song" + std::to_string(i + 1) + ".wav";
    if (!AddSong(frame, window, wave)) {
      std::fprintf(stderr, "could not add %s as a track image\n", wave.c_str());
      ok = false;
    }
  }
  window->SetViewState(DWORD(VIEW_TRACKLIST) | kViewReenter);
  window->TrackList()->SelectRow(2);
  ok = Save(*frame, folder + "/projectwindow-tracks-" + lang + ".png") && ok;
  window->EditorToolbar()->actions().at(VIEW_RECORD - 1)->trigger();
  if (window->ViewState() != VIEW_RECORD) {
    std::fprintf(stderr, "the Record button did not switch the view\n");
    ok = false;
  }
  if (!shots::RecorderAnswered(frame)) {
    std::fprintf(stderr, "the recorder never answered the record pane\n");
    ok = false;
  }
  ok = Save(*frame, folder + "/projectwindow-record-" + lang + ".png") && ok;
  // The data disc's file-system view, as Ctrl+D shows it.
  frame->activateWindow();  // the dialogs of the songs have closed: the main window takes the keys again
  if (!QTest::qWaitForWindowActive(frame)) std::fprintf(stderr, "the main window did not become active\n");
  QTest::keyClick(frame, Qt::Key_D, Qt::ControlModifier);
  if (window->ViewState() != VIEW_FILESYSTEM) {
    std::fprintf(stderr, "Ctrl+D did not show the file system (view %d)\n", int(window->ViewState()));
    ok = false;
  }
  ok = Save(*frame, folder + "/projectwindow-filesystem-" + lang + ".png") && ok;
  return ok;
}

// One run of the program in `lang` with the project opened; the pictures are taken once its start-up is
// through, then the program ends through File › Exit without saving. The exit status says whether all were
// written.
int PicturesInOneRun(const QString& folder, const std::string& lang, const std::string& project,
                     const std::string& music) {
  WriteSetting("General", "Language", lang.c_str());
  bool ok = false;
  std::thread([] {  // a run that hangs on a window nobody answers ends with a failure
    std::this_thread::sleep_for(std::chrono::seconds(60));
    std::fprintf(stderr, "the program did not end within a minute\n");
    std::_Exit(1);
  }).detach();
  const ProgramRun run =
      RunProgramThen([&] { ok = Pictures(folder, QString::fromStdString(lang), music); }, {}, {project});
  return ok && run.exitCode == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (shots::ListRequested(argc, argv, kPictures)) return 0;
  // One language's pictures are made by this program started again, with a fresh QApplication:
  // "--one-run FOLDER LANG PROJECT MUSIC MOUNTINFO", in the environment the first run set up.
  if (argc == 7 && std::strcmp(argv[1], "--one-run") == 0) {
    SetSourceMountTable(argv[6]);
    return PicturesInOneRun(QString::fromUtf8(argv[2]), argv[3], argv[4], argv[5]);
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: paneshots FOLDER | --list\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::string out = std::filesystem::absolute(argv[1]).lexically_normal().string();
  std::error_code error;
  std::filesystem::create_directories(out, error);
  if (error) return 1;
  // The run's own work folder, so that runs side by side do not meet; it goes at the end.
  static ScopedRunFolder scratch("paneshots");
  if (scratch.Path().empty()) return 1;
  const std::string work = scratch.Path();
  const std::string home = shots::MakeShotHome(work + "/home");  // the source browser shows this home
  shots::UseScratchSettings(work);
  // A fixed set of volumes, whatever this machine has mounted.
  std::ofstream(work + "/mountinfo") << "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
  SetSourceMountTable((work + "/mountinfo").c_str());
  const std::string project = shots::MakeSampleProject(home);
  if (project.empty()) return 1;
  // A simulated CD-R recorder with a blank disc, for the record view.
  std::string failure;
  if (!simrec::DiscFile::Create(work + "/recorder.disc", simrec::MakeBlankDisc(simrec::Medium::kCdR), failure)) {
    std::fprintf(stderr, "could not make the disc file: %s\n", failure.c_str());
    return 1;
  }
  setenv("TESSARO_SIMULATED_RECORDER", (work + "/recorder.disc").c_str(), 1);
  const shots::Run run;
  bool ok = true;
  for (const std::string lang : {"en", "de"}) {
    std::fflush(stdout);
    ok = proc::RunProgram({proc::ProgramPath(), "--one-run", out, lang, project, home + "/Music", work + "/mountinfo"}) == 0 &&
         ok;
  }
  ok = run.WroteExactly(out, kPictures) && ok;
  return ok ? 0 : 1;
}
