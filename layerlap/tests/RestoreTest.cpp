// The scan and the restore worker over folders standing in for the mounted discs of a set: every part
// joined byte-identical from the first or a later disc, and a swapped or damaged disc refused with
// "Copy aborted." and nothing half-joined left.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "LayerlapTextIds.h"
#include "ResStrings.h"
#include "RestoreWorker.h"
#include "TestEnv.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> out;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

class ScriptedUi : public IRestoreUi {
 public:
  bool AskInsertDisc(const std::string& text) override {
    prompts.push_back(text);
    return false;
  }
  bool AskForDisc(const std::string& label) override {
    asked.push_back(label);
    if (beforeAnswer) beforeAnswer(label);
    return answer;
  }
  void Message(const std::string& text, bool) override { messages.push_back(text); }
  void SystemError(int error) override { errors.push_back(error); }
  void Status(const std::string&) override {}
  void Progress(int percent, unsigned, const std::string&) override { percents.push_back(percent); }
  void OverallRange(unsigned) override {}
  bool TakeCancel() override { return cancelAt >= 0 && int(percents.size()) > cancelAt; }

  bool answer = true;
  int cancelAt = -1;
  std::function<void(const std::string&)> beforeAnswer;
  std::vector<std::string> prompts, asked, messages;
  std::vector<int> errors, percents;
};

class RestoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetResourceLanguage("en");
    base = testsupport::MakeTempDir("restore");
    discs.clear();
    file.clear();
    second.clear();
    // A file of 300 000 bytes over three discs SET_1..SET_3 in a folder "data", and a file that
    // starts on disc 3 and ends on disc 4.
    for (size_t i = 0; i < 300'000; ++i) file += char((i * 7 + i / 251) & 0xFF);
    for (size_t i = 0; i < 5'000; ++i) second += char(i % 13);
    const size_t parts[] = {0, 122'880, 245'760, 300'000};
    for (int disc = 1; disc <= 4; ++disc) {
      const std::string root = base + "/SET_" + std::to_string(disc);
      mkdir(root.c_str(), 0755);
      mkdir((root + "/data").c_str(), 0755);
      LayerlapInfo info;
      info.volumeLabel = "SET_" + std::to_string(disc);
      info.disc = unsigned(disc);
      info.discCount = 4;
      if (disc <= 3) {
        LayerlapChunkInfo c;
        c.fileName = c.cdFile = "big.bin";
        c.filePath = "/src/data";
        c.cdPath = "data";
        c.size = file.size();
        c.chunkSize = parts[disc] - parts[disc - 1];
        c.part = unsigned(disc);
        c.firstDisc = 1;
        c.lastDisc = 3;
        if (disc < 3) c.nextVolume = "SET_" + std::to_string(disc + 1);
        c.firstVolume = "SET_1";
        info.chunks.push_back(c);
        WriteAll(root + "/data/big.bin", file.substr(parts[disc - 1], c.chunkSize));
      }
      if (disc >= 3) {
        LayerlapChunkInfo c;
        c.fileName = c.cdFile = "tail.dat";
        c.filePath = "/src";
        c.size = second.size();
        c.chunkSize = disc == 3 ? 4096 : second.size() - 4096;
        c.part = unsigned(disc - 2);
        c.firstDisc = 3;
        c.lastDisc = 4;
        if (disc == 3) c.nextVolume = "SET_4";
        c.firstVolume = "SET_3";
        info.chunks.push_back(c);
        WriteAll(root + "/tail.dat", second.substr(disc == 3 ? 0 : 4096, c.chunkSize));
      }
      WriteAll(root + "/" + kLayerlapInfoName, ComposeLayerlapInfo(info) + ":LAYOUT\r\n:/LAYOUT\r\n");
      discs.push_back(root);
    }
    target = base + "/out";
    mkdir(target.c_str(), 0755);
    context.catalog = &catalog;
    context.lister = [this] { return FolderVolumes(mounted); };
    context.ui = &ui;
    mounted = discs;
    setenv("XDG_RUNTIME_DIR", (base + "/run").c_str(), 1);
    mkdir((base + "/run").c_str(), 0700);
  }

  CSplitFileEntry Shown(const std::string& name) {
    ScanVolumes(catalog, context.lister);
    for (const CSplitFileEntry& e : catalog.ShownEntries())
      if (e.fileName == name) return e;
    return CSplitFileEntry();
  }


 public:
  std::string base, target, file, second;
  std::vector<std::string> discs, mounted;
  CSplitFileCatalog catalog;
  ScriptedUi ui;
  RestoreContext context;
};

}  // namespace

TEST_F(RestoreTest, ScanListsEachFileOnceByItsLowestDisc) {
  mounted = {discs[2], discs[1], discs[3]};
  std::vector<std::string> scanned;  // what the status line shows, one volume after another
  ScanVolumes(catalog, context.lister, nullptr, [&](const std::string& root) { scanned.push_back(root); });
  EXPECT_EQ(scanned, mounted);
  EXPECT_EQ(catalog.Count(), 4u);
  const std::vector<CSplitFileEntry> shown = catalog.ShownEntries();
  ASSERT_EQ(shown.size(), 2u);
  for (const CSplitFileEntry& e : shown) {
    EXPECT_EQ(e.disc, e.fileName == "big.bin" ? 2 : 3) << e.fileName;
    EXPECT_EQ(e.marker, kRecordMarker);
  }
  EXPECT_EQ(catalog.FindEntry("SET_1", "big.bin", "SET_2").chunkPath, discs[1] + "/data/big.bin");
  const CSplitFileEntry none = catalog.FindEntry("SET_1", "big.bin", "SET_1");
  EXPECT_EQ(none.marker, kNotFoundMarker);
  EXPECT_TRUE(none.volumeLabel.empty());
}

TEST_F(RestoreTest, JoinsFromTheFirstDiscAndFromALaterOne) {
  const CSplitFileEntry first = Shown("big.bin");
  ASSERT_EQ(first.disc, 1);
  EXPECT_EQ(RunRestore(first, target + "/big.bin", context), 0);
  EXPECT_EQ(ReadAll(target + "/big.bin"), file);
  EXPECT_TRUE(ui.asked.empty());  // every disc was in a drive
  EXPECT_EQ(ui.messages, std::vector<std::string>{LoadResString(IDS_LL_COMPLETE)});

  // Started from disc 3 of a file on discs 3 and 4; then a file started from its second disc, with the
  // first disc put in only when asked for.
  mounted = {discs[3]};
  ScanVolumes(catalog, context.lister);
  const CSplitFileEntry late = catalog.FindEntry("SET_3", "tail.dat", "SET_4");
  ASSERT_EQ(late.disc, 4);
  // The part kept aside lies beside the destination, where its room was checked, not in the runtime
  // folder (here a file, as unusable as a full RAM disk).
  rmdir((base + "/run").c_str());
  WriteAll(base + "/run", "");
  std::vector<std::string> whileAsked;
  ui.beforeAnswer = [&](const std::string&) {
    mounted = discs;
    for (const std::string& folder : Names(target))
      for (const std::string& part : Names(target + "/" + folder)) whileAsked.push_back(folder + "/" + part);
  };
  EXPECT_EQ(RunRestore(late, target + "/tail.dat", context), 0);
  EXPECT_EQ(ReadAll(target + "/tail.dat"), second);
  EXPECT_EQ(ui.asked, std::vector<std::string>{"SET_3"});
  ASSERT_EQ(whileAsked.size(), 1u);
  EXPECT_EQ(whileAsked[0].rfind("$layerlap", 0), 0u) << whileAsked[0];
  std::vector<std::string> left = Names(target);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"big.bin", "tail.dat"})) << "the temporary part and its folder are gone";
  ui.beforeAnswer = [this](const std::string&) { mounted = discs; };

  ui.asked.clear();
  mounted = {discs[1]};
  ScanVolumes(catalog, context.lister);
  const CSplitFileEntry middle = catalog.FindEntry("SET_1", "big.bin", "SET_2");
  EXPECT_EQ(RunRestore(middle, target + "/again.bin", context), 0);
  EXPECT_EQ(ReadAll(target + "/again.bin"), file);
  EXPECT_EQ(ui.asked, std::vector<std::string>{"SET_1"});
}

// Two users share the destination's folder. While the first disc is asked for, the other one renames the
// folder that keeps the later disc's part away and puts a folder of hers at its name, holding a part of the
// same name and size: the restored file still holds the set's own bytes, and nothing of hers is taken or
// removed.
TEST_F(RestoreTest, ASwappedPartFolderPutsNothingOfAnotherUserInTheFile) {
  ASSERT_EQ(chmod(target.c_str(), 0777), 0);
  mounted = {discs[3]};
  ScanVolumes(catalog, context.lister);
  const CSplitFileEntry late = catalog.FindEntry("SET_3", "tail.dat", "SET_4");
  ASSERT_EQ(late.disc, 4);
  const std::string hers(second.size() - 4096, 'H');
  std::string kept, aside = target + "/aside";
  ui.beforeAnswer = [&](const std::string&) {
    mounted = discs;
    for (const std::string& folder : Names(target))
      if (folder.rfind("$layerlap", 0) == 0) kept = target + "/" + folder;
    if (kept.empty() || rename(kept.c_str(), aside.c_str()) != 0 || mkdir(kept.c_str(), 0777) != 0) return;
    WriteAll(kept + "/SET_4.tmp", hers);
    if (geteuid() == 0) {
      (void)!chown(kept.c_str(), 65534, 65534);
      (void)!chown((kept + "/SET_4.tmp").c_str(), 65534, 65534);
    }
  };
  EXPECT_EQ(RunRestore(late, target + "/tail.dat", context), 0);
  ASSERT_FALSE(kept.empty()) << "no part was kept aside";
  EXPECT_EQ(ReadAll(target + "/tail.dat"), second);
  EXPECT_EQ(ReadAll(kept + "/SET_4.tmp"), hers) << "her file stays as she left it";
  EXPECT_TRUE(Names(aside).empty()) << "our part is gone from the folder that was renamed away";
  EXPECT_EQ(ui.messages, std::vector<std::string>{LoadResString(IDS_LL_COMPLETE)});
}

// The chosen disc taken out before the restore starts: the prompt names its label and its place, even when
// the label itself holds "%s"; Cancel ends the restore with nothing written.
TEST_F(RestoreTest, AMissingDiscIsAskedForByLabelAndPlace) {
  CSplitFileEntry first = Shown("big.bin");
  ASSERT_EQ(first.disc, 1);
  first.volumeLabel = "SET_%s";
  const std::string info = discs[0] + "/" + kLayerlapInfoName;
  ASSERT_EQ(rename(info.c_str(), (info + ".out").c_str()), 0);
  EXPECT_EQ(RunRestore(first, target + "/big.bin", context), 1);
  ASSERT_EQ(ui.prompts.size(), 1u);
  EXPECT_EQ(ui.prompts[0], "Bitte legen sie CD \"SET_%s\"\n in Laufwerk \"" + first.root + "\" ein");
  EXPECT_TRUE(Names(target).empty());
}

TEST_F(RestoreTest, SwappedDamagedOrCancelledLeavesNothingJoined) {
  struct Case {
    const char* what;
    std::function<void(RestoreTest&)> spoil;
    int result;
  };
  const Case cases[] = {
      // Disc 3's folder now holds disc 2 (same label on the folder, another disc inside).
      {"swapped disc",
       [](RestoreTest& t) {
         WriteAll(t.discs[2] + "/" + kLayerlapInfoName, ReadAll(t.discs[1] + "/" + kLayerlapInfoName));
       },
       2},
      {"damaged part", [](RestoreTest& t) { truncate((t.discs[1] + "/data/big.bin").c_str(), 1000); }, 2},
      {"part grown", [](RestoreTest& t) { WriteAll(t.discs[2] + "/data/big.bin", std::string(60'000, 'x')); }, 2},
      {"disc never comes",
       [](RestoreTest& t) {
         t.mounted = {t.discs[0]};
         t.ui.answer = false;
       },
       2},
      {"cancelled copy", [](RestoreTest& t) { t.ui.cancelAt = 1; }, 2},
      // Disc 2's folder is a link to one of the user's own folders, holding a file of the part's name and
      // size: the part is not read through it.
      {"folder link off the disc",
       [](RestoreTest& t) {
         const std::string home = testsupport::MakeTempDir("home");
         WriteAll(home + "/big.bin", std::string(122'880, 'S'));
         chmod((home + "/big.bin").c_str(), 0600);
         const std::string data = t.discs[1] + "/data";
         rename(data.c_str(), (data + ".gone").c_str());
         symlink(home.c_str(), data.c_str());
       },
       2},
  };
  for (const Case& k : cases) {
    SetUp();
    ui = ScriptedUi();
    const CSplitFileEntry first = Shown("big.bin");
    k.spoil(*this);
    EXPECT_EQ(RunRestore(first, target + "/big.bin", context), k.result) << k.what;
    EXPECT_TRUE(Names(target).empty()) << k.what;
    if (ui.answer) {
      ASSERT_FALSE(ui.messages.empty()) << k.what;
      EXPECT_EQ(ui.messages.back(), LoadResString(IDS_LL_COPY_ABORTED)) << k.what;
    }
  }
}

// Hostile discs of a set: each disc must be the next by its own number, and nothing is joined past the size
// the info file announces. Two discs naming each other once joined the same part until the disk was full
// (the cancel after many parts only stands in for the full disk here).
TEST_F(RestoreTest, HostileDiscsNeverJoinMoreThanTheFile) {
  auto rewriteInfo = [](RestoreTest& t, int index, const std::function<void(LayerlapInfo&)>& change) {
    LayerlapInfo info;
    ASSERT_TRUE(ReadVolumeInfo(t.discs[size_t(index)], info));
    change(info);
    WriteAll(t.discs[size_t(index)] + "/" + kLayerlapInfoName, ComposeLayerlapInfo(info) + ":LAYOUT\r\n:/LAYOUT\r\n");
  };
  struct Case {
    const char* what;
    std::function<void(RestoreTest&)> spoil;
  };
  const Case cases[] = {
      // SET_2 claims to be the first part again: the next label it gives is its own.
      {"discs naming each other",
       [&](RestoreTest& t) { rewriteInfo(t, 1, [](LayerlapInfo& i) { i.disc = 1, i.chunks[0].part = 1; }); }},
      // Every disc announces a part larger than its share: the parts add up past the file.
      {"parts larger than the file",
       [&](RestoreTest& t) {
         for (int d = 0; d < 3; ++d) {
           rewriteInfo(t, d, [](LayerlapInfo& i) { i.chunks[0].chunkSize = 200'000; });
           WriteAll(t.discs[size_t(d)] + "/data/big.bin", std::string(200'000, 'p'));
         }
       }},
  };
  for (const Case& k : cases) {
    SetUp();
    ui = ScriptedUi();
    ui.cancelAt = 200;
    k.spoil(*this);
    const CSplitFileEntry first = Shown("big.bin");
    ASSERT_EQ(first.disc, 1) << k.what;
    EXPECT_EQ(RunRestore(first, target + "/big.bin", context), 2) << k.what;
    EXPECT_LT(ui.percents.size(), 20u) << k.what << ": parts joined again and again";
    EXPECT_TRUE(Names(target).empty()) << k.what;
    ASSERT_FALSE(ui.messages.empty()) << k.what;
    EXPECT_EQ(ui.messages.back(), LoadResString(IDS_LL_COPY_ABORTED)) << k.what;
  }
}

// Every refusal of a destination comes with its text, the space figures filled in; a folder that cannot be
// looked at is refused through the system's own answer too.
TEST(RestoreDestination, EveryRefusalHasItsText) {
  constexpr long kIso9660 = 0x9660, kUdf = 0x15013346, kRamfs = 0x858458f6, kFat = 0x4d44, kExt = 0xEF53;
  constexpr uint64_t kMiB = 1 << 20;
  CSplitFileEntry record;
  record.size = 300 * kMiB;
  record.chunkSize = 100 * kMiB;
  record.firstDisc = record.disc = 1;
  CSplitFileEntry later = record;
  later.disc = 2;
  CSplitFileEntry huge = record;
  huge.size = uint64_t(5) << 32;
  struct Case {
    const char* what;
    const CSplitFileEntry& record;
    DestinationVolume volume;
    UINT id;
  } cases[] = {
      {"unknown volume", record, {"/x", false, 0, false, 0}, IDS_LL_CANNOT_STORE},
      {"ISO 9660", record, {"/x", true, kIso9660, true, 9999}, IDS_LL_IS_CDROM},
      {"UDF", record, {"/x", true, kUdf, true, 9999}, IDS_LL_IS_CDROM},
      {"RAM", record, {"/x", true, kRamfs, true, 9999}, IDS_LL_RAM_DEVICE},
      {"no room", record, {"/home", true, kExt, true, 200}, IDS_LL_NO_SPACE},
      {"no room for the temporary part", later, {"/x", true, kExt, true, 350}, IDS_LL_NO_TEMP_SPACE},
      {"FAT, 4 GiB or more", huge, {"/x", true, kFat, true, 10}, IDS_LL_TOO_LARGE},
      {"room enough", later, {"/x", true, kExt, true, 400}, 0},
      {"free space unknown", record, {"/x", true, kExt, false, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RestoreRefusal refusal = DestinationRefusal(c.record, c.volume);
    EXPECT_EQ(refusal.id, c.id);
    if (c.id == 0) {
      EXPECT_EQ(refusal.text, "");
    } else if (c.id == IDS_LL_NO_SPACE) {
      EXPECT_EQ(refusal.text, "Not enough space on device /home\nRequested: 300\nAvailable: 200\n");
    } else {
      EXPECT_FALSE(refusal.text.empty());
      EXPECT_EQ(refusal.text, LoadResString(c.id));
    }
  }
  std::string text;
  EXPECT_EQ(CheckRestoreDestination(record, "/no/such/folder/file.bin", &text), IDS_LL_CANNOT_STORE);
  EXPECT_EQ(text, "The file can not be stored on the selected drive.");
}

// Long names are shortened by characters: a character is never cut in half.
TEST(RestoreDestination, ShortenedTextsKeepWholeCharacters) {
  EXPECT_EQ(ShortenText("abcdefghij", 10), "abcdefghij");
  EXPECT_EQ(ShortenText("abcdefghijk", 10), "abc...hijk");
  const std::string umlauts = "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa4\xc3\xb6";
  EXPECT_EQ(ShortenText(umlauts, 11), umlauts);  // 11 characters, 22 bytes
  EXPECT_EQ(ShortenText(umlauts, 10), "\xc3\xa4\xc3\xb6\xc3\xbc...\xc3\xb6\xc3\xbc\xc3\xa4\xc3\xb6");
}

TEST(CopyFileChunk, ReportsPercentOneBlockLateAndEndsWith101) {
  const std::string base = testsupport::MakeTempDir("chunk");
  WriteAll(base + "/small", std::string(50, 'a'));
  WriteAll(base + "/large", std::string(200'000, 'b'));
  std::vector<int> seen;
  auto record = [&](int p) {
    seen.push_back(p);
    return true;
  };
  ChunkCopy copy = CopyFileChunk(base + "/small", base + "/out", -1, 0, record);
  EXPECT_TRUE(copy.ok);
  EXPECT_EQ(seen, (std::vector<int>{0, 101}));
  seen.clear();
  copy = CopyFileChunk(base + "/large", base + "/out", -1, CFC_APPEND, record);
  EXPECT_EQ(copy.bytes, 200'000u);
  EXPECT_EQ(seen, (std::vector<int>{0, 32, 65, 98, 101}));
  EXPECT_EQ(ReadAll(base + "/out").size(), 200'050u);
  // A FIFO in a part's place is refused, not waited on.
  mkfifo((base + "/fifo").c_str(), 0600);
  copy = CopyFileChunk(base + "/fifo", base + "/out", -1, 0, record);
  EXPECT_FALSE(copy.ok);
  EXPECT_NE(copy.error, 0);
}

TEST(LayerlapStrings, EveryLanguageHasEveryText) {
  const std::vector<UINT> english = ResStringIds("en");
  ASSERT_FALSE(english.empty());
  for (const std::string& lang : ResourceLanguages()) EXPECT_EQ(ResStringIds(lang), english) << lang;
}
