// A data project built from a folder into an image data file and an index, streamed back through the
// job's FillBuffer and read by outside tools; sources that vanished or shrank after the layout.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "AddSources.h"
#include "FSysFixture.h"
#include "FSysTextIds.h"
#include "NotedFile.h"
#include "OutsideTools.h"
#include "ReportLog.h"
#include "SourceReader.h"

namespace {

const char* kPython = testsupport::kSystemPython;

// Compares every file below src/<top> with the Joliet tree of the image; prints "OK <count>" or the first
// difference.
const char* kCompareScript = R"PY(
import os, sys, io, pycdlib
iso_path, src, top = sys.argv[1], sys.argv[2], sys.argv[3]
iso = pycdlib.PyCdlib()
iso.open(iso_path)
count = 0
for folder, dirs, files in os.walk(os.path.join(src, top)):
    for name in files:
        path = os.path.join(folder, name)
        rel = '/' + os.path.relpath(path, src)
        out = io.BytesIO()
        try:
            iso.get_file_from_iso_fp(out, joliet_path=rel)
        except pycdlib.pycdlibexception.PyCdlibInvalidInput:
            iso.get_file_from_iso_fp(out, joliet_path=rel + ';1')
        if out.getvalue() != open(path, 'rb').read():
            print('DIFF ' + rel)
            sys.exit(1)
        count += 1
print('OK %d' % count)
)PY";

void MakeFile(const std::string& path, size_t bytes, unsigned seed) {
  std::string data(bytes, '\0');
  std::mt19937 rng(seed);
  for (char& c : data) c = char(rng());
  ASSERT_TRUE(testsupport::WriteFile(path, data));
}

// The folder "Project": nested folders, empty files, long names, files of assorted sizes.
void MakeTree(const std::string& base) {
  const std::string top = base + "/Project";
  ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
  std::string deep = top;
  for (const char* d : {"level one", "level two", "level three", "level four"}) {
    deep += std::string("/") + d;
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  ASSERT_EQ(mkdir((top + "/Empty Folder").c_str(), 0755), 0);
  MakeFile(top + "/readme.txt", 5, 1);
  MakeFile(top + "/empty.dat", 0, 2);
  MakeFile(deep + "/also empty", 0, 3);
  MakeFile(deep + "/deep file.bin", 70000, 4);
  MakeFile(top + "/A rather long file name, with blanks, over thirty chars.txt", 4097, 5);
  MakeFile(top + "/level one/exactly one block.bin", 2048, 6);
  MakeFile(top + "/level one/big.bin", 3 * 1024 * 1024 + 17, 7);
}

TEST_F(FSysJobTest, FolderStreamsAsTrackThatOutsideToolsRead) {
  ScopedScriptedMessages messages;
  MakeTree(base);
  AddFolder("Project");
  const std::string iso = BuildAndStream();

  testsupport::ToolChecks tools;
  if (tools.Have("isoinfo")) {
    const std::string listing = Capture({"isoinfo", "-l", "-J", "-i", iso});
    EXPECT_NE(listing.find("/Project/level one/level two/level three/level four/"), std::string::npos) << listing;
    if (getenv("FSYS_KEEP_ISO")) Capture({"cp", iso, getenv("FSYS_KEEP_ISO")});
    EXPECT_EQ(Capture({"isoinfo", "-J", "-i", iso, "-x", "/Project/readme.txt;1"}),
              testsupport::ReadFile(base + "/Project/readme.txt"));
  }
  if (tools.Have("xorriso")) {
    int status = -1;
    std::string out =
        Capture({"xorriso", "-return_with", "WARNING", "32", "-indev", iso, "-find", "/", "-exec", "report_damage"},
                &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("File seems ok"), std::string::npos) << out;
    EXPECT_EQ(out.find("amage"), std::string::npos) << out;
  }
  if (tools.HavePython("pycdlib")) {
    int status = -1;
    std::string out = Capture({kPython, "-c", kCompareScript, iso, base, "Project"}, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "OK 7\n");
  }
  EXPECT_TRUE(messages.Shown().empty());
}

// With "Fast Mode" small files are copied into the image data file through the source reader at build
// time; the track reads the same.
TEST_F(FSysJobTest, FastSizeCopiesSmallFilesIntoTheImage) {
  TESSARO_REQUIRE_PYTHON_MODULE("pycdlib");
  ScopedScriptedMessages messages;
  GetAppSettings().m_fastMode = TRUE;
  GetAppSettings().m_fastSize = 64;  // KiB
  job->New();
  MakeTree(base);
  AddFolder("Project");
  const std::string iso = BuildAndStream();
  // Only the two files above 64 KiB are named in the index.
  const std::string index = testsupport::ReadFile(job->m_szIndexFile);
  size_t named = 0;
  for (size_t at = index.find(base + "/Project"); at != std::string::npos; at = index.find(base + "/Project", at + 1))
    ++named;
  EXPECT_EQ(named, 2u);
  int status = -1;
  std::string out = Capture({kPython, "-c", kCompareScript, iso, base, "Project"}, &status);
  EXPECT_EQ(out, "OK 7\n");
}

// The UDF bridge of an "ISOUDF" project streams the same way; the UDF tree reads back.
TEST_F(FSysJobTest, UdfBridgeReadsBack) {
  TESSARO_REQUIRE_PYTHON_MODULE("pycdlib");
  ScopedScriptedMessages messages;
  job->Init(nullptr, nullptr, FindProjectType("ISOUDF"), JOBMODE_NEW);
  job->New();
  MakeTree(base);
  AddFolder("Project");
  const std::string iso = BuildAndStream();
  const char* script = R"PY(
import sys, io, pycdlib
iso = pycdlib.PyCdlib()
iso.open(sys.argv[1])
out = io.BytesIO()
iso.get_file_from_iso_fp(out, udf_path='/Project/level one/big.bin')
print('OK' if out.getvalue() == open(sys.argv[2], 'rb').read() else 'DIFF')
)PY";
  int status = -1;
  std::string out = Capture({kPython, "-c", script, iso, base + "/Project/level one/big.bin"}, &status);
  EXPECT_EQ(out, "OK\n");
  GetAppSettings().m_generateUdf = FALSE;
}

// A sparse file of more than 4 GiB goes on the disc in pieces and reads back whole.
TEST_F(FSysJobTest, FileOfFourGibibytesAndMore) {
  TESSARO_REQUIRE_TOOL("xorriso");
  ScopedScriptedMessages messages;
  const std::string top = base + "/Big";
  ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
  const uint64_t size = (uint64_t(4) << 30) + 12345;
  {
    int fd = open((top + "/huge.bin").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    std::string head(65536, 'h'), tail(30000, 't');
    ASSERT_EQ(pwrite(fd, head.data(), head.size(), 0), ssize_t(head.size()));
    ASSERT_EQ(pwrite(fd, "edge", 4, off_t(0xFFFFF800u) - 2), 4);  // across the first piece's end
    ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), off_t(size - tail.size())), ssize_t(tail.size()));
    close(fd);
  }
  MakeFile(top + "/after.txt", 3000, 9);
  AddFolder("Big");
  const std::string iso = BuildAndStream();

  const std::string extracted = base + "/extracted";
  int status = -1;
  std::string out = Capture({"xorriso", "-osirrox", "on", "-indev", iso, "-extract", "/Big", extracted}, &status);
  ASSERT_EQ(status, 0) << out;
  int same = -1;
  Capture({"cmp", top + "/huge.bin", extracted + "/huge.bin"}, &same);
  EXPECT_EQ(same, 0);
  Capture({"cmp", top + "/after.txt", extracted + "/after.txt"}, &same);
  EXPECT_EQ(same, 0);
}

// The text of the build's report log so far.
std::string ReportLogText() {
  CReportLog* log = GetFSysReportLog();
  return log ? testsupport::ReadFile(log->GetPath()) : std::string();
}

// Offset of the first occurrence of the bytes in the file (npos when absent).
size_t FindInFile(const std::string& path, const std::string& bytes) {
  return testsupport::ReadFile(path).find(bytes);
}

TEST_F(FSysJobTest, VanishedSourceWithoutQuestionsIsMarkedAndLogged) {
  ScopedScriptedMessages messages;
  MakeTree(base);
  AddFolder("Project");
  ASSERT_EQ(job->Build(nullptr, 0, base.c_str(), nullptr, 0), 1);
  const std::string gone = base + "/Project/level one/exactly one block.bin";
  ASSERT_EQ(unlink(gone.c_str()), 0);
  ZEB_TRACKINFO track{};
  ASSERT_EQ(job->GetTracks(&track, 1), 1);  // request word 0: no questions
  const std::string iso = base + "/out.iso";
  EXPECT_EQ(Stream(job, iso, uint64_t(track.dwLength) * 2048), uint64_t(track.dwLength) * 2048);
  EXPECT_TRUE(messages.Shown().empty());
  EXPECT_NE(FindInFile(iso, kSourceReadErrorText), std::string::npos);
  EXPECT_NE(ReportLogText().find("Error opening file: " + gone + "\r\n"), std::string::npos) << ReportLogText();
  // Discard offers the log.
  messages.Answer(IDNO);
  job->Discard();
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, LoadResString(960));
  EXPECT_EQ(GetFSysReportLog(), nullptr);
  EXPECT_EQ(GetSourceReader().GetReportLog(), nullptr);  // the reader let go of the deleted log
}

TEST_F(FSysJobTest, ShrunkSourceIsZeroFilledAndLogged) {
  ScopedScriptedMessages messages;
  MakeTree(base);
  AddFolder("Project");
  ASSERT_EQ(job->Build(nullptr, 0, base.c_str(), nullptr, 0), 1);
  const std::string shrunk = base + "/Project/level one/big.bin";
  const std::string before = testsupport::ReadFile(shrunk);
  ASSERT_EQ(truncate(shrunk.c_str(), 1000000), 0);
  ZEB_TRACKINFO track{};
  ASSERT_EQ(job->GetTracks(&track, 1), 1);
  const std::string iso = base + "/out.iso";
  EXPECT_EQ(Stream(job, iso, uint64_t(track.dwLength) * 2048), uint64_t(track.dwLength) * 2048);
  EXPECT_TRUE(messages.Shown().empty());
  EXPECT_NE(ReportLogText().find(shrunk), std::string::npos) << ReportLogText();
  // The image holds the first 1000000 bytes and zeros for the rest of the laid-out length.
  const std::string image = testsupport::ReadFile(iso);
  size_t at = image.find(before.substr(0, 4096));
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(image.substr(at, 1000000), before.substr(0, 1000000));
  const std::string rest = image.substr(at + 1000000, before.size() - 1000000);
  EXPECT_TRUE(std::all_of(rest.begin(), rest.end(), [](char c) { return c == 0; }));
  messages.Answer(IDNO);
}

// A link on a disc that led onto it when the folder was added, changed before the build to lead to one
// of the user's files (the link itself, or a folder link above the file): the reader refuses what it
// opened off the disc, marks the blocks and names the file; a link that still stays on the disc is read.
TEST_F(FSysJobTest, LinkOnADiscChangedToLeadOffItIsNotRead) {
  ScopedScriptedMessages messages;
  const std::string disc = base + "/Disc", home = testsupport::MakeTempDir("home");
  ASSERT_EQ(mkdir(disc.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((disc + "/Docs").c_str(), 0755), 0);
  ASSERT_TRUE(testsupport::WriteFile(disc + "/readme.txt", "readme-on-the-disc"));
  ASSERT_TRUE(testsupport::WriteFile(disc + "/Docs/plan.txt", "plan-on-the-disc!!"));
  ASSERT_EQ(symlink("readme.txt", (disc + "/alias.txt").c_str()), 0);
  ASSERT_EQ(symlink("readme.txt", (disc + "/still.txt").c_str()), 0);
  ASSERT_EQ(symlink("Docs", (disc + "/d").c_str()), 0);
  ASSERT_TRUE(testsupport::WriteFile(home + "/id_key", "SECRET-OF-THE-USER"));
  ASSERT_EQ(mkdir((home + "/Docs").c_str(), 0700), 0);
  ASSERT_TRUE(testsupport::WriteFile(home + "/Docs/plan.txt", "SECRET-PLAN-OF-HIM"));
  SetRemovableMediumLookup([&](const CString& folder) { return folder.rfind(disc, 0) == 0 ? CString(disc) : CString(); });
  AddFolder("Disc");
  ASSERT_EQ(job->Build(nullptr, 0, base.c_str(), nullptr, 0), 1);
  ASSERT_EQ(unlink((disc + "/alias.txt").c_str()), 0);
  ASSERT_EQ(symlink((home + "/id_key").c_str(), (disc + "/alias.txt").c_str()), 0);
  ASSERT_EQ(unlink((disc + "/d").c_str()), 0);
  ASSERT_EQ(symlink((home + "/Docs").c_str(), (disc + "/d").c_str()), 0);
  ZEB_TRACKINFO track{};
  ASSERT_EQ(job->GetTracks(&track, 1), 1);
  const std::string iso = base + "/out.iso";
  EXPECT_EQ(Stream(job, iso, uint64_t(track.dwLength) * 2048), uint64_t(track.dwLength) * 2048);
  SetRemovableMediumLookup(nullptr);
  EXPECT_EQ(FindInFile(iso, "SECRET"), std::string::npos) << "a file off the disc went onto the image";
  EXPECT_NE(FindInFile(iso, "readme-on-the-disc"), std::string::npos);
  // The refused file keeps the size noted when it was added: its 18 bytes hold the start of the marker.
  EXPECT_NE(FindInFile(iso, std::string(kSourceReadErrorText).substr(0, 18)), std::string::npos);
  const std::string reason = " (" + LoadResString(IDS_FS_LEADS_OFF_MEDIUM) + ")\r\n";
  EXPECT_NE(ReportLogText().find(disc + "/alias.txt" + reason), std::string::npos) << ReportLogText();
  EXPECT_NE(ReportLogText().find(disc + "/d/plan.txt" + reason), std::string::npos) << ReportLogText();
  EXPECT_EQ(ReportLogText().find("still.txt"), std::string::npos) << ReportLogText();
  messages.Answer(IDNO);
}

// Two users share a folder (outside any disc or stick). After the user added it, the other one swaps one of
// its files for a link to the user's own secret: the reader refuses what the name now leads to, marks its
// blocks and names it with the reason. A file changed in place and a link that was a link when added are
// read, and so is a file the user's editor saved anew in its place. The same holds for a project saved and
// opened again, which learns the files when it is read.
TEST_F(FSysJobTest, ASourceSwappedForALinkIsNotRead) {
  const std::string shared = base + "/Shared", home = testsupport::MakeTempDir("home");
  ASSERT_TRUE(testsupport::WriteFile(home + "/id_key", "SECRET-OF-THE-USER"));
  for (const bool reopened : {false, true}) {
    SCOPED_TRACE(reopened ? "project opened again" : "as added");
    ScopedScriptedMessages messages;
    std::filesystem::remove_all(shared);
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    ASSERT_TRUE(testsupport::WriteFile(shared + "/notes.txt", "shared-notes-text!"));
    ASSERT_TRUE(testsupport::WriteFile(shared + "/edited.txt", "before-the-edit..."));
    ASSERT_TRUE(testsupport::WriteFile(shared + "/resaved.txt", "first-saved-text.."));
    ASSERT_TRUE(testsupport::WriteFile(shared + "/target.txt", "linked-all-along.."));
    ASSERT_EQ(symlink("target.txt", (shared + "/alias.txt").c_str()), 0);
    job->New();
    AddFolder("Shared");
    if (reopened) {
      const std::string project = base + "/shared.cpj";
      ASSERT_TRUE(testsupport::WriteFile(project, "[Tessaro Project]\r\n"));
      ASSERT_TRUE(job->Save(project.c_str()));
      job->New();
      ASSERT_TRUE(job->Load(project.c_str(), 0));
    }
    ASSERT_EQ(job->Build(nullptr, 0, base.c_str(), nullptr, 0), 1);
    // The other user: the file goes, a link to the user's secret takes its name.
    ASSERT_EQ(unlink((shared + "/notes.txt").c_str()), 0);
    ASSERT_EQ(symlink((home + "/id_key").c_str(), (shared + "/notes.txt").c_str()), 0);
    if (geteuid() == 0) {
      ASSERT_EQ(lchown((shared + "/notes.txt").c_str(), 65534, 65534), 0);
    }
    {
      std::fstream edit(shared + "/edited.txt", std::ios::in | std::ios::out | std::ios::binary);
      edit << "after--the--edit..";
    }
    // The user's editor saves a new file and renames it over the old one.
    ASSERT_TRUE(testsupport::WriteFile(shared + "/resaved.tmp", "saved-anew-text..."));
    ASSERT_EQ(rename((shared + "/resaved.tmp").c_str(), (shared + "/resaved.txt").c_str()), 0);
    ZEB_TRACKINFO track{};
    ASSERT_EQ(job->GetTracks(&track, 1), 1);
    const std::string iso = base + "/out.iso";
    EXPECT_EQ(Stream(job, iso, uint64_t(track.dwLength) * 2048), uint64_t(track.dwLength) * 2048);
    EXPECT_EQ(FindInFile(iso, "SECRET"), std::string::npos) << "the swapped name went onto the image";
    EXPECT_NE(FindInFile(iso, std::string(kSourceReadErrorText).substr(0, 18)), std::string::npos);
    EXPECT_NE(FindInFile(iso, "after--the--edit.."), std::string::npos);
    EXPECT_NE(FindInFile(iso, "linked-all-along.."), std::string::npos);
    EXPECT_NE(FindInFile(iso, "saved-anew-text..."), std::string::npos);
    // Another user's link is refused where it is met, and named with its owner; the user's own leads to another
    // file than the one added.
    const std::string reason =
        " (" +
        (geteuid() == 0
             ? FormatMessageText(LoadResString(IDS_FS_THROUGH_USERS_LINK), {shared + "/notes.txt", UserName(65534)})
             : LoadResString(IDS_FS_SOURCE_REPLACED)) +
        ")\r\n";
    EXPECT_NE(ReportLogText().find(shared + "/notes.txt" + reason), std::string::npos) << ReportLogText();
    EXPECT_EQ(ReportLogText().find("edited.txt"), std::string::npos) << ReportLogText();
    EXPECT_EQ(ReportLogText().find("alias.txt"), std::string::npos) << ReportLogText();
    EXPECT_EQ(ReportLogText().find("resaved.txt"), std::string::npos) << ReportLogText();
    messages.Answer(IDNO);
  }
}

// Interactive writes ask; Abort ends the stream short, so the copy fails instead of going on.
TEST_F(FSysJobTest, InteractiveAbortEndsTheTrackShort) {
  struct Case {
    const char* what;
    bool vanish;
  };
  for (const Case& c : {Case{"vanished", true}, Case{"shrunk", false}}) {
    SCOPED_TRACE(c.what);
    ScopedScriptedMessages messages;
    if (access((base + "/Project").c_str(), F_OK) != 0) {
      MakeTree(base);
      AddFolder("Project");
    }
    ASSERT_EQ(job->Build(nullptr, 0, base.c_str(), nullptr, 0), 1);
    const std::string victim = base + "/Project/level one/big.bin";
    if (c.vanish) {
      ASSERT_EQ(rename(victim.c_str(), (victim + ".away").c_str()), 0);
    } else {
      ASSERT_EQ(truncate(victim.c_str(), 5000), 0);
    }
    ZEB_TRACKINFO track{};
    track.dwRequest = 1;  // read errors ask the user
    ASSERT_EQ(job->GetTracks(&track, 1), 1);
    messages.Answer(IDABORT);
    const uint64_t expected = uint64_t(track.dwLength) * 2048;
    EXPECT_LT(Stream(job, base + "/out.iso", expected), expected);
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_NE(messages.Shown()[0].text.find(victim), std::string::npos);
    EXPECT_EQ(messages.Shown()[0].type & MB_TYPEMASK, UINT(MB_ABORTRETRYIGNORE));
    if (c.vanish) {
      ASSERT_EQ(rename((victim + ".away").c_str(), victim.c_str()), 0);
    }
    MakeFile(victim, 3 * 1024 * 1024 + 17, 7);
    messages.Answer(IDNO);
    job->Discard();
  }
}

}  // namespace
