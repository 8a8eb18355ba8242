// The desktop services around paths: absolute long form, link targets and special folders.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "PathStrings.h"
#include "PrivateFolder.h"
#include "RegularFile.h"
#include "proc.h"

namespace {

// Length of text cut to at most limit bytes without splitting a UTF-8 character.
size_t Utf8CutLength(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text.size();
  // text[len] is the first byte dropped, so the cut moves back while that byte is a continuation
  // byte. With "aé" (61 C3 A9) and limit 2, text[2] is A9, len becomes 1, and C3 stops the loop:
  // only "a" is kept.
  size_t len = limit;
  while (len > 0 && (static_cast<unsigned char>(text[len]) & 0xC0) == 0x80) --len;
  return len;
}

// Copies text into a MAX_PATH buffer; false (buffer untouched) when it does not fit.
bool CopyToPathBuffer(const std::string& text, char* buffer) {
  // Empty text fails too, which is how an unresolved link ends as a failure in ResolveShortcut.
  // The strict bound leaves room for the terminating NUL copied below.
  if (text.empty() || text.size() >= static_cast<size_t>(MAX_PATH)) return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

std::string Trim(const std::string& text) {
  const size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return {};
  const size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(start, end - start + 1);
}

int ShellHexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "file:///a%20b" → "/a b"; other URLs stay as they are. Empty for a malformed file URL.
std::string UrlToTarget(const std::string& url) {
  static const char kFileScheme[] = "file://";
  if (url.compare(0, sizeof kFileScheme - 1, kFileScheme) != 0) return url;
  std::string rest = url.substr(sizeof kFileScheme - 1);
  if (rest.compare(0, 9, "localhost") == 0) rest.erase(0, 9);
  if (rest.empty() || rest.front() != '/') return {};
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    // A percent sign without two hex digits after it is kept as an ordinary character. "%20" gives
    // 2 * 16 + 0 = 32, a space.
    if (rest[i] == '%' && i + 2 < rest.size() &&
        ShellHexValue(rest[i + 1]) >= 0 && ShellHexValue(rest[i + 2]) >= 0) {
      const char c = static_cast<char>(ShellHexValue(rest[i + 1]) * 16 + ShellHexValue(rest[i + 2]));
      // A decoded NUL would end the path early once it is used as a C string, so the whole URL is
      // rejected.
      if (c == '\0') return {};
      path += c;
      i += 2;
    } else {
      path += rest[i];
    }
  }
  return path;
}

// The URL of a desktop entry file of type Link, or empty.
std::string DesktopEntryLink(const char* file) {
  std::ifstream in(file);
  if (!in) return {};
  std::string line, url;
  bool inEntry = false, isLink = false;
  int lines = 0;
  while (std::getline(in, line) && ++lines < 10000) {
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Each group header switches reading on or off, so a URL key in another group of the file is
      // ignored.
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, eq));
    const std::string value = Trim(line.substr(eq + 1));
    // Type and URL may come in either order, because the decision waits until the end; of repeated
    // keys the last one wins.
    if (key == "Type") isLink = value == "Link";
    if (key == "URL") url = value;
  }
  return isLink ? url : std::string();
}

std::string HomeFolder() { return proc::HomeFolder(); }

// An XDG base folder from its variable (absolute values only), else the default under $HOME.
std::string BaseFolder(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value && *value == '/') return value;
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/" + fallback;
}

// Bound of user-dirs.dirs: a few lines; a file past it is not the desktop's and is left unread.
constexpr size_t kMaxUserDirsBytes = 64 * 1024;

// The "KEY=value" lines of user-dirs.dirs, read once through the bounded reader of regular files and read
// again only when the file changed (a FIFO or device there is not waited on).
std::multimap<std::string, std::string> UserDirsEntries(const std::string& path) {
  struct Cache {
    std::mutex lock;
    std::string path;
    struct stat identity {};
    bool valid = false;
    std::multimap<std::string, std::string> entries;
  };
  // One cache serves the whole process and holds a single path; asking for another path replaces
  // it. Callers get a copy, so they need no lock.
  static Cache cache;
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  std::lock_guard<std::mutex> guard(cache.lock);
  // Inode, size and both nanosecond times must match, so a file edited in place or replaced by a
  // rename is read again.
  if (cache.valid && cache.path == path && exists && st.st_dev == cache.identity.st_dev &&
      st.st_ino == cache.identity.st_ino && st.st_size == cache.identity.st_size &&
      st.st_mtim.tv_sec == cache.identity.st_mtim.tv_sec && st.st_mtim.tv_nsec == cache.identity.st_mtim.tv_nsec &&
      st.st_ctim.tv_sec == cache.identity.st_ctim.tv_sec && st.st_ctim.tv_nsec == cache.identity.st_ctim.tv_nsec)
    return cache.entries;
  cache.entries.clear();
  cache.path = path;
  // The identity comes from before the read, so a change made between the two shows as a
  // difference on the next call.
  cache.identity = st;
  // A file that exists but cannot be read also counts as cached, with no entries, until its
  // identity changes. A missing file is looked for on each call.
  cache.valid = exists;
  std::string text;
  if (!exists || ReadRegularFile(path.c_str(), kMaxUserDirsBytes, text) != RegularFileStatus::kOk) return {};
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(begin, end - begin));
    begin = end + 1;
    const size_t eq = line.find('=');
    // The test for "=" comes first: a line that has one is not empty, so front() is valid.
    if (eq == std::string::npos || line.front() == '#') continue;
    // A multimap keeps equal keys in the order of insertion, here the file's order, which
    // UserFolder relies on to take the first usable line.
    cache.entries.emplace(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
  }
  return cache.entries;
}

// A user folder (XDG_DESKTOP_DIR …) from user-dirs.dirs, else $HOME/<fallback>.
std::string UserFolder(const char* key, const char* fallback) {
  const std::string home = HomeFolder();
  const std::string config = BaseFolder("XDG_CONFIG_HOME", ".config");
  if (!config.empty()) {
    const std::multimap<std::string, std::string> entries = UserDirsEntries(config + "/user-dirs.dirs");
    const auto [first, last] = entries.equal_range(key);
    for (auto it = first; it != last; ++it) {  // the first usable line of the key
      std::string value = it->second;
      // A value without its surrounding quotes is passed over, and the next line with the same key
      // gets its turn.
      if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
      value = value.substr(1, value.size() - 2);
      // Only a whole "$HOME" component is replaced: with home "/home/u", "$HOME/Music" becomes
      // "/home/u/Music", while "$HOMEX/Music" falls to the next branch and is skipped as not
      // absolute.
      if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
        if (home.empty()) continue;
        value = home + value.substr(5);
      } else if (value.empty() || value.front() != '/') {
        continue;
      }
      while (value.size() > 1 && value.back() == '/') value.pop_back();
      return value;
    }
  }
  return home.empty() ? std::string() : home + "/" + fallback;
}

std::string SpecialFolder(int csidl) {
  switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: return UserFolder("XDG_DESKTOP_DIR", "Desktop");
    case CSIDL_PERSONAL: return UserFolder("XDG_DOCUMENTS_DIR", "Documents");
    case CSIDL_MYMUSIC: return UserFolder("XDG_MUSIC_DIR", "Music");
    case CSIDL_MYVIDEO: return UserFolder("XDG_VIDEOS_DIR", "Videos");
    case CSIDL_MYPICTURES: return UserFolder("XDG_PICTURES_DIR", "Pictures");
    case CSIDL_TEMPLATES: return UserFolder("XDG_TEMPLATES_DIR", "Templates");
    case CSIDL_APPDATA: return BaseFolder("XDG_CONFIG_HOME", ".config");
    case CSIDL_LOCAL_APPDATA: return BaseFolder("XDG_DATA_HOME", ".local/share");
    case CSIDL_PROFILE: return HomeFolder();
    default: return {};
  }
}

bool IsFolder(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a folder counts as a folder.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates the folder and its missing parents (private to the user).
bool CreateFolders(const std::string& path) {
  if (IsFolder(path)) return true;
  // The search starts at 1 to skip the root slash. For "/a/b" it makes "/a", then finds no further
  // slash, and substr with npos yields the whole "/a/b" for the last round.
  for (size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
    const std::string part = path.substr(0, pos);
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (pos == std::string::npos) break;
  }
  // EEXIST is accepted above even when the existing entry is a plain file, so the result is
  // checked once more.
  return IsFolder(path);
}

}  // namespace

int GetLongPath(const char* path, char* out, int size) {
  if (!path || !*path || !out || size <= 0) return 0;
  char* resolved = ::realpath(path, nullptr);
  // realpath needs an existing path, so a missing file answers 0.
  if (!resolved) return 0;
  const std::string full = resolved;
  std::free(resolved);
  // A result too long for the buffer is shortened rather than refused; one byte stays reserved for
  // the NUL, which the returned length leaves out.
  const size_t len = Utf8CutLength(full, static_cast<size_t>(size) - 1);
  std::memcpy(out, full.data(), len);
  out[len] = '\0';
  return static_cast<int>(len);
}

LONG ResolveShortcut(void* /*owner*/, const char* shortcutFile, char* target) {
  if (!target) return kShortcutFailed;
  // Cleared first, because CopyToPathBuffer leaves the buffer untouched on failure and the caller
  // should then find an empty string.
  target[0] = '\0';
  if (!shortcutFile || !*shortcutFile) return kShortcutFailed;

  struct stat st;
  // lstat describes the link itself; stat would follow it, and the symbolic link branch would
  // never be taken.
  if (::lstat(shortcutFile, &st) != 0) return kShortcutFailed;
  std::string result;
  if (S_ISLNK(st.st_mode)) {
    char buffer[PATH_MAX];
    const ssize_t len = ::readlink(shortcutFile, buffer, sizeof buffer);
    // readlink neither adds a NUL nor reports truncation, so a completely filled buffer is treated
    // as a target cut short.
    if (len <= 0 || len >= static_cast<ssize_t>(sizeof buffer)) return kShortcutFailed;
    result.assign(buffer, static_cast<size_t>(len));
    // A relative target counts from the folder holding the link, not from the current one. Just
    // one link is followed, and the target need not exist.
    if (result.front() != '/') {
      CString folder;
      GetPathFolder(shortcutFile, folder);
      // A shortcut given as a bare name has no folder part, so the current directory stands in for
      // it.
      if (folder.empty() && shortcutFile[0] != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd)) return kShortcutFailed;
        folder = cwd;
      }
      result = AppendToPath(folder, result.c_str());
    }
  } else if (S_ISREG(st.st_mode)) {
    result = UrlToTarget(DesktopEntryLink(shortcutFile));
  }
  return CopyToPathBuffer(result, target) ? kShortcutOk : kShortcutFailed;
}

int GetShellFolderPath(void* /*owner*/, char* path, int csidl, BOOL create) {
  if (!path) return 0;
  // Creation can be asked for by the parameter or by the flag inside csidl. The flag is removed
  // before the lookup, since SpecialFolder compares exact values.
  if (csidl & CSIDL_FLAG_CREATE) create = TRUE;
  const std::string folder = SpecialFolder(csidl & ~CSIDL_FLAG_CREATE);
  if (folder.empty()) return 0;
  if (!(create ? CreateFolders(folder) : IsFolder(folder))) return 0;
  return CopyToPathBuffer(folder, path) ? 1 : 0;
}

CString UserStateFolder() {
  const std::string base = BaseFolder("XDG_STATE_HOME", ".local/state");
  return base.empty() ? CString() : base + "/tessaro";
}

bool CreateUserStateFolder() {
  const CString folder = UserStateFolder();
  // Without a base folder the name is empty, and the test stops before MakeOwnFolder is called.
  return !folder.empty() && privdir::MakeOwnFolder(BaseFolder("XDG_STATE_HOME", ".local/state"), folder);
}
