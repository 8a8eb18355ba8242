// The data-disc job's set-up, track record, build steps and queries.
#include <sys/stat.h>

#include <cctype>

#include "FSysFixture.h"
#include "HostCallbacks.h"
#include "IsoHostCallbacks.h"
#include "SettingsStore.h"
#include "AppState.h"
#include "TempFiles.h"
#include "TessaroDoc.h"
#include "registry.h"
#include "WriteJob.h"
#include "receng.h"

namespace {

TEST(FSysJob, SpeedFactors) {
  struct Case {
    int speed;
    DWORD flags;
    int factor;
  } cases[] = {{1, 0, 1}, {2, 0, 2}, {4, 0, 3}, {8, 0, 4}, {0x10, 0, 6}, {0x20, 0, 8},
               {int(0x80000000u), 0, 60}, {3, 0, 1}, {0, 0, 1}, {-1, 0, 1}, {0x10, 0x80, 0}};
  for (const Case& c : cases) EXPECT_EQ(CCDJobFSys::SpeedFactor(c.speed, c.flags), c.factor) << c.speed;
}

TEST(FSysJob, MadeByTheJobFactoryFromEachDataDiscType) {
  SetResourceLanguage("en");
  AppSettingKeys();
  GetAppState().startingUp = false;
  RegisterFSysJobMaker();
  struct Case {
    const char* id;
    WORD code;
  } cases[] = {{"ISO9660", 1}, {"ISO9660MS", 17}, {"ISOUDF", 21}, {"HYBRID", 8}, {"BOOT", 12}, {"VLLAP", 22}};
  for (const Case& c : cases) {
    CTessaroDoc doc;
    CCDJob* job = CreateJob(FindProjectType(c.id), nullptr, nullptr, -1, 0, FALSE, JOBMODE_NEW);
    ASSERT_NE(job, nullptr) << c.id;
    EXPECT_STREQ(job->GetRuntimeClassName(), "CCDJobFSys");
    EXPECT_EQ(job, GetCurrentFSysJob());
    EXPECT_EQ(job->m_wTypeCode, c.code) << c.id;
    EXPECT_TRUE(static_cast<CCDJobFSys*>(job)->IsEmpty());
  }
  EXPECT_EQ(GetCurrentFSysJob(), nullptr);  // the document deleted its job
  GetAppSettings().m_generateUdf = FALSE;
  IsoFmtReset();
}

TEST_F(FSysJobTest, EmptyProjectMakesNoTrack) {
  ScopedScriptedMessages messages;
  EXPECT_TRUE(job->IsEmpty());
  EXPECT_EQ(job->PrepareBuild(0), 3u);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "The CD-ROM file system definition is empty.");
  ZEB_TRACKINFO track{};
  EXPECT_EQ(job->GetTracks(&track, 1), 0);
  EXPECT_EQ(track.dwFlags & TF_COLOR_MASK, DWORD(TF_RED));
  EXPECT_EQ(job->Build(nullptr, 0, base.c_str(), nullptr, 0), 0);
}

TEST_F(FSysJobTest, TrackRecordAfterBuild) {
  ASSERT_TRUE(testsupport::WriteFile(base + "/one.txt", "one"));
  FsFindData find;
  ASSERT_TRUE(FsFindDataFromPath(base + "/one.txt", find));
  WORD status = 0;
  ASSERT_NE(job->GetRoot()->AddFromSource(&find, base.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, &status, nullptr,
                                          nullptr, FALSE, nullptr),
            nullptr);
  EXPECT_EQ(job->PrepareBuild(0), 0u);
  ASSERT_EQ(job->Build(nullptr, 0, base.c_str(), nullptr, 0), 1);
  ZEB_TRACKINFO track{};
  ASSERT_EQ(job->GetTracks(&track, 1), 1);
  EXPECT_EQ(track.wTrackMode, TM_CDROM);
  EXPECT_EQ(track.dwFlags, DWORD(0x08420000 | TF_WRPOS | TF_OTF | TF_ENDS_IN_RUNOUT));
  EXPECT_STREQ(track.szSourceFile, job->m_szIndexFile.c_str());
  // A small volume gets 300 blocks of run-out.
  VOLREC* v = GetFSysVolume();
  ASSERT_NE(v, nullptr);
  EXPECT_LT(v->endBlock - v->sessionStart, 150u);
  EXPECT_EQ(track.dwLength, v->endBlock - v->sessionStart + 300);
  ASSERT_NE(track.pOptions, nullptr);
  EXPECT_EQ(track.pOptions->dwKind, DWORD(TOK_NAME));
  EXPECT_STREQ(GetTrackOptionName(track.pOptions), "ISO 9660 [TESTVOL] / Joliet [Test Volume]");
  EXPECT_EQ(track.pOptions->pNext->dwKind, DWORD(TOK_WRITE_SETTINGS));
  EXPECT_EQ(track.pOptions->pNext->write.dwSettings, 6u);
  // Discard removes both files, and their records with them: a long run's list does not grow by two a build.
  const std::string index = job->m_szIndexFile, image = job->m_szImageFile;
  EXPECT_EQ(access(index.c_str(), F_OK), 0);
  auto recorded = [](const std::string& name) {
    for (const std::string& value : registry::ValueNames(HKEY_CURRENT_USER, kTempFilesKey))
      if (value == name) return true;
    return false;
  };
  EXPECT_TRUE(recorded(index));
  job->Discard();
  EXPECT_NE(access(index.c_str(), F_OK), 0);
  EXPECT_NE(access(image.c_str(), F_OK), 0);
  EXPECT_FALSE(recorded(index));
  EXPECT_FALSE(recorded(image));
  EXPECT_EQ(job->m_szIndexFile[0], 0);
}

TEST_F(FSysJobTest, ProgressCancelStopsTheBuild) {
  ASSERT_TRUE(testsupport::WriteFile(base + "/one.txt", "one"));
  FsFindData find;
  ASSERT_TRUE(FsFindDataFromPath(base + "/one.txt", find));
  ASSERT_NE(job->GetRoot()->AddFromSource(&find, base.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, nullptr, nullptr,
                                          nullptr, FALSE, nullptr),
            nullptr);
  ScopedScriptedMessages messages;
  // Cancel before formatting, and cancel while the volume is written: no files stay behind.
  FSysProgressProc cancelAtOnce = [](int, const char*, int, int) { return 0; };
  FSysProgressProc cancelWhileWriting = [](int, const char* text, int, int) { return text ? 1 : 0; };
  for (FSysProgressProc p : {cancelAtOnce, cancelWhileWriting}) {
    EXPECT_EQ(job->Build(nullptr, 0, base.c_str(), reinterpret_cast<void*>(p), 0), kBuildCancelled)
        << "a cancel, not a failed build";
    EXPECT_EQ(job->m_szIndexFile[0], 0);
    EXPECT_EQ(job->m_szImageFile[0], 0);
    EXPECT_EQ(Capture({"find", base, "-name", "Q9*"}), "");
  }
}

// Build flag 0x08 reads the disc in the recorder: a non-empty disc is written after its last session once
// the user agrees; a disc that is not the one a session was imported from is refused.
TEST_F(FSysJobTest, DiscInformationDecidesTheSessionStart) {
  ASSERT_TRUE(testsupport::WriteFile(base + "/one.txt", "one"));
  FsFindData find;
  ASSERT_TRUE(FsFindDataFromPath(base + "/one.txt", find));
  ASSERT_NE(job->GetRoot()->AddFromSource(&find, base.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, nullptr, nullptr,
                                          nullptr, FALSE, nullptr),
            nullptr);
  static _DISC_EX disc{};
  disc.leadOut = 359849;
  disc.nextWritable = 11400;
  GetHostServices().getDiscInfo = [](void** out) {
    *out = &disc;
    return DWORD(0);
  };
  struct Case {
    BOOL imported;
    DWORD sessionStart;
    int answer;
    int result;
    const char* asked;
    DWORD start;
  } cases[] = {
      {FALSE, 0, IDNO, 0, "You are adding data to a non-empty disc.", 0},
      {FALSE, 0, IDYES, 1, "You are adding data to a non-empty disc.", 11400},
      {TRUE, 5000, 0, 0, "Medium changed.", 5000},
      {TRUE, 11400, 0, 1, nullptr, 11400},
  };
  for (const Case& c : cases) {
    ScopedScriptedMessages messages;
    if (c.answer) messages.Answer(c.answer);
    job->m_bImportedSession = c.imported;
    job->m_dwSessionStart = c.sessionStart;
    EXPECT_EQ(job->Build(nullptr, 0, base.c_str(), nullptr, FSB_ASK_DISC_INFO), c.result);
    if (c.asked) {
      ASSERT_EQ(messages.Shown().size(), 1u);
      EXPECT_EQ(messages.Shown()[0].text.rfind(c.asked, 0), 0u) << messages.Shown()[0].text;
    } else {
      EXPECT_TRUE(messages.Shown().empty());
    }
    EXPECT_EQ(job->m_dwSessionStart, c.start);
    if (c.result) {
      EXPECT_EQ(GetFSysVolume()->sessionStart, c.start);
      ZEB_TRACKINFO track{};
      job->GetTracks(&track, 1);
      EXPECT_EQ(track.wTrackMode, c.imported ? TM_CDXA : TM_CDROM);
      if (c.imported) {
        ASSERT_EQ(track.pOptions->dwKind, DWORD(TOK_WRITE_POSITION));
        EXPECT_EQ(track.pOptions->position.dwPosition, 11400u);
      }
      job->Discard();
    }
  }
  GetHostServices().getDiscInfo = nullptr;
}

TEST_F(FSysJobTest, InitSetsTypeCodesAndUdfSetting) {
  struct Case {
    const char* id;
    WORD code;
    int startAction;
    BOOL udf;
    BOOL spanning;
  } cases[] = {{"ISO9660", 1, FSA_NONE, FALSE, FALSE}, {"ISO9660MS", 17, FSA_IMPORT_SESSION, FALSE, FALSE},
               {"ISOUDF", 21, FSA_NONE, TRUE, FALSE},   {"HYBRID", 8, FSA_NONE, FALSE, FALSE},
               {"BOOT", 12, FSA_BOOT_SETUP, FALSE, FALSE}, {"VLLAP", 22, FSA_NONE, FALSE, TRUE}};
  for (const Case& c : cases) {
    job->m_bSpanning = FALSE;
    job->Init(nullptr, nullptr, FindProjectType(c.id), JOBMODE_NEW);
    EXPECT_EQ(job->m_wTypeCode, c.code) << c.id;
    EXPECT_EQ(job->m_nStartAction, c.startAction) << c.id;
    EXPECT_EQ(GetAppSettings().m_generateUdf, c.udf) << c.id;
    EXPECT_EQ(job->m_bSpanning, c.spanning) << c.id;
  }
}

TEST_F(FSysJobTest, EmptyVolumeIdTakesDateAndTime) {
  GetAppSettings().m_isoPvd.volumeId.clear();
  job->New();
  const CString label = GetIsoVolumeLabel(FALSE);
  ASSERT_EQ(label.size(), 10u) << label;
  EXPECT_TRUE(std::all_of(label.begin(), label.end(), [](char c) { return std::isdigit(uint8_t(c)); }));
  EXPECT_STREQ(GetIsoVolumeLabel(TRUE), "Test Volume");
  EXPECT_TRUE(job->IsEmpty());
  EXPECT_EQ(job->m_dwSize, kFSysDefaultBlocks);
}

TEST_F(FSysJobTest, FastWindowSettings) {
  VOLREC* v = GetFSysVolume();
  ASSERT_NE(v, nullptr);
  job->SetupFastWindow(0);
  EXPECT_EQ(v->fastWindow, 0x7FFFFFFF);
  WriteSettingInt("ISO9660", "Fast Window", 1000);
  job->SetupFastWindow(6);  // no "Fast Max File": unlimited
  EXPECT_EQ(v->fastWindow, 0x7FFFFFFF);
  WriteSettingInt("ISO9660", "Fast Window 6", 500);
  WriteSettingInt("ISO9660", "Fast Max File 6", 65536);
  job->SetupFastWindow(6);
  EXPECT_EQ(v->fastWindow, 500);
  EXPECT_EQ(v->fastMaxFile, 65536);
}

TEST_F(FSysJobTest, MarkSlowSourcesSetsAndClearsBothNodes) {
  ASSERT_TRUE(testsupport::WriteFile(base + "/one.txt", "one"));
  FsFindData find;
  ASSERT_TRUE(FsFindDataFromPath(base + "/one.txt", find));
  auto* file = static_cast<CFsFileEntry*>(job->GetRoot()->AddFromSource(
      &find, base.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, nullptr, nullptr, nullptr, FALSE, nullptr));
  ASSERT_NE(file, nullptr);
  file->GetIsoNode()->flags |= FTE_SLOWSOURCE;
  file->GetJolietNode()->flags |= FTE_SLOWSOURCE;
  job->MarkSlowSources(FALSE);
  EXPECT_EQ(file->GetIsoNode()->flags & FTE_SLOWSOURCE, 0u);
  EXPECT_EQ(file->GetJolietNode()->flags & FTE_SLOWSOURCE, 0u);
}

TEST_F(FSysJobTest, IterateFilesWalksDepthFirst) {
  CFsDirEntry* root = job->GetRoot();
  auto* a = new CFsDirEntry(root, "A", "A");
  auto* b = new CFsDirEntry(a, "B", "B");
  auto* c = new CFsDirEntry(root, "C", "C");
  auto add = [](CFsDirEntry* d, const char* name) {
    FsFindData f;
    f.longName = name;
    auto* e = new CFsFileEntry(f, "/src", d, 3);
    d->AddFile(e, FALSE);
  };
  add(root, "r.txt");
  add(a, "a.txt");
  add(b, "b.txt");
  add(c, "c.txt");
  std::string walk;
  CFsDirEntry* folder = root;
  CFsEntry* file = nullptr;
  job->IterateFiles(&folder, &file, 0, FALSE);
  while (job->IterateFiles(&folder, &file, 0, TRUE))
    walk += file ? file->GetJolietName() + " " : "[" + folder->GetJolietName() + "] ";
  // Subfolders are kept with the newest first.
  EXPECT_EQ(walk, "r.txt [C] c.txt [A] a.txt [B] b.txt ");
  (void)b;
}

}  // namespace

// A "Temporary Files" folder of any path length holds the build's image and index, and the track streams from
// them: a path longer than a track record or the index header can hold is no limit.
TEST_F(FSysJobTest, BuildInATemporaryFolderOfAnyPathLength) {
  if (access("/usr/bin/isoinfo", X_OK) != 0) GTEST_SKIP() << "isoinfo absent";
  std::string deep = base;
  for (int level = 0; level < 6; ++level) {
    deep += "/";
    for (int i = 0; i < 20; ++i) deep += "\xE6\xB7\xB1";  // 深
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  }
  ASSERT_GT(deep.size(), 300u);
  ASSERT_TRUE(testsupport::WriteFile(base + "/one.txt", "one file\n"));
  FsFindData find;
  ASSERT_TRUE(FsFindDataFromPath(base + "/one.txt", find));
  WORD status = 0;
  ASSERT_NE(job->GetRoot()->AddFromSource(&find, base.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, &status, nullptr,
                                          nullptr, FALSE, nullptr),
            nullptr);
  ASSERT_EQ(job->Build(nullptr, 0, deep.c_str(), nullptr, 0), 1);
  EXPECT_EQ(job->m_szIndexFile.rfind(deep, 0), 0u) << job->m_szIndexFile;
  ZEB_TRACKINFO track{};
  ASSERT_EQ(job->GetTracks(&track, 1), 1);
  const std::string iso = base + "/deep.iso";
  ASSERT_EQ(Stream(job, iso, uint64_t(track.dwLength) * 2048), uint64_t(track.dwLength) * 2048);
  EXPECT_EQ(Capture({"isoinfo", "-J", "-i", iso, "-x", "/one.txt;1"}), "one file\n");
}
