// The closing text of a write on several recorders: success and failure lines, recorders that are gone.
#include <gtest/gtest.h>

#include <map>

#include "RecorderSummary.h"
#include "ResStrings.h"

namespace {

SummaryLookups Known(std::map<DWORD, std::string> drives) {
  SummaryLookups l;
  l.driveName = [drives](DWORD id, std::string& name) {
    auto it = drives.find(id);
    if (it == drives.end()) return false;
    name = it->second;
    return true;
  };
  l.errorText = [](DWORD code) { return "text of " + std::to_string(code); };
  return l;
}

}  // namespace

TEST(RecorderSummary, SuccessRuleOfStatusWords) {
  const std::pair<DWORD, bool> cases[] = {{0, true},           {0x1FFFFFF, true},  {0x2000000, false},
                                          {0x76000000, true},  {0x76FFFFFF, true}, {0x77000000, false},
                                          {0x75FFFFFF, false}, {0xFFFFFFFF, false}};
  for (const auto& [code, ok] : cases) EXPECT_EQ(ResultAcceptable(code), ok) << std::hex << code;
}

TEST(RecorderSummary, OneLinePerKnownRecorder) {
  SetResourceLanguage("en");
  const std::vector<RecorderResult> results = {
      {0x100, 0, -1}, {0x200, 0x3020C00, 1234}, {0x300, 0x3020C00, 5}, {0x400, 0x76000001, 77}};
  EXPECT_EQ(ComposeRecorderSummary(results, Known({{0x100, "E:"}, {0x200, "[1:3:0]"}, {0x400, "G:"}})),
            "Recording result:\r\n"
            "E: - Writing finished successfully\r\n"
            "[1:3:0] - Error 3020c00 at block 1234 (text of 50465792)\r\n"
            "G: - Writing finished successfully\r\n");
  // Only the recorder that was removed during the write is known to have failed: its line is left out.
  EXPECT_EQ(ComposeRecorderSummary(results, Known({{0x300, "F:"}})),
            "Recording result:\r\nF: - Error 3020c00 at block 5 (text of 50465792)\r\n");
  // No recorder known any more: no summary, so the ordinary closing message is shown.
  EXPECT_EQ(ComposeRecorderSummary(results, Known({})), "");
  // A failure without a block reached shows the block as the engine keeps it.
  EXPECT_EQ(ComposeRecorderSummary({{0x100, 0x2000000, -1}}, Known({{0x100, "E:"}})),
            "Recording result:\r\nE: - Error 2000000 at block 4294967295 (text of 33554432)\r\n");
}
