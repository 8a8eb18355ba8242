// Runs a recording: the recorder's information and speed, the job tree, the engine call, and the five
// callbacks the engine calls on the write worker while it runs.
#include "RecorderJob.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "CDJob.h"
#include "AppMessages.h"
#include "CdLog.h"
#include "MessageService.h"
#include "RecorderJobHooks.h"
#include "RecorderList.h"
#include "ResStrings.h"
#include "SpeedCodes.h"
#include "TessaroDoc.h"
#include "WriterPriority.h"

namespace {

// What the callbacks share while one job runs (one write at a time).
struct RunState {
  WRITE_JOB_PARAM* param = nullptr;
  RecorderJobTree* tree = nullptr;
  // The read callback's source.
  CCDJob* source = nullptr;
  DWORD handle = 0;
  DWORD lastTrack = 0xFFFF;
  // The status callback's last values (-1: none yet).
  int trackPercent = -1, totalPercent = -1, bufferPercent = -1;
  int statusTrack = -1;  // the track the status named last
  bool priorityNoted = false;
  std::vector<DWORD> results;
};
RunState g_run;
DWORD g_lastCode = 0;
std::vector<RecorderResult> g_results;
RecorderJobHooks g_hooks;

// Waits while the user is asked whether to cancel, then tells whether the run was cancelled.
bool Cancelled() {
  if (!g_run.param) return false;
  g_run.param->gate.Wait();
  return g_run.param->cancel.load() != 0;
}

void ReleaseSource() {
  if (g_run.source) g_run.source->FillBuffer(g_run.handle, nullptr, 0);
  g_run.source = nullptr;
  g_run.handle = 0;
}

void ClearSuccess() {
  if (g_run.param) g_run.param->success = false;
}

CString JobText(UINT id, const std::vector<CString>& args = {}) { return FormatWriteText(LoadResString(id), args); }

// A writer thread the system kept from the real-time class is named once in the write's log.
void NoteWriterPriority() {
  if (g_run.priorityNoted || !g_run.param || receng::WriterSchedulingResult() <= 0) return;
  g_run.priorityNoted = true;
  if (!g_run.param->logSection.empty())
    CCdLog(GetAppSettings().m_cdLogFile, g_run.param->logSection).WriteWriterPriority(JobText(IDS_RJ_NO_REAL_TIME));
}

DWORD OpenTrack(RECJOB_TRACK* t) {
  auto* rec = t ? static_cast<ZEB_TRACKINFO*>(t->trackInfo) : nullptr;
  if (!rec || !rec->pJob) return 0x206;
  if (rec->dwFlags & TF_LEADIN) {
    // The lead-in fills what the recorder reports for it on the medium in it.
    const _q9recengdevice* d = g_run.tree ? g_run.tree->header.recorder : nullptr;
    if (d && d->jobInfo && (d->jobInfo->features & 0x20) && d->jobMedium && d->jobMedium->leadInBlocks)
      rec->dwLength = d->jobMedium->leadInBlocks;
  }
  if (!rec->pJob->PrepareWrite(rec)) return 0x20B;
  const bool leadInFile = (rec->dwFlags & TF_LEADIN) && (rec->dwFlags & 0x08) && t->dataFile;
  if (!leadInFile && t->dataFile) GetImageFileBlocks(rec, t->dataFile);
  t->length = rec->dwLength;
  // A lead-in read from its file directly is read once, as far as the file goes: the engine repeats what it
  // read over the whole lead-in, as the job's own delivery does.
  struct stat st;
  if (leadInFile && ::stat(t->dataFile, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 96)
    t->length = DWORD(std::min<uint64_t>(t->length, uint64_t(st.st_size) / 96));
  return 0;
}

DWORD ReadTrack(RECJOB_READ* r) {
  if (r->flags & 0x01) {
    ReleaseSource();
  } else if (r->flags & 0x02) {
    ReleaseSource();
    return 1;
  }
  auto* rec = static_cast<ZEB_TRACKINFO*>(r->trackInfo);
  r->returned = 0;
  if (!rec || !rec->pJob) return 1;  // no data: the engine reports the short read
  CCDJob* source = TrackDataSource(rec->pJob, *rec);
  if ((r->continuation == 0 && r->track <= g_run.lastTrack) || source != g_run.source) {
    ReleaseSource();
    if (source->FillBuffer(rec->dwPrivate, nullptr, r->requested) != r->requested) return 1;
    g_run.source = source;
    g_run.handle = rec->dwPrivate;
  }
  r->returned = source->FillBuffer(rec->dwPrivate, r->buffer, r->requested);
  g_run.lastTrack = r->track;
  return Cancelled() ? 0 : 1;
}

// The first track of the tree that holds no block (a recorder cannot write an empty track), or null.
const RECJOB_TRACK* EmptyTrack(const RecorderJobTree& tree) {
  for (const RECJOB_DISC* d = tree.header.firstDisc; d; d = d->next)
    for (const RECJOB_SESSION* s = d->firstSession; s; s = s->next)
      for (const RECJOB_TRACK* t = s->firstTrack; t; t = t->next)
        if (t->number != 0 && t->length == 0) return t;
  return nullptr;
}

int Percent(DWORD done, DWORD total) { return total == 0 ? 100 : int(uint64_t(done) * 100 / total); }

DWORD Status(RECJOB_STATUS* s) {
  const RECJOB_HEADER& h = g_run.tree->header;
  const bool simulating = (s->flags & 0x04) != 0;
  NoteWriterPriority();
  if (s->totalDone == 0) {
    g_run.trackPercent = g_run.totalPercent = g_run.bufferPercent = g_run.statusTrack = -1;
    if (g_hooks.cancelEnable) g_hooks.cancelEnable(simulating);
    if (g_hooks.timeLeft) g_hooks.timeLeft(-1);
  }
  const CString trackText = s->track == 0     ? JobText(IDS_RJ_LEAD_IN)
                            : s->track == 170 ? JobText(IDS_RJ_LEAD_OUT)
                                              : JobText(IDS_RJ_TRACK_OF, {std::to_string(s->track), std::to_string(s->tracks)});
  const int trackPercent = Percent(s->trackDone, s->trackLength);
  const int totalPercent = Percent(s->totalDone, s->totalLength);
  const int bufferPercent = BufferPercent(s->bufferLevel, s->bufferSize);
  CString operation;
  if (totalPercent != g_run.totalPercent) {
    operation = JobText(simulating ? IDS_RJ_TEST_WRITING : IDS_RJ_WRITING);
    const bool copies = s->copies > 1 && !simulating;
    if (s->discs > 1) {
      operation += JobText(IDS_RJ_DISC_OF, {std::to_string(s->disc), std::to_string(s->discs)});
      if (copies) operation += ",";
    }
    if (copies) operation += JobText(IDS_RJ_COPY_OF, {std::to_string(s->copy), std::to_string(s->copies)});
  }
  // A new step (the lead-out after the last track at 100 %) is named even when its percent is the same.
  const bool trackChanged = trackPercent != g_run.trackPercent || int(s->track) != g_run.statusTrack;
  if (IProgressWindow* w = GetProgressWindow()) {
    w->SetPos(trackChanged ? trackPercent : -1, operation.empty() ? -1 : totalPercent);
    w->SetText(trackChanged ? trackText : CString(), operation);
  }
  g_run.trackPercent = trackPercent;
  g_run.statusTrack = int(s->track);
  g_run.totalPercent = totalPercent;
  const int left = s->totalDone > s->totalLength
                       ? 0
                       : int((s->totalLength - s->totalDone) / 75 / DWORD(SpeedMultiplier(h.speed32)));
  if (g_hooks.timeLeft) g_hooks.timeLeft(left);
  // The buffer bar follows every change of the buffer. Waiting for the time left to change as well
  // kept the bar empty in any write shorter than a second at its speed, and in the last second of each.
  if (bufferPercent != g_run.bufferPercent) {
    if (g_hooks.bufferPercent) g_hooks.bufferPercent(bufferPercent);
    if (g_hooks.bufferEnable && bufferPercent != 0 && g_run.bufferPercent <= 0) g_hooks.bufferEnable(true);
    if (g_hooks.bufferEnable && bufferPercent == 0 && g_run.bufferPercent > 0) g_hooks.bufferEnable(false);
    g_run.bufferPercent = bufferPercent;
  }
  if (h.recorderCount > 1) {
    const size_t n = std::min<size_t>(h.recorderCount, std::size(s->results));
    std::vector<DWORD> codes(s->results, s->results + n);
    if (g_hooks.targetResults) g_hooks.targetResults(codes);
    for (size_t k = 0; k < n && k < g_results.size(); ++k)
      if (codes[k] != g_results[k].code && !ResultAcceptable(codes[k])) {
        g_results[k].code = codes[k];
        g_results[k].block = LONG(s->totalDone);
      }
  }
  return Cancelled() ? 0 : 1;
}

DWORD NewDisc(RECJOB_NEWDISC* n) {
  static constexpr DWORD kMap[][2] = {{0x20, 0x01}, {0x40, 0x02}, {0x80, 0x04}, {0x100, 0x08}, {0x200, 0x10}, {0x400, 0x40}};
  NewDiscAsk ask;
  for (const auto& m : kMap)
    if (n->flags & m[0]) ask.requirementFlags |= m[1];
  const CAppSettings& s = GetAppSettings();
  ask.timeoutSeconds = s.m_discTimeout;
  ask.writePosition = (n->flags & 0x04) ? n->writePosition : -1;
  ask.sizeRequired = n->sizeRequired;
  ask.trackCount = n->trackCount;
  ask.oversizeAllowed = s.m_allowOversize;
  ask.recorderId = n->recorderId;
  BOOL ready = FALSE;
  if (g_hooks.askForDisc) {
    ready = g_hooks.askForDisc(ask);
  } else {
    // The recorder the disc is for is named when several write.
    CString text = LoadResString(IDS_RJ_INSERT_DISC);
    if (g_run.tree && g_run.tree->header.recorderCount > 1) text += " (" + GetRecorderDriveName(FindRecorder(n->recorderId)) + ")";
    ready = GetMessageService().Show({text, GetAppName(), MB_OKCANCEL | MB_ICONINFORMATION}) == IDOK;
  }
  if (!ready) return 2;
  if (g_hooks.discChanged) g_hooks.discChanged();
  return 3;
}

DWORD Question(RECJOB_ERROR* e) {
  RECJOB_HEADER& h = g_run.tree->header;
  if (e->code == RE_BEYOND_CAPACITY) {
    e->action = DefaultRecoveryAction(e->allowed);
    if (g_hooks.beyondCapacityDialog) g_hooks.beyondCapacityDialog(*e);
    else GetMessageService().Show({e->message, GetAppName(), MB_OK | MB_ICONSTOP});
  } else {
    bool ok = true;
    e->action = DefaultRecoveryAction(e->allowed);
    if (g_hooks.errorDialog) ok = g_hooks.errorDialog(*e);
    else GetMessageService().Show({std::string(e->message) + (e->detail[0] ? "\n" + std::string(e->detail) : ""), GetAppName(), MB_OK | MB_ICONSTOP});
    if (ok && e->speedRecord) {
      const RECJOB_HEADER& r = *e->speedRecord;
      h.speed = r.speed;
      h.speed32 = (r.finalizeStyle & 0x08) ? r.speed32 : r.speed;
    }
  }
  ClearSuccess();
  return e->action;
}

// The write runs at a raised priority where the system allows it; the previous value comes back. The
// engine's writer thread, which sends the WRITEs, asks for a real-time class on top (WriterPriority.h).
class RaisedPriority {
 public:
  RaisedPriority() {
    tid_ = id_t(syscall(SYS_gettid));
    errno = 0;
    old_ = getpriority(PRIO_PROCESS, tid_);
    raised_ = errno == 0 && setpriority(PRIO_PROCESS, tid_, old_ - 5) == 0;
  }
  ~RaisedPriority() {
    if (raised_) setpriority(PRIO_PROCESS, tid_, old_);
  }

 private:
  id_t tid_ = 0;
  int old_ = 0;
  bool raised_ = false;
};

std::vector<DWORD> ChosenRecorders(const CAppSettings& s) {
  std::vector<DWORD> ids;
  for (DWORD id : s.m_recorderIds)
    if (id != kNoRecorderId && int(ids.size()) < std::max(s.m_recorderCount, 1)) ids.push_back(id);
  return ids;
}

std::vector<std::string> RecorderRowNames(const std::vector<DWORD>& ids) {
  std::vector<std::string> names;
  for (DWORD id : ids) {
    char name[80];
    const _q9recengdevice* d = FindRecorder(id);
    if (!d) std::snprintf(name, sizeof name, "%s", LoadResString(IDS_RJ_UNKNOWN).c_str());
    else if (d->driveLetter) std::snprintf(name, sizeof name, "%c:", d->driveLetter);
    else std::snprintf(name, sizeof name, "(%d:%d:%d)", d->host, d->target, d->lun);
    names.emplace_back(name);
  }
  return names;
}

}  // namespace

void SetRecorderJobHooks(RecorderJobHooks hooks) { g_hooks = std::move(hooks); }
const RecorderJobHooks& GetRecorderJobHooks() { return g_hooks; }

DWORD DefaultRecoveryAction(DWORD allowed) {
  static constexpr DWORD kOrder[] = {0x5, 0x10005, 0x10001, 0x10003, 0x1, 0x3, 0x6, 0x7};
  for (DWORD bits : kOrder)
    if ((allowed & bits) == bits) return bits;
  return 0x5;
}

int BufferPercent(DWORD level, DWORD size) { return size == 0 ? 0 : int(uint64_t(level) * 100 / size); }

DWORD LastRecorderJobCode() { return g_lastCode; }
const std::vector<RecorderResult>& RecorderJobResults() { return g_results; }

int RunRecorderJob(WRITE_JOB_PARAM* param, ZEB_TRACKINFO* table, int count) {
  if (!param) return 0;
  WRITE_JOB_PARAM& p = *param;
  CAppSettings& s = GetAppSettings();
  const std::vector<DWORD> ids = ChosenRecorders(s);
  _RECORDER_EX* info = nullptr;
  g_lastCode = ids.empty() ? RE_NO_RECORDER : Q9RE_GetRecorderInfo(ids.front(), &info);
  if (g_lastCode != 0 || !info) {
    // Nothing was written: the write must not be reported as a success.
    if (g_lastCode == 0) g_lastCode = RE_NO_RECORDER;
    p.success = false;
    return 0;
  }
  const _RECORDER_EX recorder = *info;
  std::vector<DWORD> codes;
  const int index = FillSpeedList(&recorder, DWORD(s.m_speed), &codes, 0xFFFFFFFFu);
  const DWORD speed = index >= 0 ? codes[size_t(index)] : 0;
  s.m_speed = int(speed);
  p.speed = speed;
  if (!p.logSection.empty())
    CCdLog(s.m_cdLogFile, p.logSection).WriteRecorder(recorder.vendor, recorder.product, recorder.revision);

  RecorderJobTree tree;
  BuildRecorderJobTree(p, table, count, recorder, s, ids, speed, tree);
  if (const RECJOB_TRACK* empty = EmptyTrack(tree)) {
    // Refused before anything is written: a write without one of its tracks is no success.
    GetMessageService().Show({JobText(IDS_RJ_EMPTY_TRACK, {std::to_string(empty->number)}), GetAppName(), MB_OK | MB_ICONSTOP});
    p.success = false;
    return 0;
  }
  if (tree.atOnceDropped) {
    // Kept in the write's log; a CD-Text that is left out is told before anything is written too, and
    // Cancel there ends the write as cancelled.
    CString text = JobText(IDS_RJ_TRACK_AT_ONCE);
    if (tree.cdTextDropped) text += " " + JobText(IDS_RJ_CD_TEXT_LEFT_OUT);
    if (!p.logSection.empty()) CCdLog(s.m_cdLogFile, p.logSection).WriteSessionMode(text);
    if (tree.cdTextDropped &&
        GetMessageService().Show({text, GetAppName(), MB_OKCANCEL | MB_ICONINFORMATION}) != IDOK) {
      p.cancel = 1;
      p.success = false;
      return 0;
    }
  }
  RECJOB_HEADER& h = tree.header;
  h.newDisc = NewDisc;
  h.question = Question;
  h.status = Status;
  for (RECJOB_TRACK& t : tree.tracks) {
    t.open = OpenTrack;
    if (t.flags & 0x0100) t.read = ReadTrack;
  }
  // No battery monitor on this system: the battery check does not apply.
  if (ids.size() > 1) {
    g_results.assign(ids.size(), RecorderResult{});
    for (size_t k = 0; k < ids.size(); ++k) g_results[k].id = ids[k];
    if (g_hooks.targetNames) g_hooks.targetNames(RecorderRowNames(ids));
  }
  g_run = RunState{};
  g_run.param = &p;
  g_run.tree = &tree;
  DWORD code = 0;
  {
    // While the user is asked whether to cancel the engine writes nothing; a Yes stops it there.
    p.gate.SetHolder([&p](bool paused) { Q9RE_HoldJob(paused ? 1 : p.cancel.load() ? 2 : 0); });
    RaisedPriority priority;
    code = Q9RE_ExecuteJob(&h);
    NoteWriterPriority();
    p.gate.SetHolder({});
    Q9RE_HoldJob(0);
  }
  if (tree.error.code == RE_USER_ABORT) p.cancel = 1;
  ReleaseSource();
  g_run = RunState{};
  g_lastCode = code;
  if (code != 0) p.success = false;
  return p.success.load() ? 1 : 0;
}
