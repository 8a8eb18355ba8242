// The data disc's editor outside the program, rendered offscreen.
//   fseditorshots FOLDER       pictures for the documentation (English and German): the editor in the
//                              ISO 9660 and the Joliet view, the placement view and each property sheet
//                              (the boot properties and the autorun sheets included),
//                              written as fseditor-<name>-<lang>.png
//   fseditorshots --list       names those pictures
//   fseditorshots --files N    a folder of N files (default 100000) shown in the editor: the time to show
//                              its file list and to scroll through it
// The exit status is 0 only when exactly the listed pictures were written or every step of the timing ran.
#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QDir>
#include <QScrollBar>
#include <QTableView>
#include <QTreeWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/ShotList.h"
#include "AppLook.h"
#include "AppSettings.h"
#include "AppSettingsKeys.h"
#include "AutorunPages.h"
#include "CCDJobFSys.h"
#include "CWndFSysFrame.h"
#include "BootPropertiesSheet.h"
#include "EntryPropertySheets.h"
#include "FSysEditing.h"
#include "FileListModel.h"
#include "FsEntry.h"
#include "IconFile.h"
#include "MessageService.h"
#include "PlacePriorities.h"
#include "ProjectTypes.h"
#include "ResStrings.h"
#include "TPropertySheet.h"
#include "rawdisk.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

FsFindData Find(const std::string& name, ULONGLONG size, DWORD attributes) {
  FsFindData d;
  d.longName = name;
  d.size = size;
  d.attributes = attributes;
  d.lastWrite = FileTimeFromUnix(1765800000 + long(size % 100000) * 60);
  return d;
}

CFsFileEntry* File(CFsDirEntry* parent, const std::string& name, ULONGLONG size) {
  auto* f = new CFsFileEntry(Find(name, size, FILE_ATTRIBUTE_ARCHIVE), "/home/user/Documents", parent, 3);
  parent->AddFile(f, FALSE);
  return f;
}

CFsDirEntry* Folder(CFsDirEntry* parent, const std::string& name) {
  return new CFsDirEntry(Find(name, 0, FILE_ATTRIBUTE_DIRECTORY), "/home/user/Documents", parent, 3);
}

// A data-disc job with its editor in a window of its own, as the project window holds it.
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

bool Save(QWidget& widget, const QString& path) {
  QApplication::processEvents();
  const bool saved = widget.grab().save(path);
  std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
  return saved;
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
void ShowMadeUpDrives() {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / "fseditorshots" / "machine";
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

// Icons drawn here and stored as Qt writes an icon file, read back through the program's own reader.
std::vector<AutorunIcon> DrawnIcons() {
  std::vector<AutorunIcon> icons;
  const QColor colours[] = {QColor(0x2a, 0x6f, 0xb0), QColor(0xc0, 0x39, 0x2b), QColor(0x27, 0xae, 0x60)};
  for (const QColor& colour : colours) {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(2, 2, 28, 28);
    painter.setBrush(Qt::white);
    painter.drawEllipse(12, 12, 8, 8);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "ICO");
    std::vector<AutorunIcon> one;
    if (ReadIconData(reinterpret_cast<const BYTE*>(bytes.constData()), size_t(bytes.size()), one))
      icons.push_back(one.front());
  }
  return icons;
}

// The four pages of the autorun sheet over a model with a program, icons and two verbs.
bool AutorunPictures(CCDJobFSys&, const QString& folder, const QString& lang) {
  CAutorunModel model;
  model.iconSource = [](const CString&, std::vector<AutorunIcon>& out) {
    out = DrawnIcons();
    return !out.empty();
  };
  ParseAutorunText("[autorun]\r\nopen=\"Setup Files\\setup.exe\" /welcome\r\nicon=\"Setup Files\\disc.ico\",1\r\n"
                   "shell\\readme=&Read Me\r\nshell\\readme\\command=notepad.exe Readme.txt\r\n"
                   "shell\\photos=Show the &photos\r\nshell\\photos\\command=Viewer\\view.exe /all\r\n"
                   "label=Holiday 2026\r\n",
                   model);
  bool ok = model.iconImages.size() == 3;
  auto sheet = MakeAutorunSheet(model, AutorunSheetRequest{});
  for (int page = 0; page < sheet->GetPageCount(); ++page)
    ok = SaveSheet(*sheet, page, folder + "/fseditor-autorun-" + QString::number(page + 1) + "-" + lang + ".png") && ok;
  return ok;
}

bool Pictures(const QString& folder, const QString& lang) {
  Editor editor;
  CWndFSysFrame* frame = editor.Frame();
  if (!frame) return false;
  CFsDirEntry* root = editor.job->GetRoot();
  CFsDirEntry* photos = Folder(root, "Holiday photos 2026");
  Folder(photos, "Day one");
  Folder(photos, "Day two");
  CFsDirEntry* letters = Folder(root, "Letters");
  Folder(root, "Music");
  const char* names[] = {"Beach at sunset.jpg", "Harbour.jpg", "Old town, evening.jpg", "Notes.txt",
                         "Route.gpx", "Video of the boat trip.mp4"};
  ULONGLONG size = 1843211;
  for (const char* n : names) File(photos, n, size = size * 7 % 90000000 + 4000);
  File(letters, "To the bank.odt", 28312);
  File(root, "Readme.txt", 1402);
  ApplyVolumeLabel(*editor.job, "Holiday 2026");
  editor.job->SetJolietView(FALSE);
  editor.job->RebuildView();
  bool ok = true;
  auto show = [&](CFsDirEntry* f) {
    frame->SelectFolderItem(f);
    frame->FillFileList();
    frame->FileList()->selectRow(1);
  };
  show(photos);
  ok = Save(editor.host, folder + "/fseditor-iso-" + lang + ".png") && ok;
  editor.job->SetJolietView(TRUE);
  show(photos);
  ok = Save(editor.host, folder + "/fseditor-joliet-" + lang + ".png") && ok;
  frame->OnCommand(IDC_FS_EDIT_PLACEMENT);
  ok = Save(editor.host, folder + "/fseditor-placement-" + lang + ".png") && ok;
  // The editor toolbar, with its placement buttons.
  frame->CreateToolbar();
  ok = frame->Toolbar() && Save(editor.host, folder + "/fseditor-toolbar-" + lang + ".png") && ok;
  frame->RemoveToolbar();
  frame->OnCommand(IDC_FS_EDIT_PLACEMENT);
  show(photos);

  GetAppSettings().m_experience = 10;
  std::vector<CFsEntry*> two(photos->GetFiles().begin(), std::next(photos->GetFiles().begin(), 2));
  auto files = MakeFilePropertySheet(*editor.job, two, &editor.host);
  for (int page = 0; page < files->GetPageCount(); ++page)
    ok = SaveSheet(*files, page, folder + "/fseditor-fileprops-" + QString::number(page + 1) + "-" + lang + ".png") && ok;
  auto dir = MakeFolderPropertySheet(*editor.job, photos, &editor.host);
  for (int page = 0; page < dir->GetPageCount(); ++page)
    ok = SaveSheet(*dir, page, folder + "/fseditor-folderprops-" + QString::number(page + 1) + "-" + lang + ".png") && ok;
  auto fs = MakeFileSystemPropertySheet(*editor.job, &editor.host);
  for (int page = 0; page < fs->GetPageCount(); ++page)
    ok = SaveSheet(*fs, page, folder + "/fseditor-fsprops-" + QString::number(page + 1) + "-" + lang + ".png") && ok;

  // The boot properties sheet on a 1.44 MB floppy image, with the drives of a made-up machine in its list.
  ShowMadeUpDrives();
  const std::string floppy = (std::filesystem::temp_directory_path() / "fseditorshots" / "Boot floppy.img").string();
  if (FILE* f = std::fopen(floppy.c_str(), "wb")) {
    ok = std::fseek(f, 1474560 - 1, SEEK_SET) == 0 && std::fputc(0, f) == 0 && ok;
    std::fclose(f);
  }
  editor.job->GetBootInfo()->SetImageFile(floppy);
  {
    BootPropertiesSheet boot(editor.job->GetBootInfo(), &editor.host);
    for (int page = 0; page < boot.GetPageCount(); ++page)
      ok = SaveSheet(boot, page, folder + "/fseditor-bootprops-" + QString::number(page + 1) + "-" + lang + ".png") && ok;
  }
  ok = AutorunPictures(*editor.job, folder, lang) && ok;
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

}  // namespace

int main(int argc, char** argv) {
  if (shots::ListRequested(argc, argv, PictureList())) return 0;
  if (argc < 2) {
    std::fprintf(stderr, "usage: fseditorshots FOLDER | fseditorshots --files [N] | fseditorshots --list\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::string work = (std::filesystem::temp_directory_path() / "fseditorshots").string();
  std::filesystem::create_directories(work + "/config");
  setenv("XDG_CONFIG_HOME", (work + "/config").c_str(), 1);
  AppSettingKeys();
  QApplication app(argc, argv);
  ScopedScriptedMessages messages;  // no question waits for a person; none is expected
  RegisterFSysJobMaker();
  RegisterFSysEditorStep();
  LoadPriorityLevels();
  GetAppSettings().m_generateJoliet = TRUE;
  GetAppSettings().m_formatOnRefresh = FALSE;
  int status = 0;
  if (std::strcmp(argv[1], "--files") == 0) {
    SetResourceLanguage("en");
    status = Timing(argc > 2 ? std::atol(argv[2]) : 100000);
  } else {
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) return 1;
    const shots::Run run;
    for (const char* lang : {"en", "de"}) {
      SetResourceLanguage(lang);
      SetUpLook();
      if (!Pictures(folder, lang)) status = 1;
    }
    if (!run.WroteExactly(argv[1], PictureList())) status = 1;
  }
  for (const MessageRequest& m : messages.Shown()) std::printf("message: %s\n", m.text.c_str());
  return status;
}
