/*
 * Checks the payload of a drag, from its records to the decision whether a drop target takes it. A
 * payload is created with a count and a kind, filled slot by slot, and then summed up as class
 * bits that TypeAcceptsPayload compares with a target's drop mask. Skip moves the start of the
 * payload, which shifts the indexes of the getters and leaves the skipped items out of acceptance.
 * The last tests go through the builders, which turn dropped paths or text into such payloads and
 * leave out what they cannot use.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DragInfo.h"
#include "DropPayload.h"
#include "TestEnv.h"

namespace {

using testsupport::MakeTempDir;
using testsupport::WriteFile;

// Zeroes the whole record first, so size and times are 0 unless a test sets them.
WIN32_FIND_DATA Record(const char* name, DWORD attributes = FILE_ATTRIBUTE_ARCHIVE) {
  WIN32_FIND_DATA r;
  std::memset(&r, 0, sizeof r);
  r.dwFileAttributes = attributes;
  SetFindDataName(r, name);
  return r;
}

// A payload of records as given (empty origin: the records are copied).
void FillFiles(CDragInfo& d, const std::vector<WIN32_FIND_DATA>& records) {
  // A failed ASSERT returns from this helper only; the calling test goes on with a payload that is
  // partly filled.
  ASSERT_TRUE(d.Create(UINT(records.size()), DRAG_KIND_FILES));
  for (size_t i = 0; i < records.size(); ++i) ASSERT_TRUE(d.SetFile(records[i], int(i)));
}

// The last extension decides, in any letter case: p.tar.JPG is a picture. An unknown extension
// gives OTHER, but no extension, or a bare final dot, gives no class at all. A directory with an
// absolute path counts as a drive, and a folder named like an audio file carries both bits.
TEST(DragInfo, ClassesFromNamesAndAttributes) {
  struct Case {
    const char* name;
    DWORD attributes;
    WORD classes;
  } cases[] = {
      {"/", FILE_ATTRIBUTE_DIRECTORY, DRAG_CLASS_DRIVE},
      {"/media/usb", FILE_ATTRIBUTE_DIRECTORY, DRAG_CLASS_DRIVE},
      {"Best of.MP3", FILE_ATTRIBUTE_DIRECTORY, DRAG_CLASS_FOLDER | DRAG_CLASS_AUDIO},
      {"a.Mp3", 0, DRAG_CLASS_AUDIO},     {"a.mp3", 0, DRAG_CLASS_AUDIO},
      {"page.html", 0, DRAG_CLASS_AUDIO}, {"p.tar.JPG", 0, DRAG_CLASS_PICTURE},
      {"m.avi", 0, DRAG_CLASS_VIDEO},     {"disc.iso", 0, DRAG_CLASS_IMAGE},
      {"t.raw", 0, DRAG_CLASS_IMAGE},     {"set.Q9D", 0, DRAG_CLASS_OWN_IMAGE},
      {"notes.txt", 0, DRAG_CLASS_OTHER}, {"README", 0, 0},
      {"trailing.", 0, 0},                {"Folder", FILE_ATTRIBUTE_DIRECTORY, DRAG_CLASS_FOLDER},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyFindData(Record(c.name, c.attributes)), c.classes) << c.name;

  CDragInfo d;
  FillFiles(d, {Record("Best of.MP3", FILE_ATTRIBUTE_DIRECTORY), Record("x.iso")});
  // The payload's classes are the union over its items: folder and audio from the first record,
  // image from the second.
  EXPECT_EQ(d.Classes(), DRAG_CLASS_FOLDER | DRAG_CLASS_AUDIO | DRAG_CLASS_IMAGE);
  EXPECT_TRUE(d.HasFolder());
}

// Every item has to be covered by the mask: a.wav with b.jpg fails for audio alone and passes once
// pictures are added. A drive is taken only as a single item, so two roots are refused.
TEST(DragInfo, AcceptanceByDropMask) {
  struct Case {
    std::vector<WIN32_FIND_DATA> files;
    DWORD mask;
    BOOL accepted;
  } cases[] = {
      {{Record("/media/usb", FILE_ATTRIBUTE_DIRECTORY)}, DROPMASK_DRIVE, TRUE},
      {{Record("/media/usb", FILE_ATTRIBUTE_DIRECTORY)}, DROPMASK_AUDIO_FILES, FALSE},
      {{Record("/a", FILE_ATTRIBUTE_DIRECTORY), Record("/b", FILE_ATTRIBUTE_DIRECTORY)}, DROPMASK_DRIVE, FALSE},
      {{Record("dir", FILE_ATTRIBUTE_DIRECTORY)}, DROPMASK_FOLDERS, TRUE},
      {{Record("dir", FILE_ATTRIBUTE_DIRECTORY)}, DROPMASK_FILES, FALSE},
      {{Record("a.txt")}, DROPMASK_FILES, TRUE},
      {{Record("a.txt")}, DROPMASK_FOLDERS, FALSE},
      {{Record("a.wav"), Record("b.mp3")}, DROPMASK_AUDIO_FILES, TRUE},
      {{Record("a.wav"), Record("b.jpg")}, DROPMASK_AUDIO_FILES, FALSE},
      {{Record("a.wav"), Record("b.jpg")}, DROPMASK_AUDIO_FILES | DROPMASK_PICTURES, TRUE},
      {{Record("v.mpg")}, DROPMASK_VIDEO_FILES, TRUE},
      {{Record("d.iso")}, DROPMASK_IMAGES, TRUE},
      {{Record("d.iso"), Record("e.q9d")}, DROPMASK_IMAGES, FALSE},
      {{Record("e.q9d")}, DROPMASK_OWN_IMAGES, FALSE},  // the own-image class alone names no media class
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    CDragInfo d;
    FillFiles(d, cases[i].files);
    EXPECT_EQ(TypeAcceptsPayload(d, cases[i].mask), cases[i].accepted) << "case " << i;
  }

  CDragInfo tracks;
  ASSERT_TRUE(tracks.Create(2, DRAG_KIND_SCSI_TRACKS));
  // The control flag tells the tracks apart: without it a track counts as audio, with
  // DRAG_CONTROL_DATA as data, which shows up as the picture class. A mixed payload therefore
  // needs both track bits in the mask.
  ASSERT_TRUE(tracks.SetTrack({1, 2, 0, 1, 0, 0}, 0));
  ASSERT_TRUE(tracks.SetTrack({1, 2, 0, 2, 9000, DRAG_CONTROL_DATA}, 1));
  EXPECT_EQ(tracks.Classes(), DRAG_CLASS_AUDIO | DRAG_CLASS_PICTURE);
  EXPECT_TRUE(TypeAcceptsPayload(tracks, DROPMASK_TRACKS));
  EXPECT_FALSE(TypeAcceptsPayload(tracks, DROPMASK_AUDIO_TRACKS));
  EXPECT_TRUE(TypeAcceptsPayload(tracks, DROPMASK_AUDIO_TRACKS | DROPMASK_DATA_TRACKS));
  tracks.Skip(1);  // only the data track remains
  EXPECT_TRUE(TypeAcceptsPayload(tracks, DROPMASK_DATA_TRACKS));

  struct KindCase {
    int kind;
    DWORD mask;
  } kinds[] = {{DRAG_KIND_DISCS, DROPMASK_DISCS},           {DRAG_KIND_PARTITIONS, DROPMASK_PARTITIONS},
               {DRAG_KIND_HFS_VOLUMES, DROPMASK_HFS_VOLUMES}, {DRAG_KIND_HFS_ENTRIES, DROPMASK_HFS_ENTRIES},
               {DRAG_KIND_TEXTS, DROPMASK_TEXTS}};
  for (const KindCase& k : kinds) {
    CDragInfo d;
    ASSERT_TRUE(d.Create(1, k.kind));
    EXPECT_TRUE(TypeAcceptsPayload(d, k.mask)) << k.kind;
    // With every bit set except its own the kind is still refused, so no other bit can stand in
    // for it.
    EXPECT_FALSE(TypeAcceptsPayload(d, 0xFFFFFFFFu & ~k.mask)) << k.kind;
  }
  CDragInfo empty;
  // A payload with no items is refused even by a mask with all bits set.
  EXPECT_FALSE(TypeAcceptsPayload(empty, 0xFFFFFFFFu));
}

TEST(DragInfo, SkipMovesGettersAndAcceptance) {
  CDragInfo d;
  FillFiles(d, {Record("a.txt"), Record("/media/cd", FILE_ATTRIBUTE_DIRECTORY)});
  EXPECT_FALSE(TypeAcceptsPayload(d, DROPMASK_DRIVE));
  d.Skip(1);
  WIN32_FIND_DATA got;
  // Index 0 now means the second record, and index 1 would be the third of two, so it fails.
  ASSERT_TRUE(d.GetFile(got, 0));
  EXPECT_STREQ(got.cFileName, "/media/cd");
  EXPECT_FALSE(d.GetFile(got, 1));
  EXPECT_EQ(d.Remaining(), 1u);
  EXPECT_TRUE(TypeAcceptsPayload(d, DROPMASK_DRIVE));  // one item remains, a drive root
  d.Skip(1);
  // Both items are skipped, which is refused just like a payload that was never filled.
  EXPECT_FALSE(TypeAcceptsPayload(d, 0xFFFFFFFFu));
}

TEST(DragInfo, IndexAndKindChecks) {
  CDragInfo d;
  // A count of zero fails and leaves the kind at NONE, so the setters that follow have nothing to
  // write to.
  EXPECT_FALSE(d.Create(0, DRAG_KIND_FILES));
  EXPECT_EQ(d.Kind(), DRAG_KIND_NONE);
  WIN32_FIND_DATA rec = Record("a.txt");
  EXPECT_FALSE(d.SetFile(rec, 0));  // empty payload

  ASSERT_TRUE(d.Create(2, DRAG_KIND_PARTITIONS));
  // Each setter checks the kind: a partition payload takes neither a file nor a track, even at a
  // valid index.
  EXPECT_FALSE(d.SetFile(rec, 0));
  EXPECT_FALSE(d.SetTrack({}, 0));
  const PARTITION_RECORD p{1, 0, 0, 2048, 4096, 0x83, PARTITION_TABLE_PC, {0, 0}};
  EXPECT_TRUE(d.SetPartition(p, 1));
  EXPECT_FALSE(d.SetPartition(p, 2));
  EXPECT_FALSE(d.SetPartition(p, -1));
  d.Skip(1);
  EXPECT_FALSE(d.SetPartition(p, 1));  // partitions honour the offset: 1 + 1 is out of range
  PARTITION_RECORD out{};
  ASSERT_TRUE(d.GetPartition(out, 0));
  EXPECT_EQ(out.dwStart, 2048u);
  EXPECT_EQ(out.bType, 0x83);

  ASSERT_TRUE(d.Create(1, DRAG_KIND_ENGINE_TRACKS));
  EXPECT_EQ(d.FirstItem(), 0u);  // Create starts afresh
  // An engine track wraps a plain track record together with one more value; GetTrack hands back
  // the inner record, here with target 3.
  ASSERT_TRUE(d.SetEngineTrack({{0, 3, 0, 1, 0, DRAG_CONTROL_DATA}, 1}, 0));
  DRAG_TRACK t{};
  ASSERT_TRUE(d.GetTrack(t, 0));
  EXPECT_EQ(t.dwTarget, 3u);
  EXPECT_EQ(d.Classes(), DRAG_CLASS_PICTURE);

  ASSERT_TRUE(d.Create(2, DRAG_KIND_HFS_VOLUMES));
  int object = 0;
  ASSERT_TRUE(d.SetPointer(&object, 1));
  void* back = nullptr;
  ASSERT_TRUE(d.GetPointer(back, 1));
  EXPECT_EQ(back, &object);  // pointers keep all their bits
}

TEST(DragInfo, TextsAreOwnedCopies) {
  CDragInfo d;
  d.SetOrigin("/home/u");
  ASSERT_TRUE(d.Create(2, DRAG_KIND_TEXTS));
  std::string text = "http://example.org/a";
  ASSERT_TRUE(d.SetString(text.c_str(), 0));
  // Changing the source after the call shows that the payload holds its own copy.
  text[0] = 'X';
  EXPECT_STREQ(d.GetString(0), "http://example.org/a");
  ASSERT_TRUE(d.SetString("ftp://host/b", 0));  // the first copy is freed (the leak checker sees it)
  EXPECT_STREQ(d.GetString(0), "ftp://host/b");
  EXPECT_EQ(d.GetString(1), nullptr);
  EXPECT_FALSE(d.SetValue(1234, 1));  // a text item is never a bare value
  d.Clear();
  EXPECT_EQ(d.Count(), 0u);
  EXPECT_STREQ(d.Origin(), "/home/u");  // Clear keeps the origin
  EXPECT_EQ(d.Dump(), "CDragInfo Origin = /home/u");
}

TEST(DragInfo, SetFileReadsAgainFromTheOrigin) {
  const std::string dir = MakeTempDir("origin");
  // The question mark is part of the file's real name, so the lookup must take it literally and
  // not as a wildcard.
  ASSERT_TRUE(WriteFile(dir + "/what?.wav", "12345"));
  CDragInfo d;
  d.SetOrigin(dir);
  ASSERT_TRUE(d.Create(3, DRAG_KIND_FILES));
  WIN32_FIND_DATA given = Record("what?.wav");
  // A false size of 999 against 5 bytes on disk shows which record was kept.
  given.nFileSizeLow = 999;
  ASSERT_TRUE(d.SetFile(given, 0));
  WIN32_FIND_DATA got;
  ASSERT_TRUE(d.GetFile(got, 0));
  EXPECT_EQ(FindDataSize(got), 5u);  // from disk, not from the given record
  // With an origin set, a name missing from that folder, one that climbs out of it and an absolute
  // path are all refused.
  EXPECT_FALSE(d.SetFile(Record("gone.wav"), 1));
  EXPECT_FALSE(d.SetFile(Record("../what?.wav"), 1));
  EXPECT_FALSE(d.SetFile(Record("/etc"), 1));
}

TEST(DropPayload, FileListKeepsOnlyFoundItems) {
  const std::string dir = MakeTempDir("drop");
  const std::string other = MakeTempDir("other");
  ASSERT_TRUE(WriteFile(dir + "/a*.mp3", "x"));
  ASSERT_TRUE(WriteFile(dir + "/b.txt", "xy"));
  ASSERT_TRUE(WriteFile(other + "/b.txt", "from elsewhere"));
  CDragInfo d;
  // Five paths leave two items: missing.wav does not exist, the other folder's b.txt lies outside
  // the origin, and the root does not belong among a folder's files.
  ASSERT_TRUE(BuildFileDropPayload({dir + "/missing.wav", dir + "/a*.mp3", other + "/b.txt", dir + "/b.txt", "/"},
                                   d));
  EXPECT_EQ(d.Origin(), dir);
  ASSERT_EQ(d.Count(), 2u);  // no unfilled slot is left in the payload
  WIN32_FIND_DATA got;
  ASSERT_TRUE(d.GetFile(got, 0));
  EXPECT_STREQ(got.cFileName, "a*.mp3");
  ASSERT_TRUE(d.GetFile(got, 1));
  EXPECT_STREQ(got.cFileName, "b.txt");
  // Size 2 shows that this is the b.txt of the origin folder, not the longer file of the same name
  // elsewhere.
  EXPECT_EQ(FindDataSize(got), 2u);
  EXPECT_EQ(d.Classes(), DRAG_CLASS_AUDIO | DRAG_CLASS_OTHER);

  // With the root first the list becomes a drive payload with an empty origin, and now the file is
  // the one left out.
  ASSERT_TRUE(BuildFileDropPayload({"/", dir + "/b.txt"}, d));
  EXPECT_STREQ(d.Origin(), "");
  ASSERT_EQ(d.Count(), 1u);
  EXPECT_EQ(d.Classes(), DRAG_CLASS_DRIVE);
  EXPECT_TRUE(TypeAcceptsPayload(d, DROPMASK_DRIVE));

  // The payload still holds the drive from the previous build; a failed build has to empty it.
  EXPECT_FALSE(BuildFileDropPayload({dir + "/none"}, d));
  EXPECT_EQ(d.Count(), 0u);
  EXPECT_EQ(d.Kind(), DRAG_KIND_NONE);
}

// A list from several folders: one payload per folder in the order the folders first appear, drive roots in
// one of their own, and a folder whose names are all gone makes none.
TEST(DropPayload, FileListFromSeveralFoldersMakesOnePayloadEach) {
  const std::string dir = MakeTempDir("drop");
  const std::string other = MakeTempDir("other");
  const std::string gone = MakeTempDir("gone");
  ASSERT_TRUE(WriteFile(dir + "/a.txt", "a"));
  ASSERT_TRUE(WriteFile(dir + "/c.txt", "c"));
  ASSERT_TRUE(WriteFile(other + "/b.txt", "b"));
  // c.txt comes last in the list but joins a.txt, because its folder already has a payload. Five
  // paths thus give three payloads: two folders and the root.
  const DropPayloads payloads =
      BuildFileDropPayloads({dir + "/a.txt", other + "/b.txt", "/", gone + "/none", dir + "/c.txt"});
  ASSERT_EQ(payloads.size(), 3u);
  const auto names = [](const CDragInfo& d) {
    std::vector<std::string> out;
    WIN32_FIND_DATA got;
    for (UINT i = 0; i < d.Count(); ++i)
      if (d.GetFile(got, int(i))) out.push_back(got.cFileName);
    return out;
  };
  EXPECT_EQ(payloads[0]->Origin(), dir);
  EXPECT_EQ(names(*payloads[0]), (std::vector<std::string>{"a.txt", "c.txt"}));
  EXPECT_EQ(payloads[1]->Origin(), other);
  EXPECT_EQ(names(*payloads[1]), (std::vector<std::string>{"b.txt"}));
  EXPECT_STREQ(payloads[2]->Origin(), "");
  EXPECT_EQ(payloads[2]->Classes(), DRAG_CLASS_DRIVE);
  EXPECT_TRUE(BuildFileDropPayloads({gone + "/none"}).empty());
}

// An address needs one of the schemes http, https, ftp or file, in any letter case, then two
// slashes with something after them, and no blank inside.
TEST(DropPayload, OnlyAddressesMakeTextPayloads) {
  struct Case {
    const char* text;
    BOOL address;
  } cases[] = {
      {"  http://example.org/x \n", TRUE}, {"HTTPS://example.org", TRUE}, {"ftp://ftp.example.org/pub", TRUE},
      {"file:///home/u/a.mp3", TRUE},     {"mailto:someone@example.org", FALSE}, {"just words", FALSE},
      {"http://", FALSE},                 {"http:example.org", FALSE},  {"http://exa mple.org", FALSE},
      {"gopher://example.org", FALSE},    {"", FALSE},
  };
  for (const Case& c : cases) {
    CDragInfo d;
    EXPECT_EQ(BuildTextDropPayload(c.text, d), c.address) << c.text;
    // Refused text leaves the payload without items.
    EXPECT_EQ(d.Count(), c.address ? 1u : 0u) << c.text;
  }
  CDragInfo d;
  ASSERT_TRUE(BuildTextDropPayload("  http://example.org/x \n", d));
  // Blanks and line ends around the address are trimmed before it is stored.
  EXPECT_STREQ(d.GetString(0), "http://example.org/x");
  EXPECT_EQ(d.Kind(), DRAG_KIND_TEXTS);
}

}  // namespace
