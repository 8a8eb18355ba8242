#include "VcdBuild.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "DiscSinks.h"
#include "BuildFolder.h"
#include "ConversionWarnings.h"
#include "FilePlace.h"
#include "OutputFile.h"
#include "ScriptFile.h"
#include "VcdAuthor.h"
#include "VcdHostTree.h"
#include "VcdScript.h"
#include "VcdSource.h"
#include "WorkFolder.h"
#include "q9prof.h"

namespace vidora {

namespace {

std::string Joined(const std::string& folder, const std::string& name) {
  return folder + (folder.empty() || folder.back() == '/' ? "" : "/") + name;
}

// Sectors of a full disc go straight to the host's image. A track there begins at its index 1: the
// image lays out the pregap before it, so the pregap's sectors are not handed on.
class HostImageSink : public vcdauthor::DiscSink {
 public:
  explicit HostImageSink(ZEB_CALLBACKS* host) : host_(host) {}
  bool BeginTrack(const vcdauthor::TrackPlan& track) override {
    track_ = track.number;
    offset_ = 0;
    pregapLeft_ = track.number > 1 ? track.startLba - track.pregapLba : 0;
    return host_ && host_->ImageSectorIO;
  }
  bool Sector(const uint8_t* sector) override {
    if (pregapLeft_ > 0) {
      --pregapLeft_;
      return true;
    }
    return host_->ImageSectorIO(track_, offset_++, const_cast<uint8_t*>(sector), 2352, 0);
  }
  bool Finish() override { return true; }
  std::string Error() const override { return "the disc image cannot be written"; }

 private:
  ZEB_CALLBACKS* host_;
  int track_ = 0;
  DWORD offset_ = 0;
  uint32_t pregapLeft_ = 0;
};

}  // namespace

std::string CleanAlbumName(const std::string& name) {
  std::string out;
  size_t characters = 0;
  for (char c : name.substr(0, 259)) {
    if (std::string(":\\/?*<>|\"\r\n\t").find(c) != std::string::npos) continue;
    // Cut at 16 characters, never inside one.
    if ((uint8_t(c) & 0xC0) != 0x80 && ++characters > 16) break;
    out += c;
  }
  return out;
}

namespace {

void AddPlaylists(vcdauthor::VcdScript& s, const std::vector<int>& trackNumbers) {
  for (size_t k = 0; k < trackNumbers.size(); ++k) {
    const int n = trackNumbers[k];
    vcdauthor::ScriptPlaylist p;
    p.name = k == 0 ? "START" : "pl" + std::to_string(n);
    p.items = {"mpg" + std::to_string(n)};
    p.previous = k <= 1 ? "START" : "pl" + std::to_string(n - 1);
    p.next = k + 1 < trackNumbers.size() ? "pl" + std::to_string(n + 1) : "START";
    p.ret = "NONE";
    s.playlists.push_back(p);
  }
}

void AddPlayerFiles(const Module& m, vcdauthor::VcdScript& s) {
  const VcdSettings& st = m.settings;
  if (st.cdiPlayer) {
    for (const CdiFile* f : {&st.realTime, &st.bumper})
      if (!f->discName.empty() && !f->path.empty()) s.realTimeFiles.push_back({f->discName + ";1", f->path});
    for (const CdiFile* f : {&st.application, &st.font})
      if (!f->discName.empty() && !f->path.empty()) s.cdiFiles.push_back({f->discName + ";1", f->path});
    s.application = st.application.discName;
  }
  if (st.windowsPlayer) {
    for (const char* name : {"vcd_play.exe", "readme.txt"}) {
      const std::string path = m.pluginFolder + "/images/" + name;
      if (Readable(path)) s.rootFiles.push_back({name, path});
    }
  }
}

// Copies the built track image (in the build's private folder) to target through fileplace::OutputFile;
// false with errno set, target then as it was.
bool PlaceBuiltFile(const std::string& built, const std::string& target) {
  const int in = ::open(built.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return false;
  fileplace::OutputFile out(target);
  bool ok = out.Begin();
  while (ok) {
    const ssize_t n = ::copy_file_range(in, nullptr, out.Descriptor(), nullptr, size_t(1) << 30, 0);
    if (n == 0) break;
    if (n > 0) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
      ok = false;
      break;
    }
    // No copy in the kernel between these file systems: the rest by reads and writes.
    char buffer[1 << 16];
    for (ssize_t got; ok && (got = ::read(in, buffer, sizeof buffer)) != 0;) {
      ok = got > 0;
      for (ssize_t at = 0; ok && at < got;) {
        const ssize_t put = ::write(out.Descriptor(), buffer + at, size_t(got - at));
        ok = put > 0;
        at += put > 0 ? put : 0;
      }
    }
    break;
  }
  ok = ok && out.Commit();
  const int error = errno;
  ::close(in);
  errno = error;
  return ok;
}

}  // namespace

DWORD AlbumVolumeBlocks(const Module& m) {
  // The script as the build will write it, without the conversions: the data track's layout needs only
  // the tracks' count and playing times.
  vcdauthor::VcdScript s;
  s.superVcd = m.superVcd;
  s.album = CleanAlbumName(m.albumName);
  s.fullOutput = true;
  std::vector<int> trackNumbers;
  std::vector<double> seconds;
  int number = 2;
  for (const auto& instance : m.instances.All()) {
    const int n = number++;
    if (instance->album) continue;
    trackNumbers.push_back(n);
    s.tracks.push_back({"mpg" + std::to_string(n), n, instance->source});
    seconds.push_back(instance->frameCount && instance->sourceFrameRate > 0
                          ? double(instance->frameCount) / instance->sourceFrameRate
                          : 0.0);
  }
  AddPlaylists(s, trackNumbers);
  AddPlayerFiles(m, s);
  vcdauthor::DataTree tree;
  std::vector<std::string> renames;
  std::string error;
  if (!CollectDataTree(m, tree, renames, error)) tree.items.clear();
  const uint32_t blocks = vcdauthor::DataTrackBlocks(s, &tree, seconds, error);
  return blocks ? blocks : vcdauthor::kMinimumDataTrack;
}

DWORD MeasureBuiltLength(const std::string& path, bool* exists) {
  struct stat st {};
  *exists = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (!*exists) return 0;
  const DWORD blocks = DWORD((uint64_t(st.st_size) + 2351) / 2352);
  return uint64_t(st.st_size) / 2352 >= 150 ? blocks - 150 : blocks;
}

bool MakeScript(Module& m, const std::string& workFolder, DWORD flags, HostProgress progress, std::string& text,
                std::string& error, bool* cancelled) {
  vcdauthor::VcdScript s;
  s.superVcd = m.superVcd;
  s.album = CleanAlbumName(m.albumName);
  s.fullOutput = (flags & kBuildFullImage) != 0;
  int number = 2;
  std::vector<int> trackNumbers;
  const std::string folder = ConversionFolder(workFolder);
  for (const auto& instance : m.instances.All()) {
    const int n = number++;
    if (!s.fullOutput) s.outputs.emplace_back(n, instance->builtFile);
    if (instance->album) continue;
    trackNumbers.push_back(n);
    const std::string label = Text(IDS_VCD_CONVERTING);
    auto forward = [&](double fraction) {
      return !progress || progress(int(fraction * 100), label.c_str(), -1, 0) != 0;
    };
    std::string failedLog;
    const std::string mpeg = MpegForTrack(*instance, m.superVcd, folder, forward, error, cancelled, &failedLog);
    if (mpeg.empty()) {
      // The log of a failed conversion goes with the work folder too: the host keeps it beside the CD log, and
      // the message and the CD log's note name that copy.
      if (progress && !failedLog.empty()) {
        const std::string note = instance->source + ": " + Text(IDS_VCD_CONVERT_FAILED_NOTE);
        progress(kBuildProgressFileNote, (note + '\0' + failedLog).c_str(), -1, 0);
        const std::string named = "\n" + Text(IDS_VCD_CONVERT_LOG) + " " + failedLog;
        if (const size_t at = error.rfind(named); at != std::string::npos)
          error.replace(at, named.size(), "\n" + Text(IDS_VCD_CONVERT_LOG_KEPT));
      }
      return false;
    }
    // What FFmpeg warned of in the conversion (made now or when the video was added) goes to the write's log.
    // The conversion's log goes with the work folder: the host keeps it beside the CD log, and the notes name it
    // there.
    if (progress && mpeg != instance->source)
      for (const std::string& warning : ConversionWarningsOf(mpeg, "%s")) {
        const std::string note = instance->source + ": " + warning;
        if (warning.find("%s") == std::string::npos)
          progress(kBuildProgressNote, note.c_str(), -1, 0);
        else
          progress(kBuildProgressFileNote, (note + '\0' + mpeg + ".log").c_str(), -1, 0);
      }
    s.tracks.push_back({"mpg" + std::to_string(n), n, mpeg});
  }
  AddPlaylists(s, trackNumbers);
  AddPlayerFiles(m, s);
  if (!vcdauthor::FormatScript(s, text, error)) {
    error = Text(IDS_VCD_UNSAFE_NAME) + " " + error;
    return false;
  }
  return true;
}

int BuildInstance(Module& m, CVcdInstance& instance, char** fileNames, const char* workFolder, HostProgress progress,
                  DWORD flags, std::string& error) {
  const std::string target = fileNames && fileNames[0] ? fileNames[0] : "";
  bool exists = false;
  ReadAlbumNameFromLabel(m);
  if (!instance.album) {
    instance.targetFile = target;
    if (!(flags & kBuildFullImage) && instance.builtFile != target) {
      // Through the one writer of outputs: a device, FIFO or folder in the target's place is refused, never
      // removed or replaced, and a link there is replaced, not followed.
      if (!PlaceBuiltFile(instance.builtFile, target)) {
        error =
            Text(IDS_VCD_AUTHOR_FAILED) + " " + instance.builtFile + " → " + fileplace::OutputError(target, errno);
        return 0;
      }
      ::unlink(instance.builtFile.c_str());
      instance.builtFile = target;
      // The run folder goes once its last track image has been moved out.
      bool left = false;
      for (const auto& i : m.instances.All())
        left = left || (!i->album && i->builtFile.rfind(m.runFolder + "/", 0) == 0);
      if (!left) DropRunFolder(m.runFolder);
    }
    if (flags & kBuildFullImage) return 1;
    instance.builtLength = MeasureBuiltLength(instance.builtFile, &exists);
    return exists ? 1 : 0;
  }

  m.instances.SortByStart();
  // The build's work stays in the private folder inside the host's work folder (the host's own is already).
  const std::string chosen = workFolder && *workFolder ? workFolder : ChosenConversionFolder("");
  const std::string work = PrivateWorkFolder(chosen);
  if (work.empty()) {
    error = Text(IDS_VCD_AUTHOR_FAILED) + " " + chosen + ": " + std::strerror(errno);
    return 0;
  }
  if (!MakeRunFolder(work, m.runFolder, error)) return 0;
  // Anything but a whole build leaves no track image behind.
  struct DropUnlessBuilt {
    Module& m;
    bool built = false;
    ~DropUnlessBuilt() {
      if (!built) DropRunFolder(m.runFolder);
    }
  } drop{m};
  unsigned trackNumber = 2;
  for (const auto& i : m.instances.All())
    i->builtFile =
        i->album ? target : Joined(m.runFolder, "VCD_track_" + std::to_string(trackNumber++) + ".raw");
  std::string script;
  bool cancelled = false;
  if (!MakeScript(m, work, flags, progress, script, error, &cancelled)) return cancelled ? kBuildCancelled : 0;
  // The authoring reads the script as written.
  std::string text;
  if (!WriteScriptFile(work, script, text, error)) return 0;
  const std::string building = Text(IDS_VCD_BUILDING);
  if (progress && progress(0, building.c_str(), 10, 0) == 0) return kBuildCancelled;

  vcdauthor::VcdScript parsed;
  if (!vcdauthor::ParseScript(text, parsed, error)) {
    error = Text(IDS_VCD_AUTHOR_FAILED) + " " + error;
    return 0;
  }
  // A track that is its source itself is read as it was set: opened and checked here, read by the authoring
  // through that descriptor.
  std::vector<std::unique_ptr<TrackSource>> sources;
  for (vcdauthor::ScriptMpegTrack& track : parsed.tracks)
    for (const auto& i : m.instances.All()) {
      if (i->album || i->source != track.file) continue;
      std::string reason;
      sources.push_back(std::make_unique<TrackSource>(*i, reason));
      if (sources.back()->fd < 0) {
        error = Text(IDS_VCD_AUTHOR_FAILED) + " " + reason;
        return 0;
      }
      track.fd = sources.back()->fd;
      break;
    }
  std::unique_ptr<vcdauthor::DiscSink> sink;
  if (parsed.fullOutput) {
    sink = std::make_unique<HostImageSink>(m.host);
  } else {
    std::vector<std::string> files;
    for (const auto& [n, file] : parsed.outputs) files.push_back(file);
    sink = std::make_unique<vcdauthor::TrackFilesSink>(files);
  }
  auto forward = [&](int percent) { return !progress || progress(0, building.c_str(), percent, 0) != 0; };
  // The plug-in's folders leave the tree while the authoring lays out its own; the disc's own files go
  // onto the data track (their renames were named when the build was prepared).
  RemovePlugInFolders(m);
  vcdauthor::DataTree tree;
  HostTreeReader reader(m.host);
  tree.reader = &reader;
  std::vector<std::string> renames;
  vcdauthor::AuthorResult r = vcdauthor::AuthorResult::kFailed;
  if (!CollectDataTree(m, tree, renames, error))
    error = Text(IDS_VCD_TREE_REFUSED) + " " + error;
  else if ((r = vcdauthor::AuthorDisc(parsed, *sink, forward, error, &tree)) == vcdauthor::AuthorResult::kFailed)
    error = Text(IDS_VCD_AUTHOR_FAILED) + " " + error;
  CreatePlugInFolders(m);
  if (r == vcdauthor::AuthorResult::kCancelled) return kBuildCancelled;
  if (r != vcdauthor::AuthorResult::kBuilt) return 0;
  if (progress) progress(0, building.c_str(), 90, 0);
  if (flags & kBuildFullImage) return 1;
  for (const auto& i : m.instances.All())
    if (!i->album) i->builtLength = MeasureBuiltLength(i->builtFile, &exists);
  instance.builtLength = MeasureBuiltLength(instance.builtFile, &exists);
  drop.built = exists;
  return exists ? 1 : 0;
}

bool Readable(const std::string& path) {
  return !path.empty() && static_cast<unsigned char>(path[0]) >= 32 && ::access(path.c_str(), R_OK) == 0;
}

}  // namespace vidora
