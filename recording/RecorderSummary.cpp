/*
 * Builds the closing text of a write on several recorders, with drive names and error texts looked
 * up through callbacks. The two-argument form does the composing; the other supplies lookups over
 * the program's recorder list and the engine's error texts and passes them on.
 */
#include "RecorderSummary.h"

#include <algorithm>
#include <cstdio>

#include "EngineErrorText.h"
#include "RecorderList.h"
#include "ResStrings.h"
#include "WriteJob.h"
#include "receng.h"

namespace {

std::string SummaryHex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(value));
  return text;
}

}  // namespace


std::string ComposeRecorderSummary(const std::vector<RecorderResult>& results, const SummaryLookups& lookups) {
  std::string text;
  for (const RecorderResult& r : results) {
    std::string drive;
    if (!lookups.driveName || !lookups.driveName(r.id, drive)) continue;  // removed during the write
    // The heading waits for the first recorder still known, so the text stays empty when there is
    // none.
    if (text.empty()) text = LoadResString(IDS_SUMMARY_HEADING);
    if (ResultAcceptable(r.code)) {
      text += FormatWriteText(LoadResString(IDS_SUMMARY_SUCCESS), {drive});
    } else {
      // Without an errorText lookup the reason is blank, but the line is still written.
      const std::string reason = lookups.errorText ? lookups.errorText(r.code) : std::string();
      text += FormatWriteText(LoadResString(IDS_SUMMARY_ERROR),
                              {drive, SummaryHex(r.code), std::to_string(DWORD(r.block)), reason});
    }
  }
  return text;
}

std::string ComposeRecorderSummary(const std::vector<RecorderResult>& results) {
  SummaryLookups lookups;
  lookups.driveName = [](DWORD id, std::string& name) {
    const _q9recengdevice* device = FindRecorder(id);
    if (!device) return false;
    name = GetRecorderDriveName(device);
    return true;
  };
  lookups.errorText = [](DWORD code) {
    CString text;
    return TranslateEngineError(code, text) ? text : std::string();
  };
  return ComposeRecorderSummary(results, lookups);
}
