// Whether an MPEG program stream is cut into packs of one fixed size, each beginning with a pack header
// and filled exactly by its packets (as a Video CD or Super Video CD sector takes one pack of 2324 bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace video {

inline constexpr size_t kVideoCdPackBytes = 2324;

// Length of the pack header at p (MPEG-1: 12 bytes; MPEG-2: 14 plus stuffing); 0 when there is none.
size_t PackHeaderBytes(const uint8_t* p, size_t bytes);

// Whether one pack of exactly `bytes` bytes is a pack header followed by packets that end at its end
// (zero bytes or a program end code may close it), or an empty sector of zero bytes.
bool IsWholePack(const uint8_t* pack, size_t bytes);

// Whether every pack of the file is a whole pack of packBytes; false for a file that cannot be read.
bool EveryPackIs(const std::string& path, size_t packBytes);

}  // namespace video
