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
#include "ToolRunner.h"
#include "TreeFixture.h"

namespace {

// Raw-mode image writer: every block goes to the file at block * 2048; file data is read from the entry's
// source file.
struct ImageWriter {
  static inline int out = -1;
  static inline int src = -1;

  static int WriteSector(const void* sector, DWORD block, DWORD) {
    return pwrite(out, sector, 2048, off_t(block) * 2048) == 2048 ? 1 : 0;
  }
  static int WriteData(void* buffer, DWORD block, DWORD bytes, DWORD, DWORD) {
    size_t padded = (size_t(bytes) + 2047) / 2048 * 2048;
    std::fill(static_cast<char*>(buffer) + bytes, static_cast<char*>(buffer) + padded, 0);
    return pwrite(out, buffer, padded, off_t(block) * 2048) == ssize_t(padded) ? 1 : 0;
  }
  static int OpenSource(FileTreeEntry* node) {
    auto* entry = static_cast<CFsFileEntry*>(static_cast<CFsEntry*>(node->dataOwner));
    src = open(entry->GetSourcePath().c_str(), O_RDONLY | O_CLOEXEC);
    return src >= 0 ? 1 : 0;
  }
  static int CloseSource() {
    if (src >= 0) close(src);
    src = -1;
    return 1;
  }
  static DWORD ReadSource(char* buffer, DWORD bytes) {
    DWORD got = 0;
    while (got < bytes) {
      ssize_t k = read(src, buffer + got, bytes - got);
      if (k <= 0) break;
      got += DWORD(k);
    }
    return got;
  }
  static int AddImageBlocks(DWORD, DWORD, DWORD) { return 1; }
  static int WriteIndexEntry(FileTreeEntry*, DWORD, DWORD) { return 0; }
  static int OpenIndex(DWORD) { return 1; }
  static int Done() { return 1; }
  static int Progress(short) { return 1; }
  static int CreateImage(const char*, const char*) { return 1; }
  static int AppendIndexRecord(const WORD*) { return 1; }
};

const IsoCallbacks kWriter = {ImageWriter::WriteSector, ImageWriter::WriteData,      ImageWriter::OpenSource,
                              ImageWriter::CloseSource, ImageWriter::ReadSource,     ImageWriter::AddImageBlocks,
                              ImageWriter::WriteIndexEntry, ImageWriter::OpenIndex, ImageWriter::Done,
                              ImageWriter::Progress,    ImageWriter::CreateImage,    ImageWriter::Done,
                              ImageWriter::AppendIndexRecord};

// Output of a program started with an argv (no shell); stderr goes with it.
std::string Capture(const std::vector<std::string>& argv) { return testsupport::RunTool(argv).out; }

TEST_F(TreeTest, ImageReadsBackWithTheTreeNames) {
  if (access("/usr/bin/isoinfo", X_OK) != 0) GTEST_SKIP() << "isoinfo is not installed";
  const std::string base = testsupport::MakeTempDir("img");
  const std::string top = base + "/Project";
  ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((top + "/Sub Folder").c_str(), 0755), 0);
  ASSERT_TRUE(testsupport::WriteFile(top + "/readme.txt", "hello"));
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
  IsoFmtSetFileAccess(&kWriter);
  ASSERT_EQ(IsoFmtLayout(), 0);
  const std::string image = base + "/out.iso";
  ImageWriter::out = open(image.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(ImageWriter::out, 0);
  EXPECT_EQ(IsoFmtWriteVolume(1), 0);
  close(ImageWriter::out);

  const std::string iso = Capture({"isoinfo", "-l", "-i", image});
  EXPECT_NE(iso.find("README.TXT;1"), std::string::npos) << iso;
  EXPECT_NE(iso.find("/PROJECT/SUB FOLDER/"), std::string::npos) << iso;
  EXPECT_NE(iso.find("LONG FILE NAME.HTML;1"), std::string::npos) << iso;
  const std::string joliet = Capture({"isoinfo", "-l", "-J", "-i", image});
  EXPECT_NE(joliet.find("/Project/Sub Folder/"), std::string::npos) << joliet;
  EXPECT_NE(joliet.find("Long file name.html"), std::string::npos) << joliet;
  EXPECT_NE(joliet.find("readme.txt"), std::string::npos) << joliet;
  // The hidden file carries the existence bit; the data reads back.
  size_t secret = iso.find(".SECRET;1");
  ASSERT_NE(secret, std::string::npos) << iso;
  size_t lineStart = iso.rfind('\n', secret);
  EXPECT_NE(iso.substr(lineStart, secret - lineStart).find(" 01]"), std::string::npos) << iso;
  EXPECT_EQ(Capture({"isoinfo", "-i", image, "-x", "/PROJECT/README.TXT;1"}), "hello");
}

}  // namespace
