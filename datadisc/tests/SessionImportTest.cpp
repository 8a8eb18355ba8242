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

// Reads a little-endian number. The BYTE casts matter: a plain char of 0x80 or more can be
// negative, and its sign bits would spill into the higher bytes. ISO 9660 stores extents and
// lengths in both byte orders, little-endian first, so passing the start of such a field is
// enough.
DWORD Le32(const std::string& s, size_t at) {
  return DWORD(BYTE(s[at])) | DWORD(BYTE(s[at + 1])) << 8 | DWORD(BYTE(s[at + 2])) << 16 |
         DWORD(BYTE(s[at + 3])) << 24;
}
// Writes both halves of an eight-byte ISO 9660 number so that they agree: little-endian at
// at..at+3, big-endian at at+4..at+7. For 0x30200 the bytes are 00 02 03 00 00 03 02 00. Tests
// that want a disagreeing pair flip a byte by hand instead.
void PutBoth32(std::string& s, size_t at, DWORD v) {
  for (int i = 0; i < 4; ++i) {
    s[at + i] = char(v >> (8 * i));
    s[at + 7 - i] = char(v >> (8 * i));
  }
}

// The tests make an image with MakeImage, perhaps patch its bytes in memory, and pass it to
// Import, which serves it block by block to the importer. TreeLines and IsoinfoLines then give the
// imported tree and the outside listing in one text form, so that two sets can be compared.
// IsoinfoLines reads base/made.iso from disk, so it describes the last image made and not a patch
// made in memory.
class SessionImportTest : public FSysJobTest {
 protected:
  // An image made by an outside tool from base/src (a file, a folder with a file, a nested folder).
  std::string MakeImage(std::vector<std::string> argv) {
    const std::string src = base + "/src";
    EXPECT_EQ(Capture({"mkdir", "-p", src + "/Docs/Deeper"}), "");
    // The contents are chosen by size: readme.txt and same.txt are equal six-byte files, the
    // long-named one takes three blocks, b.dat takes 35, and empty.txt has no data at all.
    testsupport::WriteFile(src + "/readme.txt", "hello\n");
    testsupport::WriteFile(src + "/Docs/a long file name.text", std::string(5000, 'x'));
    testsupport::WriteFile(src + "/Docs/Deeper/b.dat", std::string(70000, 'y'));
    testsupport::WriteFile(src + "/empty.txt", "");
    testsupport::WriteFile(src + "/same.txt", "hello\n");
    const std::string out = base + "/made.iso";
    // The source folder goes last, after the caller's options, so argv holds the tool's name and
    // options without any path.
    argv.insert(argv.end(), {"-o", out, src});
    int status = 0;
    const std::string log = Capture(argv, &status);
    // A fatal ASSERT cannot stand here, as it returns without a value and this method returns a
    // string. A failed tool is therefore reported, and the test goes on with whatever made.iso
    // holds.
    EXPECT_EQ(status, 0) << log;
    return testsupport::ReadFile(out);
  }

  // sessionBlocks: a session longer than the image, whose further blocks read as zeros.
  BOOL Import(const std::string& image, BOOL joliet = TRUE, CFsDirEntry* root = nullptr, DWORD sessionBlocks = 0) {
    // The image is captured by reference, not copied, so the caller's string must outlive each
    // read through run.read, including reads made after Import has returned.
    run.read = [&image, sessionBlocks](DWORD first, DWORD count, BYTE* out, DWORD* error) {
      // The sum is made in 64 bits: with a first block of 0xFFFFFFFF and a count of 1, a 32-bit
      // sum would wrap to 0 and pass the check.
      if ((uint64_t(first) + count) * 2048 > std::max<uint64_t>(image.size(), uint64_t(sessionBlocks) * 2048)) {
        *error = 0x30200;  // unreadable block
        return false;
      }
      // The buffer is zeroed first, and then the part that the image covers is copied over it. A
      // read that crosses the image's end, or lies wholly behind it but within sessionBlocks, so
      // gets zeros for the rest.
      std::memset(out, 0, size_t(count) * 2048);
      // Without this check a block behind the image would make the subtraction below wrap, and
      // copy would throw for a position beyond the string's end.
      if (size_t(first) * 2048 < image.size())
        image.copy(reinterpret_cast<char*>(out), std::min<size_t>(size_t(count) * 2048, image.size() - size_t(first) * 2048),
                   size_t(first) * 2048);
      return true;
    };
    run.sessionStart = 0;
    run.sessionEnd = std::max(DWORD(image.size() / 2048), sessionBlocks);
    run.wantJoliet = joliet;
    run.retries = 0;
    // Fetched anew for each import, because job->New replaces the volume and a pointer kept from
    // an earlier run would be out of date.
    run.volume = GetFSysVolume();
    // The descriptor check comes before the tree is read, and its failure counts as a failed
    // import, so callers see one result for both steps.
    if (!CheckSessionPvd(run, TRUE, nullptr)) return FALSE;
    return ImportSessionTree(run, root ? root : job->GetRoot());
  }

  // "path size start" of every entry of one tree, as isoinfo -l prints them (files with their version).
  static std::set<std::string> TreeLines(CFsDirEntry* root, BOOL joliet) {
    // Folders are walked from a stack, in no special order; the set sorts the lines, so the order
    // of the walk does not affect a comparison.
    std::set<std::string> lines;
    std::vector<std::pair<CFsDirEntry*, std::string>> todo{{root, ""}};
    // An entry can be absent from one of the two trees. The flag for the tree being listed leaves
    // it out, and for a folder it leaves out everything below it too.
    const DWORD skip = joliet ? FSE_NOJOLIET : FSE_NOISO;
    while (!todo.empty()) {
      auto [folder, path] = todo.back();
      todo.pop_back();
      for (CFsFileEntry* f : folder->GetFiles()) {
        if (f->TestFlags(skip)) continue;
        const std::string name = joliet ? f->GetJolietName() : f->GetIsoName();
        const WORD version = joliet ? f->GetJolietVersion() : f->GetIsoVersion();
        std::string line = path + "/" + name;
        // A version of 0 means that the name carries none, so no ";0" is added.
        if (version) line += ";" + std::to_string(version);
        const FileTreeEntry* node = joliet ? f->GetJolietNode() : f->GetIsoNode();
        lines.insert(line + " " + std::to_string(FteLength(node)) + " " + std::to_string(node->start));
      }
      for (CFsDirEntry* d = folder->GetFirstSubdir(); d; d = d->GetNextSibling()) {
        if (d->TestFlags(skip)) continue;
        const std::string name = joliet ? d->GetJolietName() : d->GetIsoName();
        // A folder gets neither size nor start, just the closing slash, as in IsoinfoLines. The
        // root has the empty path and no line of its own, so an empty tree gives an empty set.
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
        // The heading's fixed words are 21 characters long. "Directory listing of /Docs/" leaves
        // "/Docs/" and then "/Docs"; the root's "/" becomes the empty string, which matches the
        // empty path that TreeLines starts with.
        folder = line.substr(21);
        folder.pop_back();  // the trailing "/"
        continue;
      }
      const size_t open = line.find('['), close = line.find(']');
      // Entry lines have their start block in brackets, with two spaces between the closing
      // bracket and the name. Lines without brackets, or too short for a name, are not entries.
      if (open == std::string::npos || close == std::string::npos || line.size() < close + 3) continue;
      std::string name = line.substr(close + 3);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      if (name == "." || name == "..") continue;
      std::istringstream fields(line.substr(0, open));
      // The fields are counted from the end: size, month, day and year are the last four before
      // the bracket, so the size is at f.size() - 4. In "... 6 Dec 15 2026" that is the 6.
      std::vector<std::string> f;
      for (std::string w; fields >> w;) f.push_back(w);
      // stoul skips the blanks after the bracket and stops at the first character that is no
      // digit, so the second number in the brackets is dropped.
      const std::string start = std::to_string(std::stoul(line.substr(open + 1)));
      if (line[0] == 'd') lines.insert(folder + "/" + name + "/");
      else lines.insert(folder + "/" + name + " " + f.at(f.size() - 4) + " " + start);
    }
    return lines;
  }

  // The offset of the record named name (ISO 9660 name with version) in the root directory.
  static size_t RootRecord(const std::string& image, const std::string& name) {
    // The primary descriptor is in block 16, and the root's directory record begins at its byte
    // 156. The extent lies two bytes into a record, hence 158.
    const DWORD root = Le32(image, 16 * 2048 + 158);
    // Looks through one block of the root directory; a zero length byte marks the end of the
    // records. The small source folder fits, but a root of several blocks would be searched in its
    // first block alone.
    for (size_t at = size_t(root) * 2048; at < size_t(root + 1) * 2048 && image[at];) {
      const size_t length = BYTE(image[at]);
      if (image.compare(at + 33, BYTE(image[at + 32]), name) == 0 && BYTE(image[at + 32]) == name.size()) return at;
      at += length;
    }
    // 0 can stand for "not found" because it is the image's first byte, far before any directory.
    return 0;
  }

  // The records of the one-block directory at block dir, rewritten by edit (records after "." and "..").
  static void EditDirectory(std::string& image, DWORD dir, const std::function<void(std::vector<std::string>&)>& edit) {
    const size_t from = size_t(dir) * 2048;
    std::vector<std::string> records;
    for (size_t at = from; at < from + 2048 && image[at]; at += BYTE(image[at]))
      records.push_back(image.substr(at, BYTE(image[at])));
    // The records for the folder itself and its parent are held back, so indexes seen by edit
    // start at the first real entry and edit cannot move these two from the front. The block must
    // hold at least these two records.
    std::vector<std::string> own(records.begin(), records.begin() + 2), rest(records.begin() + 2, records.end());
    edit(rest);
    std::string block;
    for (const auto* list : {&own, &rest})
      for (const std::string& r : *list) block += r;
    // The recorded directory size stays one block, so added records must fit into it. On failure
    // this leaves EditDirectory with the image unchanged, but the calling test goes on.
    ASSERT_LE(block.size(), 2048u);
    // The zero padding also ends the list, since a reader stops at a zero length byte.
    block.resize(2048, '\0');
    image.replace(from, 2048, block);
  }

  // The index of the record whose name (bytes, version included) is name.
  static size_t Named(const std::vector<std::string>& records, const std::string& name) {
    // Gives the first match, which matters when a file has several records of the same name.
    for (size_t i = 0; i < records.size(); ++i)
      if (records[i].compare(33, BYTE(records[i][32]), name) == 0 && BYTE(records[i][32]) == name.size()) return i;
    ADD_FAILURE() << "no record " << name;
    // The failure is already recorded; index 0 lets the caller go on without reaching outside the
    // vector, provided that there is at least one record.
    return 0;
  }

  // Joliet names are 16-bit big-endian, so each ASCII character becomes a zero byte and the
  // character: "readme.txt" takes 20 bytes, and that is the length its record holds. Good for
  // ASCII input alone.
  static std::string Ucs2(const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += std::string(1, '\0') + c;
    return out;
  }

  // Carries both the settings and the results of an import. Import sets the reader, the session's
  // bounds, the volume, wantJoliet and retries; other members, such as quiet, detached and cancel,
  // keep what the test gave them from one import to the next.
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
    BOOL rockRidge;
  } cases[] = {
      {"xorriso, Rock Ridge and Joliet", {"xorriso", "-as", "mkisofs", "-quiet", "-R", "-J", "-V", "XORR"}, TRUE},
      {"genisoimage, Rock Ridge and Joliet", {"genisoimage", "-quiet", "-R", "-J", "-V", "GENR"}, TRUE},
      {"genisoimage -J -joliet-long", {"genisoimage", "-quiet", "-J", "-joliet-long", "-V", "Long Names"}, FALSE},
      {"UDF bridge", {"genisoimage", "-quiet", "-J", "-udf", "-V", "BRIDGE"}, FALSE},
      {"boot catalogue (xorriso writes Rock Ridge always)",
       {"xorriso", "-as", "mkisofs", "-quiet", "-J", "-b", "readme.txt", "-no-emul-boot"},
       TRUE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the project, as otherwise the entries of the previous case would be listed along
    // with the new ones.
    job->New();
    const std::string image = MakeImage(c.argv);
    ASSERT_TRUE(Import(image)) << (messages.Shown().empty() ? "" : messages.Shown().back().text);
    EXPECT_TRUE(run.foundJoliet);
    EXPECT_EQ(run.foundRockRidge, c.rockRidge);
    EXPECT_EQ(TreeLines(job->GetRoot(), FALSE), IsoinfoLines(false));
    EXPECT_EQ(TreeLines(job->GetRoot(), TRUE), IsoinfoLines(true));
    // The descriptor's field is 32 bytes, padded with blanks. It is cut to the length of the
    // imported name, so the padding does not count as a difference.
    EXPECT_EQ(CString(GetFSysVolume()->volumeId), CString(image.substr(16 * 2048 + 40, 32)).substr(0, std::strlen(GetFSysVolume()->volumeId)));
  }
  EXPECT_TRUE(messages.Shown().empty());
}

// Joliet is asked for here but the image has none, so the ISO 9660 entries have to serve both
// trees. README.TXT is checked in full, with its 6 bytes and the start block taken from its
// record; for the Joliet tree the number of lines is compared.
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
  // These offsets are found once in the good image. They hold for every case because each one
  // patches a fresh copy of it.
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
         // Each filler is at most 255 bytes, the most a length byte can hold, and leaves at least
         // 40 bytes: with 300 left it takes 255 and leaves 45, with 256 left it takes 216 and
         // leaves 40. The loop thus ends inside the block with room for one more record.
         for (; end - at > 255; at += BYTE(s[at])) {
           std::memset(&s[at], 0, 40);
           // Besides its length, the filler gets the volume number 1 in both byte orders, a name
           // length of 1 and the name "F"; extent and size stay zero. It has to pass as a record
           // so that the reader gets as far as the last one.
           s[at] = char(std::min<size_t>(255, end - at - 40));
           s[at + 28] = 1, s[at + 31] = 1, s[at + 32] = 1, s[at + 33] = 'F';
         }
         // The last length is ten more than the bytes left in the block: with 40 left it says 50.
         s[at] = char(end - at + 10);
       },
       "does not fit its block"},
      {"extent 0xFFFFFFFF", [&](std::string& s) { PutBoth32(s, file + 2, 0xFFFFFFFF); }, "lies outside the session"},
      {"endless link table",
       [&](std::string& s) {
         // After the descriptors: a link table whose pairs never end before the session does.
         const size_t at = 19 * 2048;
         // 37 is the length of the text without its closing zero byte.
         std::memcpy(&s[at], "Molvantix Joliet directory link table", 37);
         // One byte in each group of eight is made nonzero up to the image's end, so no pair is
         // all zeros.
         for (size_t p = at + 48; p < s.size(); p += 8) s[p] = 7;
       },
       "link table has no end"},
      {"descriptors without terminator",
       [&](std::string& s) {
         // Every block from 17 to 39 becomes a supplementary descriptor, type 2 with the
         // standard's mark, which overwrites the terminator too. The search finds one valid
         // descriptor after another.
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
    // An entry of the project's own, present before the import. The comparisons below expect
    // exactly this folder in each tree, so both a lost entry and a leftover of the broken session
    // would show.
    new CFsDirEntry(job->GetRoot(), "MINE", "Mine");
    std::string image = good;
    // The descriptor patch writes up to block 39, so the copy must have at least 40 blocks.
    image.resize(std::max<size_t>(image.size(), 40 * 2048));
    c.patch(image);
    // Clears the previous case's messages, so that the last one shown belongs to this import.
    messages.Clear();
    EXPECT_FALSE(Import(image));
    ASSERT_FALSE(messages.Shown().empty());
    EXPECT_NE(messages.Shown().back().text.find(c.message), std::string::npos) << messages.Shown().back().text;
    EXPECT_EQ(TreeLines(job->GetRoot(), FALSE), std::set<std::string>{"/MINE/"});
    EXPECT_EQ(TreeLines(job->GetRoot(), TRUE), std::set<std::string>{"/Mine/"});
  }
}

// The same damaged image is imported twice. With No the record is left out and the import still
// succeeds; with Cancel the import fails and the project stays empty.
TEST_F(SessionImportTest, InvalidRecordIsAskedAboutAndCancelKeepsTheTree) {
  TESSARO_REQUIRE_TOOL("genisoimage");
  std::string image = MakeImage({"genisoimage", "-quiet"});
  const size_t file = RootRecord(image, "README.TXT;1");
  // Byte 6 of a record is the highest byte of the big-endian extent. Flipping its lowest bit moves
  // that copy by 0x1000000 blocks while the little-endian copy stays right.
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
  // Made without a parent, so this root stands outside the project's tree, and the import fills it
  // instead of the job's root.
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
  // Joliet is turned off so that the tree is read from the ISO 9660 directory, the one that was
  // patched; the Joliet directory has its own record of the file. The run is still quiet and
  // detached from before.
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
  // The new reader needs this copy: if it called run.read, it would call itself without end. The
  // copy still refers to image, which lives until the test ends.
  SessionBlockReader read = run.read;
  run.read = [&, read](DWORD first, DWORD count, BYTE* out, DWORD* error) {
    // The read itself still succeeds, so it is the cancel flag and not a read error that ends the
    // import.
    if (first > root) cancel = 1;  // after the root directory
    return read(first, count, out, error);
  };
  run.sessionStart = 0;
  // Called directly because Import would put its own reader back in place of the one that sets
  // cancel.
  EXPECT_FALSE(ImportSessionTree(run, job->GetRoot()));
  EXPECT_TRUE(run.cancelled);
  EXPECT_EQ(TreeLines(job->GetRoot(), FALSE), std::set<std::string>{"/MINE/"});
  EXPECT_EQ(messages.Shown().back().text, "The import was cancelled. The project is as it was before the import.");
}

// A file of 4 GiB and more is recorded in several extents, each record but the last with flag bit 7. It
// comes in as one entry of the whole length, and a new session writes its records again as they were.
TEST_F(SessionImportTest, FileOfSeveralExtentsIsOneEntryAndKeepsItsExtents) {
  TESSARO_REQUIRE_TOOL("genisoimage");
  std::string image = MakeImage({"genisoimage", "-quiet", "-J"});
  const DWORD isoRoot = Le32(image, 16 * 2048 + 158), jolietRoot = Le32(image, 17 * 2048 + 158);
  // 0xFFFFF800 is the largest multiple of 2048 that fits in 32 bits, and it is 0x1FFFFF blocks.
  // The second extent starts right behind the first.
  const DWORD first = Le32(image, RootRecord(image, "README.TXT;1") + 2), second = first + 0x1FFFFF;
  // The six bytes of the second extent need one block. The session is declared this long through
  // sessionBlocks, so that no image of 4 GiB has to be held in memory.
  const DWORD blocks = second + 1;
  const auto split = [&](std::vector<std::string>& records, const std::string& name) {
    // Both records begin as copies of the original, so the tail keeps the file's length of 6 and a
    // clear flag bit; the head gets the large length and the bit that says more follows.
    std::string head = records[Named(records, name)], tail = head;
    PutBoth32(head, 10, 0xFFFFF800);
    head[25] = char(BYTE(head[25]) | 0x80);
    PutBoth32(tail, 2, second);
    records.insert(records.begin() + long(Named(records, name)) + 1, tail);
    // After the insertion two records have this name. Named gives the front one, so the head
    // replaces it and the tail stays behind it.
    records[Named(records, name)] = head;
  };
  EditDirectory(image, isoRoot, [&](std::vector<std::string>& r) { split(r, "README.TXT;1"); });
  EditDirectory(image, jolietRoot, [&](std::vector<std::string>& r) { split(r, Ucs2("readme.txt")); });
  ASSERT_TRUE(Import(image, TRUE, nullptr, blocks)) << (messages.Shown().empty() ? "" : messages.Shown().back().text);
  const ULONGLONG whole = 0xFFFFF800ull + 6;
  CFsFileEntry* readme = job->GetRoot()->FindFile("readme.txt", TRUE, -1, FALSE);
  ASSERT_NE(readme, nullptr);
  EXPECT_FALSE(readme->TestFlags(FSE_NOISO));
  EXPECT_EQ(FteLength(readme->GetIsoNode()), whole);
  EXPECT_EQ(FteLength(readme->GetJolietNode()), whole);
  EXPECT_EQ(readme->GetLinkedSize64(), whole);
  EXPECT_EQ(readme->GetIsoLocation(), first);
  size_t named = 0;
  // FindFile gives one entry even if there were two of the name, so the entries are counted as
  // well.
  for (CFsFileEntry* f : job->GetRoot()->GetFiles()) named += f->GetJolietName() == "readme.txt" ? 1 : 0;
  EXPECT_EQ(named, 1u);

  // The new session after the old one: its root holds the file's two records as the disc had them.
  job->m_dwSessionStart = blocks + 300;
  // The formatter is given the same start as the job before the session is built, since the block
  // numbers it records count from the start of the disc.
  IsoFmtSetSessionStart(job->m_dwSessionStart);
  const std::string session = testsupport::ReadFile(BuildAndStream());
  for (const size_t descriptor : {size_t(16), size_t(17)}) {
    SCOPED_TRACE(descriptor);
    // The file holds the new session alone, so the session's start is taken off the recorded block
    // number to get an offset in it.
    const size_t root = size_t(Le32(session, descriptor * 2048 + 158) - job->m_dwSessionStart) * 2048;
    std::vector<std::pair<DWORD, DWORD>> extents;
    std::vector<int> flags;
    const std::string name = descriptor == 16 ? "README.TXT;1" : Ucs2("readme.txt");
    for (size_t at = root; at < root + 2048 && session[at]; at += BYTE(session[at]))
      if (session.compare(at + 33, BYTE(session[at + 32]), name) == 0) {
        extents.push_back({Le32(session, at + 2), Le32(session, at + 10)});
        flags.push_back(BYTE(session[at + 25]) & 0x80);
      }
    // The extents point back into the old session: the data is not written again, and both trees
    // name the same two pieces in the same order.
    EXPECT_EQ(extents, (std::vector<std::pair<DWORD, DWORD>>{{first, 0xFFFFF800}, {second, 6}}));
    EXPECT_EQ(flags, (std::vector<int>{0x80, 0}));
  }
}

// A file whose extents lie out of order and are of other sizes than a new session makes comes in as one
// entry, and the new session's records name the same extents: xorriso reads the file after the append as
// the disc held it.
TEST_F(SessionImportTest, ExtentsApartAndOfAnySizeAreKeptAsTheDiscHoldsThem) {
  TESSARO_REQUIRE_TOOL("genisoimage");
  TESSARO_REQUIRE_TOOL("xorriso");
  std::string data;
  // Every block is filled with one letter, so blocks 0-9 (A to J) and 10-19 (K to T) differ, and
  // pieces read in the wrong order are noticed.
  for (int block = 0; block < 40; ++block) data += std::string(2048, char('A' + block % 26));
  // Gives 80920 bytes, so the last block is partly filled and the third extent is 39960 bytes, no
  // whole number of blocks.
  data.resize(data.size() - 1000);
  ASSERT_EQ(Capture({"mkdir", "-p", base + "/src"}), "");
  ASSERT_TRUE(testsupport::WriteFile(base + "/src/pieces.bin", data));
  std::string image = MakeImage({"genisoimage", "-quiet", "-J"});
  const DWORD isoRoot = Le32(image, 16 * 2048 + 158), jolietRoot = Le32(image, 17 * 2048 + 158);
  const DWORD first = Le32(image, RootRecord(image, "PIECES.BIN;1") + 2);
  // Three extents: blocks 10-19 of the file's data, then blocks 0-9, then the rest from block 20.
  const std::vector<std::pair<DWORD, DWORD>> extents = {
      {first + 10, 10 * 2048}, {first, 10 * 2048}, {first + 20, DWORD(data.size()) - 20 * 2048}};
  // The file as the patched records define it: the extents joined in the order of the records, not
  // in the order of their blocks.
  const std::string held = data.substr(10 * 2048, 10 * 2048) + data.substr(0, 10 * 2048) + data.substr(20 * 2048);
  const auto split = [&](std::vector<std::string>& records, const std::string& name) {
    const size_t at = Named(records, name);
    const std::string record = records[at];
    // The one record is taken out and the pieces are put in from its old index on, which keeps
    // them together and in order. All but the last get the flag bit.
    records.erase(records.begin() + long(at));
    for (size_t i = 0; i < extents.size(); ++i) {
      std::string piece = record;
      PutBoth32(piece, 2, extents[i].first);
      PutBoth32(piece, 10, extents[i].second);
      if (i + 1 < extents.size()) piece[25] = char(BYTE(piece[25]) | 0x80);
      records.insert(records.begin() + long(at + i), piece);
    }
  };
  EditDirectory(image, isoRoot, [&](std::vector<std::string>& r) { split(r, "PIECES.BIN;1"); });
  EditDirectory(image, jolietRoot, [&](std::vector<std::string>& r) { split(r, Ucs2("pieces.bin")); });
  ASSERT_TRUE(Import(image)) << (messages.Shown().empty() ? "" : messages.Shown().back().text);
  CFsFileEntry* pieces = job->GetRoot()->FindFile("pieces.bin", TRUE, -1, FALSE);
  ASSERT_NE(pieces, nullptr);
  EXPECT_EQ(FteLength(pieces->GetIsoNode()), data.size());
  EXPECT_EQ(FteLength(pieces->GetJolietNode()), data.size());
  // Six: the three extents are there once for the ISO 9660 tree and once for the Joliet tree.
  EXPECT_EQ(pieces->GetExtents().size(), 2 * extents.size());

  // The new session after the old one; xorriso reads the file from it through both trees (ISO 9660 names
  // in lower case).
  job->m_dwSessionStart = DWORD(image.size() / 2048) + 300;
  IsoFmtSetSessionStart(job->m_dwSessionStart);
  const std::string session = testsupport::ReadFile(BuildAndStream());
  std::string disc = image;
  // The gap between the sessions is filled with zeros, so that the new session lands at its
  // recorded start and a block number times 2048 is an offset in the file.
  disc.resize(size_t(job->m_dwSessionStart) * 2048, '\0');
  ASSERT_TRUE(testsupport::WriteFile(base + "/disc.iso", disc + session));
  for (const char* tree : {"off", "on"}) {
    SCOPED_TRACE(std::string("Joliet ") + tree);
    const std::string out = base + "/read-" + tree;
    int status = 0;
    const std::string log =
        Capture({"xorriso", "-load", "sbsector", std::to_string(job->m_dwSessionStart), "-joliet", tree, "-rockridge",
                 "off", "-indev", base + "/disc.iso", "-osirrox", "on", "-extract", "/pieces.bin", out},
                &status);
    ASSERT_EQ(status, 0) << log;
    // Compared as a truth value, so a difference does not print two strings of 80920 bytes.
    EXPECT_TRUE(testsupport::ReadFile(out) == held);
  }
}

// Two ISO files that share their data each take their own Joliet twin, by name; the version is the
// number after a name's last ";".
TEST_F(SessionImportTest, FilesSharingABlockTakeTheirOwnJolietTwins) {
  TESSARO_REQUIRE_TOOL("genisoimage");
  std::string image = MakeImage({"genisoimage", "-quiet", "-J"});
  const DWORD isoRoot = Le32(image, 16 * 2048 + 158), jolietRoot = Le32(image, 17 * 2048 + 158);
  const DWORD shared = Le32(image, RootRecord(image, "README.TXT;1") + 2);
  // SAME.TXT comes first in both directories and points at README.TXT's data.
  EditDirectory(image, isoRoot, [&](std::vector<std::string>& r) {
    // The record is copied before it is erased, then put in front of the others. As both files are
    // six bytes long, start and length are now equal, and just the name can tell which Joliet
    // entry belongs to which.
    std::string same = r[Named(r, "SAME.TXT;1")];
    r.erase(r.begin() + long(Named(r, "SAME.TXT;1")));
    PutBoth32(same, 2, shared);
    r.insert(r.begin(), same);
  });
  EditDirectory(image, jolietRoot, [&](std::vector<std::string>& r) {
    // Here the extent alone changes, and the record keeps its place in the directory.
    PutBoth32(r[Named(r, Ucs2("same.txt"))], 2, shared);
  });
  ASSERT_TRUE(Import(image));
  for (const char* name : {"readme.txt", "same.txt"}) {
    SCOPED_TRACE(name);
    CFsFileEntry* f = job->GetRoot()->FindFile(name, TRUE, -1, FALSE);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->TestFlags(FSE_NOISO));
    CString upper = name;
    // The cast is needed because toupper is undefined for negative values, which a plain char may
    // have.
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(f->GetIsoName(), upper);
  }
  EXPECT_EQ(TreeLines(job->GetRoot(), FALSE).size(), TreeLines(job->GetRoot(), TRUE).size());

  std::string odd = MakeImage({"genisoimage", "-quiet"});
  EditDirectory(odd, Le32(odd, 16 * 2048 + 158), [&](std::vector<std::string>& r) {
    std::string& record = r[Named(r, "README.TXT;1")];
    record[33 + 4] = ';';  // "READ;E.TXT;1"
  });
  job->New();
  ASSERT_TRUE(Import(odd, FALSE));
  CFsFileEntry* readme = job->GetRoot()->FindFile("READ;E.TXT", FALSE, -1, FALSE);
  ASSERT_NE(readme, nullptr);
  // The name has two semicolons: a split at the first would give "READ" and no number, the split
  // at the last gives "READ;E.TXT" and version 1.
  EXPECT_EQ(readme->GetIsoVersion(), 1);
}

TEST_F(SessionImportTest, ControlCharactersInNamesAreReplacedAndNamed) {
  TESSARO_REQUIRE_TOOL("genisoimage");
  std::string image = MakeImage({"genisoimage", "-quiet"});
  const size_t file = RootRecord(image, "README.TXT;1");
  // The third and fourth characters of the name, "A" and "D", become a carriage return and a line
  // feed. Each is replaced by one "_", so the name keeps its length.
  image[file + 33 + 2] = '\r';
  image[file + 33 + 3] = '\n';
  ASSERT_TRUE(Import(image, FALSE));
  EXPECT_NE(job->GetRoot()->FindFile("RE__ME.TXT", FALSE, -1, FALSE), nullptr);
  // The report writes the two characters as \x0D and \x0A, so the old name stays readable on one
  // line, and it gives the full path with the version on both sides.
  EXPECT_EQ(run.renamed, std::vector<CString>{"\\RE\\x0D\\x0AME.TXT;1 -> \\RE__ME.TXT;1"});
}

// The descriptor's date is 16 digits and an offset byte; the result has one byte per part, with
// the year counted from 1900. The first row gives 2026 - 1900 = 126, then month 12, day 15,
// 03:16:07, 42 hundredths and the offset 4. The other rows come out as eight zeros, including
// 1899, which lies before the first year that can be counted, and the row with blanks for digits.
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
    // Left unset on purpose of the check below: the function itself has to write all eight bytes,
    // also where the result is zeros.
    BYTE out[8];
    VolumeDateFromDescriptor(field, out);
    EXPECT_EQ(std::vector<BYTE>(out, out + 8), std::vector<BYTE>(c.out.begin(), c.out.end())) << c.digits;
  }
}

}  // namespace
