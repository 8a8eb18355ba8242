#include "VcdSource.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "VcdModule.h"
#include "VideoConvert.h"
#include "inifile.h"
#include "q9prof.h"

namespace vidora {

namespace {

constexpr uint32_t kAudioBitRate = 224000;

std::string CacheFile() {
  const std::string folder = UserConfigFolder();
  return folder.empty() ? "" : folder + "/ZEB_Video.ini";
}

// Keys and values the INI file can hold unchanged.
bool Cacheable(const std::string& text) {
  return !text.empty() && text.find_first_of("=\r\n") == std::string::npos && text[0] != ';' && text[0] != '[' &&
         text.front() != ' ' && text.back() != ' ';
}

video::ConvertParams ParamsFor(const CVcdInstance& t, bool superVcd) {
  video::ConvertParams p;
  p.target = superVcd ? video::Target::kSvcd : t.doubleSpeed ? video::Target::kXvcd : video::Target::kVideoCd;
  p.pal = t.pal;
  p.highResolution = t.highResolution;
  return p;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string WithoutExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1) return path;
  return path.substr(0, dot);
}

std::string ProposeOutputName(const std::string& source, const std::string& folder, bool superVcd) {
  const size_t slash = source.find_last_of('/');
  std::string name = source.substr(slash == std::string::npos ? 0 : slash + 1);
  name = name.substr(0, name.find('.'));
  if (name.empty()) name = "video";
  const std::string base = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + name;
  const char* ext = superVcd ? ".svd" : ".mpg";
  std::string candidate = base + ext;
  for (unsigned n = 1; Exists(candidate); ++n) candidate = base + "_" + std::to_string(n) + ext;
  return candidate;
}

std::string FileStamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "";
  // Windows file time: 100 ns units since 1601.
  const uint64_t ft = (uint64_t(st.st_mtim.tv_sec) + 11644473600ull) * 10000000ull + uint64_t(st.st_mtim.tv_nsec) / 100;
  char text[64];
  std::snprintf(text, sizeof text, "%x_%x_%x", unsigned(st.st_size), unsigned(ft & 0xFFFFFFFFu), unsigned(ft >> 32));
  return text;
}

std::string CacheSection(const CVcdInstance& t, bool superVcd) {
  std::string section = superVcd ? (t.highResolution ? "SVCD_HIRES" : "SVCD_LORES") : (t.doubleSpeed ? "xVideoCD" : "VideoCD");
  return section + (t.pal ? "_PAL" : "_NTSC");
}

bool NeedsConversion(const CVcdInstance& t, bool superVcd) {
  if (superVcd) return t.videoType != video::kSvcd;
  return !((t.videoType == video::kVideoCd || t.videoType == video::kXvcd) && t.sampleRate == 44100);
}

namespace {

bool Analyse(const std::string& path, video::VideoInfo& info) {
  if (video::GetVideoInfo(path, info) && info.frames > 0 && info.type > 0) return true;
  std::string text = Text(IDS_VCD_INVALID_STREAM);
  if (!text.empty() && text.back() != ' ') text += ' ';
  ShowMessage(text + "\"" + path + "\"  !", MB_OK | MB_ICONSTOP);
  return false;
}

}  // namespace

bool CheckVideoFile(const std::string& path) {
  video::VideoInfo info;
  return Analyse(path, info);
}

bool SetSourceFile(CVcdInstance& t, const std::string& path, bool superVcd) {
  video::VideoInfo info;
  if (!Analyse(path, info)) return false;
  t.width = info.width;
  t.height = info.height;
  t.frameCount = info.frames;
  t.sourceFrameRate = t.outputFrameRate = info.framesPerSecond;
  t.videoType = info.type;
  t.bitRate = info.bitRate;
  t.sampleRate = info.audioRate;
  t.audioKind = info.audioRate ? info.audioKind : 0;
  t.interlace = !(info.flags & video::kInterlaced) ? 0 : (info.flags & video::kBottomFieldFirst) ? 2 : 1;
  t.source = path;
  t.SetName(path);
  if (NeedsConversion(t, superVcd)) {
    // The conversion runs when the disc is built; from now on the track counts at the target's rate.
    const video::TargetFormat f = video::GetTargetFormat(ParamsFor(t, superVcd));
    t.outputFrameRate = t.pal ? 25.0 : 29.97;
    t.bitRate = f.videoBitRate + kAudioBitRate;
  }
  return true;
}

std::string MpegForTrack(const CVcdInstance& t, bool superVcd, const std::string& folder,
                         const std::function<bool(double)>& progress, std::string& error, bool* cancelled) {
  *cancelled = false;
  if (!NeedsConversion(t, superVcd)) return t.source;
  const std::string cache = CacheFile();
  const std::string section = CacheSection(t, superVcd);
  const bool cacheable = !cache.empty() && Cacheable(t.source);
  if (cacheable) {
    char value[1024] = {};
    GetPrivateProfileString(section.c_str(), t.source.c_str(), "", value, sizeof value, cache.c_str());
    const std::string v = value;
    const size_t a = v.find(','), b = a == std::string::npos ? a : v.find(',', a + 1);
    if (b != std::string::npos) {
      const std::string target = v.substr(b + 1);
      if (v.substr(0, a) == FileStamp(t.source) && v.substr(a + 1, b - a - 1) == FileStamp(target)) return target;
      WritePrivateProfileString(section.c_str(), t.source.c_str(), nullptr, cache.c_str());  // stale
    }
  }
  const std::string output = ProposeOutputName(t.source, folder, superVcd);
  const double seconds = t.sourceFrameRate > 0 ? t.frameCount / t.sourceFrameRate : 0;
  const uint64_t needed = uint64_t(seconds * (superVcd || t.doubleSpeed ? 352800 : 176400));
  if (video::FreeSpace(folder) < needed) {
    error = Text(IDS_VCD_NO_SPACE) + " " + folder;
    return "";
  }
  const video::ConvertResult r = video::ConvertVideo(t.source, output, ParamsFor(t, superVcd), progress, error);
  if (r != video::ConvertResult::kDone) {
    *cancelled = r == video::ConvertResult::kCancelled;
    return "";
  }
  if (cacheable && Cacheable(output)) {
    std::error_code ignored;
    std::filesystem::create_directories(UserConfigFolder(), ignored);
    const std::string value = FileStamp(t.source) + "," + FileStamp(output) + "," + output;
    WritePrivateProfileString(section.c_str(), t.source.c_str(), value.c_str(), cache.c_str());
  }
  return output;
}

std::string ConversionFolder(const std::string& fallback) {
  std::string folder;
  Q9_GetRegistryString("Directories", "Temporary Files", &folder, "", 1);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  struct stat st {};
  if (!folder.empty() && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return folder;
  if (!fallback.empty()) return fallback;
  const char* tmp = std::getenv("TMPDIR");
  return tmp && tmp[0] == '/' ? std::string(tmp) : std::string("/tmp");
}

}  // namespace vidora
