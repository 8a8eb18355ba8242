// The ISO project script: saving a tree, reading it back, and what damaged scripts do.
#include <set>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "AddSources.h"
#include "FilterRule.h"
#include "IsoScript.h"
#include "MessageService.h"
#include "NameRules.h"
#include "PlacePriorities.h"
#include "RawImageWriter.h"
#include "TempFiles.h"
#include "TestEnv.h"
#include "TreeFixture.h"

namespace {

class IsoScriptTest : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    dir = testsupport::MakeTempDir("script");
    tmp = testsupport::MakeTempDir("tmp");
    setenv("TMPDIR", tmp.c_str(), 1);
    GetAppSettings().m_externalEditor = "true";
    job.m_root = root;
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    TreeTest::TearDown();
  }

  // A fresh formatter volume and an empty root for a second load.
  void NewVolume() {
    delete root;
    IsoFmtReset();
    ASSERT_EQ(IsoFmtInit(2048, 1), 0);
    IsoFmtGetVolume(&volume, &violations);
    root = new CFsDirEntry(nullptr, nullptr, nullptr);
    job.m_root = root;
  }

  std::string Save(const std::string& name) {
    const std::string path = dir + "/" + name;
    testsupport::WriteFile(path, "[Tessaro Project]\nJobs=1\n");
    EXPECT_EQ(SaveIsoScript(path.c_str(), job), 1);
    return path;
  }
  static std::string Section(const std::string& path) {
    std::string text = testsupport::ReadFile(path);
    return text.substr(std::min(text.size(), text.find("[ISO9660]")));
  }

  // Loads the script (one "[ISO9660]" line before it) and returns the error log ("" when none was offered).
  std::string Load(const std::string& script) {
    const std::string path = dir + "/p.cpj";
    testsupport::WriteFile(path, "[ISO9660]\n" + script);
    ScopedScriptedMessages messages;
    messages.Answer(IDYES);
    EXPECT_EQ(LoadIsoScript(path.c_str(), job), 1);
    shown = messages.Shown();
    return TakeLog();
  }
  std::string TakeLog() {
    std::string log;
    const std::string folder = tmp + "/tessaro-" + std::to_string(getuid());
    if (DIR* d = opendir(folder.c_str())) {
      while (dirent* e = readdir(d)) {
        if (std::strncmp(e->d_name, "LOG", 3) != 0) continue;
        log += testsupport::ReadFile(folder + "/" + e->d_name);
        unlink((folder + "/" + e->d_name).c_str());
      }
      closedir(d);
    }
    return log;
  }

  std::string MakeSource(const std::string& rel, const std::string& bytes) {
    const std::string path = dir + "/" + rel;
    for (size_t i = dir.size() + 1; (i = path.find('/', i)) != std::string::npos; ++i)
      mkdir(path.substr(0, i).c_str(), 0755);
    testsupport::WriteFile(path, bytes);
    return path;
  }

  // A stand-in for the job's placement order: by priority, then by path (the same for both trees).
  void OrderPlacement() {
    std::vector<std::pair<std::string, FileTreeEntry*>> nodes;
    for (FileTreeEntry* n = volume->firstPlaced; n; n = n->next) {
      auto* owner = static_cast<CFsEntry*>(n->dataOwner);
      CString path;
      if (owner) owner->GetJolietPath(path);
      char key[16];
      std::snprintf(key, sizeof key, "%08d", 99999999 - (owner ? owner->GetPriority() : 0));
      nodes.emplace_back(key + path + (n->flags & FTE_JOLIET ? "J" : "I"), n);
    }
    std::stable_sort(nodes.begin(), nodes.end(), [](auto& x, auto& y) { return x.first < y.first; });
    for (auto& n : nodes) MoveInPlacementList(n.second, nullptr, PLACE_END, root);
  }

  // The image the formatter writes of the current volume.
  // Folders made by a load carry the time of the load; the script keeps only dates the user set.
  static void SameFolderDates(CFsDirEntry* d) {
    static const BYTE kDate[6] = {100, 1, 2, 3, 4, 5};
    if (!d->TestFlags(FSE_ISODATESET)) d->SetRawDate(kDate, FALSE);
    if (!d->TestFlags(FSE_JOLIETDATESET)) d->SetRawDate(kDate, TRUE);
    for (CFsDirEntry* s = d->GetFirstSubdir(); s; s = s->GetNextSibling()) SameFolderDates(s);
  }

  std::string Image(const std::string& name = "image.iso") {
    OrderPlacement();
    SameFolderDates(root);
    IsoFmtEnableJoliet(1);
    IsoFmtSetFileAccess(&kRawImageCallbacks);
    const std::string path = dir + "/" + name;
    RawImageWriter::out = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
    EXPECT_GE(RawImageWriter::out, 0);
    EXPECT_EQ(IsoFmtWriteVolume(1), 0);
    close(RawImageWriter::out);
    return testsupport::ReadFile(path);
  }

  std::string dir, tmp;
  CIsoScriptJob job;
  std::vector<MessageRequest> shown;
};

TEST_F(IsoScriptTest, RoundTripIsByteIdenticalAndLaysOutTheSameImage) {
  // A deep tree from disk, with two folders whose files share source folders.
  std::string deep = "Project";
  for (int i = 0; i < 6; ++i) deep += "/Level " + std::to_string(i);
  MakeSource(deep + "/deep file.txt", "deep");
  MakeSource("Project/a.txt", "alpha");
  MakeSource("Project/b.txt", std::string(5000, 'b'));
  MakeSource("Project/Docs (1)/c.doc", "c");
  MakeSource("Project/Docs (1)/d.doc", "d");
  MakeSource("Project/Zeta/z.bin", std::string(70000, 'z'));
  MakeSource("boot.img", std::string(1474560, 'B'));
  GetAppSettings().m_isoNames = NAMES_WINNT;
  FsFindData find;
  ASSERT_TRUE(FsFindDataFromPath(dir + "/Project", find));
  root->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
  auto* project = static_cast<CFsDirEntry*>(
      root->AddFromSource(&find, dir.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, nullptr, nullptr, nullptr, TRUE, nullptr));
  ASSERT_NE(project, nullptr);

  // Both name trees differ, every option, filters, priorities and descriptors.
  project->SetName("PROJ_ISO", FALSE);
  CFsFileEntry* a = project->FindFile("a.txt", TRUE, -1, FALSE);
  CFsFileEntry* b = project->FindFile("b.txt", TRUE, -1, FALSE);
  ASSERT_TRUE(a && b);
  a->SetName("Alpha file.txt", TRUE);
  a->SetName("ALPHA.TXT", FALSE);
  const BYTE date[6] = {99, 12, 31, 23, 59, 58};
  a->SetRawDate(date, TRUE);
  a->SetFlags(FSE_JOLIETDATESET);
  a->SetHidden(TRUE, FALSE);
  a->SetHidden(FALSE, TRUE);
  a->SetFlags(FSE_HIDDENSET);
  a->SetPriority(10000);
  a->SetPlacementIndex(3, FALSE);
  b->SetFlags(FSE_NOJOLIET);
  b->Unlink(FSU_JOLIET);
  CFsDirEntry* zeta = project->FindSubdir("Zeta", TRUE);
  ASSERT_NE(zeta, nullptr);
  zeta->SetPriority(0);
  zeta->SetPlacementIndex(2, FALSE);
  zeta->SetPlacementIndex(4, TRUE);
  zeta->SetRawDate(date, FALSE);
  zeta->SetFlags(FSE_ISODATESET);
  root->SetPriority(7000);
  auto* r1 = new CFilterRule(FILTER_NAME, TRUE, FALSE, FILTER_CONTAINS, "*.TMP");
  auto* r2 = new CFilterRule(FILTER_SIZE, FALSE, FALSE, FILTER_GREATER, ULONGLONG(5000000000ULL));
  auto* r3 = new CFilterRule(FILTER_ATTRIBUTE, FALSE, FALSE, 2, ULONGLONG(0));
  r1->m_next = r2;
  r2->m_next = r3;
  root->SetFilterRules(r1);
  FsDateTime day;
  day.year = 2001, day.month = 2, day.day = 3, day.valid = true;
  zeta->SetFilterRules(new CFilterRule(FILTER_DATE, TRUE, FALSE, FILTER_LESS, day));
  std::strcpy(volume->volumeId, "ISO_LABEL");
  std::strcpy(volume->publisherId, "PUBLISHER \"Q\"");
  AnsiToWideBuf("Joliet Ünïcode", volume->jVolumeId, 17);
  AnsiToWideBuf("Joliet publisher", volume->jPublisherId, 65);
  IsoBootSettings boot;
  boot.sourceKind = 1;
  boot.imagePath = dir + "/boot.img";
  RawImageWriter::bootImage = boot.imagePath;
  {
    // The boot node as the TORITO block would register it.
    BOOTENTRY e{};
    e.sectorCount = 4;
    e.emulation = 2;
    e.loadSegment = 0x7C0;
    e.systemType = 6;
    IsoFmtSetBootCatalog(0, "MOLVANTIX");
    ASSERT_EQ(IsoFmtAddBootImage(1474560, 0, 0, &e, 1), 0);
  }
  boot.emulation = 2;
  boot.sectorCount = 4;
  boot.loadSegment = 0x7C0;
  job.m_boot = &boot;
  job.m_autorun = TRUE;
  job.m_autorunContent = TRUE;
  job.m_autorunFile = MakeSource("autorun.txt", "[autorun]\nopen=setup.exe\n");
  root->ApplyFilters(TRUE);

  const std::string first = Section(Save("a.cpj"));
  EXPECT_NE(first.find("PUBLISHER \"PUBLISHER \"\"Q\"\"\"\n"), std::string::npos) << first;
  EXPECT_NE(first.find("START \"Project\\Docs (1)\""), std::string::npos) << first;
  EXPECT_NE(first.find("PATHTABLE\n1="), std::string::npos) << first;
  EXPECT_NE(first.find("TORITO\nFILE="), std::string::npos) << first;
  EXPECT_NE(first.find("AUTORUN ON\n1=[autorun]\n2=open=setup.exe\n/AUTORUN\n"), std::string::npos) << first;
  EXPECT_NE(first.find("\nROOT /Pr 7000\nFILTER LOCAL EXCLUDE NAME ~ \"*.TMP\"\n"), std::string::npos) << first;
  EXPECT_NE(first.find(" /ISO \"ALPHA.TXT\" /TJ 99-12-31-23-59-58 /HdI /NoHdJ /P 3 /Pr 10000\n"), std::string::npos)
      << first;
  EXPECT_NE(first.find("/Level 5/deep file.txt\""), std::string::npos) << first;  // used once: no id
  const std::string image1 = Image();
  VOLREC saved = *volume;

  // Into a new volume and tree, then saved again.
  NewVolume();
  IsoBootSettings boot2;
  job.m_boot = &boot2;
  job.m_autorun = FALSE;
  job.m_autorunContent = FALSE;
  job.m_autorunFile.clear();
  GetAppSettings().m_isoNames = NAMES_ISOL1;
  const std::string log = Load(first.substr(first.find('\n') + 1));
  EXPECT_EQ(log, "");
  EXPECT_EQ(GetNameLevel(), NAMES_WINNT);
  EXPECT_EQ(boot2.emulation, 2);
  EXPECT_EQ(boot2.sectorCount, 4u);
  EXPECT_NE(volume->bootNode, nullptr);
  const std::string second = Section(Save("b.cpj"));
  EXPECT_EQ(first, second);

  // The same image, once the volume dates are the same.
  std::memcpy(volume->creationDate, saved.creationDate, sizeof saved.creationDate);
  std::memcpy(volume->modificationDate, saved.modificationDate, sizeof saved.modificationDate);
  const std::string image2 = Image("image2.iso");
  EXPECT_EQ(image1.size(), image2.size());
  size_t at = 0;
  while (at < std::min(image1.size(), image2.size()) && image1[at] == image2[at]) ++at;
  if (getenv("ISOSCRIPT_DUMP")) {
    testsupport::WriteFile("/tmp/isoscript_a.iso", image1);
    testsupport::WriteFile("/tmp/isoscript_b.iso", image2);
  }
  EXPECT_EQ(at, image1.size()) << "first difference at block " << at / 2048 << " byte " << at % 2048;
}

TEST_F(IsoScriptTest, WriterEdgeCases) {
  MakeSource("src/one.txt", "1");
  CFsDirEntry* empty = root->AddPath("Empty", "EMPTY");
  ASSERT_NE(empty, nullptr);
  FsFindData f;
  ASSERT_TRUE(FsFindDataFromPath(dir + "/src/one.txt", f));
  root->AddFileFromSource(&f, (dir + "/src").c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, nullptr, nullptr, nullptr,
                          nullptr);
  const std::string text = Section(Save("w.cpj"));
  EXPECT_NE(text.find("VOLUMESET \"\"\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("PATHTABLE"), std::string::npos) << text;
  EXPECT_EQ(text.find("TORITO"), std::string::npos) << text;
  EXPECT_EQ(text.find("AUTORUN"), std::string::npos) << text;
  EXPECT_EQ(text.find("START \"\""), std::string::npos) << text;  // never a START for the root
  // What the source was goes on a comment line before its FILE line.
  struct stat st {};
  ASSERT_EQ(stat((dir + "/src/one.txt").c_str(), &st), 0);
  const std::string saved = "\nROOT\n# SOURCE " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " ";
  EXPECT_NE(text.find(saved), std::string::npos) << text;
  EXPECT_NE(text.find("\nFILE \"one.txt\" \"" + dir + "/src/one.txt\" /ISO \"ONE.TXT\"\nSTART \"Empty\" /ISO \"EMPTY\"\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("/Pr"), std::string::npos) << text;
  EXPECT_EQ(text.find(" /P "), std::string::npos) << text;
}

TEST_F(IsoScriptTest, EveryStatementFormOfAHandWrittenScriptLoads) {
  const std::string x = MakeSource("Data/x.txt", "x");
  MakeSource("small.img", std::string(700, 's'));
  IsoBootSettings boot;
  job.m_boot = &boot;
  const std::string script =
      "PATHTABLE\n1A=" + dir + "/Data\n/PATHTABLE\n"
      "JOLIET VD\nVOLUME \"" + std::string(30, 'J') + "\"\n"
      "TORITO\nFILE=" + dir + "/small.img\n/TORITO\n"
      "ROOT\n"
      "#!FILE \"bang.txt\" \"*1a\\x.txt\"\n"
      "# FILE \"skipped.txt\" \"*1a\\x.txt\"\n"
      "start \"Sub\" /iso \"SUBDIR\" /noj\n"
      "FILTER GLOBAL EXCLUDE NAME ~ \"*.tmp\"\n"
      "FILTER LOCAL INCLUDE ATTRIBUTE Hidden\n"
      "NAMES WINNT\n"
      "ABSFILE \"fixed.bin\" 1234 4096 /ISO \"FIXED.BIN\"\n";
  GetAppSettings().m_isoNames = NAMES_MSDOS;
  const std::string log = Load(script);
  EXPECT_NE(log.find("16: NAMES statement not allowed here\n"), std::string::npos) << log;
  EXPECT_EQ(GetNameLevel(), NAMES_MSDOS);
  EXPECT_EQ(WideToAnsi(volume->jVolumeId), std::string(16, 'J'));
  EXPECT_EQ(boot.emulation, 4);
  EXPECT_EQ(boot.sectorCount, 2u);  // 700 bytes: two sectors, so that the last bytes are loaded too
  CFsFileEntry* bang = root->FindFile("bang.txt", TRUE, -1, FALSE);
  ASSERT_NE(bang, nullptr);
  EXPECT_EQ(bang->GetSourcePath(), x);
  EXPECT_EQ(root->FindFile("skipped.txt", TRUE, -1, FALSE), nullptr);
  CFsDirEntry* sub = root->FindSubdir("Sub", TRUE);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->GetIsoName(), "SUBDIR");
  EXPECT_TRUE(sub->TestFlags(FSE_NOJOLIET));
  CFilterRule* r = sub->GetFilterRules();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->m_kind, FILTER_NAME);
  EXPECT_EQ(r->m_operator, 1);
  EXPECT_EQ(r->m_pattern, "*.TMP");
  ASSERT_NE(r->m_next, nullptr);
  EXPECT_EQ(r->m_next->m_kind, FILTER_ATTRIBUTE);
  EXPECT_EQ(r->m_next->m_operator, 2);
  CFsFileEntry* fixed = sub->FindFile("fixed.bin", TRUE, -1, FALSE);
  ASSERT_NE(fixed, nullptr);
  EXPECT_TRUE(fixed->GetIsoNode()->flags & FTE_FIXED);
  EXPECT_EQ(fixed->GetIsoLocation(), 1234u);
  EXPECT_EQ(FteLength(fixed->GetIsoNode()), 4096u);
  EXPECT_FALSE(fixed->HasDataToWrite());
  // The offer to view the log.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].type & MB_YESNO, UINT(MB_YESNO));
}

TEST_F(IsoScriptTest, TheBootImageSizeGivesTheFloppyEmulation) {
  struct Case {
    size_t bytes;
    int emulation;
    DWORD sectors;
  } cases[] = {{1228800, 1, 1}, {1474560, 2, 1}, {2949120, 3, 1}, {512, 4, 1}, {1, 4, 1}, {65534, 4, 128}};
  for (const Case& c : cases) {
    MakeSource("b.img", std::string(c.bytes, 'b'));
    IsoBootSettings boot;
    boot.imagePath = "other";
    job.m_boot = &boot;
    EXPECT_EQ(Load("TORITO\nFILE=" + dir + "/b.img\n/TORITO\n"), "");
    EXPECT_EQ(boot.emulation, c.emulation) << c.bytes;
    EXPECT_EQ(boot.sectorCount, c.sectors) << c.bytes;
    EXPECT_EQ(boot.sourceKind, 1);
  }
}

TEST_F(IsoScriptTest, ABootImageFileAbove4GiBKeepsItsWholeLength) {
  // A hard-disk image of 5 GiB and 100 bytes (sparse): the node holds every byte, as the boot sheet gives it.
  const std::string path = MakeSource("disk.img", "");
  const ULONGLONG bytes = (ULONGLONG(5) << 30) + 100;
  ASSERT_EQ(::truncate(path.c_str(), off_t(bytes)), 0);
  IsoBootSettings boot;
  job.m_boot = &boot;
  EXPECT_EQ(Load("TORITO\nFILE=" + path + "\n/TORITO\n"), "");
  EXPECT_EQ(boot.GetImageSectors(), (bytes + 511) / 512);
  IsoFmtGetVolume(&volume, &violations);
  ASSERT_NE(volume->bootNode, nullptr);
  EXPECT_EQ(FteLength(volume->bootNode), (bytes + 511) / 512 * 512);
}

// A PARTITION line takes the drive's values as they are read, the emulation among them, unless a line after
// it names others; the boot image registered at the block's end is the partition's whole size (and the
// 32 sectors in front of it when it is an emulated hard disk).
TEST_F(IsoScriptTest, APartitionLineTakesTheDrivesValuesAndSize) {
  // A FAT boot sector with the media byte, on a file of the size.
  auto partition = [&](const std::string& name, unsigned sectors, BYTE media) {
    std::string s(512, '\0');
    s[11] = 0, s[12] = 2;  // 512 bytes a sector
    s[19] = char(sectors & 0xFF), s[20] = char(sectors >> 8);
    s[21] = char(media);
    s[22] = 9;  // sectors per FAT: not FAT32
    std::memcpy(&s[54], "FAT12   ", 8);
    s[510] = char(0x55), s[511] = char(0xAA);
    const std::string path = MakeSource(name, s);
    EXPECT_EQ(::truncate(path.c_str(), off_t(sectors) * 512), 0);
    return path;
  };
  const std::string floppy = partition("floppy.img", 2880, 0xF0);
  const std::string disk = partition("disk.img", 20000, 0xF8);
  struct Case {
    std::string lines;
    int emulation;
    ULONGLONG imageSectors;
    DWORD loadSegment;
  } cases[] = {
      {"PARTITION=" + floppy + "\n", 2, 2880, 0x7C0},              // a 1.44 MB floppy as read
      {"PARTITION=" + disk + "\n", 4, 20032, 0x7C0},               // a hard disk behind its boot record
      {"PARTITION=" + disk + "\nEMULATION=0\n", 0, 20000, 0x7C0},  // named after it: no emulation
      {"EMULATION=0\nLOADADDRESS=1000\nPARTITION=" + floppy + "\n", 2, 2880, 0x7C0},  // the drive's own
  };
  for (const Case& c : cases) {
    NewVolume();
    IsoBootSettings boot;
    boot.emulation = 3;
    job.m_boot = &boot;
    EXPECT_EQ(Load("TORITO\n" + c.lines + "/TORITO\nROOT\n"), "") << c.lines;
    EXPECT_EQ(boot.sourceKind, 2) << c.lines;
    EXPECT_EQ(boot.emulation, c.emulation) << c.lines;
    EXPECT_EQ(boot.loadSegment, c.loadSegment) << c.lines;
    EXPECT_EQ(boot.sectorCount, 1u) << c.lines;
    EXPECT_EQ(boot.GetImageSectors(), c.imageSectors) << c.lines;
    IsoFmtGetVolume(&volume, &violations);
    ASSERT_NE(volume->bootNode, nullptr) << c.lines;
    EXPECT_EQ(FteLength(volume->bootNode), c.imageSectors * 512) << c.lines;
  }
}

TEST_F(IsoScriptTest, DamagedScriptsAreLoggedAndNeverCrash) {
  const std::string x = MakeSource("x.txt", "x");
  const std::string q = "\"" + x + "\"";
  const std::string after = "FILE \"after.txt\" \"" + MakeSource("after.txt", "y") + "\"\n";
  struct Case {
    std::string script;
    std::string log;       // expected in the log
    bool fileAfterwards;   // the "after.txt" line that follows was applied
  } cases[] = {
      {"FILE \"a\" " + q + "\n", "2: ROOT or START statement expected: \nFILE \"a\" " + q, false},
      {"ROOT\nBOGUS 1 2\n", "3: Invalid Token: \nBOGUS 1 2", false},
      {"ROOT\nFILE\n", "3: FILE statement: File name not specified: ", true},
      {"ROOT\nFILE \"a\"\n", "3: FILE statement: Source file not specified: ", true},
      {"ROOT\nFILE \"a\" \"" + dir + "/missing.txt\"\n", "3: FILE statement: Source file not found: " + dir + "/missing.txt",
       true},
      {"ROOT\nFILE \"a\" \"/dev/null\"\n", "3: FILE statement: Invalid source file: /dev/null", true},
      {"ROOT\nFILE \"a\" \"" + dir + "\"\n", "3: FILE statement: Invalid source file: ", true},
      {"ROOT\nFILE \"a\x01b\" " + q + "\n", "3: FILE statement: Error creating file: ", true},
      {"ROOT\nSTART \"..\\..\\etc\"\n", "3: Creating directory failed: ..\\..\\etc", false},
      // A folder that is not found (a name an editor changed) loses only itself.
      {"ROOT\nDIR \"" + dir + "/nothere/*.*\"\n", "3: Creating directory failed: " + dir + "/nothere/*.*", true},
      {"ROOT\nPATHTABLE\nnonsense\n/PATHTABLE\n", "4: Incorrect pathtable format:\n", true},
      {"ROOT\n/PATHTABLE\n", "3: Invalid Token: ", false},
      {"ROOT\nFILE \"a\" " + q + " /T\n", "3: Time specification missing with parameter /T", true},
      {"ROOT\nFILE \"a\" " + q + " /ISO\n", "3: parameter /ISO: name missing: ", true},
      {"ROOT\nFILE \"a\" " + q + " /BAD 1\n", "3: Invalid Token: ", true},
      {"ROOT\nFILTER NAME\n", "3: FILTER statement: NAME filter incomplete: ", true},
      {"ROOT\nFILTER DATE = notadate\n", "3: FILTER statement: invalid date: notadate", true},
      {"ROOT\nFILTER ATTRIBUTE Purple\n", "3: FILTER statement: invalid ATTRIBUTE filter: ", true},
      {"ROOT\nFILTER SIZE > 12kb\n", "3: FILTER statement: invalid SIZE filter: ", true},
      {"ROOT\nXFILE\n", "3: XFILE statement: Source not specified: ", true},
      {"ROOT\nXFILE \"" + dir + "/nothere\\*.*\"\n", "3: XFILE statement: No files found: ", true},
      {"ROOT\nABSFILE \"a\"\n", "3: ABSFILE statement: Block number not specified:\n", true},
      {"ROOT\nABSFILE \"a\" 12\n", "3: ABSFILE statement: File size not specified:\n", true},
      {"ROOT\nHFSFILE \"a\"\n", "3: No HFS Volume defined\n", true},
      {"ROOT\nHFSVOL scsi 1 2 3 4 \"v\"\n", "3: Incorrect HFSVOL Statement", true},
      {"ROOT\nNAMES FANCY\n", "3: NAMES statement not allowed here\n", true},
      {"NAMES FANCY\nROOT\n", "2: NAMES statement: invalid value: FANCY\n", true},
      {"ROOT\nIMPORT\n", "3: IMPORT statement: session import is not available: ", true},
      {"ROOT\nTORITO\nCOLOUR=red\n/TORITO\n", "4: Invalid Token: ", true},
      // A drive is a device path or an older project's letter.
      {"ROOT\nTORITO\nPARTITION=dev/sdb1\n/TORITO\n", "4: Invalid Token: ", true},
      {"ROOT\nTORITO\nPARTITION=1\n/TORITO\n", "4: Invalid Token: ", true},
      {"ROOT\nTORITO\nPARTITION=\n/TORITO\n", "4: Invalid Token: ", true},
      {"ROOT\nAUTORUN MAYBE\n", "3: Invalid Token: ", true},
      {"ROOT\nFILE \"a\" \"" + dir + "/" + std::string(5000, 'n') + "\"\n",
       "3: FILE statement: Source file not found: " + dir + "/" + std::string(5000, 'n'), true},
  };
  for (const Case& c : cases) {
    NewVolume();
    GetAppSettings().m_isoNames = NAMES_WINNT;
    const std::string log = Load(c.script + after);
    EXPECT_NE(log.find(c.log), std::string::npos) << c.script << "\n--- log:\n" << log;
    EXPECT_EQ(root->FindFile("after.txt", TRUE, -1, FALSE) != nullptr, c.fileAfterwards) << c.script;
  }
}

// START paths are bounded in depth and length; ABSFILE sizes by what a disc can hold. A refused START is
// logged and its lines are left out; the load goes on after the next ROOT or START.
TEST_F(IsoScriptTest, BoundsOfStartPathsAndAbsoluteFiles) {
  volume->checkLevel = 0;  // a project's "Config" can switch the level check off
  GetAppSettings().m_isoNames = NAMES_WINNT;
  const std::string x = "\"" + MakeSource("x.txt", "x") + "\"";
  auto nested = [](size_t depth, const std::string& name) {
    std::string path = name;
    for (size_t i = 1; i < depth; ++i) path += "\\" + name;
    return path;
  };
  std::string log = Load("ROOT\nSTART \"" + nested(20000, "a") + "\"\nFILE \"in.txt\" " + x +
                         "\nFILTER NAME = *.tmp\nSTART \"" + nested(100, std::string(90, 'b')) + "\"\nFILE \"in.txt\" " +
                         x + "\nROOT\nFILE \"after.txt\" " + x + "\n");
  EXPECT_NE(log.find("3: START statement: the path is nested too deeply or is too long; the folder and its "
                     "contents are left out: a\\a\\a"),
            std::string::npos)
      << log.substr(0, 400);
  EXPECT_NE(log.find("6: START statement: the path is nested too deeply"), std::string::npos) << log.substr(0, 400);
  EXPECT_LT(log.size(), 4000u);  // the lines are named, not copied whole
  EXPECT_EQ(root->GetFirstSubdir(), nullptr);
  EXPECT_EQ(root->GetFilterRules(), nullptr);
  EXPECT_EQ(root->GetFiles().size(), 1u);
  EXPECT_NE(root->FindFile("after.txt", TRUE, -1, FALSE), nullptr);

  // The deepest START that is taken.
  NewVolume();
  volume->checkLevel = 0;
  EXPECT_EQ(Load("ROOT\nSTART \"" + nested(1024, "c") + "\"\nFILE \"deep.txt\" " + x + "\n"), "");
  EXPECT_NE(root->FindFileByPath((nested(1024, "c") + "\\deep.txt").c_str(), TRUE), nullptr);

  NewVolume();
  log = Load("ROOT\nABSFILE \"huge\" 100 9223372036854775808\nABSFILE \"wraps\" 100 18446744073709551615\n"
             "ABSFILE \"end\" 4294967295 4096\nABSFILE \"big\" 100 4294967296\n");
  for (const char* line : {"3: ABSFILE statement: the file is larger than a disc can hold:\n",
                           "4: ABSFILE statement: the file is larger than a disc can hold:\n",
                           "5: ABSFILE statement: the file is larger than a disc can hold:\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << log;
  EXPECT_EQ(root->GetFiles().size(), 1u);
  CFsFileEntry* big = root->FindFile("big", TRUE, -1, FALSE);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(FteLength(big->GetIsoNode()), 4294967296ULL);
}

TEST_F(IsoScriptTest, AutorunBlockOnlyWithContentAndSwitchOn) {
  struct Case {
    std::string block;
    BOOL on;
    BOOL content;
  } cases[] = {
      {"AUTORUN ON\n1=[autorun]\n2=  open=x.exe  \n/AUTORUN\n", TRUE, TRUE},
      {"AUTORUN OFF\n1=[autorun]\n/AUTORUN\n", FALSE, TRUE},
      {"AUTORUN ON\n/AUTORUN\n", FALSE, FALSE},
      {"AUTORUN ON\n1=[autorun]\n", TRUE, TRUE},  // the section ends inside the block
  };
  struct AutorunJob : CIsoScriptJob {
    int added = 0;
    void AddAutorunEntry() override { ++added; }
  };
  for (const Case& c : cases) {
    AutorunJob aj;
    aj.m_root = root;
    const std::string path = dir + "/ar.cpj";
    testsupport::WriteFile(path, "[ISO9660]\n" + c.block);
    ScopedScriptedMessages messages;
    ASSERT_EQ(LoadIsoScript(path.c_str(), aj), 1);
    EXPECT_EQ(aj.m_autorun, c.on) << c.block;
    EXPECT_EQ(aj.m_autorunContent, c.content) << c.block;
    EXPECT_EQ(aj.added, c.on ? 1 : 0) << c.block;
    if (c.content) {
      EXPECT_EQ(testsupport::ReadFile(aj.m_autorunFile).substr(0, 11), "[autorun]\r\n");
    }
    if (c.block.find("open") != std::string::npos) {
      EXPECT_EQ(testsupport::ReadFile(aj.m_autorunFile), "[autorun]\r\nopen=x.exe\r\n");
    }
  }
}

// The autorun text read from a project replaces its temporary file whole: a link planted at that name is
// replaced, not written through.
TEST_F(IsoScriptTest, AutorunTextReplacesALinkAtItsFileName) {
  const std::string victim = MakeSource("victim.txt", "not to be written\n");
  const std::string temp = dir + "/ARI0001.TMP";
  ASSERT_EQ(symlink(victim.c_str(), temp.c_str()), 0);
  CIsoScriptJob aj;
  aj.m_root = root;
  aj.m_autorunFile = temp;
  const std::string path = dir + "/link.cpj";
  testsupport::WriteFile(path, "[ISO9660]\nAUTORUN ON\n1=[autorun]\n2=open=x.exe\n/AUTORUN\n");
  ScopedScriptedMessages messages;
  ASSERT_EQ(LoadIsoScript(path.c_str(), aj), 1);
  EXPECT_EQ(testsupport::ReadFile(victim), "not to be written\n");
  struct stat st;
  ASSERT_EQ(lstat(temp.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(testsupport::ReadFile(temp), "[autorun]\r\nopen=x.exe\r\n");
}

// Tabs and other bytes of the autorun text are text: they are saved and read back. Only a zero byte, which a
// project line cannot carry, fails the save, with a message naming the autorun line.
TEST_F(IsoScriptTest, AutorunTextWithTabsRoundTrips) {
  job.m_autorun = TRUE;
  job.m_autorunContent = TRUE;
  job.m_autorunFile = MakeSource("autorun.txt", "[autorun]\r\nopen=setup.exe\t/q\r\nlabel=A\x01" "B\r\n");
  const std::string saved = Section(Save("t.cpj"));
  EXPECT_NE(saved.find("1=[autorun]\n2=open=setup.exe\t/q\n3=label=A\x01" "B\n/AUTORUN\n"), std::string::npos)
      << saved;

  NewVolume();
  job.m_autorunFile.clear();
  EXPECT_EQ(Load(saved.substr(saved.find('\n') + 1)), "");
  EXPECT_EQ(testsupport::ReadFile(job.m_autorunFile), "[autorun]\r\nopen=setup.exe\t/q\r\nlabel=A\x01" "B\r\n");

  testsupport::WriteFile(job.m_autorunFile, std::string("[autorun]\r\nopen=a.exe\r\nicon=a\0.ico\r\n", 36));
  ScopedScriptedMessages messages;
  const std::string path = dir + "/z.cpj";
  testsupport::WriteFile(path, "");
  EXPECT_EQ(SaveIsoScript(path.c_str(), job), 0);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_NE(messages.Shown()[0].text.find("Line 3 "), std::string::npos) << messages.Shown()[0].text;
  EXPECT_NE(messages.Shown()[0].text.find("icon=a?.ico"), std::string::npos) << messages.Shown()[0].text;
}

TEST_F(IsoScriptTest, MissingFileOrSectionLeavesEverythingAsItWas) {
  ScopedScriptedMessages messages;
  EXPECT_EQ(LoadIsoScript((dir + "/none.cpj").c_str(), job), 0);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "Could not open project file");
  testsupport::WriteFile(dir + "/other.cpj", "[Tessaro Project]\nROOT\n");
  EXPECT_EQ(LoadIsoScript((dir + "/other.cpj").c_str(), job), 0);
  EXPECT_EQ(root->GetFirstSubdir(), nullptr);
  // "[ISO9660MS]" is read as well, and the next section ends it.
  const std::string x = MakeSource("x.txt", "x");
  testsupport::WriteFile(dir + "/ms.cpj", "[ISO9660MS]\nROOT\nFILE \"x\" \"" + x + "\"\n[Other]\nFILE \"y\" \"" + x + "\"\n");
  EXPECT_EQ(LoadIsoScript((dir + "/ms.cpj").c_str(), job), 1);
  EXPECT_NE(root->FindFile("x", TRUE, -1, FALSE), nullptr);
  EXPECT_EQ(root->FindFile("y", TRUE, -1, FALSE), nullptr);
}

// A FIFO in the project file's place is refused at once instead of waiting for a writer.
TEST_F(IsoScriptTest, ProjectFileThatIsAFifoIsRefused) {
  const std::string fifo = dir + "/p.cpj";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ScopedScriptedMessages messages;
  auto load = std::async(std::launch::async, [&] { return LoadIsoScript(fifo.c_str(), job); });
  if (load.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
    load.wait();
    FAIL() << "opening the FIFO blocked";
  }
  EXPECT_EQ(load.get(), 0);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "Could not open project file");
}

// Every name a Linux file system allows is stored: a source name with a tab, a line break or a '%' goes on an
// escaped line, and the project reads back to the same files. Lines of earlier projects keep their meaning.
TEST_F(IsoScriptTest, NamesWithControlCharactersAreSavedAndReadBack) {
  const std::string odd[] = {MakeSource("tab\there.txt", "t"), MakeSource("line\nbreak 100%.txt", "l"),
                             MakeSource("Folder\tA/inner.txt", "i"), MakeSource("back\\slash \"q\".txt", "b")};
  const std::string plain = MakeSource("plain 50%41.txt", "p");
  const struct {
    std::string source;
    const char* iso;
    const char* joliet;
  } files[] = {{odd[0], "TAB.TXT", "tab.txt"},
               {odd[1], "LINE.TXT", "line.txt"},
               {odd[3], "BACK.TXT", "back.txt"},
               {plain, "PLAIN.TXT", "plain.txt"}};
  for (const auto& file : files) {
    FsFindData f;
    ASSERT_TRUE(FsFindDataFromPath(file.source, f));
    ASSERT_NE(root->AddFileFromSource(&f, dir.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, nullptr, file.iso,
                                      file.joliet, nullptr),
              nullptr);
  }
  CFsDirEntry* folder = root->AddPath("FolderA", "FOLDER_A");
  ASSERT_NE(folder, nullptr);
  folder->SetName("Folder\tA", TRUE);  // a Joliet name the user let stand
  FsFindData inner;
  ASSERT_TRUE(FsFindDataFromPath(odd[2], inner));
  ASSERT_NE(folder->AddFileFromSource(&inner, (dir + "/Folder\tA").c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, nullptr,
                                      "INNER.TXT", "inner.txt", nullptr),
            nullptr);
  ScopedScriptedMessages messages;
  const std::string path = Save("c.cpj");
  EXPECT_TRUE(messages.Shown().empty());
  const std::string section = Section(path);
  EXPECT_NE(section.find("ESCAPED FILE"), std::string::npos) << section;
  EXPECT_NE(section.find("%0A"), std::string::npos) << section;
  EXPECT_NE(section.find("plain 50%41.txt\""), std::string::npos) << section;  // a plain line as it was

  NewVolume();
  // The folder's Joliet name breaks the rules: the user lets it stand again.
  SetConflictPromptHandler([](CString&, WORD, BOOL, CFsEntry*, BOOL, int*, int) { return int(CONFLICT_IGNORE); });
  ASSERT_EQ(LoadIsoScript(path.c_str(), job), 1);
  SetConflictPromptHandler(nullptr);
  EXPECT_EQ(TakeLog(), "");
  std::set<std::string> sources;
  for (CFsFileEntry* f : root->GetFiles()) sources.insert(f->GetSourcePath());
  EXPECT_EQ(sources, (std::set<std::string>{odd[0], odd[1], odd[3], plain}));
  CFsDirEntry* readFolder = root->FindSubdir("Folder\tA", TRUE);
  ASSERT_NE(readFolder, nullptr);
  ASSERT_EQ(readFolder->GetFiles().size(), 1u);
  EXPECT_EQ(readFolder->GetFiles().front()->GetSourcePath(), odd[2]);
}

// An escaped line with a broken escape is an error of that line, not a name.
TEST_F(IsoScriptTest, ABrokenEscapeIsALineError) {
  const std::string x = MakeSource("x.txt", "x");
  const std::string log = Load("ROOT\nESCAPED FILE \"a%0\" \"" + x + "\"\nFILE \"x.txt\" \"" + x + "\"\n");
  EXPECT_FALSE(log.empty());
  EXPECT_EQ(root->GetFiles().size(), 1u);
}

}  // namespace

namespace {

TEST_F(IsoScriptTest, DirAddsTheMatchesAndXFileTheFolderItself) {
  MakeSource("d/one.txt", "1");
  MakeSource("d/two.txt", "2");
  MakeSource("d/skip.bin", "b");
  MakeSource("d/inner/deep.txt", "d");
  MakeSource("x/folder/f.txt", "f");
  EXPECT_EQ(Load("ROOT\nDIR \"" + dir + "/d/*.txt\"\nDIR \"" + dir + "/d/inner\"\nXFILE \"" + dir + "/x/folder\\*.*\"\n"),
            "");
  EXPECT_NE(root->FindFile("one.txt", TRUE, -1, FALSE), nullptr);
  EXPECT_NE(root->FindFile("two.txt", TRUE, -1, FALSE), nullptr);
  EXPECT_EQ(root->FindFile("skip.bin", TRUE, -1, FALSE), nullptr);
  CFsDirEntry* inner = root->FindSubdir("inner", TRUE);
  ASSERT_NE(inner, nullptr);
  EXPECT_NE(inner->FindFile("deep.txt", TRUE, -1, FALSE), nullptr);
  CFsFileEntry* x = root->FindFile("folder", TRUE, -1, FALSE);
  ASSERT_NE(x, nullptr);
  EXPECT_TRUE(x->TestFlags(FSE_XFILE));
  // Written back in the same form.
  const std::string text = Section(Save("x.cpj"));
  EXPECT_NE(text.find("XFILE \"" + dir + "/x/folder\\*.*\"\n"), std::string::npos) << text;

  // A DIR that adds nothing is named; the lines after it are read.
  NewVolume();
  const std::string log = Load("ROOT\nDIR \"" + dir + "/d/*.none\"\nDIR \"" + dir + "/d/*.txt\"\n");
  EXPECT_NE(log.find("3: Creating directory failed: " + dir + "/d/*.none"), std::string::npos) << log;
  EXPECT_NE(root->FindFile("one.txt", TRUE, -1, FALSE), nullptr);
}

}  // namespace

// What a source was is kept on a comment line before its statement: read back as written, and any other
// line (a comment of the user's, a damaged one) is no such line.
TEST(SavedSourceLine, IsReadBackAsWrittenAndNothingElseIs) {
  const SavedSource written{2049, 18446744073709551000ull, 1797514466674621844};
  SavedSource read;
  ASSERT_TRUE(ParseSavedSourceLine(FormatSavedSourceLine(written) + "\r\n", read));
  EXPECT_EQ(read.device, written.device);
  EXPECT_EQ(read.inode, written.inode);
  EXPECT_EQ(read.notedAt, written.notedAt);
  EXPECT_TRUE(ParseSavedSourceLine("  # SOURCE 1 2 3", read));
  for (const char* line : {"# SOURCE 1 2", "# SOURCE 1 0 3", "# SOURCE 1 2 -3", "# SOURCE 1 2 3 4", "# SOURCEX 1 2 3",
                           "# source 1 2 3", "# SOURCE a 2 3", "#! SOURCE 1 2 3", "FILE \"a\" \"b\"", ""})
    EXPECT_FALSE(ParseSavedSourceLine(line, read)) << line;
}
