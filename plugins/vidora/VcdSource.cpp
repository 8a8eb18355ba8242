#include "VcdSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>
#include <cstdlib>

#include "ConversionWarnings.h"
#include "StreamScan.h"
#include "DecoderBuffer.h"
#include "VcdAnalysis.h"
#include "PrivateFolder.h"
#include "VcdModule.h"
#include "VideoConvert.h"
#include "WorkFolder.h"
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

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The conversion's log beside its output: written when FFmpeg had something to say, else an earlier one
// removed. A link or anything but a regular file in its place is left alone.
bool WriteConversionLog(const std::string& path, const std::string& text) {
  if (text.empty()) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
    return false;
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) == 0;
  for (size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += size_t(n);
  }
  return ::close(fd) == 0 && ok;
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
  return FileStamp(st);
}

std::string FileStamp(const struct stat& st) {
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

namespace {

video::VideoInfo AnalysisOf(const CVcdInstance& t) {
  video::VideoInfo info;
  info.type = t.videoType;
  info.width = t.width;
  info.height = t.height;
  info.framesPerSecond = t.sourceFrameRate;
  info.frames = t.frameCount;
  info.audioKind = t.audioKind;
  info.audioRate = t.sampleRate;
  info.audioChannels = t.audioChannels;
  info.audioBitRate = t.audioBitRate;
  info.bitRate = t.bitRate;
  info.videoBitRate = t.videoBitRate;
  info.videoPeakRate = t.videoPeakRate;
  return info;
}

Conversion ConversionAt(const CVcdInstance& t, bool superVcd, bool doubleRate) {
  if (t.reencode) return Conversion::kFull;
  return video::NeededConversion(AnalysisOf(t), superVcd, doubleRate);
}

}  // namespace

Conversion NeededConversion(const CVcdInstance& t, bool superVcd) { return ConversionAt(t, superVcd, t.doubleSpeed); }

bool NeedsConversion(const CVcdInstance& t, bool superVcd) { return NeededConversion(t, superVcd) != Conversion::kNone; }

bool IsConversionNeeded(const CVcdInstance& t, bool superVcd) { return NeededConversion(t, superVcd) == Conversion::kFull; }

bool AboveSingleRate(const CVcdInstance& t) {
  const video::VideoInfo info = AnalysisOf(t);
  return (t.videoType == video::kMpeg1 || t.videoType == video::kXvcd) &&
         video::IsVideoCdPicture(t.width, t.height, t.sourceFrameRate) &&
         video::GetVideoCdRate(info) != video::VideoCdRate::kSingle;
}

bool AboveSuperVideoCdRate(const CVcdInstance& t) {
  const video::VideoInfo info = AnalysisOf(t);
  return (t.videoType == video::kMpeg2 || t.videoType == video::kSvcd) &&
         video::IsSuperVideoCdPicture(t.width, t.height, t.sourceFrameRate) && !video::FitsSuperVideoCdRate(info);
}

EncodeChoice ChoiceFor(const CVcdInstance& t, bool superVcd) {
  EncodeChoice c;
  const bool sourcePal = t.sourceFrameRate == 25.0;
  if (superVcd) {
    c.standardOpen = IsConversionNeeded(t, true);
    c.pal = c.standardOpen ? t.pal : sourcePal;
    c.highResolution = c.standardOpen ? t.highResolution : t.width == 480;
    return c;
  }
  // Re-encoded at the single rate, or at either: the rate is the user's.
  c.rateOpen = ConversionAt(t, false, false) == Conversion::kFull;
  c.standardOpen = ConversionAt(t, false, true) == Conversion::kFull;
  c.pal = c.standardOpen ? t.pal : sourcePal;
  c.doubleSpeed = c.rateOpen && t.doubleSpeed;
  c.highResolution = t.highResolution;
  return c;
}

CVcdInstance TargetFlags(const CVcdInstance& t, bool superVcd) {
  const EncodeChoice c = ChoiceFor(t, superVcd);
  CVcdInstance flags;
  flags.pal = c.pal;
  flags.doubleSpeed = superVcd ? t.doubleSpeed : c.doubleSpeed;
  flags.highResolution = t.highResolution;
  if (NeededConversion(t, superVcd) != Conversion::kFull) {
    // Only the multiplex or the audio changes: the video keeps its standard and rate.
    flags.doubleSpeed = !superVcd && c.doubleSpeed;
    flags.highResolution = superVcd ? t.width == 480 || t.videoType != video::kMpeg2 : false;
  }
  return flags;
}

video::ConvertParams ParamsFor(const CVcdInstance& t, bool superVcd) {
  const Conversion kind = NeededConversion(t, superVcd);
  const CVcdInstance flags = TargetFlags(t, superVcd);
  video::ConvertParams p;
  p.pal = flags.pal;
  p.highResolution = flags.highResolution;
  p.reencodeVideo = kind == Conversion::kFull;
  p.superVcdAudio = superVcd;
  p.reencodeAudio = t.reencode;  // a damaged source the user chose to re-encode: its audio as well
  if (superVcd)
    // MPEG-1 video keeps its Video CD multiplex at the double rate.
    p.target = !p.reencodeVideo && (t.videoType == video::kMpeg1 || t.videoType == video::kVideoCd ||
                                    t.videoType == video::kXvcd)
                   ? video::Target::kXvcd
                   : video::Target::kSvcd;
  else
    p.target = flags.doubleSpeed ? video::Target::kXvcd : video::Target::kVideoCd;
  return p;
}

double OutputFrameRate(const CVcdInstance& t, bool superVcd) {
  if (!IsConversionNeeded(t, superVcd)) return t.sourceFrameRate;
  return TargetFlags(t, superVcd).pal ? 25.0 : 29.97;
}

std::string ThroughLinkText(const RefusedLink& link) {
  if (link.path.empty()) return Text(IDS_VCD_THROUGH_OTHERS_LINK);
  return FillText(Text(IDS_VCD_THROUGH_USERS_LINK), {link.path, UserName(link.owner)});
}

TrackSource::TrackSource(const CVcdInstance& t, std::string& reason) {
  OpenRefusal why = OpenRefusal::None;
  ::SourceCheck check = ::SourceCheck::kAsNoted;
  RefusedLink link;
  fd = OpenNotedFile(t.source, t.sourceNoted, &why, &check, &link);
  if (fd >= 0) return;
  const int error = errno;
  reason = t.source + ": " +
           (check == ::SourceCheck::kReplaced            ? Text(IDS_VCD_SOURCE_REPLACED)
            : check == ::SourceCheck::kThroughOthersLink ? ThroughLinkText(link)
                                                       : std::string(std::strerror(error)));
}

TrackSource::~TrackSource() {
  if (fd >= 0) ::close(fd);
}

bool CheckVideoFile(const std::string& path) {
  SourceAnalysis analysis;
  return AnalyseSource(path, analysis) == SourceCheck::kTaken;
}

bool SetSourceFile(CVcdInstance& t, const std::string& path, bool superVcd, bool convert, bool ignoreCache) {
  // What the analysis read is what the build may read (the file opened for it, never through another user's link).
  SourceAnalysis analysis;
  if (AnalyseSource(path, analysis) != SourceCheck::kTaken) return false;
  const video::VideoInfo& info = analysis.info;
  t.width = info.width;
  t.height = info.height;
  t.frameCount = info.frames;
  t.sourceFrameRate = t.outputFrameRate = info.framesPerSecond;
  t.videoType = info.type;
  t.bitRate = info.bitRate;
  t.videoBitRate = info.videoBitRate;
  t.videoPeakRate = info.videoPeakRate;
  t.sampleRate = info.audioRate;
  t.audioKind = info.audioRate ? info.audioKind : 0;
  t.audioChannels = info.audioChannels;
  t.audioBitRate = info.audioBitRate;
  t.damaged = info.damaged;
  t.reencode = analysis.reencode;
  t.interlace = !(info.flags & video::kInterlaced) ? 0 : (info.flags & video::kBottomFieldFirst) ? 2 : 1;
  t.source = path;
  t.sourceNoted = analysis.noted;
  t.SetName(path);
  if (convert && (NeedsConversion(t, superVcd) || ChoiceFor(t, superVcd).rateOpen))
    GetAviMpeg(TheModule(), t, nullptr, false, ignoreCache);
  if (IsConversionNeeded(t, superVcd)) {
    // Re-encoded now or when the disc is built: the track counts at the target's rate from now on.
    const video::TargetFormat f = video::GetTargetFormat(ParamsFor(t, superVcd));
    t.bitRate = f.videoBitRate + kAudioBitRate;
  }
  t.outputFrameRate = OutputFrameRate(t, superVcd);
  return true;
}

namespace {

// Whether path lies directly in a private folder of a run ("tessaro-XXXXXX" or "vidora-XXXXXX").
bool InRunFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t start = slash == std::string::npos || slash == 0 ? std::string::npos : path.rfind('/', slash - 1);
  if (start == std::string::npos) return false;
  const std::string folder = path.substr(start + 1, slash - start - 1);
  for (const std::string stem : {"tessaro-", "vidora-"})
    if (folder.size() == stem.size() + 6 && folder.compare(0, stem.size(), stem) == 0) return true;
  return false;
}

}  // namespace

std::string CachedConversion(const CVcdInstance& t, bool superVcd) {
  const std::string cache = CacheFile();
  if (cache.empty() || !Cacheable(t.source)) return "";
  const std::string section = CacheSection(TargetFlags(t, superVcd), superVcd);
  const std::string v = ReadProfileValue(section, t.source, "", cache);
  if (v.empty()) return "";
  const size_t a = v.find(','), b = a == std::string::npos ? a : v.find(',', a + 1);
  // A conversion in a private folder of this run is reached through its descriptor; one in such a folder of
  // another run is gone with it, whatever now stands at its name.
  const std::string stored = b == std::string::npos ? std::string() : v.substr(b + 1);
  const std::string target = OpenedWorkName(stored);
  if (b != std::string::npos && (target != stored || !InRunFolder(stored))) {
    const std::string sourceStamp = FileStamp(t.source), targetStamp = FileStamp(target);
    if (!sourceStamp.empty() && strcasecmp(v.substr(0, a).c_str(), sourceStamp.c_str()) == 0 && !targetStamp.empty() &&
        strcasecmp(v.substr(a + 1, b - a - 1).c_str(), targetStamp.c_str()) == 0)
      return target;
  }
  WritePrivateProfileString(section.c_str(), t.source.c_str(), nullptr, cache.c_str());  // stale
  return "";
}

void StoreConversion(const CVcdInstance& t, bool superVcd, const std::string& output) {
  const std::string cache = CacheFile();
  if (cache.empty() || !Cacheable(t.source) || !Cacheable(output)) return;
  // Every key of the section is looked up first, which sweeps out the stale ones.
  const std::string section = CacheSection(TargetFlags(t, superVcd), superVcd);
  std::vector<char> keys(32768);
  GetPrivateProfileString(section.c_str(), nullptr, "", keys.data(), DWORD(keys.size()), cache.c_str());
  for (const char* key = keys.data(); *key; key += std::strlen(key) + 1) {
    CVcdInstance other = t;
    other.source = key;
    if (other.source != t.source) CachedConversion(other, superVcd);
  }
  const std::string sourceStamp = FileStamp(t.source), targetStamp = FileStamp(output);
  if (sourceStamp.empty() || targetStamp.empty()) return;
  // The cache's folder is the user's own settings folder: nothing goes into one that is not.
  if (!privdir::MakeOwnFolder(UserConfigBase(), UserConfigFolder())) return;
  const std::string value = sourceStamp + "," + targetStamp + "," + ShownWorkNames(output);
  WritePrivateProfileString(section.c_str(), t.source.c_str(), value.c_str(), cache.c_str());
}

namespace {

// The matrices' scales a stretch of the video goes through in turn: the standard's own, then ever coarser steps.
constexpr int kMatrixScales[] = {1, 2, 4, 8, 32};
constexpr int kMostEncodes = 8;
// Seconds before a late stretch and after it that its coarser encoding takes in: the pictures that emptied the
// player's buffer come before it, and the buffer fills again after it.
constexpr double kLeadSeconds = 2.0, kTailSeconds = 2.0;

int NextScale(int scale) {
  for (const int s : kMatrixScales)
    if (s > scale) return s;
  return 0;
}

// A stretch of the output whose pictures came late: [from, to) with the lead and the tail, core the pictures
// themselves.
struct LateStretch {
  int64_t from = 0, to = 0, coreFrom = 0, coreTo = 0;
};

// Every late stretch of an encoding at once: each run of pictures the encoder's rate control could not hold
// (runs closer than a lead and a tail are one); when it held them all, the stretch of the first picture the walk
// found late, else of the picture before which the player's buffer held more than it has.
std::vector<LateStretch> LateStretches(std::vector<int64_t> overspent, const video::StreamScan& scan, double fps,
                                       uint64_t holds) {
  const int64_t lead = int64_t(kLeadSeconds * fps), tail = int64_t(kTailSeconds * fps);
  std::vector<LateStretch> late;
  std::sort(overspent.begin(), overspent.end());
  for (const int64_t frame : overspent) {
    if (!late.empty() && frame < late.back().coreTo + lead + tail) {
      late.back().coreTo = frame + 1;
      late.back().to = frame + 1 + tail;
      continue;
    }
    late.push_back({std::max<int64_t>(0, frame - lead), frame + 1 + tail, frame, frame + 1});
  }
  if (!late.empty()) return late;
  const int64_t first = scan.latePictures > 0 && scan.firstLatePicture >= 0 ? scan.firstLatePicture
                        : scan.mostVideoHeld > holds                        ? scan.mostHeldBefore
                                                                            : -1;
  if (first >= 0) late.push_back({std::max<int64_t>(0, first - lead), first + tail, first, first + 1});
  return late;
}

// Coarser steps where pictures came late, over every late stretch at once: a stretch whose late pictures lie in
// a coarser stretch already goes one step further (taking that one in), one that only reaches into a coarser
// stretch extends it at its scale, any other starts one step above the rest of the video. Never the whole video:
// False when no stretch came late (no coarser step mends that) or nothing is left to try.
bool Coarser(video::ConvertParams& p, const std::vector<LateStretch>& late) {
  if (!late.empty()) {
    // The stretches so far, each marked when this round made it (it is stepped once a round).
    std::vector<std::pair<video::ConvertParams::Stretch, bool>> stretches;
    for (const video::ConvertParams::Stretch& s : p.stretches) stretches.push_back({s, false});
    for (const LateStretch& l : late) {
      video::ConvertParams::Stretch merged{l.from, l.to, p.matrixScale};
      bool inside = false, extends = false, stepped = false;
      std::vector<std::pair<video::ConvertParams::Stretch, bool>> kept;
      for (const auto& [s, made] : stretches) {
        if (s.from < merged.to && merged.from < s.to) {
          merged.from = std::min(merged.from, s.from);
          merged.to = std::max(merged.to, s.to);
          merged.matrixScale = std::max(merged.matrixScale, s.matrixScale);
          inside = inside || (l.coreFrom < s.to && s.from < l.coreTo);
          extends = true;
          stepped = stepped || made;
        } else {
          kept.push_back({s, made});
        }
      }
      if (!stepped && (inside || !extends)) merged.matrixScale = NextScale(merged.matrixScale);
      if (!merged.matrixScale) return false;
      kept.push_back({merged, true});
      stretches = std::move(kept);
    }
    p.stretches.clear();
    for (const auto& [s, made] : stretches) p.stretches.push_back(s);
    std::sort(p.stretches.begin(), p.stretches.end(), [](const auto& a, const auto& b) { return a.from < b.from; });
    return true;
  }
  return false;
}

// Converts and plays the result through the player's buffer of its disc (the analysis's own walk). The encoder's
// own rate control holds the buffer first; where pictures still come late the video is encoded again with
// coarser quantiser steps over every late stretch (a new sequence header carries the matrices there), or the
// stretch where it holds more than the player; a stream that still does not play at the coarsest is removed and
// named as a failure.
video::ConvertResult ConvertUntilItPlays(const CVcdInstance& t, bool superVcd, const std::string& output,
                                         const std::function<bool(double)>& progress, std::string& reason,
                                         std::string& messages) {
  video::ConvertParams params = ParamsFor(t, superVcd);
  // FFmpeg reads the source as it was set, through the descriptor checked here.
  const TrackSource source(t, reason);
  if (source.fd < 0) return video::ConvertResult::kFailed;
  params.sourceFd = source.fd;
  const bool svcd = params.target == video::Target::kSvcd;
  const uint64_t holds = svcd ? video::kSuperVideoCdStdBytes : video::kVideoCdStdBytes;
  const uint64_t declared = svcd ? video::kSuperVideoCdDeclaredBytes : video::kVideoCdDeclaredBytes;
  const video::TargetFormat format = video::GetTargetFormat(params);
  const double fps = double(format.rateNum) / format.rateDen;
  video::StreamScan scan;
  for (int encodes = 0; encodes < kMostEncodes; ++encodes) {
    messages.clear();
    video::ConvertReport report;
    const video::ConvertResult r = video::ConvertVideo(t.source, output, params, progress, reason, &messages, &report);
    if (r != video::ConvertResult::kDone) return r;
    scan = video::StreamScan{};
    const video::ScanResult read = video::ScanProgramStream(output, 0xE0, scan, progress);
    if (read == video::ScanResult::kCancelled) {
      ::unlink(output.c_str());
      return video::ConvertResult::kCancelled;
    }
    if (read == video::ScanResult::kDone && scan.PlaysIn(holds, declared)) {
      if (params.matrixScale > 1 || !params.stretches.empty())
        messages += kLogNoteMark + Text(IDS_VCD_NOTE_COARSER) + "\n";
      return r;
    }
    // Copied video that does not play is encoded as any other, with the standard's matrices first.
    if (!params.reencodeVideo)
      params.reencodeVideo = true;
    else if (!Coarser(params, LateStretches(report.overspentFrames, scan, fps, holds)))
      break;
  }
  ::unlink(output.c_str());
  reason = Text(IDS_VCD_RATE_NOT_REACHED);
  for (const size_t value : {size_t(scan.latePictures), scan.pictureBytes.size()})
    if (const size_t at = reason.find("%s"); at != std::string::npos) reason.replace(at, 2, std::to_string(value));
  return video::ConvertResult::kFailed;
}

}  // namespace

video::ConvertResult ConvertTrack(const CVcdInstance& t, bool superVcd, const std::string& output,
                                  const std::function<bool(double)>& progress, std::string& error,
                                  std::string* failedLog) {
  const size_t slash = output.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : output.substr(0, slash);
  const uint64_t seconds = t.sourceFrameRate > 0 ? uint64_t(t.frameCount / t.sourceFrameRate) : 0;
  struct stat place {};
  const int unusable = ::stat(folder.c_str(), &place) != 0 ? errno : S_ISDIR(place.st_mode) ? 0 : ENOTDIR;
  if (unusable) {
    error = Text(IDS_VCD_NO_FOLDER) + " " + folder + ": " + std::strerror(unusable);
    return video::ConvertResult::kFailed;
  }
  if (video::FreeSpace(folder) < seconds * (superVcd || t.doubleSpeed ? 352800 : 176400)) {
    error = Text(IDS_VCD_NO_SPACE) + " " + folder;
    return video::ConvertResult::kFailed;
  }
  if (NeededConversion(t, superVcd) == Conversion::kFull) {
    // The encoder's settings of a re-encoding, as the program keeps them.
    Q9_WriteRegistryDWord("Video", "Filter", 0, 1);
    Q9_WriteRegistryDWord("Video", "Interlaced", t.interlace == 2 ? 1 : 0, 1);
  }
  std::string reason, messages;
  const video::ConvertResult r = ConvertUntilItPlays(t, superVcd, output, progress, reason, messages);
  const std::string log = output + ".log";
  const bool logged = WriteConversionLog(log, messages);
  if (r == video::ConvertResult::kFailed) {
    error = Text(IDS_VCD_CONVERT_FAILED) + " " + t.source + "\n" + reason;
    if (logged) error += "\n" + Text(IDS_VCD_CONVERT_LOG) + " " + log;
    if (logged && failedLog) *failedLog = log;
  }
  if (r == video::ConvertResult::kDone) StoreConversion(t, superVcd, output);
  return r;
}

std::string MpegForTrack(const CVcdInstance& t, bool superVcd, const std::string& folder,
                         const std::function<bool(double)>& progress, std::string& error, bool* cancelled,
                         std::string* failedLog) {
  *cancelled = false;
  if (!NeedsConversion(t, superVcd)) return t.source;
  const std::string cached = CachedConversion(t, superVcd);
  if (!cached.empty()) return cached;
  if (folder.empty()) {
    error = Text(IDS_VCD_CONVERT_FAILED) + " " + t.source + "\n" + std::strerror(errno);
    return "";
  }
  const std::string output = ProposeOutputName(t.source, folder, superVcd);
  const video::ConvertResult r = ConvertTrack(t, superVcd, output, progress, error, failedLog);
  *cancelled = r == video::ConvertResult::kCancelled;
  return r == video::ConvertResult::kDone ? output : "";
}

std::string ChosenConversionFolder(const std::string& fallback) {
  std::string folder;
  Q9_GetRegistryString("Directories", "Temporary Files", &folder, "", 1);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  struct stat st {};
  if (!folder.empty() && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return folder;
  if (!fallback.empty()) return fallback;
  const char* tmp = std::getenv("TMPDIR");
  return tmp && tmp[0] == '/' ? std::string(tmp) : std::string("/tmp");
}

std::string ConversionFolder(const std::string& fallback) {
  return PrivateWorkFolder(ChosenConversionFolder(fallback));
}

}  // namespace vidora
