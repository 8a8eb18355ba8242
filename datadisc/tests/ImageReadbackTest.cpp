// A tree added from disk, linked into the formatter and written as an image, read back with isoinfo.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <string>
#include <vector>

#include "AddSources.h"
#include "TestEnv.h"
#include "RawImageWriter.h"
#include "OutsideTools.h"
#include "ToolRunner.h"
#include "TreeFixture.h"

namespace {


// Output of a program started with an argv (no shell); stderr goes with it.
std::string CaptureOut(const std::vector<std::string>& argv) { return testsupport::RunTool(argv).out; }

// Builds a small folder on disk, adds it to the tree, lays the volume out, writes it to a file and
// lets isoinfo judge the result. The order is binding: the tree and the Joliet setting come before
// the layout, and the layout before the writing. Both name trees are checked, as the ISO one has
// upper-case names with a version number and the Joliet one keeps the names as they are on disk.
TEST_F(TreeTest, ImageReadsBackWithTheTreeNames) {
  TESSARO_REQUIRE_TOOL("isoinfo");
  const std::string base = testsupport::MakeTempDir("img");
  const std::string top = base + "/Project";
  ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((top + "/Sub Folder").c_str(), 0755), 0);
  ASSERT_TRUE(testsupport::WriteFile(top + "/readme.txt", "hello"));
  // 3000 bytes need two sectors of 2048, so one file is longer than a sector.
  ASSERT_TRUE(testsupport::WriteFile(top + "/Sub Folder/Long file name.html", std::string(3000, 'x')));
  ASSERT_TRUE(testsupport::WriteFile(top + "/.secret", "s"));

  GetAppSettings().m_isoNames = 2;  // Windows NT names
  FsFindData find;
  ASSERT_TRUE(FsFindDataFromPath(top, find));
  root->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
  WORD status = 0;
  ASSERT_NE(root->AddFromSource(&find, base.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, &status, nullptr, nullptr,
                                TRUE, nullptr),
            nullptr);
  ASSERT_EQ(status, 0);

  IsoFmtEnableJoliet(1);
  IsoFmtSetFileAccess(&kRawImageCallbacks);
  ASSERT_EQ(IsoFmtLayout(), 0);
  const std::string image = base + "/out.iso";
  // The callbacks write through this shared descriptor, so it must be open before
  // IsoFmtWriteVolume runs.
  RawImageWriter::out = open(image.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(RawImageWriter::out, 0);
  // EXPECT, not ASSERT, so that the descriptor is closed even after a failed write.
  EXPECT_EQ(IsoFmtWriteVolume(1), 0);
  close(RawImageWriter::out);

  const std::string iso = CaptureOut({"isoinfo", "-l", "-i", image});
  EXPECT_NE(iso.find("README.TXT;1"), std::string::npos) << iso;
  EXPECT_NE(iso.find("/PROJECT/SUB FOLDER/"), std::string::npos) << iso;
  EXPECT_NE(iso.find("LONG FILE NAME.HTML;1"), std::string::npos) << iso;
  const std::string joliet = CaptureOut({"isoinfo", "-l", "-J", "-i", image});
  EXPECT_NE(joliet.find("/Project/Sub Folder/"), std::string::npos) << joliet;
  EXPECT_NE(joliet.find("Long file name.html"), std::string::npos) << joliet;
  EXPECT_NE(joliet.find("readme.txt"), std::string::npos) << joliet;
  // The hidden file carries the existence bit; the data reads back.
  size_t secret = iso.find(".SECRET;1");
  ASSERT_NE(secret, std::string::npos) << iso;
  // Cuts out the text between the line's start and the name, so that another file's flags cannot
  // satisfy the check.
  size_t lineStart = iso.rfind('\n', secret);
  EXPECT_NE(iso.substr(lineStart, secret - lineStart).find(" 01]"), std::string::npos) << iso;
  EXPECT_EQ(CaptureOut({"isoinfo", "-i", image, "-x", "/PROJECT/README.TXT;1"}), "hello");
}

}  // namespace
