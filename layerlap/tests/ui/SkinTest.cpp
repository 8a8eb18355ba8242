// The skinned dialog: the layout text's rules, the window shaped and filled by the skin, a restore driven
// through the dialog, and the start from a disc that runs a private copy and leaves nothing behind.
#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

#include "LayoutText.h"
#include "ResStrings.h"
#include "RestoreDlg.h"
#include "SkinWidgets.h"
#include "TestEnv.h"
#include "ToolRunner.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

// Answers every message box as its default (OK) button would, and counts them.
struct BoxAnswerer {
  BoxAnswerer() {
    QObject::connect(&timer, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        texts.push_back(box->text().toStdString());
        box->done(QMessageBox::Ok);
      }
    });
    timer.start(10);
  }
  QTimer timer;
  std::vector<std::string> texts;
};

}  // namespace

TEST(LayoutText, ValuesReadByTheirForms) {
  const std::string base = testsupport::MakeTempDir("layout");
  const std::string layout = base + "/Layout.Test";
  WriteAll(layout, "[GLOBAL]\r\nSignature=TEST\r\n[Button]\r\nPOS=5\r\nsize = 10,20\r\nColor1=0xff0000\r\n"
                   "Color2=0x12G4\r\nColor3=255\r\n; a comment\r\nR0=1,2,3\r\n[button]\r\nPos=9,9\r\n");
  LayoutPoint p{1, 7};
  EXPECT_TRUE(GetLayoutPair("button", "Pos", p, layout));
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 7) << "a missing part leaves the value";
  LayoutPoint size;
  GetLayoutPair("BUTTON", "Size", size, layout);
  EXPECT_EQ(size.x, 10);
  EXPECT_EQ(size.y, 20);
  EXPECT_EQ(GetLayoutColor("Button", "Color1", 7, layout), 0xFF0000u);
  EXPECT_EQ(GetLayoutColor("Button", "Color2", 7, layout), 7u);
  EXPECT_EQ(GetLayoutColor("Button", "Color3", 7, layout), 255u);
  EXPECT_EQ(GetLayoutColor("Button", "Missing", kNoColor, layout), kNoColor);
  LayoutRect r{0, 0, 0, 44};
  GetLayoutQuad("Button", "R0", r, layout);
  EXPECT_EQ(r.right, 3);
  EXPECT_EQ(r.bottom, 44);
  EXPECT_EQ(GetLayoutString("Global", "Signature", "", layout), "TEST");
  EXPECT_EQ(GetLayoutInt("Nowhere", "Size", -3, layout), -3);
}

// A window's shape of rectangles far outside it, up to the limits of the numbers, is the part inside.
TEST(LayoutText, RectanglesAreClippedToTheWindow) {
  const std::string layout = testsupport::MakeTempDir("layout") + "/Layout.Test";
  WriteAll(layout, "[Shape]\nRectangles=4\nR0=-2147483647,0,2147483647,10\nR1=5,-2147483648,6,2147483647\n"
                   "R2=2147483000,0,2147483647,5\nR3=0,-10,-5,20\n");
  const QRegion region = LayoutRegion(layout, "Shape", QSize(40, 30));
  QRegion expected(0, 0, 40, 10);
  expected += QRect(5, 0, 1, 30);
  EXPECT_EQ(region, expected);
}

TEST(RestoreDialog, ShowsTheSetsFilesAndRestoresTheChosenOne) {
  SetResourceLanguage("en");
  const std::string base = testsupport::MakeTempDir("dialog");
  std::string file;
  for (int i = 0; i < 70000; ++i) file += char(i * 13);
  std::vector<std::string> discs;
  for (int d = 1; d <= 2; ++d) {
    const std::string root = base + "/SET_" + std::to_string(d);
    mkdir(root.c_str(), 0755);
    LayerlapInfo info{"SET_" + std::to_string(d), unsigned(d), 2, {}};
    LayerlapChunkInfo c;
    c.fileName = c.cdFile = "movie.mpg";
    c.filePath = "/nowhere";
    c.size = file.size();
    c.chunkSize = d == 1 ? 40960 : file.size() - 40960;
    c.part = unsigned(d);
    c.firstDisc = 1;
    c.lastDisc = 2;
    if (d == 1) c.nextVolume = "SET_2";
    c.firstVolume = "SET_1";
    info.chunks.push_back(c);
    WriteAll(root + "/$LYRLAP$.INF", ComposeLayerlapInfo(info));
    WriteAll(root + "/movie.mpg", file.substr(d == 1 ? 0 : 40960, c.chunkSize));
    discs.push_back(root);
  }
  CVNCDialog::SetProgramFolder(LAYERLAP_SKIN);
  std::vector<std::string> mounted;
  CRestoreDlg dlg([&mounted] { return FolderVolumes(mounted); });
  ASSERT_TRUE(dlg.SetLayout("Layout.Layerlap2", "MAINWINDOW", "LAYERLAP"));
  dlg.InitDialog();
  dlg.WaitForScan();
  EXPECT_EQ(dlg.size(), QSize(497, 248));
  EXPECT_TRUE(dlg.mask().contains(QPoint(200, 100)));
  EXPECT_FALSE(dlg.mask().contains(QPoint(2, 2))) << "the rounded outline";
  ASSERT_EQ(dlg.FileList()->count(), 1);
  EXPECT_EQ(dlg.FileList()->item(0)->text().toStdString(), LoadResString(1021));

  mounted = discs;
  dlg.StartScan(true);
  dlg.WaitForScan();
  ASSERT_EQ(dlg.FileList()->count(), 1);
  EXPECT_EQ(dlg.FileList()->item(0)->text(), "movie.mpg");
  const std::string target = base + "/restored.mpg";
  dlg.SetDestinationChooser([&](const QString&) { return QString::fromStdString(target); });
  dlg.FileList()->setCurrentRow(0);
  BoxAnswerer answers;
  dlg.OnOK();
  EXPECT_FALSE(dlg.IsIdle());
  for (int i = 0; i < 1000 && !dlg.IsIdle(); ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(dlg.IsIdle());
  EXPECT_EQ(ReadAll(target), file);
  ASSERT_FALSE(answers.texts.empty());
  ASSERT_FALSE(LoadResString(1024).empty());
  EXPECT_EQ(answers.texts.back(), LoadResString(1024));
  dlg.WaitForScan();
}

TEST(LayerlapStart, RunsAPrivateCopyThatLeavesNothingBehind) {
  const std::string run = testsupport::MakeTempDir("llrun");
  const testsupport::ToolOutput first = testsupport::RunTool(
      {"env", "XDG_RUNTIME_DIR=" + run, "QT_QPA_PLATFORM=offscreen", "LAYERLAP_AUTOCLOSE_MS=200", LAYERLAP_BIN});
  EXPECT_EQ(first.status, 0) << first.out;
  // The copy ran the dialog (it holds the single-instance lock while it runs) and its file is gone.
  bool done = false;
  for (int i = 0; i < 200 && !done; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int fd = open((run + "/VNLayerlapRun").c_str(), O_RDWR | O_CLOEXEC);
    bool copies = false;
    if (DIR* d = opendir(run.c_str())) {
      while (dirent* e = readdir(d)) copies = copies || std::string(e->d_name).rfind("Del", 0) == 0;
      closedir(d);
    }
    done = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 && !copies;
    if (fd >= 0) close(fd);
  }
  EXPECT_TRUE(done) << "the copy ended and deleted its file";
}
