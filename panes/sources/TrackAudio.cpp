/*
 * Reads a CD audio track through the recording engine into a temporary WAVE file and hands it to
 * the desktop's player. PlayTrackAudio picks the path and runs ReadTrackAudioToWave under a
 * progress window, whose step callback can end the read. The reader selects the drive in the
 * engine, writes the header and then the blocks to a work file, and commits it only when whole. An
 * empty reason beside a failure means the user stopped, which is why no message follows then.
 */
#include "TrackAudio.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "AppMessages.h"
#include "EngineErrorText.h"
#include "MessageService.h"
#include "OutputFile.h"
#include "ProgressWorker.h"
#include "RecorderBusy.h"
#include "RecorderList.h"
#include "ResStrings.h"
#include "SrcTextIds.h"
#include "TempFiles.h"
#include "proc.h"
#include "receng.h"

namespace {

constexpr DWORD kAudioBlock = 2352;
constexpr DWORD kBlocksPerRead = 16;

// Appends the low bytes of value, lowest first: 44100 (0xAC44) in 4 bytes becomes 44 AC 00 00.
void PutLe(std::vector<BYTE>& out, DWORD value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(BYTE(value >> (8 * i)));
}

// The 44-byte header of a PCM WAVE file of that many sample bytes.
std::vector<BYTE> WaveHeader(DWORD dataBytes) {
  std::vector<BYTE> h;
  const auto tag = [&h](const char* text) { h.insert(h.end(), text, text + 4); };
  tag("RIFF");
  // The RIFF size leaves out its own 8 bytes: 44 - 8 = 36 header bytes follow it, then the
  // samples.
  PutLe(h, 36 + dataBytes, 4);
  tag("WAVE");
  tag("fmt ");
  PutLe(h, 16, 4);
  PutLe(h, 1, 2);           // PCM
  PutLe(h, 2, 2);           // stereo
  PutLe(h, 44100, 4);       // samples a second
  PutLe(h, 44100 * 4, 4);   // bytes a second
  PutLe(h, 4, 2);           // bytes a sample frame
  PutLe(h, 16, 2);          // bits a sample
  tag("data");
  PutLe(h, dataBytes, 4);
  return h;
}

// write may take fewer bytes than asked, so the loop goes on from where the last call stopped.
bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const BYTE*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

CString ReadErrorText(DWORD code) {
  CString text;
  return TranslateEngineError(code, text) ? text : LoadResString(IDS_SRC_UNKNOWN);
}

// The engine reads the track's drive for the time of the read; the selection it had comes back after.
class EngineReadSelection {
 public:
  // Packs the address a byte each, adapter lowest: adapter 1, target 2, lun 0 gives 0x000201. Only
  // a recorder that FindRecorder knows is selected.
  EngineReadSelection(int adapter, int target, int lun) : previous_(GetSelectedRecorder()) {
    const DWORD id = DWORD(adapter & 0xFF) | DWORD(target & 0xFF) << 8 | DWORD(lun & 0xFF) << 16;
    selected_ = FindRecorder(id) && Q9RE_SelectRecorder(id);
  }
  // Runs on every return of the reader, after Q9RE_CloseRead, so the selection does not change
  // under an open read.
  ~EngineReadSelection() { Q9RE_SelectRecorder(previous_ ? PackedRecorderId(*previous_) : DWORD(-1)); }
  bool Selected() const { return selected_; }

 private:
  _q9recengdevice* previous_;
  bool selected_ = false;
};

}  // namespace

BOOL ReadTrackAudioToWave(int adapter, int target, int lun, DWORD start, DWORD length, const CString& path,
                          const std::function<bool(DWORD done)>& keepGoing, CString& reason) {
  reason.clear();
  // The sample bytes must fit the header's 32-bit sizes with room for the 36 added there: at most
  // 1826090 blocks, 4294963680 bytes.
  if (length == 0 || length > 0xFFFFFFFFu / kAudioBlock - 1) {
    reason = LoadResString(IDS_SRC_UNKNOWN);
    return FALSE;
  }
  EngineReadSelection selection(adapter, target, lun);
  if (!selection.Selected()) {
    reason = LoadResString(IDS_SRC_AUDIO_NO_ENGINE_DRIVE);
    return FALSE;
  }
  fileplace::OutputFile output(path, 0600);
  if (!output.Begin()) {
    reason = fileplace::OutputError(path, errno);
    return FALSE;
  }
  const CString work = output.WorkPath();
  const int fd = output.Descriptor();
  RecordTempFile(work.c_str(), 0);
  // The header states the full length before any audio is read, so it is true only of a file that
  // was read to its end.
  const std::vector<BYTE> header = WaveHeader(length * kAudioBlock);
  bool ok = WriteAll(fd, header.data(), header.size());
  if (!ok) reason = work + ": " + std::strerror(errno);
  _OPENREADPARAMS params{};
  params.kind = 1;
  DWORD error = 0;
  // Not tried once the header failed to write; opened also decides whether there is a read to
  // close.
  const bool opened = ok && Q9RE_OpenRead(&params, &error) == 0;
  if (ok && !opened) {
    reason = ReadErrorText(error);
    ok = false;
  }
  std::vector<BYTE> buffer(kBlocksPerRead * kAudioBlock);
  for (DWORD done = 0; ok && done < length;) {
    // A stop leaves reason empty, unlike the failures below.
    if (keepGoing && !keepGoing(done)) {
      ok = false;
      break;
    }
    // The last read takes what is left: 40 blocks are read as 16, 16 and 8.
    const DWORD count = std::min(kBlocksPerRead, length - done);
    if (Q9RE_ReadBlocks(buffer.data(), start + done, count, count * kAudioBlock, &error) != 0) {
      reason = ReadErrorText(error);
      ok = false;
    } else if (!WriteAll(fd, buffer.data(), count * kAudioBlock)) {
      reason = work + ": " + std::strerror(errno);
      ok = false;
    }
    done += count;
  }
  if (opened) Q9RE_CloseRead(nullptr);
  if (ok && !output.Commit()) {
    reason = fileplace::OutputError(path, errno);
    ok = false;
  }
  output.Discard();
  // The record moves from the work file to the final path, and to the latter only when the commit
  // succeeded.
  ForgetTempFile(work.c_str());
  if (ok) RecordTempFile(path.c_str(), 0);
  return ok;
}

CString TrackAudioPath(int track) {
  const CString folder = GetTempPath();
  if (folder.empty()) return {};
  char name[64];
  // The process id keeps two running instances apart; the same track played again in one process
  // reuses its file.
  std::snprintf(name, sizeof name, "Track %02d-%d.wav", track, int(::getpid()));
  return folder + name;
}

namespace {

void Tell(const CString& text) { GetMessageService().Show({text, GetAppName(), MB_OK | MB_ICONEXCLAMATION}); }

CString Filled(UINT id, const CString& value, int number = 0) {
  CString text = LoadResString(id);
  // The number goes in before the text, so a "%d" inside a path or reason is left as it stands.
  if (const size_t at = text.find("%d"); at != CString::npos) text.replace(at, 2, std::to_string(number));
  if (const size_t at = text.find("%s"); at != CString::npos) text.replace(at, 2, value);
  return text;
}

}  // namespace

BOOL PlayTrackAudio(int adapter, int target, int lun, int track, DWORD start, DWORD length) {
  const CString path = TrackAudioPath(track);
  if (path.empty()) {
    Tell(LoadResString(IDS_SRC_AUDIO_NO_TEMP));
    return FALSE;
  }
  CString reason;
  BOOL read = FALSE;
  const auto work = [&](const ProgressStep& step, std::atomic<int>&) {
    return ReadTrackAudioToWave(adapter, target, lun, start, length, path,
                                [&](DWORD done) { return step(int(100ULL * done / length), {}); }, reason);
  };
  // The engine reads the drive meanwhile: device changes are not acted on (no listing through the engine).
  const bool busyBefore = g_bDeviceBusy.exchange(true);
  if (!RunUnderProgressWindow(Filled(IDS_SRC_AUDIO_READING, {}, track), 1, work, read)) reason = std::strerror(EAGAIN);
  // Puts back the earlier value instead of false, so a busy state that was already set outlasts
  // this read.
  g_bDeviceBusy = busyBefore;
  if (!read) {
    if (!reason.empty()) Tell(Filled(IDS_SRC_AUDIO_READ_FAILED, reason, track));
    return FALSE;
  }
  if (!proc::OpenWithDesktop(path)) {
    Tell(Filled(IDS_SRC_AUDIO_NO_PLAYER, path));
    return FALSE;
  }
  return TRUE;
}
