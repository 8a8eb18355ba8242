// The recorders the SCSI layer finds, and the disc information of the selected one, read by MMC.
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "ScsiBus.h"
#include "aspi.h"
#include "receng.h"

namespace {

std::mutex g_mutex;
std::vector<std::unique_ptr<_q9recengdevice>> g_devices;
_q9recengdevice* g_selected = nullptr;
DWORD g_lastError = 0;

// One MMC command on a recorder; true when it completed without a check condition.
bool Mmc(const _q9recengdevice& d, std::vector<BYTE> cdb, BYTE* data, DWORD length, DWORD* code = nullptr) {
  SRB_ExecSCSICmd srb{};
  srb.SRB_Cmd = SC_EXEC_SCSI_CMD;
  srb.SRB_HaId = d.host;
  srb.SRB_Target = d.target;
  srb.SRB_Lun = d.lun;
  srb.SRB_Flags = length ? SRB_DIR_IN : 0;
  srb.SRB_BufLen = length;
  srb.SRB_BufPointer = data;
  srb.SRB_CDBLen = BYTE(cdb.size());
  srb.SRB_SenseLen = 14;
  std::memcpy(srb.CDBByte, cdb.data(), cdb.size());
  for (int attempt = 0; attempt < 2; ++attempt) {  // a unit attention is answered once
    DWORD answer = SendASPI32Command(&srb);
    if (answer == SS_COMP) return true;
    if (!(answer == SS_ERR && (srb.SenseArea[2] & 0x0F) == 0x06)) break;
  }
  if (code) *code = 0x70000000 | DWORD(srb.SenseArea[2] & 0x0F) << 24 | DWORD(srb.SenseArea[12]) << 8 | srb.SenseArea[13];
  return false;
}

LONG MsfOrLba(const BYTE* p, bool msf) {
  if (!msf) return LONG(DWORD(p[0]) << 24 | DWORD(p[1]) << 16 | DWORD(p[2]) << 8 | p[3]);
  if (p[0] == 0xFF) return -1;
  return LONG((p[1] * 60 + p[2]) * 75 + p[3]) - 150;
}

struct DiscRecord {
  _DISC_EX disc;
  std::vector<_DISC_TRACK_EX> tracks;
};
DiscRecord g_disc;

}  // namespace

extern "C" {

DWORD Q9RE_SuppressRecorderWizard(DWORD) { return 0; }

_q9recengdevice* Q9RE_GetAvailRecorder(int* count) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_selected = nullptr;
  g_devices.clear();
  const auto& buses = aspi::Buses();
  for (size_t a = 0; a < buses.size() && a < 256; ++a)
    for (BYTE target = 0; target < 16; ++target) {
      if (!buses[a]->HasTarget(target, 0)) continue;
      auto d = std::make_unique<_q9recengdevice>();
      std::memset(d.get(), 0, sizeof *d);
      d->host = BYTE(a);
      d->target = target;
      BYTE inquiry[36] = {};
      if (!Mmc(*d, {0x12, 0, 0, 0, sizeof inquiry, 0}, inquiry, sizeof inquiry) || (inquiry[0] & 0x1F) != 5) continue;
      std::string name(reinterpret_cast<char*>(inquiry + 8), 8);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      std::string product(reinterpret_cast<char*>(inquiry + 16), 16);
      while (!product.empty() && product.back() == ' ') product.pop_back();
      name += " " + product;
      std::strncpy(d->name, name.c_str(), sizeof d->name - 1);
      g_devices.push_back(std::move(d));
    }
  for (size_t i = 0; i < g_devices.size(); ++i) {
    if (i + 1 < g_devices.size()) g_devices[i]->nextAvailable = g_devices[i + 1].get();
    for (size_t k = i + 1; k < g_devices.size(); ++k)
      if (std::strcmp(g_devices[k]->name, g_devices[i]->name) == 0) {
        g_devices[i]->nextSameModel = g_devices[k].get();
        break;
      }
  }
  if (count) *count = int(g_devices.size());
  g_lastError = g_devices.empty() ? RE_NO_RECORDER : 0;
  return g_devices.empty() ? nullptr : g_devices.front().get();
}

DWORD Q9RE_GetLastErr() { return g_lastError; }

_q9recengdevice* Q9RE_SelectRecorder(DWORD id) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_selected = nullptr;
  for (auto& d : g_devices)
    if (PackedRecorderId(*d) == id) g_selected = d.get();
  return g_selected;
}

_q9recengdevice* Q9RE_SelectedRecorder() { return g_selected; }

DWORD Q9RE_GetDiscInfo(DWORD, _DISC_EX** out, DWORD* error) {
  if (out) *out = nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  DWORD code = RE_NO_RECORDER;
  auto fail = [&] {
    if (error) *error = code;
    return code;
  };
  if (!g_selected) return fail();
  const _q9recengdevice& d = *g_selected;
  BYTE config[8] = {}, info[34] = {};
  if (!Mmc(d, {0x46, 0x01, 0, 0, 0, 0, 0, 0, 8, 0}, config, 8, &code)) return fail();
  if (!Mmc(d, {0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, info, 34, &code)) return fail();
  const int profile = config[6] << 8 | config[7];
  const bool cd = profile >= 0x08 && profile <= 0x0A;
  DiscRecord record{};
  _DISC_EX& disc = record.disc;
  disc.mediumType = BYTE(profile == 0x09 ? 0 : profile == 0x08 ? 1 : profile == 0x0A ? 2 : 3);
  const int status = info[2] & 0x03, lastState = (info[2] >> 2) & 0x03;
  const int sessions = info[4] | info[9] << 8, lastTrack = info[6] | info[11] << 8;
  disc.sessions = BYTE(status == 2 ? sessions : sessions - 1);
  disc.completeSessions = BYTE(lastState == 3 ? sessions : sessions - 1);
  disc.leadOut = status == 2 ? -1 : MsfOrLba(info + 20, cd);
  disc.nextWritable = status == 2 ? -1 : 0;
  int tracks = status == 0 ? 0 : lastTrack - (status == 2 ? 0 : 1);
  for (int n = 1; n <= tracks; ++n) {
    BYTE ti[36] = {};
    if (!Mmc(d, {0x52, 0x01, 0, 0, 0, BYTE(n), 0, 0, 36, 0}, ti, 36, &code)) return fail();
    _DISC_TRACK_EX t{};
    t.trackNumber = BYTE(n);
    t.sessionNumber = ti[3];
    t.start = MsfOrLba(ti + 8, false);
    t.end = t.start + MsfOrLba(ti + 24, false);
    t.flags = BYTE(((ti[5] & 0x04) ? 0x04 : 0) | ((ti[5] & 0x02) ? 0 : 0x02) | ((ti[5] & 0x01) ? 0x01 : 0));
    record.tracks.push_back(t);
    disc.currentLeadOut = t.end;
  }
  if (status == 1) {
    BYTE ti[36] = {};
    if (Mmc(d, {0x52, 0x01, 0, 0, 0, 0xFF, 0, 0, 36, 0}, ti, 36) && (ti[7] & 0x01))
      disc.nextWritable = MsfOrLba(ti + 12, false);
  }
  if (status == 2) disc.leadOut = disc.currentLeadOut;
  disc.tracks = BYTE(record.tracks.size());
  g_disc = std::move(record);
  for (size_t i = 0; i + 1 < g_disc.tracks.size(); ++i) g_disc.tracks[i].next = &g_disc.tracks[i + 1];
  g_disc.disc.firstTrack = g_disc.tracks.empty() ? nullptr : g_disc.tracks.data();
  if (out) *out = &g_disc.disc;
  if (error) *error = 0;
  return 0;
}

}  // extern "C"
