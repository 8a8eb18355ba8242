// Test jobs of their own kind for the document, job model and track table tests: behaviour per type id,
// a section "[TEST <instance>]" of their own in the project file, and a host double.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "AppSettings.h"
#include "AppSettingsKeys.h"
#include "CDJob.h"
#include "DocumentHost.h"
#include "ProjectTypes.h"
#include "TessaroDoc.h"
#include "inifile.h"

namespace doctest {

struct TrackSpec {
  WORD mode = TM_CDDA;
  DWORD length = 1000;
  DWORD flags = 0;
  WORD dataMode = 6;
  std::string name;  // a name option (kept by the job) when not empty
};

struct JobSpec {
  std::vector<TrackSpec> tracks{TrackSpec{}};
  int countAnswer = -1;  // -1: the number of tracks
  int fillAnswer = -1;
  bool createFails = false;
  bool initFails = false;
  bool loadFails = false;
  bool saveFails = false;
  DWORD prepareAnswer = 0;
};

inline std::map<std::string, JobSpec>& Specs() {
  static std::map<std::string, JobSpec> specs;
  return specs;
}
inline DWORD& NextInstance() {
  static DWORD next = 0x100;
  return next;
}
inline int& LiveJobs() {
  static int live = 0;
  return live;
}
inline int& MadeJobs() {
  static int made = 0;
  return made;
}

class CTestJob : public CCDJob {
 public:
  CTestJob() {
    ++LiveJobs();
    ++MadeJobs();
  }
  ~CTestJob() override { --LiveJobs(); }
  JobSpec& Spec() { return Specs()[typeId]; }

  BOOL Create(const CString& name) override {
    m_strName = name;
    return TRUE;
  }
  BOOL CreateFromType(const ZEB_PLUGINFO* type, const CString& name, BOOL) override {
    typeId = type ? type->szTypeId : "";
    m_strName = name;
    return Spec().createFails ? FALSE : TRUE;
  }
  void SetAppendSession(BOOL append) override { appendSession = append; }
  CString GetDescription() override { return "Files: " + data; }
  CWnd* Init(CWnd*, CWnd*, ZEB_PLUGINFO*, int mode) override {
    initMode = mode;
    return Spec().initFails ? nullptr : NoJobWindow();
  }
  // Data-disc jobs keep one instance of their own; the others take the next free number, never that one (the
  // count goes on over every test of the program).
  static constexpr DWORD kDataDiscInstance = 0x150;
  DWORD New() override {
    ZEB_PLUGINFO* type = FindProjectType(typeId.c_str());
    if (type && IsDataDiscTypeCode(type->wTypeCode)) return m_hInstance = kDataDiscInstance;
    if (NextInstance() == kDataDiscInstance) ++NextInstance();
    return m_hInstance = NextInstance()++;
  }
  WORD GetTracks(ZEB_TRACKINFO* records, int first) override {
    JobSpec& s = Spec();
    int n = int(s.tracks.size());
    if (!records) return WORD(s.countAnswer >= 0 ? s.countAnswer : n);
    // It writes no more records than it counted, whatever it answers.
    int fill = s.fillAnswer >= 0 ? s.fillAnswer : n;
    int written = std::min(fill, s.countAnswer >= 0 ? s.countAnswer : n);
    for (int i = 0; i < written && i < n; ++i) {
      records[i].wTrackMode = s.tracks[size_t(i)].mode;
      records[i].dwLength = s.tracks[size_t(i)].length;
      records[i].dwFlags = s.tracks[size_t(i)].flags;
      records[i].wDataMode = s.tracks[size_t(i)].dataMode;
      std::snprintf(records[i].szSourceFile, sizeof(records[i].szSourceFile), "track%d", first + i);
      records[i].pOptions = NameOption(size_t(i));
    }
    return WORD(fill);
  }
  BOOL Load(const char* path, int saved) override {
    ++loads;
    char cwd[PATH_MAX];
    loadFolder = getcwd(cwd, sizeof cwd) ? cwd : "";
    if (Spec().loadFails) return FALSE;
    if (saved) m_hInstance = DWORD(saved);
    char section[32], value[256];
    std::snprintf(section, sizeof(section), "TEST %lx", static_cast<unsigned long>(m_hInstance));
    GetPrivateProfileString(section, "Data", "", value, sizeof(value), path);
    data = value;
    return TRUE;
  }
  BOOL Save(const char* path) override {
    if (Spec().saveFails) return FALSE;
    std::FILE* f = std::fopen(path, "ab");
    if (!f) return FALSE;
    std::fprintf(f, "[TEST %lx]\r\nType=%s\r\nData=%s\r\n", static_cast<unsigned long>(m_hInstance),
                 typeId.c_str(), data.c_str());
    return std::fclose(f) == 0;
  }
  int Notify(int code, int value) override {
    notifies.push_back(code * 100 + value);
    return 0;
  }
  int SetInstance(DWORD) override { return 0; }
  int SetCallbacks(ZEB_CALLBACKS*) override { return 0; }

  int Activate(int) override { return 0; }
  int Exit() override { return 0; }
  int Deactivate() override { return 0; }
  BOOL DragQuery(void*, LPARAM, LPARAM, LPARAM, LPARAM) override { return FALSE; }
  BOOL DragDrop(void*, LPARAM, LPARAM, LPARAM, LPARAM) override { return FALSE; }
  int DragCancel() override { return 0; }
  DWORD PrepareBuild(DWORD request) override {
    calls.push_back("PrepareBuild " + std::to_string(request));
    return Spec().prepareAnswer;
  }
  int Build(char**, int, const char*, void*, DWORD) override { return 0; }
  BOOL PrepareWrite(ZEB_TRACKINFO*) override { return TRUE; }
  DWORD FillBuffer(DWORD, void*, DWORD) override { return 0; }
  int Discard() override {
    calls.push_back("Discard");
    return 0;
  }
  int DeleteInstance(DWORD) override { return 0; }
  int ShowPropertiesDialog(CWnd*, int) override { return 0; }
  int GetMenu(int, LPARAM*, int) override { return 0; }
  int OnTabulator(int) override { return 0; }
  int RefreshDisplay() override { return 0; }
  int BeginPrint(LPARAM) override { return 0; }
  int EndPrint() override { return 0; }
  int Print(LPARAM) override { return 0; }
  int PreparePrinting(LPARAM, LPARAM) override { return 0; }
  LRESULT NotifyFSOwner(int) override { return 0; }
  int QueryContextMenu(LPARAM, LPARAM, LPARAM, LPARAM, LPARAM, LPARAM) override { return 0; }
  int DoContextCommand(LPARAM, LPARAM, LPARAM, LPARAM) override { return 0; }
  int DiscPropertiesDialog(int) override { return 0; }

  // The name option of track i, in memory the job owns (as a plug-in's options are), or null.
  ZEB_TRACKOPTION* NameOption(size_t i) {
    const std::string& name = Spec().tracks[i].name;
    if (name.empty()) return nullptr;
    if (nameNodes.size() <= i) nameNodes.resize(i + 1);
    std::vector<char>& node = nameNodes[i];
    node.assign(offsetof(ZEB_TRACKOPTION, szName) + name.size() + 1, 0);
    auto* option = reinterpret_cast<ZEB_TRACKOPTION*>(node.data());
    option->dwKind = TOK_NAME;
    std::memcpy(node.data() + offsetof(ZEB_TRACKOPTION, szName), name.c_str(), name.size() + 1);
    return option;
  }

  std::string typeId;
  std::string data;
  std::string loadFolder;  // the working folder while the job loaded
  std::vector<std::vector<char>> nameNodes;
  BOOL appendSession = FALSE;
  int initMode = -1;
  int loads = 0;
  std::vector<int> notifies;
  std::vector<std::string> calls;
};

// Type records of the test kinds, put in front of "CDIMG" for the lifetime of the object; makers for
// every job class make test jobs.
class TestTypes {
 public:
  TestTypes() {
    // The key table first, so that it outlives the settings object at exit (the object saves itself
    // through it when it goes).
    AppSettingKeys();
    GetAppSettings();
    Add("TAUDIO", "Test Audio", 2, PIC_SEVERAL | PIC_ADD_TO_NONEMPTY, 0);
    Add("TVIDEO", "Test Video", 3, PIC_SEVERAL | PIC_ADD_TO_NONEMPTY, 0);
    Add("TFIRST", "Test First", 30, PIC_SEVERAL | PIC_ADD_TO_NONEMPTY, 0);
    Add("TLAST", "Test Last", 31, PIC_SEVERAL | PIC_ADD_TO_NONEMPTY, 0);
    Add("TONLY", "Test Only", 32, PIC_SEVERAL | PIC_ADD_TO_NONEMPTY, 0);
    Add("TFSOWN", "Test FS Owner", 33, PIC_SEVERAL | PIC_ADD_TO_NONEMPTY, 0);
    Add("TEXCL", "Test Exclusive", 34, PIC_SEVERAL | PIC_ADD_TO_NONEMPTY, PIF_EXCLUSIVE);
    for (size_t i = 0; i + 1 < records_.size(); ++i) records_[i]->pNext = records_[i + 1];
    InsertProjectTypes(records_.front());
    for (JobClass c : {JobClass::FSys, JobClass::Raw, JobClass::FullImage, JobClass::Dll})
      SetJobMaker(c, [] { return new CTestJob; });
    Specs().clear();
    Specs()["TFIRST"].tracks[0].flags = TF_FIRSTJOB;
    Specs()["TLAST"].tracks[0].flags = TF_LASTJOB;
    Specs()["TONLY"].tracks[0].flags = TF_FIRSTJOB | TF_LASTJOB;
    Specs()["TFSOWN"].tracks[0].flags = TF_FILESYS;
    Specs()["TVIDEO"].tracks[0] = TrackSpec{TM_CDXA, 2000, 0, 2};
    for (const char* id : {"ISO9660", "ISO9660MS", "ISOUDF", "BOOT", "HYBRID", "VLLAP"})
      Specs()[id].tracks[0] = TrackSpec{TM_CDROM, 5000, TF_FIRSTJOB, 0};
  }
  ~TestTypes() {
    RemoveProjectTypes(records_.front());
    for (ZEB_PLUGINFO* r : records_) delete r;
    for (JobClass c : {JobClass::FSys, JobClass::Raw, JobClass::FullImage, JobClass::Dll}) SetJobMaker(c, nullptr);
  }
  ZEB_PLUGINFO* Find(const char* id) { return FindProjectType(id); }

 private:
  void Add(const char* id, const char* name, WORD code, DWORD combination, DWORD flags) {
    auto* r = new ZEB_PLUGINFO();
    std::strncpy(r->szTypeId, id, sizeof(r->szTypeId) - 1);
    std::strncpy(r->szDisplayName, name, sizeof(r->szDisplayName) - 1);
    r->wTypeCode = code;
    r->dwCombination = combination;
    r->dwFlags = flags;
    r->bEnabled = 1;
    r->dwImageIndex = code;
    records_.push_back(r);
  }
  std::vector<ZEB_PLUGINFO*> records_;
};

// Host double: records what the document asks of the windows and answers the dialogs from fields.
class TestHost : public IDocumentHost {
 public:
  TestHost() { CTessaroDoc::SetHost(this); }
  ~TestHost() override { CTessaroDoc::SetHost(nullptr); }
  CCDJob* ActiveJob() override { return active; }
  void AddToRecentFiles(const CString& path) override { recent.push_back(path); }
  void PostProjectCommand(UINT command) override { commands.push_back(command); }
  void SetStatusText(const CString& text) override { status.push_back(text); }
  int RunNewProjectDialog(ZEB_PLUGINFO* list, BOOL& show, ZEB_PLUGINFO*& selected, CString& name) override {
    ++newDialogs;
    if (newAnswer != IDOK) return newAnswer;
    selected = FindProjectType(newType.c_str(), list);
    name = newName;
    show = TRUE;
    return IDOK;
  }
  bool RunSaveAsDialog(const CString& current, const CString& filter, CString& path, CString& description) override {
    saveAsCurrent = current;
    saveAsFilter = filter;
    if (saveAsPath.empty()) return false;
    path = saveAsPath;
    description = saveAsDescription.empty() ? description : saveAsDescription;
    return true;
  }
  CCDJob* active = nullptr;  // the project window's active job
  std::vector<UINT> commands;
  std::vector<CString> status;
  std::vector<CString> recent;  // what joined the recently used list
  int newDialogs = 0;
  int newAnswer = IDCANCEL;
  std::string newType;
  CString newName;
  CString saveAsPath;
  CString saveAsDescription;
  CString saveAsFilter;
  CString saveAsCurrent;  // the name the dialog was opened on
};

}  // namespace doctest
