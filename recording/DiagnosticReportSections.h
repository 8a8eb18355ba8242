// The sections of the diagnostic report that describe the machine, the recorder and the write, each as
// text in the report's layout (the texts are the log's own, not translated).
#pragma once

#include <functional>

#include "wintypes.h"

struct WRITE_JOB_PARAM;
struct DiscSnapshot;

// printf into a text of at most 1023 characters, and a block address as a time with frames.
CString ReportFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
CString ReportTime(LONG blocks);
// The header line of a report file ("File … created … by … Version …" and a line break) and its
// footer line ("EOF: …").
CString ReportHeaderLine(const CString& path);
CString ReportFooterLine(const CString& path);

// The processor line after "%u Processor%s: ", from /proc/cpuinfo text (x86 family, model, stepping);
// "unknown" when the text names none.
CString ProcessorText(const CString& cpuinfo);
// "\n#Current Recorder#\n…" for the selected recorder (selected for the report when none is, and
// deselected afterwards); empty without a recorder.
CString CurrentRecorderSection();
// "\n#Disc Options#\n…" of a failed write, and "\n#Disc in Recorder#\n…" when the snapshot is valid.
CString DiscOptionsSection(const WRITE_JOB_PARAM& param, const DiscSnapshot& snapshot);
// "\n#SCSI Config#\n" and per host adapter its targets that answer INQUIRY.
CString ScsiConfigSection();
