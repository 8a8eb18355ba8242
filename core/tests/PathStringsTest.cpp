/*
 * Checks string and file system path helpers for both Windows-style and native paths, with the
 * separator passed in and '/' as the default. The string tests mostly run tables of input and
 * expected output, and stream the input into the failure message so a broken row can be found.
 * Sentinel values such as "keep" or "stale" are placed in output buffers first, which tells an
 * output left alone from one that was cleared. The later tests build temporary folders, links and
 * files, and the ShellFolders fixture redirects the environment variables that the folder lookup
 * depends on.
 */
#include "PathStrings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "TestEnv.h"

namespace {

TEST(PathStrings, TrailingSeparator) {
  struct Case {
    const char* in;
    char sep;
    const char* added;
    const char* removed;
  } cases[] = {
      {"", '\\', "\\", ""},        {"C:\\", '\\', "C:\\", "C:"},  {"C:\\dir", '\\', "C:\\dir\\", "C:\\dir"},
      {"", '/', "/", ""},          {"/", '/', "/", ""},           {"/home/a", '/', "/home/a/", "/home/a"},
      {"/home/a/", '/', "/home/a/", "/home/a"},
  };
  for (const Case& c : cases) {
    // Separate copies keep the result of adding a separator from becoming the input of removing
    // one.
    CString a = c.in, r = c.in;
    EXPECT_EQ(AddBackslash(a, c.sep), c.added) << c.in;
    EXPECT_EQ(RemoveBackslash(r, c.sep), c.removed) << c.in;
    // Must hold the longest input plus one added separator and the terminator; the longest here,
    // "/home/a/", takes 9 bytes.
    char buffer[32];
    std::strcpy(buffer, c.in);
    EXPECT_STREQ(AddBackslashSz(buffer, c.sep), c.added) << c.in;
  }
  // The separator goes in only where it is missing: "/tmp" gains one, while "C:\" already ends in
  // one.
  CString path = "/tmp";
  EXPECT_EQ(AppendToPath(path, "x.iso"), "/tmp/x.iso");
  CString dosPath = "C:\\";
  EXPECT_EQ(AppendToPath(dosPath, "x.iso", '\\'), "C:\\x.iso");
}

TEST(PathStrings, JoinPathAddsSeparatorsOnlyWhereMissingAndAppliesFormat) {
  CString out;
  // A null format, like the empty one below, yields the bare joined path, which ends in a
  // separator.
  EXPECT_EQ(JoinPath(out, "/a", "b", nullptr), 1);
  EXPECT_EQ(out, "/a/b/");
  JoinPath(out, "/a/", "b/", "");
  EXPECT_EQ(out, "/a/b/");
  // The format's %s receives the joined path with its closing separator, so "C:\x\y\" followed by
  // "*.*" needs no separator of its own.
  JoinPath(out, "C:\\x", "y", "%s*.*", '\\');
  EXPECT_EQ(out, "C:\\x\\y\\*.*");
  JoinPath(out, "/a", "b", "\"%s\" 100%% %d");  // only %s and %% are understood
  EXPECT_EQ(out, "\"/a/b/\" 100% %d");
}

TEST(PathStrings, AddFileExtension) {
  // The extension may be given with or without its dot. An existing extension is compared without
  // regard to case and kept as written, so ".cpj" stays, and a name already ending in a dot gets
  // no second one.
  for (const char* ext : {"CPJ", ".CPJ"}) {
    CString unchanged = "/p/project.cpj", dotted = "/p/project.", plain = "/p/project";
    EXPECT_EQ(AddFileExtension(unchanged, ext), "/p/project.cpj");
    EXPECT_EQ(AddFileExtension(dotted, ext), "/p/project.CPJ");
    EXPECT_EQ(AddFileExtension(plain, ext), "/p/project.CPJ");
  }
}

TEST(PathStrings, GetFileExtension) {
  // Only a dot after the last separator counts, and one at the very end gives no extension. With
  // several dots the last one wins: "a.b.c" yields ".c".
  struct Case {
    const char* path;
    char sep;
    int result;
    const char* withDot;
  } cases[] = {
      {"C:\\dir.x\\file", '\\', 0, ""}, {"name.", '\\', 0, ""},  {"a.b.c", '\\', 1, ".c"},
      {"noext", '/', 0, ""},            {"/dir.x/file", '/', 0, ""}, {"/dir.x/f.iso", '/', 1, ".iso"},
      {"dir.x\\file", '/', 1, ".x\\file"},  // a backslash is no separator in native paths
  };
  for (const Case& c : cases) {
    // The preset value proves that a result of 0 leaves the caller's string untouched.
    CString ext = "keep";
    EXPECT_EQ(GetFileExtension(c.path, ext, TRUE, c.sep), c.result) << c.path;
    EXPECT_EQ(ext, c.result ? c.withDot : "keep") << c.path;
  }
  CString ext;
  ASSERT_EQ(GetFileExtension("a.b.c", ext, FALSE), 1);
  EXPECT_EQ(ext, "c");
}

TEST(PathStrings, FolderAndFileName) {
  // The folder comes back without its closing separator, even at a root: "/f" gives "" and
  // "C:\file" gives "C:". A caller that needs the root itself must add the separator again.
  struct Case {
    const char* path;
    char sep;
    const char* folder;
    const char* name;
  } cases[] = {
      {"C:\\file", '\\', "C:", "file"},    {"C:\\d\\f.txt", '\\', "C:\\d", "f.txt"}, {"file", '\\', "", "file"},
      {"/home/u/f.iso", '/', "/home/u", "f.iso"}, {"/f", '/', "", "f"},   {"rel/f", '/', "rel", "f"},
      {"/d/", '/', "/d", ""},
  };
  for (const Case& c : cases) {
    // Presetting both outputs shows that an empty result is really written, as for "file", which
    // has no folder.
    CString folder = "x", name = "x";
    GetPathFolder(c.path, folder, c.sep);
    GetPathFileName(c.path, name, c.sep);
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
    char buffer[64];
    GetPathFolderSz(c.path, buffer, c.sep);
    EXPECT_STREQ(buffer, c.folder) << c.path;
  }
}

TEST(PathStrings, GetPathRoot) {
  // A root ends in a separator even if the input had none. For a network path it covers server and
  // share, "C:file" still gives "C:\", and a relative path has no root to cut at, so it comes back
  // whole with a separator added.
  struct Case {
    const char* path;
    char sep;
    const char* root;
  } cases[] = {
      {"\\\\srv\\share\\a\\b", '\\', "\\\\srv\\share\\"},
      {"\\\\srv\\share", '\\', "\\\\srv\\share\\"},
      {"C:\\dir\\file", '\\', "C:\\"},
      {"C:file", '\\', "C:\\"},
      {"dir\\file", '\\', "dir\\file\\"},
      {"/home/u/x", '/', "/"},
      {"/", '/', "/"},
      {"rel/x", '/', "rel/x/"},
      {"C:/x", '/', "C:/x/"},  // no drive letters in native paths
  };
  for (const Case& c : cases) {
    CString root;
    EXPECT_EQ(GetPathRoot(c.path, root, c.sep), 1) << c.path;
    EXPECT_EQ(root, c.root) << c.path;
    char buffer[64];
    EXPECT_EQ(GetPathRootSz(c.path, buffer, c.sep), 1) << c.path;
    EXPECT_STREQ(buffer, c.root) << c.path;
  }
  // An empty path is the failing case: the result is 0 and the output keeps its old contents, in
  // both the CString and the buffer variant.
  CString root = "keep";
  EXPECT_EQ(GetPathRoot("", root), 0);
  EXPECT_EQ(root, "keep");
  char buffer[8] = "keep";
  EXPECT_EQ(GetPathRootSz("", buffer), 0);
  EXPECT_STREQ(buffer, "keep");
}

TEST(PathStrings, PopPathComponent) {
  // The run of leading separators is skipped as a whole, so three backslashes before "a" produce
  // no empty components. The separator after the component is consumed too, leaving "b\c".
  CString path = "\\\\\\a\\b\\c", first;
  PopPathComponent(path, first, '\\');
  EXPECT_EQ(first, "a");
  EXPECT_EQ(path, "b\\c");
  // These two calls take "b" and then "c"; the last component leaves the path empty, which can end
  // a caller's loop.
  PopPathComponent(path, first, '\\');
  PopPathComponent(path, first, '\\');
  EXPECT_EQ(first, "c");
  EXPECT_EQ(path, "");

  path = "//usr/share";
  PopPathComponent(path, first);
  EXPECT_EQ(first, "usr");
  EXPECT_EQ(path, "share");
  // With nothing but separators, both strings end up empty, and the "usr" from the previous call
  // is overwritten.
  path = "///";
  PopPathComponent(path, first);
  EXPECT_EQ(first, "");
  EXPECT_EQ(path, "");
}

TEST(PathStrings, IsDriveRootPath) {
  EXPECT_EQ(IsDriveRootPath("C:\\", '\\'), 1);
  // The character before the colon need not be a letter.
  EXPECT_EQ(IsDriveRootPath("#:\\", '\\'), 1);
  EXPECT_EQ(IsDriveRootPath("C:", '\\'), 0);
  EXPECT_EQ(IsDriveRootPath("C:\\x", '\\'), 0);
  EXPECT_EQ(IsDriveRootPath("C:/", '\\'), 0);
  EXPECT_EQ(IsDriveRootPath("/"), 1);
  EXPECT_EQ(IsDriveRootPath("/mnt"), 0);
  EXPECT_EQ(IsDriveRootPath(nullptr), 0);
}

TEST(PathStrings, MatchWildcard) {
  // Rows list the pattern first, whereas MatchWildcard takes the name first. A star stops at the
  // first dot, so "*.TXT" rejects "A.B.TXT", and a pattern without a dot also accepts longer
  // names, as "ABC" does "ABCDEF".
  struct Case {
    const char* pattern;
    const char* name;
    int match;
  } cases[] = {
      {"*.TXT", "README.TXT", 1}, {"*.TXT", "A.B.TXT", 0}, {"*.TXT", "README.DOC", 0},
      {"*", "A", 1},              {"*", "README.TXT", 1},  {"*", "", 1},
      {"*.*", "", 1},             {"*.TXT", "", 0},        {"ABC", "", 0},
      {"ABC", "ABCDEF", 1},       {"ABC", "ABC.TXT", 1},   {"ABC.TXT", "ABC", 0},
      {"ABC.*", "ABC", 1},        {"ABC.*", "ABC.TXT", 1}, {"?", "X", 1},
      {"?", "X.Y", 1},            {"", "ANY", 1},          {"", "A.B", 1},
      {"A*B", "AXC", 1},  // characters after a star within a part are ignored
      {"A?C", "ABC", 1},          {"A?C", "ABD", 0},       {"*.T?T", "X.TXT", 1},
      {"*.*", "A.", 1},           {"*", "A.", 0},          {"ABD", "ABC", 0},
      // '?' is one character of a UTF-8 name, of two, three or four bytes.
      {"GR?E.TXT", "GR\u00DCE.TXT", 1}, {"?.TXT", "\u20AC.TXT", 1}, {"A?B", "A\U0001F600B", 1},
      {"GR?E", "GR\u00DC\u00DCE", 0}, {"?", "\u00DC.X", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchWildcard(c.name, c.pattern, 0, 0), c.match) << c.pattern << " vs " << c.name;
  // The last two arguments are start offsets into name and pattern: skipping "X" and "Q" leaves
  // "README.TXT" against "*.TXT", which matches.
  EXPECT_EQ(MatchWildcard("XREADME.TXT", "Q*.TXT", 1, 1), 1);
}

TEST(PathStrings, GetLongPathGivesTheAbsoluteNormalisedPath) {
  const std::string dir = testsupport::MakeTempDir("long");
  ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0700), 0);
  ASSERT_TRUE(testsupport::WriteFile(dir + "/sub/f.txt", "x"));
  char real[4096];
  // The temporary folder may itself be reached through a link, so the expected path is built from
  // its resolved form.
  ASSERT_NE(::realpath(dir.c_str(), real), nullptr);
  const std::string expected = std::string(real) + "/sub/f.txt";

  char out[4096];
  const std::string messy = dir + "//sub/./../sub/f.txt";
  EXPECT_EQ(GetLongPath(messy.c_str(), out, sizeof out), int(expected.size()));
  EXPECT_EQ(out, expected);

  // Eight bytes hold seven characters and the terminator. The result is the length written, 7, not
  // the length the full path would need.
  char small[8];
  EXPECT_EQ(GetLongPath(messy.c_str(), small, sizeof small), 7);
  EXPECT_EQ(std::string(small), expected.substr(0, 7));
  EXPECT_EQ(GetLongPath((dir + "/missing").c_str(), out, sizeof out), 0);
  EXPECT_EQ(GetLongPath("", out, sizeof out), 0);
}

TEST(PathStrings, GetLongPathCutsOnCharacterBoundary) {
  const std::string dir = testsupport::MakeTempDir("utf");
  char real[4096];
  ASSERT_NE(::realpath(dir.c_str(), real), nullptr);
  // The "t" can follow \xA9 directly because it is no hex digit; a letter from a to f there would
  // be read as part of the escape.
  const std::string file = std::string(real) + "/\xC3\xA9t\xC3\xA9";  // "été"
  ASSERT_TRUE(testsupport::WriteFile(file, "x"));
  const size_t before = std::strlen(real) + 1;  // up to the separator
  char out[4096];
  // Room for the separator and one byte of the two-byte "é": the character is left out whole.
  EXPECT_EQ(GetLongPath(file.c_str(), out, int(before + 2)), int(before));
  EXPECT_EQ(std::string(out), file.substr(0, before));
}

TEST(PathStrings, ResolveShortcutFollowsLinksAndDesktopEntries) {
  const std::string dir = testsupport::MakeTempDir("lnk");
  char target[MAX_PATH];

  ASSERT_EQ(::symlink("/usr/share/doc", (dir + "/abs").c_str()), 0);
  EXPECT_EQ(ResolveShortcut(nullptr, (dir + "/abs").c_str(), target), kShortcutOk);
  EXPECT_STREQ(target, "/usr/share/doc");

  // A relative target is taken from the folder of the link, not from the working directory. The
  // target is never created, so resolving does not depend on its existence.
  ASSERT_EQ(::symlink("data/disc.iso", (dir + "/rel").c_str()), 0);
  EXPECT_EQ(ResolveShortcut(nullptr, (dir + "/rel").c_str(), target), kShortcutOk);
  EXPECT_EQ(std::string(target), dir + "/data/disc.iso");

  ASSERT_TRUE(testsupport::WriteFile(dir + "/music.desktop",
                                     "[Desktop Entry]\nName=Music\nType=Link\nURL=file:///srv/my%20music\n"));
  EXPECT_EQ(ResolveShortcut(nullptr, (dir + "/music.desktop").c_str(), target), kShortcutOk);
  EXPECT_STREQ(target, "/srv/my music");

  ASSERT_TRUE(testsupport::WriteFile(dir + "/app.desktop", "[Desktop Entry]\nType=Application\nExec=x\n"));
  // The old text shows that a failure empties the buffer, so a caller cannot mistake an earlier
  // target for the new one.
  std::strcpy(target, "stale");
  EXPECT_LT(ResolveShortcut(nullptr, (dir + "/app.desktop").c_str(), target), 0);
  EXPECT_STREQ(target, "");
  EXPECT_LT(ResolveShortcut(nullptr, (dir + "/missing").c_str(), target), 0);

  // This 301-byte target is refused with an empty result, whereas GetLongPath cuts a path to fit.
  const std::string longTarget = "/" + std::string(300, 'x');
  ASSERT_EQ(::symlink(longTarget.c_str(), (dir + "/long").c_str()), 0);
  EXPECT_LT(ResolveShortcut(nullptr, (dir + "/long").c_str(), target), 0);
  EXPECT_STREQ(target, "");
}

// Gives each test a fresh home folder, with the configuration folder inside it, so that lookups
// and folder creation stay out of the real user's home.
class ShellFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = testsupport::MakeTempDir("home");
    // Only the name is set here; a test that writes into this folder has to create it first.
    config_ = home_ + "/cfg";
    // The values are copied before setenv replaces them, and a null from getenv is turned into ""
    // because a std::string cannot be built from null.
    savedHome_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    savedConfig_ = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    // Without this variable the local data folder falls back to .local/share under the home
    // folder, which the first test expects.
    unsetenv("XDG_DATA_HOME");
  }
  void TearDown() override {
    setenv("HOME", savedHome_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", savedConfig_.c_str(), 1);
  }
  std::string home_, config_, savedHome_, savedConfig_;
};

TEST_F(ShellFolders, DefaultsUnderHomeAndCreateOnlyWhenAsked) {
  char path[MAX_PATH] = "keep";
  // The folder does not exist yet and creation is not requested, so the call fails and leaves the
  // buffer alone.
  EXPECT_EQ(GetShellFolderPath(nullptr, path, CSIDL_PERSONAL, FALSE), 0);
  EXPECT_STREQ(path, "keep");
  EXPECT_EQ(GetShellFolderPath(nullptr, path, CSIDL_PERSONAL, TRUE), 1);
  EXPECT_EQ(std::string(path), home_ + "/Documents");
  struct stat st;
  EXPECT_EQ(::stat(path, &st), 0);

  // The create flag inside the folder id is enough by itself, even though the create argument is
  // FALSE.
  EXPECT_EQ(GetShellFolderPath(nullptr, path, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, FALSE), 1);
  EXPECT_EQ(std::string(path), home_ + "/.local/share");
  EXPECT_EQ(GetShellFolderPath(nullptr, path, CSIDL_APPDATA, TRUE), 1);
  EXPECT_EQ(std::string(path), config_);
  // The home folder already exists, so it is found without asking for creation.
  EXPECT_EQ(GetShellFolderPath(nullptr, path, CSIDL_PROFILE, FALSE), 1);
  EXPECT_EQ(std::string(path), home_);
  // An id that maps to no folder fails even when creation is requested.
  EXPECT_EQ(GetShellFolderPath(nullptr, path, 0x7ff, TRUE), 0);
}

TEST_F(ShellFolders, UserDirsFileNamesTheDesktopFolders) {
  ASSERT_EQ(::mkdir(config_.c_str(), 0700), 0);
  // The entries cover $HOME expansion, an absolute path whose closing slash is dropped from the
  // result, and a value that is not absolute.
  ASSERT_TRUE(testsupport::WriteFile(config_ + "/user-dirs.dirs",
                                     "# written by xdg-user-dirs-update\n"
                                     "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                     "XDG_DOCUMENTS_DIR=\"" + home_ + "/Dokumente/\"\n"
                                     "XDG_MUSIC_DIR=\"relative\"\n"));
  char path[MAX_PATH];
  EXPECT_EQ(GetShellFolderPath(nullptr, path, CSIDL_DESKTOP, TRUE), 1);
  EXPECT_EQ(std::string(path), home_ + "/Schreibtisch");
  EXPECT_EQ(GetShellFolderPath(nullptr, path, CSIDL_PERSONAL, TRUE), 1);
  EXPECT_EQ(std::string(path), home_ + "/Dokumente");
  EXPECT_EQ(GetShellFolderPath(nullptr, path, CSIDL_MYMUSIC, TRUE), 1);  // a relative entry is ignored
  EXPECT_EQ(std::string(path), home_ + "/Music");
}

// The file is read whole within a bound, and again when it changed: a file far past any the desktop writes is
// left unread (its names fall back to the defaults), a rewritten one is read anew.
TEST_F(ShellFolders, UserDirsFileReadWithinABoundAndAgainWhenChanged) {
  ASSERT_EQ(::mkdir(config_.c_str(), 0700), 0);
  const std::string file = config_ + "/user-dirs.dirs";
  // The valid entry comes first and 1,048,576 filler characters follow. Getting the default
  // Desktop therefore shows that an oversized file is ignored entirely instead of being read up to
  // the bound.
  ASSERT_TRUE(testsupport::WriteFile(file, "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n" + std::string(1 << 20, '#') + "\n"));
  char path[MAX_PATH];
  EXPECT_EQ(GetShellFolderPath(nullptr, path, CSIDL_DESKTOP, TRUE), 1);
  EXPECT_EQ(std::string(path), home_ + "/Desktop");
  // Rewritten within the same process, so a remembered result of the first lookup would still give
  // Desktop here.
  ASSERT_TRUE(testsupport::WriteFile(file, "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"));
  EXPECT_EQ(GetShellFolderPath(nullptr, path, CSIDL_DESKTOP, TRUE), 1);
  EXPECT_EQ(std::string(path), home_ + "/Bureau");
}

}  // namespace
