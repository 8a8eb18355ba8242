// Pictures of the recording windows for the documentation, in English and German, rendered offscreen
// with a simulated CD-R recorder: the record pane in its full and short layout, the options sheet's
// pages, the recorder information sheet, the driver assignment and the CD Meter Size dialog.
//   recshots FOLDER   writes recordpane-<layout>-<lang>.png, options-<page>-<lang>.png,
//                     recorderinfo-<page>-<lang>.png, assign-<lang>.png and metersize-<lang>.png there
//   recshots --list   names those pictures
// The recorder information names the engine's module where the installed program lies, not this renderer.
// The exit status is 0 only when the recorder was found and exactly the listed pictures were written.
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AppLook.h"
#include "AppSettings.h"
#include "CMeterSizeDlg.h"
#include "CCDJobFSys.h"
#include "CCDWindow.h"
#include "DocumentHostQt.h"
#include "FsEntry.h"
#include "MainFrame.h"
#include "MountTable.h"
#include "OpeningAside.h"
#include "ProgramModules.h"
#include "ProjectTypes.h"
#include "COptionsSheet.h"
#include "RecordPaneHost.h"
#include "support/RecorderAnswer.h"
#include "lumvol.h"
#include "RecorderAssignDlg.h"
#include "RecorderInfoSheet.h"
#include "RecorderList.h"
#include "RecorderListAside.h"
#include "ResStrings.h"
#include "ScsiBus.h"
#include "support/ScopedRunFolder.h"
#include "support/ShotList.h"
#include "SimDisc.h"
#include "TessaroDoc.h"
#include "sessmgr.h"

namespace {

const std::vector<std::string> kPictures = shots::PerLanguage(
    {"recordpane-long", "recordpane-short", "options-dae", "options-folders", "options-recorder",
     "options-preferences", "recorderinfo-general", "recorderinfo-driver", "recorderinfo-capabilities",
     "recorderinfo-other", "assign", "metersize"});
// The installed program (cmake/Install.cmake: the program folder lib/tessaro below the prefix).
constexpr const char* kInstalledProgram = "/usr/lib/tessaro/tessaro";

// Writes the window's picture; a window smaller than its layout needs would show it cut, and fails.
bool Save(QWidget& window, const QString& path, bool show = true) {
  if (show) window.show();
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

// True once no drive is being opened and the recorder list is read through; false after 30 s. Until then
// the recorder page and the assignment say they look for drives, a state they only pass through.
bool DrivesSettled() {
  if (QTest::qWaitFor([] { return !aspi::OpeningUnderWay() && !RecorderListPending(); }, 30000)) return true;
  std::fprintf(stderr, "the drives were still being looked for after 30 s\n");
  return false;
}

// The record pane as the project window shows it in its Record view, over a new data disc project of
// one file (File New, as the program makes it): Record is enabled.
bool RecordPanePicture(const QString& path) {
  CTessaroDoc doc;
  CMainFrame frame;
  frame.resize(1100, 760);
  frame.show();
  bool ok = doc.OnNewDocument(FindProjectType("ISO9660")) && !doc.Jobs().empty();
  auto* job = ok ? dynamic_cast<CCDJobFSys*>(doc.Jobs().front()) : nullptr;
  CCDWindow* window = CCDWindow::Get();
  if (!job || !window) {
    std::fprintf(stderr, "the new data disc project was not made\n");
    doc.DeleteContents();
    return false;
  }
  FsFindData find;
  find.longName = "Holiday photos.zip";
  find.size = 48234112;
  find.attributes = FILE_ATTRIBUTE_ARCHIVE;
  find.lastWrite = FileTimeFromUnix(1765800000);
  job->GetRoot()->AddFile(new CFsFileEntry(find, "/home/robin/Documents", job->GetRoot(), 3), FALSE);
  job->ContentsChanged();
  window->RefreshTime();
  window->SetViewState(VIEW_RECORD);
  IRecordPane* pane = window->RecordPane();
  if (!pane || window->ViewState() != VIEW_RECORD) {
    std::fprintf(stderr, "the project window shows no record pane\n");
    ok = false;
  } else if (!shots::RecorderAnswered(pane->Widget())) {
    std::fprintf(stderr, "the recorder never answered the record pane\n");
    ok = false;
  } else {
    ok = Save(*pane->Widget(), path, false) && ok;
  }
  doc.DeleteContents();
  IsoFmtReset();
  return ok;
}

bool Pictures(const QString& folder, const QString& lang) {
  bool ok = true;
  CAppSettings& settings = GetAppSettings();
  for (int experience : {10, 5}) {
    settings.m_experience = experience;
    ok = RecordPanePicture(folder + "/recordpane-" + (experience == 10 ? "long-" : "short-") + lang + ".png") && ok;
  }
  settings.m_experience = 10;

  // The folders as a user sets them in the home folder (the renderer's own are scratch folders).
  const CString tempFolder = settings.m_tempFolder, imageBase = settings.m_imageBase;
  settings.m_tempFolder = "/home/robin/Temp";
  settings.m_imageBase = "/home/robin/CD Images";
  const char* pages[] = {"dae", "folders", "recorder", "preferences"};
  for (int page = 0; page < 4; ++page) {
    ok = DrivesSettled() && ok;
    COptionsSheet sheet(page);
    sheet.show();
    sheet.SetActivePage(page);
    sheet.adjustSize();
    ok = Save(sheet, folder + "/options-" + pages[page] + "-" + lang + ".png") && ok;
    sheet.reject();
  }
  settings.m_tempFolder = tempFolder;
  settings.m_imageBase = imageBase;

  const char* infoPages[] = {"general", "driver", "capabilities", "other"};
  for (int page = 0; page < 4; ++page) {
    std::unique_ptr<TPropertySheet> sheet(BuildRecorderInfoSheet(GetRecorderList(), nullptr, kInstalledProgram));
    while (!RecorderInfoAnswered(sheet.get())) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    sheet->show();
    sheet->SetActivePage(page);
    sheet->adjustSize();
    ok = Save(*sheet, folder + "/recorderinfo-" + infoPages[page] + "-" + lang + ".png") && ok;
    sheet->reject();
  }

  ok = DrivesSettled() && ok;
  CRecorderAssignDlg assign(RecorderAssignment{true, "/home/robin/recorder.disc"});
  ok = Save(assign, folder + "/assign-" + lang + ".png") && ok;

  CMeterSizeDlg meter;
  meter.SetBlocks(360000);
  ok = Save(meter, folder + "/metersize-" + lang + ".png") && ok;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (shots::ListRequested(argc, argv, kPictures)) return 0;
  if (argc != 2) {
    std::fprintf(stderr, "usage: recshots FOLDER | --list\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::string out = std::filesystem::absolute(argv[1]).string();
  // Static: it goes after the settings, which are written into it when the program ends.
  static ScopedRunFolder scratch("recshots");
  if (!scratch.Use()) return 1;
  const std::string work = scratch.Path();
  const std::string home = work + "/robin";
  setenv("XDG_DATA_HOME", (work + "/data").c_str(), 1);
  setenv("HOME", home.c_str(), 1);  // the source browser shows this home, nothing of the user's own
  std::filesystem::create_directories(home + "/Documents");
  std::ofstream(work + "/mountinfo") << "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
  SetSourceMountTable(work + "/mountinfo");
  QApplication app(argc, argv);
  const QString folder = QString::fromStdString(out);
  if (!QDir().mkpath(folder)) return 1;

  // The simulated recorder's disc file in the home folder, named as a user started from there names it
  // (TESSARO_SIMULATED_RECORDER=recorder.disc): its device node shows no scratch folder.
  std::string error;
  if (::chdir(home.c_str()) != 0) return 1;
  const std::string disc = "recorder.disc";
  if (!simrec::DiscFile::Create(disc, simrec::MakeBlankDisc(simrec::Medium::kCdR), error)) {
    std::fprintf(stderr, "could not make the disc file: %s\n", error.c_str());
    return 1;
  }
  aspi::SetBuses({aspi::MakeSimulatedBus(disc, nullptr)});
  sessmgr::RescanDrives();
  if (!RefreshRecorderList(TRUE)) {
    std::fprintf(stderr, "the simulated recorder was not found\n");
    return 1;
  }
  RegisterProgramModules();  // as the program does: the project window, its views and the record pane
  CDocumentHostQt host;
  CTessaroDoc::SetHost(&host);
  CAppSettings& settings = GetAppSettings();
  settings.m_tempFolder = work;
  settings.m_imageBase = work;
  settings.m_speed = 0x200;
  settings.m_finalizeMode = 1;
  const shots::Run run;
  bool ok = true;
  for (const char* lang : {"en", "de"}) {
    SetResourceLanguage(lang);
    SetUpLook();
    ok = Pictures(folder, lang) && ok;
  }
  CTessaroDoc::SetHost(nullptr);
  aspi::SetBuses({});
  ok = run.WroteExactly(out, kPictures) && ok;
  return ok ? 0 : 1;
}
