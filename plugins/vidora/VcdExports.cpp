// The plug-in's entry points (C linkage), as the host binds them by name.
#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DragInfo.h"
#include "VcdDialogs.h"
#include "BuildFolder.h"
#include "VcdBuild.h"
#include "VcdHostTree.h"
#include "VcdModule.h"
#include "VcdSource.h"
#include "inifile.h"

using namespace vidora;

namespace {

// ZEB_GetPlugInfo hands the host a pointer to the first record, which leads on to the second and
// into g_descriptions, so all of this needs static storage to outlive the call.
ZEB_PLUGINFO g_types[2];
std::string g_descriptions[2];
// The album's option chain, a name node followed by a position node. ZEB_GetTracks refills it for
// each album record and gives the host a pointer into it, so it must not be a local.
NameOption g_albumName;
ZEB_TRACKOPTION g_albumPosition;

// Null when no job has been made or selected, and while ZEB_DragDrop asks the host for a new
// track, so callers test it before use.
CVcdInstance* Current() { return TheModule().instances.current; }

void FillTypes() {
  const char* ids[2] = {"VCD1", "SVCD1"};
  const UINT names[2] = {IDS_VCD_NAME, IDS_SVCD_NAME};
  const UINT descriptions[2] = {IDS_VCD_DESCRIPTION, IDS_SVCD_DESCRIPTION};
  for (int k = 0; k < 2; ++k) {
    ZEB_PLUGINFO& t = g_types[k];
    std::memset(&t, 0, sizeof t);
    // The record was zeroed and at most size - 1 bytes are copied, so a text that is cut still
    // ends in a zero. The same holds for the two copies below.
    std::strncpy(t.szTypeId, ids[k], sizeof t.szTypeId - 1);
    std::strncpy(t.szDisplayName, Text(names[k]).c_str(), sizeof t.szDisplayName - 1);
    std::strncpy(t.szPluginFile, "vidora.Q9L", sizeof t.szPluginFile - 1);
    g_descriptions[k] = Text(descriptions[k]);
    // Points into the string assigned just above. Assigning that string again can move its text,
    // so the pointer is taken afterwards each time.
    t.pszDescription = g_descriptions[k].data();
    t.wTypeCode = k == 0 ? 11 : 25;
    t.dwCombination = 3;
    t.dwDropMask = 4;
    t.dwFlags = 0x01000009;
    t.dwImageIndex = 6;
    t.dwDefaultTrackMode = 3;
    t.pNext = k == 0 ? &g_types[1] : nullptr;
    t.wCategory = PCAT_VIDEO;
  }
}

// Asks the dynamic linker which library holds FillTypes, a function of this module, and returns
// that library's folder: "/opt/q/vidora.Q9L" gives "/opt/q". A failed lookup or a path without a
// slash gives the current folder.
std::string PluginFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&FillTypes), &info) || !info.dli_fname) return ".";
  std::string path = info.dli_fname;
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The drop's fields, read directly as every plug-in does.
struct DropView {
  WORD kind = 0;
  int count = 0;
  const WIN32_FIND_DATA* first = nullptr;
  const char* origin = nullptr;
};

// Reads the record by byte offset, so the offsets must agree with the host's layout. The origin,
// kind and count are filled in for every kind of drop, but first stays null unless there is a
// usable file entry; callers rely on first to tell a file drop.
DropView ReadDrop(const void* drag) {
  DropView v;
  if (!drag) return v;
  const auto* p = static_cast<const uint8_t*>(drag);
  const uint8_t* items = nullptr;
  UINT count = 0;
  int firstItem = 0;
  std::memcpy(&items, p + 8, sizeof items);
  std::memcpy(&count, p + 16, sizeof count);
  std::memcpy(&v.origin, p + 24, sizeof v.origin);
  std::memcpy(&v.kind, p + 32, sizeof v.kind);
  std::memcpy(&firstItem, p + 40, sizeof firstItem);
  // Entries before firstItem do not count: 5 entries with firstItem 3 leave 2, and first then
  // points at the fourth. A firstItem at or past the end gives zero or less and no first.
  v.count = int(count) - firstItem;
  if (items && firstItem >= 0 && v.count > 0 && v.kind == DRAG_KIND_FILES)
    v.first = reinterpret_cast<const WIN32_FIND_DATA*>(items + size_t(firstItem) * sizeof(WIN32_FIND_DATA));
  return v;
}

// Needs a view whose first is set. The length is bounded because a name may fill the whole array
// without a terminating zero.
std::string DropPath(const DropView& v) {
  std::string name(v.first->cFileName, strnlen(v.first->cFileName, sizeof v.first->cFileName));
  // An absolute name stands alone and any other is put behind the origin: "/home/u/" and "a.mpg"
  // give "/home/u//a.mpg", which the loop below turns into "/home/u/a.mpg".
  std::string path = name.empty() || name[0] == '/' ? name : std::string(v.origin ? v.origin : "") + "/" + name;
  // Doubled separators collapse (the origin may end in one).
  std::string out;
  for (char c : path)
    if (!(c == '/' && !out.empty() && out.back() == '/')) out += c;
  return out;
}

// The disc's own files as the data track will take them: a name two entries would share stops the build,
// every rename is named (a run without a person takes OK's answer, as for any message).
bool CheckDataTree(Module& m) {
  // The tree is collected only to find out what would happen to it and is dropped on return; the
  // error and the list of renames are what counts here.
  vcdauthor::DataTree tree;
  std::vector<std::string> renames;
  std::string error;
  if (!CollectDataTree(m, tree, renames, error)) {
    ShowMessage(Text(IDS_VCD_TREE_REFUSED) + "\n" + error, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  // Renames only inform the user; the answer is not looked at and the build goes on.
  if (!renames.empty()) {
    std::string text = Text(IDS_VCD_TREE_RENAMED);
    for (const std::string& r : renames) text += "\n" + r;
    ShowMessage(text, MB_OK | MB_ICONINFORMATION);
  }
  return true;
}

}  // namespace

ZEB_EXPORT int ZEB_GetDllVersion() { return ZEB_DLL_VERSION; }

ZEB_EXPORT int ZEB_SetCallbacks(ZEB_CALLBACKS* callbacks) {
  // The table is kept by pointer, not copied, so it must stay valid while the plug-in is used.
  // Callers test both the table and the entry they need for null.
  TheModule().host = callbacks;
  return 0;
}

ZEB_EXPORT ZEB_PLUGINFO* ZEB_GetPlugInfo() {
  TheModule().pluginFolder = PluginFolder();
  FillTypes();
  return &g_types[0];
}

ZEB_EXPORT QWidget* ZEB_Init(QWidget*, QWidget*, ZEB_PLUGINFO* type, int) {
  Module& m = TheModule();
  // Set on every call, so the mode follows the type passed last; a null type means plain VCD. The
  // settings below are read only on the first call after loading or after ZEB_Exit.
  m.superVcd = type && strcasecmp(type->szTypeId, "SVCD1") == 0;
  if (!m.initialised) {
    // LoadSettings needs the folder, which is still empty when ZEB_GetPlugInfo has not been called
    // before.
    if (m.pluginFolder.empty()) m.pluginFolder = PluginFolder();
    m.albumName.clear();
    LoadSettings(m.settings, m.pluginFolder, m.albumName);
    m.initialised = true;
  }
  return ZEB_NO_WINDOW;
}

ZEB_EXPORT int ZEB_Exit() {
  TheModule().initialised = false;
  DropRunFolder(TheModule().runFolder);
  return 1;
}

ZEB_EXPORT int ZEB_Activate(int) { return 1; }
ZEB_EXPORT int ZEB_Deactivate() { return 1; }

ZEB_EXPORT ZEB_INSTANCE ZEB_New() {
  Module& m = TheModule();
  // The first job becomes the album, unless the host's track list already holds a file-system
  // track; later jobs are tracks while the list is not empty.
  bool album = m.instances.Empty();
  if (album && m.host && m.host->GetTrackList) {
    ZEB_TRACKINFO* records = nullptr;
    const int count = m.host->GetTrackList(&records, 0);
    for (int k = 0; k < count && records; ++k)
      if (records[k].dwFlags & TF_FILESYS) album = false;
  }
  // Add also makes the new job current, so the host's next calls act on it without
  // ZEB_SetInstance.
  CVcdInstance* i = m.instances.Add(album);
  i->pal = m.settings.defaultPal;
  i->highResolution = m.settings.defaultHighResolution;
  i->doubleSpeed = m.settings.defaultDoubleSpeed;
  i->SetName(Text(IDS_VCD_MPEG_VIDEO));
  return i->handle;
}

ZEB_EXPORT int ZEB_SetInstance(ZEB_INSTANCE instance) {
  CVcdInstance* i = TheModule().instances.Find(instance);
  // An unknown handle leaves the current job as it was.
  if (!i) return 0;
  TheModule().instances.current = i;
  return 1;
}

ZEB_EXPORT int ZEB_DeleteInstance(ZEB_INSTANCE instance) {
  // The folders go whichever job is deleted, even when the handle turns out to be unknown.
  RemovePlugInFolders(TheModule());
  return TheModule().instances.Remove(instance) ? 1 : 0;
}

ZEB_EXPORT DWORD ZEB_GetTracks(ZEB_TRACKINFO* record, int startPosition) {
  Module& m = TheModule();
  CVcdInstance* i = Current();
  if (!i) return 0;
  // Stored before the record is tested, so a call with a null record still updates the position
  // that SortByStart orders by.
  i->startPosition = DWORD(startPosition);
  if (!record) return 1;
  record->wTrackMode = TM_CDXA;
  record->wDataMode = 8;
  record->dwPregap = kStandardPregap;
  record->dwPrivate = i->handle;
  bool ready = false;
  if (i->album) {
    std::memset(&g_albumPosition, 0, sizeof g_albumPosition);
    g_albumPosition.dwKind = TOK_WRITE_POSITION;
    g_albumName.Set(Text(m.superVcd ? IDS_SVCD_FILESYSTEM : IDS_VCD_FILESYSTEM), &g_albumPosition);
    record->pOptions = g_albumName.Node();
    // Before the build an estimate; after it the data track as authored.
    record->dwLength = i->builtLength ? i->builtLength : AlbumVolumeBlocks(m) + 400;
    record->dwFlags = 0x2A610000 | (i->builtLength ? 0 : DWORD(TF_UNKNOWNLEN));  // an estimate is not final
    const auto& all = m.instances.All();
    // The album needs a job after it in list order: album then track is ready, while an album
    // alone or in last place is not.
    const bool followed = all.size() > 1 && all.back().get() != i;
    // With the CD-i player switched on, its application must also be readable and have a disc name
    // that does not start with a control character.
    ready = followed && (!m.settings.cdiPlayer || (Readable(m.settings.application.path) &&
                                                   !m.settings.application.discName.empty() &&
                                                   uint8_t(m.settings.application.discName[0]) >= 32));
  } else {
    // The node lies inside the instance, so the host's pointer is good only until the job is
    // removed.
    record->pOptions = i->name.Node();
    record->dwFlags = 0x20600000;
    record->dwLength = TrackLength(*i, m.superVcd);
    ready = TrackReady(*i);
  }
  // The colour bits set above are cleared first, so readiness alone decides which colour the host
  // sees.
  record->dwFlags = (record->dwFlags & ~DWORD(TF_COLOR_MASK)) | (ready ? DWORD(0x20000) : DWORD(TF_RED));
  return 1;
}

ZEB_EXPORT BOOL ZEB_DragQuery(void* drag, LPARAM, LPARAM, LPARAM, LPARAM) {
  const DropView v = ReadDrop(drag);
  return v.count == 1 && v.first != nullptr;
}

// On the album a drop makes a new track through the host and fills that; on a track it sets the
// track's own source.
ZEB_EXPORT BOOL ZEB_DragDrop(void* drag, LPARAM, LPARAM, LPARAM, LPARAM) {
  Module& m = TheModule();
  CVcdInstance* i = Current();
  const DropView v = ReadDrop(drag);
  // Only a file drop makes a track: anything else leaves the project as it was.
  if (!i || !v.first) return FALSE;
  const std::string path = DropPath(v);
  if (i->album) {
    // Checked before the host is asked for a track, so a refused file leaves no empty track
    // behind.
    if (!CheckVideoFile(path)) return FALSE;
    if (!m.host || !m.host->InsertTrack) return FALSE;
    int position = 2;
    ZEB_INSTANCE made = 0;
    m.instances.current = nullptr;
    // Handles count up from 1, so a made of 0 means that no job came of it.
    if (!m.host->InsertTrack(&position, m.superVcd ? "SVCD1" : "VCD1", nullptr, &made) || !made) return FALSE;
    // Selects the new job by its handle rather than relying on which one the host left current.
    if (!ZEB_SetInstance(made)) return FALSE;
    i = Current();
  }
  if (m.host && m.host->SetModified) m.host->SetModified(TRUE);
  return SetSourceFile(*i, path, m.superVcd, true, false) ? TRUE : FALSE;
}

ZEB_EXPORT int ZEB_DragCancel() { return 0; }

ZEB_EXPORT BOOL ZEB_Save(const char* projectFile) {
  Module& m = TheModule();
  CVcdInstance* i = Current();
  if (!i) return FALSE;
  // The handle names the section, so handle 3 writes "AV3_Project".
  const std::string section = "AV" + std::to_string(i->handle) + "_Project";
  bool ok;
  if (i->album) {
    // Takes over a name edited in the volume label; without a volume record the module's own name
    // is saved.
    ReadAlbumNameFromLabel(m);
    ok = WritePrivateProfileString(section.c_str(), "Album", m.albumName.c_str(), projectFile);
  } else {
    char param[40];
    // ZEB_Load reads the flags back in this order: "1,0,1" is PAL, not double speed, high
    // resolution.
    std::snprintf(param, sizeof param, "%u,%u,%u", unsigned(i->pal), unsigned(i->doubleSpeed), unsigned(i->highResolution));
    ok = WritePrivateProfileString(section.c_str(), "Filename", i->source.c_str(), projectFile) &&
         WritePrivateProfileString(section.c_str(), "Param", param, projectFile);
  }
  // By the Windows convention, three nulls flush the profile file; the result does not affect the
  // answer.
  WritePrivateProfileString(nullptr, nullptr, nullptr, projectFile);
  return ok ? TRUE : FALSE;
}

ZEB_EXPORT BOOL ZEB_Load(const char* projectFile, int savedNumber) {
  Module& m = TheModule();
  CVcdInstance* i = Current();
  if (!i) return FALSE;
  // The number is the handle the job had when it was saved, which can differ from the current
  // job's handle now.
  const std::string section = "AV" + std::to_string(unsigned(savedNumber)) + "_Project";
  // The default "*" marks a missing key, so a name saved as empty is still taken over.
  const std::string album = ReadProfileValue(section, "Album", "*", projectFile);
  if (album != "*") m.albumName = album;
  // Paths of any length, as they were saved.
  const std::string file = ReadProfileValue(section, "Filename", "", projectFile);
  if (!file.empty()) {
    char value[20] = {};
    GetPrivateProfileString(section.c_str(), "Param", "1,0,1", value, sizeof value, projectFile);
    const std::string param = value;
    // atoi stops at the comma, so "0,1,0" reads as 0 here and the rest is found from comma to
    // comma. A value with fewer parts leaves the remaining flags as they were.
    i->pal = std::atoi(param.c_str()) != 0;
    const size_t a = param.find(',');
    if (a != std::string::npos) {
      i->doubleSpeed = std::atoi(param.c_str() + a + 1) != 0;
      const size_t b = param.find(',', a + 1);
      if (b != std::string::npos) i->highResolution = std::atoi(param.c_str() + b + 1) != 0;
    }
    SetSourceFile(*i, file, m.superVcd, true, false);
  }
  WriteAlbumNameToLabels(m);
  return TRUE;
}

// Returns 0 to go on, 1 when a message has already told the user why not, and 3 without a current
// job.
ZEB_EXPORT DWORD ZEB_PrepareBuild(DWORD) {
  Module& m = TheModule();
  if (!Current()) return 3;
  if (Current()->album && !CheckDataTree(m)) return 1;
  if (!m.settings.cdiPlayer) return 0;
  bool ok = Readable(m.settings.application.path);
  // These three files are optional: an empty path, or one starting with a control character,
  // counts as not set. The application above is required.
  for (const CdiFile* f : {&m.settings.bumper, &m.settings.realTime, &m.settings.font})
    if (!f->path.empty() && uint8_t(f->path[0]) >= 32 && !Readable(f->path)) ok = false;
  if (ok) return 0;
  ShowMessage(Text(IDS_VCD_NO_CDI_FILES), MB_OK | MB_ICONEXCLAMATION);
  return 1;
}

ZEB_EXPORT int ZEB_Build(char** fileNames, int, const char* workFolder, void* progress, DWORD flags) {
  CVcdInstance* i = Current();
  if (!i) return 0;
  std::string error;
  const int r = BuildInstance(TheModule(), *i, fileNames, workFolder, reinterpret_cast<HostProgress>(progress), flags, error);
  // The reason reaches the user in a box of its own, before the program's general report.
  if (r == 0 && !error.empty()) ShowMessage(error, MB_OK | MB_ICONSTOP);
  return r;
}

ZEB_EXPORT DWORD ZEB_FillBuffer(DWORD, void* buffer, DWORD bytes) {
  // Nothing is ever written to a buffer: a call without one is answered with the size asked for,
  // one with a buffer gets 0.
  if (buffer || !Current()) return 0;
  return bytes;
}

ZEB_EXPORT LRESULT ZEB_NotifyFSOwner(int code) {
  Module& m = TheModule();
  if (code == ZEB_FSOWNER_ACTIVATED) CreatePlugInFolders(m);
  if (code == ZEB_FSOWNER_DEACTIVATED) RemovePlugInFolders(m);
  return 0;
}

ZEB_EXPORT int ZEB_ShowPropertiesDialog(QWidget* parent, int) {
  Module& m = TheModule();
  CVcdInstance* i = Current();
  if (!i) return 0;
  // The label is read before the dialog and written after it, so a name changed in either place
  // reaches the other. The dialog's answer is not looked at.
  ReadAlbumNameFromLabel(m);
  if (i->album) {
    CCdPropertiesDialog dialog(parent, m);
    dialog.exec();
  } else {
    CMpegDialog dialog(parent, *i, m);
    dialog.exec();
  }
  if (m.host && m.host->RefreshTrackList) m.host->RefreshTrackList();
  WriteAlbumNameToLabels(m);
  return m.host && m.host->SetModified ? m.host->SetModified(TRUE) : 0;
}

// The CD properties dialog; the settings are kept after Cancel too, as its boxes take effect at once.
ZEB_EXPORT int VCD1_CdiBox(QWidget* parent) {
  Module& m = TheModule();
  LoadSettings(m.settings, m.pluginFolder, m.albumName);
  CCdPropertiesDialog dialog(parent, m);
  const int result = dialog.exec() == QDialog::Accepted ? 1 : 0;
  SaveSettings(m.settings);
  WriteAlbumNameToLabels(m);
  return result;
}

// The converted stream of an instance, as a drop or a project load makes it: see GetAviMpeg.
ZEB_EXPORT int VCD1_GetAVI_MPEG(ZEB_INSTANCE instance, char* path, int noDialog, int ignoreCache) {
  Module& m = TheModule();
  // Works on the job with this handle and leaves the current one alone. A path that is not null
  // must have room for 256 bytes, since GetAviMpeg copies names of up to 255 and a zero; a longer
  // name is not copied.
  CVcdInstance* i = m.instances.Find(instance);
  if (!i) return 0;
  return GetAviMpeg(m, *i, path, noDialog != 0, ignoreCache != 0);
}

// Bench programs and tests answer the plug-in's message boxes themselves.
ZEB_EXPORT void VCD1_SetMessageHandler(int (*handler)(const char* text, unsigned flags)) {
  // Passed on as an empty handler. Wrapped in the lambda below, a null pointer would count as a
  // handler and ShowMessage would call it.
  if (!handler) {
    SetMessageHandler(nullptr);
    return;
  }
  SetMessageHandler([handler](const std::string& text, UINT flags) { return handler(text.c_str(), flags); });
}
