// The unit's own commands: readiness, sense, identity, tray, events, buffer and speeds.
#include <algorithm>
#include <cstring>
#include <thread>

#include "SimRecorder.h"
#include "SimReply.h"

namespace simrec {

void SimRecorder::TestUnitReady(Reply& r) { NeedMedium(r); }

void SimRecorder::RequestSense(Reply& r) {
  std::vector<uint8_t> sense(lastSense_, lastSense_ + 18);
  if (sense[0] == 0) {
    sense[0] = 0x70;
    sense[7] = 10;
  }
  std::memset(lastSense_, 0, sizeof lastSense_);
  Put(r, sense, r.cdb[4]);
}

void SimRecorder::Inquiry(Reply& r) {
  const uint32_t allocation = Be16(r.cdb + 3);
  if (r.cdb[1] & 0x01) {  // vital product data
    std::vector<uint8_t> page{0x05, r.cdb[2], 0, 0};
    if (r.cdb[2] == 0x00) {
      AppendBytes(page, {0x00, 0x80});
    } else if (r.cdb[2] == 0x80) {
      AppendBytes(page, {'S', 'I', 'M', '0', '0', '0', '0', '0', '0', '1'});
    } else {
      Fail(r, 0x05, 0x24, 0x00);
      return;
    }
    page[3] = uint8_t(page.size() - 4);
    Put(r, page, allocation);
    return;
  }
  if (r.cdb[2]) {
    Fail(r, 0x05, 0x24, 0x00);
    return;
  }
  std::vector<uint8_t> data(96, 0);
  data[0] = 0x05;  // CD/DVD device
  data[1] = 0x80;  // removable
  data[2] = 0x05;  // SPC-3
  data[3] = 0x02;  // response data format
  data[4] = uint8_t(data.size() - 5);
  std::memcpy(&data[8], kVendor, 8);
  std::memcpy(&data[16], kProduct, 16);
  std::memcpy(&data[32], kRevision, 4);
  Put(r, data, allocation);
}

void SimRecorder::StartStopUnit(Reply& r) {
  const bool loadEject = r.cdb[4] & 0x02, start = r.cdb[4] & 0x01;
  if (!loadEject) return;
  if (!start) {
    if (preventRemoval_) {
      Fail(r, 0x05, 0x53, 0x02);
      return;
    }
    tray_ = Tray::kOpen;
    ejected_ = true;
    ForgetWriteInProgress();  // as a drive forgets a simulated write when its tray opens
  } else if (tray_ == Tray::kOpen) {
    tray_ = Tray::kClosed;
    if (ejected_) TakeNextDisc();
    if (mediumPresent_) unitAttention_ = true;
  }
  mediaEvent_ = true;
}

void SimRecorder::PreventAllow(Reply& r) { preventRemoval_ = r.cdb[4] & 0x01; }

void SimRecorder::EventStatus(Reply& r) {
  if (!(r.cdb[1] & 0x01)) {  // only polled operation
    Fail(r, 0x05, 0x24, 0x00);
    return;
  }
  std::vector<uint8_t> data{0, 2, 0x80, 0x10};  // no event of a requested class; media class supported
  if (r.cdb[4] & 0x10) {
    data = {0, 6, 0x04, 0x10, 0, 0, 0, 0};
    bool present = mediumPresent_ && tray_ == Tray::kClosed;
    data[4] = mediaEvent_ ? (present ? 0x02 : 0x03) : 0x00;
    data[5] = uint8_t((present ? 0x02 : 0) | (tray_ == Tray::kOpen ? 0x01 : 0));
    mediaEvent_ = false;
  }
  Put(r, data, Be16(r.cdb + 7));
}

void SimRecorder::SetRealTime(bool on, double timeScale) {
  std::lock_guard<std::mutex> lock(mutex_);
  pace_ = on && timeScale > 0 ? timeScale : 0;
}

void SimRecorder::SetPace(double timeScale) {
  std::lock_guard<std::mutex> lock(mutex_);
  pace_ = operationPace_ = timeScale > 0 ? timeScale : 0;
}

uint16_t SimRecorder::WriteSpeed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return writeSpeed_;
}

SimRecorder::StreamStats SimRecorder::Streaming() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stats_;
}

namespace {

// Bytes a second the unit writes at a speed in kB/s (0xFFFF: its fastest for the medium).
double WriteRate(uint16_t speed, bool cd) { return (speed == 0xFFFF || speed == 0 ? (cd ? 8467 : 22160) : speed) * 1000.0; }

}  // namespace

double SimRecorder::Rate() const { return WriteRate(writeSpeed_, IsCd(file_.Disc().medium)) / (pace_ > 0 ? pace_ : 1); }

void SimRecorder::TakeTime(int64_t blocks) {
  if (operationPace_ > 0)
    operationSeconds_ = double(blocks) * file_.Disc().BlockBytes() * operationPace_ /
                        WriteRate(writeSpeed_, IsCd(file_.Disc().medium));
}

void SimRecorder::Drain(bool flushing) {
  if (!RealTime()) return;
  const auto now = std::chrono::steady_clock::now();
  if (streaming_) {
    const double drained = std::chrono::duration<double>(now - drained_).count() * Rate();
    if (drained > level_) {
      ++stats_.underruns, streaming_ = false;
      stats_.lowestPercent = 0;  // the buffer ran dry, whether it had been full or not
      // Without buffer under-run protection the laser stops mid-track: the write cannot go on.
      if (!(page05_[2] & 0x40)) ruined_ = true;
    }
    level_ = std::max(0.0, level_ - drained);
    if (filled_ && !flushing) stats_.lowestPercent = std::min(stats_.lowestPercent, level_ * 100 / kBufferBytes);
  }
  drained_ = now;
  bufferLevel_ = uint32_t(level_);
}

void SimRecorder::Stream(uint32_t bytes) {
  if (!RealTime()) {
    bufferLevel_ = std::min(kBufferBytes, bytes);
    return;
  }
  Drain();
  const double rate = Rate();
  const double room = double(kBufferBytes) - double(std::min(bytes, kBufferBytes));
  if (level_ > room) {  // the host waits until the drive has written enough
    ++waitingForRoom_;
    WaitUnlocked((level_ - room) / rate);
    --waitingForRoom_;
    drained_ = std::chrono::steady_clock::now();
    level_ = room;
    filled_ = true;
  }
  level_ += bytes;
  streaming_ = true;
  bufferLevel_ = uint32_t(std::min<double>(level_, kBufferBytes));
}

void SimRecorder::WaitUnlocked(double seconds) {
  std::unique_lock<std::mutex>* mine = held_;
  if (!mine || !mine->owns_lock()) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return;
  }
  mine->unlock();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  mine->lock();
  held_ = mine;  // another command may have run meanwhile
}

void SimRecorder::EndStream() {
  if (RealTime() && streaming_) {
    Drain(true);
    if (streaming_) WaitUnlocked(level_ / Rate());
  }
  streaming_ = filled_ = ruined_ = false;
  level_ = 0;
  bufferLevel_ = 0;
}

void SimRecorder::ReadBufferCapacity(Reply& r) {
  Drain();
  std::vector<uint8_t> data(12, 0);
  PutBe16(&data[0], 10);
  if (r.cdb[1] & 0x01) {  // in blocks
    PutBe32(&data[8], (kBufferBytes - bufferLevel_) / 2048);
  } else {
    PutBe32(&data[4], kBufferBytes);
    PutBe32(&data[8], kBufferBytes - bufferLevel_);
  }
  Put(r, data, Be16(r.cdb + 7));
}

void SimRecorder::SetCdSpeed(Reply& r) {
  readSpeed_ = Be16(r.cdb + 2);
  writeSpeed_ = Be16(r.cdb + 4);
}

void SimRecorder::SetStreaming(Reply& r) {
  std::vector<uint8_t> params;
  if (!PullOut(r, params)) return;
  if (r.cdb[8] == 0 && params.size() >= 28) {
    uint32_t size = Be32(&params[20]), time = Be32(&params[24]);
    if (time) writeSpeed_ = uint16_t(std::min<uint32_t>(0xFFFF, size / time));
  }
}

void SimRecorder::MechanismStatus(Reply& r) {
  std::vector<uint8_t> data(8, 0);
  data[1] = uint8_t(tray_ == Tray::kOpen ? 0x10 : 0);
  Put(r, data, Be16(r.cdb + 8));
}

}  // namespace simrec
