// The record view of the project window hosts the record pane the program installs: activated when
// the view is entered, deactivated (its settings saved) when it is left, and gone with the window.
#include "PaneFixture.h"
#include "RecordPaneHost.h"

using namespace panetest;

namespace {

class FakeRecordPane : public QWidget, public IRecordPane {
 public:
  FakeRecordPane(QWidget* parent, std::vector<int>& log, bool& gone) : QWidget(parent), log_(log), gone_(gone) {}
  ~FakeRecordPane() override { gone_ = true; }
  QWidget* Widget() override { return this; }
  void SetActive(BOOL active) override { log_.push_back(active ? 1 : 0); }
  void Refresh(UINT flags) override { log_.push_back(10 + int(flags)); }
  void SetPresets(const RecordPanePresets& p) override { presets.push_back(p); }
  bool OnCommand(UINT id) override {
    commands.push_back(id);
    return id == kTakenCommand;
  }
  bool OnUpdateCommand(CCmdUI&) override { return false; }
  static constexpr UINT kTakenCommand = 40001;
  std::vector<RecordPanePresets> presets;
  std::vector<UINT> commands;

 private:
  std::vector<int>& log_;
  bool& gone_;
};

class RecordPaneHostTest : public PaneTest {
 protected:
  void TearDown() override {
    PaneTest::TearDown();
    SetRecordPaneMaker(nullptr);
  }
  std::vector<int> log;
  bool gone = false;
};

TEST_F(RecordPaneHostTest, RecordViewShowsTheInstalledPane) {
  FakeRecordPane* made = nullptr;
  SetRecordPaneMaker([&](QWidget* parent) { return made = new FakeRecordPane(parent, log, gone); });
  AddJobs({"TAUDIO"});
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  EXPECT_EQ(made, nullptr) << "made on first use";
  window_->SetViewState(DWORD(VIEW_RECORD));
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->isVisible());
  EXPECT_EQ(window_->PlaceholderText(), "");
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  window_->SetViewState(DWORD(VIEW_RECORD));
  EXPECT_EQ(log, (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(window_->RecordPane(), made) << "one pane for the window's life";
  window_.reset();
  EXPECT_TRUE(gone);
}

// The presets of the project's type reach the record pane, once per project.
TEST_F(RecordPaneHostTest, ThePaneGetsThePresetsOfTheProjectType) {
  FakeRecordPane* made = nullptr;
  SetRecordPaneMaker([&](QWidget* parent) { return made = new FakeRecordPane(parent, log, gone); });
  types_.Find("TAUDIO")->wTypeCode = 10;
  doc_.m_pProjectType = types_.Find("TAUDIO");
  AddJobs({"TAUDIO"});
  window_->SetViewState(DWORD(VIEW_RECORD));
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(made->presets.size(), 1u);
  const RecordPanePresets& p = made->presets.front();
  EXPECT_EQ(p.finalizeValues[0], 0);
  EXPECT_EQ(p.finalizeValues[1], -1);
  EXPECT_EQ(p.finalizeValues[2], -1);
  EXPECT_EQ(p.finalizeTextIds[0], 926u);
  EXPECT_FALSE(p.allowSimulation);
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  window_->SetViewState(DWORD(VIEW_RECORD));
  EXPECT_EQ(made->presets.size(), 1u);
  doc_.DeleteContents();
  types_.Find("TAUDIO")->wTypeCode = 2;
}

// Refresh (F5, or a changed recorder choice) reaches the shown record pane: it reads the recorder again.
TEST_F(RecordPaneHostTest, RefreshReachesTheShownRecordPane) {
  FakeRecordPane* made = nullptr;
  SetRecordPaneMaker([&](QWidget* parent) { return made = new FakeRecordPane(parent, log, gone); });
  AddJobs({"TAUDIO"});
  window_->SetViewState(DWORD(VIEW_RECORD));
  ASSERT_NE(made, nullptr);
  log.clear();
  window_->Refresh();
  EXPECT_EQ(log, (std::vector<int>{10}));
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  log.clear();
  window_->Refresh();
  EXPECT_EQ(log, (std::vector<int>{})) << "a hidden pane is not asked";
}

// What the record view sends to the panel arrives there: a device change (a disc came or went) and the
// commands the project window does not handle itself; in other views the panel is not asked.
TEST_F(RecordPaneHostTest, DeviceChangesAndOtherCommandsReachTheShownRecordPane) {
  FakeRecordPane* made = nullptr;
  SetRecordPaneMaker([&](QWidget* parent) { return made = new FakeRecordPane(parent, log, gone); });
  AddJobs({"TAUDIO"});
  window_->SetViewState(DWORD(VIEW_RECORD));
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(window_->OnDeviceChange());
  EXPECT_EQ(made->commands, (std::vector<UINT>{IDC_REFRESH}));
  EXPECT_TRUE(window_->OnCommand(FakeRecordPane::kTakenCommand));
  EXPECT_FALSE(window_->OnCommand(FakeRecordPane::kTakenCommand + 1)) << "not taken by the panel";
  EXPECT_EQ(made->commands.size(), 3u);
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  made->commands.clear();
  window_->OnDeviceChange();
  window_->OnCommand(FakeRecordPane::kTakenCommand);
  EXPECT_TRUE(made->commands.empty());
}

}  // namespace
