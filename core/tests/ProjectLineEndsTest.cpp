// Project files of every line end, lines the open cannot read, paths of any length, and the question before
// a project opened with losses is saved over its file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AppSettings.h"
#include "AppState.h"
#include "DocTestJobs.h"
#include "MessageService.h"
#include "ProjectFrame.h"
#include "ResStrings.h"
#include "TessaroDoc.h"
#include "TestEnv.h"

using namespace doctest;
using testsupport::MakeTempDir;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

std::string WithLineEnds(const std::string& crlf, const std::string& eol) {
  std::string out;
  for (size_t pos = 0; pos < crlf.size();) {
    const size_t end = crlf.find("\r\n", pos);
    if (end == std::string::npos) {
      out += crlf.substr(pos);
      break;
    }
    out += crlf.substr(pos, end - pos) + eol;
    pos = end + 2;
  }
  return out;
}

class ProjectLineEnds : public ::testing::Test {
 protected:
  void SetUp() override {
    SetResourceLanguage("en");
    GetAppState().startingUp = false;
    dir = MakeTempDir("ends");
  }
  CCDJob* Make(const char* id) { return CreateJob(FindProjectType(id), nullptr, nullptr, -1, 0, TRUE, JOBMODE_NEW); }
  std::vector<std::string> Ids() {
    std::vector<std::string> ids;
    for (CCDJob* j : doc.Jobs()) ids.push_back(j->GetTypeId());
    return ids;
  }
  std::vector<std::string> Data() {
    std::vector<std::string> data;
    for (CCDJob* j : doc.Jobs()) data.push_back(static_cast<CTestJob*>(j)->data);
    return data;
  }
  CString Text(UINT id, const std::vector<CString>& args) { return FormatMessageText(LoadResString(id), args); }
  bool Shown(const CString& text) {
    for (const MessageRequest& r : messages.Shown())
      if (r.text == text) return true;
    return false;
  }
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

// A project saved by an editor with LF or CR line ends (an old Mac editor), or a mix of them, opens with
// everything it holds, and a save writes all of it back.
TEST_F(ProjectLineEnds, EveryLineEndReadsTheWholeProject) {
  static_cast<CTestJob*>(Make("TAUDIO"))->data = "first";
  static_cast<CTestJob*>(Make("TVIDEO"))->data = "second";
  doc.m_strDescription = "Notes";
  doc.m_pProjectType = FindProjectType("TAUDIO");
  const std::string saved = dir + "/saved.CPJ";
  ASSERT_TRUE(doc.OnSaveDocument(saved.c_str()));
  const std::string crlf = ReadFile(saved);
  std::string mixed = WithLineEnds(crlf, "\r");
  mixed.replace(mixed.find('\r'), 1, "\n");  // the first line ends in LF, the rest in CR
  for (const std::string& bytes : {WithLineEnds(crlf, "\n"), WithLineEnds(crlf, "\r"), mixed}) {
    messages.Clear();
    const std::string path = Write("edited.CPJ", bytes);
    ASSERT_TRUE(doc.FileOpen(path.c_str()));
    EXPECT_TRUE(messages.Shown().empty()) << messages.Shown()[0].text;
    EXPECT_EQ(Ids(), (std::vector<std::string>{"TAUDIO", "TVIDEO"}));
    EXPECT_EQ(Data(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(doc.m_strDescription, "Notes");
    EXPECT_EQ(doc.m_pProjectType, FindProjectType("TAUDIO"));
    EXPECT_FALSE(doc.OpenedWithLosses());
    ASSERT_TRUE(doc.FileSave());
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_NE(ReadFile(path).find("\r\nType=TVIDEO\r\nData=second\r\n"), std::string::npos) << ReadFile(path);
  }
}

TEST(ProjectFrameLines, TheFirstLineAndTheKeysEndAtEveryLineEnd) {
  const std::string dir = MakeTempDir("frame");
  for (const char* eol : {"\r\n", "\n", "\r"}) {
    const std::string path = dir + "/f.CPJ";
    const std::string e = eol;
    ASSERT_TRUE(WriteFile(path, "[Tessaro Project]" + e + "Description=d" + e + "Job1=TAUDIO 1" + e + "Job2=TVIDEO 2"));
    ProjectFrame frame;
    ASSERT_EQ(ReadProjectFrame(path.c_str(), frame), RegularFileStatus::kOk);
    EXPECT_TRUE(frame.beginsWithSection);
    EXPECT_EQ(frame.Value("Description"), "d");
    EXPECT_EQ(frame.JobLine(1), "TAUDIO 1");
    EXPECT_EQ(frame.JobLine(2), "TVIDEO 2");
    EXPECT_TRUE(frame.unreadLines.empty());
  }
}

// A settings file named by a path of any length is loaded: the path is not cut at the length of the other
// values of the section.
TEST_F(ProjectLineEnds, ASettingsFileOfALongPathIsLoaded) {
  std::string folder = dir;
  for (int level = 0; level < 3; ++level) {
    folder += "/" + std::string(60, char('a' + level));
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  }
  ASSERT_TRUE(WriteFile(folder + "/settings.ini", "[ISO9660]\r\nCheck Levels=0\r\n"));
  // What the cut at 99 bytes would name instead: a settings file that must not be read.
  const std::string config = folder + "/settings.ini";
  ASSERT_GT(config.size(), 200u);
  for (const std::string& named : {config, config.substr(dir.size() + 1)}) {
    GetAppSettings().m_checkLevels = TRUE;
    messages.Clear();
    ASSERT_TRUE(doc.FileOpen(Write("long.CPJ", "[Tessaro Project]\r\nConfig=" + named + "\r\nJob1=TAUDIO 1\r\n").c_str()));
    EXPECT_FALSE(GetAppSettings().m_checkLevels) << named;
    EXPECT_TRUE(messages.Shown().empty());
  }
}

// Lines of the project section that cannot be read are named; what can be read is kept. A project opened
// with losses is saved over its file only after a question; another file is written without one.
TEST_F(ProjectLineEnds, AProjectOpenedWithLossesIsNotSavedOverItsFileUnasked) {
  struct Case {
    const char* name;
    std::string bytes;
    CString named;  // the message about the open's losses
  };
  const std::string head = "[Tessaro Project]\r\nDescription=kept\r\n";
  const Case cases[] = {
      {"unread.CPJ", head + "Job1=TAUDIO 1\r\nthis line is no key\r\nJob2=TVIDEO 2\r\n",
       Text(IDS_DOC_FRAME_LINES_LEFT_OUT, {"\n4: this line is no key"})},
      {"nojob.CPJ", head + "Job1=TAUDIO 1\r\nJob2=NOSUCH 2\r\nJob3=TVIDEO 3\r\n",
       Text(IDS_DOC_JOB_LINES_LEFT_OUT, {"\nJob2=NOSUCH 2"})},
  };
  for (const Case& c : cases) {
    const std::string path = Write(c.name, c.bytes);
    messages.Clear();
    ASSERT_TRUE(doc.FileOpen(path.c_str())) << c.name;
    EXPECT_TRUE(Shown(c.named)) << c.name;
    EXPECT_EQ(Ids(), (std::vector<std::string>{"TAUDIO", "TVIDEO"})) << c.name;
    EXPECT_EQ(doc.m_strDescription, "kept");
    EXPECT_TRUE(doc.OpenedWithLosses());

    // No: the file stays as it was, by Save and by Exit's question alike.
    messages.Clear();
    messages.Answer(IDNO);
    EXPECT_FALSE(doc.FileSave());
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].text, Text(IDS_DOC_SAVE_OVER_LOSSES, {path}));
    EXPECT_EQ(ReadFile(path), c.bytes);
    doc.SetModifiedFlag(TRUE);
    messages.Answer(IDYES);  // save the changes
    messages.Answer(IDNO);   // not over the file read with losses
    EXPECT_FALSE(doc.SaveModified());
    EXPECT_EQ(ReadFile(path), c.bytes);

    // Unattended, the default answer keeps the file.
    messages.Clear();
    EXPECT_FALSE(doc.OnSaveDocument(path.c_str()));
    EXPECT_EQ(ReadFile(path), c.bytes);

    // Another file, also another name of the same file, as Save As gives it.
    const std::string link = dir + "/link.CPJ";
    ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
    messages.Clear();
    EXPECT_FALSE(doc.OnSaveDocument(link.c_str()));
    EXPECT_EQ(messages.Shown().size(), 1u);
    ::unlink(link.c_str());
    messages.Clear();
    ASSERT_TRUE(doc.OnSaveDocument((dir + "/other.CPJ").c_str()));
    EXPECT_TRUE(messages.Shown().empty());

    // Yes: written, and asked no more.
    messages.Answer(IDYES);
    ASSERT_TRUE(doc.FileSave());
    EXPECT_EQ(messages.Shown().size(), 1u);
    EXPECT_NE(ReadFile(path), c.bytes);
    EXPECT_FALSE(doc.OpenedWithLosses());
    messages.Clear();
    ASSERT_TRUE(doc.FileSave());
    EXPECT_TRUE(messages.Shown().empty());
  }
}

// A failed open keeps the open project as it was, its losses too.
TEST_F(ProjectLineEnds, AFailedOpenKeepsTheLossesOfTheProjectBefore) {
  const std::string path = Write("lossy.CPJ", "[Tessaro Project]\r\nJob1=TAUDIO 1\r\nnot a key\r\n");
  ASSERT_TRUE(doc.FileOpen(path.c_str()));
  ASSERT_TRUE(doc.OpenedWithLosses());
  Specs()["TVIDEO"].loadFails = true;
  EXPECT_FALSE(doc.FileOpen(Write("fails.CPJ", "[Tessaro Project]\r\nJob1=TVIDEO 1\r\n").c_str()));
  Specs()["TVIDEO"].loadFails = false;
  EXPECT_EQ(Ids(), std::vector<std::string>{"TAUDIO"});
  EXPECT_TRUE(doc.OpenedWithLosses());
  messages.Clear();
  EXPECT_FALSE(doc.FileSave());
  EXPECT_EQ(messages.Shown().size(), 1u);
}

}  // namespace
