// Pure string functions on paths and the wildcard matcher.
#include "PathStrings.h"

#include <algorithm>
#include <cctype>
#include <cstring>

CString& AddBackslash(CString& path, char sep) {
  if (path.empty() || path.back() != sep) path += sep;
  return path;
}

// The buffer is written at path[len] and path[len + 1], so it needs one byte more than the text
// and its NUL already take.
char* AddBackslashSz(char* path, char sep) {
  if (!path) return path;
  const size_t len = std::strlen(path);
  // The test for length 0 comes first, so path[len - 1] is not read before the start of an empty
  // string.
  if (len == 0 || path[len - 1] != sep) {
    path[len] = sep;
    path[len + 1] = '\0';
  }
  return path;
}

CString& AppendToPath(CString& path, const char* name, char sep) {
  AddBackslash(path, sep);
  if (name) path += name;
  return path;
}

CString& RemoveBackslash(CString& path, char sep) {
  if (!path.empty() && path.back() == sep) path.pop_back();
  return path;
}

int JoinPath(CString& out, const char* folder, const char* name, const char* format, char sep) {
  // The joined path is built apart and out is assigned last, so folder, name and format may point
  // into out's own text.
  CString joined = folder ? folder : "";
  AppendToPath(joined, name, sep);
  AddBackslash(joined, sep);
  if (!format || !*format) {
    out = joined;
    return 1;
  }
  // The format carries the path as its one argument; only "%s" and "%%" are understood, so a stray
  // specifier can never read beyond the one argument.
  CString result;
  for (const char* p = format; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      result += joined;
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      result += '%';
      ++p;
    } else {
      result += *p;
    }
  }
  out = result;
  return 1;
}

static bool PathEndsWithNoCase(const CString& text, const CString& tail) {
  // A longer tail must leave here, or the unsigned subtraction below would wrap.
  if (tail.size() > text.size()) return false;
  const size_t start = text.size() - tail.size();
  for (size_t i = 0; i < tail.size(); ++i) {
    // The casts matter: std::tolower is undefined for negative values, which a plain char can hold
    // for bytes from 0x80 up.
    if (std::tolower(static_cast<unsigned char>(text[start + i])) !=
        std::tolower(static_cast<unsigned char>(tail[i])))
      return false;
  }
  return true;
}

// extension is a copy, so dropping its dot leaves the caller's string alone. "a.TXT" with "txt"
// stays as it is, and "a." with ".txt" becomes "a.txt".
CString& AddFileExtension(CString& path, CString extension) {
  if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
  const CString dotted = "." + extension;
  if (PathEndsWithNoCase(path, dotted)) return path;
  if (!path.empty() && path.back() == '.')
    path += extension;
  else
    path += dotted;
  return path;
}

int GetFileExtension(const CString& path, CString& ext, BOOL withDot, char sep) {
  const size_t dot = path.rfind('.');
  if (dot == CString::npos || dot + 1 == path.size()) return 0;
  const size_t lastSep = path.rfind(sep);
  // In "a.b/c" the dot at 1 lies before the separator at 3 and belongs to the folder.
  if (lastSep != CString::npos && dot < lastSep) return 0;
  ext = path.substr(withDot ? dot : dot + 1);
  return 1;
}

int GetPathFolder(const CString& path, CString& folder, char sep) {
  const size_t lastSep = path.rfind(sep);
  folder = lastSep == CString::npos ? CString() : path.substr(0, lastSep);
  return 1;
}

int GetPathFolderSz(const char* path, char* folder, char sep) {
  CString result;
  if (path) GetPathFolder(path, result, sep);
  // The folder is no longer than the path, so strlen(path) + 1 bytes hold it with its NUL. A null
  // path writes an empty string.
  std::memcpy(folder, result.c_str(), result.size() + 1);
  return 1;
}

int GetPathFileName(const CString& path, CString& name, char sep) {
  const size_t lastSep = path.rfind(sep);
  name = lastSep == CString::npos ? path : path.substr(lastSep + 1);
  return 1;
}

int GetPathRoot(const CString& path, CString& root, char sep) {
  if (path.empty()) return 0;
  CString result;
  if (sep != '\\') {
    // POSIX: an absolute path has the root "/"; a relative one has none and stands for itself.
    result = path.front() == sep ? CString(1, sep) : path;
  } else {
    bool network = false;
    bool serverEnded = false;
    // "\\server\share\dir" sets network at the doubled separator, serverEnded at the next one, and
    // stops at the one after "share". "C:\dir" stops at the colon, and AddBackslash below supplies
    // the separator.
    for (size_t i = 0; i < path.size(); ++i) {
      const char c = path[i];
      result += c;
      if (c == ':') break;
      if (c != sep) continue;
      if (i + 1 < path.size() && path[i + 1] == sep) {
        network = true;
        result += sep;
        ++i;
      } else if (network) {
        if (serverEnded) break;  // the separator that ends the share name
        serverEnded = true;
      }
    }
  }
  root = AddBackslash(result, sep);
  return 1;
}

int GetPathRootSz(const char* path, char* root, char sep) {
  CString result;
  if (!path || !GetPathRoot(path, result, sep)) return 0;
  // GetPathRoot may add one separator to the whole path, hence the room for strlen(path) + 2
  // bytes.
  std::memcpy(root, result.c_str(), result.size() + 1);
  return 1;
}

// "//a/b/c" gives first "a" and path "b/c". A path of separators alone empties both and still
// returns 1, so a caller's loop has to test for emptiness. path and first must be two different
// strings.
int PopPathComponent(CString& path, CString& first, char sep) {
  const size_t start = path.find_first_not_of(sep);
  if (start == CString::npos) {
    first.clear();
    path.clear();
    return 1;
  }
  const size_t next = path.find(sep, start);
  if (next == CString::npos) {
    first = path.substr(start);
    path.clear();
  } else {
    first = path.substr(start, next - start);
    path.erase(0, next + 1);
  }
  return 1;
}

int IsDriveRootPath(const char* path, char sep) {
  if (!path) return 0;
  if (sep != '\\') return path[0] == sep && path[1] == '\0';
  // The length is tested first, so path[1] and path[2] exist when they are read.
  return std::strlen(path) == 3 && path[1] == ':' && path[2] == sep;
}

int MatchWildcard(const CString& name, const CString& pattern, int namePos, int patternPos) {
  const size_t n = name.size();
  const size_t m = pattern.size();
  size_t i = namePos < 0 ? 0 : static_cast<size_t>(namePos);
  size_t j = patternPos < 0 ? 0 : static_cast<size_t>(patternPos);
  // Each round compares one name part, up to its dot, with one pattern part. On a star j stays put
  // while i runs on to the dot or the end.
  for (;;) {
    // An exhausted name goes on only against a star.
    if (i >= n && (j >= m || pattern[j] != '*')) return 0;
    // The name part up to its next dot.
    while (i < n && j < m && name[i] != '.') {
      if (pattern[j] == '?') {
        ++j;
        // One character, however many bytes it takes in UTF-8 (a dot never lies inside one).
        const unsigned char lead = static_cast<unsigned char>(name[i]);
        const size_t bytes = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // i stops on the character's last byte, and the common ++i below steps past it. The limit
        // n keeps a cut-off sequence inside the name.
        const size_t last = std::min(n, i + bytes) - 1;  // the character's last byte
        while (i < last && (static_cast<unsigned char>(name[i + 1]) & 0xC0) == 0x80) ++i;
      } else if (pattern[j] != '*') {
        if (pattern[j] != name[i]) return 0;
        ++j;
      }
      ++i;
    }
    if (i < n) {
      if (j >= m) return 1;  // the pattern matched a leading part of the name
      if (pattern[j] == '.') {
        ++j;
      } else if (pattern[j] == '*') {
        // The star has taken the rest of this name part, so the pattern goes on after its own next
        // dot, or is used up when it has none.
        const size_t dot = pattern.find('.', j);
        j = dot == CString::npos ? m : dot + 1;
      } else {
        return 0;
      }
      ++i;  // the name's dot
      continue;
    }
    if (j >= m) return 1;
    const size_t dot = pattern.find('.', j);
    if (dot == CString::npos) return 1;
    // The name has ended but the pattern still has a dot: "README" matches "*.*" and "*.", but not
    // "*.TXT".
    return dot + 1 == m || pattern[dot + 1] == '*';
  }
}
