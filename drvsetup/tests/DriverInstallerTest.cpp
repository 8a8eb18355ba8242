// drvsetup against a device store fixture: installs on present and root devices, the rollback of a failed
// update, removal, damaged INF files, and the program's exit codes.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <sstream>

#include "ChildProcess.h"
#include "DeviceStore.h"
#include "DriverInstaller.h"
#include "OutsideTools.h"
#include "ResStrings.h"
#include "ScopedEnv.h"
#include "TestEnv.h"
#include "proc.h"
#include "setupapi.h"

namespace {

// The models section fits two ids, ROOT\VARNUDEV and PCI\VEN_1234, and tests use others to provoke
// a misfit. %RESTART% expands to an empty string here; one test swaps in "Reboot" to get the
// restart exit code.
const char kInf[] =
    "; a driver for the tests\r\n"
    "[Version]\r\nSignature=\"$WINDOWS NT$\"\r\nClass=Media\r\nClassGUID={4d36e96c-e325-11ce-bfc1-08002be10318}\r\n"
    "Provider=%Maker%\r\n\r\n"
    "[Manufacturer]\r\n%Maker%=Models,NTamd64\r\n\r\n"
    "[Models.NTamd64]\r\n%Desc%=Install, ROOT\\VARNUDEV, PCI\\VEN_1234\r\n\r\n"
    "[Install.NTamd64]\r\nCopyFiles=Files ; the files\r\n%RESTART%\r\n\r\n"
    "[Strings]\r\nMaker=\"Varnu\"\r\nDesc=\"Varnu virtual device\"\r\nRESTART=\"\"\r\n";

// The names in a folder, sorted.
std::vector<std::string> Names(const std::string& folder) {
  // A folder that cannot be opened gives an empty list, just like an empty folder.
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* e = readdir(dir))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(dir);
  }
  // readdir promises no order, and the tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

// Gives each test a device store in a temporary folder of its own, named through the environment
// so that a started drvsetup program works on the same store as the calls made in this process.
class DriverSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    store = testsupport::MakeTempDir("store");
    env.Set("TESSARO_DEVICE_STORE", store);
    // Only steps run inside this process arrive here; a started program reports on its own stderr.
    drvsetup::SetReportSink([this](const std::string& text) { reports.push_back(text); });
    // The language is fixed because a test compares the English wording of a report.
    SetResourceLanguage("en");
  }
  // The sink holds a pointer to this fixture, so it has to go before the fixture does.
  void TearDown() override { drvsetup::SetReportSink(nullptr); }

  // Every call makes a new folder, so INF files of the same name do not overwrite each other.
  std::string Inf(const std::string& text, const std::string& name = "driver.inf") {
    const std::string path = testsupport::MakeTempDir("inf") + "/" + name;
    EXPECT_TRUE(testsupport::WriteFile(path, text));
    return path;
  }
  // Replaces all device records but leaves the drivers folder alone. A failed assertion ends only
  // this helper, not the test that called it.
  void Devices(const std::string& text) {
    ASSERT_TRUE(testsupport::WriteFile(store + "/devices.txt", "# Tessaro device store\n" + text));
  }
  // Loads the store afresh, so it shows what was written and not what a run held in memory.
  // Records with Present=0 are left out, and the devices are copied so that they outlive the set.
  std::vector<setupapi::Device> Stored() {
    setupapi::DeviceInfoSet set;
    EXPECT_EQ(set.LoadPresent(), setupapi::kOk);
    std::vector<setupapi::Device> out;
    setupapi::Device* d = nullptr;
    for (size_t i = 0; set.EnumDeviceInfo(i, d) == setupapi::kOk; ++i) out.push_back(*d);
    return out;
  }
  // Part of a report is enough, and the reports of the whole test so far are searched.
  bool Reported(const std::string& step) {
    for (const std::string& r : reports)
      if (r.find(step) != std::string::npos) return true;
    return false;
  }

  testsupport::ScopedEnv env;
  std::string store;
  std::vector<std::string> reports;
};

TEST_F(DriverSetup, InstallOnAPresentDeviceRecordsTheDriver) {
  // The wanted id is the second one of the first device, so a search that looked only at the first
  // id would miss it and add a root device. The other record has no ids at all.
  Devices("[PCI\\VEN_1234\\0001]\nClass=Media\nClassGUID={4d36e96c-e325-11ce-bfc1-08002be10318}\nPresent=1\n"
          "HardwareID=PCI\\VEN_1234&DEV_5678\nHardwareID=PCI\\VEN_1234\n"
          "[NOIDS\\0000]\nClass=System\nPresent=1\n");
  EXPECT_EQ(drvsetup::InstallDriver(Inf(kInf), "PCI\\VEN_1234"), drvsetup::kInstalled);
  std::vector<setupapi::Device> devices = Stored();
  ASSERT_EQ(devices.size(), 2u) << "no root device when one is present";
  EXPECT_EQ(devices[0].driver, "oem0.inf");
  // The stored copy must equal the INF byte for byte.
  EXPECT_EQ(testsupport::ReadFile(store + "/drivers/oem0.inf"), kInf);
}

// Hardware ids are matched without case: the INF's "ROOT\\VARNUDEV" and a present "root\\varnudev" are one
// device, updated in place. An id no device has gets a root device, found again by the next run.
TEST_F(DriverSetup, IdsMatchWithoutCaseAndRootDevicesAreFoundAgain) {
  // Three spellings meet here: capitals in the INF, small letters in the store and mixed case in
  // the request.
  Devices("[ROOT\\MEDIA\\0000]\nClass=Media\nPresent=1\nHardwareID=root\\varnudev\n");
  EXPECT_EQ(drvsetup::InstallDriver(Inf(kInf), "Root\\VarnuDev"), drvsetup::kInstalled);
  std::vector<setupapi::Device> devices = Stored();
  ASSERT_EQ(devices.size(), 1u) << "the present device is the one asked for";
  EXPECT_EQ(devices[0].driver, "oem0.inf");

  // The only device now has a different id but occupies ROOT\MEDIA\0000, so the new root device
  // must take 0001.
  Devices("[ROOT\\MEDIA\\0000]\nClass=Media\nPresent=1\nHardwareID=ROOT\\OTHER\n");
  std::string restart = kInf;
  // The 10 is the length of RESTART="" with its two quotes; the %RESTART% reference in the install
  // section does not match the search.
  restart.replace(restart.find("RESTART=\"\""), 10, "RESTART=\"Reboot\"");
  struct Case {
    std::string inf;
    int exit;
  } cases[] = {{kInf, drvsetup::kInstalled}, {restart, drvsetup::kInstalledRestart}};
  // The order of the cases counts: the first run creates the root device, the second must find and
  // update it, and its INF asks for a restart.
  for (const Case& c : cases) {
    EXPECT_EQ(drvsetup::InstallDriver(Inf(c.inf), "ROOT\\VARNUDEV"), c.exit);
    devices = Stored();
    ASSERT_EQ(devices.size(), 2u) << "the second run finds the root device of the first";
    EXPECT_EQ(devices.back().instanceId, "ROOT\\MEDIA\\0001");
    EXPECT_EQ(devices.back().className, "Media");
    EXPECT_EQ(devices.back().hardwareIds, std::vector<std::string>{"ROOT\\VARNUDEV"});
    // The name is left open because the second INF has other contents and so may be stored under
    // another name.
    EXPECT_FALSE(devices.back().driver.empty());
  }
}

TEST_F(DriverSetup, FailedUpdateRemovesTheNewDevice) {
  // This device must survive, which shows that the rollback takes only the device just created.
  Devices("[ROOT\\MEDIA\\0000]\nClass=Media\nPresent=1\nHardwareID=ROOT\\KEEP\n");
  const std::string before = testsupport::ReadFile(store + "/devices.txt");
  // The INF has no model for this id, so creation and registration succeed and only the update
  // fails, which is the path that removes the device again.
  EXPECT_EQ(drvsetup::InstallDriver(Inf(kInf), "ROOT\\NOT_IN_THE_INF"), drvsetup::kInstallFailed);
  EXPECT_FALSE(Reported("EnumDeviceInfo")) << "not finding a present device is no failure";
  EXPECT_TRUE(Reported("UpdateDriverForPlugAndPlayDevices failed: No driver in the INF file fits this hardware ID."));
  // No report means that the removal worked; the count below shows that it took place.
  EXPECT_FALSE(Reported("CallClassInstaller(REMOVE)"));
  std::vector<setupapi::Device> devices = Stored();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].instanceId, "ROOT\\MEDIA\\0000");
}

TEST_F(DriverSetup, RemovalTakesEveryMatchingDevice) {
  // A matches through its second id and C through its only one, B has another id, and D matches
  // but is not present.
  Devices("[A\\0]\nClass=Media\nPresent=1\nHardwareID=X\\ONE\nHardwareID=ROOT\\GONE\n"
          "[B\\0]\nClass=Media\nPresent=1\nHardwareID=ROOT\\STAYS\n"
          "[C\\0]\nClass=Media\nPresent=1\nHardwareID=ROOT\\GONE\n"
          "[D\\0]\nClass=Media\nPresent=0\nHardwareID=ROOT\\GONE\n");
  EXPECT_EQ(drvsetup::RemoveDevices("ROOT\\GONE"), drvsetup::kRemoved);
  std::vector<setupapi::Device> devices = Stored();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].instanceId, "B\\0");
  // Having nothing to remove is a success.
  EXPECT_EQ(drvsetup::RemoveDevices("ROOT\\NOBODY"), drvsetup::kRemoved);
  // Stored() skips devices that are not present, so D has to be looked for in the file itself.
  EXPECT_NE(testsupport::ReadFile(store + "/devices.txt").find("[D\\0]"), std::string::npos)
      << "a device that is not present stays";

  // The unreadable line makes loading fail, so the removal ends before its walk begins.
  ASSERT_TRUE(testsupport::WriteFile(store + "/devices.txt", "[E\\0]\nGarbage line\n"));
  EXPECT_EQ(drvsetup::RemoveDevices("ROOT\\GONE"), drvsetup::kRemoveFailed);
  EXPECT_TRUE(Reported("GetClassDevs(All Present Devices)"));
}

TEST_F(DriverSetup, DamagedInfFilesAreRefused) {
  const std::string good(kInf);
  // Texts with NUL bytes are built with an explicit length, since a plain literal would end at the
  // first one. In the first case the NUL at offset 40 falls inside the Signature key, after its
  // third letter.
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"NUL byte", good.substr(0, 40) + std::string(1, '\0') + good.substr(40)},
      {"over-long line", "[Version]\nClass=" + std::string(5000, 'M') + "\n"},
      {"unclosed header", "[Version\nClass=Media\n"},
      {"entry before any section", "Class=Media\n[Version]\n"},
      {"class name of 33 characters", "[Version]\nClass=" + std::string(33, 'M') +
                                          "\nClassGUID={4d36e96c-e325-11ce-bfc1-08002be10318}\n"},
      {"no class GUID", "[Version]\nClass=Media\n"},
      {"malformed class GUID", "[Version]\nClass=Media\nClassGUID={4d36e96c-e325-11ce-bfc1}\n"},
      {"too large", good + std::string(1100 * 1024, ';')},
      {"UTF-16 of odd length", std::string("\xFF\xFE[\0V\0e\0r\0]\0\n", 11) + "C"},
      {"UTF-16 with a NUL", std::string("\xFF\xFE[\0V\0]\0\0\0\n\0", 12)},
      {"UTF-16 with a lone surrogate", std::string("\xFE\xFF\0[\0V\0]\xD8\x3C\0\n", 12)},
  };
  // Starting without devices makes any record left behind by a refused INF visible at the end.
  Devices("");
  for (const Case& c : cases) {
    std::string className, guid;
    // The cases may fail with different codes, so only success is ruled out. The install then
    // stops at the same class lookup, before any device is created.
    EXPECT_NE(setupapi::GetINFClass(Inf(c.text), className, guid), setupapi::kOk) << c.what;
    EXPECT_EQ(drvsetup::InstallDriver(Inf(c.text), "ROOT\\VARNUDEV"), drvsetup::kInstallFailed) << c.what;
  }
  // A plain open of a FIFO for reading blocks until a writer comes, so this file must be refused
  // by its type or the test would hang.
  const std::string fifo = testsupport::MakeTempDir("fifo") + "/driver.inf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string className, guid;
  EXPECT_EQ(setupapi::GetINFClass(fifo, className, guid), setupapi::kBadFileType);
  EXPECT_TRUE(Stored().empty()) << "nothing is left behind";
}

// INF files as driver packages carry them: UTF-16 of either byte order with its mark (iconv makes them),
// UTF-8 with or without its mark, and single-byte ANSI. Each installs through the program, and the stored
// copy is the file as it came.
TEST_F(DriverSetup, InfFilesInEveryUsualEncodingInstall) {
  TESSARO_REQUIRE_TOOL("iconv");
  // Names beyond ASCII, one beyond the Basic Multilingual Plane (a surrogate pair in UTF-16).
  const std::string utf8 = std::string(kInf) + "Note=\"Ger\xC3\xA4t \xF0\x9F\x8E\xB5\"\r\n";
  // The UTF-16LE and UTF-16BE converters write no byte order mark, which is why the cases below
  // put it in front themselves.
  auto iconv = [&](const std::string& to) {
    std::string out;
    EXPECT_EQ(proc::RunProgramWithInput({"iconv", "-f", "UTF-8", "-t", to}, utf8, out, 1 << 20), 0) << to;
    return out;
  };
  // The character outside the Basic Multilingual Plane does not exist in CP1252, so //TRANSLIT
  // lets iconv put a substitute there instead of failing.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"UTF-16 little-endian", "\xFF\xFE" + iconv("UTF-16LE")},
      {"UTF-16 big-endian", "\xFE\xFF" + iconv("UTF-16BE")},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8},
      {"UTF-8", utf8},
      {"ANSI", iconv("CP1252//TRANSLIT")},
  };
  for (const Case& c : cases) {
    Devices("");
    const std::string inf = Inf(c.bytes);
    std::string className, guid;
    EXPECT_EQ(setupapi::GetINFClass(inf, className, guid), setupapi::kOk) << c.what;
    EXPECT_EQ(className, "Media") << c.what;
    std::string out;
    // With no device in the store, the program has to create a root device; exit code 0 means
    // installed without a restart.
    EXPECT_EQ(proc::RunProgramOutput({DRVSETUP_BIN, inf, "ROOT\\VARNUDEV"}, out, 4096), 0) << c.what;
    const std::vector<setupapi::Device> devices = Stored();
    ASSERT_EQ(devices.size(), 1u) << c.what;
    EXPECT_EQ(devices[0].className, "Media") << c.what;
    // The comparison includes the mark, so a copy converted to another encoding would fail.
    EXPECT_EQ(testsupport::ReadFile(store + "/drivers/" + devices[0].driver), c.bytes) << c.what;
    // Devices() rewrites only the records, so the copied INF is deleted by hand before the next
    // case.
    std::remove((store + "/drivers/" + devices[0].driver).c_str());
  }
}

// A hardware ID from the command line that holds a control character never reaches the store: a line
// feed would add a device record of its own or leave a store no later run can read.
TEST_F(DriverSetup, ControlCharactersInIdsAreRefused) {
  Devices("[ROOT\\MEDIA\\0000]\nClass=Media\nPresent=1\nHardwareID=ROOT\\KEEP\n");
  // The first id would form a complete extra record and the second an unreadable line; the tab and
  // the DEL character show that the rule covers more than line feeds.
  for (const std::string& id : {std::string("ROOT\\VARNUDEV\n[INJECTED\\0]\nClass=Media\nPresent=1\nHardwareID=X"),
                               std::string("ROOT\\VARNUDEV\nGarbage"), std::string("ROOT\\VAR\tNUDEV"),
                               std::string("ROOT\\VARNUDEV\x7F")}) {
    EXPECT_EQ(drvsetup::InstallDriver(Inf(kInf), id), drvsetup::kInstallFailed);
    // The refusal comes when the id is set, before registration, so there is nothing to roll back.
    EXPECT_TRUE(Reported("SetDeviceRegistryProperty"));
    std::vector<setupapi::Device> devices = Stored();
    ASSERT_EQ(devices.size(), 1u) << "the store was changed or damaged";
    EXPECT_EQ(devices[0].instanceId, "ROOT\\MEDIA\\0000");
  }
  // This goes straight to the writer, past the check on ids: the line feed sits in the class name
  // and would add a HardwareID line to the record.
  setupapi::Device injected;
  injected.instanceId = "ROOT\\MEDIA\\0001";
  injected.className = "Media\nHardwareID=ROOT\\KEEP";
  injected.hardwareIds = {"ROOT\\OTHER"};
  EXPECT_EQ(setupapi::WriteDeviceStore({injected}), setupapi::kInvalidData) << "the store's writer refuses it too";
  EXPECT_EQ(drvsetup::InstallDriver(Inf(kInf), "ROOT\\VARNUDEV"), drvsetup::kInstalled) << "later runs still work";
}

// The copied INF lives as long as a device uses it: a newer copy replaces it, and removing the last
// device that uses it deletes it.
// An INF is stored once however often it is installed; it goes with the last device that uses it.
TEST_F(DriverSetup, CopiedInfIsKeptOnceAndGoesWithItsLastDevice) {
  // Both devices share the id, so one install updates both and they use the same copy.
  Devices("[PCI\\0]\nClass=Media\nPresent=1\nHardwareID=PCI\\VEN_1234\n"
          "[PCI\\1]\nClass=Media\nPresent=1\nHardwareID=PCI\\VEN_1234\n");
  const std::string inf = Inf(kInf);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(drvsetup::InstallDriver(inf, "PCI\\VEN_1234"), drvsetup::kInstalled);
  EXPECT_EQ(Names(store + "/drivers"), std::vector<std::string>{"oem0.inf"});
  std::string other = kInf;
  // Only the leading comment changes, 10 characters being the length of "; a driver". The INF
  // still describes the same driver, yet its contents differ and it counts as a new file.
  other.replace(other.find("; a driver"), 10, "; another driver");
  ASSERT_EQ(drvsetup::InstallDriver(Inf(other), "PCI\\VEN_1234"), drvsetup::kInstalled);
  EXPECT_EQ(Names(store + "/drivers"), std::vector<std::string>{"oem1.inf"})
      << "the replaced copy goes, the new contents get a copy of their own";
  // The records are rewritten so that two devices with different ids share oem1.inf, which is
  // still in the drivers folder; each can then be removed separately.
  Devices("[PCI\\0]\nClass=Media\nPresent=1\nHardwareID=PCI\\VEN_1234\nDriver=oem1.inf\n"
          "[ROOT\\0]\nClass=Media\nPresent=1\nHardwareID=ROOT\\OTHER\nDriver=oem1.inf\n");
  EXPECT_EQ(drvsetup::RemoveDevices("PCI\\VEN_1234"), drvsetup::kRemoved);
  EXPECT_EQ(access((store + "/drivers/oem1.inf").c_str(), F_OK), 0) << "another device still uses it";
  EXPECT_EQ(drvsetup::RemoveDevices("ROOT\\OTHER"), drvsetup::kRemoved);
  EXPECT_NE(access((store + "/drivers/oem1.inf").c_str(), F_OK), 0) << "the last device went, its INF stayed";
}

// While one drvsetup works on the store, a second one waits for it instead of writing over its changes.
TEST_F(DriverSetup, SecondProgramWaitsForTheStore) {
  Devices("[PCI\\0]\nClass=Media\nPresent=1\nHardwareID=PCI\\VEN_1234\n");
  const std::string inf = Inf(kInf);
  // A pointer lets the test release the lock midway, while the second program is still waiting.
  auto lock = std::make_unique<setupapi::DeviceStoreLock>();
  testsupport::ChildProcess second;
  ASSERT_TRUE(second.Start({DRVSETUP_BIN, inf, "ROOT\\VARNUDEV"}));
  const pid_t pid = second.Pid();
  // Filled only if the second program ends before it was seen waiting.
  std::optional<int> ended;
  // The kernel lists a process that waits for a lock with "->" in /proc/locks.
  bool waiting = false;
  // Up to 1000 rounds with a pause of 10 ms give the program about ten seconds to reach the lock.
  for (int i = 0; i < 1000 && !waiting; ++i) {
    std::istringstream locks(testsupport::ReadFile("/proc/locks"));
    for (std::string line; std::getline(locks, line);)
      if (line.find("->") != std::string::npos && line.find(" " + std::to_string(pid) + " ") != std::string::npos)
        waiting = true;
    // A program that has already ended will never wait, so polling further would only delay the
    // failure.
    if (!waiting && (ended = second.Poll())) break;
    if (!waiting) usleep(10000);
  }
  EXPECT_TRUE(waiting) << "the second program did not wait for the store";
  // While the lock is held, the store must still have just the first device.
  EXPECT_EQ(Stored().size(), 1u);
  lock.reset();
  // If Poll already delivered the exit code, it is used instead of waiting again.
  EXPECT_EQ(ended ? *ended : second.Wait(std::chrono::minutes(1)), 0);
  // The second record is the root device, added once the lock was free.
  EXPECT_EQ(Stored().size(), 2u);
}

TEST(DriverSetupCommandLine, SplitsLikeTheSetupProgramPassesIt) {
  using V = std::vector<std::string>;
  // A line with nothing but blanks gives no tokens, which Run answers with the usage text.
  EXPECT_EQ(drvsetup::SplitCommandLine(""), V{});
  EXPECT_EQ(drvsetup::SplitCommandLine("  \t "), V{});
  // Backslashes are ordinary characters, so Windows paths come through whole; only the quotes are
  // dropped.
  EXPECT_EQ(drvsetup::SplitCommandLine("\"C:\\My Drivers\\a.inf\" ROOT\\X"), (V{"C:\\My Drivers\\a.inf", "ROOT\\X"}));
  // Two blanks before the fourth token are skipped, but from there on blanks and quotes stay.
  EXPECT_EQ(drvsetup::SplitCommandLine("a\tb c  d e \"f\""), (V{"a", "b", "c", "d e \"f\""}));
  EXPECT_EQ(drvsetup::SplitCommandLine("x\"y z\"w"), V{"xy zw"});
}

TEST_F(DriverSetup, ProgramExitCodes) {
  Devices("[PCI\\0]\nClass=Media\nPresent=1\nHardwareID=PCI\\VEN_1234\n");
  // The blank in the file name checks that an argument is taken as one token and not split again.
  const std::string inf = Inf(kInf, "my driver.inf");
  std::string out;
  EXPECT_EQ(proc::RunProgramOutput({DRVSETUP_BIN}, out, 4096), 2);
  // Five arguments become four tokens, the last being "fourth rest", and the install uses the
  // first two.
  EXPECT_EQ(proc::RunProgramOutput({DRVSETUP_BIN, inf, "PCI\\VEN_1234", "third", "fourth", "rest"}, out, 4096), 0);
  // The device is present, so it is the update that fails on the missing file, and the device
  // stays for the next step.
  EXPECT_EQ(proc::RunProgramOutput({DRVSETUP_BIN, inf + ".missing", "PCI\\VEN_1234"}, out, 4096), 2);
  // A single argument means removal, which empties the store.
  EXPECT_EQ(proc::RunProgramOutput({DRVSETUP_BIN, "PCI\\VEN_1234"}, out, 4096), 0);
  EXPECT_TRUE(Stored().empty());
}

// --help and --version answer on the terminal and are never taken for a hardware id, even one a device has.
TEST_F(DriverSetup, HelpAndVersionAreAnsweredNotRemoved) {
  // Devices with these very ids exist, so an option passed on as a single token would remove one
  // of them.
  Devices("[ROOT\\0]\nClass=Media\nPresent=1\nHardwareID=--help\n[ROOT\\1]\nClass=Media\nPresent=1\nHardwareID=--version\n");
  std::string out;
  EXPECT_EQ(proc::RunProgramOutput({DRVSETUP_BIN, "--help"}, out, 4096), 0);
  EXPECT_EQ(out, drvsetup::UsageText() + "\n");
  EXPECT_EQ(proc::RunProgramOutput({DRVSETUP_BIN, "--version"}, out, 4096), 0);
  // Searching backwards from position 0 tests for a prefix, so the rest of the version may change
  // freely.
  EXPECT_EQ(out.rfind("drvsetup 1.", 0), 0u) << out;
  EXPECT_EQ(Stored().size(), 2u);
}

TEST(DriverSetupStrings, EveryLanguageHasEveryText) {
  // English is the reference: comparing whole id lists catches texts a language lacks as well as
  // extra ones.
  const std::vector<UINT> english = ResStringIds("en");
  ASSERT_FALSE(english.empty());
  for (const std::string& lang : ResourceLanguages()) {
    EXPECT_EQ(ResStringIds(lang), english) << lang;
    for (UINT id : english) EXPECT_FALSE(LoadResStringIn(lang, id).empty()) << lang << " " << id;
  }
}

}  // namespace
