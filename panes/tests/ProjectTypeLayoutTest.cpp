/*
 * Checks what each project type code presets for recording, and when those presets take effect. A
 * table of cases first calls LayoutForProjectType directly, with no window involved. The later
 * tests go through the project window: they give the TAUDIO type another code, make it the
 * document's type and enter the record view, then look at the panel layout, the application
 * settings or the calls a source browser pane received. The code has to be set before the view is
 * entered, because the first entry applies the presets.
 */
#include <gtest/gtest.h>

#include "AppSettings.h"
#include "CTessaroView.h"
#include "PaneFixture.h"
#include "ProjectTypeLayout.h"

using namespace doctest;
using namespace panetest;

namespace {

TEST(ProjectTypeLayout, PresetsByTypeCode) {
  struct Case {
    int code, trackImageCode, imageCode;
    bool debug;
    // Slots run from the front; an unused one holds -1 here and 0 in labels, as in the rows with a
    // single choice.
    int choices[3];
    UINT labels[3];
    int finalize, dao;
    BOOL daoMulti, test, image;
    SourceBrowserPreset source;
  };
  using S = SourceBrowserPreset;
  // The second and third numbers vary only where they decide the result: the second for code 6,
  // the third for code 23. So {23, 6, 9} gets the single choice 0 with label 926 of the row for
  // code 9, but keeps DAO on, no image button and no source preset.
  const Case cases[] = {
      {1, 6, 23, false, {1, 0, -1}, {928, 929, 0}, 1, -1, FALSE, TRUE, TRUE, S::None},
      {17, 6, 23, false, {1, 0, -1}, {928, 929, 0}, 1, -1, FALSE, TRUE, TRUE, S::None},
      {2, 6, 23, false, {0, 2, -1}, {926, 927, 0}, 0, -1, FALSE, TRUE, TRUE, S::None},
      {8, 6, 23, false, {1, 0, -1}, {928, 929, 0}, 0, -1, FALSE, TRUE, TRUE, S::FirstHfsVolume},
      {10, 6, 23, false, {0, -1, -1}, {926, 0, 0}, 0, -1, FALSE, FALSE, TRUE, S::None},
      {9, 6, 23, false, {0, -1, -1}, {926, 0, 0}, 0, -1, FALSE, TRUE, TRUE, S::DeviceView},
      {20, 6, 23, false, {0, -1, -1}, {926, 0, 0}, 0, 1, FALSE, TRUE, FALSE, S::DeviceView},
      {20, 6, 23, true, {0, -1, -1}, {926, 0, 0}, 0, 1, FALSE, TRUE, TRUE, S::DeviceView},
      {25, 6, 23, false, {0, -1, -1}, {926, 0, 0}, 0, -1, FALSE, TRUE, TRUE, S::None},
      {19, 6, 23, false, {0, -1, -1}, {926, 0, 0}, 0, 1, FALSE, TRUE, TRUE, S::None},
      {22, 6, 23, false, {0, -1, -1}, {926, 0, 0}, 0, -1, FALSE, TRUE, FALSE, S::None},
      {0, 6, 23, false, {1, 0, 2}, {928, 926, 927}, 0, -1, TRUE, TRUE, TRUE, S::None},
      {14, 6, 23, false, {1, 0, 2}, {928, 926, 927}, 0, -1, TRUE, TRUE, TRUE, S::None},
      // A disc image: no image button, DAO on, then the rules of the type the image holds.
      {23, 6, 23, false, {1, 0, 2}, {928, 926, 927}, 0, 1, TRUE, TRUE, FALSE, S::None},
      {23, 6, 9, false, {0, -1, -1}, {926, 0, 0}, 0, 1, FALSE, TRUE, FALSE, S::None},
      // A track image takes the code the project keeps for it and counts as coming from an image.
      {6, 8, 23, false, {1, 0, -1}, {928, 929, 0}, 0, -1, FALSE, TRUE, TRUE, S::None},
      {6, 6, 23, false, {1, 0, 2}, {928, 926, 927}, 0, -1, TRUE, TRUE, TRUE, S::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.code) + " image " + std::to_string(c.imageCode));
    const ProjectTypeLayout l = LayoutForProjectType(c.code, c.trackImageCode, c.imageCode, c.debug);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(l.panel.finalizeChoice[i], c.choices[i]) << i;
      EXPECT_EQ(l.panel.finalizeLabel[i], c.labels[i]) << i;
    }
    EXPECT_EQ(l.finalizeMode, c.finalize);
    EXPECT_EQ(l.dao, c.dao);
    EXPECT_EQ(l.panel.daoWithMultisession, c.daoMulti);
    EXPECT_EQ(l.panel.testWriteOffered, c.test);
    // The layout holds this answer twice, once for the panel and once inverted; only code 10 turns
    // test writing off.
    EXPECT_EQ(l.testWriteOff, !c.test);
    EXPECT_EQ(l.panel.imageButtonShown, c.image);
    EXPECT_EQ(l.source, c.source);
  }
}

// Entering the record panel presets it once per project; the user's later choices stay.
TEST_F(PaneTest, RecordPanelGetsThePresetsOncePerProject) {
  // Code 10 offers no test write and one finalize choice, so its presets differ visibly from the
  // settings made below.
  types_.Find("TAUDIO")->wTypeCode = 10;
  doc_.m_pProjectType = types_.Find("TAUDIO");
  AddJobs({"TAUDIO"});
  CAppSettings& settings = GetAppSettings();
  settings.m_testWrite = TRUE;
  settings.m_finalizeMode = 2;
  window_->SetViewState(DWORD(VIEW_RECORD));
  EXPECT_FALSE(GetRecordPanelLayout().testWriteOffered);
  EXPECT_EQ(GetRecordPanelLayout().finalizeChoice[1], -1);
  EXPECT_FALSE(settings.m_testWrite);
  EXPECT_EQ(settings.m_finalizeMode, 0);
  // A second preset on coming back would turn this 2 into 0 again.
  settings.m_finalizeMode = 2;
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  window_->SetViewState(DWORD(VIEW_RECORD));
  EXPECT_EQ(settings.m_finalizeMode, 2);
  // Emptying the document clears the mark, so the next project gets its own presets.
  doc_.DeleteContents();
  EXPECT_FALSE(doc_.m_bLayoutApplied);
  types_.Find("TAUDIO")->wTypeCode = 2;
}

}  // namespace

namespace {

// Keeps every SetDeviceView call in order, so a test sees how often it was called as well as with
// what value.
class DeviceViewPane : public IPaneWindow {
 public:
  bool OnCommand(UINT) override { return false; }
  bool OnUpdateCommand(CCmdUI&) override { return false; }
  void SetDeviceView(bool on) override { deviceView.push_back(on); }
  std::vector<bool> deviceView;
};

// A disc copy project shows the source browser's devices when its record panel is first shown.
TEST_F(PaneTest, DiscCopyProjectShowsTheSourceDevices) {
  CTessaroView view;
  DeviceViewPane pane;
  view.SetSourceBrowser(new QWidget, &pane);  // the view owns the window
  types_.Find("TAUDIO")->wTypeCode = 9;
  doc_.m_pProjectType = types_.Find("TAUDIO");
  window_->SetViewState(DWORD(VIEW_RECORD));
  EXPECT_EQ(pane.deviceView, std::vector<bool>{true});
  // The pane is declared after the view and so is destroyed first; detaching it here leaves the
  // view no pointer to a dead object.
  view.SetSourceBrowser(nullptr, nullptr);
}

}  // namespace
