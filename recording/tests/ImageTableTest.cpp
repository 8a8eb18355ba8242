// A disc image's track table is read and checked whole when the image is opened: damaged copies of a good
// image (records out of order, a track twice, overlaps, data past the end, a first entry of index 2,
// session 0, ...) are refused naming the image and the reason, and a swapped image is not read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CDJobFullImage.h"
#include "ImageTestUtil.h"
#include "MessageService.h"
#include "ResStrings.h"

using namespace imgtest;
using namespace q9d;

namespace {

// Four tracks: data with index 2, audio, audio with its pregap written, data in a second session.
std::string GoodTableImage(const std::string& dir) {
  const std::string path = dir + "/good.q9d";
  CImageFile image;
  EXPECT_TRUE(image.Create(path.c_str(), nullptr));
  DWORD index[] = {2};
  ZEB_TRACKINFO t1 = Track(TM_CDROM, 0, 4), t2 = Track(TM_CDDA, 7, 3), t3 = Track(TM_CDDA, 7, 2, TF_WRPRE),
                t4 = Track(TM_CDROM, 0, 2, TF_SESSION);
  t1.wIndexCount = 1;
  t1.pIndices = index;
  t3.dwPregap = 2;
  int n = 1;
  for (ZEB_TRACKINFO* t : {&t1, &t2, &t3, &t4}) EXPECT_TRUE(image.AddTrack(t, n++));
  const DWORD blocks[] = {4, 3, 4, 2};
  for (int k = 1; k <= 4; ++k) {
    const uint32_t size = k == 2 || k == 3 ? 2352 : 2048;
    const auto data = Pattern(size * blocks[k - 1], uint32_t(k));
    EXPECT_TRUE(image.WriteSectors(k, 0, data.data(), DWORD(data.size())));
  }
  EXPECT_TRUE(image.Finish());
  return path;
}

// Record k (in file order) of the image's table, field at.
size_t At(int record, size_t field) { return kRecordOffset + size_t(record) * kRecordBytes + field; }

std::string With8(std::string f, size_t at, uint8_t v) {
  if (at < f.size()) f.replace(at, 1, 1, char(v));
  return f;
}
std::string With32(std::string f, size_t at, uint32_t v) {
  Put32(reinterpret_cast<uint8_t*>(f.data()) + at, v);
  return f;
}
std::string With64(std::string f, size_t at, uint64_t v) {
  Put64(reinterpret_cast<uint8_t*>(f.data()) + at, v);
  return f;
}
std::string Swapped(std::string f, int a, int b) {
  std::string ra = f.substr(At(a, 0), kRecordBytes), rb = f.substr(At(b, 0), kRecordBytes);
  f.replace(At(a, 0), kRecordBytes, rb);
  f.replace(At(b, 0), kRecordBytes, ra);
  return f;
}

}  // namespace

TEST(ImageTable, DamagedTablesAreRefusedNamingTheReason) {
  SetResourceLanguage("en");
  const std::string dir = testsupport::MakeTempDir();
  const std::string goodPath = GoodTableImage(dir);
  const std::string good = testsupport::ReadFile(goodPath);
  {
    CImageFile image;
    ASSERT_TRUE(image.Open(goodPath.c_str())) << image.GetLastError();
    int tracks = 0, sessions = 0;
    image.GetDiscInfo(&tracks, &sessions, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(tracks, 4);
    EXPECT_EQ(sessions, 2);
  }
  // Records in file order: 0 track 1 index 1, 1 track 1 index 2, 2 track 2, 3 track 3 index 0, 4 track 3
  // index 1, 5 track 4.
  const auto* bytes = reinterpret_cast<const uint8_t*>(good.data());
  const uint64_t data1 = Get64(bytes + At(0, kRecDataOffset));
  const int32_t end0 = int32_t(Get32(bytes + At(0, kRecEnd))), end1 = int32_t(Get32(bytes + At(1, kRecEnd)));
  struct Case {
    const char* what;
    std::string file;
    ImageFault fault;
    const char* reason;
  };
  const Case cases[] = {
      {"tracks 2 and 3 out of order", Swapped(Swapped(good, 2, 4), 2, 3), ImageFault::kOrder,
       "Its track table lists track 2 after track 3."},
      {"track 1 again after track 2", With8(good, At(3, kRecTrack), 1), ImageFault::kRepeated,
       "Its track table lists track 1 twice."},
      {"track 2 twice in a row", With8(With8(good, At(3, kRecTrack), 2), At(3, kRecIndex), 1), ImageFault::kRepeated,
       "Its track table lists track 2 twice."},
      {"index 2 apart from index 1", With32(good, At(1, kRecStart), uint32_t(end0 + 2)), ImageFault::kBlocks,
       "The blocks of track 1 overlap others or are out of order on the disc."},
      {"track 2 over track 1", With32(good, At(2, kRecStart), uint32_t(end1)), ImageFault::kBlocks,
       "The blocks of track 2 overlap others or are out of order on the disc."},
      {"first entry of index 2", With8(good, At(0, kRecIndex), 2), ImageFault::kIndexes,
       "The index entries of track 1 are out of order (index 2)."},
      {"index 3 after index 1", With8(good, At(1, kRecIndex), 3), ImageFault::kIndexes,
       "The index entries of track 1 are out of order (index 3)."},
      {"session 0", With8(With8(good, At(0, kRecSession), 0), At(1, kRecSession), 0), ImageFault::kSessions,
       "Track 1 lies in session 0, which does not follow the sessions before it."},
      {"session 3 after 1", With8(good, At(5, kRecSession), 3), ImageFault::kSessions,
       "Track 4 lies in session 3, which does not follow the sessions before it."},
      {"data past the end", With64(good, At(2, kRecDataOffset), good.size() - 2352), ImageFault::kDataOutside,
       "The data of track 2 lies outside the file."},
      {"data of 2 over 1", With64(good, At(2, kRecDataOffset), data1 + 2048), ImageFault::kDataOverlap,
       "The data of tracks 1 and 2 overlap in the file."},
      {"sector size inside a track", With32(good, At(1, kRecSectorSize), 2352), ImageFault::kSectorSizes,
       "The sectors of track 1 are not all of one kind."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir + "/damaged.q9d";
    ASSERT_TRUE(testsupport::WriteFile(path, c.file));
    CImageFile image;
    EXPECT_FALSE(image.Open(path.c_str()));
    EXPECT_EQ(image.GetFault(), c.fault) << image.GetLastError();
    EXPECT_EQ(image.GetFaultText(), c.reason);
    // The disc image job refuses it in the window, naming the image and the reason.
    ScopedScriptedMessages messages;
    CCDJobFullImage job;
    EXPECT_FALSE(job.TakeDroppedImage(path, 0));
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_NE(messages.Shown()[0].text.find(path), CString::npos);
    EXPECT_NE(messages.Shown()[0].text.find(c.reason), CString::npos) << messages.Shown()[0].text;
    EXPECT_EQ(job.GetTracks(nullptr, 1), 0);
    EXPECT_EQ(job.PrepareBuild(0), 1u);
  }
}

// An image is noted when it is added: another file moved into its place, or a link to another image, is
// not read, by name, before the write and while it reads.
TEST(ImageTable, ASwappedImageIsRefusedByName) {
  SetResourceLanguage("en");
  const std::string dir = testsupport::MakeTempDir();
  const std::string privateImage = dir + "/private.q9d";
  ASSERT_EQ(::rename(GoodTableImage(dir).c_str(), privateImage.c_str()), 0);
  const struct timespec older[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, privateImage.c_str(), older, 0), 0);
  const std::string shared = dir + "/team.q9d", staged = dir + "/staged.q9d";
  for (bool asLink : {false, true}) {
    SCOPED_TRACE(asLink ? "link" : "file");
    ASSERT_EQ(::rename(GoodTableImage(dir).c_str(), shared.c_str()), 0);
    ScopedScriptedMessages messages;
    CCDJobFullImage job;
    ASSERT_TRUE(job.TakeDroppedImage(shared, 0));
    ASSERT_EQ(job.PrepareBuild(0), 0u);
    ZEB_TRACKINFO records[4];
    for (ZEB_TRACKINFO& r : records) InitTrackRecord(&r);
    ASSERT_EQ(job.GetTracks(records, 1), 4);
    job.Discard();
    if (asLink) {
      ASSERT_EQ(::unlink(shared.c_str()), 0);
      ASSERT_EQ(::symlink(privateImage.c_str(), shared.c_str()), 0);
    } else {
      ASSERT_EQ(::link(privateImage.c_str(), staged.c_str()), 0);
      ASSERT_EQ(::rename(staged.c_str(), shared.c_str()), 0);
    }
    EXPECT_EQ(job.FillBuffer(0, nullptr, 2048), 0u) << "read while the write runs";
    EXPECT_TRUE(job.TakeSourceReadErrors());
    EXPECT_EQ(job.PrepareBuild(0), 1u);
    ASSERT_EQ(messages.Shown().size(), 1u);
    const CString text = messages.Shown()[0].text;
    EXPECT_NE(text.find(shared), CString::npos) << text;
    EXPECT_NE(text.find("another file than the one added to the project"), CString::npos) << text;
    ::unlink(shared.c_str());
  }
}

TEST(ImageTable, AnImageReachedThroughAnotherUsersLinkNamesTheLinkAndItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "links of another user need root";
  SetResourceLanguage("en");
  const std::string dir = testsupport::MakeTempDir();
  const std::string privateImage = dir + "/private.q9d", share = dir + "/share";
  ASSERT_EQ(::rename(GoodTableImage(dir).c_str(), privateImage.c_str()), 0);
  ASSERT_EQ(::mkdir(share.c_str(), 0700), 0);
  ASSERT_EQ(::chown(share.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(share.c_str(), 0777), 0);
  const std::string shared = share + "/team.q9d";
  ASSERT_EQ(::rename(GoodTableImage(dir).c_str(), shared.c_str()), 0);
  ScopedScriptedMessages messages;
  CCDJobFullImage job;
  ASSERT_TRUE(job.TakeDroppedImage(shared, 0));
  ASSERT_EQ(::unlink(shared.c_str()), 0);
  ASSERT_EQ(::symlink(privateImage.c_str(), shared.c_str()), 0);
  ASSERT_EQ(::lchown(shared.c_str(), 65534, 65534), 0);
  EXPECT_EQ(job.PrepareBuild(0), 1u);
  ASSERT_EQ(messages.Shown().size(), 1u);
  const CString text = messages.Shown()[0].text;
  EXPECT_NE(text.find("reached through the symbolic link " + shared + " of the user "), CString::npos) << text;
}
