#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "AppMessages.h"
#include "AppSettings.h"
#include "AppState.h"
#include "ChildProcess.h"
#include "ChildRoles.h"
#include "DocTestJobs.h"
#include "MessageService.h"
#include "ResStrings.h"
#include "SettingsStore.h"
#include "TessaroDoc.h"
#include "TextFormat.h"
#include "ScopedEnv.h"
#include "TestEnv.h"

using namespace doctest;
using testsupport::MakeTempDir;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

class Document : public ::testing::Test {
 protected:
  void SetUp() override {
    SetResourceLanguage("en");
    GetAppState().startingUp = false;
    dir = MakeTempDir("doc");
    GetAppSettings().m_historySize = 20;
    GetAppSettings().m_historyNext = 0;
  }
  CCDJob* Make(const char* id, const char* data = "") {
    CCDJob* job = CreateJob(FindProjectType(id), nullptr, nullptr, -1, 0, TRUE, JOBMODE_NEW);
    if (job) static_cast<CTestJob*>(job)->data = data;
    return job;
  }
  // A project of several kinds of job, its track table rebuilt as the project window would.
  void BuildProject() {
    doc.m_strDescription = "Round trip";
    doc.m_pProjectType = FindProjectType("TAUDIO");
    Make("TAUDIO", "first audio");
    Make("TFSOWN", "owner");
    Make("TVIDEO", "video");
    Make("TLAST", "closing");
    Make("TAUDIO", "second audio");
    Rebuild();
  }
  void Rebuild() {
    ZEB_TRACKINFO* table = nullptr;
    doc.GetTracks(&table, FALSE, 0);
  }
  std::vector<std::string> Summary() {
    std::vector<std::string> out;
    for (CCDJob* j : doc.Jobs()) out.push_back(j->GetTypeId() + ":" + static_cast<CTestJob*>(j)->data);
    return out;
  }
  bool Shown(UINT id) {
    for (const MessageRequest& r : messages.Shown())
      if (r.text == LoadResString(id)) return true;
    return false;
  }
  // A save that could not put the file at its name says why under the path.
  bool ShownSaveFailure(const std::string& path, int error) {
    for (const MessageRequest& r : messages.Shown())
      if (r.text == LoadResString(IDS_DOC_SAVE_ERROR) + "\n\n" + path + "\n" + GetOutputErrorText(error)) return true;
    return false;
  }
  // The message names the file above its text.
  bool ShownNaming(UINT id, const std::string& path) {
    for (const MessageRequest& r : messages.Shown())
      if (r.text == path + "\n\n" + LoadResString(id)) return true;
    return false;
  }
  std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
      closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TestTypes types;
  TestHost host;
  ScopedScriptedMessages messages;
  CTessaroDoc doc;
  std::string dir;
};

TEST_F(Document, SaveOpenSaveIsByteIdentical) {
  BuildProject();
  const auto before = Summary();
  const std::string a = dir + "/a.CPJ", b = dir + "/b.CPJ";
  ASSERT_TRUE(doc.OnSaveDocument(a.c_str()));
  EXPECT_FALSE(doc.IsModified());
  const std::string text = ReadFile(a);
  EXPECT_EQ(text.rfind("[Tessaro Project]\r\nEncoding=UTF-8\r\nDescription=Round trip\r\nPlugin=TAUDIO\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("Job1=TAUDIO "), std::string::npos);
  EXPECT_NE(text.find("Track2=CD-DA Test FS Owner 00:13:25\r\n      Files: \r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("DiscType=CD Digital Audio disc\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[Tessaro Options]\r\n"), std::string::npos);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare line feed at " << i;
    }
  }
  // The data-disc job (made for the owner's file system) saves last.
  EXPECT_GT(text.rfind("[TEST 150]"), text.rfind("Data=second audio"));

  host.commands.clear();
  ASSERT_TRUE(doc.FileOpen(a.c_str()));
  EXPECT_EQ(Summary(), before);
  EXPECT_EQ(doc.GetPathName(), a);
  EXPECT_EQ(doc.m_strDescription, "Round trip");
  EXPECT_EQ(doc.m_pProjectType, FindProjectType("TAUDIO"));
  EXPECT_EQ(host.commands, std::vector<UINT>{ID_TRACK_LIST});
  EXPECT_EQ(static_cast<CTestJob*>(doc.Jobs()[0])->notifies.back(), 502);
  ASSERT_NE(GetDataDiscJob(), nullptr);
  EXPECT_EQ(static_cast<CTestJob*>(GetDataDiscJob())->loads, 1);
  Rebuild();
  ASSERT_TRUE(doc.OnSaveDocument(b.c_str()));
  EXPECT_EQ(ReadFile(b), text);
}

TEST_F(Document, ForeignFilesAreRefusedAndLeaveTheProject) {
  BuildProject();
  const std::string current = dir + "/current.CPJ";
  ASSERT_TRUE(doc.OnSaveDocument(current.c_str()));
  doc.SetPathName(current);
  const auto before = Summary();
  struct Case {
    const char* name;
    std::string bytes;
  };
  for (const Case& c : {Case{"text.CPJ", "just some text\r\nJob1=TAUDIO 1\r\n"},
                        Case{"binary.CPJ", std::string("\x00\x01\xff\xfe garbage", 12)},
                        Case{"other.CPJ", "[Other]\r\nJob1=TAUDIO 1\r\n"},
                        Case{"late.CPJ", "\r\n[Tessaro Project]\r\nDescription=x\r\n"}}) {
    messages.Clear();
    const std::string path = dir + "/" + c.name;
    ASSERT_TRUE(WriteFile(path, c.bytes));
    EXPECT_FALSE(doc.FileOpen(path.c_str())) << c.name;
    EXPECT_TRUE(ShownNaming(IDS_DOC_NOT_A_PROJECT, path)) << c.name;
    EXPECT_EQ(Summary(), before) << c.name;
    EXPECT_EQ(doc.GetPathName(), current);
  }
  // A missing file: No keeps the project.
  messages.Answer(IDNO);
  EXPECT_FALSE(doc.FileOpen((dir + "/missing.CPJ").c_str()));
  EXPECT_TRUE(ShownNaming(IDS_DOC_FILE_MISSING_CREATE, dir + "/missing.CPJ"));
  EXPECT_EQ(Summary(), before);
}

TEST_F(Document, EmptyAndFrameOnlyFilesOpenAsEmptyProjects) {
  for (const std::string& bytes : {std::string(), std::string("[tessaro project]\r\nDescription=Empty\r\n")}) {
    Make("TAUDIO");
    const std::string path = dir + "/empty.CPJ";
    ASSERT_TRUE(WriteFile(path, bytes));
    EXPECT_TRUE(doc.OnOpenDocument(path.c_str()));
    EXPECT_TRUE(doc.Jobs().empty());
    EXPECT_FALSE(doc.IsModified());
  }
  EXPECT_EQ(doc.m_strDescription, "Empty");
  // Missing file answered Yes: an empty project.
  messages.Answer(IDYES);
  Make("TAUDIO");
  EXPECT_TRUE(doc.OnOpenDocument((dir + "/none.CPJ").c_str()));
  EXPECT_TRUE(doc.Jobs().empty());
}

TEST_F(Document, AJobThatCannotLoadFailsTheOpen) {
  BuildProject();
  const std::string path = dir + "/p.CPJ";
  ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
  // The open project (another one, modified) stays as it was.
  doc.DeleteContents();
  Make("TAUDIO", "kept");
  Make("TFSOWN", "kept owner");
  doc.SetPathName(dir + "/current.CPJ");
  doc.m_strDescription = "Kept";
  const auto before = Summary();
  Specs()["TVIDEO"].loadFails = true;
  messages.Answer(IDNO);  // do not save the modified project first
  EXPECT_FALSE(doc.FileOpen(path.c_str()));
  EXPECT_FALSE(IsProjectLoading());
  EXPECT_EQ(Summary(), before);
  EXPECT_NE(GetDataDiscJob(), nullptr);
  EXPECT_EQ(doc.GetPathName(), dir + "/current.CPJ");
  EXPECT_EQ(doc.m_strDescription, "Kept");
  EXPECT_TRUE(doc.IsModified());
  // Without a project to keep, the framework leaves a new, untitled one.
  doc.DeleteContents();
  doc.SetModifiedFlag(FALSE);
  EXPECT_FALSE(doc.FileOpen(path.c_str()));
  EXPECT_TRUE(doc.Jobs().empty());
  EXPECT_EQ(doc.GetTitle(), "Untitled");
}

TEST_F(Document, FailedSaveKeepsTheOldFileAndReports) {
  BuildProject();
  const std::string path = dir + "/keep.CPJ";
  ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
  const std::string old = ReadFile(path);
  doc.m_strDescription = "changed";
  doc.SetModifiedFlag(TRUE);
  for (const char* id : {"TVIDEO", "ISO9660"}) {  // a job's section, the data-disc job's section
    messages.Clear();
    Specs()[id].saveFails = true;
    EXPECT_FALSE(doc.OnSaveDocument(path.c_str())) << id;
    Specs()[id].saveFails = false;
    EXPECT_TRUE(Shown(IDS_DOC_SAVE_ERROR)) << id;
    EXPECT_EQ(ReadFile(path), old) << id;
    EXPECT_EQ(Files(dir), std::vector<std::string>{"keep.CPJ"}) << id;
    EXPECT_TRUE(doc.IsModified());
  }
  // A folder that cannot be written.
  messages.Clear();
  EXPECT_FALSE(doc.OnSaveDocument((dir + "/nofolder/x.CPJ").c_str()));
  EXPECT_TRUE(ShownSaveFailure(dir + "/nofolder/x.CPJ", ENOENT));
}

// The project of BuildProject with the description "the new one", saved whole to args[2] for reference and
// then to args[1] by a process that ends (_exit(0)) when that save reaches stage args[0]. (Job numbers
// count per process: the reference comes from the same process.)
class SaveEndingAtAStage : public Document {
 public:
  void TestBody() override {}
  int Run(int stage, const std::string& path, const std::string& reference) {
    SetUp();
    BuildProject();
    doc.m_strDescription = "the new one";
    if (!doc.OnSaveDocument(reference.c_str())) return 2;
    CTessaroDoc::SetSaveStageHook([stage](int reached) {
      if (reached == stage) _exit(0);
    });
    doc.OnSaveDocument(path.c_str());
    return 1;
  }
};

TESSARO_CHILD_ROLE(SaveEndingAtAStage) {
  return SaveEndingAtAStage().Run(std::stoi(args.at(0)), args.at(1), args.at(2));
}

TEST_F(Document, KilledSaveLeavesOldOrNewFileWhole) {
  BuildProject();
  const std::string path = dir + "/kill.CPJ";
  ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
  const std::string old = ReadFile(path);
  doc.m_strDescription = "the new one";
  const std::string reference = dir + "/reference/kill.CPJ";
  ASSERT_EQ(mkdir((dir + "/reference").c_str(), 0700), 0);
  ASSERT_TRUE(doc.OnSaveDocument(reference.c_str()));
  const std::string fresh = ReadFile(reference);
  ASSERT_NE(fresh, old);
  for (int stage = 1; stage <= 4; ++stage) {
    testsupport::ChildProcess saver;
    const std::string childReference = dir + "/reference/child.CPJ";
    ASSERT_TRUE(saver.Start(testsupport::ChildRoleArgv("SaveEndingAtAStage", {std::to_string(stage), path, childReference})));
    ASSERT_EQ(saver.Wait(std::chrono::minutes(1)), 0) << stage;
    const std::string childFresh = ReadFile(childReference);
    ASSERT_NE(childFresh, old);
    EXPECT_EQ(ReadFile(path), stage < 4 ? old : childFresh) << "stage " << stage;
    ASSERT_TRUE(WriteFile(path, old));
  }
}

// A project folder other users can write to: whatever appears in it beside the project while the save runs
// (a temporary file swapped for a link to another of the saver's files) is never written through.
TEST_F(Document, SaveFollowsNoLinkPlantedInTheProjectFolder) {
  BuildProject();
  const std::string victim = MakeTempDir("home") + "/.bashrc";
  ASSERT_TRUE(WriteFile(victim, "the saver's own file\n"));
  const std::string path = dir + "/shared.CPJ";
  for (int stage = 1; stage <= 3; ++stage) {
    CTessaroDoc::SetSaveStageHook([&](int reached) {
      if (reached != stage) return;
      for (const std::string& name : Files(dir)) {
        if (name == "shared.CPJ") continue;
        const std::string planted = dir + "/" + name;
        ASSERT_EQ(unlink(planted.c_str()), 0);
        ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
      }
    });
    doc.m_strDescription = "stage " + std::to_string(stage);
    EXPECT_TRUE(doc.OnSaveDocument(path.c_str())) << stage;
    CTessaroDoc::SetSaveStageHook(nullptr);
    EXPECT_EQ(ReadFile(victim), "the saver's own file\n") << stage;
    EXPECT_NE(ReadFile(path).find("Description=stage " + std::to_string(stage)), std::string::npos) << stage;
  }
  // A link standing where the project goes is replaced by the project, not followed.
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
  EXPECT_TRUE(doc.OnSaveDocument(path.c_str()));
  EXPECT_EQ(ReadFile(victim), "the saver's own file\n");
  struct stat st {};
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // A device or FIFO named as the project is refused, not replaced.
  const std::string fifo = dir + "/pipe.CPJ";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  messages.Clear();
  EXPECT_FALSE(doc.OnSaveDocument(fifo.c_str()));
  EXPECT_TRUE(ShownSaveFailure(fifo, ENOTSUP)) << (messages.Shown().empty() ? "" : messages.Shown()[0].text);
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(Document, NewProjectWithNameMakesItsFolder) {
  GetAppSettings().m_imageBase = dir;
  host.newAnswer = IDOK;
  host.newType = "TAUDIO";
  host.newName = "my.proj";
  ASSERT_TRUE(doc.FileNew());
  const std::string folder = dir + "/my";
  const std::string file = folder + "/my.proj.CPJ";
  EXPECT_EQ(doc.GetPathName(), file);
  EXPECT_EQ(doc.m_strCreationPath, file);
  EXPECT_EQ(ReadFile(folder + "/~Q9CREAT.DIR"), folder + "/~Q9CREAT.DIR");
  EXPECT_EQ(GetAppSettings().m_imageFolder, folder);
  EXPECT_EQ(doc.m_pProjectType, FindProjectType("TAUDIO"));
  EXPECT_TRUE(doc.Jobs().empty());  // several of this type may join: no first job
  EXPECT_EQ(GetAppState().startupProjectType, "TAUDIO");
  EXPECT_TRUE(host.recent.empty()) << "a project never saved is no recently used file";
  // Saving elsewhere names the creation folder; the never-saved folder goes with the project.
  const std::string other = dir + "/other.CPJ";
  host.saveAsPath = other;
  ASSERT_TRUE(doc.FileSave());
  EXPECT_EQ(host.recent, std::vector<CString>{other});
  EXPECT_NE(ReadFile(other).find("Image Folder=" + folder + "\r\n"), std::string::npos);
  doc.DeleteContents();
  EXPECT_EQ(access(folder.c_str(), F_OK), -1);
  EXPECT_TRUE(doc.m_strCreationPath.empty());
  host.newAnswer = IDCANCEL;
  EXPECT_FALSE(doc.FileNew());
}

// Whoever may write the image base put a link at the new project folder's name, or made the folder first:
// neither becomes the image folder, nothing is written into it, and the user is told. The project file is
// then proposed in the user's documents folder, where Save As opens.
TEST_F(Document, NewProjectTakesOnlyAFolderOfTheUsersOwn) {
  GetAppSettings().m_imageBase = dir;
  const std::string home = MakeTempDir("user");
  ASSERT_EQ(mkdir((home + "/Documents").c_str(), 0700), 0);
  testsupport::ScopedEnv homeVariable("HOME", home);
  const std::string victim = MakeTempDir("home");
  ASSERT_EQ(symlink(victim.c_str(), (dir + "/linked").c_str()), 0);
  std::vector<std::string> names = {"linked.proj"};
  if (geteuid() == 0) {
    ASSERT_EQ(mkdir((dir + "/theirs").c_str(), 0777), 0);
    ASSERT_EQ(chown((dir + "/theirs").c_str(), 65534, 65534), 0);
    names.push_back("theirs.proj");
  }
  host.newAnswer = IDOK;
  host.newType = "TAUDIO";
  for (const std::string& name : names) {
    const std::string folder = dir + "/" + name.substr(0, name.find('.'));
    GetAppSettings().m_imageFolder = dir;
    messages.Clear();
    host.newName = name;
    ASSERT_TRUE(doc.FileNew()) << name;
    EXPECT_EQ(GetAppSettings().m_imageFolder, dir) << name;
    const CString notOwn = FormatPercentS(LoadResString(IDS_DOC_FOLDER_NOT_OWN), {folder});
    const std::vector<MessageRequest> shown = messages.Shown();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const MessageRequest& r) { return r.text == notOwn; }))
        << name;
    EXPECT_EQ(doc.GetPathName(), home + "/Documents/" + name + ".CPJ") << name;
    host.saveAsPath.clear();
    EXPECT_FALSE(doc.FileSave()) << name;  // Save As, cancelled
    EXPECT_EQ(host.saveAsCurrent, home + "/Documents/" + name + ".CPJ") << name;
    EXPECT_EQ(access((folder + "/~Q9CREAT.DIR").c_str(), F_OK), -1) << name;
    doc.DeleteContents();
  }
  EXPECT_TRUE(Files(victim).empty());
}

TEST_F(Document, NewProjectOfATypeGetsItsFirstJob) {
  ASSERT_TRUE(doc.OnNewDocument(FindProjectType("ISO9660")));
  ASSERT_EQ(doc.Jobs().size(), 1u);
  EXPECT_EQ(GetDataDiscJob(), doc.Jobs()[0]);
  EXPECT_EQ(host.commands, std::vector<UINT>{ID_NEXT_JOB});
  EXPECT_EQ(static_cast<CTestJob*>(doc.Jobs()[0])->notifies.back(), 501);
  EXPECT_EQ(doc.GetTitle(), "Untitled");
  EXPECT_FALSE(doc.IsModified()) << "New or Open would ask to save the empty project";
  // An empty track table writes unknown time and type.
  FreeTrackTable();
  const std::string path = dir + "/n.CPJ";
  ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
  EXPECT_NE(ReadFile(path).find("DiscTime=Time: unknown\r\nDiscType=Disc Type: unknown\r\nUPCEAN="),
            std::string::npos);
}

TEST_F(Document, HistoryRingAndTemplates) {
  Make("TAUDIO");
  auto key = [](int i) {
    CString v;
    ReadSetting("History", std::to_string(i).c_str(), "", v);
    return v;
  };
  GetAppSettings().m_historySize = 2;
  for (const char* name : {"a.CPJ", "b.CPJ", "a.CPJ", "c.tmp"})
    ASSERT_TRUE(doc.OnSaveDocument((dir + "/" + name).c_str()));
  EXPECT_EQ(key(0), dir + "/a.CPJ");
  EXPECT_EQ(key(1), dir + "/b.CPJ");
  EXPECT_EQ(GetAppSettings().m_historyNext, 0);
  GetAppSettings().m_historySize = 0;
  ASSERT_TRUE(doc.OnSaveDocument((dir + "/d.CPJ").c_str()));
  EXPECT_EQ(GetAppSettings().m_historyNext, 0);
  // A template loads its jobs, answers FALSE, keeps the path name and stays modified.
  GetAppSettings().m_historySize = 20;
  GetAppSettings().m_historyNext = 5;
  const std::string templ = dir + "/t.cpt";
  ASSERT_TRUE(doc.OnSaveDocument(templ.c_str()));
  doc.SetPathName(dir + "/keep.CPJ");
  EXPECT_FALSE(doc.OnOpenDocument(templ.c_str()));
  EXPECT_EQ(doc.Jobs().size(), 1u);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(doc.GetPathName(), dir + "/keep.CPJ");
  EXPECT_EQ(GetAppSettings().m_historyNext, 6);  // only the save of the template entered the ring
}

TEST_F(Document, DiscImageAndProjectFolderKeys) {
  // A disc image opens as one disc image job.
  const std::string image = dir + "/disc.Q9D";
  ASSERT_TRUE(WriteFile(image, "not read by the document"));
  ASSERT_TRUE(doc.FileOpen(image.c_str()));
  ASSERT_EQ(doc.Jobs().size(), 1u);
  EXPECT_EQ(doc.Jobs()[0]->GetTypeId(), "CDIMG");
  EXPECT_EQ(doc.m_pProjectType, FindProjectType("CDIMG"));
  EXPECT_EQ(host.commands.back(), ID_NEXT_JOB);
  // "Image Folder=" of a project file is taken for the session when writable, not stored.
  CString stored;
  const BOOL hadStored = ReadSetting("Directories", "Image Files", "", stored);
  const std::string folder = MakeTempDir("images");
  const std::string path = dir + "/folder.CPJ";
  ASSERT_TRUE(WriteFile(path, "[Tessaro Project]\r\nImage Folder=" + folder + "\r\nOriginal Plugin=CDIMG\r\n"));
  ASSERT_TRUE(doc.FileOpen(path.c_str()));
  EXPECT_EQ(GetAppSettings().m_imageFolder, folder);
  EXPECT_EQ(doc.m_wOriginalTypeCode, 23);
  CString after;
  EXPECT_EQ(ReadSetting("Directories", "Image Files", "", after), hadStored);
  EXPECT_EQ(after, stored);
}

TEST_F(Document, LayerJobOnlyWithItsLibraryBesideTheProgram) {
  const CString savedFolder = GetAppSettings().m_programFolder;
  GetAppSettings().m_programFolder = MakeTempDir("program") + "/";
  CString asked;
  SetLayerJobMaker([&asked](const CString& library) {
    asked = library;
    auto* job = new CTestJob;
    job->typeId = "TAUDIO";
    return job;
  });
  ASSERT_TRUE(doc.OnNewDocument(FindProjectType("TAUDIO")));
  EXPECT_EQ(doc.m_pLayerJob, nullptr);  // no library: no layer job
  EXPECT_TRUE(asked.empty());
  const std::string library = GetAppSettings().m_programFolder + "VOVIDA.V9U";
  ASSERT_TRUE(WriteFile(library, "x"));
  ASSERT_TRUE(doc.OnNewDocument(FindProjectType("TAUDIO")));
  ASSERT_NE(doc.m_pLayerJob, nullptr);
  EXPECT_EQ(asked, library);
  EXPECT_EQ(static_cast<CTestJob*>(doc.m_pLayerJob)->initMode, JOBMODE_LAYER);
  EXPECT_EQ(static_cast<CTestJob*>(doc.m_pLayerJob)->notifies, std::vector<int>{501});
  const std::string path = dir + "/layer.CPJ";
  ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
  ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
  ASSERT_NE(doc.m_pLayerJob, nullptr);
  EXPECT_EQ(static_cast<CTestJob*>(doc.m_pLayerJob)->loads, 1);
  // A layer job whose initialisation fails is no layer job.
  Specs()["TAUDIO"].initFails = true;
  doc.DeleteContents();
  ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
  EXPECT_EQ(doc.m_pLayerJob, nullptr);
  SetLayerJobMaker(nullptr);
  GetAppSettings().m_programFolder = savedFolder;
}

TEST_F(Document, SaveCommandsAndCloseAsk) {
  Make("TAUDIO");
  host.saveAsPath = dir + "/chosen";
  host.saveAsDescription = "From the dialog";
  ASSERT_TRUE(doc.FileSave());  // no path name: Save As
  EXPECT_EQ(host.saveAsFilter, "CD Project files (*.cpj)|*.cpj|All files (*.*)|*.*||");
  EXPECT_EQ(doc.GetPathName(), dir + "/chosen.CPJ");
  EXPECT_EQ(doc.m_strDescription, "From the dialog");
  doc.SetModifiedFlag(TRUE);
  messages.Answer(IDCANCEL);
  EXPECT_FALSE(doc.CloseDocument());
  EXPECT_EQ(doc.Jobs().size(), 1u);
  messages.Answer(IDNO);
  EXPECT_TRUE(doc.CloseDocument());
  EXPECT_TRUE(doc.Jobs().empty());
}

}  // namespace

namespace {

// At exit the folder made for a new project goes when nothing was saved into it; a saved one stays.
TEST(DocumentExit, NeverSavedProjectFolderGoesSavedOneStays) {
  SetResourceLanguage("en");
  GetAppState().startingUp = false;
  const std::string dir = MakeTempDir("doc");
  GetAppSettings().m_imageBase = dir;
  TestTypes types;
  TestHost host;
  ScopedScriptedMessages messages;
  host.newAnswer = IDOK;
  host.newType = "TAUDIO";
  for (bool save : {false, true}) {
    host.newName = save ? "Saved" : "Unsaved";
    const std::string folder = dir + "/" + host.newName;
    {
      CTessaroDoc doc;
      ASSERT_TRUE(doc.FileNew());
      ASSERT_EQ(access(folder.c_str(), F_OK), 0);
      if (save) {
        ASSERT_TRUE(doc.OnSaveDocument(doc.GetPathName().c_str()));
      }
    }
    EXPECT_EQ(access(folder.c_str(), F_OK), save ? 0 : -1) << host.newName;
  }
}

}  // namespace
