// Reading the medium: user data blocks (READ 10 and 12) and whole CD sectors with subchannel (READ CD).
#include <cstdint>
#include <cstring>
#include <vector>

#include "SimRecorder.h"
#include "SimReply.h"
#include "SimSector.h"

namespace simrec {

// Both read commands share ReadUserBlocks and differ in where the CDB keeps the block count: two
// bytes at 7 here, four bytes at 6 in Read12.
void SimRecorder::Read10(Reply& r) { ReadUserBlocks(r, Be32(r.cdb + 2), Be16(r.cdb + 7)); }
void SimRecorder::Read12(Reply& r) { ReadUserBlocks(r, Be32(r.cdb + 2), Be32(r.cdb + 6)); }

// Copies user data block by block into the host's buffer and stops at the first block that cannot
// be given. Addresses are held in 64 bits, so a large start plus count does not wrap round.
void SimRecorder::ReadUserBlocks(Reply& r, int64_t address, int64_t count) {
  if (!NeedMedium(r)) return;
  // The head moves to the last block asked for before the request is checked, so it also moves
  // when the read then fails.
  if (count > 0 && address + count - 1 <= INT32_MAX) head_ = int32_t(address + count - 1);
  const SimDisc& disc = file_.Disc();
  // A buffer too small for the whole request is refused before any block is read.
  if (count * kUserBytes > int64_t(r.length)) {
    Fail(r, 0x05, 0x24, 0x00);
    return;
  }
  std::vector<uint8_t> sector(size_t(disc.BlockBytes()));
  for (int64_t i = 0; i < count; ++i) {
    const int64_t a = address + i;
    uint8_t* out = r.data + i * kUserBytes;
    if (!IsCd(disc.medium)) {
      // A formatted DVD+RW can be read up to its full capacity, written or not. On other DVDs a
      // block must lie in the written length of a track.
      bool inside = disc.medium == Medium::kDvdPlusRw && disc.formatted ? a < disc.capacity : false;
      const SimTrack* t = a < INT32_MAX ? disc.TrackAt(int32_t(a)) : nullptr;
      if (t && a < t->start + t->length) inside = true;
      if (!inside) {
        Fail(r, 0x05, 0x21, 0x00);
        return;
      }
      if (!file_.ReadBlocks(int32_t(a), 1, out)) {
        Fail(r, 0x03, 0x11, 0x00);
        return;
      }
    } else {
      const SimTrack* t = a < INT32_MAX ? disc.TrackAt(int32_t(a)) : nullptr;
      if (!t || a >= t->start + t->length || a < t->start) {
        Fail(r, 0x05, 0x21, 0x00);
        return;
      }
      if (t->kind == TrackKind::kAudio) {
        Fail(r, 0x05, 0x64, 0x00);
        return;
      }
      // A CD block is stored with more than its user data, so it goes through the sector buffer
      // and only the user part, whose offset depends on the track kind, is copied out.
      if (!file_.ReadBlocks(int32_t(a), 1, sector.data())) {
        Fail(r, 0x03, 0x11, 0x00);
        return;
      }
      std::memcpy(out, sector.data() + UserOffset(t->kind), kUserBytes);
    }
    // Counted after each good block: if the third one fails, the host is told that two arrived.
    r.out.transferred = uint32_t((i + 1) * kUserBytes);
  }
}

// Puts together, for each sector, just the parts the CDB asks for, so the size of a block in the
// reply varies with the flags and the track kind.
void SimRecorder::ReadCd(Reply& r) {
  if (!NeedMedium(r)) return;
  const SimDisc& disc = file_.Disc();
  if (!IsCd(disc.medium)) {
    Fail(r, 0x05, 0x30, 0x02);
    return;
  }
  const int expected = (r.cdb[1] >> 2) & 0x07;
  // The address is signed here: 0xFFFFFF6A means block -150, ahead of block 0.
  const int32_t address = int32_t(Be32(r.cdb + 2));
  const uint32_t count = Be24(r.cdb + 6);
  const uint8_t fields = r.cdb[9];
  const uint8_t sub = r.cdb[10] & 0x07;
  if (count > 0 && int64_t(address) + count - 1 <= INT32_MAX) head_ = int32_t(int64_t(address) + count - 1);
  std::vector<uint8_t> sector(kCdBlockBytes), block;
  uint32_t done = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const int64_t at = int64_t(address) + i;
    const int32_t a = int32_t(at);
    const SimTrack* t = at <= INT32_MAX ? disc.TrackAt(a) : nullptr;
    if (!t || a >= t->start + t->length) {
      Fail(r, 0x05, 0x21, 0x00);
      return;
    }
    const bool audio = t->kind == TrackKind::kAudio;
    // Expected type 0 takes any track, 1 audio only, 2 mode 1 only, and 3 or more mode 2 only. The
    // check is made per sector, so a read that crosses into another kind of track fails there and
    // keeps what came before.
    if ((expected == 1 && !audio) || (expected >= 2 && audio) || (expected == 2 && t->kind != TrackKind::kMode1) ||
        (expected >= 3 && t->kind != TrackKind::kMode2)) {
      Fail(r, 0x05, 0x64, 0x00);
      return;
    }
    if (a >= 0) {
      if (!file_.ReadBlocks(a, 1, sector.data())) {
        Fail(r, 0x03, 0x11, 0x00);
        return;
      }
    } else {
      // Blocks before 0 are not read from the disc file; they are given as zeros.
      std::fill(sector.begin(), sector.end(), 0);
    }
    block.clear();
    if (audio) {
      // Audio has no sync, header or separate user area, so any one of the five main field bits
      // returns the whole sector.
      if (fields & 0xF8) block.assign(sector.begin(), sector.end());
    } else {
      // Parts are added in the order they have in the sector, not in bit order: the header (0x20)
      // comes before the subheader (0x40). Flags 0x60 on a mode 2 track give 4 + 8 = 12 bytes.
      if (fields & 0x80) block.insert(block.end(), sector.begin(), sector.begin() + 12);
      if (fields & 0x20) block.insert(block.end(), sector.begin() + 12, sector.begin() + 16);
      if ((fields & 0x40) && t->kind == TrackKind::kMode2) block.insert(block.end(), sector.begin() + 16, sector.begin() + 24);
      const int user = UserOffset(t->kind);
      if (fields & 0x10) block.insert(block.end(), sector.begin() + user, sector.begin() + user + kUserBytes);
      if (fields & 0x08) block.insert(block.end(), sector.begin() + user + kUserBytes, sector.end());
    }
    // Error flags are sent as zeros, meaning no errors. One bit for each of 2352 bytes makes 294;
    // the other form has two bytes more.
    if (fields & 0x06) block.insert(block.end(), (fields & 0x06) == 0x02 ? 294 : 296, 0);
    if (sub) {
      uint8_t q[12];
      ComposeQ(a, *t, q);
      if (sub == 2) {
        block.insert(block.end(), q, q + 12);
        block.insert(block.end(), 4, 0);
      } else {
        std::vector<uint8_t> raw(96, 0);
        if (sub == 1)
          for (int bit = 0; bit < 96; ++bit)
            if (q[bit / 8] & (0x80 >> (bit % 8))) raw[size_t(bit)] |= 0x40;
        AppendBytes(block, raw);
      }
    }
    // Checked per sector because the block size is known only once the block is built. Sectors
    // already copied stay counted.
    if (done + block.size() > r.length) {
      Fail(r, 0x05, 0x24, 0x00);
      return;
    }
    if (!block.empty()) std::memcpy(r.data + done, block.data(), block.size());
    done += uint32_t(block.size());
    r.out.transferred = done;
  }
}

}  // namespace simrec
