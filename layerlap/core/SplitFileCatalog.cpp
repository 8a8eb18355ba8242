/*
 * Turns one part described in a disc's info file into a record and keeps a scan's records behind
 * one mutex. The catalog is emptied and then filled record by record, and each addition settles
 * which record of a file is shown. Lookups and listings return copies made under the lock, so a
 * caller's record outlives the next emptying.
 */
#include "SplitFileCatalog.h"

#include <sys/stat.h>

#include <algorithm>

bool CSplitFileEntry::ReadFromInfo(const LayerlapChunkInfo& c, const std::string& volumeRoot,
                                   const std::string& label, const char** why) {
  // Checked before a member is written: a refused part leaves the record untouched.
  if (const char* refused = CheckLayerlapChunk(c)) {
    if (why) *why = refused;
    return false;
  }
  std::vector<std::string> folders;
  SplitLayerlapPath(c.cdPath, folders);
  root = volumeRoot;
  volumeLabel = label.substr(0, 260);
  marker = kRecordMarker;
  const std::string base = root.empty() || root.back() == '/' ? root : root + "/";
  infoFile = base + kLayerlapInfoName;
  fileName = c.fileName;
  filePath = c.filePath;
  cdFile = c.cdFile;
  cdPath.clear();
  std::string hostFolder;
  for (const std::string& f : folders) {
    cdPath += f + "\\";
    hostFolder += f + "/";
  }
  chunkPath = base + hostFolder + cdFile;
  nextVolume = c.nextVolume;
  firstVolume = c.firstVolume;
  size = c.size;
  chunkSize = uint32_t(c.chunkSize);
  part = c.part;
  firstDisc = int(c.firstDisc);
  lastDisc = int(c.lastDisc);
  // Part 1 lies on firstDisc, so with firstDisc 2 the third part gets disc 2 + 3 - 1 = 4.
  disc = firstDisc + int(c.part) - 1;
  struct stat st;
  // A part that cannot be looked at does not refuse the record; its times stay as they were, 0 in
  // a new record.
  if (::lstat(chunkPath.c_str(), &st) == 0) {
    creationTime = st.st_ctime;
    accessTime = st.st_atime;
    writeTime = st.st_mtime;
  }
  shown = true;
  return true;
}

std::string CSplitFileEntry::GetFilePathName(bool withPath) const {
  if (!withPath || filePath.empty()) return fileName;
  if (filePath.back() == '/' || filePath.back() == '\\') return filePath + fileName;
  // A folder written on Linux joins with "/", one of another system with its backslash.
  const bool slashes = filePath.find('/') != std::string::npos || filePath.find('\\') == std::string::npos;
  const char separator = slashes ? '/' : '\\';
  return filePath + separator + fileName;
}

void CSplitFileCatalog::AddEntry(CSplitFileEntry entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string key = entry.GetFilePathName(true);
  entry.shown = true;
  if (std::find(keys_.begin(), keys_.end(), key) != keys_.end()) {
    // With disc 2 listed, adding disc 1 hides disc 2; adding disc 3 next leaves disc 1 shown and
    // hides the newcomer.
    for (CSplitFileEntry& r : entries_) {
      if (r.GetFilePathName(true) != key) continue;
      if (r.disc > entry.disc)
        r.shown = false;
      else
        entry.shown = false;
    }
  }
  entries_.push_front(std::move(entry));
  keys_.push_back(key);
}

void CSplitFileCatalog::RemoveAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
  keys_.clear();
}

CSplitFileEntry CSplitFileCatalog::FindEntry(const std::string& firstVolume, const std::string& fileName,
                                             const std::string& label) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Runs from the newest record, so a later one with the same three values wins.
  for (const CSplitFileEntry& r : entries_)
    if (r.firstVolume == firstVolume && r.fileName == fileName && r.volumeLabel == label) return r;
  CSplitFileEntry none;
  none.marker = kNotFoundMarker;
  return none;
}

std::vector<CSplitFileEntry> CSplitFileCatalog::ShownEntries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<CSplitFileEntry> out;
  for (const CSplitFileEntry& r : entries_)
    if (r.shown) out.push_back(r);
  return out;
}

size_t CSplitFileCatalog::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}
