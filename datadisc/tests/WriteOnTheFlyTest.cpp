// A data project recorded on the fly onto a simulated CD-R while some of its sources are gone, changed or
// swapped: the blanks in their place make the write end without success, and the one closing box offers the
// log.
#include <unistd.h>

#include "FSysFixture.h"
#include "FSysTextIds.h"
#include "HeldRecorder.h"
#include "RecorderJobHooks.h"
#include "RecordingJobs.h"
#include "TessaroDoc.h"
#include "WriteJob.h"
#include "WriteThread.h"

namespace {

class WriteOnTheFly : public FSysJobTest {
 protected:
  void SetUp() override {
    FSysJobTest::SetUp();
    recorder = MakeHeldRecorder(simrec::Medium::kCdR, discPath);
    ASSERT_TRUE(recorder);
    ASSERT_TRUE(ChooseOnlyRecorder(recorder));
    RegisterRecordingJobs();
    RegisterWriteWorker();
    ::mkdir((base + "/Project").c_str(), 0755);
    for (const char* name : {"one.txt", "two.txt", "three.txt"})
      ASSERT_TRUE(testsupport::WriteFile(base + "/Project/" + name, std::string(5000, name[1])));
    AddFolder("Project");
  }
  void TearDown() override {
    DeselectRecorder();
    ForgetRecorderList();
    aspi::SetBuses({});
    FSysJobTest::TearDown();
  }
  // Records the project on the fly; answers the write's result.
  int Record(DWORD options = DISCOPT_DAO | DISCOPT_CLSDSC, int copies = 1) {
    CTessaroDoc doc;
    doc.Jobs().push_back(job);
    const int result = doc.WriteDisc(options, 0, copies);
    doc.Jobs().clear();  // the fixture owns the job
    SetDataDiscJob(nullptr);
    job->Discard();  // as the document does after a write
    return result;
  }

  std::string discPath;
  std::shared_ptr<simrec::SimRecorder> recorder;
};

}  // namespace

TEST_F(WriteOnTheFly, VanishedSourcesEndWithoutSuccessAndTheClosingBoxOffersTheLog) {
  ScopedScriptedMessages messages;
  ASSERT_EQ(unlink((base + "/Project/one.txt").c_str()), 0);
  ASSERT_EQ(unlink((base + "/Project/three.txt").c_str()), 0);
  messages.Answer(IDNO);
  EXPECT_EQ(Record(), 0);
  ASSERT_EQ(messages.Shown().size(), 1u) << "one box: the closing text and the log's question";
  EXPECT_EQ(messages.Shown()[0].text, "Write process finished\n\n" + LoadResString(IDS_WR_VIEW_SOURCE_LOG));
  EXPECT_EQ(messages.Shown()[0].type & MB_TYPEMASK, UINT(MB_YESNO));
  EXPECT_EQ(messages.Shown()[0].type & MB_ICONMASK, UINT(MB_ICONEXCLAMATION));
}

TEST_F(WriteOnTheFly, ReadableSourcesEndAsASuccessWithNoLog) {
  ScopedScriptedMessages messages;
  EXPECT_EQ(Record(), 1);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "Write process completed successfully");
}

// A disc image file made while a source is gone, the question answered Ignore: the image stays (it holds
// everything else), but the write is no success and offers the log.
TEST_F(WriteOnTheFly, ImageFileWithAVanishedSourceStaysButIsNoSuccess) {
  ScopedScriptedMessages messages;
  const std::string image = base + "/data.q9d";
  SetImageFileAsker([&](CString& path, CString&) {
    path = image;
    return TRUE;
  });
  ASSERT_EQ(unlink((base + "/Project/two.txt").c_str()), 0);
  messages.Answer(IDIGNORE);  // "Error opening file"
  messages.Answer(IDNO);      // the log
  EXPECT_EQ(Record(kMakeImageFileOptions, 0), 0);
  SetImageFileAsker(nullptr);
  std::vector<std::string> texts;
  for (const MessageRequest& m : messages.Shown()) texts.push_back(m.text);
  ASSERT_EQ(messages.Shown().size(), 2u) << ::testing::PrintToString(texts);
  EXPECT_EQ(messages.Shown()[1].text, "Write process finished\n\n" + LoadResString(IDS_WR_VIEW_SOURCE_LOG));
  EXPECT_EQ(access(image.c_str(), R_OK), 0) << "the image stays";
}

// After adding, a source grew and another was swapped for a link to the user's own file: the write names
// both in the log (the first as changed since it was added), keeps the private bytes off the disc and ends
// without success, the one box offering the log.
TEST_F(WriteOnTheFly, SourcesChangedOrSwappedSinceAddedEndWithoutSuccess) {
  ScopedScriptedMessages messages;
  ASSERT_TRUE(testsupport::WriteFile(base + "/Project/one.txt", std::string(9000, 'n')));
  ASSERT_TRUE(testsupport::WriteFile(base + "/secret.key", "PRIVATE-KEY-OF-THE-USER"));
  ASSERT_EQ(unlink((base + "/Project/two.txt").c_str()), 0);
  ASSERT_EQ(symlink((base + "/secret.key").c_str(), (base + "/Project/two.txt").c_str()), 0);
  messages.Answer(IDNO);
  EXPECT_EQ(Record(), 0);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "Write process finished\n\n" + LoadResString(IDS_WR_VIEW_SOURCE_LOG));
  const std::string log = testsupport::ReadFile(job->m_sourceErrorLog);
  EXPECT_NE(log.find(LoadResString(IDS_FS_SOURCE_CHANGED) + base + "/Project/one.txt\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(base + "/Project/two.txt (" + LoadResString(IDS_FS_SOURCE_REPLACED) + ")"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("three.txt"), std::string::npos) << log;
  EXPECT_EQ(testsupport::ReadFile(discPath).find("PRIVATE-KEY"), std::string::npos);
}
