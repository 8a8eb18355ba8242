// vcdbench [--svcd] OUT_DIR VIDEO…: makes a Video CD (or Super Video CD) project through the vidora plug-in
// (vidora.Q9L beside the program), one track job per video dropped on the album as the project window
// drops files, converting what does not fit the standard, builds every job as the write does (the album's
// build writes the authoring script and every track image, each track's build takes its image) and
// writes the disc as OUT_DIR/vcd.bin and OUT_DIR/vcd.cue. Runs without a person: a message box gets the
// answer OK gives and is printed, and every video the plug-in refuses is named; the exit code is 1 then.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "DragInfo.h"
#include "RunFolder.h"
#include "ZebPlugin.h"
#include "q9prof.h"

namespace {

struct Plugin {
  void* module = nullptr;
  template <typename T>
  T Get(const char* name) {
    return reinterpret_cast<T>(dlsym(module, name));
  }
};

Plugin g_plugin;
std::vector<ZEB_INSTANCE> g_inserted;

BOOL InsertTrack(int*, const char*, CDragInfo*, ZEB_INSTANCE* out) {
  const ZEB_INSTANCE made = g_plugin.Get<ZEB_New_t>("ZEB_New")();
  g_inserted.push_back(made);
  *out = made;
  return made != 0;
}
BOOL SetModified(BOOL) { return TRUE; }
int GetTrackList(ZEB_TRACKINFO** out, DWORD) {
  *out = nullptr;
  return 0;
}
int Progress(int, const char* text, int percent, int) {
  static std::string last;
  if (text && last != text) {
    std::printf("  %s\n", text);
    last = text;
  }
  (void)percent;
  return 1;
}
int Answer(const char* text, unsigned) {
  std::printf("message (answered OK): %s\n", text);
  return IDOK;
}

bool Copy(std::FILE* to, const std::string& from, long skip) {
  std::FILE* in = std::fopen(from.c_str(), "rb");
  if (!in || std::fseek(in, skip, SEEK_SET) != 0) {
    if (in) std::fclose(in);
    return false;
  }
  std::vector<char> buffer(1 << 20);
  size_t n;
  bool ok = true;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
    if (std::fwrite(buffer.data(), 1, n, to) != n) ok = false;
  std::fclose(in);
  return ok;
}

long FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

std::string Msf(long lba) {
  char text[64];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", lba / 4500, lba / 75 % 60, lba % 75);
  return text;
}

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[4096];
  return std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/" + path;
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "vcdbench: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  const bool svcd = argc > 1 && std::strcmp(argv[1], "--svcd") == 0;
  if (svcd) ++arg;
  if (argc - arg < 2) {
    std::fprintf(stderr, "usage: vcdbench [--svcd] OUT_DIR VIDEO...\n");
    return 2;
  }
  const std::string out = Absolute(argv[arg++]);
  ::mkdir(out.c_str(), 0755);
  std::vector<std::string> videos;
  for (; arg < argc; ++arg) videos.push_back(Absolute(argv[arg]));
  ScopedRunFolder run("vcdbench");
  if (UseRunFolder(run.Path()).empty()) return Fail("no run folder");

  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string folder = n > 0 ? std::string(self, size_t(n)) : "";
  folder = folder.substr(0, folder.find_last_of('/'));
  const std::string library = folder + "/../bin/vidora.Q9L";
  g_plugin.module = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!g_plugin.module) return Fail(std::string("cannot load ") + library + ": " + dlerror());
  if (g_plugin.Get<ZEB_GetDllVersion_t>("ZEB_GetDllVersion")() != ZEB_DLL_VERSION) return Fail("wrong plug-in version");

  // Without CD-i player files beside the plug-in, the disc goes without them (as the settings allow).
  const std::string cdiApp = folder + "/../bin/cdi/CDI_VCD.APP";
  if (::access(cdiApp.c_str(), R_OK) != 0) {
    Q9_WriteRegistryDWord("Video", "CDI_Player", 0, 1);
    std::printf("left out: the CD-i player (%s is not there)\n", cdiApp.c_str());
  }
  g_plugin.Get<void (*)(int (*)(const char*, unsigned))>("VCD1_SetMessageHandler")(&Answer);
  ZEB_CALLBACKS host{};
  host.dwSize = sizeof host;
  host.InsertTrack = &InsertTrack;
  host.SetModified = &SetModified;
  host.GetTrackList = &GetTrackList;
  g_plugin.Get<ZEB_SetCallbacks_t>("ZEB_SetCallbacks")(&host);
  ZEB_PLUGINFO* types = g_plugin.Get<ZEB_GetPlugInfo_t>("ZEB_GetPlugInfo")();
  ZEB_PLUGINFO* type = svcd ? types->pNext : types;
  g_plugin.Get<ZEB_Init_t>("ZEB_Init")(nullptr, nullptr, type, 0);
  auto setInstance = g_plugin.Get<ZEB_SetInstance_t>("ZEB_SetInstance");
  auto getTracks = g_plugin.Get<ZEB_GetTracks_t>("ZEB_GetTracks");
  auto build = g_plugin.Get<ZEB_Build_t>("ZEB_Build");
  const ZEB_INSTANCE album = g_plugin.Get<ZEB_New_t>("ZEB_New")();

  const auto start = std::chrono::steady_clock::now();
  int refused = 0;
  std::vector<ZEB_INSTANCE> tracks;
  for (const std::string& video : videos) {
    setInstance(album);
    CDragInfo drop;
    WIN32_FIND_DATA record{};
    const size_t slash = video.find_last_of('/');
    std::strncpy(record.cFileName, video.c_str() + slash + 1, sizeof record.cFileName - 1);
    drop.SetOrigin(video.substr(0, slash));
    const size_t before = g_inserted.size();
    if (!drop.Create(1, DRAG_KIND_FILES) || !drop.SetFile(record, 0) ||
        !g_plugin.Get<ZEB_DragDrop_t>("ZEB_DragDrop")(&drop, 0, 0, 0, 0)) {
      std::printf("refused: %s\n", video.c_str());
      ++refused;
      if (g_inserted.size() > before) g_plugin.Get<ZEB_DeleteInstance_t>("ZEB_DeleteInstance")(g_inserted.back());
      continue;
    }
    tracks.push_back(g_inserted.back());
  }
  if (tracks.empty()) return Fail("no video to write");

  // Track records as the host reads them, the album first.
  std::vector<ZEB_INSTANCE> jobs = {album};
  jobs.insert(jobs.end(), tracks.begin(), tracks.end());
  for (size_t k = 0; k < jobs.size(); ++k) {
    setInstance(jobs[k]);
    ZEB_TRACKINFO record{};
    record.wSize = sizeof record;
    getTracks(&record, int(k + 1));
    std::printf("track %zu: %s, %ld blocks%s\n", k + 1, GetTrackOptionName(record.pOptions),
                record.dwLength == kUnknownLength ? -1L : long(record.dwLength),
                (record.dwFlags & TF_COLOR_MASK) == TF_RED ? " (not ready)" : "");
  }
  setInstance(album);
  if (g_plugin.Get<ZEB_PrepareBuild_t>("ZEB_PrepareBuild")(0) != 0) return Fail("the project is not ready to build");

  const std::string work = run.Path();
  std::vector<std::string> images;
  for (size_t k = 0; k < jobs.size(); ++k) {
    std::string name = work + "/track" + std::to_string(k + 1) + ".raw";
    images.push_back(name);
    char* names[1] = {name.data()};
    setInstance(jobs[k]);
    const int built = build(names, 1, work.c_str(), reinterpret_cast<void*>(&Progress), 0) & 0xFFFF;
    if (built != 1) return Fail("job " + std::to_string(k + 1) + " was not built");
  }

  // The disc: the data track from block 0 (its pregap is the lead-in's), then every track with its pregap.
  const std::string bin = out + "/vcd.bin", cue = out + "/vcd.cue";
  const std::string binTemp = bin + ".part", cueTemp = cue + ".part";
  std::FILE* file = std::fopen(binTemp.c_str(), "wb");
  if (!file) return Fail(bin + ": cannot be written");
  std::string sheet = "FILE \"vcd.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
  bool ok = Copy(file, images[0], 150 * 2352);
  long lba = (FileSize(images[0]) / 2352) - 150;
  for (size_t k = 1; k < images.size() && ok; ++k) {
    char line[64];
    std::snprintf(line, sizeof line, "  TRACK %02zu MODE2/2352\n", k + 1);
    sheet += line;
    sheet += "    INDEX 00 " + Msf(lba) + "\n    INDEX 01 " + Msf(lba + 150) + "\n";
    ok = Copy(file, images[k], 0);
    lba += FileSize(images[k]) / 2352;
  }
  ok = std::fclose(file) == 0 && ok;
  std::ofstream(cueTemp) << sheet;
  if (!ok || std::rename(binTemp.c_str(), bin.c_str()) != 0 || std::rename(cueTemp.c_str(), cue.c_str()) != 0) {
    std::remove(binTemp.c_str());
    std::remove(cueTemp.c_str());
    return Fail("the disc image cannot be written");
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s: %ld blocks, %zu video tracks, %.2f s\n", bin.c_str(), lba, tracks.size(), seconds);
  for (ZEB_INSTANCE job : jobs) g_plugin.Get<ZEB_DeleteInstance_t>("ZEB_DeleteInstance")(job);
  g_plugin.Get<ZEB_Exit_t>("ZEB_Exit")();
  return refused ? 1 : 0;
}
