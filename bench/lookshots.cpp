// Pictures of the program's look for the documentation: the main window (built from the program's own
// modules, the source browser showing a home folder of its own), its menus, the splash and a message box,
// in English and German, rendered offscreen with the real windows.
//   lookshots FOLDER   writes mainwindow-, menus-, splash- and msgbox-<lang>.png there
//   lookshots --list   names those pictures
// The exit status is 0 only when exactly the listed pictures were written.
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>
#include <string>

#include "AppLook.h"
#include "AppMessages.h"
#include "AppSettings.h"
#include "CMsgBoxDlg.h"
#include "CSplashWnd.h"
#include "CTessaroView.h"
#include "CommandRouter.h"
#include "DocumentHostQt.h"
#include "MainFrame.h"
#include "MainMenu.h"
#include "MountTable.h"
#include "ProgramModules.h"
#include "ResStrings.h"
#include "support/ShotList.h"
#include "TessaroDoc.h"

namespace {

constexpr UINT kIdsAppTitle = 1050;
constexpr UINT kIdsDiscSpaceExceeded = 1007;

const std::vector<std::string> kPictures = shots::PerLanguage({"mainwindow", "menus", "splash", "msgbox"});

bool Save(const QImage& image, const QString& path) {
  const bool saved = !image.isNull() && image.save(path);
  std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
  return saved;
}

// The window as it shows with a project open: the File menu's and the toolbar's commands answer as enabled.
void EnableProjectCommands() {
  for (const MenuDef& def : MainMenuDefinition())
    if (def.kind == MenuDef::Item) GetCommandRouter().SetHandler(CommandLevel::App, def.id, [](UINT) {});
}

bool MainWindowPicture(const QString& path, const QString& menusPath) {
  GetCommandRouter().Clear();
  EnableProjectCommands();
  CTessaroDoc doc;
  CMainFrame frame;
  frame.resize(900, 620);
  frame.show();
  frame.SetCapacityOk(TRUE);
  frame.SetDiscUsage(250000, 333000);
  frame.View()->UpdateToolbar();
  QApplication::processEvents();
  bool saved = Save(frame.grab().toImage(), path);

  // The menus with icons side by side, each as it shows when opened.
  std::vector<QPixmap> menus;
  for (int number : {1, 2, 7, 9, 10}) {  // File, Edit, Tracks, Record, Help
    QMenu* menu = frame.menuBar()->findChild<QMenu*>(QString("popup%1").arg(number));
    if (!menu) return false;
    menu->popup(frame.mapToGlobal(QPoint(0, 0)));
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
  sheet.fill(frame.palette().color(QPalette::Window));
  QPainter painter(&sheet);
  int x = 8;
  for (const QPixmap& menu : menus) {
    painter.drawPixmap(x, 8, menu);
    x += menu.width() + 8;
  }
  painter.end();
  saved = Save(sheet, menusPath) && saved;
  GetCommandRouter().Clear();
  return saved;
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

}  // namespace

int main(int argc, char** argv) {
  if (shots::ListRequested(argc, argv, kPictures)) return 0;
  if (argc != 2) {
    std::fprintf(stderr, "usage: lookshots FOLDER | --list\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The windows read and write settings and the source browser shows the home folder: keep both away from
  // the user's own.
  const std::string work = (std::filesystem::temp_directory_path() / "lookshots").string();
  std::filesystem::remove_all(work);
  for (const char* sub : {"/config", "/home/Music", "/home/Pictures", "/home/Desktop"})
    std::filesystem::create_directories(work + sub);
  setenv("XDG_CONFIG_HOME", (work + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (work + "/data").c_str(), 1);
  setenv("HOME", (work + "/home").c_str(), 1);
  // A fixed set of volumes, whatever this machine has mounted.
  std::ofstream(work + "/mountinfo") << "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
  SetSourceMountTable(work + "/mountinfo");
  QApplication app(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }
  const shots::Run run;
  RegisterProgramModules();  // as the program does: the source browser and the project window
  CDocumentHostQt host;
  CTessaroDoc::SetHost(&host);
  bool ok = true;
  for (const char* lang : {"en", "de"}) {
    SetResourceLanguage(lang);
    SetUpLook();
    SetAppName(LoadResString(kIdsAppTitle));
    const QString suffix = QString("-%1.png").arg(lang);
    ok = MainWindowPicture(folder + "/mainwindow" + suffix, folder + "/menus" + suffix) && ok;
    ok = SplashPicture(folder + "/splash" + suffix) && ok;
    ok = MessageBoxPicture(folder + "/msgbox" + suffix) && ok;
  }
  CTessaroDoc::SetHost(nullptr);
  ok = run.WroteExactly(argv[1], kPictures) && ok;
  return ok ? 0 : 1;
}
