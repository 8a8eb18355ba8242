// The plug-in's dialogs driven without a person.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "ResStrings.h"
#include "TestEnv.h"
#include "VcdAuthor.h"
#include "VcdDialogs.h"

namespace {

using namespace vidora;

TEST(VidoraDialogs, DurationAndShortenedPaths) {
  EXPECT_EQ(DurationText(3752, 25.0), "02:30:02");
  EXPECT_EQ(DurationText(0, 0.0), "00:00:00");
  auto chars = [](const std::string& t) { return int(t.size()); };
  EXPECT_EQ(ShortenPath("/home/user/videos/holiday/clip.mpg", 100, chars), "/home/user/videos/holiday/clip.mpg");
  EXPECT_EQ(ShortenPath("/home/user/videos/holiday/clip.mpg", 20, chars), "/../holiday/clip.mpg");
  EXPECT_EQ(ShortenPath("/home/user/videos/holiday/clip.mpg", 16, chars), "/../clip.mpg");
  EXPECT_EQ(ShortenPath("/home/user/videos/holiday/clip.mpg", 8, chars), "/../clip");
}

TEST(VidoraDialogs, CdPropertiesFollowTheCdiBox) {
  // Its OK writes the settings: into a folder of this test's own, gone for the tests after it.
  struct OwnSettings {
    OwnSettings() { testsupport::FreshConfig(); }
    ~OwnSettings() { testsupport::FreshConfig(); }
  } own;
  Module module;
  module.pluginFolder = "/opt/prog";
  module.albumName = "Old";
  module.settings.cdiPlayer = false;
  CCdPropertiesDialog dialog(nullptr, module);
  auto* cdi = dialog.findChild<QCheckBox*>("cdiPlayer");
  ASSERT_NE(cdi, nullptr);
  const auto edits = dialog.findChildren<QLineEdit*>();
  ASSERT_EQ(edits.size(), 9);  // album, four paths and four disc names
  EXPECT_FALSE(edits[1]->isEnabled());
  cdi->setChecked(true);
  EXPECT_TRUE(module.settings.cdiPlayer);  // at once, as the box is clicked
  EXPECT_TRUE(edits[1]->isEnabled());
  for (QPushButton* b : dialog.findChildren<QPushButton*>())
    if (b->text() == "Defaults") b->click();
  // Typed whole, cleaned, then cut: the forbidden characters take none of the 16.
  QLineEdit* album = dialog.findChild<QLineEdit*>("album");
  album->clear();
  QTest::keyClicks(album, "My:Video*Disc 2002 Edition");
  dialog.accept();
  EXPECT_EQ(module.albumName, "MyVideoDisc 2002");
  EXPECT_EQ(vcdauthor::IsoLabel(module.albumName), "MYVIDEODISC_2002");
  EXPECT_EQ(module.settings.application.path, "/opt/prog/cdi/CDI_VCD.APP");
  EXPECT_EQ(module.settings.font.discName, "CDI_FONT.FNT");
}

// A source whose video fits keeps its standard: nothing to choose, the standard shown is the source's.
TEST(VidoraDialogs, EncodeDialogOffersChoicesOnlyForAReencoding) {
  CVcdInstance t;
  t.source = "/v/clip.mpg";
  t.videoType = video::kMpeg1;
  t.width = 352;
  t.height = 240;
  t.sourceFrameRate = 29.97;
  t.pal = true;
  CEncodeDialog vcd(nullptr, t, false, "/tmp/clip.mpg");
  EXPECT_FALSE(vcd.findChild<QRadioButton*>("pal")->isEnabled());
  EXPECT_TRUE(vcd.findChild<QRadioButton*>("ntsc")->isChecked());
  EXPECT_TRUE(vcd.findChild<QRadioButton*>("palHigh")->isHidden());

  t.videoType = video::kAvi;  // re-encoded: the instance's choice, in the mode's radios
  CEncodeDialog svcd(nullptr, t, true, "/tmp/clip.svd");
  EXPECT_TRUE(svcd.findChild<QRadioButton*>("palHigh")->isEnabled());
  EXPECT_TRUE(svcd.findChild<QRadioButton*>("palHigh")->isChecked());
  EXPECT_TRUE(svcd.findChild<QRadioButton*>("pal")->isHidden());
}

// "..." proposes the converted file's name, and a name typed without an extension gets ".mpg".
TEST(VidoraDialogs, EncodeDialogBrowseProposesMpg) {
  const std::string dir = testsupport::MakeTempDir("browse");
  CVcdInstance t;
  t.source = dir + "/clip.avi";
  t.videoType = video::kAvi;
  CEncodeDialog dialog(nullptr, t, false, dir + "/clip.mpg");
  dialog.show();
  QPushButton* browse = nullptr;
  for (QPushButton* b : dialog.findChildren<QPushButton*>())
    if (b->text() == "...") browse = b;
  ASSERT_NE(browse, nullptr);
  bool answered = false;
  QString proposed;
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!chooser || answered) return;
    answered = true;
    auto* name = chooser->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    proposed = name->text();
    name->selectAll();
    QTest::keyClicks(name, "chosen");
    QTest::keyClick(name, Qt::Key_Return);
  });
  timer.start();
  QTest::mouseClick(browse, Qt::LeftButton);
  ASSERT_TRUE(answered);
  EXPECT_EQ(proposed, "clip.mpg");
  EXPECT_EQ(dialog.findChild<QLineEdit*>("newName")->text().toStdString(), dir + "/chosen.mpg");
}

}  // namespace

// The MPEG dialog's panel in every language, with the longest type names and both last columns: no text runs
// into another, and every text stands inside the panel as the dialog sizes it.
TEST(VidoraDialogs, MpegPanelTextsNeverOverlap) {
  Module module;
  for (const char* language : {"en", "de", "fr", "it", "es"}) {
    SetResourceLanguage(language);
    for (const int type : {video::kSvcd, video::kXvcd, video::kMpeg2, video::kAvi})
      for (const uint32_t bitRate : {0u, 2303200u}) {
        SCOPED_TRACE(std::string(language) + " type " + std::to_string(type) + " rate " + std::to_string(bitRate));
        CVcdInstance t;
        t.source = "/home/user/Videos/a folder with a long name/clip.avi";
        t.videoType = type;
        t.frameCount = 359999;
        t.sourceFrameRate = 29.97;
        t.outputFrameRate = 29.97;
        t.bitRate = bitRate;
        t.startPosition = 12;
        CMpegDialog dialog(nullptr, t, module);
        dialog.show();
        QFrame* panel = dialog.findChild<QFrame*>("panel");
        ASSERT_TRUE(panel);
        QFont font = panel->font();
        font.setPointSize(8);
        const QFontMetrics metrics(font);
        const QRect inner = panel->contentsRect().adjusted(5, 5, -5, -5);
        const std::vector<PanelText> texts = PanelLayout(t, dialog.FileLine(), metrics, inner);
        ASSERT_EQ(texts.size(), 10u);
        std::vector<QRect> boxes;
        for (const PanelText& text : texts) {
          const QRect box(text.at, QSize(metrics.horizontalAdvance(text.text), metrics.height()));
          EXPECT_TRUE(panel->rect().contains(box)) << text.text.toStdString();
          for (const QRect& other : boxes) EXPECT_FALSE(box.intersects(other)) << text.text.toStdString();
          boxes.push_back(box);
        }
      }
  }
  SetResourceLanguage("en");
}
