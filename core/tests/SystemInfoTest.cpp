/*
 * Checks the version texts of modules and of the system, the counting and processor binding of
 * running instances, some small helpers, and the filling of a SCSI request. Version records are
 * registered first and then looked up by module, so the order of those calls matters. Instance
 * marks and processor binding belong to a process, so they are tried in a child whose exit code
 * tells which step failed. Output variables are often preset to a marker value, which shows
 * whether a call wrote to them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "ChildProcess.h"
#include "ChildRoles.h"
#include "ResStrings.h"
#include "SystemInfo.h"
#include "TestEnv.h"
#include "sysinfo.h"

namespace {

TEST(ModuleVersionInfo, OwnRecordAndFilesWithoutOne) {
  SetResourceLanguage("en");
  // The preset "x" shows that a module without a record gets its texts emptied, not left as they
  // were.
  CString version = "x", legal = "x", description = "x";
  EXPECT_EQ(GetModuleVersionInfo("/usr/bin/no-such-module", &version, &legal, &description), 0);
  EXPECT_EQ(version, "");
  EXPECT_EQ(legal, "");
  EXPECT_EQ(description, "");

  osinfo::VersionRecord record;
  record.module = "sample.so";
  // The second and third numbers are printed side by side without a dot: 5, 0, 4, 850 gives
  // "5.04.850".
  const unsigned v[4] = {5, 0, 4, 850};
  std::memcpy(record.fileVersion, v, sizeof v);
  osinfo::RegisterVersionRecord(record);
  // The record is found by file name, whatever folder the path names. The result is 0 here as for
  // a module without a record; only the version text tells the two apart.
  EXPECT_EQ(GetModuleVersionInfo("/opt/x/sample.so", &version, &legal, nullptr), 0);  // no texts, no beta
  EXPECT_EQ(version, "Version 5.04.850");

  record.prerelease = true;
  record.legalCopyright = "legal";
  // Registering the same module again replaces its record, otherwise "(Beta)" would not show
  // below.
  osinfo::RegisterVersionRecord(record);
  EXPECT_EQ(GetModuleVersionInfo("sample.so", &version, &legal, &description), 1);
  EXPECT_EQ(version, "Version 5.04.850 (Beta)");
  EXPECT_EQ(legal, "legal");
  EXPECT_EQ(description, "");

  // Each of the three outputs may be null when the caller does not want it.
  EXPECT_EQ(GetModuleVersionInfo("tessaro", nullptr, nullptr, &description), 1);
  EXPECT_EQ(description, "Tessaro");
}

TEST(OsVersionInfo, FromKernelAndRelease) {
  osinfo::KernelInfo kernel{"Linux", "6.1.0-13-amd64", "#1 SMP", "x86_64"};
  osinfo::OsRelease release;
  release.prettyName = "Debian GNU/Linux 12 (bookworm)";
  release.version = "12 (bookworm)";
  CString id = "keep", name = "keep", version = "keep", extra = "keep";
  OsVersionFrom(nullptr, nullptr, id, name, version, &extra);
  EXPECT_EQ(id, "keep");  // nothing known: unchanged
  // The version is the kernel release cut before its first "-", so "6.1.0-13-amd64" gives "6.1.0";
  // the distribution's own version goes to the extra text.
  OsVersionFrom(&kernel, &release, id, name, version, &extra);
  EXPECT_EQ(id, "LINUX");
  EXPECT_EQ(name, "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(version, "6.1.0");
  EXPECT_EQ(extra, "12 (bookworm)");
  // A release of two numbers is filled up with ".0", and without release data the name falls back
  // to the kernel's.
  kernel.release = "5.15";
  OsVersionFrom(&kernel, nullptr, id, name, version, nullptr);
  EXPECT_EQ(name, "Linux");
  EXPECT_EQ(version, "5.15.0");

  GetOsVersionInfo(id, name, version, &extra);  // the running system answers
  EXPECT_EQ(id, "LINUX");
  EXPECT_FALSE(name.empty());
}

TEST(InstanceAffinity, ProcessorByNumberOfInstances) {
  const std::vector<int> cpus = {0, 2, 5};
  struct Case {
    int others;
    int cpu;
  };
  // From one upwards the index is (others - 1) modulo the number of processors: 3 gives index 2,
  // processor 5, and 4 wraps to index 0. Zero and negative counts take the first processor.
  for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{2, 2}, Case{3, 5}, Case{4, 0}, Case{-3, 0}}) {
    EXPECT_EQ(ChooseInstanceProcessor(c.others, cpus), c.cpu) << c.others;
  }
  // With fewer than two processors there is nothing to choose, and -1 says so.
  EXPECT_EQ(ChooseInstanceProcessor(3, {7}), -1);
  EXPECT_EQ(ChooseInstanceProcessor(3, {}), -1);
}

// The mark is held for the life of the process and the binding is the process's own: both run in a process
// of their own, so that no other test inherits them and the test holds on a repeat.
TESSARO_CHILD_ROLE(MarkAndBindOneInstance) {
  if (CountRunningInstances() != 0) return 10;
  MarkRunningInstance();
  MarkRunningInstance();  // once only
  // The count includes the calling process once it is marked.
  if (CountRunningInstances() != 1) return 11;
  // The list must be read before the binding, which narrows it. With one mark counted, the first
  // processor of this list is expected; with a single processor the check is skipped.
  const std::vector<int> before = osinfo::AllowedProcessors();
  SetInstanceAffinity();
  if (before.size() >= 2 && osinfo::AllowedProcessors() != std::vector<int>{before[0]}) return 12;
  return 0;
}

TEST(InstanceAffinity, MarksCountAndBindingFollowsThem) {
  testsupport::FreshConfig();
  testsupport::ChildProcess child;
  ASSERT_TRUE(child.Start(testsupport::ChildRoleArgv("MarkAndBindOneInstance")));
  // 10: a mark counted before any was made, 11: not one mark after two, 12: not bound to the first processor.
  EXPECT_EQ(child.Wait(std::chrono::minutes(1)), 0);
  EXPECT_EQ(CountRunningInstances(), 0);  // the mark ends with its process
}

TEST(SmallHelpers, MemoryArraysAndSorting) {
  auto* p = static_cast<unsigned char*>(GlobalAllocZero(0, 64));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0);
  EXPECT_EQ(GlobalFree(p), nullptr);

  const std::vector<DWORD> values = {1, 2, 3};
  auto copy = CopyDWordArrayData(values, 2);
  EXPECT_EQ(copy[0], 1u);
  EXPECT_EQ(copy[1], 2u);
  auto clipped = CopyDWordArrayData(values, 10);  // never past the array's end
  EXPECT_EQ(clipped[2], 3u);

  // A positive result puts the first argument after the second, so the smaller value goes last.
  EXPECT_GT(CompareItemDataDescending(1, 5, 0), 0);
  EXPECT_LT(CompareItemDataDescending(5, 1, 0), 0);
  EXPECT_EQ(CompareItemDataDescending(4, 4, 0), 0);
  // Far-apart values keep their order (a plain difference would overflow).
  EXPECT_LT(CompareItemDataDescending(LPARAM(0x7fffffff), LPARAM(-2), 0), 0);
}

TEST(ScsiRequest, FilledFromTheTemplate) {
  SCSI_REQUEST request;
  // The 0xCC fill makes every field the call leaves unwritten visible: those expected to be zero
  // below must have been cleared by it.
  std::memset(&request, 0xCC, sizeof request);
  BYTE sense[18];
  BYTE data[36];
  // The first byte is the length of the command and is not part of it: 0x12 lands in cdb[0] and 36
  // in cdb[4].
  const BYTE inquiry[] = {6, 0x12, 0x01, 0x00, 0x00, 36, 0x00};
  EXPECT_EQ(InitScsiRequest(&request, inquiry, 2, 3, 1, SCSI_DIR_IN, sense, sizeof sense, data, sizeof data), &request);
  EXPECT_EQ(request.status, 0);
  EXPECT_EQ(request.hostAdapter, 2);
  EXPECT_EQ(request.target, 3);
  EXPECT_EQ(request.lun, 1);
  EXPECT_EQ(request.direction, SCSI_DIR_IN);
  EXPECT_EQ(request.senseLength, sizeof sense);
  // The request keeps pointers to the caller's sense and data buffers, so both must outlive it.
  EXPECT_EQ(request.sense, sense);
  EXPECT_EQ(request.data, data);
  EXPECT_EQ(request.dataLength, sizeof data);
  EXPECT_EQ(request.cdbLength, 6);
  EXPECT_EQ(request.cdb[0], 0x12);
  EXPECT_EQ(request.cdb[1], 0x01 | 0x20);  // LUN 1 in bits 5-7 beside the template's bits
  EXPECT_EQ(request.cdb[4], 36);
  EXPECT_EQ(request.flags, 0u);
  EXPECT_EQ(request.completion, nullptr);
  EXPECT_EQ(request.reserved[0], 0u);
  EXPECT_EQ(request.reserved[1], 0u);
  EXPECT_EQ(request.timeout, 0u);
  EXPECT_EQ(request.result, 0xCCCCCCCCu);  // the transport's

  // One length byte and twelve command bytes. LUN 7 sets all three upper bits of cdb[1]: 7 << 5 is
  // 0xE0.
  BYTE twelve[13] = {12, 0xA8};
  InitScsiRequest(&request, twelve, 0, 0, 7, SCSI_DIR_IN, sense, sizeof sense, data, sizeof data);
  EXPECT_EQ(request.cdbLength, 12);
  EXPECT_EQ(request.cdb[1], 0xE0);

  // A length of 17 is refused by setting the command length to 0; the array is large enough to
  // hold all 17 bytes, so only the length is at issue.
  BYTE tooLong[20] = {17};
  InitScsiRequest(&request, tooLong, 0, 0, 0, SCSI_DIR_IN, sense, sizeof sense, data, sizeof data);
  EXPECT_EQ(request.cdbLength, 0);
}

}  // namespace
