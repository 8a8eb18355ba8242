/*
 * Queues Q9volInit as a single start-up step, however often registration is called.
 */
#include "HfsReaderStep.h"

#include "StartupSequence.h"
#include "hfsvol.h"

void RegisterHfsReaderStep() {
  static bool added = false;
  if (added) return;
  added = true;
  StartupSequence::Instance().Add({"HFS volume reader", kRankHfsReader, [] { Q9volInit(); }, {}});
}
