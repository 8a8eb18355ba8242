/*
 * Walks the project table and the disc's track list side by side, passing over lead-in entries,
 * until one runs out or a pair of lengths disagrees.
 */
#include "AppendMatch.h"

int MatchTracksOnDisc(const ZEB_TRACKINFO* table, int count, const _DISC_EX& disc) {
  const _DISC_TRACK_EX* d = disc.firstTrack;
  int next = 0;  // table index after the last matched track
  int guard = 0;
  for (int i = 0; i < count; ++i) {
    const ZEB_TRACKINFO& t = table[i];
    if (t.dwFlags & TF_LEADIN) continue;
    if (!d) return next;  // the disc's list ran out: everything before is on the disc
    // The count also ends the walk if the list is circular.
    if (d->flags & 0x04 || ++guard > 99) return 0;
    int following = i + 1;
    while (following < count && (table[following].dwFlags & TF_LEADIN)) ++following;
    int64_t gap = 0;
    if (following < count && d->next)
      gap = (table[following].dwFlags & TF_PREGAP) ? table[following].dwPregap : 150;
    const int64_t length = int64_t(d->end) - d->start;
    const int64_t blocks = t.dwLength == kUnknownLength ? -1 : int64_t(t.dwLength);
    // With 1000 blocks and a gap of 150, lengths 1000, 1150 and 1152 match.
    if (length != blocks && length != blocks + gap && length != blocks + gap + 2) return 0;
    next = i + 1;
    d = d->next;
  }
  return d ? 0 : next;
}
