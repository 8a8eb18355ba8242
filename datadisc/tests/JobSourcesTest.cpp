// Sources as the job reads them, end to end: one source under two names, sources that vanish, shrink or
// become FIFOs, read while the image is built and while the track is written; checked with xorriso.
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <random>

#include "AddSources.h"
#include "DatadiscTextIds.h"
#include "BootImageInfo.h"
#include "FSysFixture.h"
#include "FSysTextIds.h"
#include "IsoScript.h"
#include "NotedFile.h"
#include "OtherUserSwap.h"
#include "OutsideTools.h"
#include "ReportLog.h"
#include "SourceReader.h"

namespace {

std::string RandomBytes(size_t n, unsigned seed) {
  std::string data(n, '\0');
  std::mt19937 rng(seed);
  for (char& c : data) c = char(rng());
  return data;
}

std::string SourcesReportLogText() {
  CReportLog* log = GetFSysReportLog();
  return log ? testsupport::ReadFile(log->GetPath()) : std::string();
}

class JobSourcesTest : public FSysJobTest {
 protected:
  // Adds base/<name> to the root under the given names (null: its own).
  CFsEntry* AddFile(const std::string& name, const char* isoName = nullptr, const char* jolietName = nullptr) {
    FsFindData find;
    EXPECT_TRUE(FsFindDataFromPath(base + "/" + name, find));
    WORD status = 0;
    return job->GetRoot()->AddFromSource(&find, base.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, &status, isoName,
                                         jolietName, FALSE, nullptr);
  }
  // Extracts the image's Joliet tree into base/x; the xorriso status.
  int Extract(const std::string& iso) {
    int status = -1;
    Capture({"xorriso", "-osirrox", "on", "-indev", iso, "-extract", "/", base + "/x"}, &status);
    return status;
  }
};

// Two entries of one source, placed back to back, each get the whole file (a size of whole blocks made the
// second look like a later piece of the first).
TEST_F(JobSourcesTest, OneSourceUnderTwoNamesIsWrittenTwice) {
  if (access("/usr/bin/xorriso", X_OK) != 0) GTEST_SKIP() << "xorriso is not installed";
  ScopedScriptedMessages messages;
  const std::string data = RandomBytes(3 * 2048, 11);
  ASSERT_TRUE(testsupport::WriteFile(base + "/data.bin", data));
  ASSERT_NE(AddFile("data.bin"), nullptr);
  ASSERT_NE(AddFile("data.bin", "AGAIN.BIN", "again.bin"), nullptr);
  const std::string iso = BuildAndStream();
  ASSERT_EQ(Extract(iso), 0);
  EXPECT_EQ(testsupport::ReadFile(base + "/x/data.bin"), data);
  EXPECT_EQ(testsupport::ReadFile(base + "/x/again.bin"), data);
  EXPECT_EQ(SourcesReportLogText(), "");
  EXPECT_TRUE(messages.Shown().empty());
}

// Files copied into the image at build time ("Fast Mode") that vanished, shrank or grew after they were
// added: named in the build's report log (a changed one as changed since it was added), asked about when the
// write asks, as during the write.
TEST_F(JobSourcesTest, SourceProblemsDuringTheBuildAreLoggedAndAsked) {
  GetAppSettings().m_fastMode = TRUE;
  GetAppSettings().m_fastSize = 64;  // KiB
  job->New();
  const std::string changed = LoadResString(IDS_FS_SOURCE_CHANGED);
  struct Case {
    const char* what;
    off_t size;  // -1: the file is gone
    DWORD request;  // bit 0: read errors ask the user
    std::string logged;
  };
  for (const Case& c : {Case{"vanished", -1, 0, "Error opening file: "}, Case{"shrunk", 100, 0, changed},
                        Case{"grown", 20000, 0, changed}, Case{"vanished, asked", -1, 1, "Error opening file: "},
                        Case{"shrunk, asked", 100, 1, changed}, Case{"grown, asked", 20000, 1, changed}}) {
    SCOPED_TRACE(c.what);
    ScopedScriptedMessages messages;
    const std::string name = std::string("small ") + c.what + ".bin";
    ASSERT_TRUE(testsupport::WriteFile(base + "/" + name, RandomBytes(10000, 3)));
    ASSERT_NE(AddFile(name), nullptr);
    ZEB_TRACKINFO track{};
    track.dwRequest = c.request;
    ASSERT_EQ(job->GetTracks(&track, 1), 1);
    if (c.size < 0) {
      ASSERT_EQ(unlink((base + "/" + name).c_str()), 0);
    } else {
      ASSERT_EQ(truncate((base + "/" + name).c_str(), c.size), 0);
    }
    if (c.request) messages.Answer(IDIGNORE);
    ASSERT_EQ(job->Build(nullptr, 0, base.c_str(), nullptr, 0), 1);
    const std::string log = SourcesReportLogText();
    EXPECT_NE(log.find(c.logged + base + "/" + name), std::string::npos) << log;
    EXPECT_EQ(messages.Shown().size(), c.request ? 1u : 0u);
    if (c.request && !messages.Shown().empty()) {
      EXPECT_NE(messages.Shown()[0].text.find(name), std::string::npos);
    }
    messages.Answer(IDNO);
    job->Discard();
    delete job->GetRoot()->FindFileByPath(name.c_str(), TRUE);
  }
  GetAppSettings().m_fastMode = FALSE;
}

// Read on the fly, a file that grew after it was added is named as changed as one that shrank is; the disc
// holds the length laid out (the start of the grown file, the shrunk one with zeros after its end).
TEST_F(JobSourcesTest, SourceThatGrewOrShrankIsNamedAsChangedOnTheFly) {
  if (access("/usr/bin/xorriso", X_OK) != 0) GTEST_SKIP() << "xorriso is not installed";
  ScopedScriptedMessages messages;
  const std::string first = RandomBytes(10000, 4), more = RandomBytes(3000, 5);
  for (const char* name : {"grew.bin", "shrank.bin", "same.bin"}) {
    ASSERT_TRUE(testsupport::WriteFile(base + "/" + name, first));
    ASSERT_NE(AddFile(name), nullptr);
  }
  ASSERT_EQ(job->Build(nullptr, 0, base.c_str(), nullptr, 0), 1);
  ASSERT_TRUE(testsupport::WriteFile(base + "/grew.bin", first + more));
  ASSERT_EQ(truncate((base + "/shrank.bin").c_str(), 4000), 0);
  ZEB_TRACKINFO track{};
  ASSERT_EQ(job->GetTracks(&track, 1), 1);
  const std::string iso = base + "/out.iso";
  ASSERT_EQ(Stream(job, iso, uint64_t(track.dwLength) * 2048), uint64_t(track.dwLength) * 2048);
  const std::string log = SourcesReportLogText(), changed = LoadResString(IDS_FS_SOURCE_CHANGED);
  EXPECT_NE(log.find(changed + base + "/grew.bin\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(changed + base + "/shrank.bin\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("same.bin"), std::string::npos) << log;
  ASSERT_EQ(Extract(iso), 0);
  EXPECT_EQ(testsupport::ReadFile(base + "/x/grew.bin"), first);
  EXPECT_EQ(testsupport::ReadFile(base + "/x/shrank.bin"), first.substr(0, 4000) + std::string(6000, '\0'));
  EXPECT_TRUE(messages.Shown().empty());
  messages.Answer(IDNO);
}

// A source that became a FIFO after it was added never blocks: at build time (copied into the image) and on
// the fly it is refused as no regular file, named in the log, and the rest of the image is whole.
TEST_F(JobSourcesTest, SourceThatBecameAFifoIsRefused) {
  if (access("/usr/bin/xorriso", X_OK) != 0) GTEST_SKIP() << "xorriso is not installed";
  for (bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "copied at build time" : "read on the fly");
    ScopedScriptedMessages messages;
    GetAppSettings().m_fastMode = fast;
    GetAppSettings().m_fastSize = 64;
    job->New();
    const std::string keep = RandomBytes(5000, 5);
    ASSERT_TRUE(testsupport::WriteFile(base + "/keep.bin", keep));
    ASSERT_TRUE(testsupport::WriteFile(base + "/pipe.bin", RandomBytes(5000, 6)));
    ASSERT_NE(AddFile("keep.bin"), nullptr);
    ASSERT_NE(AddFile("pipe.bin"), nullptr);
    const std::string fifo = base + "/pipe.bin";
    ASSERT_EQ(unlink(fifo.c_str()), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    // Without the check the build or the stream waits for a writer for ever; the watchdog gives it one.
    auto run = std::async(std::launch::async, [&] { return BuildAndStream(); });
    if (run.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) close(fd);
      run.wait();
      FAIL() << "reading the FIFO blocked";
    }
    const std::string iso = run.get();
    const std::string log = SourcesReportLogText();
    EXPECT_NE(log.find("Error opening file: " + fifo + " (not a regular file"), std::string::npos) << log;
    ASSERT_EQ(Extract(iso), 0);
    EXPECT_EQ(testsupport::ReadFile(base + "/x/keep.bin"), keep);
    EXPECT_TRUE(messages.Shown().empty());
    messages.Answer(IDNO);
    job->Discard();
    Capture({"rm", "-rf", base + "/x", fifo});
  }
  GetAppSettings().m_fastMode = FALSE;
}

// Two users share a group folder (group-writable, no sticky bit). After the user added it, the other one
// swaps a folder of it for a link into the user's home, and the user's own link for one to her key: neither
// private file goes onto the disc, whether read on the fly or copied at build time; each is named with the
// link and its owner. A link the user made in her own folder still leads to its file after her editor saved that anew,
// and both are read.
TEST_F(JobSourcesTest, NothingOnASourcePathBecomesALinkSinceItWasAdded) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as a second user needs root";
  if (access("/usr/bin/xorriso", X_OK) != 0) GTEST_SKIP() << "xorriso is not installed";
  const std::string home = base + "/home", group = base + "/Group", own = base + "/Own";
  const std::string secret = "PRIVATE-KEY-OF-THE-USER-0123456789";
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((home + "/.ssh").c_str(), 0700), 0);
  ASSERT_TRUE(testsupport::WriteFile(home + "/.ssh/id_rsa", secret));
  ASSERT_EQ(mkdir(group.c_str(), 0775), 0);
  ASSERT_EQ(chown(group.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(group.c_str(), 0775), 0);
  ASSERT_EQ(mkdir((group + "/keys").c_str(), 0755), 0);
  ASSERT_TRUE(testsupport::WriteFile(group + "/keys/id_rsa", "public-key-for-all"));
  ASSERT_TRUE(testsupport::WriteFile(group + "/note.txt", "a note for the group"));
  ASSERT_EQ(symlink("note.txt", (group + "/shortcut.txt").c_str()), 0);
  ASSERT_EQ(mkdir(own.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((own + "/docs").c_str(), 0755), 0);
  ASSERT_TRUE(testsupport::WriteFile(own + "/docs/target.txt", "first version."));
  ASSERT_EQ(symlink("docs/target.txt", (own + "/alias.txt").c_str()), 0);
  const std::vector<std::pair<std::string, std::string>> swaps = {{"keys", home + "/.ssh"},
                                                                  {"shortcut.txt", home + "/.ssh/id_rsa"}};
  for (const bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "copied at build time" : "read on the fly");
    ScopedScriptedMessages messages;
    GetAppSettings().m_fastMode = fast;
    GetAppSettings().m_fastSize = 64;
    job->New();
    AddFolder("Group");
    AddFolder("Own");
    ASSERT_TRUE(SwapForLinksAsOtherUser(group, swaps));
    // The user's editor writes a new file and renames it over the old one.
    ASSERT_TRUE(testsupport::WriteFile(own + "/docs/.target.new", "second version"));
    ASSERT_EQ(rename((own + "/docs/.target.new").c_str(), (own + "/docs/target.txt").c_str()), 0);
    const std::string iso = BuildAndStream();
    UndoSwaps(group, swaps);
    EXPECT_EQ(testsupport::ReadFile(iso).find("PRIVATE-KEY"), std::string::npos) << "a private file is on the disc";
    ASSERT_EQ(Extract(iso), 0);
    const std::string marker = std::string(kSourceReadErrorText).substr(0, 18);
    EXPECT_EQ(testsupport::ReadFile(base + "/x/Group/keys/id_rsa"), marker);
    EXPECT_EQ(testsupport::ReadFile(base + "/x/Group/shortcut.txt"), std::string(kSourceReadErrorText).substr(0, 20));
    EXPECT_EQ(testsupport::ReadFile(base + "/x/Own/alias.txt"), "second version");
    EXPECT_EQ(testsupport::ReadFile(base + "/x/Own/docs/target.txt"), "second version");
    // Each named with the link and its owner.
    const auto reason = [&](const std::string& link) {
      return " (" + FormatMessageText(LoadResString(IDS_FS_THROUGH_USERS_LINK), {link, UserName(65534)}) + ")\r\n";
    };
    const std::string log = SourcesReportLogText();
    EXPECT_NE(log.find("Error opening file: " + group + "/keys/id_rsa" + reason(group + "/keys")), std::string::npos)
        << log;
    EXPECT_NE(log.find("Error opening file: " + group + "/shortcut.txt" + reason(group + "/shortcut.txt")),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find(own), std::string::npos) << log;
    EXPECT_TRUE(messages.Shown().empty());
    messages.Answer(IDNO);
    job->Discard();
    Capture({"rm", "-rf", base + "/x"});
    ASSERT_TRUE(testsupport::WriteFile(own + "/docs/target.txt", "first version."));
  }
  GetAppSettings().m_fastMode = FALSE;
}

// A path that resolves through a link another user made in a folder others may write is not read, whether
// the link was there when the folder was added or when the project naming it was read again; nor is one of
// the user's own older files that the other user moved into an added file's place (a file saved anew is
// newer than the adding), in the same session or between saving the project and opening it again. Each is
// named with its reason (a link with its owner); the image, read back, holds neither private file. A file the
// user saved anew between saving and opening is read.
TEST_F(JobSourcesTest, NoSourceIsReadThroughAnotherUsersLinkOrMovedIntoItsPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as a second user needs root";
  TESSARO_REQUIRE_TOOL("xorriso");
  const std::string home = base + "/home", group = base + "/Group";
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((home + "/.ssh").c_str(), 0700), 0);
  ASSERT_TRUE(testsupport::WriteFile(home + "/.ssh/id_rsa", "PRIVATE-KEY-0123ab"));
  ASSERT_EQ(mkdir(group.c_str(), 0775), 0);
  ASSERT_EQ(chown(group.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(group.c_str(), 0775), 0);
  ASSERT_EQ(mkdir((group + "/keys").c_str(), 0755), 0);
  ASSERT_TRUE(testsupport::WriteFile(group + "/keys/id_rsa", "public-key-for-all"));
  const std::vector<std::pair<std::string, std::string>> swaps = {{"keys", home + "/.ssh"}};
  const std::string movedReason = " (" + LoadResString(IDS_FS_SOURCE_REPLACED) + ")\r\n";
  const std::string project = base + "/team.cpj";
  CString loadLog;
  const auto previousHandler = SetScriptLogHandler([&](const CString& text) { loadLog += text; });
  enum Road { kAddedAfterSwap, kProjectReadAfterSwap, kOlderFileMovedInPlace, kMovedBetweenSaveAndOpen,
              kSavedAnewBetweenSaveAndOpen };
  for (const Road road : {kAddedAfterSwap, kProjectReadAfterSwap, kOlderFileMovedInPlace, kMovedBetweenSaveAndOpen,
                          kSavedAnewBetweenSaveAndOpen}) {
    SCOPED_TRACE(road == kAddedAfterSwap              ? "added after the swap"
                 : road == kProjectReadAfterSwap      ? "project read after the swap"
                 : road == kOlderFileMovedInPlace     ? "older file moved in place"
                 : road == kMovedBetweenSaveAndOpen   ? "older file moved in place between saving and opening"
                                                      : "saved anew between saving and opening");
    ScopedScriptedMessages messages;
    loadLog.clear();
    // The user's report and her diary of last year, of the same size, both in the group folder.
    ASSERT_TRUE(testsupport::WriteFile(group + "/report.txt", "REPORT-OF-THE-TEAM-0123"));
    ASSERT_TRUE(testsupport::WriteFile(group + "/diary.txt", "DIARY-OF-THE-USER-01234"));
    const struct timespec lastYear[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (group + "/diary.txt").c_str(), lastYear, 0), 0);
    job->New();
    if (road == kAddedAfterSwap) {
      ASSERT_TRUE(SwapForLinksAsOtherUser(group, swaps));
    }
    AddFolder("Group");
    const bool reopened = road == kProjectReadAfterSwap || road == kMovedBetweenSaveAndOpen ||
                          road == kSavedAnewBetweenSaveAndOpen;
    if (reopened) {
      ASSERT_TRUE(testsupport::WriteFile(project, "[Tessaro Project]\r\n"));
      ASSERT_TRUE(job->Save(project.c_str()));
      job->New();
      if (road == kProjectReadAfterSwap) {
        ASSERT_TRUE(SwapForLinksAsOtherUser(group, swaps));
      } else if (road == kMovedBetweenSaveAndOpen) {
        ASSERT_TRUE(MoveAsOtherUser(group, "diary.txt", "report.txt"));
      } else {
        // The user's editor writes a new file and renames it over the old one.
        ASSERT_TRUE(testsupport::WriteFile(group + "/.report.new", "REPORT-OF-THE-TEAM-4567"));
        ASSERT_EQ(rename((group + "/.report.new").c_str(), (group + "/report.txt").c_str()), 0);
      }
      ASSERT_TRUE(job->Load(project.c_str(), 0));
    }
    if (road == kOlderFileMovedInPlace) {
      ASSERT_TRUE(MoveAsOtherUser(group, "diary.txt", "report.txt"));
    }
    const std::string iso = BuildAndStream();
    if (road == kAddedAfterSwap || road == kProjectReadAfterSwap) UndoSwaps(group, swaps);
    const std::string disc = testsupport::ReadFile(iso), log = SourcesReportLogText();
    EXPECT_EQ(disc.find("PRIVATE-KEY"), std::string::npos) << "the user's key is on the disc";
    ASSERT_EQ(Extract(iso), 0);
    if (road == kOlderFileMovedInPlace || road == kMovedBetweenSaveAndOpen) {
      EXPECT_EQ(disc.find("DIARY-OF"), std::string::npos) << "the user's diary is on the disc";
      EXPECT_EQ(testsupport::ReadFile(base + "/x/Group/report.txt"), std::string(kSourceReadErrorText).substr(0, 23));
      EXPECT_NE(log.find("Error opening file: " + group + "/report.txt" + movedReason), std::string::npos) << log;
    } else if (road == kSavedAnewBetweenSaveAndOpen) {
      EXPECT_EQ(testsupport::ReadFile(base + "/x/Group/report.txt"), "REPORT-OF-THE-TEAM-4567");
      EXPECT_EQ(log, "");
    } else {
      // Her link is met as the folder is added, or as the project names the file behind it: left out and named
      // there, nothing of it on the disc.
      EXPECT_NE(access((base + "/x/Group/keys/id_rsa").c_str(), F_OK), 0);
      const CString leftOut = FormatMessageText(
          LoadResString(kIdsLeftOutOthersLink),
          {road == kAddedAfterSwap ? group + "/keys" : group + "/keys/id_rsa", group + "/keys", UserName(65534)});
      if (road == kAddedAfterSwap) {
        ASSERT_EQ(messages.Shown().size(), 1u);
        EXPECT_EQ(messages.Shown()[0].text, leftOut);
      } else {
        EXPECT_NE(loadLog.find(leftOut), CString::npos) << loadLog;
      }
      EXPECT_EQ(log.find("keys"), std::string::npos) << log;
      EXPECT_EQ(testsupport::ReadFile(base + "/x/Group/report.txt"), "REPORT-OF-THE-TEAM-0123");
    }
    // The file moved in between saving and opening is named as the project opens.
    const CString named = FormatMessageText("%1", {group + "/report.txt"});
    if (road == kMovedBetweenSaveAndOpen) {
      EXPECT_NE(loadLog.find(named + " is another file than the one the project was saved with"), CString::npos)
          << loadLog;
    } else {
      EXPECT_EQ(loadLog.find(named), CString::npos) << loadLog;
    }
    if (road != kAddedAfterSwap) {
      EXPECT_TRUE(messages.Shown().empty());
    }
    messages.Answer(IDNO);
    job->Discard();
    Capture({"rm", "-rf", base + "/x"});
  }
  SetScriptLogHandler(previousHandler);
}

// The boot image file is a source as well. Chosen in the group folder, it is not read once the other user
// swapped its folder for a link into the user's home: swapped before the build, the build fails; swapped
// before the write, the write has zeros in its place; each time the report log names it with the reason. A
// boot image the user chose through her own link and made anew since is read.
TEST_F(JobSourcesTest, BootImageFileIsReadAsItWasChosen) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as a second user needs root";
  TESSARO_REQUIRE_TOOL("xorriso");
  const std::string home = base + "/home", group = base + "/Group", own = base + "/Own";
  const auto image = [](const std::string& text) {
    std::string bytes;
    while (bytes.size() < 4096) bytes += text;
    return bytes.substr(0, 4096);
  };
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((home + "/.ssh").c_str(), 0700), 0);
  ASSERT_TRUE(testsupport::WriteFile(home + "/.ssh/boot.img", image("PRIVATE-KEY-OF-THE-USER-0123456789")));
  ASSERT_EQ(mkdir(group.c_str(), 0775), 0);
  ASSERT_EQ(chown(group.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(group.c_str(), 0775), 0);
  ASSERT_EQ(mkdir((group + "/boot").c_str(), 0755), 0);
  ASSERT_TRUE(testsupport::WriteFile(group + "/boot/boot.img", image("GROUP-BOOT-IMAGE ")));
  ASSERT_EQ(mkdir(own.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((own + "/imgs").c_str(), 0755), 0);
  ASSERT_TRUE(testsupport::WriteFile(own + "/imgs/boot.img", image("FIRST-OWN-IMAGE ")));
  ASSERT_EQ(symlink("imgs/boot.img", (own + "/current.img").c_str()), 0);
  ASSERT_TRUE(testsupport::WriteFile(base + "/keep.txt", "kept"));
  const std::vector<std::pair<std::string, std::string>> swaps = {{"boot", home + "/.ssh"}};
  const std::string refused = "Error opening file: " + group + "/boot/boot.img (" +
                              FormatMessageText(LoadResString(IDS_FS_THROUGH_USERS_LINK),
                                                {group + "/boot", UserName(65534)}) +
                              ")\r\n";
  enum When { kBeforeBuild, kBeforeWrite, kOwnLinkSavedAnew };
  for (const When when : {kBeforeBuild, kBeforeWrite, kOwnLinkSavedAnew}) {
    SCOPED_TRACE(when == kBeforeBuild ? "swapped before the build"
                 : when == kBeforeWrite ? "swapped before the write"
                                        : "own link, saved anew");
    ScopedScriptedMessages messages;
    job->New();
    ASSERT_NE(AddFile("keep.txt"), nullptr);
    CBootImageInfo& boot = *job->GetBootInfo();
    boot.SetImageFile(when == kOwnLinkSavedAnew ? own + "/current.img" : group + "/boot/boot.img");
    boot.m_emulation = 0;
    boot.UpdateBootImage();
    if (when == kBeforeBuild) {
      ASSERT_TRUE(SwapForLinksAsOtherUser(group, swaps));
    }
    if (when == kOwnLinkSavedAnew) {
      ASSERT_TRUE(testsupport::WriteFile(own + "/imgs/.boot.new", image("SECOND-OWN-IMAGE ")));
      ASSERT_EQ(rename((own + "/imgs/.boot.new").c_str(), (own + "/imgs/boot.img").c_str()), 0);
    }
    const int built = job->Build(nullptr, 0, base.c_str(), nullptr, 0);
    std::string disc;
    if (built == 1) {
      if (when == kBeforeWrite) {
        ASSERT_TRUE(SwapForLinksAsOtherUser(group, swaps));
      }
      ZEB_TRACKINFO track{};
      ASSERT_EQ(job->GetTracks(&track, 1), 1);
      const uint64_t expected = uint64_t(track.dwLength) * 2048;
      EXPECT_EQ(Stream(job, base + "/out.iso", expected), expected);
      disc = testsupport::ReadFile(base + "/out.iso");
    }
    if (when != kOwnLinkSavedAnew) UndoSwaps(group, swaps);
    const std::string log = SourcesReportLogText();
    EXPECT_EQ(disc.find("PRIVATE-KEY"), std::string::npos) << "the user's private file is on the disc";
    if (when == kBeforeBuild) {
      EXPECT_NE(built, 1) << "the build took the swapped boot image";
      EXPECT_NE(log.find(refused), std::string::npos) << log;
    } else {
      ASSERT_EQ(built, 1) << log;
      // The disc's boot catalogue still points at an image xorriso reads.
      EXPECT_NE(Capture({"xorriso", "-indev", base + "/out.iso", "-report_el_torito", "plain"}).find("El Torito boot img"),
                std::string::npos);
      if (when == kBeforeWrite) {
        EXPECT_NE(log.find(refused), std::string::npos) << log;
        EXPECT_EQ(disc.find("GROUP-BOOT-IMAGE"), std::string::npos);
      } else {
        EXPECT_NE(disc.find("SECOND-OWN-IMAGE"), std::string::npos);
        EXPECT_EQ(log, "");
      }
    }
    EXPECT_TRUE(messages.Shown().empty());
    messages.Answer(IDNO);
    job->Discard();
  }
}

// The boot image file of a saved project: the user's own older image of the same size, moved into its place
// by the other user before the project is opened again, is named as the project opens and refused by the
// build; one the user saved anew in between is read.
TEST_F(JobSourcesTest, BootImageMovedInPlaceBetweenSaveAndOpenIsNamedAndRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as a second user needs root";
  TESSARO_REQUIRE_TOOL("xorriso");
  const std::string group = base + "/Group", project = base + "/boot.cpj";
  const auto image = [](const std::string& text) {
    std::string bytes;
    while (bytes.size() < 4096) bytes += text;
    return bytes.substr(0, 4096);
  };
  ASSERT_EQ(mkdir(group.c_str(), 0775), 0);
  ASSERT_EQ(chown(group.c_str(), 65534, 65534), 0);
  ASSERT_TRUE(testsupport::WriteFile(base + "/keep.txt", "kept"));
  CString loadLog;
  const auto previousHandler = SetScriptLogHandler([&](const CString& text) { loadLog += text; });
  for (const bool moved : {true, false}) {
    SCOPED_TRACE(moved ? "older image moved in place" : "saved anew");
    ScopedScriptedMessages messages;
    loadLog.clear();
    ASSERT_TRUE(testsupport::WriteFile(group + "/boot.img", image("GROUP-BOOT-IMAGE ")));
    ASSERT_TRUE(testsupport::WriteFile(group + "/old.img", image("PRIVATE-OLD-IMAGE ")));
    const struct timespec lastYear[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (group + "/old.img").c_str(), lastYear, 0), 0);
    job->New();
    ASSERT_NE(AddFile("keep.txt"), nullptr);
    CBootImageInfo& boot = *job->GetBootInfo();
    boot.SetImageFile(group + "/boot.img");
    boot.m_emulation = 0;
    boot.UpdateBootImage();
    ASSERT_TRUE(testsupport::WriteFile(project, "[Tessaro Project]\r\n"));
    ASSERT_TRUE(job->Save(project.c_str()));
    job->New();
    if (moved) {
      ASSERT_TRUE(MoveAsOtherUser(group, "old.img", "boot.img"));
    } else {
      ASSERT_TRUE(testsupport::WriteFile(group + "/.boot.new", image("SECOND-BOOT-IMAGE ")));
      ASSERT_EQ(rename((group + "/.boot.new").c_str(), (group + "/boot.img").c_str()), 0);
    }
    ASSERT_TRUE(job->Load(project.c_str(), 0));
    const int built = job->Build(nullptr, 0, base.c_str(), nullptr, 0);
    const std::string log = SourcesReportLogText();
    if (moved) {
      EXPECT_NE(loadLog.find(group + "/boot.img is another file than the one the project was saved with"),
                CString::npos)
          << loadLog;
      EXPECT_NE(built, 1) << "the build took the image moved in place";
      EXPECT_NE(log.find("Error opening file: " + group + "/boot.img (" + LoadResString(IDS_FS_SOURCE_REPLACED) + ")"),
                std::string::npos)
          << log;
    } else {
      EXPECT_EQ(loadLog, "");
      ASSERT_EQ(built, 1) << log;
      ZEB_TRACKINFO track{};
      ASSERT_EQ(job->GetTracks(&track, 1), 1);
      const uint64_t expected = uint64_t(track.dwLength) * 2048;
      EXPECT_EQ(Stream(job, base + "/out.iso", expected), expected);
      EXPECT_NE(testsupport::ReadFile(base + "/out.iso").find("SECOND-BOOT-IMAGE"), std::string::npos);
    }
    messages.Answer(IDNO);
    job->Discard();
  }
  SetScriptLogHandler(previousHandler);
}

// Symbolic links give their targets, at the top as inside folders: size and data of the same file, a folder
// with its contents. A link to a folder that holds it is left out and named.
TEST_F(JobSourcesTest, SymbolicLinksGiveTheirTargetsAndLoopsAreLeftOut) {
  if (access("/usr/bin/xorriso", X_OK) != 0) GTEST_SKIP() << "xorriso is not installed";
  ScopedScriptedMessages messages;
  std::vector<CString> notices;
  auto previous = SetAddNoticeHandler([&](const CString& text) { notices.push_back(text); });
  const std::string real = RandomBytes(5000, 8);
  ASSERT_TRUE(testsupport::WriteFile(base + "/real.bin", real));
  ASSERT_EQ(mkdir((base + "/Folder").c_str(), 0755), 0);
  ASSERT_TRUE(testsupport::WriteFile(base + "/Folder/inner.txt", "inner"));
  ASSERT_EQ(symlink((base + "/real.bin").c_str(), (base + "/top-link").c_str()), 0);
  ASSERT_EQ(symlink("Folder", (base + "/folder-link").c_str()), 0);
  ASSERT_EQ(symlink("../real.bin", (base + "/Folder/to-file").c_str()), 0);
  ASSERT_EQ(symlink("..", (base + "/Folder/up").c_str()), 0);
  ASSERT_EQ(symlink(".", (base + "/Folder/self").c_str()), 0);
  for (const char* name : {"top-link", "Folder", "folder-link"}) {
    FsFindData find;
    ASSERT_TRUE(FsFindDataFromPath(base + "/" + name, find));
    WORD status = 0;
    ASSERT_NE(job->GetRoot()->AddFromSource(&find, base.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, &status, nullptr,
                                            nullptr, (find.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0, nullptr),
              nullptr)
        << name;
  }
  // The loops are named, once for each way in.
  ASSERT_EQ(notices.size(), 4u);
  EXPECT_EQ(notices[0], "Left out: " + base + "/Folder/self is a symbolic link to a folder that holds it (a loop).");
  EXPECT_NE(notices[1].find(base + "/Folder/up"), std::string::npos);
  EXPECT_NE(notices[2].find(base + "/folder-link/self"), std::string::npos);

  // Two folders whose links point at each other: the way back is a loop as well.
  ASSERT_EQ(mkdir((base + "/M1").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((base + "/M2").c_str(), 0755), 0);
  ASSERT_EQ(symlink("../M2", (base + "/M1/to2").c_str()), 0);
  ASSERT_EQ(symlink("../M1", (base + "/M2/to1").c_str()), 0);
  FsFindData m1;
  ASSERT_TRUE(FsFindDataFromPath(base + "/M1", m1));
  ASSERT_NE(job->GetRoot()->AddFromSource(&m1, base.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, nullptr, nullptr,
                                          nullptr, TRUE, nullptr),
            nullptr);
  ASSERT_EQ(notices.size(), 5u);
  EXPECT_NE(notices[4].find(base + "/M1/to2/to1 is a symbolic link"), std::string::npos) << notices[4];

  const std::string iso = BuildAndStream();
  ASSERT_EQ(Extract(iso), 0);
  EXPECT_EQ(testsupport::ReadFile(base + "/x/top-link"), real);
  EXPECT_EQ(testsupport::ReadFile(base + "/x/Folder/to-file"), real);
  EXPECT_EQ(testsupport::ReadFile(base + "/x/Folder/inner.txt"), "inner");
  EXPECT_EQ(testsupport::ReadFile(base + "/x/folder-link/inner.txt"), "inner");
  EXPECT_EQ(access((base + "/x/Folder/up").c_str(), F_OK), -1);
  EXPECT_EQ(SourcesReportLogText(), "");
  EXPECT_TRUE(messages.Shown().empty());
  SetAddNoticeHandler(std::move(previous));
}

TEST_F(JobSourcesTest, CurrentRootIsForgottenWithTheJob) {
  ASSERT_NE(GetCurrentFsRoot(), nullptr);
  job->Discard();
  delete job;
  job = nullptr;
  EXPECT_EQ(GetCurrentFsRoot(), nullptr);
  job = new CCDJobFSys();  // for TearDown
  job->Create("Data");
  job->Init(nullptr, nullptr, FindProjectType("ISO9660"), JOBMODE_NEW);
  job->New();
}

}  // namespace
