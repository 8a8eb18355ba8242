/*
 * Connects the write job to the selected recorder: selecting and reserving it, checking the disc
 * before a write and closing the session afterwards. Disc information is read through
 * RunDriveQuestion, which uses an installed runner or calls directly. DiscStep first decides from
 * that information whether the user must be asked, and then carries the dialog's result back into
 * the job's parameters. RegisterRecordRoad makes the one instance known to the write code.
 */
#include "RecordRoad.h"

#include <cstdio>
#include <memory>

#include "AppMessages.h"
#include "AppSettings.h"
#include "AppendMatch.h"
#include "DiscInRecorder.h"
#include "DiscSnapshot.h"
#include "MessageService.h"
#include "RecorderList.h"
#include "ScsiErrorMessage.h"

namespace {

// A local static exists from its first use, so a runner can be installed regardless of the order
// in which files are initialised.
DriveQuestionRunner& Runner() {
  static DriveQuestionRunner runner;
  return runner;
}

// The disc in the selected recorder, asked through the runner; null when it could not be read.
_DISC_EX* ReadDisc() {
  struct Answer {
    _DISC_EX* disc = nullptr;
  };
  // The question holds its own share of the answer, so a runner that returns before the question
  // has finished leaves it valid memory to write to; the caller then gets null.
  auto answer = std::make_shared<Answer>();
  auto question = [answer] {
    _DISC_EX* disc = nullptr;
    DWORD status = 0;
    if (Q9RE_GetDiscInfo(1, &disc, &status) == 0 && ResultAcceptable(status)) answer->disc = disc;
  };
  RunDriveQuestion(question);
  return answer->disc;
}

}  // namespace

void SetDriveQuestionRunner(DriveQuestionRunner runner) { Runner() = std::move(runner); }

void RunDriveQuestion(std::function<void()> question) {
  if (Runner()) Runner()(std::move(question));
  else question();
}

bool CRecordRoad::Select() { return SelectCurrentRecorder() != 0; }
void CRecordRoad::Deselect() { DeselectRecorder(); }
bool CRecordRoad::Reserve() { return ReserveRecorders(TRUE) != 0; }
void CRecordRoad::Release() { ReleaseRecorders(); }

int CRecordRoad::RecorderCount() { return std::max(GetAppSettings().m_recorderCount, 1); }

int CRecordRoad::TracksOnDisc(const ZEB_TRACKINFO* table, int count, LONG& nextWritable) {
  // nextWritable is assigned only for a disc that passes the check below; otherwise the caller's
  // value stays as it was.
  const _DISC_EX* disc = ReadDisc();
  // Only an appendable disc that holds tracks counts.
  if (!disc || disc->nextWritable <= 0 || disc->sessions == 0 || disc->sessions == disc->completeSessions) return 0;
  nextWritable = disc->nextWritable;
  return MatchTracksOnDisc(table, count, *disc);
}

void CRecordRoad::CloseSession() {
  if (HasDiscInRecorderRunner()) {
    DoDiscInRecorderDlg(-1, TRUE, -1, -1, nullptr, -1, FALSE, 3, 0);
    return;
  }
  // No person to press the page's button: the disc is finalized, as the write asked.
  if (const DWORD code = CloseSessionOnDisc(3, DiscContentKind(ReadDisc())))
    ShowScsiErrorMessage(code, 0, MB_OK | MB_ICONEXCLAMATION, 0);
}

BYTE DiscContentKind(const _DISC_EX* disc) {
  // 1: the last data track is the last track; 2: audio follows the last data track.
  BYTE kind = 0;
  int guard = 0;
  // The walk stops after 99 tracks, so a damaged list that loops also ends. Data then audio gives
  // 2, audio then data gives 1, and data, audio, data gives 1 again; no disc or audio alone gives
  // 0.
  for (const _DISC_TRACK_EX* t = disc ? disc->firstTrack : nullptr; t && ++guard <= 99; t = t->next) {
    if (t->flags & 0x04) kind = 1;
    else if (kind == 1) kind = 2;
  }
  return kind;
}


bool NeedsDiscStep(const _DISC_EX* disc, LONG writePosition, DWORD sizeRequired, bool fixedPosition) {
  if (!disc) return fixedPosition;
  bool needed = false;
  if (writePosition == -1) needed = disc->nextWritable > 0 || (disc->nextWritable == -1 && fixedPosition);
  // With leadOut 336000 and nextWritable 300000 there is room for 36000 blocks, so a job of 40000
  // needs the step. The 64-bit arithmetic keeps a negative remainder negative in the comparison
  // with the unsigned size.
  if (disc->nextWritable != -1 && int64_t(disc->leadOut) - disc->nextWritable < int64_t(sizeRequired)) needed = true;
  return needed;
}

bool CRecordRoad::DiscStep(WRITE_JOB_PARAM& p, bool fixedPosition) {
  _DISC_EX* disc = ReadDisc();
  // Remembered before the decision, so the snapshot is also current when no dialog is needed.
  RememberDiscSnapshot(disc);
  MarkClosedDisc(disc);
  if (!NeedsDiscStep(disc, p.writePosition, p.sizeRequired, fixedPosition)) return true;
  // From here on only a disc delivered by the dialog counts, not the one read earlier.
  disc = nullptr;
  if (!DoDiscInRecorderDlg(GetAppSettings().m_discTimeout, FALSE, p.writePosition, LONG(p.sizeRequired), &disc,
                           p.trackCount - p.firstTrack, (p.discOptions & DISCOPT_DAO) ? TRUE : FALSE, 0,
                           p.requirementFlags))
    return false;
  if (disc) RememberDiscSnapshot(disc);
  // Beyond the disc's capacity with the test run asked for: the disc is written only when a simulation
  // of the whole write went through first.
  if (disc && (p.discOptions & DISCOPT_DAO) && !(p.discOptions & DISCOPT_TSTWR) &&
      BeyondCapacity(*disc, LONG(p.sizeRequired), ReadDiscCheckContext().spaceBonus) && OversizeTestRunAsked())
    p.discOptions |= DISCOPT_TSTWR;
  // A next writable address of 0 leaves the requested position untouched.
  if (disc && disc->nextWritable != 0) p.writePosition = disc->nextWritable;
  return true;
}

DWORD CloseSessionOnDisc(BYTE mode, BYTE content, int (*progress)(int done, unsigned total)) {
  DWORD out = 0;
  Q9RE_OpenCloseTray(6, &out);
  Q9CLOSESESSIONPARAM params{};
  params.size = sizeof params;
  params.progress = progress;
  params.two = 2;
  params.finalizeMode = mode;
  params.content = content;
  params.speed = DWORD(GetAppSettings().m_speed);
  DWORD error = 0;
  // Only this call's code is returned. The tray calls around it go unchecked, and the second one
  // is made even when closing failed.
  const DWORD code = Q9RE_CloseSession(&params, &error);
  Q9RE_OpenCloseTray(8, &out);
  return code;
}

void RegisterRecordRoad() {
  // Static because the registered pointer must outlive this function.
  static CRecordRoad road;
  SetRecordRoad(&road);
}
