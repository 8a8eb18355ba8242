#include "MmcDriver.h"

#include <cstring>

#include "aspi.h"

namespace receng {

DWORD MmcDriver::Run(std::initializer_list<BYTE> cdb, Dir dir, BYTE* data, DWORD length, DWORD timeoutMs) const {
  SRB_ExecSCSICmd srb{};
  srb.SRB_Cmd = SC_EXEC_SCSI_CMD;
  srb.SRB_HaId = host_;
  srb.SRB_Target = target_;
  srb.SRB_Lun = lun_;
  srb.SRB_Flags = dir == Dir::kIn ? SRB_DIR_IN : dir == Dir::kOut ? SRB_DIR_OUT : 0;
  srb.SRB_BufLen = length;
  srb.SRB_BufPointer = data;
  srb.SRB_CDBLen = BYTE(cdb.size() > 16 ? 16 : cdb.size());
  srb.SRB_SenseLen = 14;
  std::memcpy(srb.SRB_Rsvd3, &timeoutMs, sizeof timeoutMs);
  std::memcpy(srb.CDBByte, cdb.begin(), srb.SRB_CDBLen);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD answer = SendASPI32Command(&srb);
    if (answer == SS_COMP) return 0;
    if (answer == SS_PENDING) return 0x0A050000;
    if (answer != SS_ERR) return 0x0A060000 | (answer & 0xFF) << 8;
    if (srb.SRB_HaStat != HASTAT_OK) return 0x0A070000 | DWORD(srb.SRB_HaStat) << 8;
    const int key = srb.SenseArea[2] & 0x0F;
    if (key == 0x06 && attempt == 0) continue;
    if (srb.SRB_TargStat != 0x02) return 0x0A080000 | DWORD(srb.SRB_TargStat) << 8;
    const DWORD address = DWORD(host_ & 0x03) << 6 | DWORD(target_ & 0x07) << 3 | (lun_ & 0x07);
    return 0x70000000 | DWORD(key) << 24 | address << 16 | DWORD(srb.SenseArea[12]) << 8 | srb.SenseArea[13];
  }
  return 0x0A060000 | DWORD(SS_ERR) << 8;
}

WORD MmcDriver::CurrentProfile() const {
  BYTE config[8] = {};
  if (Run({0x46, 0x01, 0, 0, 0, 0, 0, 0, sizeof config, 0}, Dir::kIn, config, sizeof config) != 0) return 0;
  return WORD(config[6] << 8 | config[7]);
}

}  // namespace receng
