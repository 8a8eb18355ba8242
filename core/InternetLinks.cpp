/*
 * Gathers the link files of one folder and turns a chosen one into a URL for an opener.
 * InternetLinks keeps the names found by its first scan, while the free functions work on a single
 * file and keep no state. CopyUrl does the main work: it fills in the placeholders, passes the
 * text through a short-lived temporary file and has LinkUrlOf parse what was read back. A
 * LinkFailure travels along and names the stage that was reached when no URL opens.
 */
#include "InternetLinks.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "IniDocument.h"
#include "TempFiles.h"
#include "inifile.h"
#include "proc.h"

namespace fs = std::filesystem;

namespace {

bool HasUrlExtension(const std::string& name) {
  // Keeps size() - 4 from wrapping around for names shorter than the extension.
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext == ".url";
}

CString ReadKey(const char* section, const CString& key, const CString& file) {
  // Room for 80 bytes and the ending zero. A missing key gives the empty default, which
  // Description takes as a sign to try the next place.
  char buffer[81] = {};
  GetPrivateProfileString(section, key.c_str(), "", buffer, sizeof buffer, file.c_str());
  return buffer;
}

}  // namespace

void InternetLinks::Scan(const CString& folder) {
  if (scanned_) return;
  // Set before the folder is read, so an unreadable folder also counts as scanned and is not tried
  // again.
  scanned_ = true;
  folder_ = folder;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (static_cast<int>(files_.size()) >= kMaxLinkFiles) break;
    std::string name = it->path().filename().string();
    if (HasUrlExtension(name) && it->is_regular_file(ec)) files_.push_back(name);
  }
}

CString InternetLinks::PathOf(int index) const {
  if (index < 0 || index >= static_cast<int>(files_.size())) return {};
  return folder_ + files_[index];
}

CString InternetLinks::Description(const CString& linkFile, const CString& langId, const CString& langNumber) {
  // The key decides before the section: a "Description." + langId in the second section wins over
  // a plain "Description" in the first.
  for (const CString& key : {"Description." + langId, "Description." + langNumber, CString("Description")}) {
    for (const char* section : {"Varnu", "Molvantix"}) {
      CString text = ReadKey(section, key, linkFile);
      if (!text.empty()) return text;
    }
  }
  return {};
}

LinkPlaceholders DefaultLinkPlaceholders(const CString& langNumber) {
  std::string version = "5,0,5,862";
  std::replace(version.begin(), version.end(), ',', '.');
  struct utsname uts {};
  std::string osVersion = ::uname(&uts) == 0 ? uts.release : "";
  return {{"%APPVER%", version}, {"%APP%", "zebkav"}, {"%OSVER%", osVersion}, {"%OS%", "LINUX"},
          {"%LANG%", langNumber}};
}

namespace {

CString CopyUrl(const CString& source, const CString& tempFolder, const LinkPlaceholders& placeholders,
                LinkFailure& why) {
  std::ifstream in(source, std::ios::binary);
  if (!in) {
    why = LinkFailure::Unreadable;
    return {};
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  // The search goes on behind the inserted value, so a value that holds its own key cannot loop.
  // Pairs run in table order, and a later key is also replaced inside values inserted earlier.
  for (const auto& [key, value] : placeholders) {
    for (size_t pos = text.find(key); pos != std::string::npos; pos = text.find(key, pos + value.size()))
      text.replace(pos, key.size(), value);
  }
  // From here on why holds the reason that applies if the next step returns early; it moves on as
  // each stage succeeds.
  why = LinkFailure::NoCopy;
  // The run's folder is private to this process: nobody else can put a file at the copy's name.
  const CString folder = PrivateTempFolder(tempFolder);
  if (folder.empty()) return {};
  const CString copy = folder + kLinkCopyName;
  ::unlink(copy.c_str());  // a copy an earlier link of this run left
  // O_EXCL makes the open fail if the name exists again after the unlink. O_RDWR is needed because
  // the text is read back through this same descriptor.
  const int fd = ::open(copy.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  // A short write counts as a failure, but the file is still closed and removed before the return.
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  std::string written;
  if (ok && ::lseek(fd, 0, SEEK_SET) == 0) {
    char chunk[4096];
    for (ssize_t k; (k = ::read(fd, chunk, sizeof chunk)) > 0;) written.append(chunk, size_t(k));
  }
  ::close(fd);
  ::unlink(copy.c_str());
  if (!ok) return {};
  why = LinkFailure::NoUrl;
  const CString url = LinkUrlOf(written);
  if (!url.empty()) why = LinkFailure::None;
  return url;
}

}  // namespace

CString LinkCopyUrl(const CString& source, const CString& tempFolder, const LinkPlaceholders& placeholders) {
  LinkFailure why = LinkFailure::None;
  return CopyUrl(source, tempFolder, placeholders, why);
}

CString LinkUrlOf(const std::string& text) {
  const std::optional<std::string> url = ini::IniDocument::Parse(text).Find("InternetShortcut", "URL");
  if (!url) return {};
  // As the profile reader gives it: without the quotes that enclose it.
  std::string value = *url;
  // Only a matching pair is taken off: "abc" in quotes gives abc, while a lone quote, or one at
  // the front only, stays.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return value;
}

bool OpenInternetLink(const CString& source, const CString& tempFolder, const LinkPlaceholders& placeholders,
                      const std::function<bool(const std::string&)>& opener, LinkFailure* why) {
  // The starting value covers an empty or absent source, where CopyUrl is not called.
  LinkFailure failure = LinkFailure::Unreadable;
  std::error_code ec;
  CString url;
  if (!source.empty() && fs::exists(source, ec)) url = CopyUrl(source, tempFolder, placeholders, failure);
  // The opener sees only a non-empty URL; an empty function object selects the desktop's opener.
  if (!url.empty()) failure = (opener ? opener(url) : proc::OpenWithDesktop(url)) ? LinkFailure::None : LinkFailure::NoOpener;
  if (why) *why = failure;
  return failure == LinkFailure::None;
}
