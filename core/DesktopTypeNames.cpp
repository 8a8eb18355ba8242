#include "DesktopTypeNames.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "ResStrings.h"

namespace {

std::string LowerAscii(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> MimeFolders() {
  std::vector<std::string> folders;
  const char* home = std::getenv("XDG_DATA_HOME");
  if (home && *home) folders.push_back(std::string(home) + "/mime");
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
  std::stringstream ss(list);
  std::string dir;
  while (std::getline(ss, dir, ':')) {
    if (!dir.empty()) folders.push_back(dir + "/mime");
  }
  return folders;
}

// Lower-case extension -> MIME type, from the "*.ext" globs with the highest weight.
const std::unordered_map<std::string, std::string>& ExtensionTable() {
  static std::once_flag once;
  static std::unordered_map<std::string, std::string> table;
  std::call_once(once, [] {
    std::unordered_map<std::string, int> weights;
    for (const std::string& folder : MimeFolders()) {
      std::ifstream in(folder + "/globs2");
      std::string line;
      while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        size_t a = line.find(':');
        size_t b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos) continue;
        std::string pattern = line.substr(b + 1);
        size_t flags = pattern.find(':');
        if (flags != std::string::npos) pattern.resize(flags);
        if (pattern.size() < 3 || pattern.compare(0, 2, "*.") != 0) continue;
        std::string ext = LowerAscii(pattern.substr(2));
        if (ext.find_first_of("*?[") != std::string::npos) continue;
        int weight = std::atoi(line.substr(0, a).c_str());
        auto it = weights.find(ext);
        if (it == weights.end() || weight > it->second) {
          weights[ext] = weight;
          table[ext] = line.substr(a + 1, b - a - 1);
        }
      }
    }
  });
  return table;
}

std::string XmlText(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '&') {
      out += raw[i];
      continue;
    }
    static const std::pair<const char*, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    bool done = false;
    for (const auto& [name, c] : kEntities) {
      std::string n(name);
      if (raw.compare(i, n.size(), n) == 0) {
        out += c;
        i += n.size() - 1;
        done = true;
        break;
      }
    }
    if (!done) out += '&';
  }
  return out;
}

// The <comment> of a MIME type in the program's language, else the untranslated one, read from the first
// of the folders that has one.
std::string ReadCommentOf(const std::string& mimeType, const std::string& lang,
                          const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    std::ifstream in(folder + "/" + mimeType + ".xml");
    if (!in) continue;
    std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (xml.size() > (1u << 20)) xml.resize(1u << 20);
    std::string plain, localized;
    size_t pos = 0;
    while ((pos = xml.find("<comment", pos)) != std::string::npos) {
      size_t close = xml.find('>', pos);
      size_t end = close == std::string::npos ? close : xml.find("</comment>", close);
      if (end == std::string::npos) break;
      std::string tag = xml.substr(pos, close - pos);
      std::string text = XmlText(xml.substr(close + 1, end - close - 1));
      if (tag.find("xml:lang") == std::string::npos) {
        if (plain.empty()) plain = text;
      } else if (lang != "en" && tag.find("\"" + lang + "\"") != std::string::npos) {
        localized = text;
      }
      pos = end;
    }
    if (!localized.empty()) return localized;
    if (!plain.empty()) return plain;
  }
  return {};
}

// CommentOf, kept per type, language and folders: a sort of a folder's rows asks the folders' type name at
// every comparison.
std::string CommentOf(const std::string& mimeType) {
  if (mimeType.empty() || mimeType.find("..") != std::string::npos) return {};
  const std::string lang = GetResourceLanguage();
  const std::vector<std::string> folders = MimeFolders();
  std::string key = mimeType + '\n' + lang;
  for (const std::string& folder : folders) key += '\n' + folder;
  static std::mutex mutex;
  static std::unordered_map<std::string, std::string> known;
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = known.find(key);
    if (it != known.end()) return it->second;
  }
  std::string comment = ReadCommentOf(mimeType, lang, folders);
  std::lock_guard<std::mutex> lock(mutex);
  return known.emplace(std::move(key), std::move(comment)).first->second;
}

}  // namespace

CString DesktopTypeNameOfExtension(const CString& extension) {
  const auto& table = ExtensionTable();
  auto it = table.find(LowerAscii(extension));
  return it == table.end() ? CString() : CommentOf(it->second);
}

CString DesktopTypeNameOfFolder() { return CommentOf("inode/directory"); }
