// The spanned set being planned or written: one set at a time, for the job that planned it. Lists are
// indexed by disc number - 1. The job's own part (planning, discs, tracks, reading) is in CCDJobFSys
// (FSysSpanPlan.cpp, FSysSpanDiscs.cpp).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "SplitExtent.h"
#include "wintypes.h"

class CFsEntry;
class CFsFileEntry;

// The set as it was last built for writing, for Verify once the set itself is discarded after the write:
// its disc count, its labels and the parts of each split file (copies; their next links are not used).
// The next plan and the end of the job forget it.
struct WrittenLayerlapSet {
  int discs = 0;
  std::vector<std::string> labels;
  std::map<const CFsFileEntry*, std::vector<SPLIT_EXTENT>> splits;
};

struct LayerlapSet {
  std::vector<std::string> labels;
  std::vector<std::string> infoFiles;  // the temporary files that become "$LYRLAP$.INF"
  std::vector<std::string> images;
  std::vector<std::string> indexes;
  std::vector<DWORD> sizes;     // blocks
  std::vector<DWORD> prepared;  // bit 0: image and index exist
  std::string layoutFile;
  std::string baseLabel;        // the Joliet label at planning time (UTF-8)
  std::string isoLabel;         // the ISO 9660 label at planning time (code page 850)
  std::string programPath;      // "LAYERLAP.EXE" in the program folder
  std::string autorunPath;      // "LLAUTORN.INF" in the program folder
  int lastRead = 0;
  bool labelsSaved = false;     // baseLabel and isoLabel hold what Reset restores
  WrittenLayerlapSet written;
};

LayerlapSet& GetLayerlapSet();

// The label of disc n (1-based) of the last plan; empty past the last disc.
CString GetLayerlapVolumeLabel(int disc);
// The same of the set to verify: the planned set, else the set last written.
CString GetVerifiedSetLabel(int disc);
// The parts of a split file in the set to verify: its own chain while the set is planned, else its parts
// in the set last written; empty when the file is not split.
std::vector<SPLIT_EXTENT> GetVerifiedSplitParts(const CFsFileEntry* file);
// The number of discs the file spans (last - first + 1) and the two disc numbers.
struct SPLIT_EXTENT;
int GetSplitDiscRange(const SPLIT_EXTENT* first, int* lastDisc, int* firstDisc);
// The file's size from its status, -1 when it cannot be read.
LONGLONG GetFileLength(const char* path);

// The "File splitting required" question for a file too large for one disc (its disc path given):
// IDOK splits it, IDCANCEL removes it from the project. Without an asker installed the message service
// asks with OK (Split) and Cancel (Remove).
using FileSplitAsker = std::function<int(const CString& discPath)>;
void SetFileSplitAsker(FileSplitAsker asker);
int AskFileSplit(const CString& discPath);
