#include "InternetLinks.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "inifile.h"
#include "proc.h"

namespace fs = std::filesystem;

namespace {

bool HasUrlExtension(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext == ".url";
}

CString ReadKey(const char* section, const CString& key, const CString& file) {
  char buffer[81] = {};
  GetPrivateProfileString(section, key.c_str(), "", buffer, sizeof buffer, file.c_str());
  return buffer;
}

}  // namespace

void InternetLinks::Scan(const CString& folder) {
  if (scanned_) return;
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

CString MakeLinkCopy(const CString& source, const CString& tempFolder, const LinkPlaceholders& placeholders) {
  std::ifstream in(source, std::ios::binary);
  if (!in) return {};
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  for (const auto& [key, value] : placeholders) {
    for (size_t pos = text.find(key); pos != std::string::npos; pos = text.find(key, pos + value.size()))
      text.replace(pos, key.size(), value);
  }
  CString target = tempFolder + kLinkCopyName;
  std::string pattern = tempFolder + "~URLTMP.XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return {};
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = ::close(fd) == 0 && ok;
  if (!ok || std::rename(name.data(), target.c_str()) != 0) {
    ::unlink(name.data());
    return {};
  }
  return target;
}

CString LinkUrl(const CString& linkFile) {
  char buffer[2048] = {};
  GetPrivateProfileString("InternetShortcut", "URL", "", buffer, sizeof buffer, linkFile.c_str());
  return buffer;
}

bool OpenInternetLink(const CString& source, const CString& tempFolder, const LinkPlaceholders& placeholders,
                      const std::function<bool(const std::string&)>& opener) {
  std::error_code ec;
  if (source.empty() || !fs::exists(source, ec)) return false;
  CString copy = MakeLinkCopy(source, tempFolder, placeholders);
  if (copy.empty()) return false;
  CString url = LinkUrl(copy);
  if (url.empty()) return false;
  return opener ? opener(url) : proc::OpenWithDesktop(url);
}
