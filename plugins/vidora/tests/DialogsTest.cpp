// The plug-in's dialogs driven without a person.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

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
