// Damaged and hostile project files, and the document's state around deleted jobs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <thread>

#include "AppSettings.h"
#include "AppState.h"
#include "DocTestJobs.h"
#include "MessageService.h"
#include "ProjectEncoding.h"
#include "ResStrings.h"
#include "TessaroDoc.h"
#include "TestEnv.h"

using namespace doctest;
using testsupport::MakeTempDir;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

class ProjectFile : public ::testing::Test {
 protected:
  void SetUp() override {
    SetResourceLanguage("en");
    GetAppState().startingUp = false;
    dir = MakeTempDir("proj");
  }
  CCDJob* Make(const char* id) { return CreateJob(FindProjectType(id), nullptr, nullptr, -1, 0, TRUE, JOBMODE_NEW); }
  void Rebuild() {
    ZEB_TRACKINFO* table = nullptr;
    doc.GetTracks(&table, FALSE, 0);
  }
  std::vector<std::string> Ids() {
    std::vector<std::string> ids;
    for (CCDJob* j : doc.Jobs()) ids.push_back(j->GetTypeId());
    return ids;
  }
  bool Shown(const CString& text) {
    for (const MessageRequest& r : messages.Shown())
      if (r.text == text) return true;
    return false;
  }
  CString Text(UINT id, const std::vector<CString>& args) { return FormatMessageText(LoadResString(id), args); }
  std::string Write(const char* name, const std::string& bytes) {
    const std::string path = dir + "/" + name;
    EXPECT_TRUE(WriteFile(path, bytes));
    return path;
  }

  TestTypes types;
  TestHost host;
  ScopedScriptedMessages messages;
  CTessaroDoc doc;
  std::string dir;
};

// Opens the write end of a FIFO whenever a reader waits on it, so that a reader that blocked gets end
// of file and the test fails on its checks instead of hanging.
class FifoUnblocker {
 public:
  explicit FifoUnblocker(std::string path) : path_(std::move(path)), thread_([this] { Run(); }) {}
  ~FifoUnblocker() {
    stop_ = true;
    thread_.join();
  }

 private:
  void Run() {
    while (!stop_) {
      int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  std::string path_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(ProjectFile, LineBreaksInValuesNeverStartLinesOfTheirOwn) {
  Specs()["TAUDIO"].tracks[0].name = "Song\r\nJob9=TVIDEO 1";
  Make("TAUDIO");
  doc.m_pProjectType = FindProjectType("TAUDIO");
  Rebuild();
  struct Case {
    std::string description;
    std::string readBack;
  };
  const std::string plain(150, 'x');
  std::string wide;
  for (int i = 0; i < 75; ++i) wide += "\xC3\xA4";  // 150 bytes of two-byte characters
  for (const Case& c : {Case{"Notes\r\nPlugin=CDIMG", "Notes  Plugin=CDIMG"},
                        {"line\nUPCEAN=1\r", "line UPCEAN=1 "},
                        {"  padded  ", "  padded  "},
                        {"\"quoted\"", "\"quoted\""},
                        {"'single'", "'single'"},
                        {plain, plain.substr(0, 99)},
                        {wide, wide.substr(0, 98)}}) {
    doc.m_strDescription = c.description;
    const std::string path = dir + "/lines.CPJ";
    ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
    EXPECT_EQ(doc.m_strDescription, c.readBack);
    const std::string text = ReadFile(path);
    for (const char* injected : {"\r\nPlugin=CDIMG", "\r\nJob9=", "\nUPCEAN=1"})
      EXPECT_EQ(text.find(injected), std::string::npos) << injected;

    ASSERT_TRUE(doc.FileOpen(path.c_str())) << c.description;
    EXPECT_EQ(doc.m_strDescription, c.readBack);
    EXPECT_EQ(doc.m_pProjectType, FindProjectType("TAUDIO"));
    EXPECT_EQ(Ids(), std::vector<std::string>{"TAUDIO"});
    Rebuild();
  }
}

TEST_F(ProjectFile, ThousandsOfJobLinesStopAtTheTrackLimit) {
  std::string bytes = "[Tessaro Project]\r\n";
  for (int i = 1; i <= 3000; ++i) bytes += "Job" + std::to_string(i) + "=TAUDIO " + std::to_string(i) + "\r\n";
  const std::string path = Write("many.CPJ", bytes);
  ASSERT_TRUE(doc.FileOpen(path.c_str()));
  EXPECT_EQ(doc.Jobs().size(), size_t(kMaxTracks));
  EXPECT_TRUE(Shown(Text(IDS_DOC_TOO_MANY_JOBS, {"100"})));
  EXPECT_EQ(doc.GetTracks(nullptr, FALSE, 0), kMaxTracks);

  // Lines that make no job are named; past the bound of lines nothing more is read.
  messages.Clear();
  bytes = "[Tessaro Project]\r\nJob1=NOSUCH 1\r\nJob2=TAUDIO 2\r\nJob3=ISO9660 0\r\nJob4=ISO9660 0\r\n";
  ASSERT_TRUE(doc.FileOpen(Write("unknown.CPJ", bytes).c_str()));
  EXPECT_EQ(Ids(), (std::vector<std::string>{"ISO9660", "TAUDIO"}));
  EXPECT_TRUE(Shown(LoadResString(IDS_JOB_SECOND_FILESYS)));
  EXPECT_TRUE(Shown(Text(IDS_DOC_JOB_LINES_LEFT_OUT, {"\nJob1=NOSUCH 1\nJob4=ISO9660 0"})));

  messages.Clear();
  bytes = "[Tessaro Project]\r\n";
  for (int i = 1; i <= 1200; ++i) bytes += "Job" + std::to_string(i) + "=NOSUCH\r\n";
  ASSERT_TRUE(doc.FileOpen(Write("bound.CPJ", bytes).c_str()));
  EXPECT_TRUE(doc.Jobs().empty());
  EXPECT_TRUE(Shown(Text(IDS_DOC_TOO_MANY_JOBS, {"1000"})));
  ASSERT_EQ(messages.Shown().size(), 2u);
  const std::string listed = messages.Shown()[0].text;
  EXPECT_NE(listed.find("\nJob20=NOSUCH\n..."), std::string::npos) << listed;
  EXPECT_EQ(listed.find("Job21="), std::string::npos);
}

TEST_F(ProjectFile, AJobThatCannotReadItsSectionIsNamed) {
  Make("TAUDIO");
  Make("TVIDEO");
  Make("TFSOWN");
  const std::string path = dir + "/named.CPJ";
  ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
  struct Case {
    const char* failing;
    const char* line;
    CString name;
  };
  for (const Case& c : {Case{"TVIDEO", "2", "Test Video"},
                        Case{"ISO9660", "3", FindProjectType("ISO9660")->szDisplayName}}) {
    messages.Clear();
    Specs()[c.failing].loadFails = true;
    EXPECT_FALSE(doc.FileOpen(path.c_str()));
    Specs()[c.failing].loadFails = false;
    EXPECT_TRUE(Shown(path + "\n\n" + Text(IDS_DOC_JOB_NOT_READ, {c.line, c.name}))) << c.failing;
  }
}

// A project a text editor saved again as UTF-8 with a byte order mark opens with its jobs and settings.
TEST_F(ProjectFile, AByteOrderMarkIsNoPartOfTheFirstLine) {
  Make("TAUDIO");
  Make("TVIDEO");
  doc.m_strDescription = "Caf\xc3\xa9";
  const std::string path = dir + "/bom.cpj";
  ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
  const std::vector<std::string> saved = Ids();
  ASSERT_TRUE(WriteFile(path, "\xEF\xBB\xBF" + ReadFile(path)));
  messages.Clear();
  ASSERT_TRUE(doc.FileOpen(path.c_str())) << (messages.Shown().empty() ? "" : messages.Shown()[0].text);
  EXPECT_EQ(Ids(), saved);
  EXPECT_EQ(doc.m_strDescription, "Caf\xc3\xa9");
}

// A project is saved into, and opened from, a folder whose path is longer than any fixed buffer would hold
// (a few levels of CJK names, three bytes a character).
TEST_F(ProjectFile, SavedAndOpenedInAFolderOfAnyPathLength) {
  std::string deep = dir;
  for (int level = 0; level < 6; ++level) {
    deep += "/";
    for (int i = 0; i < 20; ++i) deep += "\xE6\xB7\xB1";  // 深
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  }
  ASSERT_GT(deep.size(), 300u);
  Make("TAUDIO");
  const std::string path = deep + "/long.CPJ";
  ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
  CTessaroDoc again;
  ASSERT_TRUE(again.OnOpenDocument(path.c_str()));
  EXPECT_EQ(again.Jobs().size(), 1u);
}

// A template's contents come without a name: the question before they are left names them "Untitled".
TEST_F(ProjectFile, TemplateContentsAreAskedAboutAsUntitled) {
  Make("TAUDIO");
  const std::string path = dir + "/form.CPT";
  ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
  CTessaroDoc fresh;
  fresh.FileOpen(path.c_str());
  ASSERT_EQ(fresh.Jobs().size(), 1u);
  fresh.SetModifiedFlag(TRUE);
  messages.Clear();
  messages.Answer(IDNO);
  EXPECT_TRUE(fresh.SaveModified());
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, Text(IDS_DOC_ASK_TO_SAVE, {LoadResString(IDS_DOC_UNTITLED)}));
}

TEST_F(ProjectFile, JobsLoadInTheProjectFolder) {
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
  Make("TAUDIO");
  ASSERT_TRUE(doc.OnSaveDocument((dir + "/sub/p.CPJ").c_str()));
  char saved[PATH_MAX];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  const bool opened = doc.FileOpen("sub/p.CPJ");  // a relative name, taken from where it was given
  char after[PATH_MAX];
  const std::string afterOpen = getcwd(after, sizeof after) ? after : "";
  ASSERT_EQ(chdir(saved), 0);
  ASSERT_TRUE(opened);
  ASSERT_EQ(doc.Jobs().size(), 1u);
  char project[PATH_MAX], start[PATH_MAX];
  ASSERT_NE(realpath((dir + "/sub").c_str(), project), nullptr);
  ASSERT_NE(realpath(dir.c_str(), start), nullptr);
  EXPECT_EQ(static_cast<CTestJob*>(doc.Jobs()[0])->loadFolder, project);
  EXPECT_EQ(afterOpen, start);
}

TEST_F(ProjectFile, FilesThatAreNoRegularFilesAreNeverRead) {
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  FifoUnblocker unblocker(fifo);
  GetAppSettings().m_checkLevels = TRUE;
  for (const std::string& config : {std::string("fifo"), std::string("/dev/zero"), dir}) {
    messages.Clear();
    const std::string path = Write("config.CPJ", "[Tessaro Project]\r\nConfig=" + config + "\r\nJob1=TAUDIO 1\r\n");
    ASSERT_TRUE(doc.FileOpen(path.c_str())) << config;
    const std::string named = config[0] == '/' ? config : dir + "/" + config;
    EXPECT_TRUE(Shown(Text(IDS_DOC_CONFIG_NOT_REGULAR, {named}))) << config;
    EXPECT_EQ(Ids(), std::vector<std::string>{"TAUDIO"});
  }
  // A regular one is loaded.
  Write("settings.ini", "[ISO9660]\r\nCheck Levels=0\r\n");
  ASSERT_TRUE(doc.FileOpen(Write("good.CPJ", "[Tessaro Project]\r\nConfig=settings.ini\r\n").c_str()));
  EXPECT_FALSE(GetAppSettings().m_checkLevels);

  // A project or disc image "file" that is a FIFO or a device is refused; the open project stays.
  const std::string image = dir + "/disc.q9d";
  ASSERT_EQ(mkfifo(image.c_str(), 0600), 0);
  Make("TVIDEO");
  for (const std::string& path : {fifo, image, std::string("/dev/zero")}) {
    messages.Clear();
    EXPECT_FALSE(doc.FileOpen(path.c_str())) << path;
    EXPECT_TRUE(Shown(Text(IDS_DOC_NOT_REGULAR, {path}))) << path;
    EXPECT_EQ(Ids(), std::vector<std::string>{"TVIDEO"});
  }
}

TEST_F(ProjectFile, SaveAsKeepsProjectAndTemplateExtensions) {
  Make("TAUDIO");
  struct Case {
    const char* chosen;
    const char* saved;
  };
  for (const Case& c : {Case{"a.CPJ", "a.CPJ"}, {"b.cpt", "b.cpt"}, {"c.Cpj", "c.Cpj"}, {"d", "d.CPJ"},
                        {"e.txt", "e.txt.CPJ"}, {"f.", "f.CPJ"}}) {
    host.saveAsPath = dir + "/" + c.chosen;
    ASSERT_TRUE(doc.FileSaveAs()) << c.chosen;
    EXPECT_EQ(doc.GetPathName(), dir + "/" + c.saved);
    EXPECT_EQ(access((dir + "/" + c.saved).c_str(), F_OK), 0) << c.saved;
  }
}

TEST_F(ProjectFile, DeletedJobsLeaveTheTrackTable) {
  Specs()["TAUDIO"].tracks[0].name = "Kept";
  Specs()["TVIDEO"].tracks[0].name = "Deleted";
  CCDJob* audio = Make("TAUDIO");
  CCDJob* video = Make("TVIDEO");
  CCDJob* owner = Make("TFSOWN");
  Rebuild();
  ASSERT_EQ(GetTrackTableCount(), 3);
  host.active = video;  // the project window had not let go of it yet: the rebuild leaves it alone
  doc.DeleteJob(video);
  host.active = nullptr;
  doc.DeleteJob(owner);  // its data-disc job goes with it
  ASSERT_EQ(GetTrackTableCount(), 1);
  EXPECT_EQ(GetTrackTable()[0].pJob, audio);
  const std::string path = dir + "/deleted.CPJ";
  ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
  const std::string text = ReadFile(path);
  EXPECT_NE(text.find("Track1=CD-DA Kept "), std::string::npos) << text;
  EXPECT_EQ(text.find("Track2="), std::string::npos) << text;
}

}  // namespace

namespace {

// The encoding is judged over the whole file, read in chunks: a character cut by a chunk's end is still one
// character, and a code-page byte far behind the first chunk still makes an unmarked file the code page's.
// The program's mark in the first section makes any bytes its own (a Linux name may hold them).
TEST(ProjectEncoding, AnUnmarkedFileIsUtf8OnlyWhenEveryByteOfItIs) {
  const std::string dir = testsupport::MakeTempDir("enc");
  const std::string across = dir + "/across.cpj", late = dir + "/late.cpj", copy = dir + "/copy";
  std::string text(65535, 'a');
  text += "\xe2\x82\xac";  // the euro sign across the first 64 KiB
  const std::string tail = std::string(200000, 'b') + "Caf\xe9\x80";
  ASSERT_TRUE(testsupport::WriteFile(across, text));
  EXPECT_FALSE(ini::IsWindows1252File(across.c_str()));
  ASSERT_TRUE(testsupport::WriteFile(late, text + tail));
  EXPECT_TRUE(ini::IsWindows1252File(late.c_str()));
  ASSERT_TRUE(testsupport::WriteFile(copy, "old contents that are longer than the copy"));
  ASSERT_TRUE(CopyWindows1252AsUtf8(late.c_str(), copy.c_str()));
  const std::string converted = testsupport::ReadFile(copy);
  // Read as the code page throughout: the three bytes of the euro sign are three characters there.
  EXPECT_EQ(converted.size(), 65535 + (2 + 3 + 2) + 200000 + 3 + 2 + 3);
  EXPECT_EQ(converted.substr(converted.size() - 8), "Caf\xc3\xa9\xe2\x82\xac");
  EXPECT_FALSE(ini::IsWindows1252File((dir + "/missing").c_str()));

  struct Case {
    const char* head;
    bool windows;
  } cases[] = {
      {"[Tessaro Project]\r\nEncoding=UTF-8\r\n", false},
      {"[Tessaro Project]\r\nEncoding=UTF8\r\n", false},  // the usual spellings
      {"[Tessaro Project]\r\nencoding = utf_8\r\n", false},
      {"[Tessaro Project]\r\nEncoding=65001\r\n", false},  // the code page's number
      {"[Tessaro Project]\r\nEncoding=cp65001\r\n", false},
      {"[Tessaro Project]\r\nEncoding=CP-65001\r\n", false},
      {"[Tessaro Project]\r\nEncoding=1252\r\n", true},
      {"[Tessaro Project]\r\nEncoding=UTF-16\r\n", true},
      {"\xEF\xBB\xBF[Tessaro Project]\r\n", false},  // an editor's byte order mark
      {"[Tessaro Project]\nDescription=x\n encoding = utf-8 \n", false},
      {"[Tessaro Project]\r\nEncoding=cp1252\r\n", true},
      {"Encoding=UTF-8\r\n[Tessaro Project]\r\n", true},          // before any section
      {"[Tessaro Project]\r\n[ISO9660]\r\nEncoding=UTF-8\r\n", true},  // not the first section's
  };
  for (const Case& c : cases) {
    const std::string marked = dir + "/marked.cpj";
    ASSERT_TRUE(testsupport::WriteFile(marked, c.head + tail));
    EXPECT_EQ(ini::IsWindows1252File(marked.c_str()), c.windows) << c.head;
    EXPECT_EQ(ini::IsWindows1252Text(c.head + tail), c.windows) << c.head;
  }
}

}  // namespace
