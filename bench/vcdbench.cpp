// vcdbench [--svcd] OUT_DIR VIDEO…: makes a Video CD (or Super Video CD) project in the program's plug-in
// host: vidora.Q9L is found by the plug-in scan of the program folder, the document makes the album job,
// and each video is dropped on the album as the project window drops files (each becomes a track job;
// what does not fit the standard is converted as it is dropped, with the encode dialog's defaults, and
// the format each was converted to is printed). The disc is written by the path
// Make Disc Image File takes, into a disc image of the run, and its tracks become OUT_DIR/vcd.bin and
// OUT_DIR/vcd.cue. Runs without a person: a message box gets the answer OK gives and is printed, and every
// video the plug-in refuses is named; the exit code is 1 then.
// vcdbench --check [--svcd] VIDEO…: only the stream checks: prints what each video needs before it goes
// onto the disc ("as is", "re-multiplex", "audio" or "full conversion"); 1 when one is no video.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AppSettings.h"
#include "AppSettingsKeys.h"
#include "AppState.h"
#include "CCDJobFSys.h"
#include "DragInfo.h"
#include "HostCallbacks.h"
#include "ImageFileBinCue.h"
#include "ImageServices.h"
#include "MessageService.h"
#include "PlugMgr.h"
#include "ProjectTypes.h"
#include "ResStrings.h"
#include "support/ScopedRunFolder.h"
#include "StartupSequence.h"
#include "TessaroDoc.h"
#include "UnattendedAnswers.h"
#include "WriteJob.h"
#include "WriteThread.h"
#include "DiscFit.h"
#include "VideoFile.h"
#include "inifile.h"
#include "q9prof.h"

namespace {

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[4096];
  return std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/" + path;
}

// The program folder: build/bin beside the bench folder (with the separator at the end).
std::string ProgramFolder() {
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string folder = n > 0 ? std::string(self, size_t(n)) : "";
  folder = folder.substr(0, folder.find_last_of('/')) + "/../bin";
  char* resolved = ::realpath(folder.c_str(), nullptr);
  if (resolved) folder = resolved;
  std::free(resolved);
  return folder + "/";
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "vcdbench: %s\n", what.c_str());
  return 1;
}

// The plug-in's message boxes go to the program's message service, which answers them as OK does.
int PluginMessage(const char* text, unsigned flags) {
  MessageRequest request;
  request.text = text ? text : "";
  request.type = flags;
  return GetMessageService().Show(request);
}

void PrintAnswered(const ScriptedMessageService& messages, size_t& printed) {
  const std::vector<MessageRequest> shown = messages.Shown();
  for (; printed < shown.size(); ++printed)
    std::printf("message (answered with the default button): %s\n", shown[printed].text.c_str());
}

void PrintTracks(CTessaroDoc& doc) {
  ZEB_TRACKINFO* table = nullptr;
  const int count = doc.GetTracks(&table, FALSE, 0);
  for (int k = 0; k < count && table; ++k) {
    const ZEB_TRACKINFO& t = table[k];
    const char* name = GetTrackOptionName(t.pOptions);
    std::printf("track %d: %s, %ld blocks%s\n", k + 1, name && *name ? name : "(data track)",
                t.dwLength == kUnknownLength ? -1L : long(t.dwLength),
                (t.dwFlags & TF_COLOR_MASK) == TF_RED ? " (not ready)" : "");
  }
}

bool DropVideo(CCDJob& album, const std::string& video) {
  CDragInfo drop;
  WIN32_FIND_DATA record{};
  const size_t slash = video.find_last_of('/');
  std::strncpy(record.cFileName, video.c_str() + slash + 1, sizeof record.cFileName - 1);
  drop.SetOrigin(video.substr(0, slash));
  return drop.Create(1, DRAG_KIND_FILES) && drop.SetFile(record, 0) && album.DragQuery(&drop, 0, 0, 0, 0) &&
         album.DragDrop(&drop, 0, 0, 0, 0);
}

int CheckVideos(const std::vector<std::string>& videos, bool svcd) {
  int result = 0;
  const auto start = std::chrono::steady_clock::now();
  uint64_t bytes = 0;
  for (const std::string& path : videos) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) bytes += uint64_t(st.st_size);
    video::VideoInfo info;
    if (!video::GetVideoInfo(path, info) || info.frames == 0) {
      std::printf("%s: no video\n", path.c_str());
      result = 1;
      continue;
    }
    std::printf("%s: %dx%d %.2f fps, %s%s\n", path.c_str(), info.width, info.height, info.framesPerSecond,
                video::ConversionName(video::NeededConversion(info, svcd)), info.damaged ? " (damaged)" : "");
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("read %.1f MB in %.2f s\n", double(bytes) / 1e6, seconds);
  return result;
}

// The plug-in's conversion cache ("ZEB_Video.ini" in the user's settings folder): one section per format.
std::string ConversionCache() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base = config && config[0] == '/' ? config : "";
  if (base.empty()) {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return "";
    base = std::string(home) + "/.config";
  }
  return base + "/varnu/tessaro/ZEB_Video.ini";
}

// The format the plug-in converted a video to: the cache's section names the disc and the standard; a
// Super Video CD's picture is the converted file's own (MPEG-1 video re-multiplexed onto it is filed under
// the high resolution's section, as the plug-in's cache has always kept it).
std::string FormatOf(const std::string& section, const std::string& target) {
  const std::string standard = section.size() > 4 && section.compare(section.size() - 4, 4, "_PAL") == 0 ? "PAL" : "NTSC";
  if (section.rfind("VideoCD_", 0) == 0) return "Video CD, " + standard;
  if (section.rfind("xVideoCD_", 0) == 0) return "double-rate Video CD, " + standard;
  video::VideoInfo info;
  if (!video::GetVideoInfo(target, info)) return "Super Video CD, " + standard;
  if (info.type == video::kVideoCd || info.type == video::kXvcd || info.type == video::kMpeg1)
    return "Super Video CD, " + standard + ", MPEG-1 at " + std::to_string(info.width) + "x" + std::to_string(info.height);
  return "Super Video CD, " + standard + (info.width == 480 ? " high resolution" : " low resolution");
}

// What the plug-in made of each video it took in this run: the format it converted it to (the cache's
// section whose entry lies in the run's folder), or the video as it is.
void PrintFormats(const std::vector<std::string>& videos, const std::vector<std::string>& refused,
                  const std::string& runFolder) {
  static const char* const kSections[] = {"VideoCD_PAL",    "VideoCD_NTSC",    "xVideoCD_PAL",    "xVideoCD_NTSC",
                                          "SVCD_HIRES_PAL", "SVCD_HIRES_NTSC", "SVCD_LORES_PAL", "SVCD_LORES_NTSC"};
  const std::string cache = ConversionCache();
  for (const std::string& path : videos) {
    if (std::find(refused.begin(), refused.end(), path) != refused.end()) continue;
    bool converted = false;
    for (const char* section : kSections) {
      char value[4096] = {};
      GetPrivateProfileString(section, path.c_str(), "", value, sizeof value, cache.c_str());
      const std::string v = value;
      const size_t second = v.find(',', v.find(',') + 1);
      if (v.find(',') == std::string::npos || second == std::string::npos) continue;
      const std::string target = v.substr(second + 1);
      if (target.compare(0, runFolder.size() + 1, runFolder + "/") != 0) continue;  // an earlier run's
      std::printf("converted: %s to %s (%s)\n", path.c_str(), FormatOf(section, target).c_str(), target.c_str());
      converted = true;
    }
    if (!converted) std::printf("as it is: %s\n", path.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  if (argc > 1 && std::strcmp(argv[1], "--check") == 0) {
    const bool svcd = argc > 2 && std::strcmp(argv[2], "--svcd") == 0;
    std::vector<std::string> videos(argv + (svcd ? 3 : 2), argv + argc);
    if (videos.empty()) {
      std::fprintf(stderr, "usage: vcdbench --check [--svcd] VIDEO...\n");
      return 2;
    }
    return CheckVideos(videos, svcd);
  }
  const bool svcd = argc > 1 && std::strcmp(argv[1], "--svcd") == 0;
  if (svcd) ++arg;
  if (argc - arg < 2) {
    std::fprintf(stderr, "usage: vcdbench [--svcd] OUT_DIR VIDEO...\n       vcdbench --check [--svcd] VIDEO...\n");
    return 2;
  }
  const std::string out = Absolute(argv[arg++]);
  ::mkdir(out.c_str(), 0755);
  std::vector<std::string> videos;
  for (; arg < argc; ++arg) videos.push_back(Absolute(argv[arg]));
  // Static: it outlives the settings, which save themselves into it at exit, so the whole folder goes.
  static ScopedRunFolder run("vcdbench");
  if (run.Path().empty()) return Fail("no run folder");

  const std::string program = ProgramFolder();
  const std::string library = program + "vidora.Q9L";
  if (::access(library.c_str(), R_OK) != 0) return Fail(library + " is not there");
  // Without CD-i player files beside the plug-in, the disc goes without them (as the settings allow).
  const std::string cdiApp = program + "cdi/CDI_VCD.APP";
  if (::access(cdiApp.c_str(), R_OK) != 0) {
    Q9_WriteRegistryDWord("Video", "CDI_Player", 0, 1);
    std::printf("left out: the CD-i player (%s is not there)\n", cdiApp.c_str());
  }

  SetResourceLanguage("en");
  GetAppState().startingUp = false;
  AppSettingKeys();
  // Temporary files, conversions among them, go into the run's folder.
  CAppSettings& settings = GetAppSettings();
  settings.m_tempFolder = run.Path();
  settings.SaveDirectories(nullptr, "Directories");
  ScopedScriptedMessages messages;
  UnattendedAnswers answers;
  size_t printed = 0;
  // As the program starts: the data disc's job maker, the plug-in scan, the write worker and the image
  // file's sector access for plug-ins.
  RegisterFSysJobMaker();
  SetPluginFolder(program);
  RegisterPlugMgrStep();
  StartupSequence::Instance().Startup();
  RegisterWriteWorker();
  GetHostServices().imageSectorIO = ImageFileSectorIO;

  const char* typeId = svcd ? "SVCD1" : "VCD1";
  ZEB_PLUGINFO* type = FindProjectType(typeId);
  if (!type) {
    StartupSequence::Instance().Shutdown();
    return Fail(std::string("the plug-in scan of ") + program + " found no project type " + typeId);
  }
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> refused;
  int result = 0;
  {
    // A new project of the type, as File New makes it: the album job comes first.
    CTessaroDoc doc;
    CCDJob* album = doc.OnNewDocument(type) && !doc.Jobs().empty() ? doc.Jobs().front() : nullptr;
    if (!album) {
      PrintAnswered(messages, printed);
      StartupSequence::Instance().Shutdown();
      return Fail(std::string("the project type ") + typeId + " made no job");
    }
    // The album's job has loaded the plug-in; its message boxes are answered here.
    if (void* module = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
      if (auto setHandler = reinterpret_cast<void (*)(int (*)(const char*, unsigned))>(
              dlsym(module, "VCD1_SetMessageHandler")))
        setHandler(&PluginMessage);
      dlclose(module);
    }
    for (const std::string& video : videos) {
      const size_t before = doc.Jobs().size();
      const bool taken = DropVideo(*album, video);
      PrintAnswered(messages, printed);
      if (!taken || doc.Jobs().size() != before + 1) {
        std::printf("refused: %s\n", video.c_str());
        refused.push_back(video);
      }
    }
    PrintFormats(videos, refused, run.Path());
    PrintTracks(doc);
    if (doc.Jobs().size() < 2) {
      result = Fail("no video to write");
    } else {
      const std::string image = run.Path() + "/vcd.q9d";
      SetImageFileAsker([&](CString& path, CString&) {
        path = image;
        return TRUE;
      });
      const int written = doc.WriteDisc(kMakeImageFileOptions, 0, 0);
      SetImageFileAsker(nullptr);
      PrintAnswered(messages, printed);
      std::string error;
      std::vector<BinCueTrack> tracks;
      if (written != 1) {
        result = Fail("Make Disc Image File failed");
      } else if (!ExportImageFileAsBinCue(image, out + "/vcd.bin", out + "/vcd.cue", error, &tracks)) {
        result = Fail(error);
      } else {
        long blocks = 0;
        for (const BinCueTrack& t : tracks) blocks += t.pregap + t.blocks;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s/vcd.bin: %ld blocks, %zu video tracks, %.2f s\n", out.c_str(), blocks, tracks.size() - 1,
                    seconds);
      }
    }
    doc.DeleteContents();
  }
  // Names the data-disc tree renamed or left out on the way (OK's answer to each of its prompts).
  for (const UnattendedAnswers::Rename& r : answers.Renames())
    std::printf("renamed: %s to %s\n", r.from.c_str(), r.to.c_str());
  for (const CString& name : answers.Discarded()) std::printf("left out: %s\n", name.c_str());
  StartupSequence::Instance().Shutdown();
  if (!answers.Discarded().empty() && !result) result = 1;
  return result ? result : refused.empty() ? 0 : 1;
}
