// Pictures of the project window for the documentation: the program's main window, built from the
// program's own modules (the source browser above, showing a home folder of sample files), with a project
// of a data disc and several track image jobs in each view state the toolbar switches to, in English and
// German, rendered offscreen.
//   paneshots FOLDER   writes projectwindow-<state>-<lang>.png there
//   paneshots --list   names those pictures
// The exit status is 0 only when every job was made and exactly the listed pictures were written.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QToolBar>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AppLook.h"
#include "AppSettings.h"
#include "CCDWindow.h"
#include "CCDJobFSys.h"
#include "CDJobRAW.h"
#include "CSourceBrowserWnd.h"
#include "CTrackListCtrl.h"
#include "DocumentHostQt.h"
#include "MainFrame.h"
#include "MountTable.h"
#include "ProgramModules.h"
#include "ProjectTypes.h"
#include "RecorderList.h"
#include "ResStrings.h"
#include "ScsiBus.h"
#include "SimDisc.h"
#include "support/ShotList.h"
#include "TessaroDoc.h"
#include "sessmgr.h"

namespace {

const std::vector<std::string> kPictures =
    shots::PerLanguage({"projectwindow-tracks", "projectwindow-record", "projectwindow-filesystem"});

// A WAVE file of silence: 44.1 kHz, 16 bits, stereo.
bool WriteWave(const std::string& path, unsigned seconds) {
  const unsigned data = seconds * 44100u * 4u;
  auto u32 = [](std::ofstream& f, unsigned v) { for (int i = 0; i < 4; ++i) f.put(char((v >> (8 * i)) & 0xFF)); };
  auto u16 = [](std::ofstream& f, unsigned v) { f.put(char(v & 0xFF)); f.put(char((v >> 8) & 0xFF)); };
  std::ofstream f(path, std::ios::binary);
  f.write("RIFF", 4); u32(f, 36 + data); f.write("WAVEfmt ", 8); u32(f, 16); u16(f, 1); u16(f, 2);
  u32(f, 44100); u32(f, 44100 * 4); u16(f, 4); u16(f, 16); f.write("data", 4); u32(f, data);
  const std::string zeros(data, '\0');
  f.write(zeros.data(), std::streamsize(zeros.size()));
  return bool(f);
}

// Writes the window's picture; a window smaller than its layout needs would show it cut, and fails.
bool Save(QWidget& window, const QString& path) {
  QApplication::processEvents();
  const QSize needed = window.minimumSizeHint();
  if (window.width() < needed.width() || window.height() < needed.height()) {
    std::fprintf(stderr, "%s would be cut: %dx%d of %dx%d\n", qPrintable(path), window.width(), window.height(),
                 needed.width(), needed.height());
    return false;
  }
  const bool saved = window.grab().save(path);
  std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
  return saved;
}

bool Pictures(const QString& folder, const QString& lang, const std::string& music) {
  GetAppSettings().m_destButtons = 1;
  GetAppSettings().m_sourceView = SRCVIEW_DETAILS;
  CTessaroDoc doc;
  CMainFrame frame;
  frame.resize(1100, 700);
  frame.show();
  CCDWindow* window = CCDWindow::Get();
  CSourceBrowserWnd* browser = CSourceBrowserWnd::Get();
  if (!window || !browser) {
    std::fprintf(stderr, "the main window has no %s\n", window ? "source browser" : "project window");
    return false;
  }
  browser->SelectPath(music);
  bool ok = true;
  if (!CreateJob(FindProjectType("ISO9660"), &frame, window->JobPane(), -1, 0, FALSE, JOBMODE_NEW)) {
    std::fprintf(stderr, "could not make the data disc job\n");
    ok = false;
  }
  for (int i = 0; i < 3; ++i) {
    const std::string wave = music + "/song" + std::to_string(i + 1) + ".wav";
    auto* job = static_cast<CCDJobRAW*>(
        CreateJob(FindProjectType("RAW"), &frame, window->JobPane(), -1, i + 1, FALSE, JOBMODE_NEW));
    if (!job || !job->TakeDroppedFile(wave, 0)) {
      std::fprintf(stderr, "could not make the track image job of %s\n", wave.c_str());
      ok = false;
    }
  }
  window->SetViewState(DWORD(VIEW_TRACKLIST) | kViewReenter);
  window->TrackList()->SelectRow(2);
  ok = Save(frame, folder + "/projectwindow-tracks-" + lang + ".png") && ok;
  // The job editor (state 2) needs a job with a window of its own; none of the built jobs has one yet.
  const struct {
    int state;
    const char* name;
  } states[] = {{VIEW_RECORD, "record"}};
  for (const auto& s : states) {
    window->EditorToolbar()->actions().at(s.state - 1)->trigger();
    if (window->ViewState() != s.state) {
      std::fprintf(stderr, "the %s button did not switch the view\n", s.name);
      ok = false;
    }
    ok = Save(frame, folder + "/projectwindow-" + s.name + "-" + lang + ".png") && ok;
  }
  window->OnCommand(IDC_FILESYSTEM);
  ok = window->ViewState() == VIEW_FILESYSTEM && ok;
  ok = Save(frame, folder + "/projectwindow-filesystem-" + lang + ".png") && ok;
  window->OnCommand(IDC_TRACKS);
  doc.DeleteContents();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (shots::ListRequested(argc, argv, kPictures)) return 0;
  if (argc != 2) {
    std::fprintf(stderr, "usage: paneshots FOLDER | --list\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::string work = (std::filesystem::temp_directory_path() / "paneshots").string();
  std::filesystem::remove_all(work);
  const std::string home = work + "/home", music = home + "/Music";
  for (const char* sub : {"/config", "/home/Music", "/home/Pictures", "/home/Desktop"})
    std::filesystem::create_directories(work + sub);
  setenv("XDG_CONFIG_HOME", (work + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (work + "/data").c_str(), 1);
  setenv("HOME", home.c_str(), 1);  // the source browser shows this home, nothing of the user's own
  // A fixed set of volumes, whatever this machine has mounted.
  std::ofstream(work + "/mountinfo") << "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
  SetSourceMountTable(work + "/mountinfo");
  QApplication app(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(folder)) return 1;
  bool ok = true;
  const unsigned lengths[] = {185, 242, 97};
  for (int i = 0; i < 3; ++i) ok = WriteWave(music + "/song" + std::to_string(i + 1) + ".wav", lengths[i]) && ok;
  // A simulated CD-R recorder with a blank disc, for the record view.
  std::string error;
  if (!simrec::DiscFile::Create(work + "/recorder.disc", simrec::MakeBlankDisc(simrec::Medium::kCdR), error)) {
    std::fprintf(stderr, "could not make the disc file: %s\n", error.c_str());
    return 1;
  }
  aspi::SetBuses({aspi::MakeSimulatedBus(work + "/recorder.disc", nullptr)});
  sessmgr::RescanDrives();
  if (!RefreshRecorderList(TRUE)) {
    std::fprintf(stderr, "the simulated recorder was not found\n");
    return 1;
  }
  const shots::Run run;
  RegisterProgramModules();  // as the program does: the source browser, the project window and its views
  CDocumentHostQt host;
  CTessaroDoc::SetHost(&host);
  for (const char* lang : {"en", "de"}) {
    SetResourceLanguage(lang);
    SetUpLook();
    ok = Pictures(folder, lang, music) && ok;
  }
  CTessaroDoc::SetHost(nullptr);
  aspi::SetBuses({});
  ok = run.WroteExactly(argv[1], kPictures) && ok;
  return ok ? 0 : 1;
}
