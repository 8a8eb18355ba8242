// Job trees for the writer tests: tracks from files, grouped into sessions and discs, with callbacks
// that record what the engine asked.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "recjob.h"

struct JobTreeBuilder {
  std::deque<RECJOB_TRACK> tracks;
  std::deque<RECJOB_SESSION> sessions;
  std::deque<RECJOB_DISC> discs;
  std::deque<std::string> files;
  RECJOB_HEADER header{};
  RECJOB_ERROR error{};

  RECJOB_DISC& Disc() {
    RECJOB_DISC& d = discs.emplace_back();
    d.size = sizeof d;
    if (discs.size() > 1) discs[discs.size() - 2].next = &d;
    return d;
  }
  // A session of the last disc.
  RECJOB_SESSION& Session(BYTE kind, BYTE closing) {
    RECJOB_DISC& d = discs.empty() ? Disc() : discs.back();
    RECJOB_SESSION& s = sessions.emplace_back();
    s.size = sizeof s;
    s.kind = kind;
    s.closing = closing;
    RECJOB_SESSION** link = &d.firstSession;
    while (*link) link = &(*link)->next;
    *link = &s;
    ++d.sessions;
    return s;
  }
  // A track of the last session whose data is the file.
  RECJOB_TRACK& Track(const std::string& file, DWORD blocks, WORD trackMode, WORD dataMode, WORD number) {
    RECJOB_SESSION& s = sessions.back();
    RECJOB_TRACK& t = tracks.emplace_back();
    t.size = sizeof t;
    t.open = [](RECJOB_TRACK*) -> DWORD { return 0; };
    t.dataFile = files.emplace_back(file).c_str();
    t.length = blocks;
    t.trackMode = trackMode;
    t.dataMode = dataMode;
    t.number = number;
    RECJOB_TRACK** link = &s.firstTrack;
    RECJOB_TRACK* prev = nullptr;
    while (*link) prev = *link, link = &(*link)->next;
    *link = &t;
    t.prev = prev;
    ++s.tracks;
    return t;
  }
  RECJOB_HEADER& Header(DWORD recorderId) {
    header = RECJOB_HEADER{};
    header.size = sizeof header;
    header.recorderId = recorderId;
    header.copies = 1;
    header.discs = WORD(discs.size());
    header.firstDisc = discs.empty() ? nullptr : &discs.front();
    error = RECJOB_ERROR{};
    error.size = 560;
    header.error = &error;
    return header;
  }
};
