// Pictures of the project-start and help dialogs for the documentation, in English and German,
// rendered offscreen with the real windows: New Project (with the plug-ins' project types beside the
// program), File Open with its preview, Save As with the description, About, a notice, Tip of the Day and
// both pages of the Info sheet. The file dialogs show the sample project in ~/Projects of a plain user's home.
//   dialogshots FOLDER   writes newproject-, fileopen-, filesave-, about-, notice-, tip-, info-extensions-
//                        and info-system-<lang>.png there
//   dialogshots --list   names those pictures
// The exit status is 0 only when exactly the listed pictures were written.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <iterator>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/SampleProject.h"
#include "support/ShotHome.h"
#include "support/ShotList.h"
#include "support/WindowShot.h"
#include "AppLook.h"
#include "AppMessages.h"
#include "AppSettings.h"
#include "CAboutDlg.h"
#include "CInfoSheet.h"
#include "CNewProjectDlg.h"
#include "CNoticeDlg.h"
#include "CTipDlg.h"
#include "FileDialogs.h"
#include "IconRegistry.h"
#include "LocaleDateTime.h"
#include "OleDateTime.h"
#include "ImagePreview.h"
#include "PlugMgr.h"
#include "ProjectPreview.h"
#include "ProjectTypes.h"
#include "ResStrings.h"
#include "SettingsStore.h"
#include "TipFile.h"
#include "TPropertySheet.h"
#include "support/ScopedRunFolder.h"

namespace {

constexpr UINT kIdsAppTitle = 1050;

bool NewProjectPicture(const QString& path, const std::string& samples) {
  WriteSetting(kHistorySection, "0", (samples + "/Holiday.CPJ").c_str());
  ZEB_PLUGINFO* list = BuildNewProjectList(GetProjectTypeList());
  CNewProjectDlg dialog;
  dialog.m_pList = list;
  dialog.Initialise();
  dialog.SelectTab(PCAT_DATA);
  dialog.SelectRow(0);
  const bool saved = SaveShownWindow(dialog, path);
  FreeTypeList(list);
  return saved;
}

bool FileOpenPicture(const QString& path, const std::string& samples) {
  FileOpen dialog(samples, LoadResString(1036));
  dialog.resize(860, 440);
  dialog.selectFile(QString::fromStdString(samples + "/Holiday.CPJ"));
  dialog.ShowPreview(QString::fromStdString(samples + "/Holiday.CPJ"));
  return SaveShownWindow(dialog, path);
}

bool FileSavePicture(const QString& path, const std::string& samples) {
  FileSave dialog(samples + "/Holiday.CPJ", "CPJ", LoadResString(592));
  dialog.resize(860, 440);
  dialog.DescriptionField()->setText(QString::fromStdString(LoadResString(6070000)));  // "New Project" as a sample description
  return SaveShownWindow(dialog, path);
}

bool NoticePicture(const QString& path) {
  CNoticeDlg dialog;
  // A formatted body: the About text, as a notice from outside would carry it.
  dialog.m_body = FillAboutText(LoadResString(6070010), "Version 1.00.000", GetAppName());
  dialog.m_caption = GetAppName();
  QTimer::singleShot(0, &dialog, [&dialog] { dialog.reject(); });
  dialog.DoModal();  // builds the controls
  return SaveShownWindow(dialog, path);
}

bool InfoPictures(const QString& extensions, const QString& system) {
  TPropertySheet sheet(217);
  sheet.AddPage(new ExtensionPage);
  sheet.AddPage(new MemoryPage);
  // The Extensions page of a made-up installation: the files and their dates differ from machine to machine
  // and from build to build.
  if (auto* page = sheet.findChild<ExtensionPage*>(); page && page->List()) {
    const struct {
      const char* name;
      int year, month, day;
    } components[] = {{"libc.so.6", 2026, 4, 27}, {"libqt6core.so.6", 2026, 5, 28},
                      {"libqt6gui.so.6", 2026, 5, 28}, {"libqt6widgets.so.6", 2026, 5, 28},
                      {"libstdc++.so.6", 2026, 4, 7}};
    QTreeWidget* list = page->List();
    list->clear();
    for (const auto& c : components) {
      const COleDateTime time(c.year, c.month, c.day, 9, 30, 0);
      CString date;
      FormatLocaleDateTime(&time, date);
      list->addTopLevelItem(new QTreeWidgetItem({c.name, QString(), QString::fromStdString(date), QString()}));
    }
    for (int column = 0; column < 4; ++column) list->resizeColumnToContents(column);
  }
  bool saved = SaveShownWindow(sheet, extensions);
  // The System page of a made-up machine: the page as it fills, with the figures of this one replaced, so
  // that the picture shows nothing of the machine that renders it.
  sheet.show();
  sheet.SetActivePage(1);
  QApplication::processEvents();
  const char* const figures[] = {"16318464 KB", "11534336 KB", "2097148 KB", "2097148 KB", "8159232 KB",
                                 "7340032 KB", "29 %", "x86_64", "Debian GNU/Linux 12 (bookworm) 6.1.0", "12 (bookworm)"};
  auto* page = dynamic_cast<MemoryPage*>(sheet.GetActivePage());
  QTreeWidget* list = page ? page->List() : nullptr;
  for (int row = 0; list && row < list->topLevelItemCount() && row < int(std::size(figures)); ++row)
    list->topLevelItem(row)->setText(1, figures[row]);
  const QImage image = sheet.grab().toImage();
  const bool written = list && !image.isNull() && image.save(system);
  std::printf("%s %s\n", written ? "wrote" : "could not write", qPrintable(system));
  sheet.hide();
  return written && saved;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> pictures = shots::PerLanguage(
      {"newproject", "fileopen", "filesave", "about", "notice", "tip", "info-extensions", "info-system"});
  if (shots::ListRequested(argc, argv, pictures)) return 0;
  if (argc != 2) {
    std::fprintf(stderr, "usage: dialogshots FOLDER | --list\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The dialogs read and write settings: keep them away from the user's own.
  // The run's own work folder, so that runs side by side do not meet; it goes at the end.
  static ScopedRunFolder runFolder("dialogshots");
  if (runFolder.Path().empty()) return 1;
  const std::filesystem::path scratch = runFolder.Path();
  const std::string home = shots::MakeShotHome((scratch / "home").string());
  shots::UseScratchSettings(scratch.string());
  const std::string project = shots::MakeSampleProject(home);
  if (project.empty()) return 1;
  const std::string samples = home + "/Projects";
  QApplication app(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }
  // The plug-ins beside the program add their project types, as at the program's start.
  SetPluginFolder(TESSARO_BIN_DIR);
  CPlugMgr plugins(GetProjectTypeList());
  plugins.Scan();
  CNewProjectDlg::SetTypeIconSource([](int index) { return IconRegistry::Get().TypeIcon(index); });
  RegisterDiscImagePreview();
  const shots::Run run;
  bool ok = true;
  for (const char* lang : {"en", "de"}) {
    SetResourceLanguage(lang);
    SetUpLook();
    SetAppName(LoadResString(kIdsAppTitle));
    LoadDataDiscTypeTexts();
    const QString suffix = QString("-%1.png").arg(lang);
    ok = NewProjectPicture(folder + "/newproject" + suffix, samples) && ok;
    ok = FileOpenPicture(folder + "/fileopen" + suffix, samples) && ok;
    ok = FileSavePicture(folder + "/filesave" + suffix, samples) && ok;
    {
      CAboutDlg about;
      ok = SaveShownWindow(about, folder + "/about" + suffix) && ok;
    }
    ok = NoticePicture(folder + "/notice" + suffix) && ok;
    {
      const std::string tips = std::string(TESSARO_SOURCE_DIR) + "/app/tips/" +
                               (std::string(lang) == "en" ? "tips.txt" : "tips." + std::string(lang) + ".txt");
      // Each language's picture shows its file's first tip. Where both files have the same creation time
      // (a fresh clone), the reader would go on from where the English one stopped.
      WriteSettingInt(kTipSection, "FilePos", 0);
      CTipDlg tip(nullptr, tips);
      ok = SaveShownWindow(tip, folder + "/tip" + suffix) && ok;
    }
    ok = InfoPictures(folder + "/info-extensions" + suffix, folder + "/info-system" + suffix) && ok;
  }
  ok = run.WroteExactly(argv[1], pictures) && ok;
  return ok ? 0 : 1;
}
