#include "inifile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "IniFileIO.h"
#include "IniReadSnapshot.h"

using ini::IniDocument;

namespace {

// Length of text cut to at most max bytes without splitting a UTF-8 character.
size_t CutLength(const std::string& text, size_t max) {
  if (text.size() <= max) return text.size();
  size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

DWORD CopyString(const std::string& text, char* buffer, DWORD size) {
  size_t n = CutLength(text, size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return DWORD(n);
}

// Names each zero-terminated with a final extra zero; a list that does not fit is cut and ends with two
// zeros, and the result is then size - 2.
DWORD CopyList(const std::vector<std::string>& names, char* buffer, DWORD size) {
  std::string joined;
  for (const auto& n : names) joined.append(n).push_back('\0');
  if (joined.size() + 1 <= size) {
    std::memcpy(buffer, joined.data(), joined.size());
    buffer[joined.size()] = 0;
    if (joined.empty() && size > 1) buffer[1] = 0;
    return DWORD(joined.size());
  }
  if (size < 2) {
    buffer[0] = 0;
    return 0;
  }
  std::memcpy(buffer, joined.data(), size - 2);
  buffer[size - 2] = 0;
  buffer[size - 1] = 0;
  return size - 2;
}

std::string Unquote(const std::string& value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

bool HasLineBreak(const char* text) { return text && std::strpbrk(text, "\r\n") != nullptr; }

// What tells one version of a file from another: a write renames a new file over the old one.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  timespec changed{};
  bool operator==(const FileIdentity& o) const {
    return device == o.device && inode == o.inode && size == o.size && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};

bool IdentityOf(const char* file, FileIdentity& out) {
  struct stat st {};
  if (::stat(file, &st) != 0) return false;
  out = FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
  return true;
}

struct Snapshot {
  std::string file;
  int holders = 0;
  FileIdentity identity;
  std::shared_ptr<const IniDocument> doc;
  std::shared_ptr<const void> attachment;
};

std::mutex g_snapshotMutex;
Snapshot g_snapshot;

// The file's document: the snapshot's while it is held for this file and the file is unchanged.
std::shared_ptr<const IniDocument> ReadDocument(const char* file) {
  if (!file) return std::make_shared<const IniDocument>();
  std::unique_lock lock(g_snapshotMutex);
  if (g_snapshot.holders == 0 || g_snapshot.file != file) {
    lock.unlock();
    return std::make_shared<const IniDocument>(ini::ReadIni(file));
  }
  FileIdentity now;
  const bool known = IdentityOf(file, now);
  if (known && g_snapshot.doc && now == g_snapshot.identity) return g_snapshot.doc;
  auto doc = std::make_shared<IniDocument>(ini::ReadIni(file));
  doc->IndexSections();
  FileIdentity after;
  const bool unchanged = known && IdentityOf(file, after) && after == now;
  g_snapshot.doc = unchanged ? doc : nullptr;  // a file that changed while read is read again next time
  g_snapshot.identity = now;
  return doc;
}

}  // namespace

IniReadSnapshot::IniReadSnapshot(const char* file) {
  std::lock_guard lock(g_snapshotMutex);
  if (!file || (g_snapshot.holders > 0 && g_snapshot.file != file)) return;  // one file at a time
  if (g_snapshot.holders++ == 0) {
    g_snapshot.file = file;
    g_snapshot.doc = nullptr;
  }
  held_ = true;
}

IniReadSnapshot::~IniReadSnapshot() {
  if (!held_) return;
  std::lock_guard lock(g_snapshotMutex);
  if (--g_snapshot.holders == 0) g_snapshot = Snapshot{};
}

std::shared_ptr<const void> IniSnapshotAttachment(const char* file) {
  std::lock_guard lock(g_snapshotMutex);
  return file && g_snapshot.holders > 0 && g_snapshot.file == file ? g_snapshot.attachment : nullptr;
}

void SetIniSnapshotAttachment(const char* file, std::shared_ptr<const void> data) {
  std::lock_guard lock(g_snapshotMutex);
  if (file && g_snapshot.holders > 0 && g_snapshot.file == file) g_snapshot.attachment = std::move(data);
}

DWORD GetPrivateProfileString(const char* section, const char* key, const char* deflt, char* buffer,
                              DWORD size, const char* file) {
  if (!buffer || size == 0) return 0;
  const std::shared_ptr<const IniDocument> read = ReadDocument(file);
  const IniDocument& doc = *read;
  if (!section) return CopyList(doc.SectionNames(), buffer, size);
  if (!key) return CopyList(doc.KeyNames(section).value_or(std::vector<std::string>{}), buffer, size);
  if (auto value = doc.Find(section, key)) return CopyString(Unquote(*value), buffer, size);
  std::string fallback = deflt ? deflt : "";
  while (!fallback.empty() && (fallback.back() == ' ' || fallback.back() == '\t')) fallback.pop_back();
  return CopyString(fallback, buffer, size);
}

UINT GetPrivateProfileInt(const char* section, const char* key, int deflt, const char* file) {
  char buffer[1024];
  if (!section || !key || GetPrivateProfileString(section, key, "", buffer, sizeof buffer, file) == 0)
    return UINT(deflt);
  const char* p = buffer;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  unsigned long long n = 0;
  for (; *p >= '0' && *p <= '9'; ++p) n = std::min(n * 10 + unsigned(*p - '0'), 0xFFFFFFFFull);
  return negative ? UINT(0u - UINT(n)) : UINT(n);
}

DWORD GetPrivateProfileSection(const char* section, char* buffer, DWORD size, const char* file) {
  if (!buffer || size == 0) return 0;
  const std::shared_ptr<const IniDocument> doc = ReadDocument(section ? file : nullptr);
  return CopyList(section ? doc->SectionEntries(section) : std::vector<std::string>{}, buffer, size);
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file) {
  if (!section && !key && !value) return TRUE;  // nothing is held back: every write is already on disk
  if (!section || !file || !*file) return FALSE;
  // A name or value that would change the file's structure is refused.
  std::string_view sec = ini::Trim(section);
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return FALSE;
  if (key) {
    std::string_view name = ini::Trim(key);
    if (name.find('=') != std::string_view::npos || name.starts_with('[') || name.starts_with(';')) return FALSE;
  }
  if (!key) return ini::UpdateIni(file, false, [&](IniDocument& d) { return d.DeleteSection(sec); });
  if (!value) return ini::UpdateIni(file, false, [&](IniDocument& d) { return d.DeleteKey(sec, key); });
  return ini::UpdateIni(file, true, [&](IniDocument& d) { return d.Set(sec, key, value); });
}
