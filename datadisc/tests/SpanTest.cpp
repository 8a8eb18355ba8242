// A data project spread over several discs: the plan, each disc's image with its label and info file,
// the parts of a split file joining to the file, and the plans that must end (too many discs, no room,
// a file too large for one disc).
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "FSysFixture.h"
#include "HostCallbacks.h"
#include "LayerlapInfoFile.h"
#include "LayerlapSet.h"
#include "NameRules.h"
#include "OutsideTools.h"
#include "ScriptEscapedLine.h"
#include "SplitExtent.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteSpanFile(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

// A file of that size without data blocks (planning never reads it).
void Sparse(const std::string& path, uint64_t size) {
  const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t(size)), 0);
  close(fd);
}

class SpanTest : public FSysJobTest {
 protected:
  void SetUp() override {
    FSysJobTest::SetUp();
    job->Init(nullptr, nullptr, FindProjectType("VLLAP"), JOBMODE_NEW);
    job->New();
    ASSERT_TRUE(job->m_bSpanning);
    // The program folder with the restore program and the autorun source.
    program = base + "/program/";
    mkdir(program.c_str(), 0755);
    WriteSpanFile(program + "LAYERLAP.EXE", std::string(3000, 'L'));
    WriteSpanFile(program + "LLAUTORN.INF", "[autorun]\r\nopen=LAYERLAP.EXE\r\n");
    WriteSpanFile(program + "Layout.Layerlap2", "[GLOBAL]\r\nSignature=LAYERLAP\r\n");
    WriteSpanFile(program + "Layerlap2", "BM skin");
    GetAppSettings().m_programFolder = program;
    GetAppSettings().m_splitFiles = TRUE;
    GetAppSettings().m_splitFileLimit = 1;
    mkdir((base + "/src").c_str(), 0755);
  }
  void TearDown() override {
    SetFileSplitAsker(nullptr);
    FSysJobTest::TearDown();
  }
  // Adds every file of base/src to the root.
  void AddSources() {
    CFsDirEntry* root = job->GetRoot();
    root->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
    ASSERT_TRUE(root->AddFolderContents((base + "/src").c_str(), FSA_ISO | FSA_JOLIET, nullptr));
  }
  void Disc(DWORD dataBlocks) { job->m_dwSizeLimit = dataBlocks + 150; }

  std::string program;
};

}  // namespace

TEST_F(SpanTest, EachDiscIsAVolumeWithItsLabelInfoFileAndItsShareOfTheFiles) {
  TESSARO_REQUIRE_TOOL("xorriso");
  TESSARO_REQUIRE_TOOL("isoinfo");
  TESSARO_REQUIRE_TOOL("blkid");
  std::string big, mid;
  for (size_t i = 0; i < 9'000'000; ++i) big += char((i * 31 + i / 4093) & 0xFF);
  for (size_t i = 0; i < 3'000'000; ++i) mid += char((i * 7) & 0xFF);
  mkdir((base + "/src/sub").c_str(), 0755);
  WriteSpanFile(base + "/src/big.bin", big);
  WriteSpanFile(base + "/src/sub/mid.bin", mid);
  WriteSpanFile(base + "/src/note.txt", "a note\n");
  AddSources();
  Disc(3400);  // about 7 MB of data per disc
  ASSERT_EQ(job->PrepareBuild(0x10), 0u);
  const int discs = job->Build(nullptr, 0, base.c_str(), nullptr, 0);
  ASSERT_GE(discs, 2);
  std::vector<ZEB_TRACKINFO> tracks(static_cast<size_t>(discs));
  EXPECT_EQ(job->GetTracks(nullptr, 1), discs) << "the document counts the records before it asks for them";
  ASSERT_EQ(job->GetTracks(tracks.data(), 1), discs);

  std::string joined;
  for (int d = 1; d <= discs; ++d) {
    const ZEB_TRACKINFO& t = tracks[size_t(d) - 1];
    EXPECT_EQ(t.dwPrivate, DWORD(d));
    EXPECT_EQ((t.dwFlags & TF_NEWDISC) != 0, d > 1);
    EXPECT_EQ((t.dwFlags & TF_FIRSTJOB) != 0, d == 1);
    const std::string iso = base + "/disc" + std::to_string(d) + ".iso";
    {
      // The track of disc d, read through FillBuffer keyed by its disc number.
      const int fd = open(iso.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
      std::vector<char> buffer(16 * 2048);
      ASSERT_EQ(job->FillBuffer(t.dwPrivate, nullptr, DWORD(buffer.size())), buffer.size());
      const uint64_t total = uint64_t(t.dwLength) * 2048;
      for (uint64_t done = 0; done < total;) {
        const DWORD want = DWORD(std::min<uint64_t>(buffer.size(), total - done));
        ASSERT_EQ(job->FillBuffer(t.dwPrivate, buffer.data(), want), want);
        ASSERT_EQ(write(fd, buffer.data(), want), ssize_t(want));
        done += want;
      }
      job->FillBuffer(t.dwPrivate, nullptr, 0);
      close(fd);
    }
    const std::string label = "Test Volume_" + std::to_string(d);
    EXPECT_EQ(GetLayerlapVolumeLabel(d), label);
    // The primary label in capitals, the Joliet label (what a mounted disc reports) as planned.
    EXPECT_NE(Capture({"isoinfo", "-d", "-i", iso}).find("Volume id: TEST VOLUME_" + std::to_string(d)), std::string::npos);
    EXPECT_EQ(Capture({"blkid", "-p", "-o", "value", "-s", "LABEL", iso}), label + "\n");
    const std::string out = base + "/x" + std::to_string(d);
    Capture({"osirrox", "-indev", iso, "-extract", "/", out});
    EXPECT_EQ(ReadAll(out + "/LAYERLAP.EXE"), std::string(3000, 'L'));
    EXPECT_EQ(ReadAll(out + "/Layout.Layerlap2"), "[GLOBAL]\r\nSignature=LAYERLAP\r\n");
    EXPECT_EQ(ReadAll(out + "/Layerlap2"), "BM skin");
    EXPECT_EQ(ReadAll(out + "/Autorun.inf"), "[autorun]\r\nopen=LAYERLAP.EXE\r\n");
    const std::string infoText = ReadAll(out + "/" + kLayerlapInfoName);
    EXPECT_NE(infoText.find("[DiscLayout]\r\nLayout=embedded\r\n:LAYOUT\r\n"), std::string::npos);
    const LayerlapInfo info = ParseLayerlapInfo(infoText);
    EXPECT_EQ(info.volumeLabel, label);
    EXPECT_EQ(info.disc, unsigned(d));
    EXPECT_EQ(info.discCount, unsigned(discs));
    for (const LayerlapChunkInfo& c : info.chunks) {
      EXPECT_EQ(CheckLayerlapChunk(c), nullptr);
      if (c.fileName != "big.bin") continue;
      EXPECT_EQ(c.firstDisc + c.part - 1, unsigned(d));
      EXPECT_EQ(c.firstVolume, "Test Volume_1");
      EXPECT_EQ(c.nextVolume.empty(), unsigned(d) == c.lastDisc);
      const std::string part = ReadAll(out + "/big.bin");
      EXPECT_EQ(part.size(), c.chunkSize);
      joined += part;
    }
  }
  EXPECT_EQ(joined, big) << "the parts of the split file, in disc order, are the file";
  // Discarding the set deletes its files and gives the volume its label back.
  job->Discard();
  EXPECT_EQ(GetLayerlapVolumeLabel(1), "");
  EXPECT_STREQ(GetIsoVolumeLabel(TRUE), "Test Volume");
}

TEST_F(SpanTest, PlansThatCannotBeMadeEndWithAMessage) {
  ScopedScriptedMessages messages;
  // A hundred files that each need a disc of their own.
  for (int i = 0; i < 100; ++i) Sparse(base + "/src/f" + std::to_string(i) + ".bin", 2600 * 2048);
  AddSources();
  Disc(4000);
  EXPECT_EQ(job->PlanLayerlapSet(), -1);
  EXPECT_EQ(job->m_nDiscCount, 0);
  EXPECT_EQ(GetLayerlapVolumeLabel(1), "");
  ASSERT_EQ(messages.Shown().size(), 1u);

  // Less room than a part needs: nothing can be placed, even when forced.
  Disc(2000);
  EXPECT_EQ(job->PlanLayerlapSet(), -2);
  EXPECT_EQ(messages.Shown().size(), 2u);
  EXPECT_EQ(job->m_nDiscCount, 0);
}

TEST_F(SpanTest, PartsStayBelowFourGiBOnLargeDiscs) {
  Sparse(base + "/src/huge.bin", 5ull << 30);
  Sparse(base + "/src/more.bin", 100ull << 20);
  AddSources();
  Disc(2'290'000);
  ASSERT_EQ(job->PlanLayerlapSet(), 0);
  EXPECT_EQ(job->m_nDiscCount, 2);
  CFsFileEntry* huge = job->GetRoot()->FindFile("huge.bin", TRUE, -1, FALSE);
  ASSERT_NE(huge, nullptr);
  const SPLIT_EXTENT* first = huge->GetSplitExtents();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->next, nullptr);
  EXPECT_EQ(uint64_t(first->lengthBlocks) * 2048, kMaxLayerlapChunk);
  EXPECT_EQ(first->totalSize, 5ull << 30);
  EXPECT_EQ(first->next->startBlock, first->lengthBlocks);
  EXPECT_EQ(first->next->discNumber, 2);
  EXPECT_EQ(huge->GetDiscNumber(), 2);
  // The room the cap leaves on the first disc takes the next file.
  CFsFileEntry* more = job->GetRoot()->FindFile("more.bin", TRUE, -1, FALSE);
  ASSERT_NE(more, nullptr);
  EXPECT_EQ(more->GetDiscNumber(), 1);
  EXPECT_LE(GetLayerlapSet().sizes.at(0), 2'290'000u);
  // Planned again, the file starts whole.
  ASSERT_EQ(job->PlanLayerlapSet(), 0);
  EXPECT_EQ(FteLength(huge->GetIsoNode()), 5ull << 30);
}

TEST_F(SpanTest, AFileTooLargeForOneDiscIsSplitOrRemovedAsAnswered) {
  for (const int answer : {IDCANCEL, IDOK}) {
    if (answer == IDOK) {
      TearDown();
      SetUp();
    }
    GetAppSettings().m_splitFiles = FALSE;
    Sparse(base + "/src/BIG.DAT", 5000 * 2048);
    Sparse(base + "/src/a.bin", 1000 * 2048);
    AddSources();
    Disc(4000);
    std::vector<CString> asked;
    SetFileSplitAsker([&](const CString& path) {
      asked.push_back(path);
      return answer;
    });
    // The track list is told of the plan once the file is gone (its disc rows and meter follow the job).
    std::vector<int> discsShown;
    auto saved = GetHostServices().refreshTrackList;
    GetHostServices().refreshTrackList = [&] { discsShown.push_back(job->m_nDiscCount); };
    const int planned = job->PlanLayerlapSet();
    GetHostServices().refreshTrackList = saved;
    ASSERT_EQ(planned, 0);
    EXPECT_EQ(asked, std::vector<CString>{"\\BIG.DAT\\"});
    if (answer == IDCANCEL) EXPECT_EQ(discsShown, std::vector<int>{1});
    else EXPECT_TRUE(discsShown.empty());
    CFsFileEntry* big = job->GetRoot()->FindFile("BIG.DAT", TRUE, -1, FALSE);
    if (answer == IDCANCEL) {  // Remove: the file leaves the project, the others keep their discs
      EXPECT_EQ(big, nullptr);
      EXPECT_EQ(job->m_nDiscCount, 1);
      EXPECT_EQ(job->GetRoot()->FindFile("a.bin", TRUE, -1, FALSE)->GetDiscNumber(), 1);
      EXPECT_FALSE(GetAppSettings().m_splitFiles);
    } else {  // Split: splitting is on from now on
      ASSERT_NE(big, nullptr);
      EXPECT_NE(big->GetSplitExtents(), nullptr);
      EXPECT_TRUE(GetAppSettings().m_splitFiles);
      EXPECT_EQ(job->m_nDiscCount, 2);
    }
  }
}

TEST_F(SpanTest, ALongLabelKeepsItsDiscNumber) {
  Sparse(base + "/src/a.bin", 3000 * 2048);
  Sparse(base + "/src/b.bin", 3000 * 2048);
  AddSources();
  Disc(4000);
  AnsiToWideBuf("ABCDEFGHIJKLMNOP", GetFSysVolume()->jVolumeId, 17);
  ASSERT_EQ(job->PlanLayerlapSet(), 0);
  ASSERT_EQ(job->m_nDiscCount, 2);
  EXPECT_EQ(GetLayerlapVolumeLabel(1), "ABCDEFGHIJKLMN_1");
  EXPECT_EQ(GetLayerlapVolumeLabel(2), "ABCDEFGHIJKLMN_2");
  EXPECT_EQ(GetLayerlapVolumeLabel(3), "");
}

// Names as Linux allows them: a split file whose name holds a ':', a '\' or a tab is recorded as it is and
// its parts are taken by the reader; a name with line breaks leaves every line of the info file whole, so no
// part of a name reads as a section of its own, anywhere in the file.
TEST_F(SpanTest, EveryNameReachesTheInfoFileWholeAndIsTakenBack) {
  ChangeJolietClashesToTheOfferedName();
  const std::vector<std::string> split = {"meeting 2026-12-16 10:30.bin", "back\\slash.bin", "tab\there.bin"};
  const std::string crafted = "line\n[Split File 1]\nFileName=crafted.bin\nCDFile=x";
  for (const std::string& name : split) Sparse(base + "/src/" + name, 8'000'000);  // larger than a disc
  WriteSpanFile(base + "/src/" + crafted, "crafted\n");
  AddSources();
  Disc(3400);
  ASSERT_EQ(job->PrepareBuild(0x10), 0u);
  const int discs = job->Build(nullptr, 0, base.c_str(), nullptr, 0);
  ASSERT_GE(discs, 2);
  std::set<std::string> taken;
  for (int d = 1; d <= discs; ++d) {
    SCOPED_TRACE(d);
    const std::string text = ReadAll(GetLayerlapSet().infoFiles[size_t(d) - 1]);
    const LayerlapInfo info = ParseLayerlapInfo(text);
    for (const LayerlapChunkInfo& c : info.chunks) {
      EXPECT_EQ(CheckLayerlapChunk(c), nullptr) << c.fileName;
      taken.insert(c.fileName);
    }
    // Every line begins as the writer's own lines do: sections only before the layout block, whose lines
    // begin with ':', '<', '"', a folder number or the escaped form.
    std::istringstream in(text);
    bool layout = false;
    std::vector<std::string> escaped;
    for (std::string line; std::getline(in, line);) {
      ASSERT_FALSE(line.empty());
      ASSERT_EQ(line.back(), '\r') << line;
      line.pop_back();
      if (line == ":LAYOUT") layout = true;
      if (!layout) continue;
      const bool plain = std::string(":<\"0123456789abcdef").find(line.front()) != std::string::npos;
      EXPECT_TRUE(plain || line.rfind("ESCAPED ", 0) == 0) << line;
      CString back = line;
      bool malformed = false;
      if (UnescapeScriptLine(back, malformed)) escaped.push_back(back);
    }
    EXPECT_TRUE(layout);
    // The lines of the two names with control characters, whole again once read back.
    ASSERT_EQ(escaped.size(), 2u);
    std::sort(escaped.begin(), escaped.end());
    EXPECT_EQ(escaped[0].rfind("\"line_[Split File 1]_FileName=crafted.bin_CDFile=x\"=" + crafted + ",", 0), 0u)
        << escaped[0];
    EXPECT_EQ(escaped[1].rfind("\"tab_here.bin\"=tab\there.bin,", 0), 0u) << escaped[1];
  }
  for (const std::string& name : split) EXPECT_TRUE(taken.count(name)) << name;
}
