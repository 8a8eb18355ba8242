#include <gtest/gtest.h>

#include "AppSettings.h"
#include "AppSettingsKeys.h"
#include "CDJob.h"
#include "DocTestJobs.h"
#include "MessageService.h"
#include "ProjectTypes.h"
#include "ResStrings.h"
#include "TessaroDoc.h"
#include "ZebRecords.h"

using namespace doctest;

namespace {

TEST(ZebRecords, HelpersAndHostInfo) {
  SetResourceLanguage("en");
  const ZEB_HOSTINFO* info = GetHostInfo();
  EXPECT_EQ(info->dwSize, 16u);
  EXPECT_TRUE(info->dwFeatures & 0x08);
  EXPECT_EQ(info->wVersion[0], 5);
  EXPECT_EQ(info->wVersion[3], 850);
  struct ModeCase {
    UINT mode;
    const char* name;
    int cdMode;
  };
  for (const ModeCase& c : {ModeCase{0, "CD-DA", 0}, {1, "CD-ROM", 1}, {2, "CD-ROM/XA", 2}, {3, "CD-XA", 2},
                            {4, "CD-i", 2}, {5, "", 0}, {0xFFFF, "", 0}}) {
    EXPECT_STREQ(GetTrackModeName(c.mode), c.name) << c.mode;
    EXPECT_EQ(GetCdMode(c.mode), c.cdMode) << c.mode;
  }
  // Mode 2 Form 2 user data is 2324 bytes, as its text says.
  const DWORD sizes[] = {2048, 2056, 2324, 2332, 2336, 2340, 2352, 2352, 2352, 2352};
  for (UINT m = 0; m < 10; ++m) EXPECT_EQ(GetDataModeBlockSize(m), sizes[m]) << m;
  EXPECT_EQ(GetDataModeBlockSize(10), 0u);
  EXPECT_EQ(GetDataModeName(2), "2324 - Mode 2 Form 2 Data");
  EXPECT_EQ(GetDataModeName(6), "2352 - Audio data, MSB first");
  EXPECT_EQ(GetDataModeName(8), "2352 - full sector unscrambled ");
  EXPECT_EQ(GetDataModeName(11), "unknown");
  ZEB_TRACKINFO r;
  InitTrackRecord(&r);
  EXPECT_EQ(r.wSize, sizeof(ZEB_TRACKINFO));
  EXPECT_EQ(r.pJob, nullptr);
}

TEST(ProjectTypes, BuiltInListAndLookups) {
  AppSettingKeys();  // outlives the settings object that the New Project list reads
  GetAppSettings();
  std::vector<std::string> ids;
  for (ZEB_PLUGINFO* p = GetProjectTypeList(); p; p = p->pNext) ids.push_back(p->szTypeId);
  EXPECT_EQ(ids, (std::vector<std::string>{"ISO9660", "ISO9660MS", "ISOUDF", "HYBRID", "BOOT", "VLLAP", "CDIMG",
                                           "RAW"}));
  EXPECT_EQ(FindProjectType("iso9660ms")->wTypeCode, 17);
  EXPECT_EQ(FindProjectTypeByCode(23), FindProjectType("CDIMG"));
  EXPECT_EQ(FindProjectType("CDIMG")->dwFlags, 0x1200000Bu);
  EXPECT_EQ(FindProjectType("RAW")->dwCombination, 0x3u);
  ZEB_PLUGINFO* raw = FindProjectType("RAW");
  raw->bEnabled = 0;
  EXPECT_EQ(FindProjectType("RAW"), nullptr);
  raw->bEnabled = 1;
  ZEB_PLUGINFO* list = BuildNewProjectList(GetProjectTypeList());
  EXPECT_TRUE(list->dwFlags & PIF_HOSTCOPY);
  EXPECT_STREQ(list->pszDescription, GetProjectTypeList()->pszDescription);
  EXPECT_NE(list->pszDescription, GetProjectTypeList()->pszDescription);
  FreeTypeList(list);
}

class JobModel : public ::testing::Test {
 protected:
  TestTypes types;
  TestHost host;
  ScopedScriptedMessages messages;
  CTessaroDoc doc;

  CCDJob* Make(const char* id, int position = -1, int trackPosition = 0, int mode = JOBMODE_NEW) {
    return CreateJob(FindProjectType(id), nullptr, nullptr, position, trackPosition, TRUE, mode);
  }
  std::vector<std::string> Order() {
    std::vector<std::string> ids;
    for (CCDJob* j : doc.Jobs()) ids.push_back(j->GetTypeId());
    return ids;
  }
  UINT LastMessageId() {
    auto shown = messages.Shown();
    if (shown.empty()) return 0;
    for (UINT id : {381u, 382u, 383u, 384u, 555u})
      if (shown.back().text == LoadResString(id)) return id;
    return 1;
  }
};

TEST_F(JobModel, JobLinesMakeJobsWithSavedNumbers) {
  struct Case {
    const char* text;
    bool made;
    int saved;
  };
  for (const Case& c : {Case{"TAUDIO 7", true, 7}, {"taudio", true, 0}, {"TAUDIO abc", true, 0},
                        {" TAUDIO 7", false, 0}, {"NOSUCH 1", false, 0}, {"", false, 0}}) {
    CCDJob* job = CreateJobFromText(c.text, nullptr, nullptr, -1, 0, JOBMODE_OPEN);
    EXPECT_EQ(job != nullptr, c.made) << c.text;
    if (job) {
      EXPECT_EQ(job->m_nSavedNumber, c.saved) << c.text;
      EXPECT_EQ(static_cast<CTestJob*>(job)->initMode, JOBMODE_OPEN);
    }
  }
}

TEST_F(JobModel, CreationSetsTypeImageModifiedAndNotifies) {
  CCDJob* job = Make("TAUDIO", -1, 0, JOBMODE_INSERT_DROP);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->m_pTypeInfo, FindProjectType("TAUDIO"));
  EXPECT_EQ(job->m_nImageIndex, 2);
  EXPECT_EQ(job->m_strName, "Untitled");
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(static_cast<CTestJob*>(job)->notifies, std::vector<int>{508});
  // Code 17 makes a data-disc job that appends a session, and it becomes the project's data-disc job.
  CCDJob* ms = Make("ISO9660MS");
  ASSERT_NE(ms, nullptr);
  EXPECT_TRUE(static_cast<CTestJob*>(ms)->appendSession);
  EXPECT_EQ(GetDataDiscJob(), ms);
  // A job that answers 0 tracks still gets one record, in the count and in the track table.
  Specs()["TVIDEO"].countAnswer = 0;
  Specs()["TVIDEO"].fillAnswer = 0;
  CCDJob* silent = Make("TVIDEO");
  ASSERT_NE(silent, nullptr);
  const int count = doc.GetTracks(nullptr, FALSE, 0);
  ASSERT_GT(count, 1);
  ZEB_TRACKINFO* table = nullptr;
  EXPECT_EQ(doc.GetTracks(&table, FALSE, 0), count);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(silent->m_nTrackCount, 1);
  EXPECT_EQ(silent->m_pFirstTrack, &table[count - 1]);
  EXPECT_EQ(table[count - 1].pJob, silent);
  EXPECT_EQ(table[count].pJob, nullptr);
  EXPECT_NE(table[count - 2].pJob, silent);
}

TEST_F(JobModel, RefusedCreationLeavesDocumentAsItWas) {
  ASSERT_NE(Make("TFIRST"), nullptr);
  ASSERT_NE(Make("TLAST"), nullptr);
  CCDJob* owner = Make("TFSOWN");
  ASSERT_NE(owner, nullptr);
  CCDJob* dataDisc = GetDataDiscJob();
  ASSERT_NE(dataDisc, nullptr);
  EXPECT_EQ(dataDisc->m_pFSOwner, owner);
  const CCDJob* first = doc.m_pFirstJob;
  const CCDJob* last = doc.m_pLastJob;
  const int live = LiveJobs();
  const auto order = Order();

  struct Case {
    const char* id;
    UINT message;
  };
  // A second data-disc job is refused before it is made: making one takes over the first one's state.
  for (const Case& c : {Case{"TFSOWN", 381}, {"TFIRST", 382}, {"TLAST", 383}, {"TONLY", 382}, {"ISO9660", 381},
                        {"BOOT", 381}}) {
    messages.Clear();
    const int made = MadeJobs();
    EXPECT_EQ(Make(c.id), nullptr) << c.id;
    if (IsDataDiscTypeCode(FindProjectType(c.id)->wTypeCode)) {
      EXPECT_EQ(MadeJobs(), made) << c.id;
    }
    EXPECT_EQ(LastMessageId(), c.message) << c.id;
    EXPECT_EQ(Order(), order);
    EXPECT_EQ(doc.m_pFirstJob, first);
    EXPECT_EQ(doc.m_pLastJob, last);
    EXPECT_EQ(GetDataDiscJob(), dataDisc);
    EXPECT_EQ(LiveJobs(), live) << c.id;
  }
  Specs()["TAUDIO"].initFails = true;
  EXPECT_EQ(Make("TAUDIO"), nullptr);
  EXPECT_EQ(LiveJobs(), live);
}

TEST_F(JobModel, FirstAndLastOnlyJobAndFileSystemJobFailure) {
  // A job that must be first and last: refused in a project with jobs (555), first/last restored.
  ASSERT_NE(Make("TAUDIO"), nullptr);
  EXPECT_EQ(Make("TONLY"), nullptr);
  EXPECT_EQ(LastMessageId(), 555u);
  EXPECT_EQ(doc.m_pFirstJob, nullptr);
  EXPECT_EQ(doc.m_pLastJob, nullptr);
  doc.DeleteJob(doc.Jobs().front());
  EXPECT_NE(Make("TONLY"), nullptr);
  doc.DeleteContents();
  // The data-disc job for a file-system track cannot be made: 384, nothing is left behind.
  const int live = LiveJobs();
  Specs()["ISO9660"].initFails = true;
  EXPECT_EQ(Make("TFSOWN"), nullptr);
  EXPECT_EQ(LastMessageId(), 384u);
  EXPECT_EQ(GetDataDiscJob(), nullptr);
  EXPECT_EQ(LiveJobs(), live);
  EXPECT_TRUE(doc.Jobs().empty());
}

TEST_F(JobModel, PlacementRules) {
  Make("TAUDIO");
  Make("TLAST");
  Make("TVIDEO");  // before the last job
  EXPECT_EQ(Order(), (std::vector<std::string>{"TAUDIO", "TVIDEO", "TLAST"}));
  Make("TFIRST");  // to the head
  EXPECT_EQ(Order(), (std::vector<std::string>{"TFIRST", "TAUDIO", "TVIDEO", "TLAST"}));
  Make("TVIDEO", 0);  // position 0 is the first job: after it
  EXPECT_EQ(Order(), (std::vector<std::string>{"TFIRST", "TVIDEO", "TAUDIO", "TVIDEO", "TLAST"}));
  Make("TAUDIO", 2);
  EXPECT_EQ(Order(), (std::vector<std::string>{"TFIRST", "TVIDEO", "TAUDIO", "TAUDIO", "TVIDEO", "TLAST"}));
}

TEST_F(JobModel, DeletingTheOwnerDeletesItsFileSystemJob) {
  CCDJob* owner = Make("TFSOWN");
  ASSERT_NE(GetDataDiscJob(), nullptr);
  const int live = LiveJobs();
  EXPECT_EQ(doc.DeleteJob(owner), 1);
  EXPECT_EQ(GetDataDiscJob(), nullptr);
  EXPECT_EQ(LiveJobs(), live - 2);
}

TEST_F(JobModel, ProjectTypeCombinations) {
  ZEB_PLUGINFO* iso = FindProjectType("ISO9660");
  ZEB_PLUGINFO* ms = FindProjectType("ISO9660MS");
  ZEB_PLUGINFO* excl = FindProjectType("TEXCL");
  EXPECT_TRUE(doc.CanAddProjectType(ms));
  Make("ISO9660");
  EXPECT_FALSE(doc.CanAddProjectType(ms));   // not onto a project with jobs
  EXPECT_FALSE(doc.CanAddProjectType(iso));  // a data disc is present, only one allowed
  EXPECT_TRUE(IsProjectTypePresent(FindProjectType("BOOT")));
  EXPECT_TRUE(doc.CanAddProjectType(FindProjectType("TAUDIO")));
  EXPECT_FALSE(doc.CanAddProjectType(excl));  // exclusive type with another type id
  doc.DeleteContents();
  Make("TEXCL");
  EXPECT_TRUE(doc.CanAddProjectType(excl));
  EXPECT_FALSE(doc.CanAddProjectType(FindProjectType("TAUDIO")));
  struct MaskCase {
    WORD code;
    DWORD mask;
  };
  ZEB_PLUGINFO t{};
  for (const MaskCase& c : {MaskCase{3, 1}, {25, 1}, {9, 0x800}, {23, 0x800}, {10, 0x1000}, {1, 0}}) {
    t.wTypeCode = c.code;
    EXPECT_EQ(GetTypeWriteMask(&t), c.mask) << c.code;
  }
  EXPECT_EQ(GetTypeWriteMask(nullptr), 0u);
  SetResourceLanguage("en");
  EXPECT_STREQ(GetMediaTypeName(0), "CD-R");
  EXPECT_STREQ(GetMediaTypeName(11), "DVD+R");
  EXPECT_STREQ(GetMediaTypeName(12), "unknown");
  EXPECT_STREQ(GetMediaTypeName(-1), "unknown");
}

}  // namespace
