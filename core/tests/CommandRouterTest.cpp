#include <gtest/gtest.h>

#include <vector>

#include "CommandRouter.h"

namespace {

struct RecordingTarget : ICommandTarget {
  std::vector<UINT> ran;
  std::vector<UINT> codes;
  bool OnCommandCode(UINT id, UINT code) override {
    codes.push_back(code);
    return OnCommand(id);
  }
  bool handles = true;
  bool OnCommand(UINT id) override {
    if (!handles) return false;
    ran.push_back(id);
    return true;
  }
  bool OnUpdateCommand(CCmdUI& ui) override {
    if (!handles) return false;
    ui.Enable(true);
    ui.SetCheck(ui.id == 5500);
    return true;
  }
};

}  // namespace

TEST(RouteTable, DecisionsByRowAndFocus) {
  struct Case {
    UINT id;
    RoutePane focus;
    RoutePane expected;
  } cases[] = {
      {32933, RoutePane::None, RoutePane::CD},       {32952, RoutePane::Source, RoutePane::CD},
      {32953, RoutePane::CD, RoutePane::None},       {32826, RoutePane::None, RoutePane::CD},
      {57636, RoutePane::Source, RoutePane::Source}, {57636, RoutePane::CD, RoutePane::CD},
      {57636, RoutePane::None, RoutePane::None},     {32957, RoutePane::CD, RoutePane::CD},
      {32963, RoutePane::Source, RoutePane::CD},     {32969, RoutePane::CD, RoutePane::Source},
      {32973, RoutePane::None, RoutePane::Source},   {32974, RoutePane::Source, RoutePane::CD},
      {32984, RoutePane::CD, RoutePane::Source},     {32986, RoutePane::None, RoutePane::Source},
      {32979, RoutePane::None, RoutePane::CD},       {32982, RoutePane::Source, RoutePane::CD},
      {32983, RoutePane::Source, RoutePane::None},   {57600, RoutePane::Source, RoutePane::None},
  };
  for (const Case& c : cases) EXPECT_EQ(RouteCommand(c.id, c.focus), c.expected) << c.id;
  EXPECT_TRUE(IsRoutedCommand(57636));
  EXPECT_FALSE(IsRoutedCommand(32983));
}

TEST(CommandRouter, PanesFirstThenLevelsAndUnhandledIsDisabled) {
  CommandRouter router;
  RecordingTarget source, cd;
  RoutePane focus = RoutePane::Source;
  router.SetPane(RoutePane::Source, &source);
  router.SetPane(RoutePane::CD, &cd);
  router.SetFocusProvider([&] { return focus; });
  std::vector<std::pair<int, UINT>> own;
  router.SetHandler(CommandLevel::App, 57636, [&](UINT id) { own.push_back({3, id}); });
  router.SetHandler(CommandLevel::View, 57636, [&](UINT id) { own.push_back({0, id}); });
  router.SetHandler(CommandLevel::Frame, 32912, 32918, [&](UINT id) { own.push_back({2, id}); },
                    [](CCmdUI& ui) { ui.Enable(ui.id != 32915); });

  EXPECT_TRUE(router.Execute(57636));
  EXPECT_EQ(source.ran, std::vector<UINT>{57636});
  focus = RoutePane::None;  // Find with the focus elsewhere: the view's own handler, before the app's
  EXPECT_TRUE(router.Execute(57636));
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0], (std::pair<int, UINT>{0, 57636}));
  focus = RoutePane::CD;
  cd.handles = false;  // a pane that does not handle it passes on
  EXPECT_TRUE(router.Execute(57636));
  EXPECT_EQ(own.size(), 2u);

  EXPECT_TRUE(router.Update(32914).enabled);
  EXPECT_FALSE(router.Update(32915).enabled);
  EXPECT_FALSE(router.ExecuteIfEnabled(32915));
  EXPECT_TRUE(router.ExecuteIfEnabled(32918));
  EXPECT_EQ(own.back(), (std::pair<int, UINT>{2, 32918}));
  CCmdUI missing = router.Update(57603);
  EXPECT_FALSE(missing.handled);
  EXPECT_FALSE(missing.enabled);
  EXPECT_FALSE(router.Execute(57603));
  router.RemoveHandler(CommandLevel::View, 57636, 57636);
  focus = RoutePane::None;
  router.Execute(57636);
  EXPECT_EQ(own.back(), (std::pair<int, UINT>{3, 57636}));
}

TEST(CommandRouter, PluginRangeGoesToActiveJobOnly) {
  CommandRouter router;
  bool appRan = false;
  router.SetHandler(CommandLevel::App, 4000, 40000, [&](UINT) { appRan = true; });
  EXPECT_FALSE(router.Execute(5500));  // no active job: nothing, not even a wider handler
  EXPECT_FALSE(router.Update(5500).enabled);
  RecordingTarget job;
  router.SetActiveJob(&job);
  for (UINT id : {5000u, 5500u, 7999u, 29999u}) EXPECT_TRUE(router.Execute(id));
  EXPECT_EQ(job.ran, (std::vector<UINT>{5000, 5500, 7999, 29999}));
  CCmdUI ui = router.Update(5500);
  EXPECT_TRUE(ui.enabled);
  EXPECT_TRUE(ui.checked);
  EXPECT_FALSE(appRan);
  EXPECT_TRUE(router.Execute(4999));
  EXPECT_TRUE(appRan);
  appRan = false;
  EXPECT_TRUE(router.Execute(30000));
  EXPECT_TRUE(appRan);
}

TEST(CommandRouter, PluginCommandsKeepTheirNotificationCodes) {
  CommandRouter router;
  RecordingTarget job;
  router.SetActiveJob(&job);
  for (UINT code : {UINT(CN_MENU), UINT(CN_ACCELERATOR), UINT(CN_PLUGIN_FOCUS), UINT(CN_PLUGIN_CHANGE)})
    EXPECT_TRUE(router.Execute(5100, code)) << code;
  EXPECT_EQ(job.codes, (std::vector<UINT>{0, 1, 0x200, 0x400}));
  EXPECT_FALSE(router.Execute(5100, 0x300));  // other codes are not commands
  bool appRan = false;
  router.SetHandler(CommandLevel::App, 57600, [&](UINT) { appRan = true; });
  EXPECT_FALSE(router.Execute(57600, CN_PLUGIN_CHANGE));  // outside the range only menus and accelerators
  EXPECT_FALSE(appRan);
  EXPECT_TRUE(router.ExecuteIfEnabled(57600, CN_ACCELERATOR));
  EXPECT_TRUE(appRan);
}
