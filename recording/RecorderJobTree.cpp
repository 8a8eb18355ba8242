// The job tree of a recording: discs, sessions and tracks from the track table.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "CDJob.h"
#include "RecorderJob.h"
#include "SpeedCodes.h"
#include "TessaroDoc.h"

namespace {

// The catalogue number from a UPC/EAN of 12 or 13 digits (a 12-digit UPC gets the leading 0 of its
// EAN-13 form); empty otherwise.
void FillCatalogueNumber(const CString& upcEan, char (&mcn)[14]) {
  std::memset(mcn, 0, sizeof mcn);
  if ((upcEan.size() != 12 && upcEan.size() != 13) ||
      !std::all_of(upcEan.begin(), upcEan.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return;
  const std::string full = upcEan.size() == 12 ? "0" + upcEan : upcEan;
  std::memcpy(mcn, full.data(), 13);
}

// Takes the lead-in records out of a session's track chain.
void DropLeadIns(RECJOB_SESSION& s) {
  RECJOB_TRACK** link = &s.firstTrack;
  RECJOB_TRACK* prev = nullptr;
  while (RECJOB_TRACK* t = *link) {
    if (t->number != 0) {
      t->prev = prev;
      prev = t;
      link = &t->next;
      continue;
    }
    *link = t->next;
    --s.tracks;
  }
}

BYTE ClosingOf(int finalizeMode) { return finalizeMode == 0 ? 3 : finalizeMode == 2 ? 1 : 2; }

}  // namespace

void BuildRecorderJobTree(const WRITE_JOB_PARAM& p, ZEB_TRACKINFO* table, int count, const _RECORDER_EX& info,
                          const CAppSettings& s, const std::vector<DWORD>& recorderIds, DWORD speedCode,
                          RecorderJobTree& tree) {
  RECJOB_HEADER& h = tree.header;
  h = RECJOB_HEADER{};
  h.size = sizeof h;
  h.recorderId = recorderIds.empty() ? kNoRecorderId : recorderIds.front();
  if (recorderIds.size() > 1) {
    tree.ids = recorderIds;
    h.recorderIds = tree.ids.data();
    h.recorderCount = DWORD(tree.ids.size());
  }
  h.speed = WORD(speedCode);
  h.speed32 = speedCode;
  h.copies = WORD(std::max(p.copies, 0));
  h.testMode = 0;
  if (p.discOptions & DISCOPT_TSTWR) {
    h.copies = WORD(h.copies > 0 ? h.copies - 1 : 0);
    h.testMode = 2;
    if (h.copies == 0) h.copies = 1, h.testMode = 1;
  }
  if (p.discOptions & DISCOPT_TSTONLY) h.copies = 1, h.testMode = 1;
  h.finalizeStyle = s.m_emulateFinalize ? 14 : 10;
  h.bufferBlocks = WORD(std::clamp(s.m_bufferBlocks, 1, 26));
  h.buffers = WORD(std::max(s.m_buffers, 0));
  tree.error = RECJOB_ERROR{};
  tree.error.size = 560;
  h.error = &tree.error;

  const bool dao = (p.discOptions & DISCOPT_DAO) != 0;
  const int multiplier = SpeedMultiplier(speedCode);
  RECJOB_DISC* disc = nullptr;
  RECJOB_SESSION* session = nullptr;
  RECJOB_SESSION* lastSession = nullptr;  // of the current disc
  RECJOB_TRACK* lastTrack = nullptr;      // of the current session
  RECJOB_DISC** discLink = &h.firstDisc;
  RECJOB_SESSION** sessionLink = nullptr;
  RECJOB_TRACK** trackLink = nullptr;
  WORD number = 0;
  bool first = true;
  for (int i = std::max(p.firstTrack, 0); i < count; ++i) {
    ZEB_TRACKINFO& rec = table[i];
    const bool leadIn = (rec.dwFlags & TF_LEADIN) != 0;
    // A lead-in (CD-Text) needs a recorder that writes it; whether its session goes at once is decided below.
    if (leadIn && !(info.features & 0x20)) continue;
    if (first || (rec.dwFlags & TF_NEWDISC) || !disc) {
      disc = &tree.discs.emplace_back();
      disc->size = sizeof *disc;
      FillCatalogueNumber(s.m_upcEan, disc->mcn);
      if (s.m_allowOversize && dao) disc->flags |= 0x01;
      if (!s.m_buPrevention && (info.features & 0x400)) disc->flags |= 0x02;
      if (!s.m_owsc && (info.features & 0x1000)) disc->flags |= 0x04;
      *discLink = disc;
      discLink = &disc->next;
      sessionLink = &disc->firstSession;
      ++h.discs;
      session = lastSession = nullptr;
      number = 0;
    }
    if (first || (rec.dwFlags & TF_SESSION) || !session) {
      session = &tree.sessions.emplace_back();
      session->size = sizeof *session;
      session->kind = dao && !lastSession ? 1 : 2;
      session->closing = ClosingOf(s.m_finalizeMode);
      if (session->closing >= 2) tree.seconds += DWORD(246 / multiplier);
      if (p.discOptions & DISCOPT_CDXTRA) session->flags |= 0x02;
      if (p.discOptions & DISCOPT_CDI) session->flags |= 0x04;
      *sessionLink = session;
      sessionLink = &session->next;
      trackLink = &session->firstTrack;
      lastSession = session;
      lastTrack = nullptr;
      ++disc->sessions;
    }
    first = false;
    if (rec.wTrackMode != TM_CDDA && session->closing == 2) session->kind = 2;
    if ((rec.dwFlags & TF_DAORAW) && (info.features & 0x04)) session->flags |= 0x08;

    RECJOB_TRACK& t = tree.tracks.emplace_back();
    t.size = sizeof t;
    t.trackInfo = &rec;
    t.trackMode = rec.wTrackMode;
    t.dataMode = rec.wDataMode;
    t.subMode = rec.bSubMode;
    const std::string& build = p.BuildName(i);
    if (rec.dwFlags & TF_WRPRE) {
      t.pregap = rec.dwPregap;
      t.flags |= 0x0600;
    } else if (lastTrack && lastTrack->number != 0 && (rec.dwFlags & TF_PREGAP) &&
               GetCdMode(lastTrack->trackMode) == GetCdMode(rec.wTrackMode)) {
      t.pregap = rec.dwPregap;
      t.flags |= 0x0200;
    }
    if ((rec.dwFlags & TF_PREGAPINFILE) && !build.empty()) {
      t.pregap = rec.dwPregap;
      t.flags |= 0x1000;
    }
    if (!build.empty()) {
      GetImageFileBlocks(&rec, build.c_str());
      t.dataFile = tree.files.emplace_back(build).c_str();
    } else if (rec.dwFlags & 0x08) {
      t.dataFile = tree.files.emplace_back(rec.szSourceFile).c_str();
    } else {
      t.flags |= 0x0100;
    }
    t.length = rec.dwLength;
    // A data disc's track (its own or a plug-in's) ends with its run-out of at least two seconds of empty
    // blocks: the post-gap before audio is there already, though the engine cannot look into data it is fed.
    if ((rec.dwFlags & (DWORD(TF_FILESYS) | TF_ENDS_IN_RUNOUT)) && rec.wTrackMode != TM_CDDA) t.flags |= 0x2000;
    if (rec.dwFlags & TF_COPYPR) t.flags |= 0x0002;
    if (rec.dwFlags & TF_PREEMP) t.flags |= 0x0001;
    if (rec.szISRC[0]) {
      t.flags |= 0x0800;
      std::memcpy(t.isrc, rec.szISRC, 12);
    }
    t.indexes = rec.pIndices;
    t.indexCount = BYTE(rec.pIndices ? rec.wIndexCount : 0);
    t.number = leadIn ? 0 : ++number;
    for (const ZEB_TRACKOPTION* o = rec.pOptions; o; o = o->pNext)
      if (o->dwKind == TOK_WRITE_POSITION && t.number <= 1) {
        session->writePosition = LONG(o->position.dwPosition);
        session->flags |= 0x01;
      }
    t.prev = lastTrack;
    *trackLink = &t;
    trackLink = &t.next;
    lastTrack = &t;
    ++session->tracks;
  }
  // Each session's kind, and with it its lead-in, is decided here once: a session followed by another is
  // closed, not finalized; later sessions of a disc go track at once, and so does a first one with data
  // that closes the session only. Only a session written at once writes a lead-in.
  for (RECJOB_DISC* d = h.firstDisc; d; d = d->next)
    for (RECJOB_SESSION* ss = d->firstSession; ss; ss = ss->next) {
      if (ss->next) ss->closing = 2;
      if (ss != d->firstSession) ss->kind = 2;
      bool data = false;
      for (RECJOB_TRACK* t = ss->firstTrack; t; t = t->next) data = data || t->trackMode != TM_CDDA;
      if (ss == d->firstSession && data && ss->closing == 2) ss->kind = 2;
      // The first session of a disc is the one disc at once asks for; the user hears when it cannot be.
      if (dao && ss == d->firstSession && ss->kind != 1) {
        tree.atOnceDropped = true;
        for (const RECJOB_TRACK* t = ss->firstTrack; t; t = t->next)
          if (t->number == 0) tree.cdTextDropped = true;
      }
      if (ss->kind != 1) DropLeadIns(*ss);
      for (const RECJOB_TRACK* t = ss->firstTrack; t; t = t->next)
        if (t->length != kUnknownLength) tree.seconds += (t->length + t->pregap) / 75 / DWORD(multiplier);
    }
}
