// Pictures of the recording windows for the documentation, in English and German, rendered offscreen
// with a simulated CD-R recorder: the record pane in its full and short layout, the options sheet's
// pages, the recorder information sheet, the driver assignment and the CD Meter Size dialog.
//   recshots FOLDER   writes recordpane-<layout>-<lang>.png, options-<page>-<lang>.png,
//                     recorderinfo-<page>-<lang>.png, assign-<lang>.png and metersize-<lang>.png there
//   recshots --list   names those pictures
// The recorder information names the engine's module where the installed program lies, not this renderer.
// The exit status is 0 only when the recorder was found and exactly the listed pictures were written.
#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AppLook.h"
#include "AppSettings.h"
#include "CMeterSizeDlg.h"
#include "DocTestJobs.h"
#include "COptionsSheet.h"
#include "CRecordDlg.h"
#include "RecordPaneStep.h"
#include "RecorderAssignDlg.h"
#include "RecorderInfoSheet.h"
#include "RecorderList.h"
#include "ResStrings.h"
#include "ScsiBus.h"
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
bool Save(QWidget& window, const QString& path) {
  window.show();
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

bool Pictures(const QString& folder, const QString& lang) {
  bool ok = true;
  CAppSettings& settings = GetAppSettings();
  for (int experience : {10, 5}) {
    settings.m_experience = experience;
    CRecordDlg pane;
    pane.SetActive(TRUE);
    // The width of the English pane, or what the language needs: no picture shows the pane cut.
    pane.resize(std::max(620, pane.minimumSizeHint().width()), pane.sizeHint().height());
    ok = Save(pane, folder + "/recordpane-" + (experience == 10 ? "long-" : "short-") + lang + ".png") && ok;
    pane.SetActive(FALSE);
  }
  settings.m_experience = 10;

  const char* pages[] = {"dae", "folders", "recorder", "preferences"};
  for (int page = 0; page < 4; ++page) {
    COptionsSheet sheet(page);
    sheet.show();
    sheet.SetActivePage(page);
    sheet.adjustSize();
    ok = Save(sheet, folder + "/options-" + pages[page] + "-" + lang + ".png") && ok;
    sheet.reject();
  }

  const char* infoPages[] = {"general", "driver", "capabilities", "other"};
  for (int page = 0; page < 4; ++page) {
    std::unique_ptr<TPropertySheet> sheet(BuildRecorderInfoSheet(GetRecorderList(), nullptr, kInstalledProgram));
    sheet->show();
    sheet->SetActivePage(page);
    sheet->adjustSize();
    ok = Save(*sheet, folder + "/recorderinfo-" + infoPages[page] + "-" + lang + ".png") && ok;
    sheet->reject();
  }

  CRecorderAssignDlg assign(RecorderAssignment{true, "/home/user/recorder.disc"});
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
  const std::string work = (std::filesystem::temp_directory_path() / "recshots").string();
  std::filesystem::remove_all(work);
  std::filesystem::create_directories(work + "/config");
  setenv("XDG_CONFIG_HOME", (work + "/config").c_str(), 1);
  QApplication app(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(folder)) return 1;

  std::string error;
  const std::string disc = work + "/recorder.disc";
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
  RegisterRecordPaneStep();
  CAppSettings& settings = GetAppSettings();
  settings.m_tempFolder = work;
  settings.m_imageBase = work;
  settings.m_speed = 0x200;
  settings.m_finalizeMode = 1;
  CTessaroDoc doc;
  doc.Jobs().push_back(new doctest::CTestJob);  // a project with one track: Record is enabled
  const shots::Run run;
  bool ok = true;
  for (const char* lang : {"en", "de"}) {
    SetResourceLanguage(lang);
    SetUpLook();
    ok = Pictures(folder, lang) && ok;
  }
  doc.DeleteContents();
  aspi::SetBuses({});
  ok = run.WroteExactly(argv[1], kPictures) && ok;
  return ok ? 0 : 1;
}
