/*
 * Checks how component entries become search rows and how those rows become file records. Report
 * entries and adapter driver names are each turned into rows of location, subfolder and mask, and
 * CollectComponentFiles then lists the files that match. The tests work on real files in temporary
 * folders, with settings and version records put in place before the call that reads them. A last
 * test covers the parsing of memory figures from meminfo text.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "ComponentList.h"
#include "SettingsStore.h"
#include "SystemFacts.h"
#include "TestEnv.h"
#include "sysinfo.h"

namespace {

// A leading placeholder picks the location code, and a plain absolute path gets 0. The rest is
// split at its last separator, with backslashes turned into slashes:
// "%TessaroDir%\plugins\extra.Q9L" gives 1, "plugins/" and "extra.Q9L". A subfolder below a
// placeholder keeps its trailing slash; an absolute one drops it unless it is the root.
TEST(ComponentList, ReportEntriesMapTheirPlaceholders) {
  const struct {
    const char* value;
    BYTE location;
    const char* subfolder;
    const char* mask;
  } cases[] = {
      {"%WINSYSDIR%\\libfoo.so.1", 3, "", "libfoo.so.1"},
      {"%TessaroDir%\\plugins\\extra.Q9L", 1, "plugins/", "extra.Q9L"},
      {"%WINDIR%/libbar.so", 2, "", "libbar.so"},
      {"/opt/tools/tool", 0, "/opt/tools", "tool"},
      {"/top", 0, "/", "top"},
  };
  for (const auto& c : cases) {
    const ComponentSearchRow row = ReportEntryRow(c.value);
    EXPECT_EQ(row.location, c.location) << c.value;
    EXPECT_EQ(row.subfolder, c.subfolder) << c.value;
    EXPECT_EQ(row.mask, c.mask) << c.value;
  }
}

// Adapter drivers give rows of their module files as the kernel's module list names them; a driver built
// into the kernel and a repeated adapter give none.
TEST(ComponentList, AdapterDriversAreFoundByTheKernelsModuleList) {
  const std::string modules = testsupport::MakeTempDir("modules");
  // The module is the path before the colon; what follows are its dependencies, which give no
  // rows. Relative paths lie below the modules folder, while an absolute one stays as it is.
  testsupport::WriteFile(modules + "/modules.dep",
                         "kernel/drivers/ata/ahci.ko.xz: kernel/drivers/ata/libahci.ko.xz\n"
                         "kernel/drivers/ata/libahci.ko.xz:\n"
                         "kernel/drivers/usb/storage/usb-storage.ko.zst: kernel/drivers/usb/common/usb-common.ko\n"
                         "/opt/extra/vendor_hba.ko:\n");
  // Hyphen and underscore count as equal: "usb_storage" finds usb-storage.ko.zst and "vendor-hba"
  // finds vendor_hba.ko.
  const std::vector<ComponentSearchRow> rows =
      AdapterDriverRows({"ahci", "ahci", "usb_storage", "sd_builtin", "vendor-hba", "ahci"}, modules);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].subfolder, modules + "/kernel/drivers/ata");
  EXPECT_EQ(rows[0].mask, "ahci.ko.xz");
  EXPECT_EQ(rows[1].subfolder, modules + "/kernel/drivers/usb/storage");
  EXPECT_EQ(rows[1].mask, "usb-storage.ko.zst");
  EXPECT_EQ(rows[2].subfolder, "/opt/extra");
  EXPECT_EQ(rows[2].mask, "vendor_hba.ko");
  EXPECT_EQ(rows[3].mask, "ahci.ko.xz") << "only consecutive equal adapters give one row";
  for (const ComponentSearchRow& row : rows) EXPECT_EQ(row.location, 0);
  // The row finds the file and lists it by its name.
  mkdir((modules + "/kernel").c_str(), 0755);
  // mkdir makes one level per call, so each parent has to come first.
  mkdir((modules + "/kernel/drivers").c_str(), 0755);
  mkdir((modules + "/kernel/drivers/ata").c_str(), 0755);
  testsupport::WriteFile(modules + "/kernel/drivers/ata/ahci.ko.xz", "x");
  const std::vector<ComponentRecord> found = CollectComponentFiles({rows[0]});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "ahci.ko.xz");
  EXPECT_TRUE(AdapterDriverRows({"ahci"}, modules + "/missing").empty());
}

TEST(ComponentList, EntriesStopAtTheFirstGapAndMatchesAreSortedWithoutCase) {
  const std::string dir = testsupport::MakeTempDir("comp");
  for (const char* name : {"beta.so", "Alpha.so", "gamma.txt", "delta.so"}) testsupport::WriteFile(dir + "/" + name, "x");
  ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, kReportKey, "EX000", (dir + "/*.so").c_str()));
  ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, kReportKey, "EX002", (dir + "/gamma.txt").c_str()));
  const std::vector<ComponentSearchRow> rows = ComponentSearchRows();
  ASSERT_FALSE(rows.empty());
  // Only the last row is checked, so rows from other sources may stand before the entries.
  EXPECT_EQ(rows.back().mask, "*.so") << "EX002 after the gap at EX001 is not read";

  osinfo::VersionRecord record{};
  record.module = "delta.so";
  const unsigned v[4] = {1, 2, 3, 4};
  // Copies sizeof v bytes, so fileVersion must hold at least four unsigned numbers.
  std::memcpy(record.fileVersion, v, sizeof v);
  record.fileDescription = "Delta part";
  // Must come before the collecting call, which takes delta.so's version and description from this
  // record.
  osinfo::RegisterVersionRecord(record);
  const std::vector<ComponentRecord> found = CollectComponentFiles({ReportEntryRow(dir + "/*.so")});
  ASSERT_EQ(found.size(), 3u);
  // The file on disk is "Alpha.so"; the record carries its name in lower case.
  EXPECT_EQ(found[0].name, "alpha.so");
  EXPECT_EQ(found[1].name, "beta.so");
  EXPECT_EQ(found[2].name, "delta.so");
  // From 1, 2, 3, 4: the second and third numbers run together and the fourth is padded to three
  // digits.
  EXPECT_EQ(found[2].version, "1.23.004") << "without the leading \"Version \"";
  EXPECT_EQ(found[2].description, "Delta part");
  // A file with no version record is still listed, with an empty version but a date.
  EXPECT_EQ(found[0].version, "");
  EXPECT_FALSE(found[0].date.empty());
  // The same file found by two rows is listed twice.
  EXPECT_EQ(CollectComponentFiles({ReportEntryRow(dir + "/beta.so"), ReportEntryRow(dir + "/beta.so")}).size(), 2u);
}

TEST(SystemFacts, MemoryFromMeminfo) {
  MemoryStatus m;
  ASSERT_TRUE(ParseMemInfo("MemTotal: 1000 kB\nMemFree: 10 kB\nMemAvailable: 250 kB\nSwapTotal: 400 kB\n"
                           "SwapFree: 100 kB\nCommitLimit: 900 kB\nCommitted_AS: 300 kB\n",
                           m));
  EXPECT_EQ(m.totalPhysical, 1000u * 1024);
  // Taken from MemAvailable, not from the 10 kB of MemFree.
  EXPECT_EQ(m.availablePhysical, 250u * 1024);
  // (1000 - 250) / 1000 in use gives 75 percent.
  EXPECT_EQ(m.load, 75u);
  EXPECT_EQ(m.availablePage, 100u * 1024);
  // CommitLimit less Committed_AS: 900 - 300 = 600 kB.
  EXPECT_EQ(m.availableVirtual, 600u * 1024);
  MemoryStatus none;
  EXPECT_FALSE(ParseMemInfo("garbage", none));
  EXPECT_EQ(none.load, 0u);
}

}  // namespace
