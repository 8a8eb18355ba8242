/*
 * Holds the process-wide hooks and pointers of a write, together with the helpers that work out
 * its file names, block sizes, build flags and texts. The hooks are set from outside and handed
 * out by their getters. WriteStartEvent holds a thread until the write may start or is given up,
 * and WriteGate lets a write be paused until it closes.
 */
#include "WriteJob.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "CDJob.h"
#include "RecorderBusy.h"
#include "ResStrings.h"

namespace {
ProgressRunner g_runner;
// Atomic, so threads can read it while it is replaced. The hooks around it are plain objects
// without a lock and must not be set while another thread reads them.
std::atomic<IProgressWindow*> g_window{nullptr};
WriteWorker g_worker;
ImageFileAsker g_asker;
WriteImagesAsker g_imagesAsker;
RawSectionWriter g_rawWriter;
IRecordRoad* g_recordRoad = nullptr;
WRITE_JOB_PARAM* g_current = nullptr;
}  // namespace

const std::string& WRITE_JOB_PARAM::BuildName(int track) const {
  static const std::string none;
  const auto& names = buildIntoImageNames ? imageNames : tempNames;
  // With a single image file, every track builds into the first image name, whatever its number.
  // Otherwise a negative or too large number gives the empty name.
  if (discOptions & DISCOPT_IMGFILE) return imageNames.empty() ? none : imageNames[0];
  return track >= 0 && size_t(track) < names.size() ? names[size_t(track)] : none;
}

DWORD TrackFileBlockBytes(WORD dataMode, BYTE subMode) {
  DWORD bytes = 0;
  switch (dataMode) {
    case 0: bytes = 2048; break;
    case 1: bytes = 2056; break;
    case 2: bytes = 2324; break;
    case 3: bytes = 2332; break;
    case 4: bytes = 2336; break;
    case 5: bytes = 2340; break;
    case 6: case 7: case 8: case 9: bytes = 2352; break;
    // Returns at once, so the 96 subchannel bytes added below do not apply; mode 0 with subMode 1,
    // by contrast, gives 2048 + 96 = 2144.
    case 10: return 96;  // the lead-in's CD-Text, 96 bytes a block
    default: return 0;
  }
  return (subMode == 1 || subMode == 2) ? bytes + 96 : bytes;
}

DWORD ComposeBuildFlags(DWORD o, int finalizeMode) {
  DWORD f = BUILD_ALWAYS;
  if (!(o & DISCOPT_IMGONLY)) f |= BUILD_RECORD;
  if (o & DISCOPT_IMGFILE) f |= BUILD_IMGFILE;
  // Image-only work leaves out BUILD_RECORD above but still needs the files, so it sets
  // BUILD_FILES even without DISCOPT_KEEP.
  if (o & (DISCOPT_KEEP | DISCOPT_IMGONLY | DISCOPT_NOOTF)) f |= BUILD_FILES;
  if (o & DISCOPT_BUPROT) f |= BUILD_BUPROT;
  if (o & DISCOPT_DAO) f |= BUILD_DAO;
  if (finalizeMode != 0) f |= BUILD_FINALIZE;
  return f;
}

// Fills placeholders in order with ready-made strings, ignoring widths: "%02u" with "7" gives "7".
// A placeholder without an argument disappears, and a "%" that starts no known conversion is
// copied.
CString FormatWriteText(const CString& pattern, const std::vector<CString>& args) {
  CString out;
  size_t next = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '%' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == '%') { out += '%'; ++i; continue; }
      // Flags and widths are the caller's: the argument comes already formatted.
      size_t k = i + 1;
      while (k < pattern.size() && (std::isdigit(static_cast<unsigned char>(pattern[k])) || pattern[k] == 'l')) ++k;
      const char conversion = k < pattern.size() ? pattern[k] : 0;
      if (conversion == 's' || conversion == 'd' || conversion == 'u' || conversion == 'x' || conversion == 'c') {
        if (next < args.size()) out += args[next++];
        i = k;
        continue;
      }
    }
    out += c;
  }
  return out;
}

void WriteStartEvent::Set() {
  std::lock_guard<std::mutex> l(lock_);
  set_ = true;
  cv_.notify_all();
}

// The flags persist, so a Set that comes before the Wait is not lost. Set outweighs Abandon if
// both have happened.
BOOL WriteStartEvent::Wait() {
  std::unique_lock<std::mutex> l(lock_);
  cv_.wait(l, [this] { return set_ || abandoned_; });
  return set_ ? TRUE : FALSE;
}

void WriteStartEvent::Abandon() {
  std::lock_guard<std::mutex> l(lock_);
  abandoned_ = true;
  cv_.notify_all();
}

void SetProgressRunner(ProgressRunner runner) { g_runner = std::move(runner); }
ProgressRunner GetProgressRunner() { return g_runner; }
void SetProgressWindow(IProgressWindow* window) { g_window = window; }
IProgressWindow* GetProgressWindow() { return g_window.load(); }

namespace {
std::function<void()> g_showGrayer, g_hideGrayer;
std::atomic<bool> g_wander{false};
}  // namespace

void SetGrayerHooks(std::function<void()> show, std::function<void()> hide) {
  g_showGrayer = std::move(show);
  g_hideGrayer = std::move(hide);
}
void ShowGrayer() {
  if (g_showGrayer) g_showGrayer();
}
void HideGrayer() {
  if (g_hideGrayer) g_hideGrayer();
}
// Nothing lowers this flag again, so it stays up for the rest of the process.
void RaiseProgressWander() { g_wander = true; }
bool GetProgressWander() { return g_wander.load(); }

bool WriteGate::Pause(bool paused) {
  std::lock_guard<std::mutex> l(lock_);
  // After Close a new pause is refused, but resuming still works.
  if (paused && closing_) return false;
  paused_ = paused;
  // Runs with the lock held, so the holder must not call back into the gate.
  if (holder_) holder_(paused);
  cv_.notify_all();
  return true;
}

void WriteGate::SetHolder(std::function<void(bool paused)> holder) {
  std::lock_guard<std::mutex> l(lock_);
  holder_ = std::move(holder);
  // Tells a new holder the present state at once, as the pause may have come before it.
  if (holder_) holder_(paused_);
}

void WriteGate::Close() {
  std::unique_lock<std::mutex> l(lock_);
  // Waits out a running pause and closes under the same lock, so no new pause can slip in between.
  cv_.wait(l, [this] { return !paused_; });
  closing_ = true;
}

void WriteGate::Wait() {
  std::unique_lock<std::mutex> l(lock_);
  cv_.wait(l, [this] { return !paused_; });
}

void SetWriteWorker(WriteWorker worker) { g_worker = std::move(worker); }
WriteWorker GetWriteWorker() { return g_worker; }
void SetImageFileAsker(ImageFileAsker asker) { g_asker = std::move(asker); }
ImageFileAsker GetImageFileAsker() { return g_asker; }
void SetWriteImagesAsker(WriteImagesAsker asker) { g_imagesAsker = std::move(asker); }
WriteImagesAsker GetWriteImagesAsker() { return g_imagesAsker; }
void SetRawSectionWriter(RawSectionWriter writer) { g_rawWriter = std::move(writer); }
RawSectionWriter GetRawSectionWriter() { return g_rawWriter; }

CString FormatTimeLeft(int seconds) {
  const unsigned s = unsigned(std::max(seconds, 0));
  char minutes[8], rest[8];
  // Padded here because FormatWriteText ignores widths. 3725 seconds give "1", "02" and "05";
  // negative times count as 0.
  std::snprintf(minutes, sizeof minutes, "%02u", s / 60 % 60);
  std::snprintf(rest, sizeof rest, "%02u", s % 60);
  return FormatWriteText(LoadResString(IDS_WR_TIME_LEFT), {std::to_string(s / 3600), minutes, rest});
}

CString TargetRowText(const CString& name, LONG code) {
  // -1 leaves the bare name, 0 marks the target as being written, and any other code as failed.
  if (code == -1) return name;
  return FormatWriteText(LoadResString(code == 0 ? IDS_WR_TARGET_WRITING : IDS_WR_TARGET_ERROR), {name});
}

void SetRecordRoad(IRecordRoad* road) { g_recordRoad = road; }
IRecordRoad* GetRecordRoad() { return g_recordRoad; }

CString TrackImageFileName(const CString& folder, unsigned number, WORD dataMode) {
  char name[32];
  // Track 3 becomes TRACK03.ISO in data mode 0 and TRACK03.RAW in any other.
  std::snprintf(name, sizeof name, dataMode == 0 ? "TRACK%02u.ISO" : "TRACK%02u.RAW", number);
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool CarriesOwnedFileSystem(const CCDJob* job, const ZEB_TRACKINFO& track) {
  constexpr DWORD kBits = TF_OTF | TF_FILESYS | TF_PLUGIN_FS;
  const CCDJob* dataDisc = GetDataDiscJob();
  // All three flags are required, and the data disc job must name this job as its file system's
  // owner; TrackDataSource then takes the data from the data disc job instead.
  return (track.dwFlags & kBits) == kBits && job && dataDisc && dataDisc != job && dataDisc->m_pFSOwner == job;
}

CCDJob* TrackDataSource(CCDJob* job, const ZEB_TRACKINFO& track) {
  return CarriesOwnedFileSystem(job, track) ? GetDataDiscJob() : job;
}

WRITE_JOB_PARAM* GetCurrentWrite() { return g_current; }
// Only the pointer is kept and nothing here deletes the block, so it must be reset before the
// block goes away.
void SetCurrentWrite(WRITE_JOB_PARAM* param) { g_current = param; }
BOOL IsWriting() { return g_bWriting.load() ? TRUE : FALSE; }

void SetWriting(BOOL writing) {
  g_bDeviceBusy = writing != 0;
  SetWritingInProgress(writing != 0);  // the main window holds off system sleep meanwhile
}
