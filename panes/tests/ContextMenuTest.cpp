/*
 * Checks two sets of context menus: those of the project's track list and those of the source
 * browser. For the track list, a test job adds an item while the menu is built, and triggering
 * that item must lead back to the same job with the same track and command id. For the source
 * browser, the menu texts are loaded per language and compared by access key, without a window.
 */
#include <QMenu>
#include <QTest>
#include <map>

#include "PaneFixture.h"
#include "ResStrings.h"
#include "SourceContextMenus.h"
#include "SrcNode.h"

using namespace doctest;
using namespace panetest;

namespace {

// A job that adds one item of its own to a row's context menu.
class MenuContextJob : public CTestJob {
 public:
  int QueryContextMenu(LPARAM track, LPARAM menu, LPARAM first, LPARAM, LPARAM, LPARAM) override {
    QAction* action = reinterpret_cast<QMenu*>(menu)->addAction("Job item");
    action->setData(uint(first));
    askedTrack = int(track);
    return 1;
  }
  int DoContextCommand(LPARAM track, LPARAM id, LPARAM, LPARAM) override {
    // Packs both arguments into one number: track 2 with id 32933 gives 232933. This stays
    // readable while ids are below 100000.
    commands.push_back(int(track) * 100000 + int(id));
    return 1;
  }
  int askedTrack = 0;
  std::vector<int> commands;
};

QStringList Texts(QMenu& menu) {
  QStringList texts;
  for (QAction* action : menu.actions())
    if (!action->isSeparator()) texts << action->text();
  return texts;
}

TEST_F(PaneTest, ContextMenuOfRowsAndOfTheTypeRow) {
  // Must come before AddJobs, because the static_cast to MenuContextJob below relies on it.
  SetJobMaker(JobClass::Dll, [] { return new MenuContextJob; });
  doc_.m_pProjectType = types_.Find("TAUDIO");
  Specs()["TAUDIO"].tracks = {TrackSpec{TM_CDDA, 1000, TF_MAIN2, 6}, TrackSpec{}};
  AddJobs({"TAUDIO"});
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  // One row for the project type plus two tracks, so here a row's index equals its track number.
  ASSERT_EQ(window_->TrackList()->RowCount(), 3);

  std::unique_ptr<QMenu> header(window_->BuildContextMenu(0, window_.get()));
  ASSERT_TRUE(header);
  EXPECT_EQ(Texts(*header), QStringList{"Test Audio &Properties..."});

  window_->TrackList()->SelectRow(2);
  std::unique_ptr<QMenu> menu(window_->BuildContextMenu(2, window_.get()));
  ASSERT_TRUE(menu);
  EXPECT_EQ(Texts(*menu), (QStringList{"&Editor\tCtrl+E", "P&roperties...\tAlt+Enter", "&Delete\tDel", "Move &Up",
                                       "Move D&own", "Job item"}));
  auto* job = static_cast<MenuContextJob*>(doc_.Jobs()[0]);
  EXPECT_EQ(job->askedTrack, 2);
  // The job's item has to be the last action, with no separator after it, for this to trigger it.
  menu->actions().last()->trigger();
  EXPECT_EQ(job->commands, std::vector<int>{2 * 100000 + 32933});
  // Row 7 lies past the three rows, so no menu is built.
  EXPECT_EQ(window_->BuildContextMenu(7, window_.get()), nullptr);
}

}  // namespace

namespace {

// The letter Alt reaches a menu text by: the one after the first single '&' (0 without).
char32_t AccessKeyOf(const CString& text) {
  // Drops the shortcut after the tab: "&Delete\tDel" is searched as "&Delete" and gives D.
  const QString shown = QString::fromStdString(text).section('\t', 0, 0);
  for (int i = 0; i + 1 < shown.size(); ++i) {
    if (shown[i] != '&') continue;
    // A doubled ampersand is a literal one, so both characters are skipped: "A && &b" gives B.
    if (shown[i + 1] == '&') {
      ++i;
      continue;
    }
    return shown[i + 1].toUpper().unicode();
  }
  return 0;
}

// The source browser's menus of a file, a folder and a CD track, in every language: each item has a key of
// its own.
TEST(SourceContextMenus, EveryItemHasAKeyOfItsOwnInEveryLanguage) {
  for (const std::string& language : ResourceLanguages())
    for (int kind : {int(SRC_MENU_FILE), int(SRC_MENU_DIR), int(SRC_MENU_TRACK)}) {
      std::map<char32_t, CString> taken;
      for (const SourceMenuEntry& entry : SourceContextMenuEntries(kind)) {
        if (!entry.command) continue;
        const CString text = LoadResStringIn(language, entry.text);
        const char32_t key = AccessKeyOf(text);
        EXPECT_NE(key, 0u) << language << ": \"" << text << "\" has no key";
        // Keyless items stay out of the map, or two of them would also be reported as sharing key
        // 0.
        if (!key) continue;
        // On a duplicate, emplace keeps the earlier entry, so the message can name both texts.
        const auto [at, added] = taken.emplace(key, text);
        EXPECT_TRUE(added) << language << ": \"" << text << "\" and \"" << at->second << "\" share a key";
      }
    }
}

}  // namespace
