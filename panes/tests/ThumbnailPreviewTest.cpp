// The source browser's preview in the main window, over folders of videos made by ffmpeg: frames of the
// videos and pictures as thumbnails, the meter above 50 rows, and Escape ending the loading.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QPixmap>
#include <QProgressDialog>
#include <QListView>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "AppSettings.h"
#include "BrowserHome.h"
#include "CMeterStatusBar.h"
#include "CSourceBrowserWnd.h"
#include "CTessaroView.h"
#include "MainFrame.h"
#include "MountTable.h"
#include "OutsideTools.h"
#include "ResStrings.h"
#include "ScopedEnv.h"
#include "SourceRowsModel.h"
#include "TestEnv.h"
#include "ThumbnailLoader.h"
#include "ThumbnailPreview.h"
#include "ToolRunner.h"

namespace {

using testsupport::MakeTempDir;
using testsupport::RunTool;

const char* const kPressEsc = "Press ESC to cancel current operation";

// The extent of what is painted (not clear) in a picture.
QSize PictureSize(const QImage& image) {
  QRect painted;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y).alpha() != 0) painted |= QRect(x, y, 1, 1);
  return painted.size();
}

class ThumbnailPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetResourceLanguage("en");
    home_ = MakeTempDir("home");
    panetest::UseBrowserHome(env_, home_);
    GetAppSettings().m_sourceView = SRCVIEW_DETAILS;
    RegisterSourceBrowser();
  }
  // The main window with its source browser, once the files are made.
  void OpenWindow() {
    frame_ = std::make_unique<CMainFrame>();
    frame_->resize(900, 600);
    frame_->show();
    browser_ = CSourceBrowserWnd::Get();
    ASSERT_NE(browser_, nullptr);
  }
  void TearDown() override {
    frame_.reset();
    CTessaroView::SetSourcePaneMaker(nullptr);
    SetSourceMountTable("");
  }

  // A video that is black for its first half second and red after.
  bool MakeVideo(const std::string& path, const std::string& size, const std::vector<std::string>& codec) {
    const std::string source = "size=" + size + ":rate=25:duration=";
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "color=c=black:" + source + "0.5[a];color=c=red:" + source +
                                         "1.5[b];[a][b]concat=n=2:v=1:a=0[out0]"};
    argv.insert(argv.end(), codec.begin(), codec.end());
    argv.push_back(path);
    return RunTool(argv).status == 0;
  }
  // A folder holding count copies of one video.
  std::string VideoFolder(const std::string& name, int count) {
    const std::string folder = home_ + "/" + name;
    std::filesystem::create_directory(folder);
    for (int i = 0; i < count; ++i)
      std::filesystem::copy_file(home_ + "/clip.mp4", folder + "/clip" + std::to_string(100 + i) + ".mp4");
    return folder;
  }
  void ShowFolder(const std::string& folder) { ASSERT_TRUE(browser_->SelectPath(folder)); }
  QVariant Decoration(const std::string& name) {
    SourceRowsModel* rows = browser_->Rows();
    for (int r = 0; r < rows->rowCount(); ++r)
      if (rows->Row(r)->GetNameText() == name) return rows->index(r, 0).data(Qt::DecorationRole);
    ADD_FAILURE() << name << " is not shown";
    return {};
  }
  int ThumbnailCount() {
    int count = 0;
    for (CSrcItem* row : browser_->Rows()->Rows()) count += browser_->Rows()->HasThumbnail(row);
    return count;
  }
  std::string StatusPrompt() { return frame_->MeterStatusBar()->GetPaneText(0); }
  // Waits until the loading has ended; false when it does not end.
  bool LoadingEnds() {
    for (int i = 0; i < 6000 && browser_->Thumbnails()->Loading(); ++i) QTest::qWait(10);
    return !browser_->Thumbnails()->Loading();
  }

  panetest::KeptBrowserSettings keptSettings_;
  testsupport::ScopedEnv env_;
  std::string home_;
  std::unique_ptr<CMainFrame> frame_;
  CSourceBrowserWnd* browser_ = nullptr;
};

TEST_F(ThumbnailPreviewTest, VideosShowAFrameAfterTheirBlackStart) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  const std::string folder = home_ + "/media";
  std::filesystem::create_directory(folder);
  ASSERT_TRUE(MakeVideo(folder + "/wide.mp4", "320x120", {"-c:v", "mpeg4"}));
  ASSERT_TRUE(MakeVideo(folder + "/tall.avi", "120x160", {"-c:v", "mpeg4"}));
  ASSERT_TRUE(MakeVideo(folder + "/disc.mpg", "352x288", {"-c:v", "mpeg1video", "-f", "mpeg"}));
  ASSERT_EQ(RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                     "color=c=lime:size=64x32", "-frames:v", "1", folder + "/photo.png"})
                .status,
            0);
  std::ofstream(folder + "/notes.txt") << "words";
  std::ofstream(folder + "/fake.mp4") << "not a video";
  // Pipes named as media never hold the loading.
  ASSERT_EQ(mkfifo((folder + "/pipe.mp4").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((folder + "/pipe.jpg").c_str(), 0600), 0);
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  ShowFolder(folder);
  ASSERT_TRUE(frame_->OnCommand(IDC_SRC_PREVIEW));
  EXPECT_TRUE(browser_->Thumbnails()->Loading());
  EXPECT_EQ(StatusPrompt(), kPressEsc);
  EXPECT_EQ(browser_->Thumbnails()->Meter(), nullptr) << "8 rows show no meter";
  ASSERT_TRUE(LoadingEnds());
  EXPECT_EQ(StatusPrompt(), "");

  struct Case {
    const char* name;
    int width, height;
    QColor colour;
  } thumbnails[] = {{"wide.mp4", 96, 36, Qt::red}, {"tall.avi", 72, 96, Qt::red}, {"disc.mpg", 96, 79, Qt::red},
                    {"photo.png", 96, 48, Qt::green}};
  for (const Case& c : thumbnails) {
    SCOPED_TRACE(c.name);
    const QVariant decoration = Decoration(c.name);
    ASSERT_EQ(decoration.typeId(), QMetaType::QPixmap);
    const QImage image = decoration.value<QPixmap>().toImage();
    // The icon's size: the row keeps its place and label, and its repaint covers the icon it replaces.
    EXPECT_EQ(image.size(), QSize(ThumbnailPreview::kSide, ThumbnailPreview::kSide));
    EXPECT_EQ(PictureSize(image), QSize(c.width, c.height));
    const QColor middle = image.pixelColor(image.width() / 2, image.height() / 2);
    EXPECT_NEAR(middle.red(), c.colour.red(), 60) << "the black first frame instead of one after it";
    EXPECT_NEAR(middle.green(), c.colour.green(), 60);
    EXPECT_NEAR(middle.blue(), c.colour.blue(), 60);
  }
  for (const char* name : {"notes.txt", "fake.mp4", "pipe.mp4", "pipe.jpg"})
    EXPECT_EQ(Decoration(name).typeId(), QMetaType::QIcon) << name << " keeps its type's icon";

  // Outside the preview the rows show their icons again.
  ASSERT_TRUE(frame_->OnCommand(IDC_SRC_LARGE_ICONS));
  EXPECT_EQ(Decoration("wide.mp4").typeId(), QMetaType::QIcon);
}

// Each file has its time: a video whose frame does not come within it keeps its type's icon, and the
// loading goes on with the next file.
TEST_F(ThumbnailPreviewTest, AVideoPastItsTimeGetsNoThumbnail) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  const std::string folder = home_ + "/slow";
  std::filesystem::create_directory(folder);
  ASSERT_TRUE(MakeVideo(folder + "/clip.mp4", "160x120", {"-c:v", "mpeg4"}));
  ASSERT_EQ(RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                     "color=c=lime:size=64x32", "-frames:v", "1", folder + "/photo.png"})
                .status,
            0);
  SetThumbnailBudget(std::chrono::milliseconds(0));
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  ShowFolder(folder);
  ASSERT_TRUE(frame_->OnCommand(IDC_SRC_PREVIEW));
  const bool ended = LoadingEnds();
  SetThumbnailBudget(kThumbnailBudget);
  ASSERT_TRUE(ended);
  EXPECT_EQ(Decoration("clip.mp4").typeId(), QMetaType::QIcon);
  EXPECT_EQ(Decoration("photo.png").typeId(), QMetaType::QPixmap);
}

TEST_F(ThumbnailPreviewTest, MeterAboveFiftyRowsAndEscapeEndsTheLoading) {
  TESSARO_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(MakeVideo(home_ + "/clip.mp4", "160x120", {"-c:v", "mpeg4"}));
  const std::string fifty = VideoFolder("fifty", 50);
  const std::string more[] = {VideoFolder("more", 51), VideoFolder("evenmore", 51)};
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  ASSERT_TRUE(frame_->OnCommand(IDC_SRC_PREVIEW));
  ShowFolder(fifty);
  EXPECT_TRUE(browser_->Thumbnails()->Loading());
  EXPECT_EQ(browser_->Thumbnails()->Meter(), nullptr) << "50 rows show no meter";
  ASSERT_TRUE(LoadingEnds());
  EXPECT_EQ(ThumbnailCount(), 50);

  // Escape in the meter and Escape in the browser's list each end the loading; the thumbnails made so far
  // stay, no more come, the meter closes and the prompt goes.
  for (bool inMeter : {true, false}) {
    SCOPED_TRACE(inMeter ? "Escape in the meter" : "Escape in the list");
    ShowFolder(more[inMeter ? 0 : 1]);
    ASSERT_EQ(browser_->Rows()->rowCount(), 51);
    QPointer<QProgressDialog> meter = browser_->Thumbnails()->Meter();
    ASSERT_NE(meter, nullptr);
    EXPECT_TRUE(meter->isVisible());
    EXPECT_EQ(meter->labelText(), "Loading thumbnails");
    EXPECT_EQ(meter->maximum(), 51);
    EXPECT_EQ(StatusPrompt(), kPressEsc);
    browser_->IconView()->setFocus();
    // The person presses Escape once the third thumbnail shows.
    int shown = 0;
    QWidget* target = inMeter ? static_cast<QWidget*>(meter.data()) : browser_->IconView();
    const auto connection = QObject::connect(browser_->Rows(), &QAbstractItemModel::dataChanged, [&] {
      if (++shown == 3) QTest::keyClick(target, Qt::Key_Escape);
    });
    QTRY_VERIFY_WITH_TIMEOUT(shown >= 3, 60000);
    EXPECT_FALSE(browser_->Thumbnails()->Loading());
    EXPECT_EQ(browser_->Thumbnails()->Meter(), nullptr);
    QTRY_VERIFY(meter == nullptr || !meter->isVisible());
    EXPECT_EQ(StatusPrompt(), "");
    QTest::qWait(300);  // what the worker had made or makes now never arrives
    QObject::disconnect(connection);
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(ThumbnailCount(), 3);
    EXPECT_EQ(browser_->Rows()->rowCount(), 51) << "every row stays";
  }
}

}  // namespace
