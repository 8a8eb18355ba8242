// The CD Meter Size dialog: presets, conversions between blocks, megabytes and time, the range check,
// Detect and the frame's command.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "AppSettings.h"
#include "CMeterSizeDlg.h"
#include "CMeterStatusBar.h"
#include "DialogDriver.h"
#include "MessageService.h"

namespace {

// Gives the texts in index order: blocks, megabytes, minutes, seconds.
std::vector<std::string> Fields(CMeterSizeDlg& d) {
  std::vector<std::string> out;
  for (int f = 0; f < 4; ++f) out.push_back(d.Field(f)->text().toStdString());
  return out;
}

// A megabyte is 512 blocks and a second is 75, with fractions dropped. So 650 MB gives 650 * 512 =
// 332800 blocks, and 332800 / 75 = 4437 seconds, shown as 73:57.
TEST(MeterSize, Conversions) {
  const struct {
    MeterFields got, want;
  } cases[] = {
      {MeterFromBlocks(360000), {360000, 703, 80, 0}},
      {MeterFromBlocks(333075), {333075, 650, 74, 1}},
      {MeterFromMegabytes(650), {332800, 650, 73, 57}},
      {MeterFromTime(0, 2), {150, 1, 0, 2}},  // at least one megabyte
      {MeterFromTime(80, 0), {360000, 703, 80, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.got.blocks, c.want.blocks);
    EXPECT_EQ(c.got.megabytes, c.want.megabytes) << c.want.blocks;
    EXPECT_EQ(c.got.minutes, c.want.minutes) << c.want.blocks;
    EXPECT_EQ(c.got.seconds, c.want.seconds) << c.want.blocks;
  }
  // 333000 is 74 * 60 * 75, an exact match for the preset at index 2. A count that fits no preset
  // gives 7.
  EXPECT_EQ(MeterPresetIndex(333000), 2);
  EXPECT_EQ(MeterPresetIndex(12345), 7);
}

// The tests compare English texts, so the language is set before each one. The capacity source is
// static and outlives a dialog, so it is cleared after each test.
struct MeterSizeDlgTest : ::testing::Test {
  void SetUp() override { SetResourceLanguage("en"); }
  void TearDown() override { CMeterSizeDlg::SetCapacitySource(nullptr); }
  ScopedScriptedMessages messages;
};

TEST_F(MeterSizeDlgTest, FieldsFollowEachOtherAndAPresetWins) {
  CMeterSizeDlg d;
  d.SetBlocks(360000);
  EXPECT_EQ(d.PresetCombo()->currentText(), "80 min (703 MB)");
  EXPECT_EQ(Fields(d), (std::vector<std::string>{"360000", "703", "80", "0"}));

  // setText moves no focus, so the test reports the leaving of field 1 itself; the other fields
  // are then worked out from the megabytes.
  d.Field(1)->setText("650");
  d.OnFieldLeft(1);
  EXPECT_EQ(Fields(d), (std::vector<std::string>{"332800", "650", "73", "57"}));
  EXPECT_EQ(d.PresetCombo()->currentText(), "custom size");

  d.PresetCombo()->setCurrentIndex(2);  // "74 min (650 MB)"
  d.Field(0)->setText("100000");
  d.accept();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(d.Blocks(), 333000u);
}

// What a person types: into a field that keeps the focus, then Return (the default button) or Tab. A
// chosen preset wins over typed blocks; choosing "custom size" first lets the typed size stand.
TEST_F(MeterSizeDlgTest, TypedSizesAgainstTheChosenPresetByKeys) {
  // shownAfterTab is compared only when Tab leaves the field, so the Return rows keep it null. In
  // the last row, 74 minutes with the 0 seconds left from 80:00 make 74 * 60 * 75 = 333000 blocks.
  const struct {
    const char* name;
    unsigned opened;
    bool chooseCustom;
    int field;
    const char* typed;
    Qt::Key leaveBy;
    const char* shownAfterTab;
    unsigned kept;
  } cases[] = {
      {"blocks typed over a preset, Return", 333000, false, 0, "100000", Qt::Key_Return, nullptr, 333000},
      {"blocks typed over a preset, Tab", 333000, false, 0, "100000", Qt::Key_Tab, "333000", 333000},
      {"blocks typed after custom size", 333000, true, 0, "100000", Qt::Key_Return, nullptr, 100000},
      {"megabytes typed over a preset", 360000, false, 1, "650", Qt::Key_Return, nullptr, 332800},
      {"minutes typed over a preset, Tab", 360000, false, 2, "74", Qt::Key_Tab, "333000", 333000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CMeterSizeDlg d;
    d.SetBlocks(c.opened);
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    if (c.chooseCustom) {
      d.PresetCombo()->setFocus();
      QTest::keyClick(d.PresetCombo(), Qt::Key_End);
      ASSERT_EQ(d.PresetCombo()->currentText(), "custom size");
    }
    QLineEdit* field = d.Field(c.field);
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_TRUE(field->hasFocus());
    // Selects the old text, so that typing replaces it instead of adding to it.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, c.typed);
    if (c.leaveBy == Qt::Key_Tab) {
      QTest::keyClick(field, Qt::Key_Tab);
      EXPECT_EQ(d.Field(0)->text().toStdString(), c.shownAfterTab);
      // Tab has moved the focus, so Return goes to whichever widget holds it now.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    } else {
      QTest::keyClick(field, Qt::Key_Return);
    }
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.Blocks(), c.kept);
  }
}

TEST_F(MeterSizeDlgTest, OutOfRangeIsRefusedWithTheRange) {
  CMeterSizeDlg d;
  d.SetBlocks(360000);
  d.Field(2)->setText("0");
  d.accept();
  EXPECT_NE(d.result(), QDialog::Accepted);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "Please enter a number between 1 and 1000.");
  d.Field(2)->setText("abc");
  d.accept();
  EXPECT_NE(d.result(), QDialog::Accepted);
}

TEST_F(MeterSizeDlgTest, DetectTakesTheDiscCapacity) {
  CMeterSizeDlg d;
  d.SetBlocks(81000);
  d.OnDetect();  // no recorder: nothing changes
  EXPECT_EQ(d.Field(0)->text(), "81000");
  // The lambda holds this local by reference, so the later assignment of 360000 reaches Detect
  // without setting the source again. With -1 the click leaves the fields as they were.
  long capacity = -1;
  CMeterSizeDlg::SetCapacitySource([&] { return capacity; });
  d.DetectButton()->click();
  EXPECT_EQ(d.Field(0)->text(), "81000");
  capacity = 360000;
  d.DetectButton()->click();
  EXPECT_EQ(d.PresetCombo()->currentText(), "80 min (703 MB)");
  EXPECT_EQ(d.Blocks(), 360000u);
}

TEST_F(MeterSizeDlgTest, CommandSetsMeterAndSetting) {
  CAppSettings& s = GetAppSettings();
  s.m_cdSize = 0;  // 0 opens as 1 block
  // Set up before the command runs, because the command does not return until the dialog has
  // closed.
  WhenShown<CMeterSizeDlg>([](CMeterSizeDlg* d) {
    EXPECT_EQ(d->Field(0)->text(), "1");
    d->Field(1)->setText("650");
    d->OnFieldLeft(1);
    // Index 1 is 283500 blocks, or 63 * 60 * 75. Chosen last, it replaces the 332800 blocks that
    // 650 megabytes gave.
    d->PresetCombo()->setCurrentIndex(1);
    d->accept();
    // A refused accept would leave the dialog open and the command waiting; closing it lets the
    // checks below fail instead.
    if (d->isVisible()) d->reject();
  });
  RunMeterSizeCommand(nullptr);
  EXPECT_EQ(s.m_cdSize, 283500);
  EXPECT_EQ(GetDiscCapacity().meterSize, 283500);
  // The capacity object is shared, so it goes back to its defaults for later tests.
  GetDiscCapacity() = DiscCapacity{};
}

}  // namespace
