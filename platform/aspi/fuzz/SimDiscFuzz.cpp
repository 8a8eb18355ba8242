// libFuzzer target: the simulated recorder with any disc file and any commands. The input up to its first
// NUL byte is the disc file's header; after it come commands of 13 bytes each: a buffer byte (bit 7 data
// out, bits 0-6 the buffer in units of 256 bytes, 0 none) and a 12-byte CDB. A damaged header is refused
// with a reason; no command reads or writes outside its buffer.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "SimRecorder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = FuzzScratch() + "/fuzz.disc";
  const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t headerBytes = end ? size_t(end - data) : size;
  ::unlink(path.c_str());
  if (!WriteFuzzInput(path, data, headerBytes)) return 0;
  // A sound header gets the block area its tracks reach to (holes), as a recorded disc has it.
  simrec::SimDisc disc;
  std::string parseError;
  if (simrec::ParseDiscHeader(std::string(reinterpret_cast<const char*>(data), headerBytes), disc, parseError)) {
    int64_t blocks = 0;
    for (const simrec::SimTrack& t : disc.tracks) blocks = std::max(blocks, int64_t(t.start) + t.length);
    if (blocks > 0 && blocks <= 400000 &&
        ::truncate(path.c_str(), simrec::kDiscHeaderBytes + blocks * disc.BlockBytes()) != 0)
      return 0;
  }
  simrec::SimRecorder recorder;
  std::string error;
  if (!recorder.Load(path, error)) {
    if (error.empty()) __builtin_trap();  // a refusal names its reason
    return 0;
  }
  std::vector<uint8_t> buffer;
  for (size_t at = headerBytes + 1; at + 13 <= size; at += 13) {
    const uint8_t shape = data[at];
    buffer.assign(size_t(shape & 0x7F) * 256, 0x5A);
    const simrec::DataDir dir = buffer.empty() ? simrec::DataDir::kNone
                                : (shape & 0x80)  ? simrec::DataDir::kOut
                                                  : simrec::DataDir::kIn;
    const simrec::ScsiOutcome out = recorder.Execute(data + at + 1, 12, dir, buffer.empty() ? nullptr : buffer.data(),
                                                     uint32_t(buffer.size()));
    if (out.transferred > buffer.size()) __builtin_trap();
  }
  return 0;
}
