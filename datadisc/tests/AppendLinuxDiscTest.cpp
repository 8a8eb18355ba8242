// Appending to discs that outside tools wrote with their defaults (Rock Ridge and Joliet, no link table of
// ours): the disc sits in the simulated recorder, its session is imported, new entries are added and the new
// session is laid after the old one; osirrox and isoinfo read the result through every tree.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>


#include "AddSources.h"
#include "FSysFixture.h"
#include "NameProposal.h"
#include "NameRules.h"
#include "OtherUserSwap.h"
#include "OutsideTools.h"
#include "SessionImport.h"
#include "SessionImportJob.h"
#include "SimulatedDisc.h"

namespace {

class AppendLinuxDiscTest : public FSysJobTest {
 protected:
  void TearDown() override {
    RemoveSimulatedRecorders();
    FSysJobTest::TearDown();
  }

  // The disc made by argv (an outside tool; "-o" and base/old follow) goes into the recorder, open for
  // another session, and is imported.
  // edit, when given, changes the image first.
  void ImportDiscOf(std::vector<std::string> argv, const std::function<void(std::string&)>& edit = {}) {
    argv.insert(argv.end(), {"-o", base + "/old.iso", base + "/old"});
    int status = 0;
    const std::string log = Capture(argv, &status);
    ASSERT_EQ(status, 0) << log;
    old = testsupport::ReadFile(base + "/old.iso");
    if (edit) edit(old);
    ImportOld({{0, int32_t((old.size() + 2047) / 2048)}});
  }

  // The flat image old goes into the recorder as a disc of those tracks (first block, blocks), one session
  // each, open for another session, and its last session is imported.
  void ImportOld(const std::vector<std::pair<int32_t, int32_t>>& tracks) {
    InsertSessionsDisc(base + "/old.disc", old, tracks, false);
    int joliet = 1;
    ASSERT_TRUE(ImportSession(*job, nullptr, nullptr, nullptr, &joliet, TRUE)) << Texts();
    messages.Clear();
  }

  // Adds base/<from> into the folder of the Joliet path (empty: the root), as a drop does.
  void AddInto(const std::string& folderPath, const std::string& from) {
    CFsDirEntry* folder = folderPath.empty() ? job->GetRoot() : job->GetRoot()->FindFolderByPath(folderPath.c_str(), TRUE);
    ASSERT_NE(folder, nullptr) << folderPath;
    const size_t slash = from.rfind('/');
    const std::string parent = base + "/" + from.substr(0, slash == std::string::npos ? 0 : slash);
    FsFindData find;
    ASSERT_TRUE(FsFindDataFromPath(base + "/" + from, find));
    folder->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
    WORD st = 0;
    folder->AddFromSource(&find, parent.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, &st, nullptr, nullptr,
                          (find.attributes & FILE_ATTRIBUTE_DIRECTORY) ? TRUE : FALSE, nullptr);
    EXPECT_EQ(st & ~(FSAS_DIR_ISO | FSAS_DIR_JOLIET | FSAS_NAME), 0) << from;
  }

  // The new session after the old one, as the recorder leaves the disc; true when the build went through.
  // The lines the build gives the write's CD log are kept in notes.
  bool Append() {
    uint64_t delivered = 0;
    notes.clear();
    const auto note = [](int upper, const char* text, int, int) {
      if (upper == kBuildProgressNote && text) notes.push_back(text);
      return 1;
    };
    const std::string session = BuildAndStream(&delivered, reinterpret_cast<void*>(+note));
    if (delivered == 0) return false;
    std::string disc = old;
    disc.resize(size_t(job->m_dwSessionStart) * 2048, '\0');
    disc += testsupport::ReadFile(session);
    return testsupport::WriteFile(base + "/disc.iso", disc);
  }

  // Every path of the new session's tree as osirrox sees it (Rock Ridge, else Joliet, else ISO 9660).
  std::set<std::string> Paths(const char* rockRidge, const char* joliet) {
    int status = 0;
    const std::string out = Capture({"xorriso", "-load", "sbsector", std::to_string(job->m_dwSessionStart),
                                     "-rockridge", rockRidge, "-joliet", joliet, "-indev", base + "/disc.iso", "-find",
                                     "/", "-exec", "echo"},
                                    &status);
    EXPECT_EQ(status, 0) << out;
    std::set<std::string> paths;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
      if (line.size() > 2 && line[0] == '\'' && line.back() == '\'') paths.insert(line.substr(1, line.size() - 2));
    return paths;
  }

  // What osirrox extracts of one file through Rock Ridge.
  std::string Extract(const std::string& path) {
    const std::string out = base + "/extracted" + std::to_string(++extracts);
    int status = 0;
    const std::string log = Capture({"xorriso", "-load", "sbsector", std::to_string(job->m_dwSessionStart), "-indev",
                                     base + "/disc.iso", "-osirrox", "on", "-extract", path, out},
                                    &status);
    EXPECT_EQ(status, 0) << log;
    return testsupport::ReadFile(out);
  }

  // The system-use bytes of the first record ("." of the folder) of the directory that the record named
  // ident in the root of the session of the image file starting at that block points to (the new session
  // of disc.iso when not given); empty when there is no such record.
  std::string SelfSystemUse(const std::string& ident, const std::string& image = "disc.iso", int64_t start = -1) {
    const std::string disc = testsupport::ReadFile(base + "/" + image);
    const auto le32 = [&disc](size_t at) {
      return size_t(BYTE(disc[at])) | size_t(BYTE(disc[at + 1])) << 8 | size_t(BYTE(disc[at + 2])) << 16 |
             size_t(BYTE(disc[at + 3])) << 24;
    };
    const size_t first = start < 0 ? size_t(job->m_dwSessionStart) : size_t(start);
    const size_t pvd = (first + 16) * 2048, root = le32(pvd + 158) * 2048;
    for (size_t at = root; at < root + 2048 && disc[at];) {
      const size_t length = BYTE(disc[at]), n = BYTE(disc[at + 32]);
      if (disc.compare(at + 33, n, ident) == 0 && n == ident.size()) {
        const size_t self = le32(at + 2) * 2048, selfLength = BYTE(disc[self]);
        return disc.substr(self + 34, selfLength - 34);  // after the one-byte name and its pad
      }
      at += length;
    }
    return std::string();
  }

  // The names pycdlib lists in the folder of the new session's Rock Ridge (rr) or Joliet tree (versions
  // left out). pycdlib reads
  // the descriptors at block 16: the new session's set is put there, which reads as a mounted disc's last
  // session does.
  std::set<std::string> PycdlibNames(const std::string& folder, bool rr) {
    std::string disc = testsupport::ReadFile(base + "/disc.iso");
    const size_t from = (size_t(job->m_dwSessionStart) + 16) * 2048;
    size_t blocks = 1;
    while (BYTE(disc[from + (blocks - 1) * 2048]) != 255) ++blocks;  // up to the set's terminator
    disc.replace(16 * 2048, blocks * 2048, disc.substr(from, blocks * 2048));
    EXPECT_TRUE(testsupport::WriteFile(base + "/last.iso", disc));
    const char* script = R"(
import sys, pycdlib
p = pycdlib.PyCdlib(); p.open(sys.argv[1])
kind = 'rr_path' if sys.argv[3] == 'rr' else 'joliet_path'
for c in p.list_children(**{kind: sys.argv[2]}):
    if c.is_dot() or c.is_dotdot():
        continue
    name = c.rock_ridge.name() if sys.argv[3] == 'rr' else c.file_identifier().decode('utf-16-be')
    print((name if isinstance(name, str) else name.decode()).split(';')[0])
)";
    int status = 0;
    const std::string out = Capture({testsupport::kSystemPython, "-c", script, base + "/last.iso", folder,
                                     rr ? "rr" : "joliet"},
                                    &status);
    EXPECT_EQ(status, 0) << out;
    std::set<std::string> names;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) names.insert(line);
    return names;
  }

  // The disc that argv (an outside tool, whole) writes to base/old.iso goes into the recorder and is imported.
  void ImportDiscMadeBy(const std::vector<std::string>& argv) {
    int status = 0;
    const std::string log = Capture(argv, &status);
    ASSERT_EQ(status, 0) << log;
    old = testsupport::ReadFile(base + "/old.iso");
    ImportOld({{0, int32_t((old.size() + 2047) / 2048)}});
  }

  // The program's own first session of what base/old holds, the names it asks about given as it offers
  // them, goes into the recorder of a new project (a new scratch folder) and is imported.
  void ImportOwnDisc() {
    TakeTheOffers();
    for (const std::string& name : Listing(base + "/old")) AddInto("", "old/" + name);
    const std::string first = testsupport::ReadFile(BuildAndStream());
    ASSERT_FALSE(first.empty());
    TearDown();
    SetUp();
    old = first;
    ImportOld({{0, int32_t((old.size() + 2047) / 2048)}});
  }

  static std::vector<std::string> Listing(const std::string& folder) {
    std::istringstream in(Capture({"ls", "-A", folder}));
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);) names.push_back(line);
    return names;
  }

  // The Conflict dialog answered with Change to the name it offers, in both trees.
  static void TakeTheOffers() {
    SetConflictPromptHandler([](CString& name, WORD, BOOL joliet, CFsEntry*, BOOL isFolder, int*, int) {
      name = UniqueProposal(CurrentConflictPlace().folder, name, joliet, isFolder);
      return CONFLICT_CHANGE;
    });
  }

  // base/last.iso: disc.iso with the new session's descriptors at block 16, which readers of one session
  // (pycdlib, 7z, bsdtar) read as a mounted disc's last session.
  void WriteLastSession() {
    std::string disc = testsupport::ReadFile(base + "/disc.iso");
    const size_t from = (size_t(job->m_dwSessionStart) + 16) * 2048;
    size_t blocks = 1;
    while (BYTE(disc[from + (blocks - 1) * 2048]) != 255) ++blocks;  // up to the set's terminator
    disc.replace(16 * 2048, blocks * 2048, disc.substr(from, blocks * 2048));
    ASSERT_TRUE(testsupport::WriteFile(base + "/last.iso", disc));
  }

  // Every path of the new session as the reader lists it ("/" first, versions left out): isoinfo and
  // pycdlib in Joliet, osirrox in Joliet (or Rock Ridge where the disc has it), 7z and bsdtar as they
  // choose. Fails the test when the reader does not read the disc whole.
  std::multiset<std::string> PathsBy(const std::string& reader) {
    WriteLastSession();
    int status = 0;
    std::string out;
    if (reader == "osirrox") {
      const std::set<std::string> paths = Paths("on", "on");
      return std::multiset<std::string>(paths.begin(), paths.end());
    }
    if (reader == "isoinfo")
      out = Capture({"isoinfo", "-J", "-f", "-i", base + "/disc.iso", "-T", std::to_string(job->m_dwSessionStart)},
                    &status);
    if (reader == "pycdlib") {
      const char* script = R"(
import sys, pycdlib
p = pycdlib.PyCdlib(); p.open(sys.argv[1])
for path, dirs, files in p.walk(joliet_path='/'):
    for n in dirs + files:
        print((path.rstrip('/') + '/' + n))
)";
      out = Capture({testsupport::kSystemPython, "-c", script, base + "/last.iso"}, &status);
    }
    if (reader == "7z") {
      out = Capture({"7z", "l", "-slt", base + "/last.iso"}, &status);
      std::istringstream in(out);
      out.clear();
      for (std::string line; std::getline(in, line);)
        if (line.starts_with("Path = ") && line != "Path = " + base + "/last.iso") out += "/" + line.substr(7) + "\n";
    }
    if (reader == "bsdtar") {
      const testsupport::ToolOutput run = testsupport::RunTool({"bsdtar", "-tf", base + "/last.iso"}, false);
      status = run.status;
      out.clear();
      std::istringstream in(run.out);
      for (std::string line; std::getline(in, line);) {
        if (line.starts_with("./")) line.erase(0, 1);
        if (line == "." || line == "/") continue;
        out += (line.starts_with("/") ? "" : "/") + line + "\n";
      }
      if (status != 0) out += testsupport::RunTool({"bsdtar", "-tf", base + "/last.iso"}).out;
    }
    EXPECT_EQ(status, 0) << reader << "\n" << out;
    std::multiset<std::string> paths = {"/"};
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] != '/') continue;
      if (const size_t semi = line.rfind(';'); semi != std::string::npos && semi > line.rfind('/') &&
                                               line.find_first_not_of("0123456789", semi + 1) == std::string::npos)
        line.erase(semi);
      while (line.size() > 1 && line.back() == '/') line.pop_back();
      if (line != "/") paths.insert(line);
    }
    return paths;
  }

  // The Rock Ridge continuation entries (CE) of the records in the ISO 9660 tree of the session at start of
  // the image file: how many there are, and how many point before the session.
  std::pair<size_t, size_t> Continuations(const std::string& image, size_t start) {
    const std::string disc = testsupport::ReadFile(base + "/" + image);
    const auto le32 = [&disc](size_t at) {
      return at + 4 > disc.size() ? 0 : size_t(BYTE(disc[at])) | size_t(BYTE(disc[at + 1])) << 8 |
                                            size_t(BYTE(disc[at + 2])) << 16 | size_t(BYTE(disc[at + 3])) << 24;
    };
    const size_t pvd = (start + 16) * 2048;
    std::vector<std::pair<size_t, size_t>> folders = {{le32(pvd + 158), le32(pvd + 166)}};
    std::set<size_t> seen;
    size_t all = 0, before = 0;
    for (size_t i = 0; i < folders.size(); ++i) {
      const auto [extent, length] = folders[i];
      if (!seen.insert(extent).second) continue;
      for (size_t at = extent * 2048; at < extent * 2048 + length && at + 34 <= disc.size();) {
        const size_t n = BYTE(disc[at]);
        if (n == 0) {
          at = (at / 2048 + 1) * 2048;
          continue;
        }
        const size_t nameLength = BYTE(disc[at + 32]);
        if ((BYTE(disc[at + 25]) & 2) && !(nameLength == 1 && BYTE(disc[at + 33]) <= 1))
          folders.push_back({le32(at + 2), le32(at + 10)});
        for (size_t e = at + 33 + nameLength + (nameLength & 1 ? 0 : 1); e + 4 <= at + n;) {
          const size_t entry = BYTE(disc[e + 2]);
          if (entry < 4) break;
          if (disc.compare(e, 2, "CE") == 0) {
            ++all;
            if (le32(e + 4) < start) ++before;
          }
          e += entry;
        }
        at += n;
      }
    }
    return {all, before};
  }

  std::string Texts() const {
    std::string all;
    for (const MessageRequest& m : messages.Shown()) all += m.text + "\n";
    return all;
  }

  void Tree(const std::vector<std::string>& folders, const std::vector<std::pair<std::string, std::string>>& files) {
    for (const std::string& f : folders) ASSERT_EQ(Capture({"mkdir", "-p", base + "/" + f}), "");
    for (const auto& [path, text] : files) ASSERT_TRUE(testsupport::WriteFile(base + "/" + path, text));
  }

  // The disc of the last Append, appended to again: it goes into the recorder as it is, its last session is
  // imported into a new project (a new scratch folder).
  void ImportTheAppendedDisc() {
    const int32_t firstBlocks = int32_t((old.size() + 2047) / 2048);
    const int32_t secondStart = int32_t(job->m_dwSessionStart);
    const std::string appended = testsupport::ReadFile(base + "/disc.iso");
    TearDown();
    SetUp();
    old = appended;
    ImportOld({{0, firstBlocks}, {secondStart, int32_t(appended.size() / 2048) - secondStart}});
  }

  static inline std::vector<std::string> notes;
  ScopedScriptedMessages messages;
  std::string old;
  int extracts = 0;
};

// A file added to a folder the disc holds reaches the folder in every tree, on discs of both tools.
TEST_F(AppendLinuxDiscTest, NewFileInAnOldFolderIsSeenByEveryReader) {
  TESSARO_REQUIRE_TOOL("xorriso");
  TESSARO_REQUIRE_TOOL("genisoimage");
  TESSARO_REQUIRE_PYTHON_MODULE("pycdlib");
  const std::vector<std::pair<const char*, std::vector<std::string>>> tools = {
      {"xorriso", {"xorriso", "-as", "mkisofs", "-quiet", "-R", "-J"}},
      {"genisoimage", {"genisoimage", "-quiet", "-R", "-J"}},
  };
  for (const auto& [name, argv] : tools) {
    SCOPED_TRACE(name);
    TearDown();
    SetUp();
    Tree({"old/Docs/Inner Folder", "new"}, {{"old/Docs/old.txt", "old\n"},
                                            {"old/Docs/Inner Folder/inner.txt", "inner\n"},
                                            {"new/added.txt", "added\n"}});
    ImportDiscOf(argv);
    // An old folder is one entry in both trees.
    CFsDirEntry* docs = job->GetRoot()->FindFolderByPath("Docs", TRUE);
    ASSERT_NE(docs, nullptr);
    EXPECT_FALSE(docs->TestFlags(FSE_NOISO | FSE_NOJOLIET));
    size_t subdirs = 0;
    for (CFsDirEntry* d = job->GetRoot()->GetFirstSubdir(); d; d = d->GetNextSibling()) ++subdirs;
    EXPECT_EQ(subdirs, 1u);
    AddInto("Docs", "new/added.txt");
    AddInto("Docs/Inner Folder", "new/added.txt");
    ASSERT_TRUE(Append()) << Texts();
    for (const auto& [rr, joliet] : {std::pair{"on", "off"}, {"off", "on"}}) {
      SCOPED_TRACE(std::string("Rock Ridge ") + rr);
      const std::set<std::string> paths = Paths(rr, joliet);
      EXPECT_TRUE(paths.count("/Docs/added.txt")) << ::testing::PrintToString(paths);
      EXPECT_TRUE(paths.count("/Docs/Inner Folder/added.txt")) << ::testing::PrintToString(paths);
      EXPECT_TRUE(paths.count("/Docs/old.txt")) << ::testing::PrintToString(paths);
    }
    EXPECT_EQ(Extract("/Docs/added.txt"), "added\n");
    EXPECT_EQ(Extract("/Docs/Inner Folder/inner.txt"), "inner\n");
    for (const bool rr : {true, false}) {
      const std::set<std::string> names = PycdlibNames("/Docs/Inner Folder", rr);
      EXPECT_EQ(names, (std::set<std::string>{"added.txt", "inner.txt"}));
    }
  }
}

// Old folders whose names Joliet does not allow as they are (the disc's tool changed or cut them there) are
// one folder in every tree: a file added to one stands in Rock Ridge, ISO 9660 and Joliet alike, on discs
// of both tools, with short and long Joliet names and with Joliet names made of names misread.
TEST_F(AppendLinuxDiscTest, NewFileInAnOldFolderOfAChangedJolietNameIsInEveryTree) {
  TESSARO_REQUIRE_TOOL("xorriso");
  TESSARO_REQUIRE_TOOL("genisoimage");
  const std::vector<std::string> folders = {"semi;colon folder", "smile \xF0\x9F\x98\x80 folder", "star*folder",
                                            "q?mark", "colon:folder", "back\\slash"};
  const std::vector<std::pair<const char*, std::vector<std::string>>> discs = {
      {"xorriso -R -J", {"xorriso", "-as", "mkisofs", "-quiet", "-R", "-J"}},
      {"genisoimage -R -J", {"genisoimage", "-quiet", "-input-charset", "utf-8", "-R", "-J"}},
      {"xorriso -joliet-long", {"xorriso", "-as", "mkisofs", "-quiet", "-R", "-J", "-joliet-long"}},
      {"genisoimage -joliet-long", {"genisoimage", "-quiet", "-input-charset", "utf-8", "-R", "-J", "-joliet-long"}},
      // Names read as Latin-1 give Joliet names that no rule leads back to: the folders' files share their data.
      {"genisoimage Latin-1", {"genisoimage", "-quiet", "-input-charset", "iso8859-1", "-R", "-J"}},
  };
  for (const auto& [name, argv] : discs) {
    SCOPED_TRACE(name);
    TearDown();
    SetUp();
    std::vector<std::string> made = {"new"};
    std::vector<std::pair<std::string, std::string>> files = {{"new/added.txt", "added\n"}};
    for (const std::string& f : folders) {
      made.push_back("old/" + f);
      files.push_back({"old/" + f + "/old.txt", "old " + f + "\n"});
    }
    Tree(made, files);
    ImportDiscOf(argv);
    size_t subdirs = 0;
    for (CFsDirEntry* d = job->GetRoot()->GetFirstSubdir(); d; d = d->GetNextSibling()) ++subdirs;
    EXPECT_EQ(subdirs, folders.size()) << "each old folder is one entry";
    FsFindData find;
    ASSERT_TRUE(FsFindDataFromPath(base + "/new/added.txt", find));
    for (const std::string& f : folders) {
      CFsDirEntry* folder = job->GetRoot()->GetFirstSubdir();
      while (folder && folder->GetWholeDiscName() != f) folder = folder->GetNextSibling();
      ASSERT_NE(folder, nullptr) << f;
      EXPECT_FALSE(folder->TestFlags(FSE_NOISO | FSE_NOJOLIET)) << f;
      folder->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
      ASSERT_NE(folder->AddFromSource(&find, (base + "/new").c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, nullptr, nullptr,
                                      nullptr, FALSE, nullptr),
                nullptr)
          << f;
    }
    ASSERT_TRUE(Append()) << Texts();
    const std::set<std::string> rockRidge = Paths("on", "off");
    for (const std::string& f : folders) {
      EXPECT_TRUE(rockRidge.count("/" + f + "/added.txt")) << f << ::testing::PrintToString(rockRidge);
      EXPECT_TRUE(rockRidge.count("/" + f + "/old.txt")) << f;
    }
    // In Joliet each folder, under the name the tool gave it, holds the old file and the new one.
    const std::set<std::string> joliet = Paths("off", "on");
    size_t both = 0, jolietFolders = 0;
    for (const std::string& path : joliet) {
      if (path.size() > 1 && path.find('/', 1) == std::string::npos) ++jolietFolders;
      const size_t slash = path.rfind('/');
      if (path.compare(slash, std::string::npos, "/added.txt") == 0 && joliet.count(path.substr(0, slash) + "/old.txt"))
        ++both;
    }
    EXPECT_EQ(both, folders.size()) << ::testing::PrintToString(joliet);
    EXPECT_EQ(jolietFolders, folders.size()) << ::testing::PrintToString(joliet);
    if (testsupport::HavePythonModule("pycdlib")) {
      const std::set<std::string> names = PycdlibNames("/semi_colon folder", false);
      EXPECT_EQ(names, (std::set<std::string>{"added.txt", "old.txt"}));
    }
  }
}

// A folder added under the name of a folder the disc holds goes into that folder, whatever the ISO 9660
// name the disc's tool gave it.
TEST_F(AppendLinuxDiscTest, FolderOfAnOldFoldersNameAddsIntoIt) {
  TESSARO_REQUIRE_TOOL("xorriso");
  const std::vector<std::pair<const char*, std::vector<std::string>>> discs = {
      {"Rock Ridge and Joliet", {"xorriso", "-as", "mkisofs", "-quiet", "-R", "-J"}},
      {"Rock Ridge", {"xorriso", "-as", "mkisofs", "-quiet", "-R"}},
  };
  for (const auto& [name, argv] : discs) {
    SCOPED_TRACE(name);
    TearDown();
    SetUp();
    Tree({"old/Deep Folder", "new/Deep Folder"}, {{"old/Deep Folder/old.txt", "old\n"},
                                                  {"new/Deep Folder/new.txt", "new\n"}});
    ImportDiscOf(argv);
    AddInto("", "new/Deep Folder");
    size_t subdirs = 0;
    for (CFsDirEntry* d = job->GetRoot()->GetFirstSubdir(); d; d = d->GetNextSibling()) ++subdirs;
    EXPECT_EQ(subdirs, 1u);
    ASSERT_TRUE(Append()) << Texts();
    const std::set<std::string> paths = Paths("on", "off");
    EXPECT_EQ(paths, (std::set<std::string>{"/", "/Deep Folder", "/Deep Folder/old.txt", "/Deep Folder/new.txt"}));
    EXPECT_EQ(Extract("/Deep Folder/new.txt"), "new\n");
  }
}

// Folders nested deeper than 8 levels that the disc already holds are written again as they are; a new
// folder that breaks the rule is refused with what helps, and the session is not written.
TEST_F(AppendLinuxDiscTest, DeepTreeOnTheDiscIsKeptAndANewDeepFolderIsNamed) {
  TESSARO_REQUIRE_TOOL("xorriso");
  TESSARO_REQUIRE_TOOL("genisoimage");
  ASSERT_TRUE(GetAppSettings().m_checkLevels);
  const std::string deep = "a/b/c/d/e/f/g/h/i";  // the root is level 1: "i" lies on level 10
  // xorriso keeps such folders where they are, and so does genisoimage without deep relocation (-D).
  for (const auto& argv : {std::vector<std::string>{"xorriso", "-as", "mkisofs", "-quiet", "-R", "-J"},
                           std::vector<std::string>{"genisoimage", "-quiet", "-R", "-J", "-D"}}) {
    SCOPED_TRACE(argv[0]);
    TearDown();
    SetUp();
    Tree({"old/" + deep, "new/Fresh"}, {{"old/" + deep + "/deep.txt", "deep\n"},
                                        {"new/added.txt", "added\n"},
                                        {"new/Fresh/fresh.txt", "fresh\n"}});
    ImportDiscOf(argv);
    AddInto(deep, "new/added.txt");
    ASSERT_TRUE(Append()) << Texts();
    EXPECT_EQ(Texts(), "");
    EXPECT_EQ(Extract("/" + deep + "/added.txt"), "added\n");
    EXPECT_EQ(Extract("/" + deep + "/deep.txt"), "deep\n");

    // A new folder on level 9 breaks the rule: the message names it and what helps.
    CFsDirEntry* h = job->GetRoot()->FindFolderByPath("a/b/c/d/e/f/g", TRUE);
    ASSERT_NE(h, nullptr);
    FsFindData find;
    ASSERT_TRUE(FsFindDataFromPath(base + "/new/Fresh", find));
    GetFSysVolume()->checkLevel = 0;  // as Ignore in the conflict prompt leaves it; the build checks again
    h->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
    ASSERT_NE(h->AddFromSource(&find, (base + "/new").c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, nullptr, nullptr,
                               nullptr, TRUE, nullptr),
              nullptr);
    GetFSysVolume()->checkLevel = 1;
    messages.Clear();
    EXPECT_EQ(job->Build(nullptr, 0, base.c_str(), nullptr, 0), 0);
    const std::string text = Texts();
    EXPECT_NE(text.find("Directory nested more than 8 levels: \\A\\B\\C\\D\\E\\F\\G\\FRESH (ISO 9660)"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("\\H "), std::string::npos) << text;  // nothing of the disc's own tree
    EXPECT_EQ(text.find("Rename"), std::string::npos) << text;
    EXPECT_NE(text.find("depth"), std::string::npos) << text;
  }
}

// New entries on a Rock Ridge disc keep their whole names for Rock Ridge readers, however long (up to the
// 255 bytes Linux allows); the "." record of a new folder carries no name.
TEST_F(AppendLinuxDiscTest, NewLongNamesAreWholeInRockRidge) {
  TESSARO_REQUIRE_TOOL("xorriso");
  const std::string longFile = "A file name that runs on well past the sixty-four characters of Joliet.text";
  const std::string longFolder = "A folder name that also runs on past the sixty-four characters of Joliet";
  // Names too long for a directory record: their Rock Ridge entries go on in the continuation area.
  const std::string longer = std::string(190, 'l') + ".text", longest = std::string(250, 'x') + ".text";
  Tree({"old/Docs", "new/" + longFolder}, {{"old/Docs/old.txt", "old\n"},
                                          {"new/" + longFile, "long\n"},
                                          {"new/" + longer, "longer\n"},
                                          {"new/" + longest, "longest\n"},
                                          {"new/" + longFolder + "/in.txt", "in\n"}});
  ImportDiscOf({"xorriso", "-as", "mkisofs", "-quiet", "-R", "-J"});
  ChangeJolietClashesToTheOfferedName();
  AddInto("", "new/" + longFile);
  AddInto("", "new/" + longFolder);
  AddInto("", "new/" + longer);
  AddInto("", "new/" + longest);
  ASSERT_TRUE(Append()) << Texts();
  const std::set<std::string> paths = Paths("on", "off");
  EXPECT_TRUE(paths.count("/" + longFile)) << ::testing::PrintToString(paths);
  EXPECT_TRUE(paths.count("/" + longFolder + "/in.txt")) << ::testing::PrintToString(paths);
  EXPECT_EQ(Extract("/" + longFile), "long\n");
  EXPECT_EQ(Extract("/" + longer), "longer\n");
  EXPECT_EQ(Extract("/" + longest), "longest\n");
  if (testsupport::HavePythonModule("pycdlib")) {
    const std::set<std::string> names = PycdlibNames("/", true);
    for (const std::string& name : {longFile, longer, longest, longFolder, std::string("Docs")})
      EXPECT_TRUE(names.count(name)) << name.size() << " " << ::testing::PrintToString(names);
  }
  CFsDirEntry* folder = job->GetRoot()->GetFirstSubdir();
  for (; folder && folder->GetSourceLongName() != longFolder; folder = folder->GetNextSibling()) {
  }
  ASSERT_NE(folder, nullptr);
  const std::string self = SelfSystemUse(folder->GetIsoNameOem());
  ASSERT_NE(self.find("PX"), std::string::npos);
  EXPECT_EQ(self.find("NM"), std::string::npos);
}

// genisoimage -R moves folders deeper than 8 levels into "rr_moved" and leaves a link where they were: the
// import takes them back to where Rock Ridge shows them, so a file added there reaches every tree; the
// emptied "rr_moved" stays as readers showed it.
TEST_F(AppendLinuxDiscTest, RelocatedDeepFoldersComeBackToTheirPlace) {
  TESSARO_REQUIRE_TOOL("genisoimage");
  TESSARO_REQUIRE_TOOL("xorriso");
  const std::string deep = "a/b/c/d/e/f/g/h/i";
  Tree({"old/" + deep, "new"}, {{"old/" + deep + "/deep.txt", "deep\n"}, {"new/added.txt", "added\n"}});
  ImportDiscOf({"genisoimage", "-quiet", "-R", "-J"});
  ASSERT_NE(Capture({"isoinfo", "-l", "-i", base + "/old.iso"}).find("RR_MOVED"), std::string::npos);
  CFsDirEntry* moved = job->GetRoot()->FindSubdir("RR_MOVED", FALSE);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->GetFirstSubdir(), nullptr);
  AddInto(deep, "new/added.txt");
  ASSERT_TRUE(Append()) << Texts();
  EXPECT_EQ(Texts(), "");
  for (const auto& [rr, joliet] : {std::pair{"on", "off"}, {"off", "on"}}) {
    SCOPED_TRACE(std::string("Rock Ridge ") + rr);
    const std::set<std::string> paths = Paths(rr, joliet);
    EXPECT_TRUE(paths.count("/" + deep + "/added.txt")) << ::testing::PrintToString(paths);
    EXPECT_TRUE(paths.count("/" + deep + "/deep.txt")) << ::testing::PrintToString(paths);
    EXPECT_FALSE(paths.count("/rr_moved/h")) << ::testing::PrintToString(paths);
  }
  EXPECT_EQ(Extract("/" + deep + "/added.txt"), "added\n");
  EXPECT_EQ(Extract("/" + deep + "/deep.txt"), "deep\n");

  // A relocated folder whose link is damaged stays where the disc holds it, with all it holds.
  TearDown();
  SetUp();
  Tree({"old/" + deep}, {{"old/" + deep + "/deep.txt", "deep\n"}});
  ImportDiscOf({"genisoimage", "-quiet", "-R", "-J"}, [](std::string& image) {
    const size_t link = image.find(std::string("CL\x0c\x01", 4));
    ASSERT_NE(link, std::string::npos);
    image.replace(link, 2, "XX");
  });
  EXPECT_NE(job->GetRoot()->FindFolderByPath("RR_MOVED\\H\\I", FALSE), nullptr);
}

// A later session that genisoimage adds (-C, -M) to a disc with relocated folders keeps its links pointing
// into the session before: the import still puts the folder back where its link stands, so a folder added
// under its name goes into it and every reader sees one folder there.
TEST_F(AppendLinuxDiscTest, RelocatedFoldersOfALaterSessionComeBackToTheirPlace) {
  TESSARO_REQUIRE_TOOL("genisoimage");
  TESSARO_REQUIRE_TOOL("xorriso");
  TESSARO_REQUIRE_TOOL("isoinfo");
  const std::string parent = "a/b/c/d/e/f/g", deep = parent + "/h";
  Tree({"old/" + deep + "/i", "second", "new/h"}, {{"old/" + deep + "/i/deep.txt", "deep\n"},
                                                   {"second/second.txt", "second\n"},
                                                   {"new/h/new.txt", "new\n"}});
  int status = 0;
  std::string log = Capture({"genisoimage", "-quiet", "-R", "-J", "-o", base + "/first.iso", base + "/old"}, &status);
  ASSERT_EQ(status, 0) << log;
  const std::string first = testsupport::ReadFile(base + "/first.iso");
  const int32_t firstBlocks = int32_t(first.size() / 2048), secondStart = firstBlocks + simrec::kFirstSessionGap;
  log = Capture({"genisoimage", "-quiet", "-R", "-J", "-C", "0," + std::to_string(secondStart), "-M",
                 base + "/first.iso", "-o", base + "/second.iso", base + "/second"},
                &status);
  ASSERT_EQ(status, 0) << log;
  const std::string second = testsupport::ReadFile(base + "/second.iso");
  old = first;
  old.resize(size_t(secondStart) * 2048, '\0');
  old += second;
  // The second session relocates the folder too.
  ASSERT_TRUE(testsupport::WriteFile(base + "/old.iso", old));
  ASSERT_NE(Capture({"isoinfo", "-R", "-l", "-i", base + "/old.iso", "-T", std::to_string(secondStart)})
                .find("rr_moved"),
            std::string::npos);
  ImportOld({{0, firstBlocks}, {secondStart, int32_t(second.size() / 2048)}});
  CFsDirEntry* g = job->GetRoot()->FindFolderByPath(parent.c_str(), TRUE);
  ASSERT_NE(g, nullptr);
  ASSERT_NE(g->FindFolderByPath("h\\i", TRUE), nullptr);
  EXPECT_TRUE(g->GetFiles().empty());
  CFsDirEntry* moved = job->GetRoot()->FindSubdir("RR_MOVED", FALSE);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->GetFirstSubdir(), nullptr);

  AddInto(parent, "new/h");
  size_t subdirs = 0;
  for (CFsDirEntry* d = g->GetFirstSubdir(); d; d = d->GetNextSibling()) ++subdirs;
  EXPECT_EQ(subdirs, 1u);
  ASSERT_TRUE(Append()) << Texts();
  EXPECT_EQ(Texts(), "");
  for (const auto& [rr, joliet] : {std::pair{"on", "off"}, {"off", "on"}}) {
    SCOPED_TRACE(std::string("Rock Ridge ") + rr);
    const std::set<std::string> paths = Paths(rr, joliet);
    std::set<std::string> inG;
    for (const std::string& path : paths)
      if (path.rfind("/" + parent + "/", 0) == 0) inG.insert(path.substr(parent.size() + 2));
    EXPECT_EQ(inG, (std::set<std::string>{"h", "h/i", "h/i/deep.txt", "h/new.txt"}));
    EXPECT_FALSE(paths.count("/rr_moved/h")) << ::testing::PrintToString(paths);
  }
  EXPECT_EQ(Extract("/" + deep + "/new.txt"), "new\n");
  EXPECT_EQ(Extract("/" + deep + "/i/deep.txt"), "deep\n");
  EXPECT_EQ(Extract("/second.txt"), "second\n");
  if (testsupport::HavePythonModule("pycdlib")) {
    for (const bool rr : {true, false})
      EXPECT_EQ(PycdlibNames("/" + deep, rr), (std::set<std::string>{"i", "new.txt"})) << rr;
  }
}

// The "." records of old folders carry in the new session the Rock Ridge entries they had on the disc (mode,
// owner, times; the links are counted again), and so do the ".." records of their subfolders.
TEST_F(AppendLinuxDiscTest, OldFoldersKeepTheirOwnRockRidgeEntries) {
  TESSARO_REQUIRE_TOOL("xorriso");
  TESSARO_REQUIRE_TOOL("isoinfo");
  Tree({"old/Docs/Inner", "new"}, {{"old/Docs/Inner/inner.txt", "inner\n"}, {"new/added.txt", "added\n"}});
  ASSERT_EQ(Capture({"chmod", "750", base + "/old/Docs"}), "");
  ASSERT_EQ(Capture({"touch", "-d", "2001-02-03 04:05:06", base + "/old/Docs"}), "");
  ImportDiscOf({"xorriso", "-as", "mkisofs", "-quiet", "-R", "-J"});
  AddInto("Docs", "new/added.txt");
  ASSERT_TRUE(Append()) << Texts();
  const std::string self = SelfSystemUse("DOCS");
  ASSERT_EQ(self.rfind("PX", 0), 0u);
  const auto withoutLinks = [](std::string su) { return su.size() < 20 ? su : su.replace(12, 8, 8, '\0'); };
  EXPECT_EQ(withoutLinks(self), withoutLinks(SelfSystemUse("DOCS", "old.iso", 0)));
  // isoinfo shows the same mode and owner for "." of Docs, "." of Inner and ".." of Inner as on the old
  // disc (those of the root and its ".." records are the new session's).
  const auto dots = [](const std::vector<std::string>& session) {
    std::vector<std::string> argv = {"isoinfo", "-R", "-l", "-i"};
    argv.insert(argv.end(), session.begin(), session.end());
    std::istringstream in(Capture(argv));
    std::vector<std::string> lines;
    std::string folder;
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("Directory listing of ")) folder = line.substr(21);
      const bool self = line.ends_with(" . "), up = line.ends_with(" .. ");
      if (folder == "/" || !(self || up) || (up && folder == "/Docs/")) continue;
      std::istringstream fields(line);
      std::string mode, links, owner, group;
      fields >> mode >> links >> owner >> group;
      lines.push_back(folder + (self ? " . " : " .. ") + mode + " " + owner + " " + group);
    }
    return lines;
  };
  const std::vector<std::string> before = dots({base + "/old.iso"});
  const std::vector<std::string> after = dots({base + "/disc.iso", "-T", std::to_string(job->m_dwSessionStart)});
  ASSERT_EQ(before.size(), 3u) << ::testing::PrintToString(before);
  EXPECT_EQ(after, before);
  EXPECT_NE(before[0].find("drwxr-x---"), std::string::npos) << before[0];
}

// Two users share a group folder (group-writable, no sticky bit). After the user added a file of it, the
// other one swaps its folder for a link into the user's home: the file's new Rock Ridge entries show the
// mode and time of the file that was added, never those of the user's private file of that name.
TEST_F(AppendLinuxDiscTest, NewRockRidgeEntriesDescribeTheFileAsItWasAdded) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as a second user needs root";
  TESSARO_REQUIRE_TOOL("xorriso");
  TESSARO_REQUIRE_TOOL("isoinfo");
  const std::string home = base + "/home", group = base + "/Group";
  Tree({"old", "home/.ssh", "Group/keys"}, {{"old/old.txt", "old\n"},
                                            {"home/.ssh/id_rsa", "PRIVATE-KEY-OF-THE-USER"},
                                            {"Group/keys/id_rsa", "public-key-for-all"}});
  ASSERT_EQ(Capture({"chmod", "700", home, home + "/.ssh"}), "");
  ASSERT_EQ(Capture({"chmod", "600", home + "/.ssh/id_rsa"}), "");
  ASSERT_EQ(Capture({"touch", "-d", "2001-02-03 04:05:06", home + "/.ssh/id_rsa"}), "");
  ASSERT_EQ(Capture({"chmod", "644", group + "/keys/id_rsa"}), "");
  ASSERT_EQ(Capture({"touch", "-d", "2020-05-06 07:08:09", group + "/keys/id_rsa"}), "");
  ASSERT_EQ(chown(group.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(group.c_str(), 0775), 0);
  ImportDiscOf({"xorriso", "-as", "mkisofs", "-quiet", "-R", "-J"});
  AddInto("", "Group");
  const std::vector<std::pair<std::string, std::string>> swaps = {{"keys", home + "/.ssh"}};
  ASSERT_TRUE(SwapForLinksAsOtherUser(group, swaps));
  const bool appended = Append();
  UndoSwaps(group, swaps);
  ASSERT_TRUE(appended) << Texts();
  std::istringstream in(Capture({"isoinfo", "-R", "-l", "-i", base + "/disc.iso", "-T",
                                 std::to_string(job->m_dwSessionStart)}));
  std::string folder, entry;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("Directory listing of ")) folder = line.substr(21);
    if (folder == "/Group/keys/" && line.ends_with(" id_rsa ")) entry = line;
  }
  ASSERT_FALSE(entry.empty());
  EXPECT_TRUE(entry.starts_with("-rw-r--r--")) << entry;
  EXPECT_NE(entry.find("2020"), std::string::npos) << entry;
  EXPECT_EQ(testsupport::ReadFile(base + "/disc.iso").find("PRIVATE-KEY"), std::string::npos);
}

// An old folder that gets new folders has more links in Rock Ridge: 2 and one for each folder in it, in its
// record, its "." record and the ".." records of the folders in it, as isoinfo and pycdlib read them.
TEST_F(AppendLinuxDiscTest, OldFoldersCountTheirNewSubfoldersAsLinks) {
  TESSARO_REQUIRE_TOOL("xorriso");
  TESSARO_REQUIRE_TOOL("isoinfo");
  Tree({"old/Docs/Inner", "new/Fresh", "new/Other"}, {{"old/Docs/Inner/inner.txt", "inner\n"},
                                                      {"new/Fresh/fresh.txt", "fresh\n"},
                                                      {"new/Other/other.txt", "other\n"}});
  ImportDiscOf({"xorriso", "-as", "mkisofs", "-quiet", "-R", "-J"});
  AddInto("Docs", "new/Fresh");
  AddInto("Docs", "new/Other");
  AddInto("Docs/Inner", "new/Fresh");
  ASSERT_TRUE(Append()) << Texts();
  // The links isoinfo shows for name in the listing of folder.
  std::istringstream in(
      Capture({"isoinfo", "-R", "-l", "-i", base + "/disc.iso", "-T", std::to_string(job->m_dwSessionStart)}));
  std::map<std::string, std::string> links;
  std::string folder;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("Directory listing of ")) folder = line.substr(21);
    const size_t close = line.rfind("]  ");
    if (close == std::string::npos) continue;
    std::istringstream fields(line);
    std::string mode, count;
    fields >> mode >> count;
    std::string name = line.substr(close + 3);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    links[folder == "/" ? "/" + name : folder + name] = count;
  }
  EXPECT_EQ(links["/Docs"], "5") << ::testing::PrintToString(links);
  EXPECT_EQ(links["/Docs/."], "5");
  EXPECT_EQ(links["/Docs/Inner/.."], "5");
  EXPECT_EQ(links["/Docs/Inner"], "3");
  EXPECT_EQ(links["/Docs/Inner/."], "3");
  EXPECT_EQ(links["/Docs/Fresh"], "2");
  if (testsupport::HavePythonModule("pycdlib")) {
    std::string disc = testsupport::ReadFile(base + "/disc.iso");
    const size_t from = (size_t(job->m_dwSessionStart) + 16) * 2048;
    size_t blocks = 1;
    while (BYTE(disc[from + (blocks - 1) * 2048]) != 255) ++blocks;
    disc.replace(16 * 2048, blocks * 2048, disc.substr(from, blocks * 2048));
    ASSERT_TRUE(testsupport::WriteFile(base + "/last.iso", disc));
    const char* script = R"(
import sys, pycdlib
p = pycdlib.PyCdlib(); p.open(sys.argv[1])
print(p.get_record(rr_path='/Docs').rock_ridge.dr_entries.px_record.posix_file_links)
)";
    EXPECT_EQ(Capture({testsupport::kSystemPython, "-c", script, base + "/last.iso"}), "5\n");
  }
}

// Old folders and files whose names pass the 64 characters of Joliet are the entries a new one of the same
// name meets, whatever the disc's tool kept of the name in Joliet: the folder adds into the old one, the file
// replaces the old one, and no folder of any tree holds two entries of one name.
TEST_F(AppendLinuxDiscTest, LongOldNamesMeetNewEntriesOfTheSameName) {
  TESSARO_REQUIRE_TOOL("xorriso");
  TESSARO_REQUIRE_TOOL("genisoimage");
  GetAppSettings().m_multisessionFileHandling = 0;  // a new file replaces the old one
  const std::vector<std::pair<const char*, std::vector<std::string>>> discs = {
      {"xorriso -R -J", {"xorriso", "-as", "mkisofs", "-quiet", "-R", "-J"}},
      {"genisoimage -R -J", {"genisoimage", "-quiet", "-R", "-J"}},
      {"xorriso -R", {"xorriso", "-as", "mkisofs", "-quiet", "-R"}},
      {"xorriso -joliet-long", {"xorriso", "-as", "mkisofs", "-quiet", "-R", "-J", "-joliet-long"}},
      {"genisoimage -joliet-long", {"genisoimage", "-quiet", "-R", "-J", "-joliet-long"}},
  };
  for (const size_t length : {65u, 96u, 200u}) {
    const std::string folder = std::string(length - 7, 'd') + " folder";
    const std::string file = std::string(length - 9, 'f') + " file.txt";
    for (const auto& [name, argv] : discs) {
      SCOPED_TRACE(std::string(name) + ", " + std::to_string(length) + " characters");
      TearDown();
      SetUp();
      GetAppSettings().m_multisessionFileHandling = 0;
      Tree({"old/" + folder, "new/" + folder}, {{"old/" + folder + "/old.txt", "old\n"},
                                                {"old/" + file, "old file\n"},
                                                {"new/" + folder + "/new.txt", "new\n"},
                                                {"new/" + file, "new file\n"}});
      ImportDiscOf(argv);
      AddInto("", "new/" + folder);
      AddInto("", "new/" + file);
      EXPECT_EQ(Texts(), "");
      size_t subdirs = 0, files = 0;
      for (CFsDirEntry* d = job->GetRoot()->GetFirstSubdir(); d; d = d->GetNextSibling()) ++subdirs;
      for (CFsFileEntry* f : job->GetRoot()->GetFiles()) files += f->TestFlags(FSE_GENERATED) ? 0 : 1;
      EXPECT_EQ(subdirs, 1u);
      EXPECT_EQ(files, 1u);
      ASSERT_TRUE(Append()) << Texts();
      const std::set<std::string> paths = Paths("on", "off");
      EXPECT_EQ(paths, (std::set<std::string>{"/", "/" + folder, "/" + folder + "/old.txt",
                                              "/" + folder + "/new.txt", "/" + file}))
          << ::testing::PrintToString(paths);
      EXPECT_EQ(Extract("/" + file), "new file\n");
      EXPECT_EQ(Extract("/" + folder + "/old.txt"), "old\n");
      EXPECT_EQ(Extract("/" + folder + "/new.txt"), "new\n");
      if (std::string(name) != "xorriso -R") {
        EXPECT_EQ(Paths("off", "on").size(), 5u);
      }
    }
  }
}

// A new file whose name Joliet does not allow keeps the name as the user gave it in Rock Ridge; Joliet takes
// the name the Conflict dialog's Change makes of it.
TEST_F(AppendLinuxDiscTest, NewNamesKeepWhatJolietForbidsInRockRidge) {
  TESSARO_REQUIRE_TOOL("xorriso");
  const std::string name = "added \xc3\xbc;1.txt", colon = "time 10:30.txt";
  Tree({"old/Docs", "new"}, {{"old/Docs/old.txt", "old\n"}, {"new/" + name, "added\n"}, {"new/" + colon, "colon\n"}});
  ImportDiscOf({"xorriso", "-as", "mkisofs", "-quiet", "-R", "-J"});
  ChangeJolietClashesToTheOfferedName();
  AddInto("Docs", "new/" + name);
  AddInto("Docs", "new/" + colon);
  ASSERT_TRUE(Append()) << Texts();
  const std::set<std::string> rr = Paths("on", "off");
  EXPECT_TRUE(rr.count("/Docs/" + name)) << ::testing::PrintToString(rr);
  EXPECT_TRUE(rr.count("/Docs/" + colon)) << ::testing::PrintToString(rr);
  EXPECT_EQ(Extract("/Docs/" + name), "added\n");
  TESSARO_REQUIRE_TOOL("isoinfo");
  const std::string joliet = Capture({"isoinfo", "-J", "-f", "-i", base + "/disc.iso", "-T",
                                      std::to_string(job->m_dwSessionStart)});
  EXPECT_NE(joliet.find("_1.txt;1\n"), std::string::npos) << joliet;
  EXPECT_NE(joliet.find("/Docs/time 10_30.txt;1\n"), std::string::npos) << joliet;
}

// Discs without Rock Ridge (Joliet-only discs of other tools, the program's own): a folder added again whose
// name Joliet changed (a character it forbids, more than 64 characters) adds into the old folder, which it
// meets by the Joliet name its name gets; every reader sees one folder holding the old file and the new. A
// file of such a name meets the old one likewise and replaces it.
TEST_F(AppendLinuxDiscTest, FolderOfAChangedJolietNameAddsIntoItWithoutRockRidge) {
  TESSARO_REQUIRE_TOOL("xorriso");
  TESSARO_REQUIRE_TOOL("genisoimage");
  TESSARO_REQUIRE_TOOL("isoinfo");
  TESSARO_REQUIRE_TOOL("7z");
  TESSARO_REQUIRE_TOOL("bsdtar");
  TESSARO_REQUIRE_PYTHON_MODULE("pycdlib");
  const std::string longName = std::string(66, 'd') + " folder";
  for (const std::string& folder : {std::string("x;y folder"), longName}) {
    for (const std::string disc : {"xorriso -joliet on", "genisoimage -J", "own"}) {
      SCOPED_TRACE(disc + ": " + folder);
      TearDown();
      SetUp();
      GetAppSettings().m_multisessionFileHandling = 0;  // a new file replaces the old one
      const std::vector<std::pair<std::string, std::string>> added = {{"new/" + folder + "/new.txt", "new\n"},
                                                                      {"new/a;b.txt", "new a;b\n"}};
      Tree({"old/" + folder, "new/" + folder}, {{"old/" + folder + "/old.txt", "old\n"}, {"old/a;b.txt", "a;b\n"}});
      Tree({}, added);
      if (disc == "own") {
        ImportOwnDisc();
        GetAppSettings().m_multisessionFileHandling = 0;
        Tree({"new/" + folder}, added);
      } else if (disc == "genisoimage -J") {
        ImportDiscMadeBy({"genisoimage", "-quiet", "-J", "-o", base + "/old.iso", base + "/old"});
      } else {
        ImportDiscMadeBy({"xorriso", "-report_about", "SORRY", "-rockridge", "off", "-joliet", "on", "-outdev",
                          base + "/old.iso", "-map", base + "/old", "/"});
      }
      ASSERT_EQ(job->GetRoot()->GetFirstSubdir() ? job->GetRoot()->GetFirstSubdir()->GetRockRidgeName() : "", "");
      TakeTheOffers();
      AddInto("", "new/" + folder);
      AddInto("", "new/a;b.txt");
      size_t subdirs = 0;
      for (CFsDirEntry* d = job->GetRoot()->GetFirstSubdir(); d; d = d->GetNextSibling()) ++subdirs;
      EXPECT_EQ(subdirs, 1u);
      ASSERT_TRUE(Append()) << Texts();
      for (const std::string reader : {"osirrox", "isoinfo", "pycdlib", "7z", "bsdtar"}) {
        const std::multiset<std::string> paths = PathsBy(reader);
        std::set<std::string> folders, files;
        for (const std::string& path : paths)
          (path.ends_with(".txt") ? files : folders).insert(path.substr(path.rfind('/') + 1));
        EXPECT_EQ(folders.size(), 2u) << reader << ::testing::PrintToString(paths);  // the root and the folder
        EXPECT_EQ(files, (std::set<std::string>{"old.txt", "new.txt", "a_b.txt"}))
            << reader << ::testing::PrintToString(paths);
        EXPECT_EQ(paths.size(), 5u) << reader << ::testing::PrintToString(paths);
      }
    }
  }
}

// A Joliet tree that holds names twice (case twins, as xorriso keeps them; two folders of one changed name,
// as genisoimage writes them) is the old disc's: the new session is written with every old entry where every
// reader finds it, beside the new one.
TEST_F(AppendLinuxDiscTest, OldJolietNamesHeldTwiceAreWrittenAgain) {
  TESSARO_REQUIRE_TOOL("xorriso");
  TESSARO_REQUIRE_TOOL("genisoimage");
  TESSARO_REQUIRE_TOOL("isoinfo");
  TESSARO_REQUIRE_TOOL("7z");
  TESSARO_REQUIRE_TOOL("bsdtar");
  TESSARO_REQUIRE_PYTHON_MODULE("pycdlib");
  const std::vector<std::pair<const char*, std::vector<std::string>>> discs = {
      {"xorriso case twins", {"xorriso", "-as", "mkisofs", "-quiet", "-R", "-J"}},
      {"xorriso case twins, no Rock Ridge", {"xorriso", "-report_about", "SORRY", "-rockridge", "off", "-joliet", "on"}},
      {"genisoimage -R -J", {"genisoimage", "-quiet", "-R", "-J"}},
      {"genisoimage -J", {"genisoimage", "-quiet", "-J"}},
  };
  for (const auto& [name, argv] : discs) {
    SCOPED_TRACE(name);
    TearDown();
    SetUp();
    const bool twins = std::string(name).starts_with("xorriso");
    if (twins)
      Tree({"old/Docs", "new"}, {{"old/Docs/Readme.txt", "mixed\n"}, {"old/Docs/README.txt", "upper\n"},
                                 {"new/new.txt", "new\n"}});
    else
      Tree({"old/x;y", "old/x:y", "new"}, {{"old/x;y/semi.txt", "semi\n"}, {"old/x:y/colon.txt", "colon\n"},
                                           {"new/new.txt", "new\n"}});
    std::vector<std::string> make = argv;
    if (make[0] == "xorriso" && make[1] != "-as")
      make.insert(make.end(), {"-outdev", base + "/old.iso", "-map", base + "/old", "/"});
    else
      make.insert(make.end(), {"-o", base + "/old.iso", base + "/old"});
    ImportDiscMadeBy(make);
    AddInto("", "new/new.txt");
    ASSERT_TRUE(Append()) << Texts();
    EXPECT_EQ(Texts(), "");
    // Each reader lists the folders and files of the disc (in the tree it reads, under the names it gives
    // twins). pycdlib opens no disc whose Joliet folder holds one name twice, the old disc no more than the
    // new one: it reads the case twins.
    const std::multiset<std::string> files =
        twins ? std::multiset<std::string>{"Readme.txt", "README.txt", "new.txt"}
              : std::multiset<std::string>{"semi.txt", "colon.txt", "new.txt"};
    for (const std::string reader : {"isoinfo", "pycdlib", "osirrox", "7z", "bsdtar"}) {
      if (reader == "pycdlib" && !twins) continue;
      const std::multiset<std::string> paths = PathsBy(reader);
      std::multiset<std::string> listed;
      size_t folders = 0;
      for (const std::string& path : paths) {
        const std::string leaf = path.substr(path.rfind('/') + 1);
        if (leaf.ends_with(".txt"))
          listed.insert(leaf);
        else if (path != "/")
          ++folders;
      }
      EXPECT_EQ(listed, files) << reader << ::testing::PrintToString(paths);
      EXPECT_EQ(folders, twins ? 1u : 2u) << reader << ::testing::PrintToString(paths);
    }
  }
}

// Rock Ridge entries that do not fit a record go on in a continuation area. Every record the new session
// writes, of its own entries and of the disc's ("." records too), finds its continuation area in the new
// session: readers that read a session front to back (bsdtar, and what else is built on libarchive) read
// the disc, and so do the others, after an append to an outside tool's disc and after the next append.
TEST_F(AppendLinuxDiscTest, ContinuationAreasOfTheNewSessionAreItsOwn) {
  TESSARO_REQUIRE_TOOL("xorriso");
  TESSARO_REQUIRE_TOOL("isoinfo");
  TESSARO_REQUIRE_TOOL("7z");
  TESSARO_REQUIRE_TOOL("bsdtar");
  TESSARO_REQUIRE_PYTHON_MODULE("pycdlib");
  const std::string oldFolder = std::string(200, 'd'), newFolder = std::string(210, 'e');
  Tree({"old/Docs", "old/" + oldFolder, "new/" + newFolder}, {{"old/Docs/old.txt", "old\n"},
                                                             {"old/" + oldFolder + "/in.txt", "in\n"},
                                                             {"new/" + newFolder + "/x.txt", "x\n"},
                                                             {"new/later.txt", "later\n"}});
  ImportDiscOf({"xorriso", "-as", "mkisofs", "-quiet", "-R", "-J"});
  ASSERT_GT(Continuations("old.iso", 0).first, 1u) << "the old disc continues records";
  ChangeJolietClashesToTheOfferedName();
  AddInto("Docs", "new/" + newFolder);
  ASSERT_TRUE(Append()) << Texts();
  std::set<std::string> expected = {"/Docs", "/Docs/old.txt", "/" + oldFolder, "/" + oldFolder + "/in.txt",
                                    "/Docs/" + newFolder, "/Docs/" + newFolder + "/x.txt"};
  const auto readBack = [&] {
    const auto [continued, intoOldSessions] = Continuations("disc.iso", job->m_dwSessionStart);
    EXPECT_GT(continued, 1u);
    EXPECT_EQ(intoOldSessions, 0u);
    for (const std::string reader : {"osirrox", "bsdtar", "isoinfo", "pycdlib", "7z"}) {
      std::multiset<std::string> paths = PathsBy(reader);
      paths.erase("/");
      if (reader == "osirrox")  // Rock Ridge: the whole names
        EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()), expected) << reader;
      else  // Joliet: the names cut
        EXPECT_EQ(paths.size(), expected.size()) << reader << ::testing::PrintToString(paths);
    }
  };
  readBack();

  // The disc the program appended to, appended to again.
  const int32_t firstBlocks = int32_t((old.size() + 2047) / 2048);
  const int32_t secondStart = int32_t(job->m_dwSessionStart);
  const std::string appended = testsupport::ReadFile(base + "/disc.iso");
  TearDown();
  SetUp();
  Tree({"new"}, {{"new/later.txt", "later\n"}});
  old = appended;
  ImportOld({{0, firstBlocks}, {secondStart, int32_t(appended.size() / 2048) - secondStart}});
  AddInto("Docs/" + newFolder.substr(0, 64), "new/later.txt");  // the Joliet path
  ASSERT_TRUE(Append()) << Texts();
  expected.insert("/Docs/" + newFolder + "/later.txt");
  readBack();
}

// Discs that hold names Joliet compares alike (case twins, kept by xorriso; the program's own), with and
// without Rock Ridge: what a new entry meets, replaces or adds into is the entry of its whole name.
class AppendCaseTwinsTest : public AppendLinuxDiscTest {
 protected:
  // The disc of that kind made of base/old goes into the recorder and is imported; the Conflict dialog then
  // takes the names it offers.
  void ImportDiscKind(const std::string& kind) {
    if (kind == "own")
      ImportOwnDisc();
    else if (kind == "xorriso -J")
      ImportDiscMadeBy({"xorriso", "-report_about", "SORRY", "-rockridge", "off", "-joliet", "on", "-outdev",
                        base + "/old.iso", "-map", base + "/old", "/"});
    else if (kind == "genisoimage -R -J")
      ImportDiscMadeBy({"genisoimage", "-quiet", "-R", "-J", "-o", base + "/old.iso", base + "/old"});
    else
      ImportDiscMadeBy({"xorriso", "-as", "mkisofs", "-quiet", "-R", "-J", "-o", base + "/old.iso", base + "/old"});
    TakeTheOffers();
  }

  // What osirrox extracts of one file of the new session through Joliet (joliet) or Rock Ridge.
  std::string ExtractBy(const std::string& path, bool joliet) {
    const std::string out = base + "/extracted" + std::to_string(++extracts);
    int status = 0;
    const std::string log =
        Capture({"xorriso", "-load", "sbsector", std::to_string(job->m_dwSessionStart), "-rockridge",
                 joliet ? "off" : "on", "-joliet", joliet ? "on" : "off", "-indev", base + "/disc.iso", "-osirrox",
                 "on", "-extract", path, out},
                &status);
    EXPECT_EQ(status, 0) << log;
    return testsupport::ReadFile(out);
  }

  void ReplaceOneTwin(const std::string& kind, const std::string& first, const std::string& second);

  // Every reader's paths of the new session: each must list exactly the given number of entries, each
  // file name given as often as given; a folder never holds one name twice.
  void ExpectEveryReaderLists(const std::multiset<std::string>& fileNames, size_t folders) {
    for (const std::string reader : {"osirrox", "isoinfo", "pycdlib", "7z", "bsdtar"}) {
      const std::multiset<std::string> paths = PathsBy(reader);
      std::multiset<std::string> files;
      size_t folderCount = 0;
      for (const std::string& path : paths) {
        const std::string leaf = path.substr(path.rfind('/') + 1);
        if (leaf.find(".txt") != std::string::npos || leaf.find(".TXT") != std::string::npos)
          files.insert(leaf);
        else if (path != "/")
          ++folderCount;
        EXPECT_EQ(paths.count(path), 1u) << reader << " " << path;
      }
      EXPECT_EQ(files, fileNames) << reader << ::testing::PrintToString(paths);
      EXPECT_EQ(folderCount, folders) << reader << ::testing::PrintToString(paths);
    }
  }
};

// A newer file of one twin's name replaces that twin only: the other is written again as it was, with its
// bytes, and every reader finds both.
void AppendCaseTwinsTest::ReplaceOneTwin(const std::string& kind, const std::string& first, const std::string& second) {
  SCOPED_TRACE(kind + ": " + first + " beside " + second);
  TearDown();
  SetUp();
  Tree({"old", "new"}, {{"old/" + first, "old " + first + "\n"}, {"old/" + second, "old " + second + "\n"}});
  ImportDiscKind(kind);
  GetAppSettings().m_multisessionFileHandling = 0;  // a new file replaces the old one
  // The twins' Joliet names (the program's own disc made the one it met second unique); the one added again is
  // one whose name stands in Joliet as it is.
  std::multiset<std::string> joliet;
  for (CFsFileEntry* f : job->GetRoot()->GetFiles())
    if (!f->TestFlags(FSE_GENERATED)) joliet.insert(f->GetJolietName());
  ASSERT_EQ(joliet.size(), 2u);
  const std::string again = joliet.count(first) ? first : second, other = again == first ? second : first;
  const std::string otherJoliet = *std::find_if(joliet.begin(), joliet.end(), [&](auto& n) { return n != again; });
  Tree({"new"}, {{"new/" + again, "newer\n"}});
  AddInto("", "new/" + again);
  ASSERT_TRUE(Append()) << Texts();
  EXPECT_EQ(Texts(), "");
  ExpectEveryReaderLists(joliet, 0);
  EXPECT_EQ(ExtractBy("/" + again, true), "newer\n");
  EXPECT_EQ(ExtractBy("/" + otherJoliet, true), "old " + other + "\n");
  if (kind.find("-R") != std::string::npos) {
    EXPECT_EQ(ExtractBy("/" + again, false), "newer\n");
    EXPECT_EQ(ExtractBy("/" + other, false), "old " + other + "\n");
  }
}

TEST_F(AppendCaseTwinsTest, ReplacingOneTwinKeepsTheOtherOnRockRidgeDiscs) {
  TESSARO_REQUIRE_TOOL("xorriso");
  TESSARO_REQUIRE_TOOL("isoinfo");
  TESSARO_REQUIRE_TOOL("7z");
  TESSARO_REQUIRE_TOOL("bsdtar");
  TESSARO_REQUIRE_PYTHON_MODULE("pycdlib");
  ReplaceOneTwin("xorriso -R -J", "a.txt", "A.TXT");
  ReplaceOneTwin("xorriso -R -J", "Readme.txt", "README.txt");
}

TEST_F(AppendCaseTwinsTest, ReplacingOneTwinKeepsTheOtherWithoutRockRidge) {
  TESSARO_REQUIRE_TOOL("xorriso");
  TESSARO_REQUIRE_TOOL("isoinfo");
  TESSARO_REQUIRE_TOOL("7z");
  TESSARO_REQUIRE_TOOL("bsdtar");
  TESSARO_REQUIRE_PYTHON_MODULE("pycdlib");
  ReplaceOneTwin("xorriso -J", "a.txt", "A.TXT");
  ReplaceOneTwin("own", "Readme.txt", "README.txt");
}

// Folders whose names differ in letter case stay two folders, new ones beside each other and a new one beside
// an old one: each keeps its own files, Rock Ridge keeps their names, and Joliet gets a unique name where it
// needs one.
TEST_F(AppendCaseTwinsTest, CaseTwinFoldersStayTwo) {
  TESSARO_REQUIRE_TOOL("xorriso");
  TESSARO_REQUIRE_TOOL("genisoimage");
  TESSARO_REQUIRE_TOOL("isoinfo");
  TESSARO_REQUIRE_TOOL("7z");
  TESSARO_REQUIRE_TOOL("bsdtar");
  TESSARO_REQUIRE_PYTHON_MODULE("pycdlib");
  for (const std::string kind : {"xorriso -R -J", "xorriso -J", "own"}) {
    SCOPED_TRACE(kind);
    TearDown();
    SetUp();
    Tree({"old/pfolder"}, {{"old/pfolder/old.txt", "old\n"}});
    ImportDiscKind(kind);
    Tree({"new/CaseDir", "new/casedir", "new/Pfolder"},
         {{"new/CaseDir/n.txt", "upper\n"}, {"new/casedir/n.txt", "lower\n"}, {"new/Pfolder/p.txt", "p\n"}});
    for (const char* folder : {"new/CaseDir", "new/casedir", "new/Pfolder"}) AddInto("", folder);
    size_t subdirs = 0;
    for (CFsDirEntry* d = job->GetRoot()->GetFirstSubdir(); d; d = d->GetNextSibling()) {
      ++subdirs;
      EXPECT_LE(d->GetFiles().size(), 1u) << d->GetJolietName();
    }
    EXPECT_EQ(subdirs, 4u);
    ASSERT_TRUE(Append()) << Texts();
    ExpectEveryReaderLists({"old.txt", "n.txt", "n.txt", "p.txt"}, 4);
    if (kind.find("-R") != std::string::npos) {
      EXPECT_EQ(Paths("on", "off"),
                (std::set<std::string>{"/", "/pfolder", "/pfolder/old.txt", "/Pfolder", "/Pfolder/p.txt", "/CaseDir",
                                       "/CaseDir/n.txt", "/casedir", "/casedir/n.txt"}));
      EXPECT_EQ(ExtractBy("/casedir/n.txt", false), "lower\n");
      EXPECT_EQ(ExtractBy("/CaseDir/n.txt", false), "upper\n");
      EXPECT_EQ(ExtractBy("/pfolder/old.txt", false), "old\n");
    }
  }
  // A new project written by itself: two folders in every reader.
  TearDown();
  SetUp();
  Tree({"new/CaseDir", "new/casedir"}, {{"new/CaseDir/n.txt", "upper\n"}, {"new/casedir/n.txt", "lower\n"}});
  TakeTheOffers();
  AddInto("", "new/CaseDir");
  AddInto("", "new/casedir");
  const std::string image = testsupport::ReadFile(BuildAndStream());
  ASSERT_FALSE(image.empty());
  ASSERT_TRUE(testsupport::WriteFile(base + "/disc.iso", image));
  job->m_dwSessionStart = 0;
  ExpectEveryReaderLists({"n.txt", "n.txt"}, 2);
}

// On a Rock Ridge disc new names that clash in Joliet keep in Rock Ridge the names the user gave; only their
// Joliet names change.
TEST_F(AppendCaseTwinsTest, JolietClashesLeaveRockRidgeNamesAlone) {
  TESSARO_REQUIRE_TOOL("xorriso");
  TESSARO_REQUIRE_TOOL("genisoimage");
  TESSARO_REQUIRE_TOOL("isoinfo");
  TESSARO_REQUIRE_PYTHON_MODULE("pycdlib");
  const std::string longFolder = std::string(92, 'L') + " Folder", lowerFolder = std::string(92, 'l') + " folder";
  const std::vector<std::string> names = {"x;y.txt", "x:y.txt", "Readme.txt", "README.TXT"};
  for (const std::string kind : {"xorriso -R -J", "genisoimage -R -J"}) {
    SCOPED_TRACE(kind);
    TearDown();
    SetUp();
    Tree({"old/Docs"}, {{"old/Docs/old.txt", "old\n"}});
    ImportDiscKind(kind);
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& n : names) files.push_back({"new/" + n, n + "\n"});
    Tree({"new/" + longFolder, "new/" + lowerFolder}, files);
    for (const std::string& n : names) AddInto("Docs", "new/" + n);
    AddInto("Docs", "new/" + longFolder);
    AddInto("Docs", "new/" + lowerFolder);
    ASSERT_TRUE(Append()) << Texts();
    std::set<std::string> expected = {"/", "/Docs", "/Docs/old.txt", "/Docs/" + longFolder, "/Docs/" + lowerFolder};
    for (const std::string& n : names) expected.insert("/Docs/" + n);
    EXPECT_EQ(Paths("on", "off"), expected);
    for (const std::string& n : names) EXPECT_EQ(ExtractBy("/Docs/" + n, false), n + "\n");
    std::set<std::string> rockRidge = PycdlibNames("/Docs", true);
    EXPECT_EQ(rockRidge.size(), names.size() + 3) << ::testing::PrintToString(rockRidge);
    EXPECT_TRUE(rockRidge.count(longFolder) && rockRidge.count(lowerFolder)) << ::testing::PrintToString(rockRidge);
    // Joliet: every entry, under names Joliet tells apart.
    std::set<std::string> joliet, folded;
    for (const std::string& path : PathsBy("isoinfo")) {
      joliet.insert(path);
      std::string lower = path;
      for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
      folded.insert(lower);
    }
    EXPECT_EQ(joliet.size(), expected.size()) << ::testing::PrintToString(joliet);
    EXPECT_EQ(folded.size(), expected.size()) << ::testing::PrintToString(joliet);
    EXPECT_EQ(PycdlibNames("/Docs", false).size(), names.size() + 3);
  }
}


// On a disc of ISO 9660 names only (no Joliet, no Rock Ridge) a new file meets the old one of its ISO 9660 name
// and replaces it.
TEST_F(AppendCaseTwinsTest, OnADiscOfIsoNamesTheIsoNameDecides) {
  TESSARO_REQUIRE_TOOL("genisoimage");
  TESSARO_REQUIRE_TOOL("xorriso");
  Tree({"old", "new"}, {{"old/README.TXT", "old\n"}, {"new/readme.txt", "new\n"}});
  ImportDiscMadeBy({"genisoimage", "-quiet", "-o", base + "/old.iso", base + "/old"});
  TakeTheOffers();
  GetAppSettings().m_multisessionFileHandling = 0;  // a new file replaces the old one
  AddInto("", "new/readme.txt");
  ASSERT_TRUE(Append()) << Texts();
  EXPECT_EQ(Paths("off", "off"), (std::set<std::string>{"/", "/README.TXT"}));
  EXPECT_EQ(ExtractBy("/README.TXT", false), "new\n");
}


// A file of an earlier session whose Rock Ridge entries go on in a continuation area (a long name) is read by
// every reader after the next append too, its entries whole as the disc had them. Readers that read a session
// front to back (bsdtar) refuse an area that lies after the file's data: the write's CD log says so.
TEST_F(AppendLinuxDiscTest, OldFilesOfLongNamesAreReadAfterTheNextAppend) {
  TESSARO_REQUIRE_TOOL("xorriso");
  TESSARO_REQUIRE_TOOL("isoinfo");
  TESSARO_REQUIRE_TOOL("7z");
  TESSARO_REQUIRE_TOOL("bsdtar");
  TESSARO_REQUIRE_PYTHON_MODULE("pycdlib");
  for (const int level : {NAMES_MSDOS, NAMES_WINNT}) {
    SCOPED_TRACE(level);
    TearDown();
    SetUp();
    GetAppSettings().m_isoNames = level;
    const std::string name = std::string(146, 'n') + ".txt", text = "long\n";
    Tree({"old/Docs", "new"}, {{"old/Docs/old.txt", "old\n"}, {"new/" + name, text}});
    ImportDiscOf({"xorriso", "-as", "mkisofs", "-quiet", "-R", "-J"});
    TakeTheOffers();
    AddInto("Docs", "new/" + name);
    ASSERT_TRUE(Append()) << Texts();
    EXPECT_TRUE(notes.empty()) << notes.front();

    ImportTheAppendedDisc();
    Tree({"new"}, {{"new/later.txt", "later\n"}});
    AddInto("Docs", "new/later.txt");
    ASSERT_TRUE(Append()) << Texts();
    const std::set<std::string> expected = {"/Docs", "/Docs/old.txt", "/Docs/" + name, "/Docs/later.txt"};
    for (const std::string reader : {"osirrox", "isoinfo", "pycdlib", "7z"}) {
      std::multiset<std::string> paths = PathsBy(reader);
      paths.erase("/");
      if (reader == "osirrox")  // Rock Ridge: the whole names
        EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()), expected) << reader;
      else  // Joliet: the names cut
        EXPECT_EQ(paths.size(), expected.size()) << reader << ::testing::PrintToString(paths);
    }
    EXPECT_EQ(Extract("/Docs/" + name), text);
    const std::string out = base + "/bsdtar";
    ASSERT_EQ(Capture({"mkdir", "-p", out}), "");
    const testsupport::ToolOutput x = testsupport::RunTool({"bsdtar", "-xf", base + "/last.iso", "-C", out});
    EXPECT_NE(x.status, 0);
    EXPECT_NE(x.out.find("SUSP"), std::string::npos) << x.out;
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes.front().find("bsdtar"), std::string::npos) << notes.front();
  }
}


// The Rock Ridge entries of a record as the program's reader gives them (its own system use, or the whole
// set where a continuation area held part of it): whole entries in their order, continuation and padding
// entries aside, and the bytes after the last whole entry (a record's pad byte at most).
struct RockRidgeRead {
  std::vector<std::string> entries;
  std::string rest;
  const std::string* Find(const char* sig) const {
    for (const std::string& e : entries)
      if (e.compare(0, 2, sig) == 0) return &e;
    return nullptr;
  }
  // The name its NM entries hold, in parts or in one.
  std::string Name() const {
    std::string name;
    for (const std::string& e : entries)
      if (e.compare(0, 2, "NM") == 0 && e.size() >= 5) name += e.substr(5);
    return name;
  }
  size_t Bytes(const char* sig) const {
    size_t n = 0;
    for (const std::string& e : entries)
      if (e.compare(0, 2, sig) == 0) n += e.size();
    return n;
  }
};

RockRidgeRead ParseRockRidge(const std::vector<BYTE>& su) {
  RockRidgeRead r;
  size_t at = 0;
  while (at + 4 <= su.size()) {
    const size_t n = su[at + 2];
    if (n < 4 || at + n > su.size() || (su[at] == 'S' && su[at + 1] == 'T')) break;
    const std::string e(reinterpret_cast<const char*>(su.data()) + at, n);
    if (e.compare(0, 2, "CE") != 0 && e.compare(0, 2, "PD") != 0) r.entries.push_back(e);
    at += n;
  }
  r.rest.assign(reinterpret_cast<const char*>(su.data()) + at, su.size() - at);
  return r;
}

// A PX entry without its links (bytes 12 to 19), which an old folder counts again for the folders it holds.
std::string WithoutLinks(std::string e) {
  if (e.compare(0, 2, "PX") == 0 && e.size() >= 20) e.replace(12, 8, 8, '\0');
  return e;
}

// Every entry of the ISO 9660 tree by its path of Rock Ridge names ("/" for the root): its own entries and,
// for a folder, those of its "." record.
struct ReadEntry {
  bool folder = false;
  RockRidgeRead own, self;
  size_t subfolders = 0;
};

std::map<std::string, ReadEntry> RockRidgeTree(CFsDirEntry* root) {
  std::map<std::string, ReadEntry> out;
  std::vector<std::pair<CFsDirEntry*, std::string>> todo = {{root, ""}};
  while (!todo.empty()) {
    auto [folder, path] = todo.back();
    todo.pop_back();
    for (CFsDirEntry* d = folder->GetFirstSubdir(); d; d = d->GetNextSibling()) {
      if (d->TestFlags(FSE_NOISO)) continue;
      ++out[path.empty() ? "/" : path].subfolders;
      const std::string p = path + "/" + d->GetRockRidgeName();
      ReadEntry& e = out[p];
      e.folder = true;
      e.own = ParseRockRidge(d->GetSystemUse(FALSE));
      e.self = ParseRockRidge(d->GetSelfSystemUse());
      todo.push_back({d, p});
    }
    for (CFsFileEntry* f : folder->GetFiles()) {
      if (f->TestFlags(FSE_NOISO)) continue;
      ReadEntry& e = out[path + "/" + f->GetRockRidgeName()];
      e.own = ParseRockRidge(f->GetSystemUse(FALSE));
    }
  }
  return out;
}

// The program's reader on the session the last Append wrote (detached: the project stays as it is).
std::map<std::string, ReadEntry> ReadBackNewSession(const std::string& image, DWORD start) {
  const std::string disc = testsupport::ReadFile(image);
  SessionImportRun run;
  run.read = [&disc](DWORD first, DWORD count, BYTE* out, DWORD* error) {
    if ((size_t(first) + count) * 2048 > disc.size()) {
      *error = 0x30200;
      return false;
    }
    std::memcpy(out, disc.data() + size_t(first) * 2048, size_t(count) * 2048);
    return true;
  };
  run.sessionStart = start;
  run.sessionEnd = DWORD(disc.size() / 2048);
  run.quiet = TRUE;
  run.detached = TRUE;
  CFsDirEntry root(nullptr, nullptr, nullptr);
  EXPECT_TRUE(ImportSessionTree(run, &root));
  EXPECT_TRUE(run.foundRockRidge);
  return RockRidgeTree(&root);
}

// What the reader reads of the session just written is what was written again: every old entry with its
// Rock Ridge entries (a folder's links counted for the folders it now holds; a file's entries whole, as the
// disc had them), nothing after the last entry but a pad byte, and the new entries with their names and modes.
void ExpectReadBackAsWritten(const std::map<std::string, ReadEntry>& before,
                             const std::map<std::string, ReadEntry>& after,
                             const std::map<std::string, mode_t>& added) {
  const auto clean = [](const RockRidgeRead& r) { return r.rest.empty() || r.rest == std::string(1, '\0'); };
  for (const auto& [path, b] : before) {
    SCOPED_TRACE(path);
    const auto it = after.find(path);
    if (it == after.end()) {
      ADD_FAILURE() << "not read back";
      continue;
    }
    const ReadEntry& a = it->second;
    EXPECT_TRUE(clean(a.own) && clean(a.self)) << ::testing::PrintToString(a.own.rest);
    if (path == "/") continue;  // the root is the new session's
    if (b.folder) {
      ASSERT_EQ(a.own.entries.size(), b.own.entries.size()) << ::testing::PrintToString(a.own.entries);
      for (size_t i = 0; i < a.own.entries.size(); ++i)
        EXPECT_EQ(WithoutLinks(a.own.entries[i]), WithoutLinks(b.own.entries[i]));
      ASSERT_EQ(a.self.entries.size(), b.self.entries.size());
      for (size_t i = 0; i < a.self.entries.size(); ++i)
        EXPECT_EQ(WithoutLinks(a.self.entries[i]), WithoutLinks(b.self.entries[i]));
      if (const std::string* px = a.own.Find("PX")) {
        EXPECT_EQ(size_t(BYTE((*px)[12])), 2 + a.subfolders);
      }
      continue;
    }
    EXPECT_EQ(a.own.entries, b.own.entries);
    EXPECT_NE(a.own.Find("NM"), nullptr);
  }
  for (const auto& [path, mode] : added) {
    SCOPED_TRACE(path);
    const auto it = after.find(path);
    ASSERT_NE(it, after.end());
    EXPECT_TRUE(clean(it->second.own));
    const std::string* px = it->second.own.Find("PX");
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(mode_t(BYTE((*px)[4]) | BYTE((*px)[5]) << 8 | BYTE((*px)[6]) << 16), mode);
  }
}

// Discs of each tool with folders and files of every name length from 90 to 180 characters (their Rock Ridge
// entries in the record, or partly in a continuation area), appended to three times: where an old record's
// own entries are of odd length and go on in an area, the record ends in a pad byte, which is no entry and is
// written nowhere again. pycdlib, isoinfo and bsdtar read every name; the program's own reader reads every
// record of each new session back to the entries that were written.
TEST_F(AppendLinuxDiscTest, RecordsOfEveryNameLengthReadBackAfterEveryAppend) {
  TESSARO_REQUIRE_TOOL("xorriso");
  TESSARO_REQUIRE_TOOL("genisoimage");
  TESSARO_REQUIRE_TOOL("isoinfo");
  TESSARO_REQUIRE_TOOL("bsdtar");
  TESSARO_REQUIRE_PYTHON_MODULE("pycdlib");
  const std::vector<std::vector<std::string>> kinds = {{"genisoimage", "-quiet", "-R"},
                                                       {"genisoimage", "-quiet", "-R", "-J"},
                                                       {"xorriso", "-as", "mkisofs", "-quiet", "-R", "-J"}};
  // A name of that length, unique in its first characters (Joliet keeps 64 of them).
  const auto name = [](size_t length, char fill, const std::string& tail = "") {
    const std::string head = std::to_string(length) + "_";
    return head + std::string(length - head.size() - tail.size(), fill) + tail;
  };
  for (const std::vector<std::string>& kind : kinds) {
    SCOPED_TRACE(kind[0] + " " + kind.back());
    TearDown();
    SetUp();
    std::vector<std::string> folders = {"old/Docs"};
    std::vector<std::pair<std::string, std::string>> files = {{"old/Docs/old.txt", "old\n"}};
    for (size_t length = 90; length <= 180; ++length) {
      folders.push_back("old/" + name(length, 'd'));
      if (length % 3 == 0) files.push_back({"old/Docs/" + name(length, 'f', ".txt"), std::to_string(length)});
    }
    Tree(folders, files);
    ImportDiscOf(kind);
    std::map<std::string, mode_t> added;
    for (int append = 1; append <= 3; ++append) {
      SCOPED_TRACE("append " + std::to_string(append));
      const std::map<std::string, ReadEntry> before = RockRidgeTree(job->GetRoot());
      const std::string fresh = name(100 + 25 * size_t(append), 'n', ".txt");
      Tree({"new" + std::to_string(append)}, {{"new" + std::to_string(append) + "/" + fresh, "new\n"}});
      ASSERT_EQ(Capture({"chmod", "640", base + "/new" + std::to_string(append) + "/" + fresh}), "");
      TakeTheOffers();
      // ISO 9660 names of 8.3 characters leave every Rock Ridge name room in the record after the next append.
      GetAppSettings().m_isoNames = NAMES_MSDOS;
      AddInto("", "new" + std::to_string(append) + "/" + fresh);
      ASSERT_TRUE(Append()) << Texts();
      // Old files whose entries go on in an area after their data are named in the write's log.
      const bool continued = !notes.empty();
      added["/" + fresh] = 0100640;
      ExpectReadBackAsWritten(before, ReadBackNewSession(base + "/disc.iso", job->m_dwSessionStart),
                              {{"/" + fresh, 0100640}});

      WriteLastSession();
      const char* script = R"(
import sys, pycdlib
p = pycdlib.PyCdlib(); p.open(sys.argv[1])
for path, dirs, files in p.walk(rr_path='/'):
    for n in dirs + files:
        print(path.rstrip('/') + '/' + n)
)";
      int status = 0;
      const std::string listed = Capture({testsupport::kSystemPython, "-c", script, base + "/last.iso"}, &status);
      ASSERT_EQ(status, 0) << listed;
      const std::string isoinfo = Capture({"isoinfo", "-R", "-l", "-i", base + "/last.iso"});
      EXPECT_EQ(isoinfo.find("BAD"), std::string::npos) << isoinfo;
      const testsupport::ToolOutput tar = testsupport::RunTool({"bsdtar", "-tf", base + "/last.iso"});
      if (continued) {  // bsdtar refuses the areas after the data, as the log said
        EXPECT_NE(tar.out.find("SUSP"), std::string::npos) << tar.out;
        EXPECT_NE(notes.front().find("bsdtar"), std::string::npos) << notes.front();
      } else {
        EXPECT_EQ(tar.status, 0) << tar.out;
      }
      std::set<std::string> tarPaths;
      std::istringstream tarLines(tar.out);
      for (std::string line; std::getline(tarLines, line);) {
        if (line.starts_with("./")) line.erase(0, 2);
        while (!line.empty() && line.back() == '/') line.pop_back();
        tarPaths.insert("/" + line);
      }
      for (const std::string& f : folders) {
        const std::string path = f.substr(3);
        EXPECT_NE(listed.find(path + "\n"), std::string::npos) << path;
        EXPECT_TRUE(continued || tarPaths.count(path)) << path;
      }
      for (const auto& [path, mode] : added) EXPECT_NE(listed.find(path + "\n"), std::string::npos) << path;
      if (append < 3) ImportTheAppendedDisc();
    }
  }
}

}  // namespace

namespace {

// Old files of names of 100 to 220 characters (one of them outside ASCII) keep their mode and owner after one
// and two appends to discs of genisoimage with Rock Ridge, with Joliet and without: their entries are written
// whole as the disc had them, what the record cannot hold in a continuation area. isoinfo and pycdlib read
// them; the write's log names the files whose entries go on after their data.
TEST_F(AppendLinuxDiscTest, OldLongNamesKeepModeAndOwnerAfterEveryAppend) {
  TESSARO_REQUIRE_TOOL("genisoimage");
  TESSARO_REQUIRE_TOOL("isoinfo");
  TESSARO_REQUIRE_PYTHON_MODULE("pycdlib");
  struct OldFile {
    std::string name;
    mode_t mode;
    const char* shown;  // as isoinfo -l shows the mode
  };
  std::vector<OldFile> olds;
  const mode_t modes[] = {0640, 0755, 0600};
  const char* shown[] = {"-rw-r-----", "-rwxr-xr-x", "-rw-------"};
  for (size_t length = 100, i = 0; length <= 220; length += 8, ++i) {
    const std::string head = std::to_string(length) + "_";
    olds.push_back({head + std::string(length - head.size() - 4, 'f') + ".txt", modes[i % 3], shown[i % 3]});
  }
  std::string umlauts;
  for (int i = 0; i < 100; ++i) umlauts += "\xC3\xBC";  // 100 characters, 200 bytes
  olds.push_back({umlauts + ".txt", 0640, shown[0]});
  const std::string uid = std::to_string(::getuid());
  for (const std::vector<std::string>& kind : std::vector<std::vector<std::string>>{
           {"genisoimage", "-quiet", "-R"}, {"genisoimage", "-quiet", "-R", "-J"}}) {
    SCOPED_TRACE(kind.back());
    TearDown();
    SetUp();
    std::vector<std::pair<std::string, std::string>> files;
    for (const OldFile& f : olds) files.push_back({"old/" + f.name, f.name.substr(0, 8)});
    Tree({"old"}, files);
    for (const OldFile& f : olds) ASSERT_EQ(::chmod((base + "/old/" + f.name).c_str(), f.mode), 0) << f.name;
    ImportDiscOf(kind);
    for (int append = 1; append <= 2; ++append) {
      SCOPED_TRACE("append " + std::to_string(append));
      const std::string folder = "new" + std::to_string(append);
      Tree({folder}, {{folder + "/added" + std::to_string(append) + ".txt", "new\n"}});
      TakeTheOffers();
      AddInto("", folder + "/added" + std::to_string(append) + ".txt");
      ASSERT_TRUE(Append()) << Texts();
      // The files whose entries need an area are named in the write's log.
      ASSERT_EQ(notes.size(), 1u);
      WriteLastSession();

      const std::string listing = Capture({"isoinfo", "-R", "-l", "-i", base + "/last.iso"});
      for (const OldFile& f : olds) {
        SCOPED_TRACE(f.name);
        const size_t at = listing.find("]  " + f.name + " \n");
        ASSERT_NE(at, std::string::npos) << listing.substr(0, 3000);
        const std::string line = listing.substr(listing.rfind('\n', at) + 1, at - listing.rfind('\n', at));
        EXPECT_EQ(line.substr(0, 10), f.shown) << line;
        std::istringstream fields(line.substr(10));
        std::string links, owner;
        fields >> links >> owner;
        EXPECT_EQ(owner, uid) << line;
      }
      const char* script = R"(
import sys, pycdlib
p = pycdlib.PyCdlib(); p.open(sys.argv[1])
for name in sys.argv[2:]:
    rr = p.get_record(rr_path='/' + name).rock_ridge
    px = rr.dr_entries.px_record or rr.ce_entries.px_record
    print('%o %d' % (px.posix_file_mode, px.posix_user_id))
)";
      std::vector<std::string> argv = {testsupport::kSystemPython, "-c", script, base + "/last.iso"};
      for (const OldFile& f : olds) argv.push_back(f.name);
      int status = 0;
      const std::string read = Capture(argv, &status);
      ASSERT_EQ(status, 0) << read;
      std::istringstream lines(read);
      for (const OldFile& f : olds) {
        std::string mode, owner;
        lines >> mode >> owner;
        EXPECT_EQ(mode, (std::ostringstream() << std::oct << (0100000 | f.mode)).str()) << f.name;
        EXPECT_EQ(owner, uid) << f.name;
      }
      if (append < 2) ImportTheAppendedDisc();
    }
  }
}

}  // namespace

namespace {

// On a disc known by ISO 9660 names only (neither Rock Ridge nor Joliet), names the program changed at the
// first append (twins of one ISO 9660 name, names it had to make conform, a twin folder) are the same entries
// at the next: the same folder appended twice holds each file once, each with its newest bytes.
TEST_F(AppendLinuxDiscTest, ChangedNamesOfAPlainDiscAreTheSameEntriesAtTheNextAppend) {
  TESSARO_REQUIRE_TOOL("genisoimage");
  TESSARO_REQUIRE_TOOL("xorriso");
  Tree({"old/Docs"}, {{"old/Docs/old.txt", "old\n"}});
  ImportDiscOf({"genisoimage", "-quiet"});
  const std::vector<std::string> names = {"replace.txt", "REPLACE.TXT", "x;y 1.txt", "x:y 1.txt"};
  std::set<std::string> first;
  for (int append = 1; append <= 2; ++append) {
    SCOPED_TRACE("append " + std::to_string(append));
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& n : names) files.push_back({"new/Set/" + n, n + std::to_string(append) + "\n"});
    files.push_back({"new/Set/Twin Folder/a.txt", "a\n"});
    files.push_back({"new/Set/twin folder/b.txt", "b\n"});
    ASSERT_EQ(Capture({"rm", "-rf", base + "/new"}), "");
    Tree({"new/Set/Twin Folder", "new/Set/twin folder"}, files);
    TakeTheOffers();
    GetAppSettings().m_multisessionFileHandling = 0;  // a new file replaces the old one
    AddInto("", "new/Set");
    ASSERT_TRUE(Append()) << Texts();
    const std::set<std::string> paths = Paths("off", "off");
    if (append == 1) {
      first = paths;
      EXPECT_EQ(paths.size(), 1 + 2 + 1 + names.size() + 2 + 2) << ::testing::PrintToString(paths);
      ImportTheAppendedDisc();
    } else {
      EXPECT_EQ(paths, first);
    }
  }
}

}  // namespace
