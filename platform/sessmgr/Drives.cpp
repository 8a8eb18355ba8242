// Optical drives of the SCSI buses with their letters and mount points.
#include <fstream>
#include <mutex>
#include <sstream>

#include "ScsiBus.h"
#include "aspi.h"
#include "sessmgr.h"

namespace sessmgr {

namespace {

std::mutex g_mutex;
std::vector<Drive> g_drives;
bool g_scanned = false;

// A mountinfo field with its octal escapes (\040 for a blank) decoded.
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      int value = 0;
      bool octal = true;
      for (size_t k = 1; k <= 3 && octal; ++k) {
        char c = field[i + k];
        octal = c >= '0' && c <= '7';
        value = value * 8 + (c - '0');
      }
      if (octal) {
        out += char(value);
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

bool IsOptical(BYTE adapter, BYTE target, BYTE lun) {
  BYTE data[36] = {};
  SRB_ExecSCSICmd srb{};
  srb.SRB_Cmd = SC_EXEC_SCSI_CMD;
  srb.SRB_HaId = adapter;
  srb.SRB_Target = target;
  srb.SRB_Lun = lun;
  srb.SRB_Flags = SRB_DIR_IN;
  srb.SRB_BufLen = sizeof data;
  srb.SRB_BufPointer = data;
  srb.SRB_CDBLen = 6;
  srb.SRB_SenseLen = 14;
  srb.CDBByte[0] = 0x12;
  srb.CDBByte[4] = sizeof data;
  return SendASPI32Command(&srb) == SS_COMP && (data[0] & 0x1F) == 5;
}

}  // namespace

std::string MountPointOf(const std::string& device, const std::string& mountinfo) {
  std::ifstream in(mountinfo);
  std::string line;
  while (std::getline(in, line)) {
    // id parent major:minor root mountpoint options [optional…] - type source superoptions
    std::istringstream fields(line);
    std::string id, parent, numbers, root, point, word;
    fields >> id >> parent >> numbers >> root >> point;
    while (fields >> word && word != "-") {
    }
    std::string type, source;
    fields >> type >> source;
    if (Unescape(source) == device) return Unescape(point);
  }
  return {};
}

void RescanDrives() {
  std::vector<Drive> drives;
  const auto& buses = aspi::Buses();
  char letter = 'D';
  for (size_t a = 0; a < buses.size() && a < 256; ++a)
    for (BYTE target = 0; target < 16; ++target) {
      if (!buses[a]->HasTarget(target, 0) || !IsOptical(BYTE(a), target, 0)) continue;
      Drive d;
      d.letter = letter <= 'Z' ? letter++ : 0;
      d.host = BYTE(a);
      d.target = target;
      d.device = buses[a]->DevicePath(target, 0);
      d.mountPoint = MountPointOf(d.device);
      drives.push_back(d);
    }
  std::lock_guard<std::mutex> lock(g_mutex);
  g_drives = std::move(drives);
  g_scanned = true;
}

std::vector<Drive> Drives() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_scanned) return g_drives;
  }
  RescanDrives();
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_drives;
}

}  // namespace sessmgr

using namespace sessmgr;

extern "C" LONG SessMgrGetSCSIIdForDriveLetter(char letter, BYTE* host, BYTE* target, BYTE* lun) {
  for (const Drive& d : Drives())
    if (d.letter && d.letter == letter) {
      if (host) *host = d.host;
      if (target) *target = d.target;
      if (lun) *lun = d.lun;
      return 1;
    }
  return 0;
}

extern "C" int SessMgrGetDriveLetterFromSCSIId(BYTE host, BYTE target, BYTE lun) {
  for (const Drive& d : Drives())
    if (d.host == host && d.target == target && d.lun == lun) return d.letter ? d.letter : -1;
  return -1;
}

extern "C" LONG SessMgrGetDeviceInfo() { return -1; }
extern "C" LONG SessMgrGetDeviceCnt() { return LONG(Drives().size()); }
