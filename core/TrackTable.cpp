// The project's track table: its rebuild from the jobs, the size sums, the order rules and the moves.
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "AppSettings.h"
#include "ProjectFrame.h"
#include "ProjectTypes.h"
#include "ResStrings.h"
#include "TessaroDoc.h"
#include "TextFormat.h"
#include "WriteTrackFiles.h"

namespace {

// The table last finished by GetTracks, with g_count records in use. It owns the array. Any
// pointer into it, such as m_pMainTrack or a job's m_pFirstTrack, dies when the next rebuild or
// FreeTrackTable deletes it.
ZEB_TRACKINFO* g_table = nullptr;
int g_count = 0;

ZEB_TRACKINFO* AllocTable(int count) {
  // One record more than asked for: GetTracks initialises table[index] after its last record, and
  // index can equal the full count, so without the spare that write would land past the array.
  auto* table = new ZEB_TRACKINFO[size_t(count) + 1];
  for (int i = 0; i <= count; ++i) InitTrackRecord(&table[i]);
  return table;
}

// Only bits present in both dwSettings and dwMask act, and they change the application-wide
// settings, which nothing here puts back. The tests run in order, so of several finalize bits set
// together TOS_FINALIZE_2 wins over TOS_FINALIZE_0, and that over TOS_FINALIZE_1; TOS_TEST_ONLY
// likewise wins over TOS_TEST_WRITE.
void ApplyWriteSettings(const ZEB_TRACKOPTION_WRITE& w) {
  CAppSettings& s = GetAppSettings();
  const DWORD bits = w.dwSettings & w.dwMask;
  if (bits & TOS_DAO_ON) s.m_dao = TRUE;
  if (bits & TOS_DAO_OFF) s.m_dao = FALSE;
  if (bits & TOS_FINALIZE_1) s.m_finalizeMode = 1;
  if (bits & TOS_FINALIZE_0) s.m_finalizeMode = 0;
  if (bits & TOS_FINALIZE_2) s.m_finalizeMode = 2;
  if (bits & TOS_FULL_IMAGE) s.m_fullImage = TRUE;
  if (bits & TOS_KEEP_RAW) s.m_keepRawFiles = TRUE;
  if (bits & TOS_TEST_WRITE) {
    s.m_testWrite = TRUE;
    s.m_testOnly = FALSE;
  }
  if (bits & TOS_TEST_ONLY) {
    s.m_testWrite = FALSE;
    s.m_testOnly = TRUE;
  }
  if (bits & TOS_SPEED) s.m_speed = int(w.dwSpeed);
  if (bits & TOS_COPIES) s.m_copies = int(w.dwCopies);
  if (bits & TOS_UPCEAN) s.m_upcEan = w.pszUpcEan ? w.pszUpcEan : "";
}

// Compares pointers without following them, so it can be asked about a job that may no longer
// belong to the project.
bool InJobList(std::vector<CCDJob*>& jobs, CCDJob* job) {
  return job && std::find(jobs.begin(), jobs.end(), job) != jobs.end();
}

}  // namespace

ZEB_TRACKINFO* GetTrackTable() { return g_table; }
int GetTrackTableCount() { return g_count; }

void FreeTrackTable() {
  delete[] g_table;
  g_table = nullptr;
  g_count = 0;
}

// Works in two passes: the first asks each job how many records it needs, the second lets the jobs
// fill a fresh table while this method works out the disc's properties. The new table replaces the
// old one only at the end. A null out asks for the count alone.
int CTessaroDoc::GetTracks(ZEB_TRACKINFO** out, BOOL setRequest, DWORD request) {
  // While a rebuild runs (a job asking for the list while it fills it) the last finished table serves; so
  // does the write's own table while the project is being written, to everyone but the write.
  if (!m_bRebuildFree || (request & 0x20) || (IsBeingWritten() && !m_bWriteRebuilds)) {
    if (out) *out = g_table;
    return g_count;
  }
  m_dwFixedSettings = GetTypeWriteMask(m_pProjectType);
  // Closed until the rebuild ends. A job that calls GetTracks from inside its own GetTracks then
  // gets the old table instead of starting a second rebuild.
  m_bRebuildFree = FALSE;
  m_bMultiSession = FALSE;

  int sum = 0;
  std::vector<int> counted;
  for (CCDJob* job : m_jobs) {
    int n = job->GetTracks(nullptr, sum + 1);
    // A job that reports no tracks still gets one record, so each job has an entry in the table.
    // With jobs reporting 2, 0 and 3 the sum is 6.
    if (n <= 0) n = 1;
    job->m_nTrackCount = n;
    job->m_pFirstTrack = nullptr;
    counted.push_back(n);
    sum += n;
  }
  // A count-only call ends here with the table in use untouched; the flag has to be opened again
  // on this path too, or later calls would keep getting the old table.
  if (!out) {
    m_bRebuildFree = TRUE;
    return sum;
  }

  ZEB_TRACKINFO* table = AllocTable(sum);
  if (setRequest)
    for (int i = 0; i < sum; ++i) table[i].dwRequest = request;
  m_pMainTrack = nullptr;
  m_bDiscChange = FALSE;
  m_bPregap = FALSE;
  m_bCacheWithDao = FALSE;

  int index = 0;
  int session = 1;
  bool onlyCdda = true;
  int track = 1;
  bool cdExtra = false;
  for (size_t j = 0; j < m_jobs.size(); ++j) {
    CCDJob* job = m_jobs[j];
    // A job never gets more records than it counted.
    int c = job->GetTracks(&table[index], track);
    if (c <= 0) c = 1;
    // The second answer may differ from the first, as the job now sees a real record and another
    // track number. A smaller one makes the table shorter; a larger one is cut, because the space
    // was reserved from the first pass.
    c = std::min(c, counted[j]);
    job->m_nFirstTrackNumber = track;
    job->m_pFirstTrack = &table[index];
    job->m_nTrackCount = c;
    for (int k = 0; k < c; ++k, ++index) {
      ZEB_TRACKINFO& r = table[index];
      // These fields are set after the job has filled the record, so whatever it wrote into them
      // is replaced.
      r.wSize = sizeof(ZEB_TRACKINFO);
      r.pJob = job;
      r.dwTableIndex = DWORD(index);
      r.pTypeInfo = job->m_pTypeInfo;
      // Records from this index on keep their owner and type but take no part in the track
      // numbering, the session rules or the choice of main track.
      if (index >= kMaxTableRecords) continue;
      if (r.dwFlags & TF_DSCCHG) m_bDiscChange = TRUE;
      if (r.dwFlags & TF_NEWDISC) {
        track = 0;
        session = 1;
        onlyCdda = true;
      }
      if (r.dwFlags & TF_LEADIN) continue;
      ++track;
      // The flag sits on the first record of a new session, so onlyCdda still describes the
      // session before it. An audio-only first session followed by a second one sets cdExtra; a
      // third session clears it again, and m_bMultiSession is then set because session is above 2.
      if (r.dwFlags & TF_SESSION) {
        ++session;
        if (onlyCdda && session == 2) cdExtra = true;
        if (session > 2) cdExtra = false;
        onlyCdda = true;
      }
      if (r.wTrackMode != TM_CDDA) onlyCdda = false;
      if (session > 2) m_bMultiSession = TRUE;
      if (cdExtra) m_bMultiSession = FALSE;
      if ((r.dwFlags & TF_PREGAP) && r.dwPregap != kStandardPregap) m_bPregap = TRUE;
      if (r.dwFlags & TF_UNKNOWNLEN) m_bCacheWithDao = TRUE;
      // The first record of a job with the project's own type becomes the main track; a later one
      // replaces it only if flagged TF_MAIN1 or TF_MAIN2, so the last flagged record wins. Both
      // numbers stored below count from 1.
      if (m_pProjectType && job->m_wTypeCode == m_pProjectType->wTypeCode &&
          (!m_pMainTrack || (r.dwFlags & (TF_MAIN1 | TF_MAIN2)))) {
        m_pMainTrack = &r;
        m_nMainTrackInJob = k + 1;
        m_nMainTrackIndex = index + 1;
      }
      for (ZEB_TRACKOPTION* o = r.pOptions; o; o = o->pNext) {
        if (o->dwKind != TOK_WRITE_SETTINGS) continue;
        ApplyWriteSettings(o->write);
        // The whole mask is added, not just the bits that were set, so a setting the option covers
        // but leaves off is fixed as well.
        m_dwFixedSettings |= o->write.dwMask;
      }
    }
  }
  // Records counted but not filled are dropped: every record of the table has its owner.
  InitTrackRecord(&table[index]);

  // The old table has to live until here because nested calls were answered from it during the
  // rebuild.
  delete[] g_table;
  g_table = table;
  // Can be less than the number of records allocated, when a job filled fewer than it had counted.
  g_count = index;
  *out = g_table;
  // The active job is called only if it is found among the jobs or is the data disc job. The flag
  // is opened after this call, so a request for the tracks from within SetInstance is answered
  // from the new table.
  CCDJob* active = Host().ActiveJob();
  if (active && (InJobList(m_jobs, active) || active == GetDataDiscJob())) active->SetInstance(active->m_hInstance);
  m_bRebuildFree = TRUE;
  return g_count;
}

void CTessaroDoc::TrackListChanged() { SetModifiedFlag(TRUE); }

// Lifts the block that GetTracks puts on rebuilds while the project is being written. The former
// value is restored rather than cleared, so nested use keeps the outer permission.
int CTessaroDoc::RebuildForWrite(ZEB_TRACKINFO** out, BOOL setRequest, DWORD request) {
  const BOOL before = m_bWriteRebuilds;
  m_bWriteRebuilds = TRUE;
  const int count = GetTracks(out, setRequest, request);
  m_bWriteRebuilds = before;
  return count;
}

// Stops at the first job whose answer has bit 0 set and returns that job, with its whole answer in
// status. Jobs before it have already been prepared and are not undone here. Null means that every
// job went through.
CCDJob* CTessaroDoc::PrepareBuildJobs(DWORD request, DWORD* status) {
  ZEB_TRACKINFO* table = nullptr;
  RebuildForWrite(&table, TRUE, request);  // only the write itself asks while the project is being written
  for (CCDJob* job : m_jobs) {
    DWORD answer = job->PrepareBuild(request);
    if (answer & 0x1) {
      if (status) *status = answer;
      return job;
    }
  }
  if (status) *status = 0;
  return nullptr;
}

void CTessaroDoc::DiscardJobs() {
  for (CCDJob* job : m_jobs) job->Discard();
}

// Collects the whole text first and writes it with one call. The lines come from the finished
// table, which is not rebuilt here, so the list shows the state of the last GetTracks.
void CTessaroDoc::WriteTrackList(std::FILE* file, BOOL trackImageForm) {
  CString text;
  int counter = 0;
  int discType = -1;
  for (int i = 0; i < g_count; ++i) {
    ZEB_TRACKINFO& r = g_table[i];
    if (r.dwFlags & TF_LEADIN) continue;
    // Numbering starts again on each disc: the record with the flag is itself Track1.
    if (r.dwFlags & TF_NEWDISC) counter = 0;
    ++counter;
    CString name;
    if (trackImageForm) {
      name = "Track Image";
    } else {
      // The loop does not stop at a match, so the last name option in the chain counts; the type's
      // display name serves when none gives a name.
      for (ZEB_TRACKOPTION* o = r.pOptions; o; o = o->pNext)
        if (o->dwKind == TOK_NAME) name = GetTrackOptionName(o);
      if (name.empty() && r.pTypeInfo) name = r.pTypeInfo->szDisplayName;
    }
    CString time;
    if (r.dwLength == 0 || r.dwLength == kUnknownLength) {
      time = LoadResString(IDS_DOC_UNKNOWN);
    } else {
      FormatBlockTime(time, r.dwLength, TRUE);
      if (r.dwFlags & TF_UNKNOWNLEN) time = "~" + time;
    }
    char head[32];
    std::snprintf(head, sizeof(head), "Track%u=", unsigned(counter));
    // Names come from the jobs and plug-ins: a line break in one must not start a line of its own.
    text += head + CString(GetTrackModeName(r.wTrackMode)) + " " + OneLineText(name) + " " + time + "\r\n";
    CCDJob* dataDisc = GetDataDiscJob();
    if ((r.dwFlags & TF_FILESYS) && dataDisc && !trackImageForm) {
      ZEB_TRACKINFO scratch;
      InitTrackRecord(&scratch);
      dataDisc->GetTracks(&scratch, dataDisc->m_nFirstTrackNumber);
      text += "      " + OneLineText(dataDisc->GetDescription()) + "\r\n";
    }
  }
  discType = TrackTableDiscType(g_table, g_count);
  int unknown = 0;
  // Disc 1 is asked for, so the time covers the first disc only, even when the table runs over
  // several.
  DWORD blocks = g_table ? GetTrackRunSize(g_table, g_count, 0, &unknown, nullptr, 1, 0) : 0;
  if (blocks == 0) {
    text += "DiscTime=" + LoadResString(IDS_DOC_TIME_UNKNOWN) + "\r\n";
  } else {
    CString time;
    FormatBlockTime(time, blocks, TRUE);
    CString pattern = LoadResString(IDS_DOC_TIME);
    CString line = pattern;
    size_t at = line.find("%s");
    // Once the first "%s" has become "~" or nothing, the next search finds the second one, which
    // takes the time. A pattern lacking either is left as it is there.
    if (at != CString::npos) line.replace(at, 2, unknown ? "~" : "");
    at = line.find("%s");
    if (at != CString::npos) line.replace(at, 2, time);
    text += "DiscTime=" + line + "\r\n";
  }
  text += "DiscType=" +
          LoadResString(discType < 0 ? IDS_DOC_DISC_TYPE_UNKNOWN : IDS_DOC_DISC_TYPE_FIRST + UINT(discType)) +
          "\r\n";
  text += "UPCEAN=" + OneLineText(GetAppSettings().m_upcEan) + "\r\n";
  std::fwrite(text.data(), 1, text.size(), file);
}

// Adds up the records from nFirst up to but not including nEnd. With nDisc -1, qwBlocks is the
// size of the largest disc while qwBytes is the sum over all of them; with a disc number, counted
// from 1, both describe that disc alone.
BOOL CalcTrackRunSize(TRACKSIZE* size) {
  size->bUnknownLength = FALSE;
  size->nDiscs = 1;
  size->qwBlocks = 0;
  size->qwBytes = 0;
  int n = size->nDisc;
  ULONGLONG current = 0;
  ULONGLONG largest = 0;
  int sessions = 0;
  for (int i = size->nFirst; i < size->nEnd; ++i) {
    const ZEB_TRACKINFO& r = size->pTable[i];
    if (r.dwFlags & TF_LEADIN) continue;
    if (r.dwFlags & TF_NEWDISC) {
      ++size->nDiscs;
      if (n != -1) {
        // The wanted disc is complete when the next one begins. For nDisc 2, the first new-disc
        // record drops the sums of disc 1 and lowers n to 1, and the second such record ends the
        // loop.
        if (n <= 1) break;
        size->qwBytes = 0;
        size->bUnknownLength = FALSE;
        --n;
      } else if (current > largest) {
        largest = current;
      }
      current = 0;
      sessions = 0;
    }
    ULONGLONG length = r.dwLength;
    if (r.dwLength == kUnknownLength) {
      size->bUnknownLength = TRUE;
      // The marker value is no length and would swamp the sums, so 300 blocks take its place and
      // bUnknownLength tells the caller that the result is an estimate.
      length = 300;
    }
    if (r.dwFlags & TF_UNKNOWNLEN) size->bUnknownLength = TRUE;
    size->qwBytes += length * GetDataModeBlockSize(r.wDataMode);
    current += length;
    if (r.dwFlags & TF_SESSION) {
      ++sessions;
      // The space between sessions counts in blocks but not in bytes. Two session records on one
      // disc add 18450 + 6750 = 25200 blocks; a new disc starts again with the larger figure.
      current += sessions == 1 ? 18450 : 6750;
    }
    if (n == -1 && current > largest) largest = current;
  }
  size->qwBlocks = size->nDisc == -1 ? largest : current;
  return TRUE;
}

DWORD GetTrackRunSize(ZEB_TRACKINFO* table, int end, DWORD flags, int* unknownLength, DWORD* bytes, int disc,
                      int first) {
  TRACKSIZE size{};
  size.dwSize = sizeof(size);
  size.pTable = table;
  size.dwFlags = flags;
  size.nDisc = disc;
  size.nFirst = first;
  size.nEnd = end;
  CalcTrackRunSize(&size);
  if (unknownLength) *unknownLength = size.bUnknownLength;
  // Cut to 32 bits: for a run of 4 GiB or more, call CalcTrackRunSize and read qwBytes.
  if (bytes) *bytes = DWORD(size.qwBytes);
  return DWORD(size.qwBlocks);
}

// Sets dwLength from the size of the track's file. TRUE also covers a track without a file or one
// made on the fly, whose length stays as it was; FALSE leaves it unchanged too.
BOOL GetImageFileBlocks(ZEB_TRACKINFO* track, const char* file) {
  if (!file || !*file || (track->dwFlags & TF_OTF)) return TRUE;
  struct stat st;
  if (stat(file, &st) != 0) return FALSE;
  ULONGLONG perBlock = GetDataModeBlockSize(track->wDataMode);
  if (perBlock == 0) return FALSE;  // a data mode without a block size gives no length
  if (track->bSubMode == 1 || track->bSubMode == 2) perBlock += 96;
  // A started block counts as a whole one. With 2352-byte blocks and bSubMode 1, perBlock is 2448,
  // so a file of 2448001 bytes gives 1001 blocks; a pregap of 150 inside the file brings that to
  // 851.
  ULONGLONG blocks = (ULONGLONG(st.st_size) + perBlock - 1) / perBlock;
  if ((track->dwFlags & TF_PREGAPINFILE) && blocks >= track->dwPregap) blocks -= track->dwPregap;
  if (blocks >= kUnknownLength) return FALSE;  // no length field holds it
  track->dwLength = DWORD(blocks);
  return TRUE;
}

// Gives each record a rank that must not fall from one to the next. Within a session data comes
// before audio, and at most one file system record is allowed in the whole list.
BOOL CTessaroDoc::CheckTrackOrder(ZEB_TRACKINFO** records, int count) {
  int base = 0;
  int last = 0;
  bool fileSystem = false;
  for (int i = 0; i < count; ++i) {
    const ZEB_TRACKINFO* r = records[i];
    if (r->dwFlags & TF_LEADIN) continue;
    if (r->dwFlags & TF_FILESYS) {
      if (fileSystem) return FALSE;
      fileSystem = true;
    }
    if (((r->dwFlags & TF_FIRSTJOB) && i > 0) || ((r->dwFlags & TF_LASTJOB) && i < count - 1)) return FALSE;
    // A step of 10 exceeds every rank inside a session, so the order starts afresh. Audio (3)
    // followed by a CD-ROM track (1) fails, but if that track opens a new session its rank is 11
    // and it passes.
    if (r->dwFlags & (TF_SESSION | TF_NEWDISC)) base += 10;
    int value;
    switch (r->wTrackMode) {
      case TM_CDDA: value = base + 3; break;
      case TM_CDROM: value = base + 1; break;
      case TM_CDROMXA:
      case TM_CDXA:
      case TM_CDI: value = base + 2; break;
      // Cannot be ranked, so it neither fails nor changes last; a session flag on it has still
      // raised base.
      case TM_UNKNOWN: continue;
      default: value = base; break;
    }
    if (value < last) return FALSE;
    last = value;
  }
  return TRUE;
}

BOOL CTessaroDoc::CanInsertTrack(ZEB_TRACKINFO* record, int position) {
  int tracks = 0;
  for (int i = 0; i < g_count; ++i)
    if (!(g_table[i].dwFlags & TF_LEADIN)) ++tracks;
  if (tracks >= kMaxTracks) return FALSE;
  if (position >= 1 && position <= g_count - 2 && g_table[position - 1].pJob == g_table[position].pJob)
    return FALSE;
  // Tries the record in a list of pointers, leaving the table alone. A position below 0 means the
  // front, one past the end means the end.
  position = std::clamp(position, 0, g_count);
  std::vector<ZEB_TRACKINFO*> order;
  for (int i = 0; i < g_count; ++i) order.push_back(&g_table[i]);
  order.insert(order.begin() + position, record);
  return CheckTrackOrder(order.data(), int(order.size()));
}

namespace {

// The record order a move gives: the others in table order, the listed block at the target. False for
// a list with an index outside the table.
bool MovedOrder(const int* list, int target, std::vector<int>& order) {
  // The list ends with -1. An index named twice is refused like one outside the table, since the
  // order must contain each record exactly once.
  std::vector<int> listed;
  std::vector<bool> inList(size_t(g_count), false);
  for (const int* p = list; *p != -1; ++p) {
    if (*p < 0 || *p >= g_count || inList[size_t(*p)]) return false;
    inList[size_t(*p)] = true;
    listed.push_back(*p);
  }
  order.clear();
  for (int i = 0; i < g_count; ++i)
    if (!inList[size_t(i)]) order.push_back(i);
  // The target counts places among the records left over, not in the old table. With four records,
  // list {1} and target 2, the others are 0, 2, 3 and the result is 0, 2, 1, 3.
  size_t at = std::min(size_t(std::max(target, 0)), order.size());
  order.insert(order.begin() + std::ptrdiff_t(at), listed.begin(), listed.end());
  return true;
}

}  // namespace

BOOL CTessaroDoc::CheckTrackMove(const int* list, int target) {
  if (g_count < 2 || !list) return FALSE;
  std::vector<int> order;
  if (!MovedOrder(list, target, order)) return FALSE;
  bool same = true;
  for (int i = 0; i < g_count; ++i)
    if (order[size_t(i)] != i) same = false;
  // A move that changes nothing is refused, which also covers an empty list.
  if (same) return FALSE;
  std::vector<ZEB_TRACKINFO*> records;
  for (int i : order) records.push_back(&g_table[i]);
  return CheckTrackOrder(records.data(), int(records.size()));
}

// Moves jobs, not records: m_jobs is reordered while g_table keeps its old order, which is why the
// old indexes in the list still find their jobs throughout the loop. The list is overwritten with
// the new positions and the first is returned, or -1 on refusal.
int CTessaroDoc::MoveTracks(int* list, int target, BOOL checkOnly) {
  if (!CheckTrackMove(list, target)) return -1;
  if (checkOnly) return target;
  if (!MayChangeTrackList()) return -1;
  CCDJob* o = target >= 0 && target < g_count ? g_table[target].pJob : nullptr;
  for (int k = 0; list[k] != -1; ++k) {
    CCDJob* j = g_table[list[k]].pJob;
    if (!InJobList(m_jobs, j)) continue;
    const bool first = k == 0;
    const int index = list[k];
    m_jobs.erase(std::find(m_jobs.begin(), m_jobs.end(), j));
    // Looked up only after the erase, which invalidates earlier iterators into the vector.
    auto where = std::find(m_jobs.begin(), m_jobs.end(), o);
    if (!o || where == m_jobs.end())
      m_jobs.push_back(j);
    else if (!first || index < target)
      m_jobs.insert(where + 1, j);
    else
      m_jobs.insert(where, j);
    list[k] = target++;
    o = j;
  }
  TrackListChanged();
  return list[0];
}

int CTessaroDoc::MoveTracksUp(int* list, BOOL checkOnly) {
  if (!list || list[0] == -1 || list[0] - 1 < 0) return -1;
  return MoveTracks(list, list[0] - 1, checkOnly);
}

int CTessaroDoc::MoveTracksDown(int* list, BOOL checkOnly) {
  if (!list || list[0] == -1) return -1;
  int lastIndex = list[0];
  for (int* p = list; *p != -1; ++p) lastIndex = *p;
  // A single track already at the end passes with target g_count; CheckTrackMove then finds the
  // order unchanged and refuses.
  if (lastIndex + 1 > g_count) return -1;
  return MoveTracks(list, lastIndex + 1, checkOnly);
}

// Returns 0 only when changes are barred. A data disc job whose file system belongs to this job is
// deleted with it.
int CTessaroDoc::DeleteJob(CCDJob* job) {
  // The write under way names the project's jobs in its table and calls them until it is over.
  if (!MayChangeTrackList(false)) return 0;
  auto it = std::find(m_jobs.begin(), m_jobs.end(), job);
  CCDJob* dataDisc = GetDataDiscJob();
  // Worked out before anything is deleted, while both jobs still exist.
  const bool ownsFileSystem = job && dataDisc && dataDisc != job && dataDisc->m_pFSOwner == job;
  if (it != m_jobs.end()) {
    m_jobs.erase(it);
    delete job;
  }
  if (ownsFileSystem) {
    m_jobs.erase(std::remove(m_jobs.begin(), m_jobs.end(), dataDisc), m_jobs.end());
    delete dataDisc;
  }
  if (m_pFirstJob == job) m_pFirstJob = nullptr;
  if (m_pLastJob == job) m_pLastJob = nullptr;
  // The table's records name the deleted jobs and point into what they owned: it is built again from
  // the jobs that remain (dropped when a rebuild is under way, which puts a new one in place).
  if (g_table) {
    // Points into the table that is about to go; GetTracks sets it again, but the branch that only
    // frees the table does not.
    m_pMainTrack = nullptr;
    if (m_bRebuildFree) {
      ZEB_TRACKINFO* table = nullptr;
      GetTracks(&table, FALSE, 0);
    } else {
      FreeTrackTable();
    }
  }
  TrackListChanged();
  return 1;
}

BOOL IsProjectTypePresent(const ZEB_PLUGINFO* type) {
  if (!type) return FALSE;
  // The data disc job counts for any data disc type code, not just its own.
  if (GetDataDiscJob() && IsDataDiscTypeCode(type->wTypeCode)) return TRUE;
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  if (!doc) return FALSE;
  for (CCDJob* job : doc->Jobs())
    if (job->m_wTypeCode == type->wTypeCode) return TRUE;
  return FALSE;
}

BOOL CTessaroDoc::CanAddProjectType(const ZEB_PLUGINFO* type) {
  if (!type) return FALSE;
  if (!(type->dwCombination & PIC_ADD_TO_NONEMPTY) && !m_jobs.empty()) return FALSE;
  if (!(type->dwCombination & PIC_SEVERAL) && IsProjectTypePresent(type)) return FALSE;
  std::vector<const ZEB_PLUGINFO*> types;
  for (CCDJob* job : m_jobs) types.push_back(job->m_pTypeInfo);
  types.push_back(type);
  const char* exclusive = nullptr;
  // Which exclusive type ends up here does not matter: all types must then share its id, ignoring
  // case, so two different exclusive ones fail either way. A job without type information fails as
  // well.
  for (const ZEB_PLUGINFO* t : types)
    if (t && (t->dwFlags & PIF_EXCLUSIVE)) exclusive = t->szTypeId;
  if (exclusive) {
    for (const ZEB_PLUGINFO* t : types)
      if (!t || strcasecmp(t->szTypeId, exclusive) != 0) return FALSE;
  }
  return TRUE;
}

// The starting value of m_dwFixedSettings in GetTracks, before the masks of the tracks' write
// options are added.
DWORD GetTypeWriteMask(const ZEB_PLUGINFO* type) {
  if (!type) return 0;
  switch (type->wTypeCode) {
    case 3: case 5: case 11: case 18: case 24: case 25: return 0x1;
    case 9: case 20: case 23: case 26: return 0x800;
    case 10: return 0x1000;
    default: return 0;
  }
}

const char* GetMediaTypeName(int code) {
  static const UINT ids[12] = {392, 388, 756, 1058, 1059, 1060, 1070, 1071, 1072, 1073, 1074, 1135};
  // The returned pointer refers to this shared string and holds only until the next call, so
  // callers that keep the name must copy it.
  static CString text;
  text = LoadResString(code >= 0 && code < 12 ? ids[code] : IDS_DOC_UNKNOWN);
  return text.c_str();
}
