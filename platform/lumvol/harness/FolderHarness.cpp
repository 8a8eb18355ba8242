/*
 * Builds a test volume from files and folders on disk and has the formatter write it as a flat
 * image. Reset must come first, because it creates the volume that the Add methods and
 * SetBootImage link into. Each entry becomes an ISO 9660 node and a Joliet node held together in
 * one HarnessNode. Write then runs the formatter, which calls back into the static functions of
 * Callbacks; these place the blocks in the output file and fill `stats`. They share the global
 * `g`, so one Write can run at a time.
 */
#include "FolderHarness.h"
#include "WriteAsLaidOut.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <vector>

namespace lumvol_harness {

namespace {

constexpr uint32_t kBlock = 2048;

// State of the running Write. The callbacks are plain function pointers with no context argument,
// so they find the harness and the files here.
struct Session {
  FolderHarness* h = nullptr;
  int out = -1;
  // Block stored at byte 0 of the output; PutBlocks needs every block to be at or above it.
  uint64_t base = 0;
  uint64_t next = 0;  // next block expected
  bool raw = false;
  bool holes = false;
  int src = -1;
  uint64_t srcRead = 0;
  // Cleared by the first failing copy_file_range and then off for the rest of this Write.
  bool inKernelCopy = true;
  std::vector<char> buffer;
} g;

// Local time in the node date layout. The last byte counts quarter hours from GMT: 19800 s (+5:30)
// gives 22, and -18000 s gives -20, stored as 236.
void SetDate(BYTE date[7], time_t t) {
  struct tm tm {};
  localtime_r(&t, &tm);
  date[0] = BYTE(tm.tm_year);
  date[1] = BYTE(tm.tm_mon + 1);
  date[2] = BYTE(tm.tm_mday);
  date[3] = BYTE(tm.tm_hour);
  date[4] = BYTE(tm.tm_min);
  date[5] = BYTE(tm.tm_sec);
  date[6] = BYTE(int8_t(tm.tm_gmtoff / 900));
}

// Records the order without refusing anything. A jump forward is flagged like a step back: with 20
// expected, 3 blocks at 22 set outOfOrder and move `next` to 25, so the following run is judged
// from there.
bool Expect(uint64_t block, uint64_t blocks) {
  if (block != g.next) g.h->stats.outOfOrder = true;
  g.next = block + blocks;
  g.h->stats.blocksWritten += blocks;
  return true;
}

// Writes at a computed offset, so placement does not depend on call order: with base 1000, block
// 1002 goes to byte 4096. The loop carries on after a short pwrite.
bool PutBlocks(const void* data, uint64_t block, uint64_t bytes) {
  const char* p = static_cast<const char*>(data);
  off_t off = off_t((block - g.base) * kBlock);
  while (bytes) {
    ssize_t k = pwrite(g.out, p, bytes, off);
    if (k <= 0) return false;
    p += k;
    off += k;
    bytes -= uint64_t(k);
  }
  return true;
}

void NoteV(uint64_t block, uint64_t blocks, DWORD v, DWORD vLast) {
  if (!g.raw) return;
  for (uint64_t i = 0; i < blocks; ++i) g.h->stats.vByBlock.push_back({uint32_t(block + i), i + 1 == blocks ? vLast : v});
}

void NoteIndexCall() {
  if (g.raw) g.h->stats.indexCallsInRawMode = true;
}

}  // namespace

struct Callbacks {
  static int WriteSector(const void* sector, DWORD block, DWORD v) {
    Expect(block, 1);
    NoteV(block, 1, v, v);
    return PutBlocks(sector, block, kBlock) ? 1 : 0;
  }
  // Rounds up to whole blocks and zeroes the tail in the caller's buffer: 5000 bytes become 3
  // blocks with 1144 zero bytes added. The sum is done in 64 bits so that a length near 4 GiB
  // cannot wrap.
  static int WriteData(void* buffer, DWORD block, DWORD bytes, DWORD v, DWORD vLast) {
    uint64_t blocks = (uint64_t(bytes) + kBlock - 1) / kBlock;
    std::memset(static_cast<char*>(buffer) + bytes, 0, size_t(blocks * kBlock - bytes));  // room promised
    Expect(block, blocks);
    NoteV(block, blocks, v, vLast);
    return PutBlocks(buffer, block, blocks * kBlock) ? 1 : 0;
  }
  static int OpenSource(FileTreeEntry* node) {
    g.h->stats.sourcesOpened++;
    if (g.h->failOpenSource) return 0;
    HarnessNode* hn = g.h->Node(node);
    // The boot node has no HarnessNode, so it is recognised by its address. A node without a
    // source gives an empty path, which open refuses.
    std::string path = node == g.h->bootNode_ ? g.h->bootPath_ : (hn ? hn->SourcePath() : std::string());
    g.src = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    g.srcRead = 0;
    return g.src >= 0 ? 1 : 0;
  }
  static int CloseSource() {
    if (g.src >= 0) close(g.src);
    g.src = -1;
    return 1;
  }
  static DWORD ReadSource(char* buffer, DWORD bytes) {
    if (g.src < 0) return 0;
    // The inner min keeps the subtraction from wrapping once the limit is reached. With a limit of
    // 5000 and 4096 bytes already read, a request for 2048 is cut to 904.
    uint64_t allowed = g.h->truncateReadsAfter - std::min(g.h->truncateReadsAfter, g.srcRead);
    bytes = DWORD(std::min<uint64_t>(bytes, allowed));
    DWORD got = 0;
    while (got < bytes) {
      ssize_t k = read(g.src, buffer + got, bytes - got);
      if (k <= 0) break;
      got += DWORD(k);
    }
    g.srcRead += got;
    return got;
  }
  // Only adds up the total; Expect is left to the callbacks that receive the blocks themselves, so
  // none is counted twice.
  static int AddImageBlocks(DWORD, DWORD, DWORD blocks) {
    NoteIndexCall();
    g.h->stats.imageBlocks += blocks;
    return 1;
  }
  static int WriteIndexEntry(FileTreeEntry* node, DWORD a, DWORD b) {
    NoteIndexCall();
    g.h->stats.writeIndexEntries++;
    // `a` counts blocks, not bytes. A full piece of 0xFFFFF800 bytes is 2097151 blocks, so with
    // the data starting at 300 the second piece goes to block 2097451.
    const uint64_t block = uint64_t(node->start) + a;
    const uint64_t blocks = (uint64_t(b) + kBlock - 1) / kBlock;
    Expect(block, blocks);
    // Comes after Expect, so order and block counts stay the same when the data is skipped.
    if (g.holes) return 1;
    HarnessNode* hn = g.h->Node(node);
    std::string path = node == g.h->bootNode_ ? g.h->bootPath_ : (hn ? hn->SourcePath() : std::string());
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    loff_t in = loff_t(a) * kBlock, outOff = loff_t((block - g.base) * kBlock);
    uint64_t left = b;
    bool ok = true;
    // copy_file_range moves `in` and `outOff` itself, so the loop below resumes exactly where this
    // one stops. A source that ends early leaves `left` above zero, and the pread below then
    // reports the failure.
    while (left && g.inKernelCopy) {  // in-kernel copy while the file systems allow it
      ssize_t k = copy_file_range(fd, &in, g.out, &outOff, left, 0);
      if (k < 0) g.inKernelCopy = false;
      if (k <= 0) break;
      left -= uint64_t(k);
    }
    while (left) {
      ssize_t r = pread(fd, g.buffer.data(), std::min<uint64_t>(left, g.buffer.size()), in);
      if (r <= 0 || pwrite(g.out, g.buffer.data(), size_t(r), outOff) != r) {
        ok = false;
        break;
      }
      in += r;
      outOff += r;
      left -= uint64_t(r);
    }
    close(fd);
    return ok ? 1 : 0;
  }
  static int OpenIndex(DWORD) {
    NoteIndexCall();
    g.h->stats.openIndexCalls++;
    // The index has to be opened before the first block is written.
    if (g.h->stats.blocksWritten) g.h->stats.outOfOrder = true;
    return g.h->failOpenIndex ? 0 : 1;
  }
  static int CloseIndex() {
    NoteIndexCall();
    g.h->stats.closeIndexCalls++;
    return 1;
  }
  static int Progress(short) {
    // `n` is the count before this call, so calls are numbered from 0: a setting of 2 cancels at
    // the third, and -1 matches none.
    int n = g.h->stats.progressCalls++;
    return n == g.h->cancelAtProgressCall ? 0 : 1;
  }
  static int CreateImage(const char*, const char*) { return 1; }
  static int FinishImage() { return 1; }
  static int AppendIndexRecord(const WORD* rec) {
    NoteIndexCall();
    g.h->stats.gapRecords++;
    uint32_t start, bytes;
    // Start and byte count sit at bytes 4 and 8 of the record; memcpy reads them without relying
    // on alignment. The gap is only counted, and no zeros are written for it.
    std::memcpy(&start, rec + 2, 4);
    std::memcpy(&bytes, rec + 4, 4);
    if (rec[1] != 2) return 0;
    Expect(start, bytes / kBlock);
    return 1;
  }
};

namespace {
// Filled by position, so the order must follow the fields of IsoCallbacks. Several entries have
// the same signature, and swapping those would still compile.
const IsoCallbacks kCallbacks = {Callbacks::WriteSector, Callbacks::WriteData,      Callbacks::OpenSource,
                                 Callbacks::CloseSource, Callbacks::ReadSource,     Callbacks::AddImageBlocks,
                                 Callbacks::WriteIndexEntry, Callbacks::OpenIndex,  Callbacks::CloseIndex,
                                 Callbacks::Progress,    Callbacks::CreateImage,    Callbacks::FinishImage,
                                 Callbacks::AppendIndexRecord};
}  // namespace

// Gives one UTF-16 unit per decoded character: C3 A9 becomes 0x00E9. A sequence cut off by the end
// of the string is decoded from the bytes that are there.
std::u16string Utf8To16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    uint8_t c = uint8_t(s[i]);
    uint32_t cp;
    int n;
    if (c < 0x80) cp = c, n = 1;
    else if ((c >> 5) == 6) cp = c & 0x1F, n = 2;
    else if ((c >> 4) == 14) cp = c & 0x0F, n = 3;
    else cp = c & 0x07, n = 4;
    for (int k = 1; k < n && i + size_t(k) < s.size(); ++k) cp = (cp << 6) | (uint8_t(s[i + size_t(k)]) & 0x3F);
    i += size_t(n);
    // Joliet is UCS-2: what lies outside the Basic Multilingual Plane (or is a surrogate) becomes "_".
    const bool outsideUcs2 = cp >= 0x10000 || (cp >= 0xD800 && cp <= 0xDFFF);
    out.push_back(outsideUcs2 ? u'_' : char16_t(cp));
  }
  return out;
}

// Folder names keep up to 31 characters, files 24 plus a dot and 6. Only the last dot separates
// the extension: "Résumé.tar.gz" becomes "R_SUM__TAR.GZ". A leading dot does not count as one, and
// a file without extension still ends in a dot, so "readme" gives "README.".
std::string MakeIsoName(const std::string& name, bool directory) {
  auto clean = [](const std::string& s, size_t max) {
    std::string out;
    for (char ch : s) {
      if (out.size() >= max) break;
      unsigned char c = static_cast<unsigned char>(ch);
      if (c >= 'a' && c <= 'z') out.push_back(char(c - 32));
      else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') out.push_back(char(c));
      else if (c < 0x80) out.push_back('_');
      else if ((c & 0xC0) != 0x80) out.push_back('_');  // one mark per multi-byte character
    }
    return out.empty() ? std::string("_") : out;
  };
  if (directory) return clean(name, 31);
  size_t dot = name.rfind('.');
  std::string base = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
  return clean(base, 24) + "." + (ext.empty() ? std::string() : clean(ext, 6));
}

FolderHarness::FolderHarness() = default;
// The formatter's trees point into `nodes`, so they are dropped before the members are destroyed.
FolderHarness::~FolderHarness() { IsoFmtReset(); }

void FolderHarness::Reset(bool joliet, bool udf, uint32_t sessionStart) {
  // Must precede nodes.clear(), since the linked trees still point at those nodes.
  IsoFmtReset();
  nodes.clear();
  folders_.clear();
  bootNode_ = nullptr;
  IsoFmtInit(2048, 1);
  IsoFmtSetFileAccess(&kCallbacks);
  IsoFmtEnableJoliet(joliet);
  IsoFmtEnableUdf(udf);
  IsoFmtSetSessionStart(sessionStart);
  VOLREC* v = nullptr;
  VIOLATION* list = nullptr;
  IsoFmtGetVolume(&v, &list);
  FileTreeEntry* jroot = v->jolietRoot;
  jroot->flags |= FTE_TWIN;
  jroot->twin = v->isoRoot;
  BYTE date[7];
  SetDate(date, time(nullptr));
  std::memcpy(v->creationDate, date, 6);
  // Volume dates have hundredths at index 6, where node dates have the GMT offset, so the offset
  // moves to index 7.
  v->creationDate[6] = 0;
  v->creationDate[7] = date[6];
  std::memcpy(v->modificationDate, v->creationDate, 8);
  v->gmtOffset = int8_t(date[6]);
  std::strcpy(v->volumeId, "TESSARO_TEST");
  std::strcpy(v->applicationId, "TESSARO");
  const std::u16string j = u"Tessaro Test";
  std::memset(v->jVolumeId, 0, sizeof v->jVolumeId);
  std::copy(j.begin(), j.end(), v->jVolumeId);
}

HarnessNode* FolderHarness::Node(const FileTreeEntry* n) const {
  return n ? static_cast<HarnessNode*>(n->owner) : nullptr;
}

// Makes an unlinked pair dated now. The nodes point at the strings inside their own HarnessNode,
// so it must not move and its names must not change afterwards; the deque keeps elements in place
// as it grows.
static HarnessNode* NewNode(FolderHarness& h, const std::string& isoName, const std::u16string& jolietName,
                            bool dir) {
  HarnessNode* hn = &h.nodes.emplace_back();
  hn->isoName = isoName;
  hn->jolietName = jolietName;
  for (FileTreeEntry* n : {&hn->iso, &hn->joliet}) {
    n->owner = hn;
    n->flags = dir ? DWORD(FTE_DIRECTORY) : DWORD(0);
    n->version = dir ? 0 : 1;
  }
  hn->iso.name = hn->isoName.c_str();
  hn->joliet.name = hn->jolietName.c_str();
  hn->joliet.flags |= FTE_JOLIET | FTE_TWIN;
  hn->joliet.twin = &hn->iso;
  SetDate(hn->iso.date, time(nullptr));
  std::memcpy(hn->joliet.date, hn->iso.date, 7);
  return hn;
}

// Each half goes under the same half of the parent, because a parent from the other tree is
// refused.
static void LinkPair(HarnessNode* parent, HarnessNode* hn, bool dir) {
  auto link = dir ? IsoFmtLinkDir : IsoFmtLinkFile;
  link(parent ? &parent->iso : nullptr, &hn->iso);
  link(parent ? &parent->joliet : nullptr, &hn->joliet);
}

// The length is the caller's and is not compared with the file. Without a readable source the node
// is still linked, dated now.
HarnessNode* FolderHarness::AddFile(HarnessNode* parent, const std::string& isoName, const std::u16string& jolietName,
                                    const std::string& sourcePath, uint64_t length) {
  HarnessNode* hn = NewNode(*this, isoName, jolietName, false);
  hn->leaf = sourcePath;
  FteSetLength(&hn->iso, length);
  FteSetLength(&hn->joliet, length);
  struct stat st {};
  if (!sourcePath.empty() && stat(sourcePath.c_str(), &st) == 0) {
    SetDate(hn->iso.date, st.st_mtime);
    std::memcpy(hn->joliet.date, hn->iso.date, 7);
  }
  LinkPair(parent, hn, false);
  return hn;
}

HarnessNode* FolderHarness::AddDir(HarnessNode* parent, const std::string& isoName, const std::u16string& jolietName) {
  HarnessNode* hn = NewNode(*this, isoName, jolietName, true);
  LinkPair(parent, hn, true);
  return hn;
}

HarnessNode* FolderHarness::AddFixed(HarnessNode* parent, const std::string& isoName, const std::u16string& jolietName,
                                     uint32_t start, uint64_t length) {
  HarnessNode* hn = NewNode(*this, isoName, jolietName, false);
  for (FileTreeEntry* n : {&hn->iso, &hn->joliet}) {
    // A fixed node carries its own extent, so the Joliet half stops sharing the ISO one's data and
    // both get the same start and length.
    n->flags = (n->flags & ~DWORD(FTE_TWIN)) | FTE_FIXED;
    n->twin = nullptr;
    n->start = start;
    FteSetLength(n, length);
  }
  LinkPair(parent, hn, false);
  return hn;
}

// Recurses into subfolders. On failure the nodes linked so far stay in the volume.
bool FolderHarness::AddFolder(const std::string& folder, HarnessNode* parent) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  if (ec) return false;
  // Directory iteration has no defined order; sorting makes the link order repeatable.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.path() < b.path(); });
  std::set<std::string> used;
  folders_.push_back(folder);
  // Stays valid while the recursion adds more folders, as a deque does not move its elements. All
  // files of the folder share this one path.
  const std::string* here = &folders_.back();
  for (const auto& e : entries) {
    const std::string name = e.path().filename().string();
    // Links to folders are skipped, which also prevents endless recursion through a cycle. Links
    // to regular files are followed.
    const bool dir = e.is_directory(ec) && !e.is_symlink(ec);
    if (!dir && !e.is_regular_file(ec)) continue;
    std::string iso = MakeIsoName(name, dir);
    // Different names can map to one ISO name: "a b.txt" and "a_b.txt" both give "A_B.TXT", so the
    // second becomes "A_B~1.TXT". The base is shortened to make room for the suffix, a
    // 24-character one to 22 for "~1".
    for (int i = 1; used.count(iso); ++i) {
      std::string suffix = "~" + std::to_string(i);
      std::string stem = MakeIsoName(name, dir);
      size_t dot = dir ? std::string::npos : stem.rfind('.');
      std::string base = dot == std::string::npos ? stem : stem.substr(0, dot);
      std::string ext = dot == std::string::npos ? std::string() : stem.substr(dot);
      base = base.substr(0, std::min(base.size(), (dir ? 31 : 24) - suffix.size())) + suffix;
      iso = base + ext;
    }
    used.insert(iso);
    std::u16string jol = Utf8To16(name);
    if (jol.size() > 64) jol.resize(64);
    if (dir) {
      HarnessNode* d = AddDir(parent, iso, jol);
      struct stat st {};
      if (stat(e.path().c_str(), &st) == 0) {
        SetDate(d->iso.date, st.st_mtime);
        std::memcpy(d->joliet.date, d->iso.date, 7);
      }
      if (!AddFolder(e.path().string(), d)) return false;
    } else {
      HarnessNode* f = AddFile(parent, iso, jol, e.path().string(), e.file_size(ec));
      // From here on `leaf` is relative to the folder, replacing the whole path AddFile stored.
      f->folder = here;
      f->leaf = name;
    }
  }
  return true;
}

// Needs the volume from Reset. Only the size is taken now; the image is read from `path` during
// Write, so the file must remain unchanged until then.
bool FolderHarness::SetBootImage(const std::string& path, uint8_t emulation, uint16_t sectorCount,
                                 uint8_t platformIndex) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  bootPath_ = path;
  BOOTENTRY e{};
  e.sectorCount = sectorCount;
  e.loadSegment = 0x7C0;
  e.emulation = emulation;
  e.systemType = emulation == 4 ? 6 : 0;
  e.platform = platformIndex;
  IsoFmtSetBootCatalog(platformIndex, "MOLVANTIX");
  if (IsoFmtAddBootImage(DWORD(st.st_size), 0, 0, &e, 1) != 0) return false;
  VOLREC* v = nullptr;
  IsoFmtGetVolume(&v, nullptr);
  bootNode_ = v->bootNode;
  // A null owner makes Node() answer null for this node, which belongs to the formatter.
  bootNode_->owner = nullptr;
  return true;
}

// Returns the formatter's result, or -1 when the output cannot be opened or extended.
int FolderHarness::Write(const std::string& out, int mode, bool absolute, bool holes) {
  stats = WriteStats{};
  VOLREC* v = nullptr;
  IsoFmtGetVolume(&v, nullptr);
  g = Session{};
  g.h = this;
  g.raw = mode != 0;
  g.holes = holes;
  g.base = absolute ? 0 : v->sessionStart;
  g.next = v->sessionStart;
  g.buffer.resize(256 << 10);
  // With `absolute` the existing contents are kept, so a session can be written behind an earlier
  // one in the same file.
  g.out = open(out.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (absolute ? 0 : O_TRUNC), 0644);
  if (g.out < 0) return -1;
  int r = asLaidOut ? IsoFmtWriteVolumeAsLaidOut(mode) : IsoFmtWriteVolume(mode);
  if (r == 0) {
    // Catches blocks missing at the end, which no later call would reveal.
    if (g.next != v->endBlock) stats.outOfOrder = true;
    struct stat st {};
    fstat(g.out, &st);
    off_t size = off_t((uint64_t(v->endBlock) - g.base) * kBlock);
    // Skipped data and gaps at the end leave the file short. It is only ever extended: end block
    // 1500 with base 1000 needs 1024000 bytes.
    if (st.st_size < size && ftruncate(g.out, size) != 0) r = -1;
  }
  close(g.out);
  g.out = -1;
  return r;
}

}  // namespace lumvol_harness
