// "Make Disc Image File" from a data project: the data track taken back out of the disc image is an ISO
// 9660 file system that isoinfo and osirrox read.
#include "FSysFixture.h"
#include "AppSettings.h"
#include "ImageFile.h"
#include "TessaroDoc.h"
#include "WriteJob.h"
#include "WriteThread.h"

TEST_F(FSysJobTest, DataProjectBecomesADiscImageThatOutsideToolsRead) {
  // Both tools are looked for before anything is set up, so a machine without them reports a
  // skipped test instead of a failed one.
  if (access("/usr/bin/isoinfo", X_OK) != 0) GTEST_SKIP() << "isoinfo absent";
  if (access("/usr/bin/osirrox", X_OK) != 0) GTEST_SKIP() << "osirrox absent";
  ScopedScriptedMessages messages;
  ::mkdir((base + "/Project").c_str(), 0755);
  const std::string text = "A file on the data disc.\n";
  ASSERT_TRUE(testsupport::WriteFile(base + "/Project/readme.txt", text));
  std::string big(300000, '\0');
  // The pattern repeats every 251 bytes, which does not divide 2048, so each sector starts 40
  // places further on than the one before. Byte 0 is 0 and byte 2048 is 220, and sectors that were
  // swapped, lost or doubled show up in the comparison below.
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 131 % 251);
  ASSERT_TRUE(testsupport::WriteFile(base + "/Project/big.bin", big));
  AddFolder("Project");

  RegisterWriteWorker();
  const std::string image = base + "/data.q9d";
  // The asker answers in place of the user: TRUE accepts the path it filled in. It holds image by
  // reference, so it is taken out again before the test returns.
  SetImageFileAsker([&](CString& path, CString&) {
    path = image;
    return TRUE;
  });
  {
    CTessaroDoc doc;
    doc.Jobs().push_back(job);
    EXPECT_EQ(doc.WriteDisc(kMakeImageFileOptions, 0, 0), 1);
    doc.Jobs().clear();  // the fixture owns the job
    SetDataDiscJob(nullptr);
  }
  SetImageFileAsker(nullptr);
  // An ASSERT, as the next line indexes the first message and must not run on an empty list.
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "Write process completed successfully");

  CImageFile q9d;
  ASSERT_TRUE(q9d.Open(image.c_str()));
  // The last sector is inclusive, hence the + 1 in the size: sectors 0 to 9 make 10 * 2048 = 20480
  // bytes.
  int start = 0, end = -1;
  ASSERT_TRUE(q9d.GetTrackInfo(1, &start, &end, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, 0));
  std::string track(size_t(end - start + 1) * 2048, '\0');
  ASSERT_TRUE(q9d.ReadSectors(1, 0, track.data(), DWORD(track.size())));
  const std::string iso = base + "/track.iso";
  ASSERT_TRUE(testsupport::WriteFile(iso, track));

  // With -J isoinfo goes by the Joliet names, which keep the lower case of the sources. The ";1"
  // is the file version that isoinfo shows as part of the name.
  EXPECT_EQ(Capture({"isoinfo", "-J", "-i", iso, "-x", "/Project/readme.txt;1"}), text);
  int status = -1;
  // The status starts at -1, so a command that never reported one cannot pass for a success.
  const std::string out = Capture({"osirrox", "-indev", iso, "-extract", "/Project", base + "/back"}, &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(testsupport::ReadFile(base + "/back/big.bin"), big);
  EXPECT_EQ(testsupport::ReadFile(base + "/back/readme.txt"), text);
}

// With track files asked for, the data track is built into "TRACK01.ISO" in the image folder.
TEST_F(FSysJobTest, DataProjectBecomesATrackFileThatIsoinfoReads) {
  if (access("/usr/bin/isoinfo", X_OK) != 0) GTEST_SKIP() << "isoinfo absent";
  ScopedScriptedMessages messages;
  ::mkdir((base + "/Project").c_str(), 0755);
  const std::string text = "A file on the data disc.\n";
  ASSERT_TRUE(testsupport::WriteFile(base + "/Project/readme.txt", text));
  AddFolder("Project");
  const std::string images = base + "/images";
  ::mkdir(images.c_str(), 0755);
  // The image folder must be set before WriteDisc, since no asker is installed here and the track
  // file is looked for in this folder afterwards.
  GetAppSettings().m_imageFolder = images;
  GetAppSettings().m_generateProject = FALSE;
  RegisterWriteWorker();
  {
    CTessaroDoc doc;
    doc.Jobs().push_back(job);
    EXPECT_EQ(doc.WriteDisc(DISCOPT_IMGONLY | DISCOPT_NOOTF | DISCOPT_DAO, 0, 0), 1);
    doc.Jobs().clear();  // the fixture owns the job
    SetDataDiscJob(nullptr);
  }
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "Write process completed successfully");
  EXPECT_EQ(Capture({"isoinfo", "-J", "-i", images + "/TRACK01.ISO", "-x", "/Project/readme.txt;1"}), text);
}
