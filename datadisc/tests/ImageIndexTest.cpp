// The host side of the formatter's file access: the image index file byte by byte, the image data file,
// the run-out, short writes; the on-the-fly reader's handling of records.
#include <sys/stat.h>

#include <cstring>

#include "FSysFixture.h"
#include "ImageIndexFormat.h"
#include "IsoHostCallbacks.h"
#include "OnTheFlyReader.h"
#include "SourceReader.h"

namespace {

// Writes an image and its index through the host callbacks and compares both files byte by byte,
// then plays hand-made indexes back through the on-the-fly reader. The little readers here pick
// header and record fields out of a file held in a string and check no bounds, so a size check has
// to come first. WriteIndex and Rec build the reader's input in the layout that the first test
// pins down. Playback follows a fixed order: FillOnTheFlyBuffer with an index path and no buffer
// starts it, calls with a buffer take the data in record order, and a call with neither comes
// last.
uint32_t U32(const std::string& s, size_t at) { return scsc::Get32(reinterpret_cast<const uint8_t*>(s.data()) + at); }
uint16_t U16(const std::string& s, size_t at) { return scsc::Get16(reinterpret_cast<const uint8_t*>(s.data()) + at); }

class ImageIndexTest : public FSysJobTest {
 protected:
  // Puts a real file on disk first, because the entry is made from the find data of an existing
  // path. The checks are EXPECT since a fatal gtest assertion cannot stand in a function that
  // returns a value; the caller therefore tests the result for null.
  CFsFileEntry* AddFile(const char* name, const std::string& data) {
    EXPECT_TRUE(testsupport::WriteFile(base + "/" + name, data));
    FsFindData find;
    EXPECT_TRUE(FsFindDataFromPath(base + "/" + name, find));
    return static_cast<CFsFileEntry*>(job->GetRoot()->AddFromSource(
        &find, base.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, nullptr, nullptr, nullptr, FALSE, nullptr));
  }
};

TEST_F(ImageIndexTest, RecordsByteForByte) {
  CFsFileEntry* file = AddFile("data.bin", std::string(5000, 'd'));
  ASSERT_NE(file, nullptr);
  FileTreeEntry* node = file->GetIsoNode();
  // An arbitrary start that must turn up unchanged in both type-1 records below.
  node->start = 40;
  VOLREC* v = GetFSysVolume();
  v->sessionStart = 0;
  v->endBlock = 100;  // below 150 blocks: 300 blocks of run-out

  const std::string image = base + "/img.dat", index = base + "/img.idx";
  ASSERT_EQ(IsoCreateImage(image.c_str(), index.c_str()), 1);
  ASSERT_EQ(IsoOpenIndex(0x1234), 1);
  char sector[2048];
  std::memset(sector, 'S', sizeof sector);
  ASSERT_EQ(IsoWriteSector(sector, 0, 0), 1);  // the session's first block: zeros
  // Writing a sector and counting it for the index are separate calls. The two blocks counted
  // before the first file entry come out as one type-0 record of 2 * 2048 = 4096 bytes.
  IsoAddImageBlocks(0, 0, 1);
  ASSERT_EQ(IsoWriteSector(sector, 1, 0), 1);
  IsoAddImageBlocks(1, 0, 1);
  ASSERT_EQ(IsoWriteIndexEntry(node, 0, 5000), 1);
  ASSERT_EQ(IsoWriteIndexEntry(node, 0, 5000), 1);  // no image block between: no type-0 record
  std::vector<char> data(2048, 'x');
  // Only 100 bytes are handed over, yet they take a whole block: the next record starts at 6144,
  // not at 4196.
  ASSERT_EQ(IsoWriteData(data.data(), 2, 100, 0, 0), 1);
  IsoAddImageBlocks(2, 0, 1);
  ASSERT_EQ(IsoCloseIndex(), 1);
  ASSERT_EQ(IsoFinishImage(), 1);

  const std::string idx = testsupport::ReadFile(index);
  ASSERT_GE(idx.size(), 284u);
  EXPECT_EQ(idx.substr(0, 4), "scSC");
  EXPECT_EQ(U32(idx, 4), 284u);
  EXPECT_EQ(U32(idx, 8), 0x1234u);
  // The image path starts at offset 12 and ends at its first zero byte; the check after it wants
  // zeros from there to the end of the 284-byte header.
  EXPECT_EQ(std::string(idx.c_str() + 12), image);
  EXPECT_TRUE(std::all_of(idx.begin() + 12 + long(image.size()), idx.begin() + 284, [](char c) { return c == 0; }));

  const std::string path = file->GetSourcePath();
  size_t at = 284;
  // Checks one record and moves on by its length. A record of length 0 still takes 16 bytes, so
  // the walk can step over the closing one and prove that nothing follows it. The ASSERT leaves
  // only this lambda, not the test.
  auto expect = [&](uint16_t length, uint16_t type, uint32_t start, uint32_t bytes, uint32_t value) {
    SCOPED_TRACE(at);
    ASSERT_LE(at + 16, idx.size());
    EXPECT_EQ(U16(idx, at), length);
    EXPECT_EQ(U16(idx, at + 2), type);
    EXPECT_EQ(U32(idx, at + 4), start);
    EXPECT_EQ(U32(idx, at + 8), bytes);
    // Offset 12 holds a number or, in a type-1 record, the path text, so the value argument is
    // ignored for type 1. The record is 16 plus the path's length, which leaves four bytes after
    // the text for its terminator.
    if (type != 1) EXPECT_EQ(U32(idx, at + 12), value);
    else EXPECT_EQ(std::string(idx.c_str() + at + 12), path);
    at += length ? length : 16;
  };
  expect(16, 0, 0, 4096, 0);
  expect(uint16_t(16 + path.size()), 1, 40, 5000, 0);
  expect(uint16_t(16 + path.size()), 1, 40, 5000, 0);
  expect(16, 0, 0, 2048, 4096);
  // The run-out: 300 blocks * 2048 = 614400 bytes, starting behind the three blocks of data at 3 *
  // 2048 = 6144.
  expect(16, 2, 0, 614400, 6144);
  expect(0, 2, 0, 0, 6144);
  EXPECT_EQ(at, idx.size());

  // The image data file: a zero first block, the formatter's sector, 100 bytes padded, 300 zero sectors.
  const std::string img = testsupport::ReadFile(image);
  ASSERT_EQ(img.size(), (3u + 300u) * 2048u);
  EXPECT_EQ(img.substr(0, 2048), std::string(2048, '\0'));
  EXPECT_EQ(img.substr(2048, 2048), std::string(2048, 'S'));
  EXPECT_EQ(img.substr(4096, 100), std::string(100, 'x'));
  EXPECT_EQ(img.substr(4196, 1948), std::string(1948, '\0'));
}

// The threshold is tested on both sides, 149 and 150. The volume's size counts from the session
// start: 1150 - 1000 = 150 blocks get 150 more, 300 in all, while 1100 - 1000 = 100 blocks get 300
// more, 400 in all.
TEST_F(ImageIndexTest, RunOutOf150BlocksFromVolumesOf150Blocks) {
  EXPECT_EQ(RunOutBlocks(100), 300u);
  EXPECT_EQ(RunOutBlocks(149), 300u);
  EXPECT_EQ(RunOutBlocks(150), 150u);
  VOLREC* v = GetFSysVolume();
  v->sessionStart = 1000;
  v->endBlock = 1150;
  EXPECT_EQ(job->GetImageBlocks(), 300u);
  v->endBlock = 1100;
  EXPECT_EQ(job->GetImageBlocks(), 400u);
}

TEST_F(ImageIndexTest, ShortWriteAsksRetryOrCancel) {
  ScopedScriptedMessages messages;
  // On Linux /dev/full opens normally and fails each write for lack of space, so creation succeeds
  // and the error appears only at the sector.
  ASSERT_EQ(IsoCreateImage("/dev/full", (base + "/x.idx").c_str()), 1);
  // The answers are queued before the write. Retry leads to a second failing attempt and a second
  // message, and Cancel then makes the write return 0.
  messages.Answer(IDRETRY);
  messages.Answer(IDCANCEL);
  char sector[2048] = {};
  EXPECT_EQ(IsoWriteSector(sector, 5, 0), 0);
  ASSERT_EQ(messages.Shown().size(), 2u);
  EXPECT_EQ(messages.Shown()[0].text, "Write failure. Disc may be full.");
  EXPECT_EQ(messages.Shown()[0].type, UINT(MB_RETRYCANCEL | MB_ICONQUESTION));
  EXPECT_STREQ(GetImageErrorFile(), "/dev/full");
  // The failed write is not forgotten: finishing the image reports failure too.
  EXPECT_EQ(IsoFinishImage(), 0);
}

TEST_F(ImageIndexTest, UncreatableImageNamesTheFile) {
  // The parent folder does not exist, so the image cannot be created, while the index path would
  // be fine. The reported name must be the image's.
  const std::string bad = base + "/no such folder/img";
  EXPECT_EQ(IsoCreateImage(bad.c_str(), (base + "/i").c_str()), 0);
  EXPECT_EQ(GetImageErrorFile(), bad);
}

// Writes an index by hand: header, then the records.
std::string WriteIndex(const std::string& base, const std::string& image, std::vector<std::vector<uint8_t>> recs,
                       uint32_t headerSize = 284) {
  // The header is 284 bytes whatever headerSize says; that argument changes only the stored field,
  // which lets a test state a wrong size. The image path has to stay below 272 bytes to fit behind
  // offset 12 with its terminator. Each call writes the same hand.idx, so an index must be used
  // before the next one is made.
  std::string idx(284, '\0');
  auto* h = reinterpret_cast<uint8_t*>(idx.data());
  scsc::Put32(h, scsc::kMagic);
  scsc::Put32(h + 4, headerSize);
  std::memcpy(h + 12, image.data(), image.size());
  for (auto& r : recs) idx.append(reinterpret_cast<const char*>(r.data()), r.size());
  const std::string path = base + "/hand.idx";
  testsupport::WriteFile(path, idx);
  return path;
}

// Builds one record with its start left at 0. A path takes the place of the value: a path of 20
// bytes gives a record of 36, whose last four bytes stay zero and end the text.
std::vector<uint8_t> Rec(uint16_t type, uint32_t bytes, uint32_t value, const std::string& path = {}) {
  std::vector<uint8_t> r(16 + path.size(), 0);
  scsc::Put16(r.data(), uint16_t(r.size()));
  scsc::Put16(r.data() + 2, type);
  scsc::Put32(r.data() + 8, bytes);
  if (path.empty()) scsc::Put32(r.data() + 12, value);
  else std::memcpy(r.data() + 12, path.data(), path.size());
  return r;
}

TEST_F(ImageIndexTest, ReaderPadsRecordEndsAndFillsMissingSources) {
  InstallSourceReaderAccess();
  // Without this a missing source could ask the user; here it has to be filled in silently.
  GetSourceReader().SetInteractive(FALSE);
  const std::string image = base + "/img.dat", src = base + "/src.bin";
  ASSERT_TRUE(testsupport::WriteFile(image, std::string(4096, 'i')));
  ASSERT_TRUE(testsupport::WriteFile(src, std::string(1000, 's')));
  auto end = Rec(2, 0, 0);
  // A length of 0 marks the end, as in the closing record the writer produces.
  scsc::Put16(end.data(), 0);
  const std::string idx = WriteIndex(base, image,
                                     {Rec(1, 1000, 0, src), Rec(0, 4096, 0), Rec(1, 2048, 0, base + "/missing"),
                                      Rec(2, 4096, 0), Rec(9, 2048, 0), end});
  ASSERT_EQ(FillOnTheFlyBuffer(idx.c_str(), nullptr, 1), 1u);
  std::vector<char> buf(4096);
  // 4096 bytes against a record with 1000 bytes: 1000 data bytes, 1048 zeros, then 2048 from the next record.
  ASSERT_EQ(FillOnTheFlyBuffer(nullptr, buf.data(), 4096), 4096u);
  EXPECT_EQ(std::string(buf.data(), 1000), std::string(1000, 's'));
  EXPECT_EQ(std::string(buf.data() + 1000, 1048), std::string(1048, '\0'));
  EXPECT_EQ(std::string(buf.data() + 2048, 2048), std::string(2048, 'i'));
  ASSERT_EQ(FillOnTheFlyBuffer(nullptr, buf.data(), 4096), 4096u);
  EXPECT_EQ(std::string(buf.data(), 2048), std::string(2048, 'i'));
  // The missing source: marker blocks from the source reader.
  EXPECT_EQ(std::string(buf.data() + 2048, 37), kSourceReadErrorText);
  ASSERT_EQ(FillOnTheFlyBuffer(nullptr, buf.data(), 4096), 4096u);
  EXPECT_EQ(std::string(buf.data(), 4096), std::string(4096, '\0'));
  ASSERT_EQ(FillOnTheFlyBuffer(nullptr, buf.data(), 4096), 2048u);  // an unknown type: error block, then the end
  EXPECT_EQ(std::string(buf.data()), kOtfErrorBlockText);
  EXPECT_EQ(FillOnTheFlyBuffer(nullptr, nullptr, 0), 0u);
}

// An index whose records take far more than the stretch the reader reads its paths through: every source,
// its record wherever it lies against those stretches, delivers its own bytes, and a large file's second
// piece goes on from its first.
TEST_F(ImageIndexTest, ReaderTakesEveryPathOfALargeIndex) {
  InstallSourceReaderAccess();
  GetSourceReader().SetInteractive(FALSE);
  // The long folder name makes each record large, so that 800 of them are enough to pass the size
  // asserted below.
  const std::string image = base + "/img.dat", folder = base + "/" + std::string(200, 'f');
  ASSERT_TRUE(testsupport::WriteFile(image, std::string(2048, 'i')));
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  std::vector<std::vector<uint8_t>> recs;
  std::vector<std::string> sources;
  for (int i = 0; i < 800; ++i) {
    // The run of n goes through all lengths from 1 to 200, as 37 and 200 share no factor, so
    // records begin at ever different offsets. With the number the name has at most 203
    // characters, within the usual limit of 255.
    const std::string name = std::string(size_t(1 + (i * 37) % 200), 'n') + std::to_string(i);
    // The letter repeats after 26 files, but the number at the end keeps each content unique, so a
    // mixed-up path shows.
    sources.push_back(std::string(1000, char('A' + i % 26)) + std::to_string(i));
    ASSERT_TRUE(testsupport::WriteFile(folder + "/" + name, sources.back()));
    recs.push_back(Rec(1, uint32_t(sources.back().size()), 0, folder + "/" + name));
  }
  // The last source again in two pieces of one start: the second piece reads on where the first ended.
  const std::string split = folder + "/split";
  ASSERT_TRUE(testsupport::WriteFile(split, std::string(2048, 'x') + std::string(100, 'y')));
  recs.push_back(Rec(1, 2048, 0, split));
  recs.push_back(Rec(1, 100, 0, split));
  recs.push_back(Rec(0, 2048, 0));
  size_t indexBytes = 0;
  for (const auto& r : recs) indexBytes += r.size();
  // Guards the premise of the test: with fewer or shorter paths the index could fit into few
  // stretches and the test would prove little.
  ASSERT_GT(indexBytes, size_t(3 * 64 * 1024));
  ASSERT_EQ(FillOnTheFlyBuffer(WriteIndex(base, image, recs).c_str(), nullptr, 1), 1u);
  std::vector<char> block(2048);
  for (size_t i = 0; i < sources.size(); ++i) {
    // Each source has 1001 to 1003 bytes and is padded to a block, so one read of 2048 takes
    // exactly one record.
    ASSERT_EQ(FillOnTheFlyBuffer(nullptr, block.data(), 2048), 2048u) << i;
    ASSERT_EQ(std::string(block.data(), sources[i].size()), sources[i]) << i;
  }
  ASSERT_EQ(FillOnTheFlyBuffer(nullptr, block.data(), 2048), 2048u);
  EXPECT_EQ(std::string(block.data(), 2048), std::string(2048, 'x'));
  ASSERT_EQ(FillOnTheFlyBuffer(nullptr, block.data(), 2048), 2048u);
  // An x here would mean that the second piece had started again at the beginning of the file.
  EXPECT_EQ(std::string(block.data(), 100), std::string(100, 'y'));
  ASSERT_EQ(FillOnTheFlyBuffer(nullptr, block.data(), 2048), 2048u);
  EXPECT_EQ(std::string(block.data(), 2048), std::string(2048, 'i'));
  EXPECT_EQ(FillOnTheFlyBuffer(nullptr, nullptr, 0), 0u);
}

TEST_F(ImageIndexTest, ReaderRefusesBadHeaders) {
  const std::string image = base + "/img.dat";
  ASSERT_TRUE(testsupport::WriteFile(image, std::string(2048, 'i')));
  EXPECT_EQ(OpenOnTheFlyIndex((base + "/none.idx").c_str()), 1);
  // Each kind of failure has its own code: 1 for an index that is not there, 3 for a wrong size
  // field, 2 for a file shorter than the header, 7 for a missing image.
  EXPECT_EQ(OpenOnTheFlyIndex(WriteIndex(base, image, {}, 283).c_str()), 3);
  ASSERT_TRUE(testsupport::WriteFile(base + "/short.idx", std::string(4, 's')));
  EXPECT_EQ(OpenOnTheFlyIndex((base + "/short.idx").c_str()), 2);
  EXPECT_EQ(OpenOnTheFlyIndex(WriteIndex(base, base + "/gone.dat", {Rec(0, 2048, 0)}).c_str()), 7);
  // A node id that the running program does not know is a read error: the track ends short there.
  ResetIndexNodes();
  InstallSourceReaderAccess();
  ASSERT_EQ(OpenOnTheFlyIndex(WriteIndex(base, image, {Rec(0, 2048, 0), Rec(5, 2048, 77)}).c_str()), 0);
  std::vector<char> buf(4096);
  EXPECT_EQ(FillOnTheFlyBuffer(nullptr, buf.data(), 4096), 2048u);
  CloseOnTheFlyIndex();
}

TEST(SourceReader, MarkerTextWithNoFileOpen) {
  CSourceReader reader;
  // Opening a missing file still succeeds; Read then delivers the marker text, cut to the 10 bytes
  // asked for.
  ASSERT_EQ(reader.OpenFile("/nonexistent/file"), TRUE);  // not interactive: Ignore
  char buf[10];
  ASSERT_EQ(reader.Read(buf, 10), 10u);
  EXPECT_EQ(std::string(buf, 10), "SOURCE FIL");
  reader.Close();
}

}  // namespace
