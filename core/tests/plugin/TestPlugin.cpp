// A small project-type plug-in for the host's tests: type "TESTTYPE" whose jobs have two audio tracks,
// and a second type "TESTCOPY". Each instance keeps the lengths of its two tracks and saves them in a
// section "[TESTTYPE <instance>]" of the project file. Extra exports let a test look inside.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "ZebPlugin.h"

namespace {

struct Instance {
  DWORD lengths[2] = {1000, 2000};
};

std::map<ZEB_INSTANCE, Instance> g_instances;
ZEB_INSTANCE g_next = 1;
ZEB_INSTANCE g_current = 0;
ZEB_CALLBACKS* g_callbacks = nullptr;
int* g_exitCounter = nullptr;
char g_pluginOwnedText[] = "plug-in owned";
char g_description[] = "A test type with two tracks.";
ZEB_PLUGINFO g_types[2];

void Fill(ZEB_PLUGINFO& r, const char* id, const char* name, WORD code) {
  std::memset(static_cast<void*>(&r), 0, sizeof(r));
  std::snprintf(r.szTypeId, sizeof(r.szTypeId), "%s", id);
  std::snprintf(r.szDisplayName, sizeof(r.szDisplayName), "%s", name);
  std::snprintf(r.szPluginFile, sizeof(r.szPluginFile), "%s", "whatever.dll");
  r.wTypeCode = code;
  r.dwCombination = PIC_SEVERAL | PIC_ADD_TO_NONEMPTY;
  r.dwDefaultTrackMode = TM_CDDA;
  r.dwImageIndex = 7;
  r.wCategory = 2;
}

Instance& Current() { return g_instances[g_current]; }

}  // namespace

ZEB_EXPORT int ZEB_GetDllVersion() { return TEST_PLUGIN_VERSION; }

ZEB_EXPORT ZEB_PLUGINFO* ZEB_GetPlugInfo() {
  Fill(g_types[0], "TESTTYPE", "Test Type", 40);
  g_types[0].pszDescription = g_description;
  g_types[0].pszHistoryFile = g_pluginOwnedText;  // not a History record: the host must not keep it
  Fill(g_types[1], "TESTCOPY", "Test Copy", 20);
  g_types[1].wCategory = 3;
  g_types[0].pNext = &g_types[1];
  return &g_types[0];
}

ZEB_EXPORT int ZEB_SetCallbacks(ZEB_CALLBACKS* callbacks) {
  g_callbacks = callbacks;
  return 0;
}

ZEB_EXPORT QWidget* ZEB_Init(QWidget*, QWidget*, ZEB_PLUGINFO*, int) { return ZEB_NO_WINDOW; }

ZEB_EXPORT int ZEB_Exit() {
  if (g_exitCounter) ++*g_exitCounter;
  return 0;
}

ZEB_EXPORT ZEB_INSTANCE ZEB_New() {
  g_current = g_next++;
  g_instances[g_current] = Instance{};
  return g_current;
}

ZEB_EXPORT int ZEB_SetInstance(ZEB_INSTANCE instance) {
  g_current = instance;
  return 0;
}

ZEB_EXPORT int ZEB_DeleteInstance(ZEB_INSTANCE instance) {
  g_instances.erase(instance);
  return 0;
}

ZEB_EXPORT DWORD ZEB_GetTracks(ZEB_TRACKINFO* records, int first) {
  if (records) {
    for (int i = 0; i < 2; ++i) {
      records[i].wTrackMode = TM_CDDA;
      records[i].dwLength = Current().lengths[i];
      records[i].dwPrivate = g_current;
      std::snprintf(records[i].szSourceFile, sizeof(records[i].szSourceFile), "test%d.wav", first + i);
    }
  }
  return 0xABCD0000u | 2;  // only the low 16 bits count
}

ZEB_EXPORT BOOL ZEB_Load(const char* file, int saved) {
  std::FILE* f = std::fopen(file, "rb");
  if (!f) return FALSE;
  char header[64];
  std::snprintf(header, sizeof(header), "[TESTTYPE %d]", saved);
  char line[256];
  bool inSection = false, found = false;
  while (std::fgets(line, sizeof(line), f)) {
    line[std::strcspn(line, "\r\n")] = '\0';
    if (line[0] == '[') inSection = std::strcmp(line, header) == 0;
    unsigned a = 0, b = 0;
    if (inSection && std::sscanf(line, "Lengths=%u,%u", &a, &b) == 2) {
      Current().lengths[0] = a;
      Current().lengths[1] = b;
      found = true;
    }
  }
  std::fclose(f);
  return found;
}

#ifndef TEST_PLUGIN_NO_SAVE
ZEB_EXPORT BOOL ZEB_Save(const char* file) {
  std::FILE* f = std::fopen(file, "ab");
  if (!f) return FALSE;
  std::fprintf(f, "[TESTTYPE %u]\r\nLengths=%u,%u\r\n", unsigned(g_current), unsigned(Current().lengths[0]),
               unsigned(Current().lengths[1]));
  return std::fclose(f) == 0;
}
#endif

ZEB_EXPORT BOOL ZEB_DragQuery(void*, LPARAM, LPARAM, LPARAM, LPARAM) { return FALSE; }
ZEB_EXPORT BOOL ZEB_DragDrop(void*, LPARAM, LPARAM, LPARAM, LPARAM) { return FALSE; }
ZEB_EXPORT int ZEB_DragCancel() { return 0; }
ZEB_EXPORT int ZEB_Build(char**, int, const char*, void*, DWORD) { return 0; }
ZEB_EXPORT int ZEB_Notify(int, int) { return 0; }

// Test access.
ZEB_EXPORT void TestPlugin_SetExitCounter(int* counter) { g_exitCounter = counter; }
ZEB_EXPORT ZEB_CALLBACKS* TestPlugin_Callbacks() { return g_callbacks; }
ZEB_EXPORT ZEB_INSTANCE TestPlugin_CurrentInstance() { return g_current; }
ZEB_EXPORT int TestPlugin_LiveInstances() { return int(g_instances.size()); }
ZEB_EXPORT void TestPlugin_SetLength(ZEB_INSTANCE instance, int track, DWORD length) {
  g_instances[instance].lengths[track & 1] = length;
}
