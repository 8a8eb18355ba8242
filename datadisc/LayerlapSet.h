// The spanned set being planned or written: one set at a time, for the job that planned it. Lists are
// indexed by disc number - 1. The job's own part (planning, discs, tracks, reading) is in CCDJobFSys
// (FSysSpanPlan.cpp, FSysSpanDiscs.cpp).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "wintypes.h"

class CFsEntry;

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
};

LayerlapSet& GetLayerlapSet();

// The label of disc n (1-based) of the last plan; empty past the last disc.
CString GetLayerlapVolumeLabel(int disc);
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
