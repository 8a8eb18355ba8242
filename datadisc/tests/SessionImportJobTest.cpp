// The data-disc job importing the session of the disc in a simulated recorder: where the new session goes,
// one disc per project, closed discs, the recorder let go, the script's IMPORT line, and the project read
// back over the imported session.
#include <sys/time.h>
#include <unistd.h>

#include <ctime>
#include <memory>

#include "DragInfo.h"
#include "FSysFixture.h"
#include "IsoScript.h"
#include "OutsideTools.h"
#include "SessionImportDrop.h"
#include "SessionImportJob.h"
#include "SimRecorder.h"
#include "SimulatedDisc.h"

namespace {

class SessionImportJobTest : public FSysJobTest {
 protected:
  void TearDown() override {
    SetImportOrCopyPromptHandler({});
    SetMountedDriveLookup({});
    RemoveSimulatedRecorders();
    FSysJobTest::TearDown();
  }

  void InsertDisc(const std::string& image, bool finalized) {
    InsertImageDisc(base + "/" + std::to_string(++discs) + ".disc", image, finalized);
  }

  std::string Image() {
    if (image.empty()) {
      EXPECT_EQ(Capture({"mkdir", "-p", base + "/src/Sub"}), "");
      testsupport::WriteFile(base + "/src/old.txt", "old\n");
      testsupport::WriteFile(base + "/src/Sub/deep.txt", "deep\n");
      int status = 0;
      Capture({"genisoimage", "-quiet", "-J", "-V", "OLDDISC", "-o", base + "/old.iso", base + "/src"}, &status);
      EXPECT_EQ(status, 0);
      image = testsupport::ReadFile(base + "/old.iso");
    }
    return image;
  }

  // The project's first session, written by our own formatter onto an open disc in the recorder: the folder
  // "first" with a file, an empty file (its ISO and Joliet records do not pair up on import) and a subfolder.
  void WriteFirstSession() {
    EXPECT_EQ(Capture({"mkdir", "-p", base + "/first/Sub"}), "");
    testsupport::WriteFile(base + "/first/kept.txt", "kept\n");
    testsupport::WriteFile(base + "/first/changed.txt", "before\n");
    testsupport::WriteFile(base + "/first/Sub/empty", "");
    AddFolder("first");
    InsertImageDisc(base + "/first.disc", testsupport::ReadFile(BuildAndStream()), false);
    messages.Clear();
  }

  // The previous-session files of that name in the folder of that path.
  size_t PrevSessionFiles(const char* folder, const char* name) {
    CFsDirEntry* dir = job->GetRoot()->FindFolderByPath(folder, TRUE);
    size_t found = 0;
    if (!dir) return found;
    for (CFsFileEntry* f : dir->GetFiles())
      if (f->TestFlags(FSE_PREVSESSION) && f->GetJolietName() == name) ++found;
    return found;
  }

  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const MessageRequest& m : messages.Shown()) texts.push_back(m.text);
    return texts;
  }

  ScopedScriptedMessages messages;
  std::string image;
  int discs = 0;
};

TEST_F(SessionImportJobTest, OpenDiscIsImportedAndTheNewSessionFollowsIt) {
  TESSARO_REQUIRE_TOOL("genisoimage");
  InsertDisc(Image(), false);
  GetAppSettings().m_generateJoliet = FALSE;
  int joliet = 1;
  ASSERT_TRUE(ImportSession(*job, nullptr, nullptr, nullptr, &joliet, TRUE)) << ::testing::PrintToString(Texts());
  EXPECT_EQ(joliet, 1);
  EXPECT_TRUE(GetAppSettings().m_generateJoliet);  // the disc has a Joliet tree
  EXPECT_TRUE(job->m_bImportedSession);
  const LONG blocks = LONG(Image().size() / 2048);
  EXPECT_EQ(job->m_dwSessionStart, DWORD(blocks + simrec::kFirstSessionGap));
  EXPECT_EQ(GetSelectedRecorder(), nullptr);
  EXPECT_STREQ(GetFSysVolume()->volumeId, "OLDDISC");
  CFsFileEntry* old = job->GetRoot()->FindFile("old.txt", TRUE, -1, FALSE);
  ASSERT_NE(old, nullptr);
  EXPECT_TRUE(old->TestFlags(FSE_PREVSESSION));
  EXPECT_FALSE(job->CanImportSession());  // one import a project, unless "Import Always"

  // Another disc with another next writable address is refused, and nothing changes.
  InsertDisc(Image() + std::string(20 * 2048, '\0'), false);
  EXPECT_FALSE(ImportSession(*job, nullptr, nullptr, nullptr, &joliet, TRUE));
  EXPECT_EQ(Texts().back(), "Cannot import from two different discs.");
  EXPECT_EQ(job->m_dwSessionStart, DWORD(blocks + simrec::kFirstSessionGap));
  EXPECT_EQ(GetSelectedRecorder(), nullptr);
}

TEST_F(SessionImportJobTest, ClosedDiscIsNotImported) {
  TESSARO_REQUIRE_TOOL("genisoimage");
  InsertDisc(Image(), true);
  new CFsDirEntry(job->GetRoot(), "MINE", "Mine");
  int joliet = 1;
  EXPECT_FALSE(ImportSession(*job, nullptr, nullptr, nullptr, &joliet, TRUE));
  EXPECT_FALSE(Texts().empty());  // the disc step names why the disc does not do
  EXPECT_FALSE(job->m_bImportedSession);
  EXPECT_NE(job->GetRoot()->FindSubdir("MINE", FALSE), nullptr);
  EXPECT_EQ(job->GetRoot()->GetFiles().size(), 0u);
  EXPECT_EQ(GetSelectedRecorder(), nullptr);
}

TEST_F(SessionImportJobTest, ScriptImportJoinsTheLinesAroundIt) {
  TESSARO_REQUIRE_TOOL("genisoimage");
  InsertDisc(Image(), false);
  const std::string mine = base + "/mine.txt";
  const std::string mine2 = base + "/mine2.txt";
  testsupport::WriteFile(mine, "mine\n");
  testsupport::WriteFile(mine2, "mine too\n");
  const std::string project = base + "/p.cpj";
  testsupport::WriteFile(project, "[ISO9660]\nROOT\nFILE \"before.txt\" \"" + mine + "\"\nIMPORT \nFILE \"after.txt\" \"" +
                                      mine2 + "\"\n");
  ASSERT_TRUE(job->Load(project.c_str(), 0));
  CFsDirEntry* root = job->GetRoot();
  EXPECT_NE(root->FindFile("before.txt", TRUE, -1, FALSE), nullptr);
  EXPECT_NE(root->FindFile("after.txt", TRUE, -1, FALSE), nullptr) << ::testing::PrintToString(Texts());
  EXPECT_NE(root->FindFile("old.txt", TRUE, -1, FALSE), nullptr);
  EXPECT_TRUE(job->m_bImportedSession);

  // A failed IMPORT in the middle of a load leaves the lines before it in place.
  job->New();
  job->m_bImportedSession = FALSE;
  InsertDisc(Image(), true);
  ASSERT_TRUE(job->Load(project.c_str(), 0));
  EXPECT_NE(job->GetRoot()->FindFile("before.txt", TRUE, -1, FALSE), nullptr);
  EXPECT_NE(job->GetRoot()->FindFile("after.txt", TRUE, -1, FALSE), nullptr);
  EXPECT_EQ(job->GetRoot()->FindFile("old.txt", TRUE, -1, FALSE), nullptr);
}

TEST_F(SessionImportJobTest, EditorCommandKeepsTheProjectAndAddsTheSession) {
  TESSARO_REQUIRE_TOOL("genisoimage");
  InsertDisc(Image(), false);
  const std::string mine = base + "/mine.txt";
  testsupport::WriteFile(mine, "mine\n");
  FsFindData find;
  ASSERT_TRUE(FsFindDataFromPath(mine, find));
  CFsDirEntry* root = job->GetRoot();
  root->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
  ASSERT_NE(root->AddFromSource(&find, base.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, nullptr, nullptr, nullptr, FALSE,
                                nullptr),
            nullptr);
  ASSERT_TRUE(ImportSessionCommand(*job));
  EXPECT_NE(job->GetRoot()->FindFile("mine.txt", TRUE, -1, FALSE), nullptr);
  EXPECT_NE(job->GetRoot()->FindFile("old.txt", TRUE, -1, FALSE), nullptr);
  EXPECT_TRUE(job->m_bImportedSession);

  // With "Import Always" a failed second import leaves the project as it was, the first session included:
  // a closed disc, and an open one of the same size whose descriptor is damaged.
  GetAppSettings().m_importAlways = TRUE;
  const std::unique_ptr<void, void (*)(void*)> importAlwaysOff(this, [](void*) {
    GetAppSettings().m_importAlways = FALSE;
  });
  const DWORD start = job->m_dwSessionStart;
  std::string damaged = Image();
  damaged[16 * 2048 + 1] = 'X';
  for (bool finalized : {true, false}) {
    SCOPED_TRACE(finalized ? "closed" : "damaged");
    InsertDisc(finalized ? Image() : damaged, finalized);
    EXPECT_FALSE(ImportSessionCommand(*job));
    EXPECT_NE(job->GetRoot()->FindFile("mine.txt", TRUE, -1, FALSE), nullptr);
    CFsFileEntry* old = job->GetRoot()->FindFile("old.txt", TRUE, -1, FALSE);
    ASSERT_NE(old, nullptr);
    EXPECT_TRUE(old->TestFlags(FSE_PREVSESSION));
    EXPECT_NE(job->GetRoot()->FindSubdir("SUB", FALSE), nullptr);
    EXPECT_TRUE(job->m_bImportedSession);
    EXPECT_EQ(job->m_dwSessionStart, start);
    EXPECT_EQ(GetSelectedRecorder(), nullptr);
  }
  // The same disc again renews the session once, beside the project's own files.
  InsertDisc(Image(), false);
  ASSERT_TRUE(ImportSessionCommand(*job)) << ::testing::PrintToString(Texts());
  EXPECT_NE(job->GetRoot()->FindFile("mine.txt", TRUE, -1, FALSE), nullptr);
  size_t olds = 0;
  for (CFsFileEntry* f : job->GetRoot()->GetFiles()) olds += f->TestFlags(FSE_PREVSESSION) ? 1 : 0;
  EXPECT_EQ(olds, 1u);
}

// The project's own files that its first session wrote come back from the disc; reading the project over
// the imported session keeps them where they are, without a word: no error log, no entry twice. A file
// changed since then is the project's again.
TEST_F(SessionImportJobTest, ProjectFilesOnTheDiscMergeQuietlyWithTheImport) {
  WriteFirstSession();
  const timeval later[2] = {{std::time(nullptr) + 3600, 0}, {std::time(nullptr) + 3600, 0}};
  testsupport::WriteFile(base + "/first/changed.txt", "after\n");
  ASSERT_EQ(utimes((base + "/first/changed.txt").c_str(), later), 0);
  EXPECT_EQ(Capture({"mkdir", "-p", base + "/second"}), "");
  testsupport::WriteFile(base + "/second/new.txt", "new\n");
  AddFolder("second");
  ASSERT_EQ(GetAppSettings().m_multisessionFileHandling, 1);  // replace a file only with a newer one

  ASSERT_TRUE(ImportSessionCommand(*job));
  EXPECT_TRUE(messages.Shown().empty()) << ::testing::PrintToString(Texts());
  EXPECT_EQ(PrevSessionFiles("first", "kept.txt"), 1u);
  EXPECT_EQ(job->GetRoot()->FindFolderByPath("first", TRUE)->GetFiles().size(), 2u);
  CFsFileEntry* changed = job->GetRoot()->FindFileByPath("first/changed.txt", TRUE);
  ASSERT_NE(changed, nullptr);
  EXPECT_FALSE(changed->TestFlags(FSE_PREVSESSION));
  EXPECT_EQ(job->GetRoot()->FindFolderByPath("first/Sub", TRUE)->GetFiles().size(), 2u);  // ISO and Joliet side
  CFsFileEntry* added = job->GetRoot()->FindFileByPath("second/new.txt", TRUE);
  ASSERT_NE(added, nullptr);
  EXPECT_FALSE(added->TestFlags(FSE_PREVSESSION));
}

// A script line after IMPORT that names files the session holds: DIR adds nothing new, and the load goes
// on past it.
TEST_F(SessionImportJobTest, ScriptDirOfFilesOnTheDiscGoesOn) {
  WriteFirstSession();
  job->New();
  const std::string mine = base + "/mine.txt";
  testsupport::WriteFile(mine, "mine\n");
  const std::string project = base + "/p.cpj";
  testsupport::WriteFile(project, "[ISO9660]\nROOT\nIMPORT \nSTART \"first\"\nDIR \"" + base +
                                      "/first/*.txt\"\nFILE \"mine.txt\" \"" + mine + "\"\n");
  ASSERT_TRUE(job->Load(project.c_str(), 0));
  EXPECT_TRUE(messages.Shown().empty()) << ::testing::PrintToString(Texts());
  EXPECT_EQ(PrevSessionFiles("first", "kept.txt"), 1u);
  EXPECT_NE(job->GetRoot()->FindFileByPath("first/mine.txt", TRUE), nullptr);
}

// A data track of the recorder's disc dropped on the project imports its session.
TEST_F(SessionImportJobTest, DroppedDataTrackImportsItsSession) {
  TESSARO_REQUIRE_TOOL("genisoimage");
  InsertDisc(Image(), false);
  CDragInfo drag;
  ASSERT_TRUE(drag.Create(1, DRAG_KIND_ENGINE_TRACKS));
  DRAG_ENGINE_TRACK track{};
  track.track.dwTrack = 1;
  track.track.dwControl = DRAG_CONTROL_DATA;
  ASSERT_TRUE(drag.SetEngineTrack(track, 0));
  EXPECT_FALSE(job->CheckDrop(&drag, 0, 0, 1003));  // a track without an ISO 9660 file system
  track.bIsoFileSystem = 1;
  ASSERT_TRUE(drag.SetEngineTrack(track, 0));
  EXPECT_TRUE(job->CheckDrop(&drag, 0, 0, 1003));
  ASSERT_TRUE(job->DoDrop(&drag, 0, 0, 1003)) << ::testing::PrintToString(Texts());
  EXPECT_TRUE(job->m_bImportedSession);
  EXPECT_NE(job->GetRoot()->FindFile("old.txt", TRUE, -1, FALSE), nullptr);
  EXPECT_FALSE(job->CheckDrop(&drag, 0, 0, 1003));  // one session a project
  EXPECT_EQ(GetSelectedRecorder(), nullptr);
}

// A disc whose Joliet tree holds two folders that differ only in case (as outside tools write them) is
// written again as it is; a new folder whose Joliet name differs from theirs only in case cannot be laid out,
// and the build names it and the rule and leaves the conflicts for the editor to walk.
TEST_F(SessionImportJobTest, RefusedLayoutNamesTheEntriesAndTheRule) {
  TESSARO_REQUIRE_TOOL("genisoimage");
  EXPECT_EQ(Capture({"mkdir", "-p", base + "/twins/DOCS", base + "/twins/Docs"}), "");
  testsupport::WriteFile(base + "/twins/DOCS/a.txt", "a\n");
  testsupport::WriteFile(base + "/twins/Docs/b.txt", "b\n");
  int status = 0;
  const std::string log =
      Capture({"genisoimage", "-quiet", "-J", "-o", base + "/twins.iso", base + "/twins"}, &status);
  ASSERT_EQ(status, 0) << log;
  InsertDisc(testsupport::ReadFile(base + "/twins.iso"), false);
  int joliet = 1;
  ASSERT_TRUE(ImportSession(*job, nullptr, nullptr, nullptr, &joliet, TRUE)) << ::testing::PrintToString(Texts());
  messages.Clear();
  EXPECT_EQ(job->Build(nullptr, 0, base.c_str(), nullptr, 0), 1) << ::testing::PrintToString(Texts());
  // A name the adding code would have asked about, set as a stored project can set it.
  CFsEntry* fresh = job->GetRoot()->AddFromSource(nullptr, nullptr, FSA_ISO | FSA_JOLIET, nullptr, "NEWDOCS", "Fresh",
                                                  TRUE, nullptr);
  ASSERT_NE(fresh, nullptr);
  fresh->SetName("dOCS", TRUE);
  messages.Clear();
  EXPECT_EQ(job->Build(nullptr, 0, base.c_str(), nullptr, 0), 0);
  ASSERT_FALSE(Texts().empty());
  const std::string text = Texts().back();
  EXPECT_NE(text.find("File or directory name not unique: \\dOCS"), std::string::npos) << text;
  EXPECT_EQ(text.find("\\Docs"), std::string::npos) << text;
  EXPECT_NE(text.find("(Joliet)"), std::string::npos) << text;
  EXPECT_EQ(job->m_nStartAction, FSA_NAME_CONFLICTS);
}

// A dropped track whose disc cannot be read any more (the medium was taken out) names the drive's reason.
TEST_F(SessionImportJobTest, DroppedTrackOfAnEmptyDriveNamesTheReason) {
  TESSARO_REQUIRE_TOOL("genisoimage");
  InsertDisc(Image(), false);
  auto recorder = std::make_shared<simrec::SimRecorder>();
  std::string error;
  ASSERT_TRUE(recorder->Load(base + "/1.disc", error)) << error;
  aspi::SetBuses({aspi::MakeSimulatedBus({recorder})});
  ForgetRecorderList();
  ASSERT_TRUE(RefreshRecorderList(TRUE));
  recorder->SetMediumPresent(false);
  CDragInfo drag;
  ASSERT_TRUE(drag.Create(1, DRAG_KIND_ENGINE_TRACKS));
  DRAG_ENGINE_TRACK track{};
  track.track.dwTrack = 1;
  track.track.dwControl = DRAG_CONTROL_DATA;
  track.bIsoFileSystem = 1;
  ASSERT_TRUE(drag.SetEngineTrack(track, 0));
  EXPECT_FALSE(job->DoDrop(&drag, 0, 0, 1003));
  ASSERT_FALSE(Texts().empty());
  EXPECT_NE(Texts().back(), "Unknown SCSI/IDE Error occured");
  EXPECT_NE(Texts().back().find("edium"), std::string::npos) << Texts().back();
  EXPECT_FALSE(job->m_bImportedSession);
  EXPECT_EQ(GetSelectedRecorder(), nullptr);
}

// The recorder's drive dropped on the project asks "Import or Copy?": Import takes the disc's session,
// Abort adds nothing and Copy goes on as a drop of files. Another drive, or a closed disc, is not asked
// about; the recorder is let go every time.
TEST_F(SessionImportJobTest, RecorderDriveDropAsksImportOrCopy) {
  TESSARO_REQUIRE_TOOL("genisoimage");
  InsertDisc(Image(), false);
  ASSERT_TRUE(SelectCurrentRecorder());
  const _q9recengdevice recorder = *GetSelectedRecorder();
  DeselectRecorder();
  const std::string mount = base + "/src";  // stands for where the recorder's disc is mounted
  SetMountedDriveLookup([&](const std::string& path, LONG& host, LONG& target, LONG& lun) {
    if (path != mount && path != "/media/other") return false;
    host = recorder.host;
    target = path == mount ? recorder.target : recorder.target + 1;
    lun = recorder.lun;
    return true;
  });
  int asked = 0, answer = IDCANCEL;
  SetImportOrCopyPromptHandler([&] {
    ++asked;
    EXPECT_EQ(GetSelectedRecorder(), nullptr);  // not held while the question is open
    return answer;
  });
  const auto drop = [&](const std::string& path) {
    CDragInfo drag;
    EXPECT_TRUE(drag.Create(1, DRAG_KIND_FILES));
    WIN32_FIND_DATA record{};
    record.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    std::snprintf(record.cFileName, sizeof record.cFileName, "%s", path.c_str());
    EXPECT_TRUE(drag.SetFile(record, 0));
    EXPECT_TRUE(drag.Classes() & DRAG_CLASS_DRIVE);
    const BOOL added = job->DoDrop(&drag, 0, 0, 1003);
    EXPECT_EQ(GetSelectedRecorder(), nullptr);
    return added;
  };
  const auto imported = [&] {
    CFsFileEntry* old = job->GetRoot()->FindFile("old.txt", TRUE, -1, FALSE);
    return job->m_bImportedSession && old && old->TestFlags(FSE_PREVSESSION);
  };

  EXPECT_FALSE(drop(mount));  // Abort
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(imported());
  EXPECT_EQ(job->GetRoot()->GetFirstSubdir(), nullptr);
  EXPECT_TRUE(job->GetRoot()->GetFiles().empty());

  answer = kImportOrCopyCopy;
  drop(mount);
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(imported());

  drop("/media/other");  // another drive: a copy without a question
  EXPECT_EQ(asked, 2);

  answer = kImportOrCopyImport;
  EXPECT_TRUE(drop(mount)) << ::testing::PrintToString(Texts());
  EXPECT_EQ(asked, 3);
  EXPECT_TRUE(imported());

  InsertDisc(Image(), true);  // closed: nothing to continue, so no question
  drop(mount);
  EXPECT_EQ(asked, 3);
}

}  // namespace
