// The document's write: what it refuses before any worker runs, and the block sizes of track files.
#include <gtest/gtest.h>

#include "MessageService.h"
#include "ResStrings.h"
#include "TessaroDoc.h"
#include "WriteJob.h"

TEST(WriteDisc, RecordingAnswersNotAvailableAndNeverSuccess) {
  SetResourceLanguage("en");
  ScopedScriptedMessages messages;
  CTessaroDoc doc;
  EXPECT_EQ(doc.WriteDisc(DISCOPT_CLSDSC | DISCOPT_DAO, 1, 1), 0);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, LoadResString(IDS_WR_RECORD_NOT_AVAILABLE));
}

TEST(WriteDisc, EmptyProjectSaysSoAndFails) {
  SetResourceLanguage("en");
  ScopedScriptedMessages messages;
  CTessaroDoc doc;
  EXPECT_EQ(doc.WriteDisc(kMakeImageFileOptions, 0, 0), 0);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "The CD-ROM file system definition is empty.");
  EXPECT_EQ(GetCurrentWrite(), nullptr);
}

TEST(WriteDisc, TrackFileBlockBytesByDataAndSubMode) {
  const struct { WORD mode; BYTE sub; DWORD bytes; } cases[] = {
      {0, 0, 2048}, {1, 0, 2056}, {2, 0, 2324}, {3, 0, 2332}, {4, 0, 2336},
      {5, 0, 2340}, {6, 0, 2352}, {9, 0, 2352}, {6, 1, 2448}, {0, 2, 2144}, {10, 1, 96}, {11, 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(TrackFileBlockBytes(c.mode, c.sub), c.bytes) << c.mode << "/" << int(c.sub);
}

TEST(WriteDisc, BuildFlagsOfTheImageCommand) {
  EXPECT_EQ(ComposeBuildFlags(kMakeImageFileOptions | DISCOPT_NOOTF, 0),
            DWORD(BUILD_ALWAYS | BUILD_IMGFILE | BUILD_FILES | BUILD_DAO));
  EXPECT_EQ(ComposeBuildFlags(DISCOPT_BUPROT, 1), DWORD(BUILD_ALWAYS | BUILD_RECORD | BUILD_BUPROT | BUILD_FINALIZE));
  EXPECT_EQ(FormatWriteText("Track %d of %s: 100%%", {"3", "x"}), "Track 3 of x: 100%");
}
