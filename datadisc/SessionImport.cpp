#include "SessionImport.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <new>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "AppMessages.h"
#include "EngineErrorText.h"
#include "FsEntry.h"
#include "ImportTextIds.h"
#include "JolietCut.h"
#include "MessageService.h"
#include "NameRules.h"
#include "RecordRoad.h"
#include "ResStrings.h"
#include "TextConvert.h"
#include "receng.h"

namespace {

constexpr DWORD kSessionBlock = 2048;
constexpr DWORD kReadBlocks = 16;  // blocks per engine read
constexpr int kMaxDescriptors = 64;
constexpr int kMaxRecognitionBlocks = 64;
constexpr char kLinkTableTitle[] = "Molvantix Joliet directory link table";

DWORD SessionLe32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }
DWORD Be32(const BYTE* p) { return DWORD(p[3]) | DWORD(p[2]) << 8 | DWORD(p[1]) << 16 | DWORD(p[0]) << 24; }
WORD Le16(const BYTE* p) { return WORD(p[0] | p[1] << 8); }
WORD Be16(const BYTE* p) { return WORD(p[1] | p[0] << 8); }

CString Number(unsigned long long n) { return std::to_string(n); }
CString Hex(DWORD n) {
  char text[16];
  std::snprintf(text, sizeof text, "%8x", unsigned(n));
  return text;
}

int ShowSessionMessage(const CString& text, UINT type) { return GetMessageService().Show({text, GetAppName(), type}); }

bool IsCancelled(const SessionImportRun& run) { return run.cancel && run.cancel->load() != 0; }

// Reads blocks in engine-sized parts; nothing at or after the session's end is read.
bool ReadSessionBlocks(SessionImportRun& run, DWORD first, DWORD count, BYTE* out, DWORD* error) {
  *error = 0;
  if (first >= run.sessionEnd || count > run.sessionEnd - first || !run.read) {
    *error = RE_BEYOND_CAPACITY;
    return false;
  }
  for (DWORD done = 0; done < count;) {
    const DWORD n = std::min(kReadBlocks, count - done);
    if (!run.read(first + done, n, out + size_t(done) * kSessionBlock, error)) return false;
    done += n;
  }
  return true;
}

// Copies a descriptor text into a zero-ended field, trailing blanks removed and control characters made "_".
void CopyIsoText(char* out, size_t room, const BYTE* field, size_t n) {
  n = std::min(n, room - 1);
  while (n > 0 && (field[n - 1] == ' ' || field[n - 1] == 0)) --n;
  for (size_t i = 0; i < n; ++i) out[i] = field[i] < 0x20 || field[i] == 0x7F ? '_' : char(field[i]);
  out[n] = 0;
}

void CopyJolietText(char16_t* out, size_t room, const BYTE* field, size_t chars) {
  chars = std::min(chars, room - 1);
  size_t n = 0;
  for (; n < chars; ++n) {
    const char16_t c = char16_t(Be16(field + 2 * n));
    if (c == 0) break;
    out[n] = c < 0x20 || c == 0x7F ? u'_' : c;
  }
  while (n > 0 && out[n - 1] == u' ') --n;
  out[n] = 0;
}

void ImportVolumeTexts(VOLREC* v, const BYTE* pvd, const BYTE* svd) {
  if (!v) return;
  CopyIsoText(v->systemId, sizeof v->systemId, pvd + 8, 32);
  CopyIsoText(v->volumeId, sizeof v->volumeId, pvd + 40, 32);
  CopyIsoText(v->volumeSetId, sizeof v->volumeSetId, pvd + 190, 128);
  CopyIsoText(v->publisherId, sizeof v->publisherId, pvd + 318, 128);
  CopyIsoText(v->applicationId, sizeof v->applicationId, pvd + 574, 128);
  CopyIsoText(v->copyrightFile, sizeof v->copyrightFile, pvd + 702, 37);
  CopyIsoText(v->abstractFile, sizeof v->abstractFile, pvd + 739, 37);
  CopyIsoText(v->bibliographyFile, sizeof v->bibliographyFile, pvd + 776, 37);
  VolumeDateFromDescriptor(pvd + 813, v->creationDate);
  VolumeDateFromDescriptor(pvd + 830, v->modificationDate);
  VolumeDateFromDescriptor(pvd + 847, v->expirationDate);
  VolumeDateFromDescriptor(pvd + 864, v->effectiveDate);
  if (!svd) return;
  CopyJolietText(v->jSystemId, 17, svd + 8, 16);
  CopyJolietText(v->jVolumeId, 17, svd + 40, 16);
  CopyJolietText(v->jVolumeSetId, 65, svd + 190, 64);
  CopyJolietText(v->jPublisherId, 65, svd + 318, 64);
  CopyJolietText(v->jApplicationId, 65, svd + 574, 64);
  CopyJolietText(v->jCopyrightFile, 19, svd + 702, 18);
  CopyJolietText(v->jAbstractFile, 19, svd + 739, 18);
  CopyJolietText(v->jBibliographyFile, 19, svd + 776, 18);
}

bool HasJolietEscape(const BYTE* svd) {
  for (int i = 88; i + 2 < 120; ++i)
    if (svd[i] == 0x25 && svd[i + 1] == 0x2F && (svd[i + 2] == 0x40 || svd[i + 2] == 0x43 || svd[i + 2] == 0x45))
      return true;
  return false;
}

// The system-use bytes of a directory record of length bytes (after the name and its pad byte).
size_t SystemUseStart(const BYTE* r) { return 33 + r[32] + ((r[32] & 1) ? 0 : 1); }

// The SUSP entry of that signature in the record's own system use, or null.
const BYTE* FindSuspEntry(const BYTE* r, size_t length, char a, char b) {
  for (size_t at = SystemUseStart(r); at + 4 <= length;) {
    const size_t n = r[at + 2];
    if (n < 4 || at + n > length) break;
    if (r[at] == a && r[at + 1] == b) return r + at;
    at += n;
  }
  return nullptr;
}

// Takes the SUSP entries of that signature out of the record; its new length.
size_t WithoutSuspEntry(BYTE* r, size_t length, char a, char b) {
  size_t kept = SystemUseStart(r);
  for (size_t at = kept; at + 4 <= length;) {
    const size_t n = r[at + 2];
    if (n < 4 || at + n > length) break;
    if (!(r[at] == a && r[at + 1] == b)) {
      std::memmove(r + kept, r + at, n);
      kept += n;
    }
    at += n;
  }
  r[0] = BYTE(kept);
  return kept;
}

struct LinkItem {
  DWORD iso = 0;
  DWORD joliet = 0;
  CFsDirEntry* entry = nullptr;
};

// Flag bit 7 of a directory record: further extents of the file follow.
constexpr BYTE kMultiExtent = 0x80;

// The file whose further extents are still to come in the directory being read.
struct Pieces {
  CFsFileEntry* file = nullptr;
  std::string name;       // the record's name bytes
  bool bothNodes = true;  // the pieces belong to both of the entry's nodes (else the Joliet node only)
  bool listThem = true;   // the pieces make the entry's list of extents (not a Joliet twin's second look)
};

struct QueuedFolder {
  CFsDirEntry* folder;
  DWORD extent;
  DWORD length;
  int depth;
};

// A folder Rock Ridge relocated, until its link is met.
struct Relocated {
  std::vector<BYTE> record;  // without its RE entry
  QueuedFolder from;         // the folder it was moved to
};

class SessionImporter {
 public:
  SessionImporter(SessionImportRun& run, CFsDirEntry* root) : run_(run), root_(root) {}

  BOOL Run() {
    for (CFsDirEntry* d = root_->GetFirstSubdir(); d; d = d->GetNextSibling()) before_.insert(d);
    for (CFsFileEntry* f : root_->GetFiles()) before_.insert(f);
    bool ok = false;
    try {
      ok = Import();
    } catch (const std::bad_alloc&) {
      Say(LoadResString(IDS_IMP_NO_MEMORY), MB_OK | MB_ICONWARNING);
      ok = false;
    }
    if (ok && IsCancelled(run_)) run_.cancelled = TRUE;
    if (!ok || run_.cancelled) {
      TakeBack();
      if (run_.cancelled) Say(LoadResString(IDS_IMP_CANCELLED), MB_OK | MB_ICONINFORMATION);
      return FALSE;
    }
    return TRUE;
  }

 private:
  // A quiet run shows nothing and answers a question with Cancel.
  int Say(const CString& text, UINT type) {
    if (!run_.quiet) return ShowSessionMessage(text, type);
    return (type & 0x0F) == MB_YESNOCANCEL ? IDCANCEL : IDOK;
  }

  bool Import() {
    std::vector<BYTE> area(16 * kSessionBlock);
    Progress(LoadResString(IDS_IMP_SYSTEM_AREA), -1);
    if (!Read(run_.sessionStart, 16, area.data())) return false;
    run_.saved = 0;
    if (run_.systemAreaFile && !IsCancelled(run_) &&
        std::any_of(area.begin(), area.end(), [](BYTE b) { return b != 0; }))
      run_.saved = SaveSystemArea(area) ? 1 : 0;

    BYTE pvd[kSessionBlock];
    if (!Read(run_.sessionStart + 16, 1, pvd)) return false;
    Progress(LoadResString(IDS_IMP_RETRIEVING_PVD), -1);
    if (pvd[0] != 1 || std::memcmp(pvd + 1, "CD001", 5) != 0) {
      Say(LoadResString(IDS_IMP_NOT_ISO), MB_OK | MB_ICONWARNING);
      return false;
    }

    Progress(LoadResString(IDS_IMP_SCANNING_SVDS), -1);
    std::vector<BYTE> svd;
    DWORD block = run_.sessionStart + 17;
    BYTE d[kSessionBlock];
    for (int n = 0;; ++n, ++block) {
      if (IsCancelled(run_)) return true;
      if (n == kMaxDescriptors) return Fail(IDS_IMP_NO_TERMINATOR, {});
      if (!Read(block, 1, d)) return false;
      if (std::memcmp(d + 1, "CD001", 5) != 0) return Fail(IDS_IMP_NO_TERMINATOR, {});
      if (d[0] == 255) break;
      if (d[0] == 2 && HasJolietEscape(d)) {
        svd.assign(d, d + kSessionBlock);
        Progress(LoadResString(IDS_IMP_FOUND_JOLIET), -1);
      }
    }
    ++block;
    if (IsCancelled(run_)) return true;
    if (!Read(block, 1, d)) return false;
    if (d[0] == 0 && std::memcmp(d + 1, "BEA01", 5) == 0) {
      for (int n = 0;; ++n) {
        if (n == kMaxRecognitionBlocks) return Fail(IDS_IMP_NO_TERMINATOR, {});
        if (!Read(block, 1, d)) return false;
        ++block;
        if (d[0] == 0 && std::memcmp(d + 1, "TEA01", 5) == 0) break;
      }
      if (!Read(block, 1, d)) return false;
    }
    if (!ReadLinkTable(block, d)) return false;
    ImportVolumeTexts(run_.volume, pvd, svd.empty() ? nullptr : svd.data());

    const bool joliet = run_.wantJoliet && !svd.empty();
    total_ = PathTableRecords(pvd) + (joliet ? PathTableRecords(svd.data()) : 0);
    std::sort(links_.begin(), links_.end(), [](const LinkItem& a, const LinkItem& b) { return a.iso < b.iso; });
    const bool bothTrees = run_.wantJoliet && svd.empty();
    if (!Walk(pvd + 156, false, bothTrees)) return false;
    if (joliet && !IsCancelled(run_)) {
      std::sort(links_.begin(), links_.end(),
                [](const LinkItem& a, const LinkItem& b) { return a.joliet < b.joliet; });
      if (!Walk(svd.data() + 156, true, false)) return false;
    }
    run_.foundJoliet = svd.empty() ? FALSE : TRUE;
    run_.foundRockRidge = rockRidge_ ? TRUE : FALSE;
    return true;
  }

  bool Read(DWORD first, DWORD count, BYTE* out) {
    DWORD error = 0;
    if (ReadSessionBlocks(run_, first, count, out, &error)) return true;
    if (error == RE_BEYOND_CAPACITY) return Fail(IDS_IMP_OUTSIDE_SESSION, {Number(first)});
    Say(EngineErrorText(error), MB_OK | MB_ICONEXCLAMATION);
    return false;
  }

  bool Fail(UINT id, const std::vector<CString>& args) {
    Say(FormatMessageText(LoadResString(id), args), MB_OK | MB_ICONEXCLAMATION);
    return false;
  }

  void Progress(const CString& text, int percent) {
    if (run_.progress) run_.progress(text, percent);
  }

  bool SaveSystemArea(const std::vector<BYTE>& area) {
    const int fd = ::open(run_.systemAreaFile, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    for (size_t done = 0; ok && done < area.size();) {
      const ssize_t n = ::write(fd, area.data() + done, area.size() - done);
      if (n <= 0) ok = false;
      else done += size_t(n);
    }
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    if (!ok) {
      ::unlink(run_.systemAreaFile);  // nothing half-written stays
      Say(LoadResString(IDS_IMP_SYSTEM_AREA_FILE), MB_OK | MB_ICONWARNING);
    }
    return ok;
  }

  // The link table: pairs (Joliet block, ISO block), 250 in the first block from byte 48, then 256 a
  // block; a zero Joliet block ends it. A table that runs to the end of the session is damaged.
  bool ReadLinkTable(DWORD block, const BYTE* first) {
    const size_t title = sizeof kLinkTableTitle - 1;
    for (size_t i = 0; i < title; ++i)
      if (std::tolower(first[i]) != std::tolower(static_cast<unsigned char>(kLinkTableTitle[i]))) return true;
    BYTE d[kSessionBlock];
    std::memcpy(d, first, kSessionBlock);
    size_t at = 48;
    for (;;) {
      for (; at + 8 <= kSessionBlock; at += 8) {
        const DWORD joliet = SessionLe32(d + at), iso = SessionLe32(d + at + 4);
        if (joliet == 0) return true;
        if (links_.size() >= kImportMaxEntries) return Fail(IDS_IMP_TOO_MANY, {Number(kImportMaxEntries)});
        links_.push_back({iso, joliet, nullptr});
      }
      ++block;
      if (block >= run_.sessionEnd) return Fail(IDS_IMP_LINK_TABLE_ENDLESS, {});
      if (IsCancelled(run_)) return true;
      if (!Read(block, 1, d)) return false;
      at = 0;
    }
  }

  // Directories counted for the progress: the records of the type L path table (8 bytes and the name,
  // padded to even). An unreadable or oversized table only leaves the progress without percent.
  size_t PathTableRecords(const BYTE* descriptor) {
    const DWORD size = SessionLe32(descriptor + 132), location = SessionLe32(descriptor + 140);
    if (size == 0 || size > kImportMaxDirectoryBytes || location >= run_.sessionEnd) return 0;
    const DWORD blocks = (size + kSessionBlock - 1) / kSessionBlock;
    if (blocks > run_.sessionEnd - location) return 0;
    std::vector<BYTE> table(size_t(blocks) * kSessionBlock);
    DWORD error = 0;
    if (!ReadSessionBlocks(run_, location, blocks, table.data(), &error)) return 0;
    size_t count = 0;
    for (size_t at = 0; at + 8 <= size;) {
      const size_t n = table[at];
      if (n == 0) break;
      at += 8 + n + (n & 1);
      ++count;
    }
    return count;
  }

  // Breadth-first through the directories from a root record (34 bytes of a descriptor).
  bool Walk(const BYTE* rootRecord, bool joliet, bool bothTrees) {
    if (SessionLe32(rootRecord + 2) != Be32(rootRecord + 6) || SessionLe32(rootRecord + 10) != Be32(rootRecord + 14))
      return Fail(IDS_IMP_RECORD_TOO_LONG, {Number(run_.sessionStart + 16), Number(156)});
    std::deque<QueuedFolder> queue{{root_, SessionLe32(rootRecord + 2), SessionLe32(rootRecord + 10), 0}};
    std::unordered_set<DWORD> visited;
    for (;;) {
      while (!queue.empty() && !IsCancelled(run_)) {
        const QueuedFolder next = queue.front();
        queue.pop_front();
        if (!visited.insert(next.extent).second) return Fail(IDS_IMP_FOLDER_CYCLE, {Number(next.extent)});
        if (next.depth > kImportMaxDepth) return Fail(IDS_IMP_TOO_DEEP, {Number(kImportMaxDepth)});
        if (!ReadDirectory(next, joliet, bothTrees, queue)) return false;
      }
      if (joliet && !jolietMoved_.empty() && !IsCancelled(run_)) {
        JoinRelocatedJoliet(queue);
        continue;
      }
      if (joliet || relocated_.empty() || IsCancelled(run_)) return true;
      // Relocated folders no link pointed at stay where the disc holds them.
      for (auto& [extent, moved] : relocated_) {
        CleanName(moved.record.data(), false, moved.from.folder);
        AddIsoRecord(moved.record.data(), moved.record.size(), true, moved.from, bothTrees, queue);
      }
      relocated_.clear();
    }
  }

  bool ReadDirectory(const QueuedFolder& dir, bool joliet, bool bothTrees, std::deque<QueuedFolder>& queue) {
    const DWORD blocks = DWORD((uint64_t(dir.length) + kSessionBlock - 1) / kSessionBlock);
    if (dir.length == 0 || dir.length > kImportMaxDirectoryBytes || dir.extent >= run_.sessionEnd ||
        blocks > run_.sessionEnd - dir.extent)
      return Fail(IDS_IMP_OUTSIDE_SESSION, {Number(dir.extent)});
    ++done_;
    const CString name = dir.folder == root_ ? CString("\\")
                         : joliet             ? dir.folder->GetJolietName()
                                              : dir.folder->GetIsoName();
    CString text = LoadResString(joliet ? IDS_IMP_JOLIET_FOLDER : IDS_IMP_ISO_FOLDER);
    if (const size_t at = text.find("%s"); at != CString::npos) text.replace(at, 2, name);
    Progress(text, total_ ? int(std::min<size_t>(100, done_ * 100 / total_)) : -1);

    std::vector<BYTE> data(size_t(blocks) * kSessionBlock);
    if (!Read(dir.extent, blocks, data.data())) return false;

    // Joliet pass: the folder's files of this import with data, by start block, each matched once.
    std::multimap<DWORD, CFsFileEntry*> byStart;  // files of one block in the folder's order
    if (joliet)
      for (CFsFileEntry* f : dir.folder->GetFiles())
        if (created_.count(f) && f->GetLinkedSize64() > 0 && !f->TestFlags(FSE_NOISO))
          byStart.emplace(f->GetIsoLocation(), f);

    Pieces pieces;
    int index = 0;
    for (size_t at = 0; at < dir.length && !IsCancelled(run_);) {
      const size_t blockEnd = std::min<size_t>((at / kSessionBlock + 1) * kSessionBlock, dir.length);
      const size_t length = data[at];
      if (length == 0) {
        at = (at / kSessionBlock + 1) * kSessionBlock;
        continue;
      }
      const DWORD recordBlock = dir.extent + DWORD(at / kSessionBlock);
      if (length < 34 || at + length > blockEnd || 33u + data[at + 32] > length)
        return Fail(IDS_IMP_RECORD_TOO_LONG, {Number(recordBlock), Number(at % kSessionBlock)});
      BYTE record[256];
      std::memcpy(record, data.data() + at, length);
      const size_t recordOffset = at;
      at += length;
      const int number = index++;
      const int check = CheckDirRecord(record, number, dir.extent, recordBlock, recordOffset);
      if (check == IDCANCEL) {
        run_.cancelled = TRUE;
        return true;
      }
      if (check == IDNO) continue;
      const BYTE nameLength = record[32];
      if (number == 0 && !joliet && dir.folder == root_) rockRidge_ = HasSuspMark(record, length);
      // An old folder's own Rock Ridge entries (mode, links, owner, times) are written again as they were.
      if (number == 0 && !joliet && rockRidge_ && dir.folder != root_)
        dir.folder->SetSelfSystemUse(WholeSystemUse(record, length));
      if (nameLength == 1 && record[33] <= 1) continue;  // the folder itself and its parent
      if (joliet && nameLength <= 1) continue;
      if (++entries_ > kImportMaxEntries) return Fail(IDS_IMP_TOO_MANY, {Number(kImportMaxEntries)});
      const bool folder = (record[25] & 2) != 0;
      const DWORD extent = SessionLe32(record + 2), size = SessionLe32(record + 10);
      if (size && (extent >= run_.sessionEnd || (uint64_t(size) + kSessionBlock - 1) / kSessionBlock > run_.sessionEnd - extent))
        return Fail(IDS_IMP_OUTSIDE_SESSION, {Number(extent)});
      if (!joliet && rockRidge_ && TakeRelocated(record, length, folder, dir, bothTrees, queue)) continue;
      CleanName(record, joliet, dir.folder);
      if (joliet && !movedOut_.empty() && TakeRelocatedJoliet(record, length, folder, dir)) continue;
      const std::string name(reinterpret_cast<const char*>(record + 33), nameLength);
      if (!folder && pieces.file && name == pieces.name) {
        JoinPiece(record, pieces);
        continue;
      }
      pieces.file = nullptr;
      bool jolietOnly = false;
      CFsFileEntry* file = joliet ? AddJolietRecord(record, length, folder, dir, byStart, queue, &jolietOnly)
                                  : AddIsoRecord(record, length, folder, dir, bothTrees, queue);
      if (file && (record[25] & kMultiExtent)) pieces = {file, name, !joliet || jolietOnly, !joliet || jolietOnly};
    }
    return true;
  }

  // Rock Ridge relocation (RRIP 4.1.5), as genisoimage writes folders deeper than 8 levels: the folder lies
  // in a folder of its own ("rr_moved") with an RE entry, and a file where it belongs carries a CL entry
  // pointing at it. The folder is taken back to where the CL entry stands, without its RE entry, so both
  // trees hold it in one place and what is added to it reaches every reader; the folder it was moved to
  // stays as readers showed it (empty). True when the record was taken care of here.
  bool TakeRelocated(BYTE* r, size_t length, bool folder, const QueuedFolder& dir, bool bothTrees,
                     std::deque<QueuedFolder>& queue) {
    if (folder && FindSuspEntry(r, length, 'R', 'E')) {
      const size_t kept = WithoutSuspEntry(r, length, 'R', 'E');
      relocated_[SessionLe32(r + 2)] = {std::vector<BYTE>(r, r + kept), dir};
      return true;
    }
    const BYTE* link = folder ? nullptr : FindSuspEntry(r, length, 'C', 'L');
    if (!link || link[2] < 12) return false;
    const auto it = FindRelocated(r, length, SessionLe32(link + 4));
    if (it == relocated_.end()) return false;  // a link to nothing read: the record stays a file
    std::vector<BYTE> moved = std::move(it->second.record);
    CFsDirEntry* from = it->second.from.folder;
    relocated_.erase(it);
    CleanName(moved.data(), false, dir.folder);
    CFsDirEntry* entry = AddIsoFolder(moved.data(), moved.size(), dir, bothTrees, queue);
    movedOut_.push_back({from, entry, SessionLe32(r + 2)});
    return true;
  }

  // The Joliet tree of such a later session shows what its ISO 9660 tree shows without Rock Ridge: the
  // relocated folder in the folder it was moved to and an empty file where its link stands. The folder is the
  // Joliet side of the folder taken back (joined once the walk is through, when the folder holding it has its
  // own), and the empty file goes. True when the record was taken care of here.
  bool TakeRelocatedJoliet(const BYTE* r, size_t length, bool folder, const QueuedFolder& dir) {
    for (MovedOut& moved : movedOut_) {
      const bool movedFolder = folder && !moved.jolietFolder && moved.from == dir.folder;
      const bool linkFile = !folder && !moved.jolietLink && moved.entry->GetParent() == dir.folder &&
                            SessionLe32(r + 10) == 0 && SessionLe32(r + 2) == moved.linkExtent;
      if ((!movedFolder && !linkFile) || !MatchesJolietName(moved.entry, JolietRecordName(r))) continue;
      if (linkFile) {
        moved.jolietLink = true;
        return true;
      }
      moved.jolietFolder = true;
      jolietMoved_.push_back({std::vector<BYTE>(r, r + length), dir, moved.entry});
      return true;
    }
    return false;
  }

  // The Joliet folders of relocated folders join the folders taken back, each walked from there; one whose
  // folder found its Joliet side elsewhere stays where the disc holds it.
  void JoinRelocatedJoliet(std::deque<QueuedFolder>& queue) {
    for (MovedJoliet& m : jolietMoved_) {
      const DWORD extent = SessionLe32(m.record.data() + 2), size = SessionLe32(m.record.data() + 10);
      if (!paired_.count(m.entry) && !m.entry->GetParent()->TestFlags(FSE_NOJOLIET) &&
          m.entry->UpdateFromJolietRecord(m.record.data(), m.record.size())) {
        paired_.insert(m.entry);
        queue.push_back({m.entry, extent, size, m.from.depth + 1});
        continue;
      }
      auto* entry = new CFsDirEntry(m.record.data(), m.record.size(), m.from.folder, TRUE, FSR_JOLIET | FSR_UTF16);
      created_.insert(entry);
      queue.push_back({entry, extent, size, m.from.depth + 1});
    }
    jolietMoved_.clear();
  }

  // The relocated folder the link (CL) of the record points to. A later session that genisoimage adds (-C,
  // -M) copies the links of the session before, so they point at the old place of the folder, and so does
  // the parent link (PL) in the ".." record of its relocated copy: then the link's folder is the relocated
  // folder of its Rock Ridge name whose parent link is the one of the old folder the link points at (the only
  // one of that name when the old folder shows none).
  std::map<DWORD, Relocated>::iterator FindRelocated(const BYTE* r, size_t length, DWORD target) {
    if (const auto it = relocated_.find(target); it != relocated_.end()) return it;
    const CString name = WholeRockRidgeName(r, length);
    if (name.empty()) return relocated_.end();
    const DWORD parent = ParentLinkOf(target);
    auto named = relocated_.end();
    size_t count = 0;
    for (auto it = relocated_.begin(); it != relocated_.end(); ++it) {
      if (WholeRockRidgeName(it->second.record.data(), it->second.record.size()) != name) continue;
      if (parent && ParentLinkOf(it->first) == parent) return it;
      named = it;
      ++count;
    }
    return !parent && count == 1 ? named : relocated_.end();
  }

  // The block the parent link (PL) of the ".." record of the directory at block points to; 0 when it has
  // none or cannot be read.
  DWORD ParentLinkOf(DWORD block) {
    BYTE d[kSessionBlock];
    DWORD error = 0;
    if (!ReadSessionBlocks(run_, block, 1, d, &error)) return 0;
    const size_t self = d[0];
    if (self < 34 || self + 34 > kSessionBlock) return 0;
    const BYTE* up = d + self;
    const size_t length = up[0];
    if (length < 34 || self + length > kSessionBlock || 33u + up[32] > length || up[32] != 1 || up[33] != 1) return 0;
    const BYTE* link = FindSuspEntry(up, length, 'P', 'L');
    return link && link[2] >= 12 ? SessionLe32(link + 4) : 0;
  }

  // A file of several extents (flag bit 7 on every record but its last) becomes one entry that keeps the
  // list of its extents, wherever they lie and whatever their sizes, so a new session refers to its data as
  // the disc holds it. A Joliet twin's records describe the data its ISO 9660 records listed already.
  void JoinPiece(const BYTE* r, Pieces& pieces) {
    pieces.file->JoinNextExtent(SessionLe32(r + 2), SessionLe32(r + 10), pieces.bothNodes, pieces.listThem);
    if (!(r[25] & kMultiExtent)) pieces.file = nullptr;
  }

  CString PathOf(const CFsEntry* entry, bool joliet) const {
    CString path;
    joliet ? entry->GetJolietPath(path) : entry->GetIsoPath(path);
    return path;
  }

  // The SUSP mark opening the system use of the root's "." record: Rock Ridge follows. Only a mark that skips
  // no bytes counts, as the records of a new session carry nothing before their Rock Ridge entries.
  static bool HasSuspMark(const BYTE* r, size_t length) {
    const size_t from = 34;  // after the one-byte name of "."
    return length >= from + 7 && r[from] == 'S' && r[from + 1] == 'P' && r[from + 2] == 7 && r[from + 4] == 0xBE &&
           r[from + 5] == 0xEF && r[from + 6] == 0;
  }

  // Answers IDYES (use the record), IDNO (skip it) or IDCANCEL; a sound record is IDYES without asking.
  int CheckDirRecord(const BYTE* r, int number, DWORD ownBlock, DWORD block, size_t offset) {
    size_t bad = SIZE_MAX;
    if (number == 0 && SessionLe32(r + 2) != ownBlock) bad = 2;
    else if (number <= 1 && (r[32] != 1 || r[33] != BYTE(number))) bad = 32;
    else if (SessionLe32(r + 2) != Be32(r + 6)) bad = 2;
    else if (SessionLe32(r + 10) != Be32(r + 14)) bad = 10;
    else if (Le16(r + 28) != Be16(r + 30)) bad = 28;
    if (bad == SIZE_MAX) return IDYES;
    const CString text = LoadResString(IDS_IMP_INVALID_RECORD) + "\r\n" + Hex(block) + ": " + Hex(DWORD(offset + bad));
    return Say(text, MB_YESNOCANCEL | MB_ICONEXCLAMATION);
  }

  // Control characters, separators and the names "." and ".." never come in from a disc.
  void CleanName(BYTE* r, bool joliet, CFsDirEntry* folder) {
    const size_t n = r[32];
    const std::vector<BYTE> before(r + 33, r + 33 + n);
    bool changed = false;
    if (joliet) {
      size_t stem = n / 2;
      for (size_t i = 0; i < n / 2; ++i)
        if (Be16(r + 33 + 2 * i) == ';') {
          stem = i;
          break;
        }
      for (size_t i = 0; i < n / 2; ++i) {
        const WORD c = Be16(r + 33 + 2 * i);
        const bool dots = (stem == 1 || stem == 2) && i < stem && c == '.' &&
                          (stem == 1 || Be16(r + 33 + 2 * (1 - i)) == '.');
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || dots) {
          r[33 + 2 * i] = 0;
          r[34 + 2 * i] = '_';
          changed = true;
        }
      }
    } else {
      const size_t stem = size_t(std::find(r + 33, r + 33 + n, BYTE(';')) - (r + 33));
      const bool dots = (stem == 1 && r[33] == '.') || (stem == 2 && r[33] == '.' && r[34] == '.');
      for (size_t i = 0; i < n; ++i) {
        BYTE& c = r[33 + i];
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || (dots && i < stem)) {
          c = '_';
          changed = true;
        }
      }
    }
    if (!changed) return;
    CString path;
    if (folder != root_) joliet ? folder->GetJolietPath(path) : folder->GetIsoPath(path);
    const auto text = [joliet, n](const BYTE* name) {
      if (!joliet) return OemToAnsi(CString(reinterpret_cast<const char*>(name), n).c_str());
      WString wide;
      for (size_t i = 0; i < n / 2; ++i) wide.push_back(char16_t(Be16(name + 2 * i)));
      return WideToAnsi(wide);
    };
    // The old name's control characters are shown as "\xNN", so the line shows what the disc held.
    CString old;
    for (unsigned char c : text(before.data())) {
      if (c >= 0x20 && c != 0x7F) {
        old.push_back(char(c));
        continue;
      }
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", c);
      old += code;
    }
    run_.renamed.push_back(path + "\\" + old + " -> " + path + "\\" + text(r + 33));
  }

  // The number after the name's last ";" (0 when missing or not a number).
  static WORD VersionOf(const BYTE* r, bool joliet) {
    const size_t step = joliet ? 2 : 1, n = joliet ? r[32] & ~1u : r[32];
    const auto at = [&](size_t i) { return joliet ? unsigned(Be16(r + 33 + i)) : unsigned(r[33 + i]); };
    size_t semi = n;
    for (size_t i = 0; i < n; i += step)
      if (at(i) == ';') semi = i;
    if (semi == n) return 0;
    unsigned long v = 0;
    size_t digits = 0;
    for (size_t i = semi + step; i < n; i += step, ++digits) {
      const unsigned c = at(i);
      if (c < '0' || c > '9' || digits >= 5) return 0;
      v = v * 10 + (c - '0');
    }
    return digits == 0 || v > 0xFFFF ? 0 : WORD(v);
  }

  CFsFileEntry* AddIsoRecord(const BYTE* r, size_t length, bool folder, const QueuedFolder& dir, bool bothTrees,
                             std::deque<QueuedFolder>& queue) {
    if (folder) {
      AddIsoFolder(r, length, dir, bothTrees, queue);
      return nullptr;
    }
    auto* file = new CFsFileEntry(r, length, dir.folder, run_.wantJoliet, bothTrees ? FSR_ISO | FSR_JOLIET : FSR_ISO);
    const WORD version = VersionOf(r, false);
    file->SetIsoVersion(version);
    file->SetJolietVersion(version);
    TakeRockRidgeName(file, r, length, bothTrees);
    TakeContinuedSystemUse(file, r, length);
    dir.folder->AddFile(file, FALSE);
    created_.insert(file);
    return file;
  }

  CFsDirEntry* AddIsoFolder(const BYTE* r, size_t length, const QueuedFolder& dir, bool bothTrees,
                            std::deque<QueuedFolder>& queue) {
    const DWORD extent = SessionLe32(r + 2);
    auto* entry = new CFsDirEntry(r, length, dir.folder, run_.wantJoliet, bothTrees ? FSR_ISO | FSR_JOLIET : FSR_ISO);
    created_.insert(entry);
    TakeRockRidgeName(entry, r, length, bothTrees);
    TakeContinuedSystemUse(entry, r, length);
    auto it = std::lower_bound(links_.begin(), links_.end(), extent,
                               [](const LinkItem& a, DWORD iso) { return a.iso < iso; });
    if (it != links_.end() && it->iso == extent && !it->entry) it->entry = entry;
    queue.push_back({entry, extent, SessionLe32(r + 10), dir.depth + 1});
    return entry;
  }

  // The entry keeps its whole Rock Ridge name, which a new entry of that name meets. A session without
  // Joliet whose entries go into both trees: the entry's Joliet name is made from it, as readers on Linux
  // show the name.
  void TakeRockRidgeName(CFsEntry* entry, const BYTE* r, size_t length, bool bothTrees) {
    if (!rockRidge_) return;
    const CString name = WholeRockRidgeName(r, length);
    if (name.empty() || name == "." || name == ".." || name.find('/') != CString::npos) return;
    entry->SetRockRidgeName(name);
    if (!bothTrees) return;
    CString joliet;
    MakeJolietName(name.c_str(), joliet);
    entry->SetName(joliet.c_str(), TRUE);
  }

  // The record's Rock Ridge name: its NM entries, continued in continuation areas (CE) as a name too long for
  // the record is.
  CString WholeRockRidgeName(const BYTE* r, size_t length) {
    const std::vector<BYTE> entries = WholeSystemUse(r, length);
    CString name;
    for (size_t at = 0; at + 4 <= entries.size();) {
      const size_t n = entries[at + 2];
      if (n < 4 || at + n > entries.size()) break;
      const BYTE* e = entries.data() + at;
      if (e[0] == 'N' && e[1] == 'M' && n >= 5 && !(e[4] & 0x06)) name.append(reinterpret_cast<const char*>(e + 5), n - 5);
      at += n;
    }
    return name;
  }

  // The system-use entries of the record (from its system-use field on) with those its continuation areas
  // (CE) hold in their place: what the new session writes again, continued in its own continuation area.
  // Only whole entries are kept, those of signatures not known here with their own lengths; continuation
  // and padding (PD) entries and whatever follows the last entry of a record or area (the record's pad
  // byte after entries of odd length, an area's filler, damage) are no entries and go. Damaged or endless
  // chains end the entries where they break; *continued tells whether any area was read.
  std::vector<BYTE> WholeSystemUse(const BYTE* r, size_t length, bool* continued = nullptr) {
    constexpr int kMaxContinuations = 16;
    std::vector<BYTE> entries;
    const size_t from = SystemUseStart(r);
    std::vector<BYTE> area(r + std::min(from, length), r + length);
    if (continued) *continued = false;
    for (int hop = 0; hop <= kMaxContinuations; ++hop) {
      DWORD block = 0, offset = 0, size = 0;
      size_t at = 0;
      while (at + 4 <= area.size()) {
        const size_t n = area[at + 2];
        if (n < 4 || at + n > area.size()) break;
        const BYTE* e = area.data() + at;
        if (e[0] == 'S' && e[1] == 'T') break;
        if (e[0] == 'C' && e[1] == 'E' && n >= 28)
          block = SessionLe32(e + 4), offset = SessionLe32(e + 12), size = SessionLe32(e + 20);
        else if (!(e[0] == 'P' && e[1] == 'D'))
          entries.insert(entries.end(), e, e + n);
        at += n;
      }
      if (size == 0 || offset >= kSessionBlock || size > kSessionBlock - offset) break;
      if (block != continuationBlock_) {
        DWORD error = 0;
        if (!ReadSessionBlocks(run_, block, 1, continuation_, &error)) break;
        continuationBlock_ = block;
      }
      area.assign(continuation_ + offset, continuation_ + offset + size);
      if (continued) *continued = true;
    }
    return entries;
  }

  // An entry whose record continues its Rock Ridge entries elsewhere keeps them whole, to be written again.
  void TakeContinuedSystemUse(CFsEntry* entry, const BYTE* r, size_t length) {
    if (!rockRidge_) return;
    bool continued = false;
    std::vector<BYTE> entries = WholeSystemUse(r, length, &continued);
    if (continued) entry->SetIsoSystemUse(std::move(entries));
  }

  // *jolietOnly: the file returned is a new Joliet-only entry (else the ISO file it joined, or none).
  CFsFileEntry* AddJolietRecord(const BYTE* r, size_t length, bool folder, const QueuedFolder& dir,
                                std::multimap<DWORD, CFsFileEntry*>& byStart,
                                std::deque<QueuedFolder>& queue, bool* jolietOnly) {
    const DWORD extent = SessionLe32(r + 2);
    const WORD version = VersionOf(r, true);
    *jolietOnly = false;
    if (folder) {
      auto it = std::lower_bound(links_.begin(), links_.end(), extent,
                                 [](const LinkItem& a, DWORD joliet) { return a.joliet < joliet; });
      CFsDirEntry* twin = it != links_.end() && it->joliet == extent ? it->entry : nullptr;
      if (twin && twin->GetParent() == dir.folder && !paired_.count(twin) && twin->UpdateFromJolietRecord(r, length)) {
        it->entry = nullptr;  // used once
        paired_.insert(twin);
        queue.push_back({twin, extent, SessionLe32(r + 10), dir.depth + 1});
        return nullptr;
      }
      // Discs without our link table (those of other programs): the ISO folder of the same name.
      if (CFsDirEntry* named = FindIsoTwinFolder(r, dir.folder); named && named->UpdateFromJolietRecord(r, length)) {
        paired_.insert(named);
        queue.push_back({named, extent, SessionLe32(r + 10), dir.depth + 1});
        return nullptr;
      }
      auto* entry = new CFsDirEntry(r, length, dir.folder, TRUE, FSR_JOLIET | FSR_UTF16);
      created_.insert(entry);
      queue.push_back({entry, extent, SessionLe32(r + 10), dir.depth + 1});
      return nullptr;
    }
    if (SessionLe32(r + 10) > 0) {
      if (CFsFileEntry* twin = TakeIsoTwin(r, byStart); twin && twin->UpdateFromJolietRecord(r, length)) {
        twin->SetJolietVersion(version);
        return twin;
      }
    }
    auto* file = new CFsFileEntry(r, length, dir.folder, TRUE, FSR_JOLIET | FSR_UTF16);
    file->SetIsoVersion(version);
    file->SetJolietVersion(version);
    dir.folder->AddFile(file, FALSE);
    created_.insert(file);
    *jolietOnly = true;
    return file;
  }

  // The folder of this import in parent that is still ISO-only and is the Joliet record's twin: the same
  // extent, else the same Rock Ridge name (or the name the disc's tool made of it for Joliet), else the same
  // ISO 9660 name (then with letter case aside), else the folder whose files are the Joliet folder's (the
  // same data); none when nothing matches.
  CFsDirEntry* FindIsoTwinFolder(const BYTE* r, CFsDirEntry* parent) {
    const CString joliet = JolietRecordName(r);
    const WString jolietWide = AnsiToWide(joliet);
    const DWORD extent = SessionLe32(r + 2);
    CFsDirEntry* byRockRidge = nullptr;
    CFsDirEntry* byToolName = nullptr;
    CFsDirEntry* byIsoName = nullptr;
    CFsDirEntry* byLetters = nullptr;
    std::vector<CFsDirEntry*> unpaired;
    for (CFsDirEntry* d = parent->GetFirstSubdir(); d; d = d->GetNextSibling()) {
      if (!created_.count(d) || paired_.count(d) || !d->TestFlags(FSE_NOJOLIET) || d->TestFlags(FSE_NOISO)) continue;
      if (d->GetIsoLocation() == extent) return d;
      unpaired.push_back(d);
      const CString iso = OemToAnsi(d->GetIsoNameOem());
      const CString& rockRidge = d->GetRockRidgeName();
      if (!byRockRidge && !rockRidge.empty() &&
          (rockRidge == joliet || IsJolietCutOf(jolietWide, AnsiToWide(rockRidge))))
        byRockRidge = d;
      if (!byToolName && !rockRidge.empty() && IsToolJolietName(jolietWide, rockRidge)) byToolName = d;
      if (!byIsoName && iso == joliet) byIsoName = d;
      if (!byLetters && SameLetters(iso, joliet)) byLetters = d;
    }
    if (CFsDirEntry* named = byRockRidge   ? byRockRidge
                             : byToolName ? byToolName
                             : byIsoName  ? byIsoName
                                          : byLetters)
      return named;
    return unpaired.empty() ? nullptr : BySharedFiles(r, unpaired);
  }

  // Of the folders, the first one holding a file whose data the Joliet folder's files point at; none when
  // the Joliet folder cannot be read or shares no data with them.
  CFsDirEntry* BySharedFiles(const BYTE* r, const std::vector<CFsDirEntry*>& folders) {
    const DWORD extent = SessionLe32(r + 2), length = SessionLe32(r + 10);
    const DWORD blocks = DWORD((uint64_t(length) + kSessionBlock - 1) / kSessionBlock);
    if (length == 0 || length > kImportMaxDirectoryBytes || extent >= run_.sessionEnd ||
        blocks > run_.sessionEnd - extent)
      return nullptr;
    std::vector<BYTE> data(size_t(blocks) * kSessionBlock);
    DWORD error = 0;
    if (!ReadSessionBlocks(run_, extent, blocks, data.data(), &error)) return nullptr;
    std::unordered_set<DWORD> starts;
    for (size_t at = 0; at < length;) {
      const size_t n = data[at];
      if (n == 0) {
        at = (at / kSessionBlock + 1) * kSessionBlock;
        continue;
      }
      if (n < 34 || at + n > std::min<size_t>((at / kSessionBlock + 1) * kSessionBlock, length)) break;
      if (!(data[at + 25] & 2) && SessionLe32(data.data() + at + 10) > 0) starts.insert(SessionLe32(data.data() + at + 2));
      at += n;
    }
    for (CFsDirEntry* d : folders)
      for (CFsFileEntry* f : d->GetFiles())
        if (created_.count(f) && f->GetLinkedSize64() > 0 && starts.count(f->GetIsoLocation())) return d;
    return nullptr;
  }

  // A Joliet record's name without its version.
  static CString JolietRecordName(const BYTE* r) {
    WString wide;
    for (size_t i = 0; i + 1 < r[32]; i += 2) wide.push_back(char16_t(Be16(r + 33 + i)));
    wide.push_back(0);
    ParseVersionW(wide.data());
    return WideToAnsi(WString(wide.c_str()));
  }

  // The Joliet name is the entry's: its Rock Ridge name or a cut of it, else its ISO 9660 name (letter case
  // aside).
  static bool MatchesJolietName(const CFsEntry* entry, const CString& joliet) {
    const CString& rockRidge = entry->GetRockRidgeName();
    if (!rockRidge.empty()) return rockRidge == joliet || IsJolietCutOf(AnsiToWide(joliet), AnsiToWide(rockRidge));
    return SameLetters(OemToAnsi(entry->GetIsoNameOem()), joliet);
  }

  static bool SameLetters(const CString& a, const CString& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  }

  // The ISO file of the Joliet record's start block, taken once. Of several files sharing the block the one
  // whose ISO name is the Joliet name's comes first, else the first in the directory's order.
  static CFsFileEntry* TakeIsoTwin(const BYTE* r, std::multimap<DWORD, CFsFileEntry*>& byStart) {
    auto [from, to] = byStart.equal_range(SessionLe32(r + 2));
    if (from == to) return nullptr;
    WString wide;
    for (size_t i = 0; i + 1 < r[32]; i += 2) wide.push_back(char16_t(Be16(r + 33 + i)));
    wide.push_back(0);
    ParseVersionW(wide.data());
    const CString joliet = WideToAnsi(WString(wide.c_str()));
    const auto sameName = [&joliet](const CString& iso) {
      return iso.size() == joliet.size() && std::equal(iso.begin(), iso.end(), joliet.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
             });
    };
    auto pick = from;
    for (auto it = from; it != to; ++it)
      if (sameName(OemToAnsi(it->second->GetIsoName().c_str()))) {
        pick = it;
        break;
      }
    CFsFileEntry* twin = pick->second;
    byStart.erase(pick);
    return twin;
  }

  // Everything this import added to the root goes again (a folder takes its contents with it).
  void TakeBack() {
    std::vector<CFsDirEntry*> folders;
    for (CFsDirEntry* d = root_->GetFirstSubdir(); d; d = d->GetNextSibling())
      if (!before_.count(d)) folders.push_back(d);
    for (CFsDirEntry* d : folders) delete d;
    std::vector<CFsFileEntry*> files;
    for (CFsFileEntry* f : root_->GetFiles())
      if (!before_.count(f)) files.push_back(f);
    for (CFsFileEntry* f : files) {
      root_->RemoveFile(f);
      delete f;
    }
    // The root's own Joliet side is never taken from the disc, so nothing else changed.
    created_.clear();
    run_.renamed.clear();
  }

  SessionImportRun& run_;
  CFsDirEntry* root_;
  std::unordered_set<const CFsEntry*> before_;
  std::unordered_set<const CFsEntry*> created_;
  std::unordered_set<const CFsEntry*> paired_;  // ISO folders that took their Joliet side
  std::map<DWORD, Relocated> relocated_;  // relocated folders by extent, until their link is met
  // Relocated folders taken back: the folder they were moved to, the folder and its link's extent, whether
  // the Joliet tree's folder and empty file were met.
  struct MovedOut {
    CFsDirEntry* from;
    CFsDirEntry* entry;
    DWORD linkExtent;
    bool jolietFolder = false;
    bool jolietLink = false;
  };
  std::vector<MovedOut> movedOut_;
  struct MovedJoliet {
    std::vector<BYTE> record;
    QueuedFolder from;  // the Joliet folder it lies in
    CFsDirEntry* entry;
  };
  std::vector<MovedJoliet> jolietMoved_;  // until the Joliet walk is through
  std::vector<LinkItem> links_;
  size_t total_ = 0, done_ = 0, entries_ = 0;
  bool rockRidge_ = false;
  DWORD continuationBlock_ = DWORD(-1);  // the block continuation_ holds
  BYTE continuation_[kSessionBlock] = {};
};

}  // namespace

void VolumeDateFromDescriptor(const BYTE* field, BYTE out[8]) {
  std::memset(out, 0, 8);
  int v[7] = {};
  const int widths[7] = {4, 2, 2, 2, 2, 2, 2};
  const BYTE* p = field;
  for (int i = 0; i < 7; ++i)
    for (int k = 0; k < widths[i]; ++k, ++p) {
      if (*p < '0' || *p > '9') return;
      v[i] = v[i] * 10 + (*p - '0');
    }
  if (v[0] < 1900 || v[0] > 2155 || v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31 || v[3] > 23 || v[4] > 59 ||
      v[5] > 59)
    return;  // "0000…" and impossible dates: not specified
  const BYTE values[8] = {BYTE(v[0] - 1900), BYTE(v[1]), BYTE(v[2]), BYTE(v[3]),
                          BYTE(v[4]),        BYTE(v[5]), BYTE(v[6]), field[16]};
  std::memcpy(out, values, 8);
}

BOOL CheckSessionPvd(SessionImportRun& run, BOOL showErrors, char* label) {
  if (run.progress) run.progress(LoadResString(IDS_IMP_CHECKING_PVD), -1);
  BYTE d[kSessionBlock];
  DWORD error = 0;
  bool read = false;
  for (int attempt = 0; attempt <= std::max(0, run.retries) && !IsCancelled(run); ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(run.retryDelayMs));
    if ((read = ReadSessionBlocks(run, run.sessionStart + 16, 1, d, &error))) break;
    if (error == RE_BEYOND_CAPACITY) break;
  }
  if (!read) {
    if (showErrors && !IsCancelled(run)) ShowSessionMessage(EngineErrorText(error), MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  const bool iso = d[1] == 'C' && std::memcmp(d + 1, "CD001", 5) == 0 && d[6] == 1;
  if (!iso || (label && d[0] != 1)) {
    if (showErrors) ShowSessionMessage(LoadResString(IDS_IMP_NOT_ISO), MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  if (label) {
    size_t n = 32;
    while (n > 0 && (d[40 + n - 1] == ' ' || d[40 + n - 1] == 0)) --n;
    std::memcpy(label, d + 40, n);
    label[n] = 0;
  }
  return TRUE;
}

BOOL ImportSessionTree(SessionImportRun& run, CFsDirEntry* root) {
  if (!root) return FALSE;
  run.cancelled = FALSE;
  run.foundJoliet = FALSE;
  run.foundRockRidge = FALSE;
  run.renamed.clear();
  if (!run.detached) return SessionImporter(run, root).Run();
  DetachedEntriesScope detached;
  return SessionImporter(run, root).Run();
}
