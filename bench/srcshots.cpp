// Pictures of the source browser for the documentation: a home folder of sample files in each view mode
// (details, large icons, small icons, list, preview), in English and German, rendered offscreen in the
// program's own main window, built from the program's modules.
//   srcshots FOLDER   writes sourcebrowser-<mode>-<lang>.png there
//   srcshots --list   names those pictures
// The exit status is 0 only when every sample was made and exactly the listed pictures were written.
#include <fcntl.h>
#include <sys/stat.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AppLook.h"
#include "AppSettings.h"
#include "CSourceBrowserWnd.h"
#include "DocumentHostQt.h"
#include "MainFrame.h"
#include "MountTable.h"
#include "ProgramModules.h"
#include "ResStrings.h"
#include "support/ScopedRunFolder.h"
#include "support/ShotList.h"
#include "TessaroDoc.h"
#include "ThumbnailPreview.h"

namespace {

const std::vector<std::string> kPictures = shots::PerLanguage(
    {"sourcebrowser-details", "sourcebrowser-largeicons", "sourcebrowser-smallicons", "sourcebrowser-list",
     "sourcebrowser-preview"});

bool WriteSample(const std::string& path, size_t bytes) {
  std::ofstream f(path, std::ios::binary);
  const std::string data(bytes, 'x');
  f.write(data.data(), std::streamsize(data.size()));
  return bool(f);
}

// A picture with a gradient and a label, so that the preview has something to show.
bool WritePicture(const std::string& path, QColor color, const QString& label) {
  QImage image(320, 240, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient g(0, 0, 320, 240);
  g.setColorAt(0, color.lighter(150));
  g.setColorAt(1, color.darker(150));
  p.fillRect(image.rect(), g);
  p.setPen(Qt::white);
  QFont font = p.font();
  font.setPixelSize(48);
  p.setFont(font);
  p.drawText(image.rect(), Qt::AlignCenter, label);
  p.end();
  return image.save(QString::fromStdString(path));
}

bool MakeHome(const std::string& home) {
  std::filesystem::create_directories(home + "/Music/Live");
  std::filesystem::create_directories(home + "/Pictures");
  std::filesystem::create_directories(home + "/Desktop");
  bool ok = true;
  ok = WritePicture(home + "/Beach.jpg", QColor(40, 120, 200), "Beach") && ok;
  ok = WritePicture(home + "/Forest.png", QColor(40, 150, 60), "Forest") && ok;
  ok = WritePicture(home + "/Sunset.bmp", QColor(220, 110, 30), "Sunset") && ok;
  ok = WriteSample(home + "/Concert.mp3", 4200000) && ok;
  ok = WriteSample(home + "/Interview.wav", 10584044) && ok;
  ok = WriteSample(home + "/Holiday.iso", 734003200 / 512) && ok;
  ok = WriteSample(home + "/notes.txt", 1800) && ok;
  // Fixed times, so that the pictures do not change from run to run.
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home, error)) {
    const struct timespec times[2] = {{1765800000, 0}, {1765800000, 0}};
    ok = utimensat(AT_FDCWD, entry.path().c_str(), times, 0) == 0 && ok;
  }
  return ok && !error;
}

bool Save(QWidget& window, const QString& path) {
  // "Computer" and the drives' discs as the drives answered them.
  QElapsedTimer waited;
  waited.start();
  for (const CSourceBrowserWnd* browser = CSourceBrowserWnd::Get();
       browser && (browser->AsksDrives() || browser->ReadsDisc()) && waited.elapsed() < 10000;)
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  QApplication::processEvents();
  const bool saved = window.grab().save(path);
  std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
  return saved;
}

bool Pictures(const QString& folder, const QString& lang, const std::string& home) {
  GetAppSettings().m_lastFolder = home;
  GetAppSettings().m_sourceView = SRCVIEW_DETAILS;
  CTessaroDoc doc;
  CMainFrame frame;
  frame.resize(1100, 620);
  frame.show();
  CSourceBrowserWnd* browser = CSourceBrowserWnd::Get();
  if (!browser) return false;
  browser->SelectPath(home);
  const struct {
    UINT command;
    const char* name;
  } modes[] = {{IDC_SRC_DETAILS, "details"}, {IDC_SRC_LARGE_ICONS, "largeicons"}, {IDC_SRC_SMALL_ICONS, "smallicons"},
               {IDC_SRC_LIST, "list"},       {IDC_SRC_PREVIEW, "preview"}};
  bool ok = true;
  for (const auto& m : modes) {
    browser->OnCommand(m.command);
    while (browser->Thumbnails()->Loading()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ok = Save(*browser, folder + "/sourcebrowser-" + m.name + "-" + lang + ".png") && ok;
  }
  browser->OnCommand(IDC_SRC_DETAILS);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (shots::ListRequested(argc, argv, kPictures)) return 0;
  if (argc != 2) {
    std::fprintf(stderr, "usage: srcshots FOLDER | --list\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Static: it goes after the settings, which are written into it when the program ends.
  static ScopedRunFolder scratch("srcshots");
  if (!scratch.Use()) return 1;
  const std::string work = scratch.Path();
  const std::string home = work + "/robin";  // the browser shows the home folder by its name
  setenv("XDG_DATA_HOME", (work + "/data").c_str(), 1);
  setenv("HOME", home.c_str(), 1);
  // A fixed set of volumes, whatever this machine has mounted.
  {
    std::ofstream table(work + "/mountinfo");
    table << "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
  }
  SetSourceMountTable(work + "/mountinfo");
  QApplication app(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(folder)) return 1;
  bool ok = MakeHome(home);
  if (!ok) std::fprintf(stderr, "could not make the sample files in %s\n", home.c_str());
  const shots::Run run;
  RegisterProgramModules();  // as the program does
  CDocumentHostQt host;
  CTessaroDoc::SetHost(&host);
  for (const char* lang : {"en", "de"}) {
    SetResourceLanguage(lang);
    SetUpLook();
    ok = Pictures(folder, lang, home) && ok;
  }
  CTessaroDoc::SetHost(nullptr);
  ok = run.WroteExactly(argv[1], kPictures) && ok;
  return ok ? 0 : 1;
}
