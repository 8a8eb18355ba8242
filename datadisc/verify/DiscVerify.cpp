#include "DiscVerify.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <thread>

#include "CCDJobFSys.h"
#include "FsEntry.h"
#include "LayerlapSet.h"
#include "SplitExtent.h"
#include "MessageService.h"
#include "RegularFile.h"
#include "ResStrings.h"
#include "SourcePlace.h"
#include "VerifyTextIds.h"

namespace {

constexpr size_t kChunk = 32768;
constexpr int kCompareAttempts = 3;

// printf-style formatting of a string-table text with string arguments.
CString Format(UINT id, std::initializer_list<CString> args) {
  const CString format = LoadResString(id);
  CString out;
  auto arg = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 's' || format[i + 1] == 'u')) {
      if (arg != args.end()) out += *arg++;
      ++i;
    } else if (format[i] == '%' && i + 3 < format.size() && format.compare(i, 4, "%lx.") == 0) {
      if (arg != args.end()) out += *arg++;
      i += 2;
    } else {
      out += format[i];
    }
  }
  return out;
}

CString Hex(unsigned long long v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%llx", v);
  return buffer;
}

// Disc paths inside the tree use backslashes; the ISO 9660 version suffix is not part of a mounted name.
CString DiscPath(const CString& root, CString inside, bool iso) {
  std::replace(inside.begin(), inside.end(), '\\', '/');
  if (iso) {
    CString cleaned;
    size_t start = 0;
    while (start <= inside.size()) {
      size_t slash = inside.find('/', start);
      if (slash == CString::npos) slash = inside.size();
      CString part = inside.substr(start, slash - start);
      const auto semicolon = part.rfind(';');
      if (semicolon != CString::npos) part.erase(semicolon);
      if (!part.empty() && part.back() == '.') part.pop_back();
      if (!cleaned.empty()) cleaned += '/';
      cleaned += part;
      start = slash + 1;
    }
    inside = cleaned;
  }
  CString out = root;
  if (out.empty() || out.back() != '/') out += '/';
  return out + inside;
}

// Opens a regular file for reading (a FIFO or device never holds the compare); -1 when it is none.
int OpenFile(const CString& path) { return OpenRegularFile(path.c_str(), O_RDONLY); }

bool DiscRootMissing(const VerifyRun& run) {
  struct stat st;
  return !run.discRoot.empty() && (::stat(run.discRoot.c_str(), &st) != 0 || !S_ISDIR(st.st_mode));
}

// Up to retries + 1 attempts, one 100 ms wait when half of them are used. With a run to ask, a drive that
// is not ready (no medium) brings Retry/Cancel first; Cancel sets the run's cancel flag.
int OpenWithRetries(const CString& path, int retries, VerifyRun* ask = nullptr) {
  for (int left = retries; left >= 0; --left) {
    const int fd = ask && ask->openDisc ? ask->openDisc(path) : OpenFile(path);
    if (fd >= 0) return fd;
    // A drive without a disc: the device says so, or the disc's mount folder is gone with it.
    if (ask && (errno == ENOMEDIUM || (errno == ENOENT && DiscRootMissing(*ask)))) {
      MessageRequest request;
      request.text = Format(IDS_VERIFY_OPEN_FAILED, {path}) + std::strerror(ENOMEDIUM);
      request.type = MB_RETRYCANCEL | MB_ICONEXCLAMATION;
      if (GetMessageService().Show(request) != IDRETRY) {
        ask->cancel = true;
        return -1;
      }
    }
    if (left == retries / 2) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return -1;
}

// ISO 9660 names on a mount may read in lower case: the entry is looked up without regard to case.
int OpenIsoPath(const CString& path, int retries, VerifyRun* ask = nullptr) {
  int fd = OpenWithRetries(path, retries, ask);
  if (fd >= 0 || (ask && ask->cancel)) return fd;
  CString lower = path;
  const auto slash = lower.rfind('/');
  for (size_t i = slash == CString::npos ? 0 : slash + 1; i < lower.size(); ++i)
    lower[i] = char(std::tolower(static_cast<unsigned char>(lower[i])));
  return lower == path ? -1 : OpenFile(lower);
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads count bytes at offset, repeating short or failed reads while retries last. -1 when they run out;
// else the number of retries used.
int ReadFully(int fd, char* buffer, size_t count, off_t offset, int retries) {
  size_t done = 0;
  int used = 0;
  int left = retries;
  while (done < count) {
    const ssize_t got = ::pread(fd, buffer + done, count - done, offset + off_t(done));
    if (got > 0) {
      done += size_t(got);
      continue;
    }
    if (left-- <= 0) return -1;
    ++used;
    if (left == retries / 2) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return used;
}

// The part of a file on disc k of a set (k 0: the whole file on a single disc): where it starts in the
// source and how long it is. False when no part of the file is on that disc.
bool PartOnDisc(const CFsFileEntry* entry, int k, unsigned long long sourceSize, unsigned long long& start,
                unsigned long long& size) {
  start = 0;
  size = sourceSize;
  if (k == 0) return true;
  const std::vector<SPLIT_EXTENT> parts = GetVerifiedSplitParts(entry);
  if (parts.empty()) return (entry->GetDiscNumber() & 0xFF) == k;
  const unsigned long long total = parts.front().totalSize;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].discNumber != k) continue;
    start = 2048ULL * parts[i].startBlock;
    size = i + 1 < parts.size() ? 2048ULL * parts[i].lengthBlocks : (total > start ? total - start : 0);
    return true;
  }
  return false;
}

void VerifyFile(CFsFileEntry* entry, CFsDirEntry* root, int k, VerifyRun& run, std::vector<char>& source,
                std::vector<char>& disc) {
  unsigned long long start = 0, size = 0;
  if (!PartOnDisc(entry, k, 0, start, size)) return;
  if (run.useJoliet ? entry->TestFlags(0x10000) : entry->TestFlags(0x20000)) return;
  CString inside;
  if (run.useJoliet)
    entry->GetJolietPathFrom(inside, root);
  else
    entry->GetIsoPathFrom(inside, root);
  CString discPath = DiscPath(run.discRoot, inside, !run.useJoliet);
  if (run.progress) run.progress(-1, LoadResString(IDS_VERIFY_VERIFYING) + inside + "...");

  Fd discFile;
  discFile.fd = run.useJoliet ? OpenWithRetries(discPath, run.retries, &run) : OpenIsoPath(discPath, run.retries, &run);
  if (run.cancel) return;
  if (discFile.fd < 0 && run.useJoliet) {
    run.log.push_back(Format(IDS_VERIFY_JOLIET_FALLBACK, {discPath}));
    if (entry->TestFlags(0x20000)) {
      run.log.push_back(Format(IDS_VERIFY_OPEN_FAILED, {discPath}));
      return;
    }
    entry->GetIsoPathFrom(inside, root);
    discPath = DiscPath(run.discRoot, inside, true);
    discFile.fd = OpenIsoPath(discPath, run.retries);
  }
  if (discFile.fd < 0) {
    run.log.push_back(Format(IDS_VERIFY_OPEN_FAILED, {discPath}));
    return;
  }
  CString sourcePath = entry->GetOriginText();
  if (!sourcePath.empty() && sourcePath.back() != '/') sourcePath += '/';
  sourcePath += entry->GetSourceName(FALSE);
  Fd sourceFile;
  sourceFile.fd = OpenFile(sourcePath);
  // What the path leads to now may not be the file that was added (the reader of the write refused it).
  if (sourceFile.fd >= 0 && !IsSourceAsAdded(sourceFile.fd, entry->GetSourcePath(), AddedSourceIdentity(*entry))) {
    ::close(sourceFile.fd);
    sourceFile.fd = -1;
  }
  if (sourceFile.fd < 0) {
    run.log.push_back(Format(IDS_VERIFY_SOURCE_OPEN_FAILED, {discPath, sourcePath}));
    return;
  }
  struct stat sst {}, dst {};
  if (fstat(sourceFile.fd, &sst) != 0) {
    run.log.push_back(Format(IDS_VERIFY_FILE_SIZE_ERROR, {sourcePath}));
    return;
  }
  if (fstat(discFile.fd, &dst) != 0) {
    run.log.push_back(Format(IDS_VERIFY_FILE_SIZE_ERROR, {discPath}));
    return;
  }
  PartOnDisc(entry, k, static_cast<unsigned long long>(sst.st_size), start, size);
  if (static_cast<unsigned long long>(dst.st_size) != size) {
    run.log.push_back(Format(IDS_VERIFY_DIFFERENT_LENGTH, {discPath, sourcePath}));
    return;
  }
  unsigned long long remaining = size;
  int compareAttempts = kCompareAttempts;
  bool differedBefore = false;
  while (remaining > 0) {
    if (run.cancel) return;
    const unsigned long long at = size - remaining;
    const size_t chunk = size_t(std::min<unsigned long long>(remaining, kChunk));
    const int sourceRetries = ReadFully(sourceFile.fd, source.data(), chunk, off_t(start + at), run.retries);
    if (sourceRetries < 0) {
      run.log.push_back(Format(IDS_VERIFY_READ_ERROR, {discPath, sourcePath, Hex(at)}));
      return;
    }
    const int discRetries = ReadFully(discFile.fd, disc.data(), chunk, off_t(at), run.retries);
    if (discRetries < 0) {
      run.log.push_back(Format(IDS_VERIFY_READ_ERROR, {discPath, discPath, Hex(at)}));
      return;
    }
    if (sourceRetries > 0) run.log.push_back(Format(IDS_VERIFY_RECOVERED_READ, {discPath, sourcePath}));
    if (discRetries > 0) run.log.push_back(Format(IDS_VERIFY_RECOVERED_READ, {discPath, discPath}));
    if (std::memcmp(source.data(), disc.data(), chunk) == 0) {
      if (differedBefore) run.log.push_back(Format(IDS_VERIFY_RECOVERED_COMPARE, {discPath}));
      differedBefore = false;
      remaining -= chunk;
      continue;
    }
    differedBefore = true;
    if (--compareAttempts <= 0) {
      run.log.push_back(Format(IDS_VERIFY_FILES_DIFFERENT, {discPath, sourcePath}));
      return;
    }
  }
}

// The label check: Abort stops the run, Ignore goes on, Retry reads the label again.
bool CheckLabel(VerifyRun& run, int k) {
  const CString joliet = GetIsoVolumeLabel(TRUE), iso = GetIsoVolumeLabel(FALSE);
  const CString setDisc = k > 0 ? GetVerifiedSetLabel(k) : CString();
  auto matches = [](const CString& label, const CString& wanted) {
    return !wanted.empty() && strcasecmp(label.c_str(), wanted.c_str()) == 0;
  };
  for (;;) {
    const CString label = run.readLabel ? run.readLabel() : CString();
    if (!label.empty() && (matches(label, joliet) || matches(label, iso) || matches(label, setDisc))) return true;
    MessageRequest request;
    request.text = Format(IDS_VERIFY_INSERT_VOLUME, {joliet.empty() ? iso : joliet, run.driveName});
    request.type = MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION;
    const int answer = GetMessageService().Show(request);
    if (answer == IDABORT) return false;
    if (answer == IDIGNORE) return true;
  }
}

}  // namespace

BOOL VerifyProjectDisc(CCDJobFSys& job, VerifyRun& run) {
  run.aborted = FALSE;
  CFsDirEntry* root = job.GetRoot();
  if (!root) return run.aborted = TRUE;
  std::vector<char> source(kChunk), disc(kChunk);
  // Count the entries first: the progress divisor.
  int total = 0;
  CFsDirEntry* folder = root;
  CFsEntry* entry = nullptr;
  job.IterateFiles(&folder, &entry, FSI_FILTERED, FALSE);
  while (job.IterateFiles(&folder, &entry, FSI_FILTERED, TRUE)) ++total;

  // A spanned set is verified disc by disc (the set as planned, else as last written: the write discards
  // the plan); any other project in one pass over every entry.
  int discs = job.m_bSpanning ? std::max(job.m_nDiscCount, GetLayerlapSet().written.discs) : 0;
  if (discs < 2) discs = 0;
  for (int k = discs ? 1 : 0; k <= discs; ++k) {
    if (k > 1) {
      MessageRequest request;
      request.text = Format(IDS_VERIFY_INSERT_SET_DISC, {std::to_string(k)});
      request.type = MB_OKCANCEL | MB_ICONEXCLAMATION;
      if (GetMessageService().Show(request) != IDOK) return run.aborted = TRUE;
    }
    if (!CheckLabel(run, k)) return run.aborted = TRUE;
    if (run.readRoot)
      if (const CString now = run.readRoot(); !now.empty()) run.discRoot = now;
    folder = root;
    entry = nullptr;
    job.IterateFiles(&folder, &entry, FSI_FILTERED, FALSE);
    int done = 0;
    while (job.IterateFiles(&folder, &entry, FSI_FILTERED, TRUE)) {
      ++done;
      if (run.progress) run.progress(100 * done / (total + 1), CString());
      if (entry && !entry->IsDirectory()) {
        VerifyFile(static_cast<CFsFileEntry*>(entry), root, k, run, source, disc);
      } else if (entry && run.progress) {
        CString name = run.useJoliet ? entry->GetJolietName() : entry->GetIsoName();
        run.progress(-1, LoadResString(IDS_VERIFY_VERIFYING) + name + "...");
      }
      if (run.cancel) return run.aborted = TRUE;
    }
  }
  return run.aborted;
}

