// The track of a UDF bridge volume, as the job streams it with its run-out, is a clean UDF volume.
#include "FSysFixture.h"

TEST_F(FSysJobTest, UdfTrackWithItsRunOutPassesUdfinfo) {
  if (access("/usr/bin/udfinfo", X_OK) != 0) GTEST_SKIP() << "udfinfo is not installed";
  GetAppSettings().m_generateUdf = TRUE;
  job->New();
  ASSERT_TRUE(testsupport::WriteFile(base + "/one.txt", std::string(5000, 'x')));
  FsFindData find;
  ASSERT_TRUE(FsFindDataFromPath(base + "/one.txt", find));
  ASSERT_NE(job->GetRoot()->AddFromSource(&find, base.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, nullptr, nullptr,
                                          nullptr, FALSE, nullptr),
            nullptr);
  const std::string iso = BuildAndStream();
  int status = -1;
  const std::string out = Capture({"udfinfo", iso}, &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out.find("Warning"), std::string::npos) << out;
  EXPECT_NE(out.find("numfiles=1"), std::string::npos) << out;
}
