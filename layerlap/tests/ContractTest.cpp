// The spanned set's shared format: labels and the info file, as the data-disc job writes them and
// layerlap reads them back; crafted info files are refused.
#include <gtest/gtest.h>

#include "LayerlapInfoFile.h"
#include "LayerlapLabels.h"

namespace {

LayerlapChunkInfo Chunk() {
  LayerlapChunkInfo c;
  c.fileName = "big.bin";
  c.filePath = "/home/user/data";
  c.cdFile = "big.bin";
  c.cdPath = "films\\2024";
  c.size = 10'000'000;
  c.chunkSize = 4'000'000;
  c.part = 2;
  c.firstDisc = 1;
  c.lastDisc = 3;
  c.nextVolume = "DATA_3";
  c.firstVolume = "DATA_1";
  return c;
}

}  // namespace

TEST(LayerlapLabels, SuffixIsTheWholeDiscNumberAndTheLabelFitsSixteenCharacters) {
  EXPECT_EQ(FormatLayerlapLabel("DATA", 10), "DATA_10");
  struct Next {
    const char* label;
    int disc;
    const char* next;
  };
  for (const Next& n : {Next{"SET_1", 1, "SET_2"}, Next{"SET_9", 9, "SET_10"}, Next{"SET_10", 10, "SET_11"},
                        Next{"SET_99", 99, "SET_100"}, Next{"", 1, ""}})
    EXPECT_EQ(NextLayerlapLabel(n.label, n.disc), n.next) << n.label;
  // A base of 15 or 16 characters is cut so that its suffix survives.
  EXPECT_EQ(FitLayerlapBase("ABCDEFGHIJKLMNOP", 3), "ABCDEFGHIJKLMN");
  EXPECT_EQ(FitLayerlapBase("ABCDEFGHIJKLMNO", 12), "ABCDEFGHIJKLM");
  EXPECT_EQ(FitLayerlapBase("DATA", 99), "DATA");
  // Characters are never cut in half: each of these takes one UTF-16 unit, two bytes of UTF-8.
  const std::string cut = FitLayerlapBase("\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4", 2);
  EXPECT_EQ(Utf16Units(cut), 14u);
  EXPECT_EQ(cut.size(), 28u);
}

TEST(LayerlapInfoFile, WrittenTextReadsBackWithItsLayoutBlockIgnored) {
  LayerlapInfo info;
  info.volumeLabel = "DATA_2";
  info.disc = 2;
  info.discCount = 3;
  info.chunks = {Chunk()};
  LayerlapChunkInfo head = Chunk();
  head.fileName = head.cdFile = "next.bin";
  head.part = 1;
  head.firstDisc = 2;
  head.firstVolume = "DATA_2";
  info.chunks.push_back(head);
  const std::string text = ComposeLayerlapInfo(info);
  EXPECT_EQ(text.rfind("[LayerlapInfo]\r\nVolumeLabel=DATA_2\r\nDisc=2\r\nDisc Count=3\r\n[Split File 1]", 0), 0u);
  EXPECT_NE(text.find("[Split File 1]\r\nFileName=big.bin\r\nFilePath=/home/user/data\r\nCDFile=big.bin\r\n"
                      "CDPath=films\\2024\r\nSize=10000000\r\nChunkSize=4000000\r\nPart=2\r\nExtents=1,3\r\n"
                      "NextVolume=DATA_3\r\nFirstVolume=DATA_1\r\n[Split File 2]"),
            std::string::npos);
  const std::string tail = "[DiscLayout]\r\nLayout=embedded\r\n";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

  // A third section and a layout block that looks like a section are not read.
  const std::string more = text + ":LAYOUT\r\n[Split File 3]\r\nFileName=x\r\n:/LAYOUT\r\n";
  const LayerlapInfo back = ParseLayerlapInfo(more);
  EXPECT_EQ(back.volumeLabel, "DATA_2");
  EXPECT_EQ(back.disc, 2u);
  EXPECT_EQ(back.discCount, 3u);
  ASSERT_EQ(back.chunks.size(), 2u);
  const LayerlapChunkInfo& c = back.chunks[0];
  EXPECT_EQ(c.cdPath, "films\\2024");
  EXPECT_EQ(c.size, 10'000'000u);
  EXPECT_EQ(c.chunkSize, 4'000'000u);
  EXPECT_EQ(c.part, 2u);
  EXPECT_EQ(c.firstDisc, 1u);
  EXPECT_EQ(c.lastDisc, 3u);
  EXPECT_EQ(c.nextVolume, "DATA_3");
  EXPECT_EQ(back.chunks[1].fileName, "next.bin");
  EXPECT_EQ(CheckLayerlapChunk(c), nullptr);
  EXPECT_EQ(CheckLayerlapChunk(back.chunks[1]), nullptr);

  // "Split File 2" counts only when "Split File 1" has a FileName; names and keys ignore case.
  const LayerlapInfo none = ParseLayerlapInfo("[split file 2]\r\nFileName=a\r\n");
  EXPECT_TRUE(none.chunks.empty());
  const LayerlapInfo lower = ParseLayerlapInfo("[SPLIT FILE 1]\r\n filename = a.bin \r\nSIZE=5\r\n");
  ASSERT_EQ(lower.chunks.size(), 1u);
  EXPECT_EQ(lower.chunks[0].fileName, "a.bin");
  EXPECT_EQ(lower.chunks[0].size, 5u);
}

// Names of the user's files go into the info file as they are and come back the same: a line break in a
// name never splits the keys, so a name holding "CDFile=..." cannot name another part; files written
// before the escaping (no "Escaped" key) keep their raw values.
TEST(LayerlapInfoFile, NamesComeBackAsTheyWereWritten) {
  const std::vector<std::pair<std::string, std::string>> names = {
      {"crafted\r\nCDFile=other.bin\r\nSize=1", "/home/user/data"},
      {"tab\there.bin", "/home/user/line\nbreak"},
      {" blank at both ends ", "'quoted'"},
      {"\"in quotes\"", "/home/user/100%25 done %"},
      {"plain.bin", "/home/user/100% done"},
  };
  for (const auto& [fileName, filePath] : names) {
    SCOPED_TRACE(fileName);
    LayerlapInfo info;
    info.volumeLabel = "DATA_1";
    info.disc = info.discCount = 1;
    LayerlapChunkInfo c = Chunk();
    c.fileName = fileName;
    c.filePath = filePath;
    info.chunks = {c};
    const std::string text = ComposeLayerlapInfo(info);
    EXPECT_EQ(text.find("\nCDFile=other"), std::string::npos) << text;
    const LayerlapInfo back = ParseLayerlapInfo(text);
    ASSERT_EQ(back.chunks.size(), 1u);
    EXPECT_EQ(back.chunks[0].fileName, fileName);
    EXPECT_EQ(back.chunks[0].filePath, filePath);
    EXPECT_EQ(back.chunks[0].cdFile, "big.bin");
    EXPECT_EQ(back.chunks[0].size, 10'000'000u);
    // Plain names are written as before.
    EXPECT_EQ(text.find("Escaped="), fileName == "plain.bin" ? std::string::npos : text.find("[Split File 1]") + 16);
  }
  const LayerlapInfo old = ParseLayerlapInfo("[Split File 1]\r\nFileName=100%25.bin\r\nFilePath=C:\\%0A\r\n");
  ASSERT_EQ(old.chunks.size(), 1u);
  EXPECT_EQ(old.chunks[0].fileName, "100%25.bin");
  EXPECT_EQ(old.chunks[0].filePath, "C:\\%0A");
}

// The split file's name only starts the name the Save As dialog proposes: whatever name the writer records
// the reader takes, and the proposal is a name of this system.
TEST(LayerlapInfoFile, EveryNameTheWriterRecordsIsTakenAndProposedSafely) {
  const std::vector<std::pair<std::string, std::string>> names = {
      // source name, proposal
      {"meeting 2026-12-16 10:30.bin", "meeting 2026-12-16 10:30.bin"},
      {"back\\slash.bin", "back\\slash.bin"},
      {"tab\there\nand a line.bin", "tab_here_and a line.bin"},
      {"C:\\..\\up", "C:\\..\\up"},
      {"mac/slash", "mac_slash"},
      {"..", ".._"},
      {".", "._"},
      {"", "_"},
      {std::string(300, 'n'), std::string(255, 'n')},
      {std::string(258, 'n') + "\xC3\xA9", std::string(255, 'n')},
  };
  for (const auto& [source, proposal] : names) {
    SCOPED_TRACE(source);
    LayerlapInfo info;
    info.volumeLabel = "DATA_1";
    info.disc = info.discCount = 1;
    LayerlapChunkInfo c = Chunk();
    c.fileName = LayerlapFileNameOf(source);
    info.chunks = {c};
    const LayerlapInfo back = ParseLayerlapInfo(ComposeLayerlapInfo(info));
    ASSERT_EQ(back.chunks.size(), 1u);
    EXPECT_EQ(back.chunks[0].fileName, c.fileName);
    EXPECT_EQ(CheckLayerlapChunk(back.chunks[0]), nullptr);
    EXPECT_EQ(ProposedLayerlapFileName(back.chunks[0].fileName), proposal);
  }
}

// Only the sections where the writer puts them count: a header at a line's start, before [DiscLayout] and
// the layout block. Lines that merely look like sections, further in or indented, are no sections.
TEST(LayerlapInfoFile, SectionsAreReadOnlyWhereTheyStand) {
  const std::string head = "[LayerlapInfo]\r\nVolumeLabel=DATA_1\r\nDisc=1\r\nDisc Count=1\r\n";
  const std::string part = "FileName=a.bin\r\nCDFile=a.bin\r\nSize=5\r\nChunkSize=5\r\nPart=1\r\nExtents=1,1\r\n"
                           "FirstVolume=DATA_1\r\n";
  for (const std::string& text : {head + " [Split File 1]\r\n" + part,
                                  head + "\t[Split File 1]\r\n" + part,
                                  head + "[DiscLayout]\r\nLayout=embedded\r\n[Split File 1]\r\n" + part,
                                  head + "[DiscLayout]\r\n:LAYOUT\r\n[Split File 1]\r\n" + part,
                                  head + ":LAYOUT\r\n[Split File 1]\r\n" + part}) {
    const LayerlapInfo info = ParseLayerlapInfo(text);
    EXPECT_EQ(info.volumeLabel, "DATA_1");
    EXPECT_TRUE(info.chunks.empty()) << text;
  }
  const LayerlapInfo standing = ParseLayerlapInfo(head + "[Split File 1]\r\n" + part + "[DiscLayout]\r\n");
  ASSERT_EQ(standing.chunks.size(), 1u);
  EXPECT_EQ(standing.chunks[0].fileName, "a.bin");
}

TEST(LayerlapInfoFile, CraftedPartsAreRefused) {
  struct Case {
    const char* what;
    void (*spoil)(LayerlapChunkInfo&);
  };
  const Case cases[] = {
      {"dot-dot name", [](LayerlapChunkInfo& c) { c.cdFile = ".."; }},
      {"name with a slash", [](LayerlapChunkInfo& c) { c.cdFile = "a/b"; }},
      {"file name with a slash", [](LayerlapChunkInfo& c) { c.fileName = "../../x"; }},
      {"file name \"..\"", [](LayerlapChunkInfo& c) { c.fileName = ".."; }},
      {"empty file name", [](LayerlapChunkInfo& c) { c.fileName.clear(); }},
      {"part name with a backslash", [](LayerlapChunkInfo& c) { c.cdFile = "..\\..\\x"; }},
      {"control character", [](LayerlapChunkInfo& c) { c.cdFile = "a\x01"; }},
      {"climbing path", [](LayerlapChunkInfo& c) { c.cdPath = "films\\..\\..\\etc"; }},
      {"absolute path", [](LayerlapChunkInfo& c) { c.cdPath = "\\etc"; }},
      {"part of 4 GiB", [](LayerlapChunkInfo& c) { c.chunkSize = c.size = 0x100000000ull; }},
      {"size the parts cannot hold", [](LayerlapChunkInfo& c) { c.size = 3 * kMaxLayerlapChunk + 1; }},
      {"part beyond the extents", [](LayerlapChunkInfo& c) { c.part = 4; }},
      {"200 discs", [](LayerlapChunkInfo& c) { c.lastDisc = 200; }},
      {"extents reversed", [](LayerlapChunkInfo& c) { c.firstDisc = 3, c.lastDisc = 1; }},
      {"no first volume", [](LayerlapChunkInfo& c) { c.firstVolume.clear(); }},
      {"empty part", [](LayerlapChunkInfo& c) { c.chunkSize = 0; }},
  };
  for (const Case& k : cases) {
    LayerlapChunkInfo c = Chunk();
    k.spoil(c);
    EXPECT_NE(CheckLayerlapChunk(c), nullptr) << k.what;
  }
  // Numbers are read strictly: an overflowing or signed size is no size.
  const LayerlapInfo huge = ParseLayerlapInfo(
      "[Split File 1]\r\nFileName=a\r\nCDFile=a\r\nSize=99999999999999999999999\r\nChunkSize=-5\r\nPart=1\r\n"
      "Extents=1,2\r\nFirstVolume=X_1\r\n");
  ASSERT_EQ(huge.chunks.size(), 1u);
  EXPECT_EQ(huge.chunks[0].size, 0u);
  EXPECT_EQ(huge.chunks[0].chunkSize, 0u);
  EXPECT_NE(CheckLayerlapChunk(huge.chunks[0]), nullptr);
}
