// The plug-in host against real plug-in libraries built for the tests: the scan, the binder, the host
// callback table, a project holding a plug-in job saved and opened again, ZEB_Exit at shut-down, and the
// libraries that must be refused.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AppSettings.h"
#include "AppSettingsKeys.h"
#include "CDJobDLL.h"
#include "DllRefMap.h"
#include "DocTestJobs.h"
#include "HostCallbacks.h"
#include "MessageService.h"
#include "PlugMgr.h"
#include "ProjectTypes.h"
#include "SettingsStore.h"
#include "StartupSequence.h"
#include "TessaroDoc.h"
#include "TestEnv.h"
#include "dynlib.h"

namespace {

namespace fs = std::filesystem;

class PluginHost : public ::testing::Test {
 protected:
  void SetUp() override {
    AppSettingKeys();
    GetAppSettings();
    work = testsupport::MakeTempDir("plugins");
    dir = work + "/plugins/";
    fs::create_directories(dir);
    for (const char* name : {"TestType.Q9L", "OldVersion.Q9L", "NoSave.Q9L"})
      fs::copy_file(fs::path(TESSARO_TEST_PLUGIN_DIR) / name, dir + name);
    std::ofstream(dir + "Junk.Q9L") << "not a shared library";
    std::ofstream(dir + "notes.txt") << "not a plug-in";
    // The test's own reference keeps the library's counters alive across the host's loads and frees.
    own = dlopen((dir + "TestType.Q9L").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(own, nullptr) << dlerror();
    Sym<void (*)(int*)>("TestPlugin_SetExitCounter")(&exits);
    SetPluginFolder(dir);
    RegisterPlugMgrStep();
    StartupSequence::Instance().Startup();
  }
  void TearDown() override {
    StartupSequence::Instance().Shutdown();
    if (own) dlclose(own);
  }
  template <typename T>
  T Sym(const char* name) {
    return reinterpret_cast<T>(dlsym(own, name));
  }
  std::vector<std::string> TypeIds() {
    std::vector<std::string> ids;
    for (ZEB_PLUGINFO* p = GetProjectTypeList(); p; p = p->pNext) ids.push_back(p->szTypeId);
    return ids;
  }

  std::string work;
  std::string dir;
  void* own = nullptr;
  int exits = 0;
};

TEST_F(PluginHost, ScanPutsHostCopiesOfPluginTypesBeforeTheImageTypes) {
  EXPECT_EQ(TypeIds(), (std::vector<std::string>{"ISO9660", "ISO9660MS", "ISOUDF", "HYBRID", "BOOT", "VLLAP",
                                                 "TESTTYPE", "TESTCOPY", "CDIMG", "RAW"}));
  ZEB_PLUGINFO* type = FindProjectType("testtype");
  ASSERT_NE(type, nullptr);
  EXPECT_STREQ(type->szPluginFile, "TestType.Q9L");  // the found file, not what the plug-in wrote
  EXPECT_EQ(type->dwFlags, DWORD(PIF_HOSTCOPY));
  EXPECT_EQ(type->bEnabled, 1u);
  EXPECT_EQ(type->wCategory, 2);  // code 40: the plug-in's own category
  EXPECT_EQ(type->pszHistoryFile, nullptr);
  ASSERT_NE(type->pszDescription, nullptr);
  EXPECT_STREQ(type->pszDescription, "A test type with two tracks.");
  EXPECT_EQ(type->dwDescriptionFlags, DWORD(PID_DESCRIPTION_OWNED));
  ZEB_PLUGINFO* copy = FindProjectTypeByCode(20);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->wCategory, PCAT_COPY);
  EXPECT_EQ(copy->dwFlags, 0x4000100u);
  // The scan handed the plug-in the host table and freed the library again.
  EXPECT_EQ(Sym<ZEB_CALLBACKS* (*)()>("TestPlugin_Callbacks")(), GetZebCallbacks());
  EXPECT_EQ(GetZebCallbacks()->dwSize, sizeof(ZEB_CALLBACKS));
  EXPECT_EQ(GetDllRefMap().Count(), 0u);
  EXPECT_EQ(exits, 0);
}

TEST_F(PluginHost, ProjectWithPluginJobsSavesOpensAndExitsOnce) {
  doctest::TestHost host;
  ScopedScriptedMessages messages;
  auto doc = std::make_unique<CTessaroDoc>();
  ZEB_PLUGINFO* type = FindProjectType("TESTTYPE");
  CCDJob* a = CreateJob(type, nullptr, nullptr, -1, 0, TRUE, JOBMODE_NEW);
  ASSERT_NE(a, nullptr) << (messages.Shown().empty() ? "" : messages.Shown()[0].text);
  CCDJob* b = CreateJob(type, nullptr, nullptr, -1, 2, TRUE, JOBMODE_NEW);
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(a->GetRuntimeClassName(), "CCDJobDLL");
  EXPECT_EQ(a->m_nFirstCommand, 5000);
  EXPECT_EQ(a->m_nLastCommand, 7999);
  EXPECT_EQ(a->m_pWnd, nullptr);
  EXPECT_NE(a->m_hInstance, b->m_hInstance);
  EXPECT_EQ(GetDllRefMap().Count(), 1u);  // two jobs, one library
  // Optional entries the plug-in lacks answer with their defaults.
  EXPECT_EQ(a->PrepareWrite(nullptr), 1);
  EXPECT_EQ(a->PrepareBuild(0), 0u);
  EXPECT_EQ(a->FillBuffer(0, nullptr, 0), 0u);
  // Each call selects the job's instance first.
  Sym<void (*)(ZEB_INSTANCE, int, DWORD)>("TestPlugin_SetLength")(b->m_hInstance, 1, 4321);
  EXPECT_EQ(a->GetTracks(nullptr, 1), 2);
  ZEB_TRACKINFO tracks[2];
  for (ZEB_TRACKINFO& t : tracks) InitTrackRecord(&t);
  EXPECT_EQ(b->GetTracks(tracks, 3), 2);
  EXPECT_EQ(tracks[1].dwLength, 4321u);
  EXPECT_EQ(tracks[0].dwPrivate, b->m_hInstance);

  ZEB_TRACKINFO* table = nullptr;
  ASSERT_EQ(GetZebCallbacks()->GetTrackList(&table, 0), 4);
  EXPECT_EQ(table[0].pJob, a);
  EXPECT_EQ(table[3].pJob, b);
  EXPECT_EQ(table[3].dwLength, 4321u);

  const std::string project = work + "/plug.CPJ";
  ASSERT_TRUE(doc->OnSaveDocument(project.c_str()));
  doc->DeleteContents();
  EXPECT_EQ(Sym<int (*)()>("TestPlugin_LiveInstances")(), 0);
  ASSERT_TRUE(doc->OnOpenDocument(project.c_str()));
  ASSERT_EQ(doc->Jobs().size(), 2u);
  for (ZEB_TRACKINFO& t : tracks) InitTrackRecord(&t);
  EXPECT_EQ(doc->Jobs()[1]->GetTracks(tracks, 3), 2);
  EXPECT_EQ(tracks[1].dwLength, 4321u);
  EXPECT_EQ(tracks[0].dwLength, 1000u);
  doc.reset();
  EXPECT_EQ(Sym<int (*)()>("TestPlugin_LiveInstances")(), 0);

  EXPECT_EQ(exits, 0);
  StartupSequence::Instance().Shutdown();
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(GetDllRefMap().Count(), 0u);
}

TEST_F(PluginHost, LibrariesThatAreNoPluginsAreRefusedWithTheirMessage) {
  ScopedScriptedMessages messages;
  struct Case {
    std::string library;
    std::string expected;  // text up to the system's reason
  };
  const std::vector<Case> cases = {
      {dir + "OldVersion.Q9L", "Library " + dir + "OldVersion.Q9L: Wrong version"},
      {dir + "NoSave.Q9L", "Library " + dir + "NoSave.Q9L: Wrong version"},
      {dir + "Junk.Q9L", "Loading Library " + dir + "Junk.Q9L failed: "},
      {"TestType.Q9L", "Loading Library TestType.Q9L failed: not an absolute path"},
      {dir + "Missing.Q9L", "Loading Library " + dir + "Missing.Q9L failed: "},
  };
  for (const Case& c : cases) {
    messages.Clear();
    CCDJobDLL job;
    EXPECT_FALSE(job.LoadPlugin(40, "x", c.library.c_str(), TRUE)) << c.library;
    ASSERT_EQ(messages.Shown().size(), 1u) << c.library;
    EXPECT_EQ(messages.Shown()[0].text.rfind(c.expected, 0), 0u) << messages.Shown()[0].text;
    EXPECT_TRUE(messages.Shown()[0].type & MB_ICONSTOP);
    EXPECT_EQ(job.m_hModule, nullptr);
  }
  // Without show errors nothing is shown.
  messages.Clear();
  CCDJobDLL quiet;
  EXPECT_FALSE(quiet.LoadPlugin(40, "x", (dir + "Junk.Q9L").c_str(), FALSE));
  EXPECT_TRUE(messages.Shown().empty());
  // A library that could not be loaded is tried again next time.
  fs::copy_file(dir + "TestType.Q9L", dir + "Junk.Q9L", fs::copy_options::overwrite_existing);
  CCDJobDLL retried;
  EXPECT_TRUE(retried.LoadPlugin(40, "x", (dir + "Junk.Q9L").c_str(), TRUE));
  EXPECT_NE(retried.m_pGetTracks, nullptr);
  EXPECT_EQ(retried.m_pPrepareWrite, nullptr);
  EXPECT_FALSE(retried.m_bCanPrint);
  EXPECT_FALSE(retried.m_bHasPropertiesDialog);
  // Without ZEB_OnTabulator the Tab key focuses the job's window.
  std::vector<CWnd*> focused;
  SetJobWindowFocuser([&](CWnd* window) { focused.push_back(window); });
  auto* window = reinterpret_cast<CWnd*>(&focused);
  retried.m_pWnd = window;
  EXPECT_EQ(retried.OnTabulator(0), 0);
  EXPECT_EQ(focused, std::vector<CWnd*>{window});
  retried.m_pWnd = nullptr;
  SetJobWindowFocuser(nullptr);
}

// The notice of skipped plug-ins names each library once, one a line, with the reason after it (the
// loader's own text names the library too).
TEST_F(PluginHost, SkippedPluginsAreNamedOnceEachOnALineOfItsOwn) {
  fs::copy_file(dynlib::ProbeProgram(), dir + "Program.Q9L");
  ::testing::internal::CaptureStderr();
  { CPlugMgr again(nullptr); }
  ::testing::internal::GetCapturedStderr();
  ScopedScriptedMessages messages;
  ASSERT_TRUE(ReportSkippedPlugins());
  ASSERT_EQ(messages.Shown().size(), 1u);
  const std::string text = messages.Shown()[0].text;
  for (const char* name : {"OldVersion.Q9L", "NoSave.Q9L", "Junk.Q9L", "Program.Q9L"}) {
    const std::string path = dir + name;
    const size_t at = text.find("\n" + path + ": ");
    EXPECT_NE(at, std::string::npos) << name << " in " << text;
    EXPECT_EQ(text.find(path, at + 1 + path.size()), std::string::npos) << name << " twice in " << text;
  }
  EXPECT_NE(text.find("Program.Q9L: cannot dynamically load"), std::string::npos) << text;
}

// A plug-in cut short in copying (the loader would map it past its end and die of SIGBUS) is skipped by the
// scan and refused by the binder, named in the log and in the binder's message.
TEST_F(PluginHost, CutLibrariesAreSkippedAndNamed) {
  const std::string cut = dir + "Cut.Q9L";
  fs::copy_file(dir + "TestType.Q9L", cut);
  // Its headers stay whole; its code, which every library keeps beyond its first page, is gone.
  fs::resize_file(cut, 2048);
  ZEB_PLUGINFO* chain = nullptr;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(ProbePlugin(cut.c_str(), &chain));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(cut), std::string::npos);
  EXPECT_EQ(chain, nullptr);

  ScopedScriptedMessages messages;
  CCDJobDLL job;
  EXPECT_FALSE(job.LoadPlugin(40, "x", cut.c_str(), TRUE));
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text,
            "Loading Library " + cut + " failed: damaged library: a segment lies beyond the end of the file");
  EXPECT_EQ(GetDllRefMap().Load(cut.c_str()), nullptr);
}

TEST_F(PluginHost, CallbackTableEntries) {
  doctest::TestHost host;
  ScopedScriptedMessages messages;
  CTessaroDoc doc;
  ZEB_CALLBACKS* cb = GetZebCallbacks();
  EXPECT_EQ(cb->SetModified(0), 0);
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(cb->SetModified(5), 5);
  EXPECT_TRUE(doc.IsModified());

  // Nothing present yet: no data-disc job, recorder, image or project window.
  void* out = &doc;
  EXPECT_EQ(cb->GetRecorderInfo(&out), ZEB_NO_RECORDER);
  EXPECT_EQ(cb->GetDiscInfo(&out), ZEB_NO_RECORDER);
  EXPECT_EQ(out, &doc);
  EXPECT_EQ(cb->AddTreeEntry(nullptr), nullptr);
  EXPECT_EQ(cb->RemoveTreeEntry(nullptr), 0);
  char sector[2048];
  EXPECT_EQ(cb->ImageSectorIO(1, 0, sector, sizeof(sector), 1), 0);
  EXPECT_EQ(cb->GetTrackItemState(0, 1, 1, 0xF), -1);
  cb->Reserved();
  const ZEB_HOSTINFO* info = cb->GetHostInfo();
  EXPECT_EQ(info->dwSize, 16u);
  EXPECT_EQ(info->wVersion[3], 850);

  // InsertTrack: an unknown type changes nothing; position 0 on a table without LEADIN inserts first.
  int position = 0;
  ZEB_INSTANCE instance = 0;
  EXPECT_EQ(cb->InsertTrack(&position, "NOSUCH", nullptr, &instance), 0);
  EXPECT_EQ(cb->InsertTrack(nullptr, "TESTTYPE", nullptr, &instance), 0);
  EXPECT_TRUE(doc.Jobs().empty());
  EXPECT_EQ(cb->InsertTrack(&position, "TESTTYPE", nullptr, &instance), 1);
  ASSERT_EQ(doc.Jobs().size(), 1u);
  EXPECT_EQ(position, 1);
  EXPECT_EQ(instance, doc.Jobs()[0]->m_hInstance);
  EXPECT_EQ(host.commands.back(), ID_PROJECT_REFRESH);

  // ChangeProjectType moves jobs and the project from the old type to the new one.
  doc.m_pProjectType = FindProjectType("TESTTYPE");
  doc.m_dwTrackStateRefreshed = 1;
  EXPECT_EQ(cb->ChangeProjectType("TestType", "NOSUCH"), 0);
  EXPECT_EQ(cb->ChangeProjectType("TestType", "TESTCOPY"), 1);
  EXPECT_EQ(doc.Jobs()[0]->GetTypeId(), "TESTCOPY");
  EXPECT_EQ(doc.Jobs()[0]->m_wTypeCode, 20);
  EXPECT_EQ(doc.m_pProjectType, FindProjectType("TESTCOPY"));
  EXPECT_EQ(doc.m_dwTrackStateRefreshed, 0u);
  EXPECT_EQ(cb->ChangeProjectType("TESTTYPE", "TESTCOPY"), 0);  // no job of the old type left
}

TEST_F(PluginHost, NewProjectListWithHistoryAndMru) {
  const std::string cwd = work;
  const std::string known = cwd + "/known.CPJ", unknown = cwd + "/unknown.cpj", image = cwd + "/disc.q9d";
  std::ofstream(known) << "[Tessaro Project]\r\nDescription=My project\r\nPlugin=TESTTYPE\r\n";
  std::ofstream(unknown) << "[Tessaro Project]\r\nPlugin=GONE\r\n";
  std::ofstream(image) << "image";
  GetAppSettings().m_historySize = 5;
  WriteSetting("History", "0", known.c_str());
  WriteSetting("History", "1", (cwd + "/deleted.CPJ").c_str());
  WriteSetting("History", "2", unknown.c_str());
  WriteSetting("History", "4", image.c_str());
  GetHistoryImageReaders().title = [](const char*, CString& title) {
    title = "HOLIDAY";
    return TRUE;
  };
  GetHistoryImageReaders().typeCode = [](const char*, DWORD& code) {
    code = 40;
    return TRUE;
  };

  ZEB_PLUGINFO* list = BuildNewProjectList(GetProjectTypeList());
  std::vector<ZEB_PLUGINFO*> records;
  for (ZEB_PLUGINFO* p = list; p; p = p->pNext) records.push_back(p);
  ASSERT_EQ(records.size(), 10u + 1u + 3u);
  ZEB_PLUGINFO* custom = records[10];
  EXPECT_STREQ(custom->szTypeId, "CUST");
  EXPECT_STREQ(custom->szDisplayName, "Custom project");
  EXPECT_STREQ(custom->pszDescription,
               "Creates an empty project supporting all possible CD formats. For advanced users.");
  EXPECT_EQ(custom->wTypeCode, 0xFFFF);
  EXPECT_EQ(custom->dwImageIndex, 39u);
  EXPECT_TRUE(records[7]->dwFlags & PIF_NO_PROJECT_NAME);  // TESTCOPY, code 20

  ZEB_PLUGINFO* project = records[11];
  EXPECT_STREQ(project->pszHistoryFile, known.c_str());
  EXPECT_STREQ(project->szDisplayName, "My project");
  EXPECT_STREQ(project->szTypeId, "TESTTYPE");
  EXPECT_EQ(project->dwFlags & (PIF_HOSTCOPY | PIF_HISTORY | PIF_HISTORY_PROJECT),
            DWORD(PIF_HOSTCOPY | PIF_HISTORY | PIF_HISTORY_PROJECT));
  EXPECT_EQ(project->dwImageIndex, 39u);
  EXPECT_EQ(GetProjectTypeImage(project), 41);
  ZEB_PLUGINFO* lost = records[12];
  EXPECT_STREQ(lost->pszHistoryFile, unknown.c_str());
  EXPECT_EQ(lost->dwImageIndex, 42u);
  EXPECT_EQ(lost->wCategory, 0);
  ZEB_PLUGINFO* disc = records[13];
  EXPECT_STREQ(disc->szDisplayName, "HOLIDAY");
  EXPECT_STREQ(disc->szTypeId, "CDIMG");
  EXPECT_TRUE(disc->dwFlags & PIF_HISTORY_IMAGE);
  EXPECT_EQ(disc->wCategory, 2);  // from the type of the image's code
  EXPECT_EQ(disc->dwImageIndex, 39u);
  // The missing file left the ring.
  CString gone;
  ReadSetting("History", "1", "", gone);
  EXPECT_EQ(gone, "");

  // Nothing in the MRU yet: types 0xF000, History entries 0xFFFF.
  EXPECT_EQ(records[0]->wMruOrder, 0xF000);
  EXPECT_EQ(project->wMruOrder, 0xFFFF);
  RenumberMru(list, records[6]);
  WriteMru(list);
  FreeTypeList(list);

  list = BuildNewProjectList(GetProjectTypeList());
  records.clear();
  for (ZEB_PLUGINFO* p = list; p; p = p->pNext) records.push_back(p);
  EXPECT_STREQ(records[6]->szTypeId, "TESTTYPE");
  EXPECT_EQ(records[6]->wMruOrder, 0);
  // The others were written under their raised orders ("61441", "0014", …); only the run of keys from
  // "0000" on is read back.
  CString value;
  EXPECT_TRUE(ReadRegistrySetting("Project MRU", "0014", value));
  EXPECT_EQ(value, known);
  EXPECT_TRUE(ReadRegistrySetting("Project MRU", "61441", value));
  EXPECT_EQ(value, "CUST");  // every type not yet in the MRU shares 0xF001; the last one written stays
  EXPECT_EQ(records[0]->wMruOrder, 0xF000);
  FreeTypeList(list);
}

TEST(ProjectTypeImage, ByTypeCode) {
  const std::vector<std::pair<WORD, int>> table = {{1, 9},  {2, 0},   {15, 0},  {3, 33}, {5, 27}, {25, 27},
                                                   {7, 15}, {8, 15},  {9, 36},  {23, 36}, {10, 6}, {12, 12},
                                                   {17, 18}, {19, 3}, {21, 21}, {22, 48}, {24, 30}, {27, 45},
                                                   {0, 39}, {40, 39}};
  for (auto [code, image] : table) {
    ZEB_PLUGINFO r{};
    r.wTypeCode = code;
    EXPECT_EQ(GetProjectTypeImage(&r), image) << code;
  }
  ZEB_PLUGINFO history{};
  history.dwImageIndex = 42;
  history.dwFlags = PIF_HISTORY | PIF_HISTORY_IMAGE;
  EXPECT_EQ(GetProjectTypeImage(&history), 43);
}

}  // namespace
