/*
 * Turns what another program drops into CDragInfo payloads: absolute paths become items with a
 * file record each, and a text becomes one item when it is an address. A list from several folders
 * is grouped first, and each group goes through the single-payload builder, which keeps one origin
 * and skips paths that do not fit it. Trailing slashes are stripped before folders are compared,
 * so /a/b/ and /a/b are treated alike.
 */
#include "DropPayload.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

namespace {

CString WithoutTrailingSlashes(CString path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

CString FolderOf(const CString& path) {
  const auto slash = path.rfind('/');
  if (slash == CString::npos) return CString();
  return slash == 0 ? CString("/") : path.substr(0, slash);
}

FILETIME Now() {
  const auto since1970 =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch());
  // FILETIME counts 100 ns steps from 1601: the gap to 1970 is added in microseconds, then each
  // microsecond makes ten steps, so 1970 itself gives 116444736000000000.
  const ULONGLONG v = (ULONGLONG(since1970.count()) + 11644473600000000ULL) * 10ULL;
  return FILETIME{DWORD(v & 0xFFFFFFFF), DWORD(v >> 32)};
}

CString Trimmed(const CString& text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return text.substr(b, e - b);
}

}  // namespace

BOOL IsDriveRoot(const CString& path) {
  const CString p = WithoutTrailingSlashes(path);
  if (p == "/") return TRUE;
  if (p.empty() || p[0] != '/') return FALSE;
  struct stat self {}, parent {};
  if (::stat(p.c_str(), &self) != 0 || !S_ISDIR(self.st_mode)) return FALSE;
  if (::stat(FolderOf(p).c_str(), &parent) != 0) return FALSE;
  // A mount point sits on another device than its parent folder; a path with the same inode as its
  // parent is the root itself.
  return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

BOOL BuildFileDropPayload(const std::vector<CString>& paths, CDragInfo& out) {
  out.Clear();
  if (paths.empty() || !out.Create(UINT(paths.size()), DRAG_KIND_FILES)) return FALSE;
  UINT stored = 0;
  CString origin;
  for (const CString& raw : paths) {
    const CString path = WithoutTrailingSlashes(raw);
    if (path.empty() || path[0] != '/') continue;
    const bool root = IsDriveRoot(path);
    // The origin is taken afresh until an item is stored: if /a/x is missing and /b/y exists, it
    // ends as /b, not /a.
    if (stored == 0) {
      origin = root ? CString() : FolderOf(path);
      out.SetOrigin(origin);
    } else if (root ? !origin.empty() : FolderOf(path) != origin) {
      continue;  // the payload names every item relative to one origin
    }
    WIN32_FIND_DATA record;
    // A root's record is filled by hand, since StatFindData would keep only the last component,
    // usb for /mnt/usb.
    if (root) {
      std::memset(&record, 0, sizeof record);
      record.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
      record.ftLastWriteTime = Now();
      SetFindDataName(record, path.c_str());
    } else if (!StatFindData(path, record)) {
      continue;
    }
    if (out.SetFile(record, int(stored))) ++stored;
  }
  out.ShrinkCount(stored);
  return stored > 0;
}

DropPayloads BuildFileDropPayloads(const std::vector<CString>& paths) {
  // The folders in the order they first appear, each with its names in the order given.
  std::vector<std::pair<CString, std::vector<CString>>> folders;
  for (const CString& raw : paths) {
    const CString path = WithoutTrailingSlashes(raw);
    if (path.empty() || path[0] != '/') continue;
    // The empty key gathers the drive roots and cannot meet a real folder, as FolderOf gives at
    // least / for an absolute path.
    const CString folder = IsDriveRoot(path) ? CString() : FolderOf(path);
    auto it = std::find_if(folders.begin(), folders.end(), [&](const auto& f) { return f.first == folder; });
    if (it == folders.end()) it = folders.insert(folders.end(), {folder, {}});
    it->second.push_back(path);
  }
  DropPayloads payloads;
  for (const auto& [folder, names] : folders) {
    auto payload = std::make_unique<CDragInfo>();
    if (BuildFileDropPayload(names, *payload)) payloads.push_back(std::move(payload));
  }
  return payloads;
}

BOOL IsDroppableAddress(const CString& raw) {
  const CString text = Trimmed(raw);
  const auto colon = text.find(':');
  if (colon == CString::npos) return FALSE;
  CString scheme = text.substr(0, colon);
  for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "ftp" && scheme != "http" && scheme != "https" && scheme != "file") return FALSE;
  // Once this passes, the text holds at least colon + 3 characters, so the substr below cannot
  // throw.
  if (text.compare(colon + 1, 2, "//") != 0) return FALSE;
  for (char c : text)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return FALSE;
  const CString rest = text.substr(colon + 3);
  if (scheme == "file") return !rest.empty();
  const CString host = rest.substr(0, rest.find_first_of("/?#"));
  // A host made only of @ and : is refused, while a file address just needs something after the
  // slashes.
  return !host.empty() && host.find_first_not_of("@:") != CString::npos;
}

BOOL BuildTextDropPayload(const CString& text, CDragInfo& out) {
  out.Clear();
  if (!IsDroppableAddress(text)) return FALSE;
  if (!out.Create(1, DRAG_KIND_TEXTS)) return FALSE;
  return out.SetString(Trimmed(text).c_str(), 0);
}
