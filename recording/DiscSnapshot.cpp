#include "DiscSnapshot.h"

namespace {
DiscSnapshot g_snapshot;
}

void RememberDiscSnapshot(const _DISC_EX* disc) {
  ForgetDiscSnapshot();
  if (!disc) return;
  g_snapshot.disc = *disc;
  g_snapshot.disc.firstTrack = nullptr;
  for (const _DISC_TRACK_EX* t = disc->firstTrack; t && g_snapshot.tracks.size() < 99; t = t->next) {
    g_snapshot.tracks.push_back(*t);
    g_snapshot.tracks.back().next = nullptr;
  }
  g_snapshot.valid = true;
}

void ForgetDiscSnapshot() { g_snapshot = DiscSnapshot{}; }

const DiscSnapshot& GetDiscSnapshot() { return g_snapshot; }
