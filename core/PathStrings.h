// Path strings: taking paths apart and putting them together, wildcard matching of names, and the few
// desktop services around paths (absolute long form, link targets, special folders).
//
// Native paths use '/'. Every path function takes the separator as its last argument so that paths kept
// in backslash form (disc paths of the project script) go through the same code with '\\'. With '\\' the
// drive-letter ("C:") and network ("\\server\share") rules apply; with '/' a root is simply "/".
// None of the functions touches the file system except GetLongPath, ResolveShortcut and
// GetShellFolderPath.
#pragma once

#include "wintypes.h"

inline constexpr char kPathSeparator = '/';

// --- Trailing separator and joining ---

// Appends the separator unless the path already ends with one (an empty path becomes the separator alone).
CString& AddBackslash(CString& path, char sep = kPathSeparator);
// The same on a buffer with room for one more character.
char* AddBackslashSz(char* path, char sep = kPathSeparator);
// AddBackslash, then the name.
CString& AppendToPath(CString& path, const char* name, char sep = kPathSeparator);
// Removes one trailing separator when there is one.
CString& RemoveBackslash(CString& path, char sep = kPathSeparator);
// out = folder, separator, name, separator (each separator only where missing). With a non-empty format,
// out = the format with its "%s" replaced by that joined path ("%%" gives "%"). Always returns 1.
int JoinPath(CString& out, const char* folder, const char* name, const char* format,
             char sep = kPathSeparator);
// Gives the path the extension (with or without its leading dot) unless it already ends with it
// (compared without regard to case); a path that ends with a dot gets the extension without a dot.
CString& AddFileExtension(CString& path, CString extension);

// --- Taking paths apart (1 unless said otherwise) ---

// The text after the last dot (with the dot when withDot is set). 0 and ext unchanged when there is no
// dot, when the last dot lies before the last separator, or when the dot is the last character.
int GetFileExtension(const CString& path, CString& ext, BOOL withDot, char sep = kPathSeparator);
// The text before the last separator; empty when there is none.
int GetPathFolder(const CString& path, CString& folder, char sep = kPathSeparator);
// Buffer form; folder has room for strlen(path) + 1 characters.
int GetPathFolderSz(const char* path, char* folder, char sep = kPathSeparator);
// The text after the last separator; the whole path when there is none.
int GetPathFileName(const CString& path, CString& name, char sep = kPathSeparator);
// The root of the path, always ending with the separator: "C:\", "\\server\share\" with '\\'; "/" for an
// absolute path with '/'; a path without root gives the whole path plus the separator. 0 only for an
// empty path (root unchanged).
int GetPathRoot(const CString& path, CString& root, char sep = kPathSeparator);
// Buffer form; root has room for strlen(path) + 2 characters and is written only when the result is 1.
int GetPathRootSz(const char* path, char* root, char sep = kPathSeparator);
// Drops the leading separators of path, moves the text up to the next separator into first and leaves
// the rest (after that separator) in path; without a further separator first takes all and path empties.
int PopPathComponent(CString& path, CString& first, char sep = kPathSeparator);
// With '\\': 1 for exactly three characters with a colon second and the separator third ("C:\").
// With '/': 1 for "/".
int IsDriveRootPath(const char* path, char sep = kPathSeparator);

// --- Matching ---

// 1 when name matches the wildcard pattern from the given positions (callers pass 0, 0 and upper-case
// both first). '?' takes one character, '*' the rest of the name part; a star never crosses a dot; a
// pattern that runs out early matches.
int MatchWildcard(const CString& name, const CString& pattern, int namePos, int patternPos);

// --- Desktop services ---

// The existing path made absolute and normalised (links resolved) into out, cut to size - 1 bytes on a
// character boundary and terminated. Returns the length written, 0 on failure.
int GetLongPath(const char* path, char* out, int size);

// Results of ResolveShortcut.
inline constexpr LONG kShortcutOk = 0;
inline constexpr LONG kShortcutFailed = LONG(0x80004005u);
// The target of a link: a symbolic link's target (made absolute against the link's folder), or the URL
// of a desktop entry file of type Link (a "file://" URL as a plain path). target holds MAX_PATH bytes and
// is emptied first; it is written only on success. owner is the window that asks (unused here).
LONG ResolveShortcut(void* owner, const char* shortcutFile, char* target);

// Special folders.
enum : int {
  CSIDL_DESKTOP = 0x0000,
  CSIDL_PERSONAL = 0x0005,  // documents
  CSIDL_MYMUSIC = 0x000d,
  CSIDL_MYVIDEO = 0x000e,
  CSIDL_DESKTOPDIRECTORY = 0x0010,
  CSIDL_TEMPLATES = 0x0015,
  CSIDL_APPDATA = 0x001a,
  CSIDL_LOCAL_APPDATA = 0x001c,
  CSIDL_MYPICTURES = 0x0027,
  CSIDL_PROFILE = 0x0028,
  CSIDL_FLAG_CREATE = 0x8000,
};
// The path of a special folder into path (MAX_PATH bytes): the desktop's user folders from
// $XDG_CONFIG_HOME/user-dirs.dirs (else the usual names under $HOME), application data from
// $XDG_CONFIG_HOME, local application data from $XDG_DATA_HOME. With create (or CSIDL_FLAG_CREATE in
// csidl) a missing folder is created; without it the folder must exist. 1 on success; path is written
// only then.
int GetShellFolderPath(void* owner, char* path, int csidl, BOOL create);
// The program's folder for the user's logs and reports: $XDG_STATE_HOME/tessaro, else
// ~/.local/state/tessaro; empty without a home. CreateUserStateFolder makes it, the user's
// own (privdir::MakeOwnFolder): a link, another user's folder or one others may write there is refused.
CString UserStateFolder();
bool CreateUserStateFolder();
