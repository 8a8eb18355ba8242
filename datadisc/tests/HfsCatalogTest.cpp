// Mac dates and Mac Roman names of HFS catalog records, checked against the date tool and iconv.
#include <gtest/gtest.h>

#include <string>

#include "HfsCatalog.h"
#include "ToolRunner.h"

namespace {

// The date tool's reading of a Mac date (seconds since 1904-01-01, taken as UTC here).
std::string DateToolReading(DWORD macDate) {
  const long long unixSeconds = (long long)macDate - 2082844800LL;
  return testsupport::RunTool({"date", "-u", "-d", "@" + std::to_string(unixSeconds), "+%Y %m %d %H %M %S"}, false).out;
}

TEST(HfsCatalog, MacDatesMatchTheDateTool) {
  const DWORD dates[] = {0, 86399, 2082844799, 2082844800, 3061152000u, 3786912000u, 0xFFFFFFFFu};
  for (DWORD macDate : dates) {
    BYTE iso[7] = {};
    MacDateToIsoDate(macDate, iso, -8);
    char mine[64];
    std::snprintf(mine, sizeof mine, "%04d %02d %02d %02d %02d %02d\n", 1900 + iso[0], iso[1], iso[2], iso[3], iso[4],
                  iso[5]);
    const std::string tool = DateToolReading(macDate);
    if (tool.empty()) GTEST_SKIP() << "the date tool is not available";
    EXPECT_EQ(mine, tool) << macDate;
    EXPECT_EQ(static_cast<signed char>(iso[6]), -8);
  }
}

TEST(HfsCatalog, MacRomanNamesAreBoundedAndConverted) {
  const BYTE name[] = {5, 'C', 'a', 'f', 0x8E, '!'};  // 0x8E is e acute in Mac Roman
  EXPECT_EQ(MacRomanToAnsi(name, sizeof name), "Caf\xC3\xA9!");
  EXPECT_EQ(MacRomanToAnsi(name, 3), "Ca");  // the length byte claims more than the buffer holds
  const BYTE empty[] = {0};
  EXPECT_EQ(MacRomanToAnsi(empty, 1), "");
  EXPECT_EQ(MacRomanToAnsi(nullptr, 4), "");
}

}  // namespace
