// Drives slow to answer the recorder listing: a listing goes on without them after a short wait, and their
// answer comes later. The windows read the list again when such an answer changed what it would list.
#pragma once

namespace receng {

// Whether a drive is still answering the listing's INQUIRY (any thread).
bool RecordersAnswering();
// Counts the answers that came after their listing went on and differ from what it listed.
unsigned LateRecorderAnswers();

}  // namespace receng
