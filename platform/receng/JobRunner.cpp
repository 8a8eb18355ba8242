// Q9RE_ExecuteJob: runs the job tree on the chosen recorder. Built so far: one disc with one session
// written track at once holding one Mode 1 data track (2048-byte blocks) from the read callback or the
// track's file, the session left open, closed or the disc finalized; a simulation pass before or instead
// of the write; one copy, one recorder. Any other tree answers "unsupported feature" before anything is
// written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "EngineState.h"
#include "MmcDriver.h"
#include "recjob.h"

namespace {

using receng::Dir;
using receng::MmcDriver;

constexpr DWORD kBlock = 2048;
constexpr DWORD kChunkBlocks = 32;
constexpr DWORD kCancelAll = 0x5;

DWORD Be32(const BYTE* p) { return DWORD(p[0]) << 24 | DWORD(p[1]) << 16 | DWORD(p[2]) << 8 | p[3]; }

bool Supported(const RECJOB_HEADER& h) {
  const RECJOB_DISC* disc = h.firstDisc;
  if (h.discs != 1 || !disc || disc->next || disc->sessions != 1 || h.testMode > 2 || h.copies > 1 ||
      h.recorderCount > 1)
    return false;
  const RECJOB_SESSION* s = disc->firstSession;
  if (!s || s->next || s->kind != 2 || s->tracks != 1 || (s->flags & 0x0F) || s->closing < 1 || s->closing > 3)
    return false;
  const RECJOB_TRACK* t = s->firstTrack;
  return t && !t->next && t->number == 1 && t->trackMode == 1 && t->dataMode == 0 && t->subMode == 0 &&
         t->pregap == 0 && t->open && (t->read || t->dataFile) && !(t->flags & 0x1E00);
}

// Write parameters: track at once, data track, Mode 1; the multi-session field lets another session
// follow unless the disc is finalized.
DWORD SetTrackAtOnce(const MmcDriver& mmc, bool finalize, bool underrunProtection, bool simulate) {
  BYTE page[8 + 60] = {};
  if (DWORD code = mmc.Run({0x5A, 0x08, 0x05, 0, 0, 0, 0, 0, sizeof page, 0}, Dir::kIn, page, sizeof page)) return code;
  const int pageLength = page[9] + 2;
  if (pageLength < 16 || 8 + pageLength > int(sizeof page)) return RE_UNSUPPORTED;
  page[0] = page[1] = 0;
  page[8] &= 0x3F;
  page[8 + 2] = BYTE((underrunProtection ? 0x40 : 0) | (simulate ? 0x10 : 0) | 0x01);
  page[8 + 3] = BYTE((finalize ? 0 : 3) << 6 | 0x04);
  page[8 + 4] = 0x08;
  page[8 + 8] = 0x00;
  const BYTE total = BYTE(8 + pageLength);
  return mmc.Run({0x55, 0x10, 0, 0, 0, 0, 0, 0, total, 0}, Dir::kOut, page, total);
}

class TrackSource {
 public:
  // A source for a later pass asks the host to start the track again.
  TrackSource(RECJOB_TRACK& t, bool restart) : track_(t), restart_(restart) {}
  ~TrackSource() {
    if (fd_ >= 0) close(fd_);
  }
  // Opens the data file when the track has one: a regular file, not followed through a link.
  DWORD Open() {
    if (track_.read) return 0;
    fd_ = open(track_.dataFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return 0x201;
    return 0;
  }
  // Fills bytes of the buffer; 0x203 when the host cancels, 0x202 when the data ends early.
  DWORD Fill(BYTE* buffer, DWORD bytes) {
    DWORD got = 0;
    while (got < bytes) {
      DWORD n = 0;
      if (track_.read) {
        RECJOB_READ request{};
        request.size = sizeof request;
        request.flags = !started_ && restart_ ? 0x01 : 0;
        request.track = track_.number;
        request.continuation = started_ ? 1 : 0;
        request.buffer = buffer + got;
        request.requested = bytes - got;
        request.trackInfo = track_.trackInfo;
        started_ = true;
        if (track_.read(&request) == 0) return RE_USER_ABORT;
        n = request.returned > bytes - got ? bytes - got : request.returned;
      } else {
        const ssize_t r = read(fd_, buffer + got, bytes - got);
        n = r > 0 ? DWORD(r) : 0;
      }
      if (n == 0) return 0x202;
      got += n;
    }
    return 0;
  }
  // Tells the host the source is no longer needed.
  void Release() {
    if (!track_.read || !started_) return;
    RECJOB_READ request{};
    request.size = sizeof request;
    request.flags = 0x02;
    request.track = track_.number;
    request.trackInfo = track_.trackInfo;
    track_.read(&request);
  }

 private:
  RECJOB_TRACK& track_;
  bool restart_;
  int fd_ = -1;
  bool started_ = false;
};

class Job {
 public:
  Job(RECJOB_HEADER& h, const _q9recengdevice& device) : h_(h), mmc_(device) {}

  DWORD Run() {
    RECJOB_SESSION& session = *h_.firstDisc->firstSession;
    RECJOB_TRACK& track = *session.firstTrack;
    if (DWORD code = track.open(&track)) return Fail(code, 0);
    const DWORD length = track.length;  // the host may have changed it
    BYTE info[34] = {}, ti[36] = {};
    if (DWORD code = mmc_.Run({0x51, 0, 0, 0, 0, 0, 0, 0, sizeof info, 0}, Dir::kIn, info, sizeof info)) return Fail(code, 0);
    if ((info[2] & 0x03) == 2 || ((info[2] & 0x03) == 1 && ((info[2] >> 2) & 0x03) != 0))
      return Fail(0x75002102, 0);  // no new session can start on this disc: invalid address for write
    if (DWORD code = mmc_.Run({0x52, 0x01, 0, 0, 0, 0xFF, 0, 0, sizeof ti, 0}, Dir::kIn, ti, sizeof ti)) return Fail(code, 0);
    const DWORD start = Be32(ti + 12), free = Be32(ti + 16);
    if (!(ti[7] & 0x01)) return Fail(0x75002102, 0);
    if (length > free && !(h_.firstDisc->flags & 0x01)) return Fail(RE_BEYOND_CAPACITY, start + free);
    const bool protection = !(h_.firstDisc->flags & 0x02);
    // Test mode 1 simulates only, 2 simulates and then writes.
    std::vector<bool> passes = h_.testMode == 0 ? std::vector<bool>{false}
                               : h_.testMode == 1 ? std::vector<bool>{true} : std::vector<bool>{true, false};
    const BYTE number = ti[2];  // the track the recorder will write next
    for (size_t pass = 0; pass < passes.size(); ++pass)
      if (DWORD code = WritePass(session, track, number, start, length, protection, passes[pass], pass > 0))
        return code;
    h_.error->code = 0;
    return 0;
  }

  // One pass over the track; a simulation pass leaves the disc as it was.
  DWORD WritePass(RECJOB_SESSION& session, RECJOB_TRACK& track, BYTE number, DWORD start, DWORD length,
                  bool protection, bool simulate, bool restart) {
    if (DWORD code = SetTrackAtOnce(mmc_, session.closing == 3, protection, simulate)) return Fail(code, start);
    TrackSource source(track, restart);
    if (DWORD code = source.Open()) return Fail(code, start);
    status_ = RECJOB_STATUS{};
    status_.size = sizeof status_;
    status_.flags = simulate ? 0x04 : 0;
    status_.copy = status_.copies = status_.disc = status_.discs = 1;
    status_.track = track.number;
    status_.tracks = 1;
    status_.trackLength = status_.totalLength = length;
    status_.bufferSize = 1;
    if (!Report()) return Fail(RE_USER_ABORT, start);
    std::vector<BYTE> buffer(kChunkBlocks * kBlock);
    for (DWORD done = 0; done < length;) {
      const DWORD blocks = length - done < kChunkBlocks ? length - done : kChunkBlocks;
      if (DWORD code = source.Fill(buffer.data(), blocks * kBlock)) {
        source.Release();
        return Fail(code, start + done);
      }
      const DWORD lba = start + done;
      if (DWORD code = mmc_.Run({0x2A, 0, BYTE(lba >> 24), BYTE(lba >> 16), BYTE(lba >> 8), BYTE(lba), 0,
                                 BYTE(blocks >> 8), BYTE(blocks), 0},
                                Dir::kOut, buffer.data(), blocks * kBlock)) {
        source.Release();
        if (receng::AscAscq(code) == 0x0C09) return Fail(RE_BUFFER_UNDERRUN, lba, code);  // loss of streaming
        return Fail(code, lba);
      }
      done += blocks;
      status_.trackDone = status_.totalDone = done;
      ReadBuffer();
      if (!Report()) {
        source.Release();
        return Fail(RE_USER_ABORT, lba + blocks);
      }
    }
    source.Release();
    if (DWORD code = mmc_.Run({0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Dir::kNone, nullptr, 0, receng::kLongTimeoutMs))
      return Fail(code, start + length);
    if (DWORD code = mmc_.Run({0x5B, 0, 1, 0, 0, number, 0, 0, 0, 0}, Dir::kNone, nullptr, 0,
                              receng::kLongTimeoutMs))
      return Fail(code, start + length);
    if (session.closing >= 2 && !simulate) {
      status_.track = 170;
      Report();
      if (DWORD code = mmc_.Run({0x5B, 0, 2, 0, 0, 0, 0, 0, 0, 0}, Dir::kNone, nullptr, 0, receng::kLongTimeoutMs))
        return Fail(code, start + length);
    }
    return 0;
  }

  // Fills the error record, asks the host (cancelling is the one action offered so far) and answers the code.
  DWORD Fail(DWORD code, DWORD block, DWORD code2 = 0) {
    RECJOB_ERROR& e = *h_.error;
    e.code = code;
    e.code2 = code2;
    e.disc = 1;
    e.track = 1;
    e.copy = 1;
    e.block = block;
    e.allowed = kCancelAll;
    e.speedRecord = &h_;
    if (code != RE_USER_ABORT && h_.question) {
      BYTE text[256] = {};
      WORD size = sizeof text;
      Q9RE_TranslateSCSIError(code, text, &size, 0, nullptr);
      std::snprintf(e.message, sizeof e.message, "%s", reinterpret_cast<char*>(text));
      e.action = h_.question(&e);
    }
    return code;
  }

 private:
  bool Report() { return !h_.status || h_.status(&status_) != 0; }
  void ReadBuffer() {
    BYTE cap[12] = {};
    if (mmc_.Run({0x5C, 0, 0, 0, 0, 0, 0, 0, sizeof cap, 0}, Dir::kIn, cap, sizeof cap) == 0 && Be32(cap + 4)) {
      status_.bufferSize = Be32(cap + 4);
      status_.bufferLevel = status_.bufferSize - Be32(cap + 8);
    }
  }

  RECJOB_HEADER& h_;
  MmcDriver mmc_;
  RECJOB_STATUS status_{};
};

}  // namespace

extern "C" DWORD Q9RE_ExecuteJob(RECJOB_HEADER* header) {
  if (!header || header->size != sizeof *header || !header->error) return RE_PARAMETER;
  auto& e = receng::Engine();
  _q9recengdevice* device = nullptr;
  {
    std::lock_guard<std::mutex> lock(e.mutex);
    for (auto& d : e.devices)
      if (PackedRecorderId(*d) == header->recorderId) device = d.get();
  }
  header->recorder = device;
  std::memset(reinterpret_cast<BYTE*>(header->error) + sizeof(DWORD), 0, sizeof(RECJOB_ERROR) - sizeof(DWORD));
  header->error->speedRecord = header;
  DWORD code = 0;
  if (!device) code = header->error->code = RE_NO_RECORDER;
  else if (!Supported(*header)) code = header->error->code = RE_UNSUPPORTED;
  else code = Job(*header, *device).Run();
  std::lock_guard<std::mutex> lock(e.mutex);
  e.lastError = code;
  return code;
}
