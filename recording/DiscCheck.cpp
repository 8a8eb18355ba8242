/*
 * Compares the disc in the drive with what a write needs and answers with acceptance, a refusal
 * text or a warning. CheckDisc first deals with a missing disc, runs the detailed checks only when
 * the tray reports a loaded one, and applies the override last. The checks stop at the first
 * refusal, so their order decides which text the user gets. WaitWhileTrayBusy and
 * ReadDiscCheckContext supply the tray state and settings that CheckDisc takes as arguments.
 */
#include "DiscCheck.h"

#include <chrono>
#include <thread>

#include "SettingsStore.h"

namespace {

bool AnyOf(DWORD bits, DWORD mask) { return (bits & mask) != 0; }

DiscCheckResult Refuse(DiscCheckResult r, UINT why) {
  // The result is passed on with its other fields, so a warning set earlier survives a refusal.
  r.accepted = false;
  r.refusal = why;
  return r;
}

// Every step of the check; the override applies to its answer afterwards.
DiscCheckResult RunChecks(const _DISC_EX& d, const DiscCheckRequest& q, const DiscCheckContext& c) {
  DiscCheckResult r;
  int trackLimit = 99;
  const DWORD kinds = DREQ_AUDIO | DREQ_OTHER;
  switch (d.mediumType) {
    case 4: case 5: case 6: case 10:  // DVD-R, DVD-RW, DVD-RAM, DVD+RW
      if (AnyOf(q.requirements, DREQ_CLOSE_SESSION | DREQ_LEAVE_OPEN)) {
        r.warning = IDS_DC_CLOSES_ANYWAY;
        r.mayContinue = false;
      }
      // These media take a single track here: one track on the disc and one required make 2 and
      // are refused.
      trackLimit = 1;
      if (AnyOf(q.requirements, kinds)) return Refuse(r, IDS_DC_WRONG_MEDIUM);
      break;
    case 11:  // DVD+R
      // When both test bits are set, the test-first branch wins and the write is warned about, not
      // refused.
      if (q.requirements & DREQ_TEST_FIRST) {
        r.warning = IDS_DC_PLUS_R_TEST_FIRST;
        r.mayContinue = false;
      } else if (q.requirements & DREQ_TEST_ONLY) {
        return Refuse(r, IDS_DC_PLUS_R_TEST_ONLY);
      }
      trackLimit = 1;
      if (AnyOf(q.requirements, kinds)) return Refuse(r, IDS_DC_WRONG_MEDIUM);
      break;
    case 8: case 9:  // DDCD-R, DDCD-RW
      if (AnyOf(q.requirements, kinds)) return Refuse(r, IDS_DC_WRONG_MEDIUM);
      break;
    default:
      break;
  }
  if (q.requiredAddress != -1 && q.requiredAddress != d.nextWritable) return Refuse(r, IDS_DC_WRONG_DISC);
  // Without a writable address there is no free space to measure: the disc is read-only (below).
  if (!q.oversizeAllowed && q.requiredSize != -1 && d.nextWritable != -1 &&
      int64_t(q.requiredSize) > int64_t(d.leadOut) - d.nextWritable + c.spaceBonus)
    return Refuse(r, IDS_DC_NO_SPACE);
  // On a CD 98 tracks and one more pass, 99 and one more do not.
  if (q.requiredTracks != -1 && int(d.tracks) + q.requiredTracks > trackLimit) return Refuse(r, IDS_DC_NO_TRACKS);
  if (c.packetDisc) return Refuse(r, IDS_DC_PACKET);
  // Must stand before the next test: 0 sessions equal 0 complete ones, and an unformatted disc
  // would be called read-only.
  if (d.sessions == 0) return Refuse(r, IDS_DC_UNFORMATTED);
  if (d.nextWritable == -1 || d.sessions == d.completeSessions) return Refuse(r, IDS_DC_READ_ONLY);
  r.accepted = true;
  return r;
}

}  // namespace

void MarkClosedDisc(_DISC_EX* disc) {
  if (disc && disc->sessions == disc->completeSessions) disc->nextWritable = -1;
}

DiscCheckResult CheckDisc(const _DISC_EX* disc, int trayStatus, const DiscCheckRequest& request,
                          const DiscCheckContext& context) {
  DiscCheckResult r;
  // Without a disc record there is nothing to say, so the refusal carries no text.
  if (!disc) return Refuse(r, 0);
  if (trayStatus == TRAY_NO_DISC || trayStatus == TRAY_OUT) return Refuse(r, IDS_DC_NO_DISC);
  if (trayStatus == TRAY_LOADED) r = RunChecks(*disc, request, context);
  else r.accepted = true;  // the drive cannot tell: the write finds out
  if (context.overrideCheck) r.accepted = true;
  return r;
}

int WaitWhileTrayBusy(const std::function<int()>& query, int milliseconds) {
  // A steady clock keeps the wait unaffected by changes of the system time. The query runs at
  // least once, even for 0 milliseconds, and the answer may still be busy at the end.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  int status = query();
  while (status == TRAY_BUSY && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    status = query();
  }
  return status;
}

DiscCheckContext ReadDiscCheckContext() {
  DiscCheckContext c;
  DWORD bonus = 0;
  // The cast keeps the sign: FFFFFF9C becomes -100 and makes the disc count as 100 blocks smaller.
  if (ReadRegistryHex(HKEY_CURRENT_USER, "@Recording Engine", "CD Space Bonus", &bonus)) c.spaceBonus = LONG(bonus);
  c.overrideCheck = ReadSettingBool("Recorder", "Override Disc Check", FALSE) != 0;
  return c;
}

namespace {
constexpr char kRecordingEngineKey[] = "@Recording Engine";
constexpr char kOversizeMode[] = "Oversize Mode";
}  // namespace

bool BeyondCapacity(const _DISC_EX& disc, LONG requiredSize, LONG spaceBonus) {
  // The difference is taken in 64 bits so it cannot overflow. With a lead-out at 330000, the next
  // block at 10000 and no bonus, 320000 blocks fit and 320001 do not.
  return requiredSize != -1 && disc.nextWritable != -1 &&
         int64_t(requiredSize) > int64_t(disc.leadOut) - disc.nextWritable + spaceBonus;
}

bool OversizeTestRunAsked() {
  DWORD mode = 0;
  ReadRegistryHex(HKEY_CURRENT_USER, kRecordingEngineKey, kOversizeMode, &mode);
  return mode == 0;
}

void StoreOversizeTestRun(bool testRun) {
  // The stored value is the reverse of the answer: 0 asks for the test run, 1 leaves it out.
  WriteRegistryHex(HKEY_CURRENT_USER, kRecordingEngineKey, kOversizeMode, testRun ? 0 : 1);
}
