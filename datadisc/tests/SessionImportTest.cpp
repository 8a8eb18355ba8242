// Importing a recorded session: the trees of discs made by outside tools equal what isoinfo lists, and
// damaged sessions end with a message and leave the tree as it was.
#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <cstring>
#include <set>
#include <sstream>

#include "FSysFixture.h"
#include "OutsideTools.h"
#include "SessionImport.h"
#include "TextConvert.h"

namespace {

DWORD Le32(const std::string& s, size_t at) {
  return DWORD(BYTE(s[at])) | DWORD(BYTE(s[at + 1])) << 8 | DWORD(BYTE(s[at + 2])) << 16 |
         DWORD(BYTE(s[at + 3])) << 24;
}
void PutBoth32(std::string& s, size_t at, DWORD v) {
  for (int i = 0; i < 4; ++i) {
    s[at + i] = char(v >> (8 * i));
    s[at + 7 - i] = char(v >> (8 * i));
  }
}

class SessionImportTest : public FSysJobTest {
 protected:
  // An image made by an outside tool from base/src (a file, a folder with a file, a nested folder).
  std::string MakeImage(std::vector<std::string> argv) {
    const std::string src = base + "/src";
    EXPECT_EQ(Capture({"mkdir", "-p", src + "/Docs/Deeper"}), "");
    testsupport::WriteFile(src + "/readme.txt", "hello\n");
    testsupport::WriteFile(src + "/Docs/a long file name.text", std::string(5000, 'x'));
    testsupport::WriteFile(src + "/Docs/Deeper/b.dat", std::string(70000, 'y'));
    testsupport::WriteFile(src + "/empty.txt", "");
    const std::string out = base + "/made.iso";
    argv.insert(argv.end(), {"-o", out, src});
    int status = 0;
    const std::string log = Capture(argv, &status);
    EXPECT_EQ(status, 0) << log;
    return testsupport::ReadFile(out);
  }

  BOOL Import(const std::string& image, BOOL joliet = TRUE, CFsDirEntry* root = nullptr) {
    run.read = [&image](DWORD first, DWORD count, BYTE* out, DWORD* error) {
      if ((uint64_t(first) + count) * 2048 > image.size()) {
        *error = 0x30200;  // unreadable block
        return false;
      }
      std::memcpy(out, image.data() + size_t(first) * 2048, size_t(count) * 2048);
      return true;
    };
    run.sessionStart = 0;
    run.sessionEnd = DWORD(image.size() / 2048);
    run.wantJoliet = joliet;
    run.retries = 0;
    run.volume = GetFSysVolume();
    if (!CheckSessionPvd(run, TRUE, nullptr)) return FALSE;
    return ImportSessionTree(run, root ? root : job->GetRoot());
  }

  // "path size start" of every entry of one tree, as isoinfo -l prints them (files with their version).
  static std::set<std::string> TreeLines(CFsDirEntry* root, BOOL joliet) {
    std::set<std::string> lines;
    std::vector<std::pair<CFsDirEntry*, std::string>> todo{{root, ""}};
    const DWORD skip = joliet ? FSE_NOJOLIET : FSE_NOISO;
    while (!todo.empty()) {
      auto [folder, path] = todo.back();
      todo.pop_back();
      for (CFsFileEntry* f : folder->GetFiles()) {
        if (f->TestFlags(skip)) continue;
        const std::string name = joliet ? f->GetJolietName() : f->GetIsoName();
        const WORD version = joliet ? f->GetJolietVersion() : f->GetIsoVersion();
        std::string line = path + "/" + name;
        if (version) line += ";" + std::to_string(version);
        const FileTreeEntry* node = joliet ? f->GetJolietNode() : f->GetIsoNode();
        lines.insert(line + " " + std::to_string(FteLength(node)) + " " + std::to_string(node->start));
      }
      for (CFsDirEntry* d = folder->GetFirstSubdir(); d; d = d->GetNextSibling()) {
        if (d->TestFlags(skip)) continue;
        const std::string name = joliet ? d->GetJolietName() : d->GetIsoName();
        lines.insert(path + "/" + name + "/");
        todo.push_back({d, path + "/" + name});
      }
    }
    return lines;
  }

  // The same lines from isoinfo -l (-J) of the image; folders end with "/".
  std::set<std::string> IsoinfoLines(bool joliet) {
    std::vector<std::string> argv{"isoinfo", "-l", "-i", base + "/made.iso"};
    if (joliet) argv.push_back("-J");
    std::istringstream in(Capture(argv));
    std::set<std::string> lines;
    std::string line, folder;
    while (std::getline(in, line)) {
      if (line.rfind("Directory listing of ", 0) == 0) {
        folder = line.substr(21);
        folder.pop_back();  // the trailing "/"
        continue;
      }
      const size_t open = line.find('['), close = line.find(']');
      if (open == std::string::npos || close == std::string::npos || line.size() < close + 3) continue;
      std::string name = line.substr(close + 3);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      if (name == "." || name == "..") continue;
      std::istringstream fields(line.substr(0, open));
      std::vector<std::string> f;
      for (std::string w; fields >> w;) f.push_back(w);
      const std::string start = std::to_string(std::stoul(line.substr(open + 1)));
      if (line[0] == 'd') lines.insert(folder + "/" + name + "/");
      else lines.insert(folder + "/" + name + " " + f.at(f.size() - 4) + " " + start);
    }
    return lines;
  }

  // The offset of the record named name (ISO 9660 name with version) in the root directory.
  static size_t RootRecord(const std::string& image, const std::string& name) {
    const DWORD root = Le32(image, 16 * 2048 + 158);
    for (size_t at = size_t(root) * 2048; at < size_t(root + 1) * 2048 && image[at];) {
      const size_t length = BYTE(image[at]);
      if (image.compare(at + 33, BYTE(image[at + 32]), name) == 0 && BYTE(image[at + 32]) == name.size()) return at;
      at += length;
    }
    return 0;
  }

  SessionImportRun run;
  ScopedScriptedMessages messages;
};

TEST_F(SessionImportTest, DiscsOfOutsideToolsImportAsIsoinfoListsThem) {
  TESSARO_REQUIRE_TOOL("isoinfo");
  TESSARO_REQUIRE_TOOL("xorriso");
  TESSARO_REQUIRE_TOOL("genisoimage");
  const struct {
    const char* what;
    std::vector<std::string> argv;
  } cases[] = {
      {"xorriso, Rock Ridge and Joliet", {"xorriso", "-as", "mkisofs", "-quiet", "-R", "-J", "-V", "XORR"}},
      {"genisoimage -J -joliet-long", {"genisoimage", "-quiet", "-J", "-joliet-long", "-V", "Long Names"}},
      {"UDF bridge", {"genisoimage", "-quiet", "-J", "-udf", "-V", "BRIDGE"}},
      {"boot catalogue", {"xorriso", "-as", "mkisofs", "-quiet", "-J", "-b", "readme.txt", "-no-emul-boot"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    job->New();
    const std::string image = MakeImage(c.argv);
    ASSERT_TRUE(Import(image)) << (messages.Shown().empty() ? "" : messages.Shown().back().text);
    EXPECT_TRUE(run.foundJoliet);
    EXPECT_EQ(TreeLines(job->GetRoot(), FALSE), IsoinfoLines(false));
    EXPECT_EQ(TreeLines(job->GetRoot(), TRUE), IsoinfoLines(true));
    EXPECT_EQ(CString(GetFSysVolume()->volumeId), CString(image.substr(16 * 2048 + 40, 32)).substr(0, std::strlen(GetFSysVolume()->volumeId)));
  }
  EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(SessionImportTest, WithoutJolietEveryEntryGoesInBothTrees) {
  TESSARO_REQUIRE_TOOL("genisoimage");
  const std::string image = MakeImage({"genisoimage", "-quiet"});
  ASSERT_TRUE(Import(image));
  EXPECT_FALSE(run.foundJoliet);
  const std::set<std::string> iso = TreeLines(job->GetRoot(), FALSE);
  EXPECT_TRUE(iso.count("/README.TXT;1 6 " + std::to_string(Le32(image, RootRecord(image, "README.TXT;1") + 2))));
  EXPECT_EQ(iso.size(), TreeLines(job->GetRoot(), TRUE).size());
}

TEST_F(SessionImportTest, DamagedSessionsEndWithAMessageAndLeaveTheTreeAsItWas) {
  TESSARO_REQUIRE_TOOL("genisoimage");
  const std::string good = MakeImage({"genisoimage", "-quiet", "-J"});
  const size_t sub = RootRecord(good, "DOCS");
  const size_t file = RootRecord(good, "README.TXT;1");
  ASSERT_TRUE(sub && file);
  const DWORD root = Le32(good, 16 * 2048 + 158);
  const struct {
    const char* what;
    std::function<void(std::string&)> patch;
    const char* message;
  } cases[] = {
      {"folder cycle", [&](std::string& s) { PutBoth32(s, sub + 2, root); }, "refers to a folder that was read already"},
      {"record longer than its block",
       [&](std::string& s) {
         // Filler records after the root's own, then one that reaches beyond the block.
         const size_t end = size_t(root + 1) * 2048;
         size_t at = size_t(root) * 2048;
         while (s[at]) at += BYTE(s[at]);
         for (; end - at > 255; at += BYTE(s[at])) {
           std::memset(&s[at], 0, 40);
           s[at] = char(std::min<size_t>(255, end - at - 40));
           s[at + 28] = 1, s[at + 31] = 1, s[at + 32] = 1, s[at + 33] = 'F';
         }
         s[at] = char(end - at + 10);
       },
       "does not fit its block"},
      {"extent 0xFFFFFFFF", [&](std::string& s) { PutBoth32(s, file + 2, 0xFFFFFFFF); }, "lies outside the session"},
      {"endless link table",
       [&](std::string& s) {
         // After the descriptors: a link table whose pairs never end before the session does.
         const size_t at = 19 * 2048;
         std::memcpy(&s[at], "Molvantix Joliet directory link table", 37);
         for (size_t p = at + 48; p < s.size(); p += 8) s[p] = 7;
       },
       "link table has no end"},
      {"descriptors without terminator",
       [&](std::string& s) {
         for (size_t b = 17; b < 40; ++b) {
           s[b * 2048] = 2;
           std::memcpy(&s[b * 2048 + 1], "CD001", 5);
         }
       },
       "have no terminator"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    job->New();
    new CFsDirEntry(job->GetRoot(), "MINE", "Mine");
    std::string image = good;
    image.resize(std::max<size_t>(image.size(), 40 * 2048));
    c.patch(image);
    messages.Clear();
    EXPECT_FALSE(Import(image));
    ASSERT_FALSE(messages.Shown().empty());
    EXPECT_NE(messages.Shown().back().text.find(c.message), std::string::npos) << messages.Shown().back().text;
    EXPECT_EQ(TreeLines(job->GetRoot(), FALSE), std::set<std::string>{"/MINE/"});
    EXPECT_EQ(TreeLines(job->GetRoot(), TRUE), std::set<std::string>{"/Mine/"});
  }
}

TEST_F(SessionImportTest, InvalidRecordIsAskedAboutAndCancelKeepsTheTree) {
  TESSARO_REQUIRE_TOOL("genisoimage");
  std::string image = MakeImage({"genisoimage", "-quiet"});
  const size_t file = RootRecord(image, "README.TXT;1");
  image[file + 6] ^= 1;  // the big-endian extent disagrees
  messages.Answer(IDNO);
  ASSERT_TRUE(Import(image, FALSE));
  EXPECT_NE(messages.Shown().at(0).text.find("invalid data"), std::string::npos);
  EXPECT_EQ(job->GetRoot()->FindFile("README.TXT", FALSE, -1, FALSE), nullptr);
  job->New();
  messages.Clear();
  messages.Answer(IDCANCEL);
  EXPECT_FALSE(Import(image, FALSE));
  EXPECT_TRUE(job->IsEmpty());
  EXPECT_NE(messages.Shown().back().text.find("as it was before the import"), std::string::npos);
}

// A quiet, detached run (a disc only looked at) links nothing into the open project's volume and shows
// nothing; a damaged record ends it as Cancel would.
TEST_F(SessionImportTest, QuietDetachedRunLeavesTheProjectAlone) {
  TESSARO_REQUIRE_TOOL("genisoimage");
  std::string image = MakeImage({"genisoimage", "-quiet", "-J"});
  run.quiet = TRUE;
  run.detached = TRUE;
  CFsDirEntry looked(nullptr, nullptr, nullptr);
  ASSERT_TRUE(Import(image, TRUE, &looked));
  EXPECT_TRUE(job->IsEmpty());
  CFsFileEntry* readme = looked.FindFile("readme.txt", TRUE, -1, FALSE);
  ASSERT_NE(readme, nullptr);
  EXPECT_TRUE(readme->IsUnlinked());
  ASSERT_NE(looked.GetFirstSubdir(), nullptr);
  EXPECT_TRUE(looked.GetFirstSubdir()->IsUnlinked());

  image[RootRecord(image, "README.TXT;1") + 6] ^= 1;  // the big-endian extent disagrees
  CFsDirEntry damaged(nullptr, nullptr, nullptr);
  EXPECT_FALSE(Import(image, FALSE, &damaged));
  EXPECT_EQ(damaged.GetFirstSubdir(), nullptr);
  EXPECT_TRUE(damaged.GetFiles().empty());
  EXPECT_TRUE(messages.Shown().empty());
}

// Cancel in the progress window while the directories are read: nothing of the session stays.
TEST_F(SessionImportTest, CancelTakesBackWhatWasRead) {
  TESSARO_REQUIRE_TOOL("genisoimage");
  const std::string image = MakeImage({"genisoimage", "-quiet", "-J"});
  new CFsDirEntry(job->GetRoot(), "MINE", "Mine");
  std::atomic<int> cancel{0};
  run.cancel = &cancel;
  const DWORD root = Le32(image, 16 * 2048 + 158);
  run.progress = [&](const CString&, int) {};
  ASSERT_TRUE(Import(image));  // a first run for the reader; then again with Cancel during the walk
  job->New();
  run.volume = GetFSysVolume();  // New made the formatter's volume afresh
  new CFsDirEntry(job->GetRoot(), "MINE", "Mine");
  SessionBlockReader read = run.read;
  run.read = [&, read](DWORD first, DWORD count, BYTE* out, DWORD* error) {
    if (first > root) cancel = 1;  // after the root directory
    return read(first, count, out, error);
  };
  run.sessionStart = 0;
  EXPECT_FALSE(ImportSessionTree(run, job->GetRoot()));
  EXPECT_TRUE(run.cancelled);
  EXPECT_EQ(TreeLines(job->GetRoot(), FALSE), std::set<std::string>{"/MINE/"});
  EXPECT_EQ(messages.Shown().back().text, "The import was cancelled. The project is as it was before the import.");
}

TEST_F(SessionImportTest, ControlCharactersInNamesAreReplacedAndNamed) {
  TESSARO_REQUIRE_TOOL("genisoimage");
  std::string image = MakeImage({"genisoimage", "-quiet"});
  const size_t file = RootRecord(image, "README.TXT;1");
  image[file + 33 + 2] = '\r';
  image[file + 33 + 3] = '\n';
  ASSERT_TRUE(Import(image, FALSE));
  EXPECT_NE(job->GetRoot()->FindFile("RE__ME.TXT", FALSE, -1, FALSE), nullptr);
  EXPECT_EQ(run.renamed, std::vector<CString>{"\\RE__ME.TXT;1"});
}

TEST(SessionImportDates, ZeroAndImpossibleDatesAreNotSpecified) {
  const struct {
    const char* digits;
    BYTE offset;
    std::array<BYTE, 8> out;
  } cases[] = {
      {"2026121503160742", 4, {126, 12, 15, 3, 16, 7, 42, 4}},
      {"0000000000000000", 0, {}},
      {"2026130103160742", 0, {}},  // month 13
      {"1899010100000000", 0, {}},
      {"20261215031607  ", 0, {}},
  };
  for (const auto& c : cases) {
    BYTE field[17];
    std::memcpy(field, c.digits, 16);
    field[16] = c.offset;
    BYTE out[8];
    VolumeDateFromDescriptor(field, out);
    EXPECT_EQ(std::vector<BYTE>(out, out + 8), std::vector<BYTE>(c.out.begin(), c.out.end())) << c.digits;
  }
}

}  // namespace
