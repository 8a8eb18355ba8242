// The reader against volumes that hfsutils made and reads back: listings, lookups, the compact copy, the
// partition map of a hybrid disc, and damaged volumes that must be refused.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "HfsFixture.h"
#include "hfsvol.h"

namespace {

#define REQUIRE_HFSUTILS() \
  if (!HaveHfsutils()) GTEST_SKIP() << "hfsutils (hformat, hcopy) not installed"

// Byte 0 of a Pascal string is its length; the text has no terminator to rely on.
std::string PName(const BYTE* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// The highest byte comes first: 0x54455854 gives "TEXT", the form in which hls prints types.
std::string Code(DWORD v) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) s[i] = char(v >> (24 - 8 * i));
  return s;
}

// Every entry below a folder, by index, as "path" -> facts; also checks that each name is found by lookup.
void ListTree(short ref, DWORD folder, const std::string& prefix, std::map<std::string, HfsEntryFacts>& out) {
  // The loop has no limit of its own and ends at HFS_NOT_FOUND; any other error fails the test. An
  // ASSERT leaves only the current level of the recursion.
  for (short i = 1;; ++i) {
    BYTE name[32] = {};
    HFS_CATINFO info;
    info.vRefNum = ref;
    info.dirId = folder;
    info.index = i;
    info.name = name;
    const int rc = Q9volGetCatInfo(&info);
    if (rc == HFS_NOT_FOUND) break;
    ASSERT_EQ(rc, HFS_OK) << prefix << " index " << i;
    const std::string path = prefix + PName(name);
    HfsEntryFacts facts;
    facts.folder = (info.attributes & kHfsAttrFolder) != 0;
    // For a folder these fields keep their defaults, as they do in ListWithHls, so the two maps
    // can be compared field by field.
    if (!facts.folder) {
      facts.typeCreator = Code(info.fileType) + "/" + Code(info.fileCreator);
      facts.rsrc = info.rsrcLogicalLength;
      facts.data = info.dataLogicalLength;
    }
    out[path] = facts;
    // index stays 0, which selects the lookup by name within dirId.
    HFS_CATINFO byName;
    byName.vRefNum = ref;
    byName.dirId = folder;
    // A copy, so the listed name is kept as it was. Only a to z are changed: "ReadMe" is looked up
    // as "README", and an accented byte such as 0x8A stays the same.
    BYTE wanted[32] = {};
    std::memcpy(wanted, name, 32);
    for (int k = 1; k <= wanted[0]; ++k)  // looked up in the other case
      if (wanted[k] >= 'a' && wanted[k] <= 'z') wanted[k] = BYTE(wanted[k] - 32);
    byName.name = wanted;
    ASSERT_EQ(Q9volGetCatInfo(&byName), HFS_OK) << path;
    // The same file number or folder id shows that the lookup reached the listed entry and not
    // merely some entry.
    EXPECT_EQ(byName.dirId, info.dirId) << path;
    if (facts.folder) ListTree(ref, info.dirId, path + ":", out);
  }
}

// Equal sizes plus every wanted path found means that neither side has an extra entry.
void ExpectSameTree(const std::map<std::string, HfsEntryFacts>& want,
                    const std::map<std::string, HfsEntryFacts>& got) {
  ASSERT_EQ(want.size(), got.size());
  for (const auto& [path, w] : want) {
    auto it = got.find(path);
    ASSERT_NE(it, got.end()) << path;
    EXPECT_EQ(w.folder, it->second.folder) << path;
    EXPECT_EQ(w.typeCreator, it->second.typeCreator) << path;
    EXPECT_EQ(w.rsrc, it->second.rsrc) << path;
    EXPECT_EQ(w.data, it->second.data) << path;
  }
}

// Ties the mount to a scope. rc stays -1 when the file cannot be opened, so tests check it before
// they use ref.
struct Mounted {
  std::FILE* file = nullptr;
  short ref = 0;
  int rc = -1;
  Mounted(const std::string& path, DWORD start = 0) {
    file = std::fopen(path.c_str(), "r+b");
    rc = file ? Q9volMountFile(file, start, &ref) : -1;
  }
  ~Mounted() {
    // Only a successful mount is undone, and before the stream it was given is closed.
    if (rc == HFS_OK) Q9volUnmount(ref);
    if (file) std::fclose(file);
  }
};

class HfsVolumeTest : public ::testing::Test {
 protected:
  void SetUp() override { Q9volInit(); }
  HfsScratch s_;
};

TEST_F(HfsVolumeTest, ListsAndFindsWhatHlsShows) {
  REQUIRE_HFSUTILS();
  ASSERT_TRUE(MakeRichVolume(s_, "rich.img", nullptr));
  const auto want = s_.ListWithHls("rich.img");
  // The fixture makes 40 files and 6 folders, 46 entries. The check also catches a failed hls run,
  // which yields an empty map that would otherwise be compared.
  ASSERT_GT(want.size(), 40u);
  Mounted m(s_.Path("rich.img"));
  ASSERT_EQ(m.rc, HFS_OK);
  BYTE header[512];
  DWORD n = sizeof header;
  ASSERT_EQ(Q9volRead(m.ref, HFS_AREA_EXTENTS, &n, 0, header), HFS_OK);
  // After the 14-byte node descriptor, the header record holds the leaf record count at bytes 6 to
  // 9; this is its lowest byte. Without a record in that tree, the test would never leave a fork's
  // first three extents.
  ASSERT_GT(header[14 + 6 + 3], 0) << "the fixture's big file should need the extents overflow tree";
  std::map<std::string, HfsEntryFacts> got;
  ListTree(m.ref, kHfsRootFolderId, "", got);
  ExpectSameTree(want, got);
  // Past the last entry, and a name that is not there.
  HFS_CATINFO info;
  // index is left at 0, so this is the lookup of a single name.
  info.vRefNum = m.ref;
  info.dirId = kHfsRootFolderId;
  BYTE missing[32];
  CStrToPStr(missing, "Nothing");
  info.name = missing;
  EXPECT_EQ(Q9volGetCatInfo(&info), HFS_NOT_FOUND);
  // The code is also stored in the block itself.
  EXPECT_EQ(info.result, HFS_NOT_FOUND);
}

// The copy is checked twice: first its tree against the source, as hls lists both, then the bytes
// of each fork, extracted with hcopy.
TEST_F(HfsVolumeTest, CompactCopyMountsInHfsutilsWithEveryForkIntact) {
  REQUIRE_HFSUTILS();
  std::map<std::string, std::string> contents;
  ASSERT_TRUE(MakeRichVolume(s_, "rich.img", &contents));
  {
    Mounted m(s_.Path("rich.img"));
    ASSERT_EQ(m.rc, HFS_OK);
    ULONGLONG size = 0;
    DWORD alloc = 0;
    // Asking for a CD size gives allocation blocks of 2048 bytes; the same value is then handed to
    // the copy.
    ASSERT_EQ(Q9volGetImageSize(m.ref, &size, TRUE, &alloc), HFS_OK);
    EXPECT_EQ(alloc, 2048u);
    std::FILE* out = std::fopen(s_.Path("copy.img").c_str(), "w+b");
    ASSERT_NE(out, nullptr);
    int lastPercent = -1;
    // The progress parameter is a plain function pointer, which only a lambda without captures
    // converts to. A static pointer can be used without capturing it, and it is set again on each
    // run.
    static int* seen;
    seen = &lastPercent;
    const int rc = Q9volCopyToFile(m.ref, &size, alloc, out, [](int percent) -> BOOL {
      *seen = percent;
      return FALSE;
    });
    std::fclose(out);
    ASSERT_EQ(rc, HFS_OK);
    EXPECT_EQ(lastPercent, 100);
    // Compared after fclose, when buffered output has reached the file.
    EXPECT_EQ(std::filesystem::file_size(s_.Path("copy.img")), size);
  }
  ExpectSameTree(s_.ListWithHls("rich.img"), s_.ListWithHls("copy.img"));
  // Every fork out of the copy, through MacBinary, in one session of hfsutils.
  std::string script = "hmount copy.img >/dev/null";
  std::vector<std::string> paths;
  for (const auto& [path, bytes] : contents) {
    // One MacBinary file carries both forks, so the "/rsrc" entries get no extraction of their
    // own. The position in paths is the number in the output file's name.
    if (path.size() > 5 && path.compare(path.size() - 5, 5, "/rsrc") == 0) continue;
    script += " && hcopy -m \":" + path + "\" out" + std::to_string(paths.size()) + ".bin";
    paths.push_back(path);
  }
  std::string log;
  ASSERT_TRUE(s_.Run(script + "; humount >/dev/null", &log)) << log;
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    const std::string mb = s_.ReadFile("out" + std::to_string(i) + ".bin");
    // A missing file reads as empty and stops here, before the header fields are used.
    ASSERT_GE(mb.size(), 128u) << path;
    auto be32 = [&](size_t at) {
      return DWORD(BYTE(mb[at])) << 24 | DWORD(BYTE(mb[at + 1])) << 16 | DWORD(BYTE(mb[at + 2])) << 8 |
             BYTE(mb[at + 3]);
    };
    const DWORD dataLength = be32(83), rsrcLength = be32(87);
    EXPECT_EQ(mb.substr(128, dataLength), contents[path]) << path;
    const auto rsrc = contents.find(path + "/rsrc");
    // The resource fork starts at the next multiple of 128 after the data: 15 data bytes put it at
    // 128 + 128 = 256, an empty data fork at 128.
    const size_t rsrcAt = 128 + (dataLength + 127) / 128 * 128;
    // A path without a recorded resource fork must come out with an empty one.
    EXPECT_EQ(mb.substr(rsrcAt, rsrcLength), rsrc == contents.end() ? std::string() : rsrc->second) << path;
  }
  std::string check;
  EXPECT_TRUE(s_.Run("hmount copy.img >/dev/null && hvol; humount >/dev/null", &check)) << check;
}

TEST_F(HfsVolumeTest, HybridPartitionMapIsReadByHfsutilsPartxAndTheReader) {
  REQUIRE_HFSUTILS();
  ASSERT_TRUE(s_.Run("dd if=/dev/zero of=vol.img bs=1k count=800 2>/dev/null && hformat -l \"Map Vol\" vol.img "
                     ">/dev/null && echo shared > s.txt && hmount vol.img >/dev/null && hcopy -r s.txt :s.txt && "
                     "humount >/dev/null"));
  const std::string volume = s_.ReadFile("vol.img");
  // Both values count 512-byte blocks: the volume starts at byte 32768, and its 800 KB are 1600
  // blocks.
  const DWORD start = 64, blocks = DWORD(volume.size() / 512);
  BYTE map[2048];
  BYTE name[32];
  CStrToPStr(name, "Map Vol");
  Q9volBuildPartitionMap(blocks, start, name, map);
  std::string disc(reinterpret_cast<const char*>(map), sizeof map);
  // Zeros fill the space from the end of the 2048-byte map to the volume's start; a volume placed
  // elsewhere would not match the map.
  disc.resize(start * 512, '\0');
  s_.WriteFile("disc.img", disc + volume);

  std::FILE* f = std::fopen(s_.Path("disc.img").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  HFS_PARTITION_INFO parts[2];
  // Goes in as the room in parts and comes back as the number found. A room of 2 would let a
  // wrongly reported second partition show.
  int count = 2;
  EXPECT_EQ(Q9volGetFilePartitions(f, 0, &count, parts), HFS_OK);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(parts[0].number, 1);
  EXPECT_STREQ(parts[0].volumeName, "Map Vol");
  EXPECT_EQ(parts[0].startBlock, start);
  EXPECT_EQ(parts[0].blockCount, blocks);
  // With an index above 0 a single partition is asked for, so count may be null.
  EXPECT_EQ(Q9volGetFilePartitions(f, 2, nullptr, parts), HFS_NOT_FOUND);  // only one HFS partition
  std::fclose(f);

  const auto listed = s_.ListWithHls("disc.img", 1);
  ASSERT_EQ(listed.count("s.txt"), 1u);
  std::string out;
  ASSERT_TRUE(s_.Run("hmount disc.img 1 >/dev/null && hcopy -r :s.txt got.txt && humount >/dev/null", &out)) << out;
  EXPECT_EQ(s_.ReadFile("got.txt"), "shared\n");
  // partx is optional: where it is not installed, only this cross-check is left out.
  if (s_.Run("command -v partx >/dev/null")) {
    ASSERT_TRUE(s_.Run("partx -s -o NR,START,SECTORS,TYPE disc.img", &out)) << out;
    EXPECT_NE(out.find("Apple_HFS"), std::string::npos) << out;
    // The spaces on both sides keep 64 from matching inside a longer number such as 1640.
    EXPECT_NE(out.find(" " + std::to_string(start) + " "), std::string::npos) << out;
  }
}

TEST_F(HfsVolumeTest, ImagesWithoutAMapOrVolumeAreRefused) {
  HfsScratch& s = s_;
  s.WriteFile("zero.img", std::string(8192, '\0'));
  std::FILE* f = std::fopen(s.Path("zero.img").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  HFS_PARTITION_INFO parts[1];
  int count = 1;
  EXPECT_EQ(Q9volGetFilePartitions(f, 0, &count, parts), HFS_NO_PARTITION_MAP);
  EXPECT_EQ(count, 0);
  // Listing all partitions needs count for the room and the result, so null is refused here.
  EXPECT_EQ(Q9volGetFilePartitions(f, 0, nullptr, parts), HFS_BAD_ARGUMENT);
  short ref = 0;
  // The header block at byte 1024 lies inside the 8192-byte file but is all zeros, without the
  // 'BD' signature.
  EXPECT_EQ(Q9volMountFile(f, 0, &ref), HFS_NOT_HFS);
  // Block 100 is byte 51200, past the end, so the read fails before any signature can be compared.
  EXPECT_EQ(Q9volMountFile(f, 100, &ref), HFS_READ_PAST_END);
  std::fclose(f);
  DWORD n = 4;
  BYTE buffer[4];
  EXPECT_EQ(Q9volRead(9, HFS_AREA_VOLUME, &n, 0, buffer), HFS_NO_VOLUME);
  EXPECT_EQ(Q9volUnmount(9), HFS_NO_VOLUME);
}

}  // namespace

namespace {

// One five-byte file on an 800 KB volume: the opposite extreme to the crowded, fragmented fixture.
TEST_F(HfsVolumeTest, CopyOfASmallVolumeStillMountsInHfsutils) {
  REQUIRE_HFSUTILS();
  ASSERT_TRUE(s_.Run("dd if=/dev/zero of=v.img bs=1k count=800 2>/dev/null && hformat -l Small v.img >/dev/null && "
                     "echo tiny > t && hmount v.img >/dev/null && hcopy -r t :t && humount >/dev/null"));
  {
    Mounted m(s_.Path("v.img"));
    ASSERT_EQ(m.rc, HFS_OK);
    ULONGLONG size = 0;
    DWORD alloc = 0;
    ASSERT_EQ(Q9volGetImageSize(m.ref, &size, TRUE, &alloc), HFS_OK);
    EXPECT_EQ(size, 2048u);
    std::FILE* out = std::fopen(s_.Path("copy.img").c_str(), "w+b");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Q9volCopyToFile(m.ref, &size, alloc, out), HFS_OK);
    std::fclose(out);
  }
  std::string log;
  ASSERT_TRUE(s_.Run("hmount copy.img >/dev/null && hcopy -r :t got && humount >/dev/null", &log)) << log;
  // echo adds the newline, which has to survive the copy as well.
  EXPECT_EQ(s_.ReadFile("got"), "tiny\n");
}

// From about 130 MB up hformat links the catalog's header node to a map node; such volumes list and copy.
TEST_F(HfsVolumeTest, CdSizedVolumeWithCatalogMapNodesListsAndCopies) {
  REQUIRE_HFSUTILS();
  // truncate makes a sparse file, so the 200 MB are not written out first. The random bytes of b
  // make a misplaced or repeated block visible in the final comparison.
  ASSERT_TRUE(s_.Run("truncate -s 200M big.img && hformat -l \"Big Vol\" big.img >/dev/null && echo one > a && "
                     "head -c 300000 /dev/urandom > b && hmount big.img >/dev/null && hmkdir :Folder && "
                     "hcopy -r a :Folder:One && hcopy -r b :Two && humount >/dev/null"));
  std::ifstream image(s_.Path("big.img"), std::ios::binary);
  // Reads up to four big-endian bytes straight from the file instead of loading the whole image.
  auto be = [&](size_t at, int n) {
    char bytes[4] = {};
    image.seekg(std::streamoff(at));
    image.read(bytes, n);
    DWORD v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | BYTE(bytes[i]);
    return v;
  };
  // The byte position of catalog node 0: first allocation block times 512, plus the catalog's
  // first extent times the allocation block size.
  const size_t header = be(1024 + 28, 2) * 512 + be(1024 + 150, 2) * be(1024 + 20, 4);
  // The first four bytes of a node are its forward link; 0 would mean that the header node stands
  // alone and the case is not exercised.
  ASSERT_NE(be(header, 4), 0u) << "the fixture's catalog should have a map node";
  const auto want = s_.ListWithHls("big.img");
  // Folder, Folder:One and Two.
  ASSERT_EQ(want.size(), 3u);
  {
    Mounted m(s_.Path("big.img"));
    ASSERT_EQ(m.rc, HFS_OK);
    std::map<std::string, HfsEntryFacts> got;
    ListTree(m.ref, kHfsRootFolderId, "", got);
    ExpectSameTree(want, got);
    ULONGLONG size = 0;
    DWORD alloc = 0;
    ASSERT_EQ(Q9volGetImageSize(m.ref, &size, TRUE, &alloc), HFS_OK);
    std::FILE* out = std::fopen(s_.Path("copy.img").c_str(), "w+b");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Q9volCopyToFile(m.ref, &size, alloc, out), HFS_OK);
    std::fclose(out);
  }
  ExpectSameTree(want, s_.ListWithHls("copy.img"));
  std::string log;
  ASSERT_TRUE(s_.Run("hmount copy.img >/dev/null && hcopy -r :Two got && humount >/dev/null", &log)) << log;
  // Compares all 300000 bytes after their way through the source volume, the compact copy and
  // hcopy.
  EXPECT_EQ(s_.ReadFile("got"), s_.ReadFile("b"));
}

}  // namespace
