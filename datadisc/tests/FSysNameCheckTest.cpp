// "Check Filenames" reaches the formatter: a name that breaks the identifier syntax is a violation of the
// job's layout while the setting is on, and none once it is off.
#include "FSysFixture.h"

TEST_F(FSysJobTest, CheckFilenamesSettingReachesTheLayout) {
  ASSERT_TRUE(testsupport::WriteFile(base + "/one.txt", "one"));
  for (BOOL check : {TRUE, FALSE}) {
    SCOPED_TRACE(check ? "Check Filenames on" : "Check Filenames off");
    GetAppSettings().m_checkFilenames = check;
    job->New();
    FsFindData find;
    ASSERT_TRUE(FsFindDataFromPath(base + "/one.txt", find));
    CFsEntry* entry = job->GetRoot()->AddFromSource(&find, base.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, nullptr,
                                                    nullptr, nullptr, FALSE, nullptr);
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->SetName("ONE;X.TXT", FALSE));  // kept by an Ignore in the Conflict dialog
    const int code = job->ComputeLayout();
    VIOLATION* list = GetFSysViolations();
    ASSERT_NE(list, nullptr);
    if (check) {
      EXPECT_NE(code, 0);
      ASSERT_NE(list->next, nullptr);
      EXPECT_EQ(list->next->code, DWORD(ISOV_NAME));
      EXPECT_EQ(list->next->node, entry->GetIsoNode());
    } else {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(list->next, nullptr);
    }
  }
}
