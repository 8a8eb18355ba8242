// The data disc's editor, rendered offscreen.
//   fseditorshots FOLDER       pictures for the documentation (English and German): the program's main
//                              window with a new data disc project in the File System view (the ISO 9660
//                              and the Joliet view, the placement view), the editor toolbar and each
//                              property sheet as the editor opens it (the boot properties and the autorun
//                              sheets included), written as fseditor-<name>-<lang>.png
//   fseditorshots --list       names those pictures
//   fseditorshots --files N    a folder of N files (default 100000) shown in the editor: the time to show
//                              its file list and to scroll through it
// The exit status is 0 only when exactly the listed pictures were written or every step of the timing ran.
#include <fcntl.h>
#include <sys/stat.h>

#include <QApplication>
#include <QPainter>
#include <QDir>
#include <QScrollBar>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/ScopedRunFolder.h"
#include "support/ShotList.h"
#include "AppLook.h"
#include "AppSettings.h"
#include "AppSettingsKeys.h"
#include "AutorunPages.h"
#include "BootPropertiesSheet.h"
#include "CCDJobFSys.h"
#include "CCDWindow.h"
#include "CommandRouter.h"
#include "CSourceBrowserWnd.h"
#include "CTessaroView.h"
#include "CWndFSysFrame.h"
#include "DiscCommands.h"
#include "DocumentHostQt.h"
#include "DocumentWriteCommands.h"
#include "EntryPropertySheets.h"
#include "FileListModel.h"
#include "FsEntry.h"
#include "FSysEditing.h"
#include "MainFrame.h"
#include "MessageService.h"
#include "MountTable.h"
#include "PlacePriorities.h"
#include "ProgramModules.h"
#include "ProjectTypes.h"
#include "rawdisk.h"
#include "RecorderList.h"
#include "ResStrings.h"
#include "ScsiBus.h"
#include "sessmgr.h"
#include "SimDisc.h"
#include "TessaroDoc.h"
#include "TPropertySheet.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// Where the sample files come from, as a user's home names them.
constexpr const char* kShownHome = "/home/robin";
constexpr const char* kShownDocuments = "/home/robin/Documents";

FsFindData Find(const std::string& name, ULONGLONG size, DWORD attributes) {
  FsFindData d;
  d.longName = name;
  d.size = size;
  d.attributes = attributes;
  d.lastWrite = FileTimeFromUnix(1765800000 + long(size % 100000) * 60);
  return d;
}

CFsFileEntry* File(CFsDirEntry* parent, const std::string& name, ULONGLONG size,
                   const std::string& source = kShownDocuments) {
  auto* f = new CFsFileEntry(Find(name, size, FILE_ATTRIBUTE_ARCHIVE), source.c_str(), parent, 3);
  parent->AddFile(f, FALSE);
  return f;
}

CFsDirEntry* Folder(CFsDirEntry* parent, const std::string& name) {
  return new CFsDirEntry(Find(name, 0, FILE_ATTRIBUTE_DIRECTORY), kShownDocuments, parent, 3);
}

// A data-disc job with its editor in a window of its own (for the timing).
struct Editor {
  QWidget host;
  CCDJobFSys* job = nullptr;
  Editor() {
    host.resize(980, 460);
    job = new CCDJobFSys();
    job->Create("Data");
    CWnd* window = job->Init(nullptr, &host, FindProjectType("ISO9660"), JOBMODE_NEW);
    job->New();
    if (window && window != NoJobWindow()) {
      job->m_pWnd = window;
      window->resize(host.size());
    }
    host.show();
    job->Activate(1);
  }
  ~Editor() {
    delete job;
    IsoFmtReset();
  }
  CWndFSysFrame* Frame() const { return static_cast<CWndFSysFrame*>(job->m_pFrame); }
};

// File Save and Save As.
constexpr UINT kIdFileSave = 57603;
constexpr UINT kIdFileSaveAs = 57604;

// The program's main window with a new data disc project, as File New makes it, its editor shown in the
// project window's File System view.
struct Program {
  CTessaroDoc doc;
  CMainFrame frame;
  CCDJobFSys* job = nullptr;
  Program() {
    // The document's commands, as the program's start installs them.
    CommandRouter& router = GetCommandRouter();
    router.SetHandler(CommandLevel::Document, kIdFileSave, [this](UINT) { doc.FileSave(); });
    router.SetHandler(CommandLevel::Document, kIdFileSaveAs, [this](UINT) { doc.FileSaveAs(); });
    RegisterDocumentWriteCommands(doc);
    frame.resize(1100, 760);
    frame.show();
    if (!doc.OnNewDocument(FindProjectType("ISO9660")) || doc.Jobs().empty()) return;
    job = dynamic_cast<CCDJobFSys*>(doc.Jobs().front());
    QApplication::processEvents();
    if (CCDWindow* window = CCDWindow::Get()) window->OnCommand(IDC_FILESYSTEM);
    QApplication::processEvents();
  }
  ~Program() {
    doc.DeleteContents();
    IsoFmtReset();
    GetCommandRouter().RemoveHandler(CommandLevel::Document, kIdFileSave, kIdFileSaveAs);
    RemoveDocumentWriteCommands();
  }
  CWndFSysFrame* Frame() const { return job ? static_cast<CWndFSysFrame*>(job->m_pFrame) : nullptr; }
  // The main toolbar's states as the window's update timer sets them, then the window's picture.
  bool Save(const QString& path);
};

bool Save(QWidget& widget, const QString& path) {
  QApplication::processEvents();
  const bool saved = widget.grab().save(path);
  std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
  return saved;
}

bool Program::Save(const QString& path) {
  QApplication::processEvents();
  if (CTessaroView* view = frame.View()) {
    view->UpdateToolbar();
    WaitForFirstRecorderAnswer();  // whether the recorder erases is asked in the background
    view->UpdateToolbar();
  }
  return ::Save(frame, path);
}

bool SaveSheet(TPropertySheet& sheet, int page, const QString& path) {
  sheet.show();
  sheet.SetActivePage(page);
  const bool saved = Save(sheet, path);
  sheet.hide();
  return saved;
}

// A machine with a system disk of two partitions and a USB stick, so that the pictures do not show the
// drives of the machine they are made on.
void ShowMadeUpDrives(const std::string& scratch) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(scratch) / "machine";
  auto put = [](const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    if (FILE* f = std::fopen(p.c_str(), "w")) {
      std::fputs(text.c_str(), f);
      std::fclose(f);
    }
  };
  const struct {
    const char* disk;
    const char* part;
    const char* sectors;
    const char* removable;
  } parts[] = {{"sda", "sda1", "209715200", "0"}, {"sda", "sda2", "1677721600", "0"}, {"sdb", "sdb1", "15728640", "1"}};
  for (const auto& p : parts) {
    put(root / "sys/block" / p.disk / "removable", std::string(p.removable) + "\n");
    put(root / "sys/block" / p.disk / p.part / "partition", "1\n");
    put(root / "sys/block" / p.disk / p.part / "size", std::string(p.sectors) + "\n");
  }
  put(root / "proc/self/mountinfo", "21 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                     "22 21 8:2 / /media/data rw - vfat /dev/sda2 rw\n"
                                     "23 21 8:17 / /media/BOOTSTICK rw - vfat /dev/sdb1 rw\n");
  fs::create_directories(root / "dev/disk/by-label");
  for (const auto& [label, dev] : {std::pair{"Data", "sda2"}, std::pair{"BOOTSTICK", "sdb1"}}) {
    std::error_code ec;
    fs::remove(root / "dev/disk/by-label" / label, ec);
    fs::create_symlink(std::string("../../") + dev, root / "dev/disk/by-label" / label, ec);
  }
  RawDiskSetSystemRoot(root.string());
}

// An icon file of an icon drawn here, as Qt writes one.
bool WriteIconFile(const std::string& path) {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(0x2a, 0x6f, 0xb0));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(2, 2, 28, 28);
  painter.setBrush(Qt::white);
  painter.drawEllipse(12, 12, 8, 8);
  painter.end();
  return image.save(QString::fromStdString(path), "ICO");
}

// The four pages of the autorun sheet over the project's autorun text, with a program, its icon and two
// verbs; the icon file is one of the project's files.
bool AutorunPictures(CCDJobFSys& job, const QString& folder, const QString& lang, const std::string& home) {
  const std::string setup = home + "/Documents/Setup Files";
  bool ok = true;
  // The program and its icon file in the project's "Setup Files" folder, the icon read from its source.
  CFsDirEntry* setupFolder = Folder(job.GetRoot(), "Setup Files");
  File(setupFolder, "setup.exe", 412672, std::string(kShownDocuments) + "/Setup Files");
  auto* icon = new CFsFileEntry(Find("disc.ico", 3262, FILE_ATTRIBUTE_ARCHIVE), setup.c_str(), setupFolder, 3);
  setupFolder->AddFile(icon, FALSE);
  job.RebuildView();
  CAutorunModel model;
  if (!job.EnsureAutorunTempFile() || !job.ReadAutorun(model)) {
    std::fprintf(stderr, "the project's autorun text could not be read\n");
    ok = false;
  }
  ParseAutorunText("[autorun]\r\nopen=\"Setup Files\\setup.exe\" /welcome\r\nicon=\"Setup Files\\disc.ico\"\r\n"
                   "shell\\readme=&Read Me\r\nshell\\readme\\command=notepad.exe Readme.txt\r\n"
                   "shell\\photos=Show the &photos\r\nshell\\photos\\command=Viewer\\view.exe /all\r\n"
                   "label=Holiday 2026\r\n",
                   model);
  if (model.iconImages.size() != 1) {
    std::fprintf(stderr, "%zu icons read from the project's icon file, not 1\n", model.iconImages.size());
    ok = false;
  }
  auto sheet = MakeAutorunSheet(model, AutorunSheetRequest{});
  for (int page = 0; page < sheet->GetPageCount(); ++page)
    ok = SaveSheet(*sheet, page, folder + "/fseditor-autorun-" + QString::number(page + 1) + "-" + lang + ".png") && ok;
  return ok;
}

bool Pictures(const QString& folder, const QString& lang, const std::string& scratch, const std::string& home) {
  GetAppSettings().m_lastFolder = home + "/Documents";
  GetAppSettings().m_sourceView = SRCVIEW_DETAILS;
  GetAppSettings().m_isoToolbar = TRUE;
  Program program;
  CWndFSysFrame* frame = program.Frame();
  if (!frame) {
    std::fprintf(stderr, "the new data disc project shows no editor\n");
    return false;
  }
  if (CSourceBrowserWnd* browser = CSourceBrowserWnd::Get()) browser->SelectPath(home + "/Documents");
  CCDJobFSys& job = *program.job;
  CFsDirEntry* root = job.GetRoot();
  CFsDirEntry* photos = Folder(root, "Holiday photos 2026");
  Folder(photos, "Day one");
  Folder(photos, "Day two");
  CFsDirEntry* letters = Folder(root, "Letters");
  Folder(root, "Music");
  const char* names[] = {"Beach at sunset.jpg", "Harbour.jpg", "Old town, evening.jpg", "Notes.txt",
                         "Route.gpx", "Video of the boat trip.mp4"};
  ULONGLONG size = 1843211;
  for (const char* n : names)
    File(photos, n, size = size * 7 % 90000000 + 4000, std::string(kShownDocuments) + "/Holiday photos 2026");
  File(letters, "To the bank.odt", 28312, std::string(kShownDocuments) + "/Letters");
  File(root, "Readme.txt", 1402);
  ApplyVolumeLabel(job, "Holiday 2026");
  job.SetJolietView(FALSE);
  job.ContentsChanged();
  job.RebuildView();
  if (CCDWindow* window = CCDWindow::Get()) window->RefreshTime();
  bool ok = true;
  auto show = [&](CFsDirEntry* f) {
    frame->SelectFolderItem(f);
    frame->FillFileList();
    frame->FileList()->selectRow(1);
    frame->FileList()->setFocus();
  };
  show(photos);
  ok = program.Save(folder + "/fseditor-iso-" + lang + ".png") && ok;
  job.SetJolietView(TRUE);
  show(photos);
  ok = program.Save(folder + "/fseditor-joliet-" + lang + ".png") && ok;
  frame->OnCommand(IDC_FS_EDIT_PLACEMENT);
  ok = program.Save(folder + "/fseditor-placement-" + lang + ".png") && ok;
  // The editor toolbar as the editor shows it in the placement view, with its placement buttons.
  ok = frame->Toolbar() && Save(*frame->Toolbar(), folder + "/fseditor-toolbar-" + lang + ".png") && ok;
  frame->OnCommand(IDC_FS_EDIT_PLACEMENT);
  show(photos);

  GetAppSettings().m_experience = 10;
  // The file selected in the list (several files would show today's date, greyed).
  std::vector<CFsEntry*> picked(std::next(photos->GetFiles().begin(), 1), std::next(photos->GetFiles().begin(), 2));
  auto files = MakeFilePropertySheet(job, picked, frame);
  for (int page = 0; page < files->GetPageCount(); ++page)
    ok = SaveSheet(*files, page, folder + "/fseditor-fileprops-" + QString::number(page + 1) + "-" + lang + ".png") && ok;
  auto dir = MakeFolderPropertySheet(job, photos, frame);
  for (int page = 0; page < dir->GetPageCount(); ++page)
    ok = SaveSheet(*dir, page, folder + "/fseditor-folderprops-" + QString::number(page + 1) + "-" + lang + ".png") && ok;
  auto fs = MakeFileSystemPropertySheet(job, frame);
  for (int page = 0; page < fs->GetPageCount(); ++page)
    ok = SaveSheet(*fs, page, folder + "/fseditor-fsprops-" + QString::number(page + 1) + "-" + lang + ".png") && ok;

  // The boot properties sheet on a 1.44 MB floppy image, with the drives of a made-up machine in its list.
  // The image lies in the renderer's scratch home; the sheet names it where a user's home keeps it.
  ShowMadeUpDrives(scratch);
  const std::string floppy = home + "/Boot floppy.img";
  if (FILE* f = std::fopen(floppy.c_str(), "wb")) {
    ok = std::fseek(f, 1474560 - 1, SEEK_SET) == 0 && std::fputc(0, f) == 0 && ok;
    std::fclose(f);
  }
  job.GetBootInfo()->SetImageFile(floppy);
  job.GetBootInfo()->m_strImagePath = std::string(kShownHome) + "/Boot floppy.img";
  {
    BootPropertiesSheet boot(job.GetBootInfo(), frame);
    for (int page = 0; page < boot.GetPageCount(); ++page)
      ok = SaveSheet(boot, page, folder + "/fseditor-bootprops-" + QString::number(page + 1) + "-" + lang + ".png") && ok;
  }
  ok = AutorunPictures(job, folder, lang, home) && ok;
  return ok;
}

int Timing(long count) {
  Editor editor;
  CWndFSysFrame* frame = editor.Frame();
  if (!frame) return 1;
  CFsDirEntry* big = Folder(editor.job->GetRoot(), "Many files");
  auto start = Clock::now();
  char name[32];
  for (long i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "file%06ld.dat", i);
    File(big, name, ULONGLONG(i) * 37 % 100000);
  }
  std::printf("%ld files made in the tree: %.0f ms\n", count, Ms(start));
  editor.job->RebuildView();
  start = Clock::now();
  frame->SelectFolderItem(big);
  frame->FillFileList();
  frame->FileList()->repaint();
  QApplication::processEvents();
  std::printf("file list shown: %.0f ms (%zu rows)\n", Ms(start), frame->FileModel()->Rows().size());
  QScrollBar* bar = frame->FileList()->verticalScrollBar();
  start = Clock::now();
  double worst = 0;
  const int steps = 50;
  for (int s = 1; s <= steps; ++s) {
    const auto step = Clock::now();
    bar->setValue(int(long(bar->maximum()) * s / steps));
    frame->FileList()->viewport()->repaint();
    worst = std::max(worst, Ms(step));
  }
  std::printf("scrolled through in %d steps: %.0f ms, slowest step %.1f ms\n", steps, Ms(start), worst);
  start = Clock::now();
  frame->SortFileList();
  frame->FileList()->viewport()->repaint();
  std::printf("sorted by name again: %.0f ms\n", Ms(start));
  return frame->FileModel()->Rows().size() == size_t(count) ? 0 : 1;
}

// The pictures: the views, then each page of each sheet.
std::vector<std::string> PictureList() {
  std::vector<std::string> stems = {"fseditor-iso", "fseditor-joliet", "fseditor-placement", "fseditor-toolbar"};
  for (const auto& [sheet, pages] : {std::pair{"fileprops", 4}, std::pair{"folderprops", 4}, std::pair{"fsprops", 6},
                                     std::pair{"bootprops", 2}, std::pair{"autorun", 4}})
    for (int page = 1; page <= pages; ++page)
      stems.push_back(std::string("fseditor-") + sheet + "-" + std::to_string(page));
  std::vector<std::string> names;
  for (const char* lang : {"en", "de"})
    for (const std::string& stem : stems) names.push_back(stem + "-" + lang + ".png");
  return names;
}

// A home of the renderer's own: the source browser shows its documents, none of the user's.
bool MakeHome(const std::string& home) {
  namespace fs = std::filesystem;
  std::error_code error;
  for (const char* sub : {"/Documents/Letters", "/Documents/Holiday photos 2026", "/Documents/Setup Files", "/Music",
                          "/Pictures", "/Desktop"})
    fs::create_directories(home + sub, error);
  if (!WriteIconFile(home + "/Documents/Setup Files/disc.ico")) return false;
  if (FILE* f = std::fopen((home + "/Documents/Readme.txt").c_str(), "w")) {
    std::fputs("Photos and notes of the holiday.\n", f);
    std::fclose(f);
  }
  // Fixed times, so that the pictures do not change from run to run.
  for (const auto& entry : fs::recursive_directory_iterator(home + "/Documents", error)) {
    struct timespec times[2] = {{1765800000, 0}, {1765800000, 0}};
    utimensat(AT_FDCWD, entry.path().c_str(), times, 0);
  }
  struct timespec times[2] = {{1765800000, 0}, {1765800000, 0}};
  utimensat(AT_FDCWD, (home + "/Documents").c_str(), times, 0);
  return !error && fs::exists(home + "/Documents/Readme.txt");
}

}  // namespace

int main(int argc, char** argv) {
  if (shots::ListRequested(argc, argv, PictureList())) return 0;
  if (argc < 2) {
    std::fprintf(stderr, "usage: fseditorshots FOLDER | fseditorshots --files [N] | fseditorshots --list\n");
    return 2;
  }
  // Static: it goes after the settings, which are written into it when the program ends.
  static ScopedRunFolder scratch("fseditorshots");
  if (!scratch.Use()) return 1;
  const std::string home = scratch.Path() + "/robin";
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (scratch.Path() + "/data").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // A fixed set of volumes, whatever this machine has mounted.
  if (FILE* table = std::fopen((scratch.Path() + "/mountinfo").c_str(), "w")) {
    std::fputs("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n", table);
    std::fclose(table);
  }
  SetSourceMountTable(scratch.Path() + "/mountinfo");
  AppSettingKeys();
  QApplication app(argc, argv);
  ScopedScriptedMessages messages;  // no question waits for a person; none is expected
  LoadPriorityLevels();
  int status = 0;
  if (std::strcmp(argv[1], "--files") == 0) {
    GetAppSettings().m_formatOnRefresh = FALSE;
    RegisterFSysJobMaker();
    RegisterFSysEditorStep();
    SetResourceLanguage("en");
    status = Timing(argc > 2 ? std::atol(argv[2]) : 100000);
  } else {
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder) || !MakeHome(home)) return 1;
    // A simulated CD-R recorder with a blank disc: the record commands are there, as on a machine with one.
    std::string error;
    const std::string disc = scratch.Path() + "/recorder.disc";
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
    const shots::Run run;
    RegisterProgramModules();  // as the program does: the project window, its views and the editor
    CDocumentHostQt host;
    CTessaroDoc::SetHost(&host);
    for (const char* lang : {"en", "de"}) {
      SetResourceLanguage(lang);
      SetUpLook();
      LoadPriorityLevels();  // their names in the program's language
      if (!Pictures(folder, lang, scratch.Path(), home)) status = 1;
    }
    CTessaroDoc::SetHost(nullptr);
    aspi::SetBuses({});
    if (!run.WroteExactly(argv[1], PictureList())) status = 1;
  }
  for (const MessageRequest& m : messages.Shown()) std::printf("message: %s\n", m.text.c_str());
  return status;
}
