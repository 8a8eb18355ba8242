#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "MessageService.h"
#include "ScheduledActions.h"
#include "SettingsStore.h"
#include "TestEnv.h"
#include "registry.h"

namespace {

using Values = std::map<std::string, std::string>;

// The hooks capture the fixture itself, so a test steers the scheduler in the middle of a run by
// changing now, online or startWorks; nothing has to be installed again.
class ScheduledActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::FreshConfig();
    now = COleDateTime(2024, 5, 10, 9, 0, 0);
    SetScheduleClock([this] { return now; });
    SetScheduleConnectivity([this] { return online; });
    SetScheduleStarter([this](const CString& verb, const CString& file, const CString& params, int show) {
      // The attempt is recorded before the result is returned, so a failing start also appears in
      // started. The entry reads file, parameters, verb, show value: "prog|-v zebkav|open|1".
      started.push_back(file + "|" + params + "|" + verb + "|" + std::to_string(show));
      return startWorks;
    });
  }
  void TearDown() override {
    // The hooks hold a pointer to this fixture and must be gone before it is destroyed. The loaded
    // list is shared by the whole process, so it is emptied as well, or the next test would begin
    // with these items.
    SetScheduleClock(nullptr);
    SetScheduleConnectivity(nullptr);
    SetScheduleStarter(nullptr);
    SetNoticeDialog(nullptr);
    GetScheduledActions().clear();
  }
  static std::string Key(const std::string& name) { return std::string(kSchedulerKey) + "\\" + name; }
  // Writes only the values given, so a test leaves out a value to make it missing. A failed
  // assertion ends this helper but not the test that called it.
  static void Item(const std::string& name, const Values& values) {
    for (const auto& [k, v] : values) ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, Key(name).c_str(), k.c_str(), v.c_str()));
  }
  static std::string Value(const std::string& name, const char* value) {
    CString out;
    // The marker keeps a value that cannot be read apart from one with real text.
    return ReadRegistryString(HKEY_CURRENT_USER, Key(name).c_str(), value, out) ? out : "<none>";
  }
  static bool ItemExists(const std::string& name) { return registry::KeyExists(HKEY_CURRENT_USER, Key(name)); }
  // Loads, runs one event and reports how many commands started.
  size_t Run(int event) {
    // The list grows over the whole test, so the difference counts just this event's starts,
    // failed ones included.
    const size_t before = started.size();
    RunScheduledActions(event);
    return started.size() - before;
  }
  // One program run: load, start event, exit event.
  size_t ProgramRun() {
    // Loading first makes each simulated run depend on what the previous one stored, not on state
    // left in memory.
    LoadScheduledActions();
    const size_t n = Run(SCHED_PROGRAM_START);
    return n + Run(SCHED_PROGRAM_EXIT);
  }

  COleDateTime now;
  bool online = true;
  bool startWorks = true;
  std::vector<std::string> started;
};

// The start event runs all three items: in this test Flags 1 and 8 add the exit and the
// after-recording event to the start, they do not replace it. Hence 3 starts first, then one more
// for each of the other events.
TEST_F(ScheduledActionsTest, UnlimitedItemRunsAtEveryStartOnly) {
  Item("plain", {{"Type", "4"}, {"Command Line", "prog"}, {"Parameter", "-v %APP%"}, {"Verb", "open"}});
  Item("exit", {{"Type", "4"}, {"Command Line", "atexit"}, {"Flags", "1"}});
  Item("rec", {{"Type", "4"}, {"Command Line", "afterrec"}, {"Flags", "8"}});
  ASSERT_EQ(LoadScheduledActions(), 3);
  EXPECT_EQ(Run(SCHED_PROGRAM_START), 3u);
  EXPECT_EQ(started[0], "prog|-v zebkav|open|1");
  EXPECT_EQ(Run(SCHED_PROGRAM_EXIT), 1u);
  EXPECT_EQ(started.back(), "atexit|||1");
  EXPECT_EQ(Run(SCHED_AFTER_RECORDING), 1u);
  EXPECT_EQ(started.back(), "afterrec|||1");
  // The stored time comes from the replaced clock and has no leading zeros, so 09:00:00 is written
  // as "9:0:0".
  EXPECT_EQ(Value("plain", "Last Time Run"), "2024/5/10 9:0:0");
  EXPECT_TRUE(ItemExists("plain"));
}

// With Skip Count 3 the first evaluation runs, the next two are passed over, and the pattern
// repeats: evaluations 1, 4 and 7 start the program. Attempts counts evaluations, not starts, so
// it ends at 7 after three starts.
TEST_F(ScheduledActionsTest, EveryThirdEvaluationAndAttemptsPersist) {
  Item("nth", {{"Type", "4"}, {"Command Line", "prog"}, {"Modifier", "1"}, {"Skip Count", "3"}});
  std::vector<size_t> runs;
  for (int i = 0; i < 7; ++i) {
    LoadScheduledActions();  // each program run reads the counter back
    runs.push_back(Run(SCHED_PROGRAM_START));
  }
  EXPECT_EQ(runs, (std::vector<size_t>{1, 0, 0, 1, 0, 0, 1}));
  EXPECT_EQ(Value("nth", "Attempts"), "7");
}

// Each case runs an item on Friday 10 May 2024 at 9:00 and asks whether it may run again at the
// later time. Modifier 3 waits for another calendar day, 5 for another month, 4 for another week
// and 2 for the time span to pass.
TEST_F(ScheduledActionsTest, CalendarRules) {
  struct Case {
    const char* modifier;
    COleDateTime later;
    size_t runs;
  };
  const COleDateTime first(2024, 5, 10, 9, 0, 0);
  // The pairs sit close to a limit where they can: 23:59 is still the same day and midnight is the
  // next, 31 May is still the same month and 1 June is not. The date one year later has the same
  // day and month, so it runs only if the year is compared too.
  const Case cases[] = {
      {"3", COleDateTime(2024, 5, 10, 23, 59, 0), 0}, {"3", COleDateTime(2024, 5, 11, 0, 0, 0), 1},
      {"3", COleDateTime(2025, 5, 10, 9, 0, 0), 1},   {"5", COleDateTime(2024, 5, 31, 9, 0, 0), 0},
      {"5", COleDateTime(2024, 6, 1, 9, 0, 0), 1},    {"4", COleDateTime(2024, 5, 11, 9, 0, 0), 0},
      {"4", COleDateTime(2024, 5, 19, 9, 0, 0), 1},   {"2", COleDateTime(2024, 5, 11, 11, 29, 59), 0},
      {"2", COleDateTime(2024, 5, 11, 11, 30, 0), 1},
  };
  for (const Case& c : cases) {
    testsupport::FreshConfig();
    // The span's second number is minutes and its third is hours: "1, 30, 2, 0" is one day, two
    // hours and thirty minutes. From 10 May 9:00 that ends on 11 May at 11:30:00, so 11:29:59 is
    // one second too early.
    Item("cal", {{"Type", "4"}, {"Command Line", "prog"}, {"Modifier", c.modifier}, {"Time Span", "1, 30, 2, 0"}});
    // The previous case moved the clock forward, so it goes back before the first run is stored.
    now = first;
    LoadScheduledActions();
    ASSERT_EQ(Run(SCHED_PROGRAM_START), 1u) << c.modifier;
    // Loading again makes the second decision rest on the last run time as it was stored and
    // parsed.
    LoadScheduledActions();
    now = c.later;
    EXPECT_EQ(Run(SCHED_PROGRAM_START), c.runs) << "modifier " << c.modifier << " day " << c.later.GetDay();
  }
}

// Starts holds the runs that follow the first one, so 2 gives three starts. By the fourth program
// run the item has used itself up and its key is gone.
TEST_F(ScheduledActionsTest, CountedItemRunsStartsPlusOneThenGoes) {
  Item("counted", {{"Type", "3"}, {"Command Line", "prog"}, {"Starts", "2"}});
  std::vector<size_t> runs;
  for (int i = 0; i < 4; ++i) runs.push_back(ProgramRun());
  EXPECT_EQ(runs, (std::vector<size_t>{1, 1, 1, 0}));
  EXPECT_FALSE(ItemExists("counted"));
}

// The fixture's clock stands at 10 May, before the window opens on 1 June. An item that is too
// early has to stay for later, while one whose window has closed can never run again and is
// removed at the next program run.
TEST_F(ScheduledActionsTest, DateWindow) {
  Item("window", {{"Type", "2"}, {"Command Line", "prog"}, {"First Start", "2024/6/1 0:0:0"},
                  {"Last Start", "2024/6/30 23:59:59"}});
  EXPECT_EQ(ProgramRun(), 0u);
  EXPECT_TRUE(ItemExists("window")) << "before the window it stays";
  now = COleDateTime(2024, 6, 15, 12, 0, 0);
  EXPECT_EQ(ProgramRun(), 1u);
  now = COleDateTime(2024, 7, 1, 0, 0, 0);
  EXPECT_EQ(ProgramRun(), 0u);
  EXPECT_FALSE(ItemExists("window")) << "after the window it is deleted without running";
}

TEST_F(ScheduledActionsTest, QuestionsDecide) {
  ScopedScriptedMessages messages;
  Item("once", {{"Type", "1"}, {"Command Line", "prog"}, {"Flags", "40"}, {"Message", "Run it?"}});
  Item("ok", {{"Type", "4"}, {"Command Line", "prog2"}, {"Flags", "80"}, {"Message", "Go on?"}});
  Item("info", {{"Type", "4"}, {"Command Line", "prog3"}, {"Message", "Note"}});
  // Answers are used in the order the items were written: No for "once", OK for "ok" and OK for
  // "info". Only the No holds a command back, which leaves two starts.
  messages.Answer(IDNO);
  messages.Answer(IDOK);
  messages.Answer(IDOK);
  LoadScheduledActions();
  EXPECT_EQ(Run(SCHED_PROGRAM_START), 2u);
  ASSERT_EQ(messages.Shown().size(), 3u);
  // The buttons follow the item's Flags: 40 asks Yes or No, 80 offers OK and Cancel, and an item
  // with a Message but no Flags just shows a note with OK.
  EXPECT_EQ(messages.Shown()[0].type, UINT(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(messages.Shown()[1].type, UINT(MB_OKCANCEL | MB_ICONINFORMATION));
  EXPECT_EQ(messages.Shown()[2].type, UINT(MB_OK | MB_ICONINFORMATION));
  EXPECT_FALSE(ItemExists("once")) << "a type 1 item is used up all the same";
  EXPECT_EQ(GetScheduledActions()[0].lastRun, now) << "the last run time advances";
}

// Flags 2 makes an item wait for a connection, 4 deletes it when its start fails, and 10 switches
// it off. While offline, "net" never reaches the starter; "fragile" and "sturdy" both fail, and
// only "fragile" is deleted for it.
TEST_F(ScheduledActionsTest, InternetAndStartFailures) {
  Item("net", {{"Type", "4"}, {"Command Line", "prog"}, {"Flags", "2"}});
  Item("fragile", {{"Type", "4"}, {"Command Line", "missing"}, {"Flags", "4"}});
  Item("sturdy", {{"Type", "4"}, {"Command Line", "missing2"}});
  Item("off", {{"Type", "4"}, {"Command Line", "prog"}, {"Flags", "10"}});
  online = false;
  startWorks = false;
  LoadScheduledActions();
  Run(SCHED_PROGRAM_START);
  EXPECT_EQ(started, (std::vector<std::string>{"missing|||1", "missing2|||1"}));
  EXPECT_FALSE(ItemExists("fragile"));
  EXPECT_TRUE(ItemExists("sturdy"));
  EXPECT_TRUE(ItemExists("off"));
  online = true;
  started.clear();
  // Nothing is loaded again here, so "fragile" must have left the list in memory too. Starts still
  // fail but are recorded, so the two entries are "net", now online, and "sturdy".
  Run(SCHED_PROGRAM_START);
  EXPECT_EQ(started.size(), 2u);
}

TEST_F(ScheduledActionsTest, UnusableItemsAreSkipped) {
  // Each set breaks one rule: no command or an empty one, a type out of range or not a number, a
  // date that does not exist, a type 3 item without Starts, rule 1 with a missing or zero Skip
  // Count, and a time span with 60 minutes or only three numbers.
  const Values cases[] = {
      {{"Type", "4"}},
      {{"Type", "4"}, {"Command Line", ""}},
      {{"Type", "5"}, {"Command Line", "p"}},
      {{"Type", "x"}, {"Command Line", "p"}},
      {{"Type", "2"}, {"Command Line", "p"}, {"First Start", "2024/2/30 0:0:0"}, {"Last Start", "2025/1/1 0:0:0"}},
      {{"Type", "3"}, {"Command Line", "p"}},
      {{"Type", "4"}, {"Command Line", "p"}, {"Modifier", "1"}},
      {{"Type", "4"}, {"Command Line", "p"}, {"Modifier", "1"}, {"Skip Count", "0"}},
      {{"Type", "4"}, {"Command Line", "p"}, {"Modifier", "2"}, {"Time Span", "1, 60, 0, 0"}},
      {{"Type", "4"}, {"Command Line", "p"}, {"Modifier", "2"}, {"Time Span", "1, 2, 3"}},
  };
  int i = 0;
  for (const Values& values : cases) Item("bad" + std::to_string(i++), values);
  // Rule 1 without a Skip Count is refused for type 4 above but accepted for type 1. An unreadable
  // last run time does not reject the item either; it just loads as an invalid date.
  Item("good", {{"Type", "1"}, {"Command Line", "p"}, {"Modifier", "1"}, {"Last Time Run", "garbage"}});
  ASSERT_EQ(LoadScheduledActions(), 1);
  EXPECT_EQ(GetScheduledActions()[0].name, "good");
  EXPECT_FALSE(GetScheduledActions()[0].lastRun.IsValid());
  EXPECT_EQ(Run(SCHED_PROGRAM_START), 1u) << "type 1 with rule 1 and no skip count runs";
}

TEST_F(ScheduledActionsTest, BothRootsUsersFirst) {
  // The values are copied into strings because a later setenv may invalidate the pointer getenv
  // returned.
  const std::string machineRoot = getenv("XDG_CONFIG_DIRS");
  const std::string userRoot = getenv("XDG_CONFIG_HOME");
  // The machine hive is made by writing a user hive in the machine's folder and renaming it. The
  // folder has to be looked up while XDG_CONFIG_HOME still points there, and the variable must be
  // restored before the user's own item is written.
  setenv("XDG_CONFIG_HOME", machineRoot.c_str(), 1);
  Item("machine", {{"Type", "4"}, {"Command Line", "fromMachine"}});
  const std::string folder = registry::HiveFolder(HKEY_CURRENT_USER);
  ASSERT_EQ(rename((folder + "/HKEY_CURRENT_USER.hive").c_str(), (folder + "/HKEY_LOCAL_MACHINE.hive").c_str()), 0);
  setenv("XDG_CONFIG_HOME", userRoot.c_str(), 1);
  Item("user", {{"Type", "4"}, {"Command Line", "fromUser"}});
  ASSERT_EQ(LoadScheduledActions(), 2);
  EXPECT_EQ(GetScheduledActions()[0].root, HKEY_CURRENT_USER);
  EXPECT_EQ(GetScheduledActions()[1].root, HKEY_LOCAL_MACHINE);
  Run(SCHED_PROGRAM_START);
  // The machine item was written first, so this order comes from the roots and not from the time
  // of writing.
  EXPECT_EQ(started, (std::vector<std::string>{"fromUser|||1", "fromMachine|||1"}));
}

TEST_F(ScheduledActionsTest, MachineItemsKeepTheirCountersPerUser) {
  // The machine's settings are read-only for the program: a counted machine item still stops.
  const std::string machineRoot = getenv("XDG_CONFIG_DIRS");
  const std::string userRoot = getenv("XDG_CONFIG_HOME");
  setenv("XDG_CONFIG_HOME", machineRoot.c_str(), 1);
  Item("counted", {{"Type", "3"}, {"Command Line", "fromMachine"}, {"Starts", "1"}});
  Item("nth", {{"Type", "4"}, {"Command Line", "nth"}, {"Modifier", "1"}, {"Skip Count", "2"}});
  const std::string folder = registry::HiveFolder(HKEY_CURRENT_USER);
  ASSERT_EQ(rename((folder + "/HKEY_CURRENT_USER.hive").c_str(), (folder + "/HKEY_LOCAL_MACHINE.hive").c_str()), 0);
  setenv("XDG_CONFIG_HOME", userRoot.c_str(), 1);
  std::vector<size_t> runs;
  for (int i = 0; i < 4; ++i) runs.push_back(ProgramRun());
  // "counted" with Starts 1 runs in program runs 1 and 2, "nth" with Skip Count 2 in runs 1 and 3.
  // Together that gives 2, 1, 1 and 0.
  EXPECT_EQ(runs, (std::vector<size_t>{2, 1, 1, 0}));
  EXPECT_EQ(LoadScheduledActions(), 2) << "the machine's items stay where they are";
  EXPECT_FALSE(registry::KeyExists(HKEY_CURRENT_USER, Key("counted"))) << "nothing appears among the user's items";
}

// Gives the same answer to every request until the test changes it, and keeps a copy of each
// request. The answer holds the button first and then the state of the check box.
class ScriptedNotice : public INoticeDialog {
 public:
  NoticeResult Show(const NoticeRequest& request) override {
    shown.push_back(request);
    return answer;
  }
  NoticeResult answer;
  std::vector<NoticeRequest> shown;
};

TEST_F(ScheduledActionsTest, NoticeDialogFromItsDescriptionFile) {
  const std::string dir = testsupport::MakeTempDir("notice");
  ASSERT_TRUE(testsupport::WriteFile(dir + "/notice-009.txt", "Hello\nthere"));
  // The text file name goes through the placeholders, and %LANG% becomes 009, which leads to
  // notice-009.txt. The section for 009 has a caption but no Textfile, and the caption expected
  // below is the one from the default section.
  ASSERT_TRUE(testsupport::WriteFile(dir + "/notice.ini",
                                     "[Language.009]\nCaption=Other\n[Language.Default]\nTextfile=" + dir +
                                         "/notice-%LANG%.txt\nCaption=News\nCheckboxText=Never again\n"
                                         "ActionText=Show me\n"));
  Item("notice", {{"Type", "4"}, {"Command Line", "prog"}, {"Flags", "200"}, {"Message", dir + "/notice.ini"}});
  Item("broken", {{"Type", "4"}, {"Command Line", "prog"}, {"Flags", "200"}, {"Message", dir + "/none.ini"}});
  ScriptedNotice notice;
  SetNoticeDialog(&notice);
  LoadScheduledActions();
  // Cancel without the tick starts nothing and leaves the item in place for the second event
  // below.
  notice.answer = {IDCANCEL, false};
  EXPECT_EQ(Run(SCHED_PROGRAM_START), 0u);
  ASSERT_EQ(notice.shown.size(), 1u) << "a missing description file shows nothing";
  EXPECT_EQ(notice.shown[0].text, "Hello\nthere");
  EXPECT_EQ(notice.shown[0].caption, "News");
  EXPECT_EQ(notice.shown[0].checkboxText, "Never again");
  EXPECT_EQ(notice.shown[0].actionText, "Show me");
  notice.answer = {IDOK, true};
  EXPECT_EQ(Run(SCHED_PROGRAM_START), 1u);
  EXPECT_FALSE(ItemExists("notice")) << "the ticked box uses the item up";
}

// A notice whose text file is a FIFO, a folder or too large shows nothing and never holds the start.
TEST_F(ScheduledActionsTest, NoticeTextIsReadOnlyFromARegularFileOfBoundedSize) {
  const std::string dir = testsupport::MakeTempDir("notice");
  // Opening a FIFO for reading normally blocks until a writer appears. None ever does here, so a
  // plain open would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((dir + "/fifo.txt").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir + "/folder.txt").c_str(), 0700), 0);
  // One byte over the limit is the smallest file that must be refused.
  ASSERT_TRUE(testsupport::WriteFile(dir + "/large.txt", std::string(kMaxNoticeFileBytes + 1, 'x')));
  for (const char* name : {"fifo", "folder", "large"}) {
    ASSERT_TRUE(testsupport::WriteFile(dir + "/" + name + ".ini",
                                       "[Language.Default]\nTextfile=" + dir + "/" + name + ".txt\n"));
    Item(name, {{"Type", "4"}, {"Command Line", "prog"}, {"Flags", "200"}, {"Message", dir + "/" + name + ".ini"}});
  }
  ScriptedNotice notice;
  SetNoticeDialog(&notice);
  LoadScheduledActions();
  EXPECT_EQ(Run(SCHED_PROGRAM_START), 0u);
  EXPECT_TRUE(notice.shown.empty());
  // A notice that cannot be shown also holds its command back; the item does not run unasked.
  EXPECT_TRUE(started.empty());
}

// The description names only a text file, so the check box and the action line get their built-in
// wording. With no dialog set, the request goes through the message service, where scripted
// answers can reach it.
TEST_F(ScheduledActionsTest, WithoutAReplacementTheNoticeIsABoxOfTheMessageService) {
  const std::string dir = testsupport::MakeTempDir("notice");
  ASSERT_TRUE(testsupport::WriteFile(dir + "/n.txt", "News"));
  ASSERT_TRUE(testsupport::WriteFile(dir + "/n.ini", "[Language.Default]\nTextfile=" + dir + "/n.txt\n"));
  Item("notice", {{"Type", "4"}, {"Command Line", "prog"}, {"Flags", "200"}, {"Message", dir + "/n.ini"}});
  ScopedScriptedMessages messages;
  LoadScheduledActions();
  messages.Answer(IDCANCEL);
  EXPECT_EQ(Run(SCHED_PROGRAM_START), 0u);
  ASSERT_EQ(messages.Shown().size(), 1u);
  const MessageRequest shown = messages.Shown()[0];
  EXPECT_EQ(shown.text, "News");
  // The mask keeps just the button part of the type, so the icon does not matter here.
  EXPECT_EQ(shown.type & MB_TYPEMASK, UINT(MB_OKCANCEL));
  EXPECT_EQ(shown.checkText, "Check here if you &never want to see this message again");
  EXPECT_EQ(shown.actionText, "Click &here for more information");
  EXPECT_TRUE(ItemExists("notice"));
  messages.Answer(IDOK);
  messages.AnswerChecked(true);
  EXPECT_EQ(Run(SCHED_PROGRAM_START), 1u);
  EXPECT_FALSE(ItemExists("notice")) << "the ticked box uses the item up";
}

TEST_F(ScheduledActionsTest, AfterRecordingEventRunsTheItemsThatAskForIt) {
  Item("after", {{"Type", "4"}, {"Command Line", "after"}, {"Flags", "8"}});
  Item("start", {{"Type", "4"}, {"Command Line", "start"}});
  LoadScheduledActions();
  std::thread writer([] { RaiseAfterRecordingEvent(); });  // the write ends on its worker
  // The join makes sure the worker is done with started before this thread reads it. The start
  // event is never raised, so the single entry has to come from "after".
  writer.join();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].substr(0, 6), "after|");
}

TEST_F(ScheduledActionsTest, RealStartRunsTheProgramWithArguments) {
  // A null starter brings back the real one, so this test launches an actual program.
  SetScheduleStarter(nullptr);
  const std::string dir = testsupport::MakeTempDir("marker");
  // The quoted part holds a space, a semicolon and a command substitution. Passed on without a
  // shell it is one literal file name; a shell would have split or expanded it.
  Item("touch", {{"Type", "1"}, {"Command Line", "/usr/bin/touch"},
                 {"Parameter", "\"" + dir + "/a marker;$(echo x)\" " + dir + "/%APP%"}});
  LoadScheduledActions();
  RunScheduledActions(SCHED_PROGRAM_START);
  // The program runs on its own after the start, so the test polls for up to five seconds (500
  // times 10 ms). It waits for the second argument's file because touch works through its
  // arguments in order, so the first file exists by then.
  for (int i = 0; i < 500 && access((dir + "/zebkav").c_str(), F_OK) != 0; ++i) usleep(10000);
  EXPECT_EQ(access((dir + "/a marker;$(echo x)").c_str(), F_OK), 0) << "one argument, no shell";
  EXPECT_EQ(access((dir + "/zebkav").c_str(), F_OK), 0);
  EXPECT_FALSE(ItemExists("touch"));
  EXPECT_FALSE(StartScheduledCommand("", dir + "/no-such-program", "", 1));
}

TEST(SchedulePlaceholders, ReplacedInOrder) {
  // The doubled slashes come from the template's own separators in front of values that begin with
  // a slash: "/usr" and "/usr/bin".
  EXPECT_EQ(ReplaceSchedulePlaceholders("%APPVER%/%APP%/%OS%/%LANG%/%WINDIR%/%WINSYSDIR%"),
            "5,0,5,862/zebkav/LINUX/009//usr//usr/bin");
  const CString os = ReplaceSchedulePlaceholders("%OSVER%");
  EXPECT_EQ(os.rfind("Linux ", 0), 0u) << os;
  // The temporary folder ends with a slash and the program's folder does not, so text that appends
  // a file name has to treat the two differently.
  EXPECT_EQ(ReplaceSchedulePlaceholders("%TMPDIR%").back(), '/');
  EXPECT_NE(ReplaceSchedulePlaceholders("%APPDIR%").back(), '/');
  // Names are matched by case and a lone percent sign stays as it is.
  EXPECT_EQ(ReplaceSchedulePlaceholders("%app% 100%"), "%app% 100%");
  // Inside quotes a doubled quote stands for one quote character, so "d""e" becomes d"e. The two
  // blanks before f separate arguments without adding an empty one.
  EXPECT_EQ(SplitScheduleParameters("a \"b c\" \"d\"\"e\"  f"),
            (std::vector<std::string>{"a", "b c", "d\"e", "f"}));
}

}  // namespace
