// 512-byte blocks of SCSI disks (512-byte sectors) and CDs (2048-byte sectors) through the plain transport.
#include <cstring>
#include <vector>

#include "HfsState.h"
#include "aspi.h"
#include "scsireq.h"

namespace hfsvol {
namespace {

constexpr DWORD kMaxBlocksPerRead = 64;  // 512-byte blocks per READ(10)

DWORD SendIn(BYTE hostAdapter, BYTE target, const BYTE* cdb, BYTE cdbLength, void* data, DWORD length) {
  BYTE sense[256] = {};
  SCSI_REQUEST request{};
  request.hostAdapter = hostAdapter;
  request.target = target;
  request.lun = 0;
  request.cdbLength = cdbLength;
  request.direction = SCSI_DIR_IN;
  request.sense = sense;
  request.senseLength = sizeof sense;
  request.data = data;
  request.dataLength = length;
  std::memcpy(request.cdb, cdb, cdbLength);
  return AspiSendCommand(0, 0, &request);
}

DWORD Read10(BYTE hostAdapter, BYTE target, DWORD lba, DWORD blocks, DWORD blockSize, BYTE* out) {
  BYTE cdb[10] = {0x28};
  Put32(cdb + 2, lba);
  Put16(cdb + 7, blocks);
  return SendIn(hostAdapter, target, cdb, sizeof cdb, out, blocks * blockSize);
}

int ScsiCode(DWORD result) { return ScsiResultOk(result) ? HFS_OK : int(result); }

}  // namespace

int DeviceBlockSize(BYTE hostAdapter, BYTE target, DWORD* blockSize) {
  if (target > 7) return HFS_BAD_ARGUMENT;
  *blockSize = 0;
  BYTE mode[12] = {};
  const BYTE modeSense[6] = {0x1A, 0, 0x3F, 0, sizeof mode, 0};
  // Only a block descriptor (header byte 3: its length) carries the block length.
  if (ScsiResultOk(SendIn(hostAdapter, target, modeSense, 6, mode, sizeof mode)) && mode[3] >= 8)
    *blockSize = Get16(mode + 10);
  if (*blockSize == 512 || *blockSize == 2048) return HFS_OK;
  BYTE inquiry[44] = {};
  const BYTE inq[6] = {0x12, 0, 0, 0, sizeof inquiry, 0};
  const DWORD result = SendIn(hostAdapter, target, inq, 6, inquiry, sizeof inquiry);
  if (!ScsiResultOk(result)) return ScsiCode(result);
  const BYTE type = inquiry[0] & 0x1F;
  if (type == 0) *blockSize = 512;
  else if (type == 4 || type == 5) *blockSize = 2048;
  else return HFS_NO_MEMORY;
  return HFS_OK;
}

int DeviceRead(BYTE hostAdapter, BYTE target, DWORD blockSize, DWORD block, DWORD count, BYTE* out) {
  if (target > 7) return HFS_BAD_ARGUMENT;
  const DWORD per = blockSize / 512;  // 512-byte pieces per device block (1 or 4)
  if (per == 0) return HFS_NO_MEMORY;
  std::vector<BYTE> piece;
  while (count > 0) {
    const DWORD lba = block / per, skip = block % per;
    if (skip == 0 && count >= per) {
      // Whole device blocks straight into the caller's buffer.
      DWORD n = std::min<DWORD>(count, kMaxBlocksPerRead) / per;
      const int rc = ScsiCode(Read10(hostAdapter, target, lba, n, blockSize, out));
      if (rc != HFS_OK) return rc;
      n *= per;
      block += n, count -= n, out += size_t(n) * 512;
      continue;
    }
    // A partial device block through a buffer of one block.
    piece.resize(blockSize);
    const int rc = ScsiCode(Read10(hostAdapter, target, lba, 1, blockSize, piece.data()));
    if (rc != HFS_OK) return rc;
    const DWORD n = std::min(count, per - skip);
    std::memcpy(out, piece.data() + size_t(skip) * 512, size_t(n) * 512);
    block += n, count -= n, out += size_t(n) * 512;
  }
  return HFS_OK;
}

}  // namespace hfsvol
