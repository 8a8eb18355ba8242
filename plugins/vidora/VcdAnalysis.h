// The analysis of a track's source: once per file and change (kept by path, file, size and modification
// time), read on a worker while the windows' thread shows its progress with Cancel, and the user's choice
// for an MPEG stream that is cut short or overwritten in places. The source is opened as every source is
// (OpenSourceFile) and read through that descriptor alone.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "NotedFile.h"
#include "VideoFile.h"

namespace vidora {

enum class SourceCheck { kTaken, kRefused, kCancelled };

struct SourceAnalysis {
  video::VideoInfo info;
  bool reencode = false;  // damaged: the user chose to re-encode it
  NotedFile noted;        // the file analysed, as it was opened: the one the build may read
};

// kRefused after the "Invalid MPEG stream" message, after the message naming the symbolic link of another
// user that path is reached through (never followed), or when the user chose to leave a damaged file out;
// kCancelled when the user stopped the reading. A damaged file is asked about once per change.
SourceCheck AnalyseSource(const std::string& path, SourceAnalysis& result);

// How many times files were read for an analysis, and the analyses kept forgotten (tests).
size_t AnalysisReads();
void ForgetAnalyses();

// After this long on the windows' thread the reading shows its progress window (tests set 0).
void SetAnalysisProgressDelay(int milliseconds);
// Tests: runs on the worker before it reads.
void SetAnalysisWorkerHook(std::function<void()> hook);

}  // namespace vidora
