// Pictures of the program's look for the documentation: the main window and its menus as the program shows
// them with a sample data project opened, the splash and a message box, in English and German. Each language
// is one run of the program as `tessaro` starts (in a process of its own, with a home of sample files and
// settings of the renderer's own), rendered offscreen.
//   lookshots FOLDER   writes mainwindow-, menus-, splash- and msgbox-<lang>.png there
//   lookshots --list   names those pictures
// The exit status is 0 only when exactly the listed pictures were written.
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "CMsgBoxDlg.h"
#include "CSplashWnd.h"
#include "MainFrame.h"
#include "MountTable.h"
#include "ProgramRun.h"
#include "ResStrings.h"
#include "SettingsStore.h"
#include "support/SampleProject.h"
#include "support/ShotHome.h"
#include "support/ShotList.h"
#include "proc.h"
#include "z8src.h"
#include "support/ScopedRunFolder.h"

namespace {

constexpr UINT kIdsDiscSpaceExceeded = 1007;

const std::vector<std::string> kPictures = shots::PerLanguage({"mainwindow", "menus", "splash", "msgbox"});

bool Save(const QImage& image, const QString& path) {
  const bool saved = !image.isNull() && image.save(path);
  std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
  std::fflush(stdout);
  return saved;
}

// The main window as it is, and its File, Edit, Tracks, Record and Help menus side by side, each as it shows
// when opened.
bool MainWindowPictures(const QString& path, const QString& menusPath) {
  CMainFrame* frame = CMainFrame::GetMainFrame();
  if (!frame) return false;
  frame->resize(1000, 680);
  TB_Update(nullptr);  // the toolbar's buttons as the program's state leaves them, not as its timer last saw them
  QApplication::processEvents();
  bool saved = Save(frame->grab().toImage(), path);
  std::vector<QPixmap> menus;
  for (int number : {1, 2, 7, 9, 10}) {
    QMenu* menu = frame->menuBar()->findChild<QMenu*>(QString("popup%1").arg(number));
    if (!menu) return false;
    menu->popup(frame->mapToGlobal(QPoint(0, 0)));
    QApplication::processEvents();
    menus.push_back(menu->grab());
    menu->hide();
  }
  int width = 0, height = 0;
  for (const QPixmap& menu : menus) {
    width += menu.width() + 8;
    height = std::max(height, menu.height());
  }
  QImage sheet(width + 8, height + 16, QImage::Format_RGB32);
  sheet.fill(frame->palette().color(QPalette::Window));
  QPainter painter(&sheet);
  int x = 8;
  for (const QPixmap& menu : menus) {
    painter.drawPixmap(x, 8, menu);
    x += menu.width() + 8;
  }
  painter.end();
  return Save(sheet, menusPath) && saved;
}

bool SplashPicture(const QString& path) {
  auto* splash = new CSplashWnd;
  if (!splash->Create(nullptr, "/nonexistent/ZEB_CSB.DAT")) return false;
  QApplication::processEvents();
  const bool saved = Save(splash->grab().toImage(), path);
  splash->close();
  return saved;
}

bool MessageBoxPicture(const QString& path) {
  CMsgBoxDlg box;
  box.SetButtons(MB_ABORTRETRYIGNORE);
  box.m_strMessage = LoadResString(kIdsDiscSpaceExceeded);
  box.m_wIconId = IDI_EXCLAMATION;
  box.show();
  QApplication::processEvents();
  const bool saved = Save(box.grab().toImage(), path);
  box.hide();
  return saved;
}

// One run of the program in `lang` with the project opened; the pictures are taken once its start-up is
// through, then the program ends through File › Exit. The exit status says whether all were written.
int PicturesInOneRun(const std::string& folder, const std::string& lang, const std::string& project) {
  WriteSetting("General", "Language", lang.c_str());
  bool ok = false;
  // A run that hangs on a window nobody answers ends with a failure naming its message boxes.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* box = dynamic_cast<CMsgBoxDlg*>(window); box && box->isVisible())
        std::fprintf(stderr, "a message box stays up: %s\n", box->m_strMessage.c_str());
    std::fprintf(stderr, "the program did not end within a minute\n");
    std::_Exit(1);
  });
  const ProgramRun run = RunProgramThen(
      [&] {
        const QString suffix = QString::fromStdString("-" + lang + ".png"), base = QString::fromStdString(folder);
        ok = MainWindowPictures(base + "/mainwindow" + suffix, base + "/menus" + suffix);
        ok = SplashPicture(base + "/splash" + suffix) && ok;
        ok = MessageBoxPicture(base + "/msgbox" + suffix) && ok;
      },
      [&] { watchdog.start(60000); }, {project});
  return ok && run.exitCode == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (shots::ListRequested(argc, argv, kPictures)) return 0;
  // One language's pictures are made by this program started again, with a fresh QApplication:
  // "--one-run FOLDER LANG PROJECT MOUNTINFO", in the environment the first run set up.
  if (argc == 6 && std::strcmp(argv[1], "--one-run") == 0) {
    SetSourceMountTable(argv[5]);
    return PicturesInOneRun(argv[2], argv[3], argv[4]);
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: lookshots FOLDER | --list\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::string folder = std::filesystem::absolute(argv[1]).lexically_normal().string();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }
  // Settings and runtime files in a scratch folder of the renderer's own; the home of a plain user.
  // The run's own work folder, so that runs side by side do not meet; it goes at the end.
  static ScopedRunFolder scratch("lookshots");
  if (scratch.Path().empty()) return 1;
  const std::string work = scratch.Path();
  const std::string home = shots::MakeShotHome(work + "/home");
  shots::UseScratchSettings(work);
  // A fixed set of volumes, whatever this machine has mounted.
  std::ofstream(work + "/mountinfo") << "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
  SetSourceMountTable((work + "/mountinfo").c_str());
  const std::string project = shots::MakeSampleProject(home);
  if (project.empty()) return 1;
  const shots::Run run;
  bool ok = true;
  for (const std::string lang : {"en", "de"}) {
    std::fflush(stdout);
    ok = proc::RunProgram({proc::ProgramPath(), "--one-run", folder, lang, project, work + "/mountinfo"}) == 0 && ok;
  }
  ok = run.WroteExactly(folder, kPictures) && ok;
  return ok ? 0 : 1;
}
