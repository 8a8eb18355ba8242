// CD sectors as the simulated medium keeps them: 2352 bytes with sync, header and EDC composed from the
// user data, and the Q subchannel of a block.
#pragma once

#include <cstdint>

#include "SimDisc.h"

namespace simrec {

constexpr int kUserBytes = 2048;

// Mode 1 sector (kind kMode1) or Mode 2 Form 1 sector (kMode2, zero subheader unless given) from 2048
// user bytes. ECC stays zero.
void ComposeDataSector(int32_t address, TrackKind kind, const uint8_t* user, uint8_t* sector,
                       const uint8_t* subheader = nullptr);
// Offset of the user data in a stored data sector.
inline int UserOffset(TrackKind kind) { return kind == TrackKind::kMode2 ? 24 : 16; }
// The 12-byte Q subchannel (ADR 1: track, index, relative and absolute time, CRC) of a block.
void ComposeQ(int32_t address, const SimTrack& track, uint8_t* q);
// The Q subchannel's CRC over bytes 0-9, as stored in bytes 10-11.
uint16_t QCrc(const uint8_t* q);

}  // namespace simrec
