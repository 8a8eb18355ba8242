/*
 * Holds the program's settings in one shared object that is filled from the registry or an ini
 * file and written back to either. A table of keys drives the work: each row names a section, a
 * key, a type and a member, and the load and save loops walk those rows. Construction sets
 * defaults, then loads the registry and saves the result; destruction saves again. Values that
 * came from a file are remembered in overrides_ beside the registry's own, so that a later
 * registry save does not store them as the user's choice. GetAppSettings makes the object on first
 * use and CloseAppSettings drops it.
 */
#include "AppSettings.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sys/stat.h>

#include "AppSettingsKeys.h"
#include "PathStrings.h"
#include "SettingsStore.h"
#include "StartupSequence.h"
#include "proc.h"
#include "q9prof.h"
#include "registry.h"
#include "sysinfo.h"

namespace {

constexpr const char* kRegistryBase = "Software\\Varnu\\Tessaro";
constexpr const char* kApplicationsKey = "Software\\Varnu\\Tessaro\\Applications";
constexpr const char* kImageOpenCommandKey = "Molvantix.CD.Image\\shell\\open\\command";
constexpr const char* kImageClass = "Molvantix.CD.Image";
constexpr const char* kImageExtension = ".q9d";
constexpr int kMaxBufferBlocks = 26;
constexpr int kMaxHistorySize = 1000;

// Groups in load order.
constexpr SettingGroup kLoadOrder[] = {
    SettingGroup::kFixed,     SettingGroup::kDirectories, SettingGroup::kIso9660, SettingGroup::kRecorder,
    SettingGroup::kFormatter, SettingGroup::kGeneral,     SettingGroup::kHfs,     SettingGroup::kIsoPvd,
    SettingGroup::kJolietVd,  SettingGroup::kAppearance};

// The recorder's saved keys in the order they are written.
constexpr const char* kRecorderSaveHead[] = {"Scan All LUNs", "Disc Timeout", "Write Error Log", "Recorder Count"};
constexpr const char* kRecorderSaveTail[] = {"BU Prevention", "OWSC", "Feature Warning", "Test Write", "Speed",
                                             "Test Only", "Finalize Mode", "DAO"};

// A file that exists (a path ending with a separator is a folder name, not a file).
bool SettingsFileExists(const CString& path) {
  if (path.empty() || path.back() == '/') return false;
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

CString RecorderIdKey(int i) {
  char key[32];
  std::snprintf(key, sizeof key, "Recorder ID %d", i);
  return key;
}

// The lookup result is dereferenced unchecked, so the section and key must stand in the table. A
// name added to the recorder's save lists needs a row there too.
const AppSettingKey& Row(const char* section, const char* key) { return *FindAppSettingKey(section, key); }

// Rows with rules of their own.
bool IsRow(const AppSettingKey& row, const char* section, const char* key) {
  // Compares addresses, not names, so row must be a reference to the table's own entry; a copy of
  // a row would never match.
  return &row == FindAppSettingKey(section, key);
}

// Reads one row with the member's current value as the default.
void LoadRow(const AppSettingKey& row, CAppSettings& s, const char* iniFile) {
  // The member is reached through an untyped pointer, so the row's type must agree with the
  // member's real type; a wrong type in the table would make the casts below write over the wrong
  // bytes.
  void* p = row.field(s);
  switch (row.type) {
    case SettingType::kText: {
      CString value;
      CString& member = *static_cast<CString*>(p);
      // The default points into the member's own text, so the result goes to a separate string
      // first and replaces the member only after the read.
      ReadSetting(row.section, row.key, member.c_str(), value, iniFile);
      member = value;
      break;
    }
    case SettingType::kBool:
      *static_cast<int*>(p) = ReadSettingBool(row.section, row.key, *static_cast<int*>(p), iniFile);
      break;
    case SettingType::kInt:
    case SettingType::kIntAsBool:
      *static_cast<int*>(p) = ReadSettingInt(row.section, row.key, *static_cast<int*>(p), iniFile);
      break;
    case SettingType::kHex:
      *static_cast<DWORD*>(p) = ReadSettingHex(row.section, row.key, *static_cast<DWORD*>(p), iniFile);
      break;
    case SettingType::kRect: {
      RECT current = *static_cast<RECT*>(p);
      ReadSettingRect(row.section, row.key, &current, static_cast<RECT*>(p), iniFile);
      break;
    }
    case SettingType::kPercent: {
      float& ratio = *static_cast<float*>(p);
      // Settings store a whole percentage while the member holds a ratio, so the default is
      // converted to percent for the read and the result back again.
      ratio = PercentToRatio(ReadSettingInt(row.section, row.key, RatioToPercent(ratio), iniFile));
      break;
    }
  }
}

void AddWrite(std::vector<CAppSettings::Write>& out, const AppSettingKey& row, CAppSettings& s) {
  out.push_back({row.section, row.key, SettingText(row, s)});
}

// The program's folder is seldom writable here: the CD log keeps its name in the user's data folder
// ("tessaro" below it). Without a data folder it stays beside the program.
CString PerUserLogPath(const CString& besideProgram) {
  char base[MAX_PATH] = {};
  if (!GetShellFolderPath(nullptr, base, CSIDL_LOCAL_APPDATA, TRUE)) return besideProgram;
  const size_t slash = besideProgram.rfind('/');
  // Only the file name is kept: with a data folder "/data", "/opt/app/tool.LOG" becomes
  // "/data/tessaro/tool.LOG".
  return CString(base) + "/tessaro/" + (slash == CString::npos ? besideProgram : besideProgram.substr(slash + 1));
}

// The line break keeps section and key apart, so that "AB" with "C" and "A" with "BC" give
// different map keys.
CString OverrideKey(const CString& section, const CString& key) { return section + "\n" + key; }

}  // namespace

// ---- construction ----

CAppSettings::CAppSettings() { Construct(); }

// Destroying a settings object writes to the registry, so even a short-lived second instance would
// store its values there.
CAppSettings::~CAppSettings() { SaveToRegistry(); }

void CAppSettings::Construct() {
  // Members that SetDefaults leaves alone start from their own defaults.
  m_cdSize = kDefaultCdSize;
  m_recorderDrives.clear();
  SetDefaults();

  m_programPath = proc::ProgramPath();
  CString folder;
  size_t slash = m_programPath.rfind('/');
  if (slash != CString::npos) folder = m_programPath.substr(0, slash + 1);
  // The log names take the extension of the program's file name (a dot in a folder name does not count).
  size_t dot = m_programPath.rfind('.');
  // "/opt/a.b/tool.bin" gives "/opt/a.b/tool.LOG", while "/opt/a.b/tool" has its last dot before
  // the slash and gives "/opt/a.b/TESSARO.LOG". Both names are then moved to folders of the user
  // where there are any.
  if (dot != CString::npos && (slash == CString::npos || dot > slash)) {
    m_cdLogFile = m_programPath.substr(0, dot + 1) + "LOG";
    m_errorReportFile = m_programPath.substr(0, dot + 1) + "ERR";
  } else {
    m_cdLogFile = folder + "TESSARO.LOG";
    m_errorReportFile = folder + "TESSARO.ERR";
  }

  m_cdLogFile = PerUserLogPath(m_cdLogFile);
  // The error report goes where the user can write once the program is installed.
  if (const CString state = UserStateFolder(); !state.empty()) {
    const size_t name = m_errorReportFile.rfind('/');
    m_errorReportFile = state + "/" + (name == CString::npos ? m_errorReportFile : m_errorReportFile.substr(name + 1));
  }

  // The base key is set before the first setting is read or written below; keep it ahead of those
  // calls.
  Q9_SetRegistryBase(kRegistryBase);
  WriteSetting("General", "EXE File", m_programPath.c_str());

  // The disc image file type opens with this program, unless some version registered it before.
  HKEY command = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyEx(HKEY_CLASSES_ROOT, kImageOpenCommandKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &command,
                     &disposition) == ERROR_SUCCESS) {
    if (disposition == REG_CREATED_NEW_KEY) {
      // Both the program and the %1 placeholder are quoted, so that paths with spaces stay single
      // arguments. The length passed below counts the terminating zero, which belongs to a REG_SZ
      // value.
      CString text = "\"" + m_programPath + "\" \"%1\"";
      RegSetValueEx(command, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
    }
    RegCloseKey(command);
  }
  if (!registry::KeyExists(HKEY_CLASSES_ROOT, kImageExtension)) {
    registry::Value cls{REG_SZ, std::vector<BYTE>(kImageClass, kImageClass + std::char_traits<char>::length(kImageClass) + 1)};
    registry::WriteValue(HKEY_CLASSES_ROOT, kImageExtension, "", cls);
  }

  // The folder is empty when the program path has no slash. Inside this block slash is therefore a
  // real position, which the substr below relies on.
  if (!folder.empty()) {
    m_programFolder = folder;
    WriteSetting("Directories", "Program Files", m_programFolder.c_str());
    m_errorInfoFile = m_programFolder + "Q9ERRINF.INI";
    // These two paths are starting values; ReadCompanionTools may replace them from the registry
    // and clears them when no such file exists.
    m_controlCenterPath = m_programFolder + "Q9CTLCTR.EXE";
    m_mountToolPath = m_programFolder + "SPINDOCK.EXE";
    m_internetLinks = m_programFolder;
    CString name = m_programPath.substr(slash + 1);
    WriteRegistryString(HKEY_CURRENT_USER, kApplicationsKey, name.c_str(), m_programPath.c_str());
  }

  ReadSetting("General", "Wizard", "Wizard.Q9X", m_wizardFile);
  m_timeZoneOffset = LocalTimeZoneOffset(static_cast<long long>(std::time(nullptr)));
  m_maxRecorders = 8;

  // The load takes the current members as defaults, so it has to follow SetDefaults and the paths
  // set above; a key the registry lacks keeps the value given here. The save then writes the
  // outcome back, including values the load corrected.
  LoadFromRegistry();
  SaveToRegistry();
}

void CAppSettings::SetDefaults() {
  for (const auto& row : AppSettingKeys()) {
    // Rows flagged to be kept, and rows without a default text, hold their present value.
    // Construct gives such members their start itself where one is needed.
    if ((row.flags & kKeepOnDefaults) || !row.deflt) continue;
    SetSettingFromText(row, *this, row.deflt);
  }
  // Set after the loop, so that the count derived from the machine's memory is the one that stays.
  m_buffers = DefaultBufferCount(osinfo::PhysicalMemory());
  m_recorderIds.clear();
  m_recorderCount = 0;
}

// ---- loading ----

BOOL CAppSettings::Load(const char* iniFile, BOOL projectForm) {
  if (!iniFile) {
    // The registry holds the user's own values again: nothing of an earlier file load is kept back.
    overrides_.clear();
    LoadSections(nullptr, projectForm);
    return 1;
  }
  // The saved form of the settings is taken before and after the load, and the difference shows
  // what the file changed. If a setting was 1 and the file makes it 3, the override holds
  // registryText 1 and fileText 3: Save(nullptr) writes 1 while the value is still 3, but writes 5
  // and forgets the override once it has become 5.
  std::map<CString, CString> before;
  for (const auto& w : CollectWrites()) before[OverrideKey(w.section, w.key)] = w.text;
  LoadSections(iniFile, projectForm);
  for (const auto& w : CollectWrites()) {
    CString key = OverrideKey(w.section, w.key);
    auto was = before.find(key);
    if (was != before.end() && was->second == w.text) continue;
    auto existing = overrides_.find(key);
    if (existing != overrides_.end()) {
      // A further file only renews fileText. The registryText of the first load stays, because the
      // value just before this load may itself have come from the earlier file.
      existing->second.fileText = w.text;
    } else {
      Override o;
      // Left unset when the key was not among the earlier writes, as with "Recorder ID 2" when the
      // file lists more recorders than before. Save then leaves that key out of the registry
      // update.
      if (was != before.end()) o.registryText = was->second;
      o.fileText = w.text;
      overrides_[key] = o;
    }
  }
  return 1;
}

// Walks the groups in kLoadOrder and, within each, the table's rows in their own order. The
// recorder group has its own loader because its rows depend on projectForm and its list of IDs is
// not a table row.
void CAppSettings::LoadSections(const char* iniFile, BOOL projectForm) {
  for (SettingGroup group : kLoadOrder) {
    if (group == SettingGroup::kRecorder) {
      LoadRecorder(iniFile, projectForm);
      continue;
    }
    for (const auto& row : AppSettingKeys()) {
      if (row.group != group) continue;
      if (iniFile && (row.flags & kNotFromFile)) continue;
      if (IsRow(row, "Directories", "Internet Links")) {
        CString value;
        ReadSetting(row.section, row.key, m_internetLinks.c_str(), value, iniFile);
        // A value that starts with a dot is taken relative to the program folder: "../web" with
        // "/opt/app/" gives "/opt/web". The path is normalised as text only, so the folder need
        // not exist and links are not followed.
        if (!value.empty() && value[0] == '.' && !m_programFolder.empty()) {
          std::filesystem::path joined = std::filesystem::path(m_programFolder) / value;
          CString canonical = joined.lexically_normal().string();
          if (!canonical.empty()) value = canonical;
        }
        if (!value.empty()) AddBackslash(value);
        m_internetLinks = value;
        continue;
      }
      LoadRow(row, *this, iniFile);
      // Every Open and New Project walks the History ring key by key: a damaged size near 2^31 would hold
      // them for hours. The next index stays inside the ring.
      if (IsRow(row, "History", "Size")) m_historySize = std::clamp(m_historySize, 0, kMaxHistorySize);
      // The limit is the size as it stands at this moment, so the table must list Size before
      // Next. With size 10 an index of 10 becomes 0; size 0 still allows index 0.
      if (IsRow(row, "History", "Next") && (m_historyNext < 0 || m_historyNext >= std::max(m_historySize, 1)))
        m_historyNext = 0;
    }
    if (group == SettingGroup::kGeneral) ReadCompanionTools();
  }
}

void CAppSettings::LoadRecorder(const char* iniFile, BOOL projectForm) {
  for (const auto& row : AppSettingKeys()) {
    if (row.group != SettingGroup::kRecorder) continue;
    // The two forms leave out each other's rows: kFullForm rows are skipped for a project,
    // kProjectForm rows for everything else. A skipped row keeps its current value.
    if ((row.flags & kFullForm) && projectForm) continue;
    if ((row.flags & kProjectForm) && !projectForm) continue;
    if (iniFile && (row.flags & kNotFromFile)) continue;
    if (row.flags & kRegistryOnly) {
      // Any recorder row flagged kRegistryOnly lands in m_cdSize, whatever member its table entry
      // names, so a second row with that flag would overwrite the first. The value comes from the
      // registry even during a file load, and falls back to kDefaultCdSize, not to the current
      // size.
      m_cdSize = ReadSettingInt(row.section, row.key, kDefaultCdSize, nullptr);
      continue;
    }
    LoadRow(row, *this, iniFile);
    if (IsRow(row, "Recorder", "Buffer Blocks")) {
      // Keeps the block count within 1 to 26: a stored 0 becomes 1 and a stored 40 becomes 26.
      m_bufferBlocks = std::clamp(m_bufferBlocks, 1, kMaxBufferBlocks);
    } else if (IsRow(row, "Recorder", "File Flags")) {
      m_fileFlags &= kFileFlagsMask;
    } else if (IsRow(row, "Recorder", "Recorder Count")) {
      // The IDs are read again whenever the count is, and the first missing ID ends the list. With
      // a count of 3 and only "Recorder ID 0" present, the count drops to 1 and the vector holds
      // that ID and kNoRecorderId. The vector can thus be longer than m_recorderCount, which is
      // the number to go by.
      m_recorderIds.clear();
      if (m_recorderCount <= 0) {
        m_recorderCount = 0;
        m_recorderIds.push_back(kNoRecorderId);
      }
      for (int i = 0; i < m_recorderCount; ++i) {
        DWORD id = ReadSettingHex("Recorder", RecorderIdKey(i).c_str(), kNoRecorderId, iniFile);
        // Grows by one entry per ID read, so a damaged, very large count reserves no memory ahead
        // of the IDs that exist.
        if (m_recorderIds.size() < size_t(i) + 1) m_recorderIds.resize(size_t(i) + 1);
        m_recorderIds[size_t(i)] = id;
        if (id == kNoRecorderId) {
          m_recorderCount = i;
          break;
        }
      }
    }
  }
}

void CAppSettings::ReadCompanionTools() {
  if (registry::KeyExists(HKEY_LOCAL_MACHINE, kApplicationsKey)) {
    ReadRegistryString(HKEY_LOCAL_MACHINE, kApplicationsKey, "ControlCenter", m_controlCenterPath);
    ReadRegistryString(HKEY_LOCAL_MACHINE, kApplicationsKey, "Spindock", m_mountToolPath);
  }
  // A path left non-empty here named an existing file at the time of this load; an empty one means
  // the tool is not available.
  if (!SettingsFileExists(m_controlCenterPath)) m_controlCenterPath.clear();
  if (!SettingsFileExists(m_mountToolPath)) m_mountToolPath.clear();
}

// Takes the recording options from a section named by the caller. Each key that is absent leaves
// its member as it was, apart from the CD size, which is read from the registry. The result is 1
// in every case.
BOOL CAppSettings::LoadRecorderSection(const char* projectFile, const char* section) {
  m_copies = ReadSettingInt(section, "Copies", m_copies, projectFile);
  CString upc;
  ReadSetting(section, "UPCEAN", m_upcEan.c_str(), upc, projectFile);
  m_upcEan = upc;
  m_fileFlags = ReadSettingHex(section, "File Flags", m_fileFlags, projectFile) & kFileFlagsMask;
  m_testWrite = ReadSettingBool(section, "Test Write", m_testWrite, projectFile);
  m_testOnly = ReadSettingBool(section, "Test Only", m_testOnly, projectFile);
  m_finalizeMode = ReadSettingInt(section, "Finalize Mode", m_finalizeMode, projectFile);
  m_dao = ReadSettingBool(section, "DAO", m_dao, projectFile);
  m_speed = ReadSettingInt(section, "Speed", m_speed, projectFile);
  m_cdSize = ReadSettingInt("Recorder", "CD Size", kDefaultCdSize, nullptr);
  return 1;
}

// ---- saving ----

std::vector<CAppSettings::Write> CAppSettings::CollectWrites() const {
  // The row accessors take a non-const object, so the cast is what lets this method stay const.
  auto& self = const_cast<CAppSettings&>(*this);
  std::vector<Write> out;
  auto addGroup = [&](SettingGroup group) {
    for (const auto& row : AppSettingKeys()) {
      if (row.group == group && (row.flags & kSaved)) AddWrite(out, row, self);
    }
  };
  addGroup(SettingGroup::kFixed);
  addGroup(SettingGroup::kDirectories);
  addGroup(SettingGroup::kIso9660);
  // Recorder rows are picked by name, not by kSaved, so that the IDs follow directly after
  // "Recorder Count". A new recorder setting is saved only if it is added to one of the two lists.
  // The General group is loaded but not collected here.
  for (const char* key : kRecorderSaveHead) AddWrite(out, Row("Recorder", key), self);
  for (int i = 0; i < m_recorderCount; ++i) {
    // An ID missing from the vector is written as kNoRecorderId, so there are as many ID keys as
    // the count says.
    DWORD id = size_t(i) < m_recorderIds.size() ? m_recorderIds[size_t(i)] : kNoRecorderId;
    char text[16];
    // Plain hex digits without a prefix, the form in which LoadRecorder reads the IDs back: 0x1A2
    // is written as "1a2".
    std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(id));
    out.push_back({"Recorder", RecorderIdKey(i), text});
  }
  for (const char* key : kRecorderSaveTail) AddWrite(out, Row("Recorder", key), self);
  addGroup(SettingGroup::kFormatter);
  addGroup(SettingGroup::kHfs);
  addGroup(SettingGroup::kIsoPvd);
  addGroup(SettingGroup::kJolietVd);
  addGroup(SettingGroup::kAppearance);
  return out;
}

void CAppSettings::Save(const char* iniFile) {
  const std::vector<Write> writes = CollectWrites();
  // A file gets every current value, also those that came from another file; overrides_ matters
  // only for the registry.
  if (iniFile) {
    for (const auto& w : writes) WriteSetting(w.section.c_str(), w.key.c_str(), w.text.c_str(), iniFile);
    return;
  }
  // The registry takes every setting in one update of its hive (a write and a flush each would make the
  // first start and every save of many settings slow on a slow disk).
  std::vector<RegistrySettingWrite> registry;
  registry.reserve(writes.size());
  for (const auto& w : writes) {
    auto o = overrides_.find(OverrideKey(w.section, w.key));
    if (o != overrides_.end()) {
      if (o->second.fileText == w.text) {
        // Still the value a file gave: the registry keeps its own.
        if (o->second.registryText) registry.push_back({w.section, w.key, o->second.registryText->c_str()});
        continue;
      }
      overrides_.erase(o);  // changed since: the user's value
    }
    // The texts are passed as pointers into writes and into entries of overrides_ that remain in
    // the map. Both must stay unchanged until WriteRegistrySettings has returned.
    registry.push_back({w.section, w.key, w.text.c_str()});
  }
  // Save has no result and also runs from the destructor, so a failure is only reported on
  // standard error.
  if (!WriteRegistrySettings(registry))
    std::fprintf(stderr, "tessaro: could not write the settings to the registry\n");
}

void CAppSettings::SaveDirectories(const char* iniFile, const char* section) {
  WriteSetting(section, "Temporary Files", m_tempFolder.c_str(), iniFile);
  WriteSetting(section, "Image Files", m_imageFolder.c_str(), iniFile);
  WriteSetting(section, "Image Base", m_imageBase.c_str(), iniFile);
}

BOOL CAppSettings::SaveRecorderSection(const char* projectFile, const char* section) {
  // A write that fails fails the project save, which tells the user.
  BOOL ok = WriteSettingInt(section, "Copies", m_copies, projectFile);
  // The write stands before "&& ok", so the remaining values are still written after one has
  // failed, and the result remembers the failure. The closing call without section, key or text
  // comes last and counts in the same way.
  ok = WriteSetting(section, "UPCEAN", m_upcEan.c_str(), projectFile) && ok;
  ok = WriteSettingInt(section, "Finalize Mode", m_finalizeMode, projectFile) && ok;
  ok = WriteSettingBool(section, "DAO", m_dao, projectFile) && ok;
  return WriteSetting(nullptr, nullptr, nullptr, projectFile) && ok;
}

// ---- helpers ----

int LocalTimeZoneOffset(long long unixTime) {
  std::time_t t = static_cast<std::time_t>(unixTime);
  std::tm local {};
  if (!localtime_r(&t, &local)) return 0;
  // tm_gmtoff is in seconds east of UTC and includes daylight saving time at that moment; the
  // result is in minutes: 3600 gives 60 and -12600 gives -210.
  return int(local.tm_gmtoff / 60);
}

int DefaultBufferCount(unsigned long long physicalMemory) {
  constexpr unsigned long long kMiB = 1024ull * 1024ull;
  // The limits are inclusive: exactly 64 MiB gives 96 buffers, 48 MiB gives 64, and anything under
  // 32 MiB, even 0, gives 32.
  if (physicalMemory >= 64 * kMiB) return 96;
  if (physicalMemory >= 32 * kMiB) return 64;
  return 32;
}

// ---- the one instance ----

namespace {

std::mutex& InstanceLock() {
  // Made on the first call, so the lock is ready even if another file's static initialiser asks
  // for the settings.
  static std::mutex lock;
  return lock;
}

// The instance once made, read without the lock (the lock only guards making and dropping it).
std::atomic<CAppSettings*> g_made{nullptr};

std::unique_ptr<CAppSettings>& Instance() {
  // The key table is made first so that it outlives a settings object destroyed at program exit.
  AppSettingKeys();
  static struct Slot {
    std::unique_ptr<CAppSettings> settings;
    // This body runs before the settings member is destroyed, so g_made no longer points to the
    // object while its destructor saves.
    ~Slot() { g_made.store(nullptr, std::memory_order_release); }
  } slot;
  return slot.settings;
}

}  // namespace

CAppSettings& GetAppSettings() {
  if (CAppSettings* made = g_made.load(std::memory_order_acquire)) return *made;
  std::lock_guard<std::mutex> guard(InstanceLock());
  // Tested again under the lock, since another thread may have made the object after the first
  // look at g_made. The constructor runs with the lock held and must not call GetAppSettings,
  // because the mutex is not recursive. The returned reference is good until CloseAppSettings.
  if (!Instance()) Instance() = std::make_unique<CAppSettings>();
  g_made.store(Instance().get(), std::memory_order_release);
  return *Instance();
}

void RegisterAppSettingsStep() {
  // Repeated calls add the step once. The flag has no lock, so the calls must come from one
  // thread.
  static bool added = false;
  if (added) return;
  added = true;
  StartupSequence::Instance().Add(StartupStep{"settings", kRankSettings, [] { GetAppSettings(); }, &CloseAppSettings});
}

void CloseAppSettings() {
  std::unique_ptr<CAppSettings> gone;
  {
    std::lock_guard<std::mutex> guard(InstanceLock());
    g_made.store(nullptr, std::memory_order_release);
    // The object is taken out under the lock but destroyed after it is released, so the registry
    // save does not keep the lock. If no object was made, nothing is saved; a later GetAppSettings
    // makes a new one.
    gone = std::move(Instance());
  }
  gone.reset();  // the destructor saves to the registry
}
