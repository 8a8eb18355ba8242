// The emulator's drive under "Computer" lists the files of the image mounted there (its disc is not
// mounted on this system): folders, names, sizes and dates as isoinfo reads them; a damaged volume lists
// nothing and says nothing.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "DriveTypes.h"
#include "EmulatorControl.h"
#include "MessageService.h"
#include "MountTable.h"
#include "OutsideTools.h"
#include "ResStrings.h"
#include "ScsiBus.h"
#include "SrcDiscVolume.h"
#include "TestEnv.h"
#include "ToolRunner.h"
#include "aspi.h"
#include "sessmgr.h"

namespace {

using testsupport::RunTool;

constexpr long long kOneTime = 981173106;  // 2001-02-03 04:05:06 UTC

// FILETIME counts 100-nanosecond steps from 1601, and 11644473600 seconds lie between 1601 and
// 1970. 126256467060000000 steps are 12625646706 seconds, which gives 981173106.
long long UnixSeconds(const FILETIME& t) {
  const ULONGLONG v = (ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  return static_cast<long long>(v / 10000000ULL) - 11644473600LL;
}

class DiscVolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TESSARO_REQUIRE_TOOL("xorriso");
    TESSARO_REQUIRE_TOOL("isoinfo");
    SetResourceLanguage("en");
    dir_ = testsupport::MakeTempDir("discvolume");
    const std::string mounts = dir_ + "/mountinfo";
    // The table names only a root file system, so the emulator's drive has no mount point and its
    // files must come from the disc itself. The temporary stream closes at the end of the
    // statement, before the table is read.
    std::ofstream(mounts) << "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
    SetSourceMountTable(mounts);
    // The simulated bus must be in place before the transports open and the drives are scanned.
    aspi::SetBuses({aspi::MakeSimulatedEmulatorBus()});
    OpenScsiTransports(nullptr);
    ForgetEmulatorSearch();
    sessmgr::RescanDrives();
  }
  void TearDown() override {
    CloseScsiTransports();
    aspi::SetBuses({});
    ForgetEmulatorSearch();
    sessmgr::RescanDrives();
    SetSourceMountTable("");
  }

  // An image of a small tree: nested folders, a long mixed-case name, a file of known date.
  std::string MakeImage(bool joliet) {
    const std::string src = dir_ + "/src";
    EXPECT_EQ(RunTool({"mkdir", "-p", src + "/Data/Inner", src + "/Empty"}).status, 0);
    EXPECT_TRUE(testsupport::WriteFile(src + "/Data/one.txt", "one\n"));
    // 5000 and 70000 bytes take 3 and 35 blocks of 2048, so a size rounded up to whole blocks
    // would show as a difference.
    EXPECT_TRUE(testsupport::WriteFile(src + "/Data/Inner/two.bin", std::string(5000, 'b')));
    EXPECT_TRUE(testsupport::WriteFile(src + "/A long file name.text", std::string(70000, 'c')));
    const timeval times[2] = {{kOneTime, 0}, {kOneTime, 0}};
    // Set after the write, which would otherwise leave the current time on the file.
    EXPECT_EQ(utimes((src + "/Data/one.txt").c_str(), times), 0);
    const std::string image = dir_ + (joliet ? "/joliet.iso" : "/plain.iso");
    std::vector<std::string> argv{"xorriso", "-as", "mkisofs", "-quiet", "-o", image, "-V", "VOL"};
    if (joliet) argv.push_back("-J");
    argv.push_back(src);
    EXPECT_EQ(RunTool(argv).status, 0);
    return image;
  }

  // "path size" of every file and "path/" of every folder, as isoinfo -l lists the image.
  static std::set<std::string> IsoinfoLines(const std::string& image, bool joliet) {
    std::vector<std::string> argv{"isoinfo", "-l", "-i", image};
    if (joliet) argv.push_back("-J");
    std::istringstream in(RunTool(argv, false).out);
    std::set<std::string> lines;
    std::string line, folder;
    while (std::getline(in, line)) {
      if (line.rfind("Directory listing of ", 0) == 0) {
        // 21 is the length of the prefix; what remains is the folder with its closing slash, such
        // as "/Data/", ready to go before a name.
        folder = line.substr(21);
        continue;
      }
      // "d---------   0    0    0            2048 Dec 15 2026 [     23 02]  Name;1"
      const auto bracket = line.find("]  ");
      // Headings and blank lines have no bracketed date and drop out here.
      if (line.size() < 10 || bracket == std::string::npos) continue;
      std::string name = line.substr(bracket + 3);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      if (name == "." || name == "..") continue;
      // Cuts the version number: "ONE.TXT;1" becomes "ONE.TXT".
      if (const auto semi = name.rfind(';'); semi != std::string::npos) name.erase(semi);
      if (line[0] == 'd') {
        lines.insert(folder + name + "/");
      } else {
        // Skips the ten characters of the mode field; three numbers come before the size.
        std::istringstream fields(line.substr(10));
        long long a = 0, b = 0, c = 0, size = 0;
        fields >> a >> b >> c >> size;
        lines.insert(folder + name + " " + std::to_string(size));
      }
    }
    return lines;
  }

  // The emulator's drive under "Computer".
  static CSrcDrive* EmulatorDrive(CSrcContainer* computer) {
    for (CSrcContainer* c : computer->Children()) {
      auto* drive = dynamic_cast<CSrcDrive*>(c);
      if (drive && drive->ListsDiscVolume()) return drive;
    }
    return nullptr;
  }

  // The same lines from the browser's rows below a container (the "<Tracks>" folder left out).
  static void BrowserLines(CSrcContainer* box, const std::string& path, std::set<std::string>& lines,
                           std::map<std::string, long long>& dates) {
    box->FillChildren(FALSE);
    box->FillItems();
    for (CSrcItem* row : box->Items()) {
      auto* file = static_cast<CSrcFileItem*>(row);
      lines.insert(path + file->GetNameText() + " " + std::to_string(file->GetSize()));
      dates[path + file->GetNameText()] = UnixSeconds(file->GetFindData()->ftLastWriteTime);
    }
    for (CSrcContainer* child : box->Children()) {
      auto* folder = static_cast<CSrcFolder*>(child);
      // The track folder has no counterpart in the image's directories, so isoinfo does not list
      // it.
      if (folder->IsTrackFolder()) continue;
      const std::string name = folder->GetFindData()->cFileName;
      lines.insert(path + name + "/");
      BrowserLines(child, path + name + "/", lines, dates);
    }
  }

  std::string dir_;
  // Collects the messages that would be shown, so the tests can check that there were none.
  ScopedScriptedMessages messages_;
};

TEST_F(DiscVolumeTest, EmulatorDriveListsTheMountedImageAsIsoinfoDoes) {
  for (const bool joliet : {true, false}) {
    SCOPED_TRACE(joliet ? "Joliet" : "ISO 9660 only");
    const std::string image = MakeImage(joliet);
    // The image goes in before the tree is made: child containers are filled only once, so each
    // image needs a new CSrcMyComputer.
    ASSERT_TRUE(PreviewInEmulator(image.c_str()));
    auto* computer = new CSrcMyComputer(nullptr);
    computer->FillChildren(FALSE);
    CSrcDrive* drive = EmulatorDrive(computer);
    ASSERT_NE(drive, nullptr);
    std::set<std::string> lines;
    std::map<std::string, long long> dates;
    BrowserLines(drive, "/", lines, dates);
    const std::set<std::string> expected = IsoinfoLines(image, joliet);
    // Without this count, two empty listings would pass as equal.
    ASSERT_EQ(expected.size(), 6u);  // three folders and three files
    EXPECT_EQ(lines, expected);
    // A file missing from the map yields 0 here, which fails the comparison as well.
    EXPECT_EQ(dates[joliet ? "/Data/one.txt" : "/DATA/ONE.TXT"], kOneTime);

    // Nothing on the disc can be read by path: its rows are not dragged.
    CDragInfo drag;
    ASSERT_FALSE(drive->Items().empty());
    EXPECT_FALSE(drive->Items()[0]->BeginDrag(&drag, 1));
    computer->AddRef(FALSE);
  }
  EXPECT_TRUE(messages_.Shown().empty());
}

// Damages a good image in three ways; each time the drive must still appear, with no file rows and
// no folders but the track folder.
TEST_F(DiscVolumeTest, DamagedVolumeListsNothing) {
  const std::string good = testsupport::ReadFile(MakeImage(true));
  // The offsets below reach into blocks 16 and beyond, so the image must be large enough for them.
  ASSERT_GT(good.size(), 20u * 2048);
  // Each char goes through BYTE first; a signed 0x80 would otherwise widen to 0xFFFFFF80 and spoil
  // the upper bytes.
  const auto le32 = [&good](size_t at) {
    return DWORD(BYTE(good[at])) | DWORD(BYTE(good[at + 1])) << 8 | DWORD(BYTE(good[at + 2])) << 16 |
           DWORD(BYTE(good[at + 3])) << 24;
  };
  // The primary volume descriptor is block 16, its root directory record starts at byte 156, and
  // the block number is 2 bytes into the record. So it is read at 32926, and block 20 would put
  // the directory at byte 40960.
  const size_t root = size_t(le32(16 * 2048 + 156 + 2)) * 2048;  // the ISO 9660 root directory
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The second case keeps blocks 0 to 16: the descriptor survives but the directories it points to
  // are gone.
  std::vector<Case> cases{{"no volume descriptor", std::string(40 * 2048, '\0')},
                          {"directories cut off", good.substr(0, 17 * 2048)},
                          {"root record names another block", good}};
  // The directory's first record describes the directory itself, with its block number at byte 2.
  // The XOR is sure to change that byte, for example 0x17 to 0x4D, so the record no longer agrees
  // with the descriptor.
  cases[2].bytes[root + 2] ^= 0x5A;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string image = dir_ + "/damaged.iso";
    ASSERT_TRUE(testsupport::WriteFile(image, c.bytes));
    ASSERT_TRUE(PreviewInEmulator(image.c_str()));
    auto* computer = new CSrcMyComputer(nullptr);
    computer->FillChildren(FALSE);
    CSrcDrive* drive = EmulatorDrive(computer);
    ASSERT_NE(drive, nullptr);
    drive->FillChildren(FALSE);
    drive->FillItems();
    EXPECT_TRUE(drive->Items().empty());
    ASSERT_EQ(drive->Children().size(), 1u);  // only "<Tracks>"
    EXPECT_TRUE(static_cast<CSrcFolder*>(drive->Children()[0])->IsTrackFolder());
    computer->AddRef(FALSE);
  }
  // Checked after all three cases, so a message from any of them fails the test.
  EXPECT_TRUE(messages_.Shown().empty());
}

}  // namespace
