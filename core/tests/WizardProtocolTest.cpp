#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WizardProtocol.h"

namespace {

using namespace wizard;

// Records what the requests did; answers as set.
struct FakeTarget : IWizardTarget {
  std::vector<std::string> did;
  bool destMaximized = false;
  bool visible = true;
  bool preview = false;
  void RegisterWizard(const std::string& e) override { did.push_back("register " + e); }
  void ForgetWizard() override { did.push_back("forget"); }
  bool NewProject(const std::string& id) override {
    did.push_back("new " + id);
    return id == "ISO9660";
  }
  void LoadSettings(const std::string* f) override { did.push_back(f ? "load " + *f : "refresh record"); }
  void SaveSettings(const std::string& f) override { did.push_back("save settings " + f); }
  DWORD ChangeCounter() override { return 7; }
  bool RecordView() override { return visible; }
  bool SelectTrack(WORD t, WORD d, bool) override {
    did.push_back("select " + std::to_string(t) + "/" + std::to_string(d));
    return visible;
  }
  int EditTrack(WORD, WORD) override { return 1; }
  bool Artwork() override { return false; }
  void TrackProperties(WORD, WORD, bool) override { did.push_back("properties"); }
  // Code 2 is answered by the list box while the preview shows.
  int PaneWindow(int pane) override { return !visible ? 0 : pane == kPaneFileList && preview ? kPaneListBox : pane; }
  void SetSourceWindow(bool m) override { did.push_back(m ? "maximize" : "restore"); }
  bool DestMaximized() override { return destMaximized; }
  bool OpenProject(const std::string& f) override { return f == "a.CPJ"; }
  int SaveProject(const std::string&) override { return 1; }
  void Refresh() override { did.push_back("refresh"); }
};

TEST(WizardProtocol, RepliesAndActionsOfTheRequests) {
  const std::string tooLong(kMaxArgument + 1, 'x');
  const struct {
    int code;
    int64_t arg;
    const char* text;
    int64_t reply;
    const char* action;  // "" for none
  } cases[] = {
      {kRegister, 0, "Fake.1", 1, "register Fake.1"},
      {kNewProject, 0, "ISO9660", 1, "new ISO9660"},
      {kNewProject, 0, "NOPE", 0, "new NOPE"},
      {kNewProject, 0, "", 0, ""},                // the atom could not be read
      {kLoadSettings, 0, "", 1, "refresh record"},  // unreadable: only the refresh
      {kChangeCounter, 0, "", 7, ""},
      {kRecordView, 0, "", WindowId(5), ""},
      {kSelectTrack, 0x00020003, "", WindowId(3), "select 3/2"},
      {kEditTrack, 0xFFFF, "", WindowId(4), ""},
      {kArtwork, 0, "", 0, ""},
      {kTrackProperties, 0, "", 0, "properties"},
      {kPaneWindow, 8, "", 0, ""},
      {kPaneWindow, 9, "", 0, ""},
      {kPaneWindow, 2, "", WindowId(2), ""},
      {kSourceWindow, 0, "", 1, ""},  // already so: nothing changes
      {kSourceWindow, 1, "", 1, "maximize"},
      {kOpenProject, 0, "a.CPJ", 1, ""},
      {kOpenProject, 0, "", 0, ""},
      {kSaveProject, 0, "", 0, ""},
      {kSaveSettings, 0, "", 1, ""},
      {kForget, 0, "", 1, "forget"},
      {kRefresh, 2, "", 1, ""},
      {kRefresh, 3, "", 1, "refresh"},
      {3, 0, "", 1, ""},
      {99, 0, "", 1, ""},
  };
  for (const auto& c : cases) {
    FakeTarget target;
    const std::string text = c.text;
    EXPECT_EQ(DispatchWizardRequest(target, c.code, c.arg, text, !text.empty()), c.reply) << "request " << c.code;
    EXPECT_EQ(target.did.empty() ? "" : target.did.front(), std::string(c.action)) << "request " << c.code;
  }
  FakeTarget target;
  EXPECT_EQ(DispatchWizardRequest(target, kOpenProject, 0, tooLong, true), 0);
  EXPECT_EQ(DispatchWizardRequest(target, kSaveSettings, 0, tooLong, true), 1);
  EXPECT_TRUE(target.did.empty()) << "an argument beyond 256 characters is no name";
  target.preview = true;
  EXPECT_EQ(DispatchWizardRequest(target, kPaneWindow, kPaneFileList, "", false), WindowId(kPaneListBox));
  target.visible = false;
  EXPECT_EQ(DispatchWizardRequest(target, kSelectTrack, 0, "", false), 0) << "a hidden track list";
  EXPECT_EQ(DispatchWizardRequest(target, kPaneWindow, kPaneFolderTree, "", false), 0) << "a hidden tree";
}

TEST(WizardProtocol, TokensAndCommandLine) {
  const std::string token = MakeToken();
  EXPECT_EQ(token.size(), 32u);
  EXPECT_NE(token, MakeToken());
  EXPECT_TRUE(TokenMatches(token, token));
  EXPECT_FALSE(TokenMatches(token, token.substr(1)));
  EXPECT_FALSE(TokenMatches("", ""));

  std::string t, a;
  ASSERT_TRUE(DecodeText(EncodeText(token, "x\ny"), t, a));
  EXPECT_EQ(t, token);
  EXPECT_EQ(a, "x\ny");
  EXPECT_FALSE(DecodeText("no line feed", t, a));

  std::string endpoint;
  ASSERT_TRUE(ParseAssistantCommandLine(AssistantCommandLine("/opt/w", "ZEB_WizardMessage.9", token), endpoint, t));
  EXPECT_EQ(endpoint, "ZEB_WizardMessage.9");
  EXPECT_EQ(t, token);
  EXPECT_FALSE(ParseAssistantCommandLine({"/opt/w", "ZEB_WizardMessage.9", "/R", "/U"}, endpoint, t));
}

}  // namespace
