// Pictures of the program's look for the documentation: the main window, its menus, the splash and a
// message box, in English and German, rendered offscreen with the real windows.
//   lookshots FOLDER   writes mainwindow-, menus-, splash- and msgbox-<lang>.png there
// The exit status is 0 only when every picture was written.
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>
#include <string>

#include "AppLook.h"
#include "AppMessages.h"
#include "AppSettings.h"
#include "CMsgBoxDlg.h"
#include "CSplashWnd.h"
#include "CTessaroView.h"
#include "CommandRouter.h"
#include "MainFrame.h"
#include "MainMenu.h"
#include "ResStrings.h"

namespace {

constexpr UINT kIdsAppTitle = 1050;
constexpr UINT kIdsDiscSpaceExceeded = 1007;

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
  if (argc != 2) {
    std::fprintf(stderr, "usage: lookshots FOLDER\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The windows read and write settings: keep them away from the user's own.
  const std::string config = (std::filesystem::temp_directory_path() / "lookshots-config").string();
  std::filesystem::create_directories(config);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  QApplication app(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }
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
  return ok ? 0 : 1;
}
