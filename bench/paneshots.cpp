// Pictures of the project window for the documentation: the track list of a project of a data disc and
// several track image jobs and each view state the toolbar switches to, in English and German, rendered
// offscreen.
//   paneshots FOLDER   writes projectwindow-<state>-<lang>.png there
// The exit status is 0 only when every job was made and every picture was written.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QToolBar>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "DataDiscDialogs.h"
#include "RecordPaneStep.h"
#include "AppLook.h"
#include "AppSettings.h"
#include "CCDWindow.h"
#include "CCDJobFSys.h"
#include "CDJobRAW.h"
#include "CTrackListCtrl.h"
#include "DocumentHostQt.h"
#include "MainFrame.h"
#include "ProjectTypes.h"
#include "ProjectWindow.h"
#include "RecordingJobs.h"
#include "ResStrings.h"
#include "TessaroDoc.h"

namespace {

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

bool Pictures(const QString& folder, const QString& lang, const std::string& work) {
  GetAppSettings().m_destButtons = 1;
  CTessaroDoc doc;
  CMainFrame frame;
  frame.resize(1100, 560);
  frame.show();
  CCDWindow* window = CCDWindow::Get();
  if (!window) return false;
  bool ok = true;
  if (!CreateJob(FindProjectType("ISO9660"), &frame, window->JobPane(), -1, 0, FALSE, JOBMODE_NEW)) {
    std::fprintf(stderr, "could not make the data disc job\n");
    ok = false;
  }
  const unsigned lengths[] = {185, 242, 97};
  for (int i = 0; i < 3; ++i) {
    const std::string wave = work + "/song" + std::to_string(i + 1) + ".wav";
    ok = WriteWave(wave, lengths[i]) && ok;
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
  if (argc != 2) {
    std::fprintf(stderr, "usage: paneshots FOLDER\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::string work = (std::filesystem::temp_directory_path() / "paneshots").string();
  std::filesystem::create_directories(work + "/config");
  setenv("XDG_CONFIG_HOME", (work + "/config").c_str(), 1);
  QApplication app(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(folder)) return 1;
  RegisterRecordingJobs();
  RegisterFSysJobMaker();
  RegisterProjectWindow();
  RegisterDataDiscDialogsStep();  // the file-system editor
  RegisterRecordPaneStep();       // the record pane
  CDocumentHostQt host;
  CTessaroDoc::SetHost(&host);
  bool ok = true;
  for (const char* lang : {"en", "de"}) {
    SetResourceLanguage(lang);
    SetUpLook();
    ok = Pictures(folder, lang, work) && ok;
  }
  CTessaroDoc::SetHost(nullptr);
  return ok ? 0 : 1;
}
