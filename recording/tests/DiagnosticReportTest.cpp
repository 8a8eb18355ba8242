#include <gtest/gtest.h>

#include <unistd.h>

#include "AppSettings.h"
#include "DiagnosticReport.h"
#include "DiagnosticReportHook.h"
#include "ResStrings.h"
#include "TestEnv.h"

namespace {

TEST(DiagnosticReport, SystemLogIsWrittenWholeOrNotAtAll) {
  SetResourceLanguage("en");
  const std::string dir = testsupport::MakeTempDir("report");
  const CString saved = GetAppSettings().m_errorReportFile;
  RegisterDiagnosticReport();
  CString failure;
  {
    ScopedReportPath swap(dir + "/ZEBINFO.LOG");
    ASSERT_TRUE(GetDiagnosticReportWriter()(failure)) << failure;
  }
  EXPECT_EQ(GetAppSettings().m_errorReportFile, saved);
  const std::string text = testsupport::ReadFile(dir + "/ZEBINFO.LOG");
  EXPECT_EQ(text.rfind("File " + dir + "/ZEBINFO.LOG created ", 0), 0u) << text;
  for (const char* section : {"\n#Track list#\n", "\n#DXLAL/DXLTC Info:#\n", "\n#Dirs#\n", "\n#System Summary#\n",
                              "\n#SCSI Config#\n", "\n#Files#\n"})
    EXPECT_NE(text.find(section), std::string::npos) << section;
  EXPECT_NE(text.find("EOF: " + dir + "/ZEBINFO.LOG\n"), std::string::npos);

  {
    ScopedReportPath swap(dir + "/no/such/folder/ZEBINFO.LOG");
    EXPECT_FALSE(GetDiagnosticReportWriter()(failure));
  }
  EXPECT_FALSE(failure.empty());
  EXPECT_NE(access((dir + "/no").c_str(), F_OK), 0);
  EXPECT_EQ(DefaultSystemLogPath("/home/u/tessaro.ERR"), "/home/u/ZEBINFO.LOG");
  EXPECT_EQ(DefaultSystemLogPath("tessaro.ERR"), "tessaro.ERR");
  GetDiagnosticReportWriter() = {};
}

}  // namespace
