// The partition scanner over a disk image served as a SCSI disk, checked against what sfdisk wrote.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "ChildProcess.h"
#include "OutsideTools.h"
#include "PartitionScanner.h"
#include "ScsiBus.h"
#include "TestEnv.h"
#include "aspi.h"
#include "proc.h"

extern char** environ;

namespace {

// Target 0 of this bus is a disk whose sectors come from an image file (READ(10) only).
class DiskImageBus : public aspi::ScsiBus {
 public:
  explicit DiskImageBus(std::string path) : path_(std::move(path)) {}
  std::string Identifier() const override { return "DISKIMAGE"; }
  bool HasTarget(BYTE target, BYTE lun) const override { return target == 0 && lun == 0; }
  std::string DevicePath(BYTE, BYTE) const override { return path_; }
  aspi::ExecOutcome Execute(BYTE, BYTE, aspi::Direction, const BYTE* cdb, int, BYTE* data, DWORD length,
                            DWORD) override {
    ++reads;
    aspi::ExecOutcome out;
    if (unitAttentions > 0) {
      --unitAttentions;
      out.srbStatus = SS_ERR;
      out.targStat = 0x02;
      out.sense[0] = 0x70;
      out.sense[2] = 0x06;
      out.sense[12] = 0x28;
      return out;
    }
    const DWORD lba = DWORD(cdb[2]) << 24 | DWORD(cdb[3]) << 16 | DWORD(cdb[4]) << 8 | cdb[5];
    std::ifstream in(path_, std::ios::binary);
    in.seekg(std::streamoff(lba) * 512);
    std::memset(data, 0, length);
    in.read(reinterpret_cast<char*>(data), length);
    return out;
  }
  int unitAttentions = 0;
  int reads = 0;

 private:
  std::string path_;
};

struct Expected {
  DWORD start, size;
  BYTE type;
};

// Runs sfdisk on the image with the script as its input.
bool Partition(const std::string& image, const std::string& script) {
  const std::string scriptFile = image + ".sfdisk";
  std::ofstream(scriptFile) << script;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, scriptFile.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {"sfdisk", "--no-reread", "--no-tell-kernel", image};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "sfdisk", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 && testsupport::WaitChildWithin(pid, std::chrono::minutes(1)) == 0;
}

// What sfdisk reports of the image's partitions, the extended container left out.
std::vector<Expected> Reported(const std::string& image) {
  std::string dump;
  EXPECT_EQ(proc::RunProgramOutput({"sfdisk", "-d", image}, dump, 1 << 16), 0);
  std::vector<Expected> out;
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("start=") == std::string::npos) continue;
    auto field = [&](const char* name) {
      const auto at = line.find(name);
      return at == std::string::npos ? std::string() : line.substr(at + std::strlen(name));
    };
    Expected e{DWORD(std::stoul(field("start="))), DWORD(std::stoul(field("size="))),
               BYTE(std::stoul(field("type="), nullptr, 16))};
    if (e.type != 0x05 && e.type != 0x0F && e.type != 0x85) out.push_back(e);
  }
  return out;
}

std::string MakePartitionImage(const std::string& name, int megabytes) {
  const std::string path = testsupport::MakeTempDir("disk") + "/" + name;
  std::ofstream(path, std::ios::binary).close();
  EXPECT_EQ(truncate(path.c_str(), off_t(megabytes) << 20), 0);
  return path;
}

class PartitionScan : public ::testing::Test {
 protected:
  void Serve(const std::string& image) {
    bus = std::make_shared<DiskImageBus>(image);
    aspi::SetBuses({bus});
    HOST_ADAPTER* head = nullptr;
    ASSERT_EQ(HvlOpenSession(&head), 0u);
  }
  void TearDown() override {
    HvlCloseSession();
    aspi::SetBuses({});
  }
  DWORD Scan(std::vector<PARTITION_RECORD>& out) {
    BYTE count = 0;
    PARTITION_RECORD* records = nullptr;
    const DWORD result = ScanPartitionTable(0, 0, 0, 0, 0, &count, &records);
    out.assign(records, records + (records ? count : 0));
    delete[] records;
    return result;
  }
  std::shared_ptr<DiskImageBus> bus;
};

TEST_F(PartitionScan, FindsWhatSfdiskWrote) {
  TESSARO_REQUIRE_TOOL("sfdisk");
  struct Case {
    const char* name;
    const char* script;
  } cases[] = {
      {"primary", "label: dos\nstart=2048, size=4096, type=83\nstart=8192, size=8192, type=c\n"},
      {"logicals",
       "label: dos\nstart=2048, size=2048, type=6\nstart=6144, type=5\nstart=8192, size=4096, type=83\n"
       "start=14336, size=4096, type=7\nstart=20480, size=2048, type=b\n"},
      {"lbaextended", "label: dos\nstart=2048, type=f\nstart=4096, size=2048, type=83\nstart=8192, size=2048, type=82\n"},
  };
  for (const Case& c : cases) {
    const std::string image = MakePartitionImage(c.name, 16);
    ASSERT_TRUE(Partition(image, c.script)) << c.name;
    const std::vector<Expected> expected = Reported(image);
    ASSERT_FALSE(expected.empty()) << c.name;
    Serve(image);
    std::vector<PARTITION_RECORD> found;
    ASSERT_EQ(Scan(found), 0u) << c.name;
    ASSERT_EQ(found.size(), expected.size()) << c.name;
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].dwStart, expected[i].start) << c.name << " " << i;
      EXPECT_EQ(found[i].dwLength, expected[i].size) << c.name << " " << i;
      EXPECT_EQ(found[i].bType, expected[i].type) << c.name << " " << i;
      EXPECT_EQ(found[i].bTableKind, PARTITION_TABLE_PC);
    }
    HvlCloseSession();
  }
}

TEST_F(PartitionScan, SelfLinkingChainEnds) {
  TESSARO_REQUIRE_TOOL("sfdisk");
  const std::string image = MakePartitionImage("loop", 8);
  ASSERT_TRUE(Partition(image, "label: dos\nstart=2048, type=5\nstart=4096, size=1024, type=83\n"));
  // The one extended boot record (at 2048) gets a link to itself: offset 0 within the extended partition.
  {
    std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
    BYTE entry[16] = {0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    f.seekp(2048 * 512 + 446 + 16);
    f.write(reinterpret_cast<char*>(entry), sizeof entry);
  }
  Serve(image);
  std::vector<PARTITION_RECORD> found;
  ASSERT_EQ(Scan(found), 0u);
  EXPECT_GE(found.size(), 200u);
  EXPECT_LE(found.size(), 203u);
  EXPECT_EQ(found.back().dwStart, 4096u);
}

TEST_F(PartitionScan, NoUsableTable) {
  const std::string blank = MakePartitionImage("blank", 1);
  Serve(blank);
  std::vector<PARTITION_RECORD> found;
  EXPECT_EQ(Scan(found), kNoPartitionTable);
  EXPECT_TRUE(found.empty());
  HvlCloseSession();

  // Only links, looping back: the walk still ends, with no partition.
  const std::string links = MakePartitionImage("links", 1);
  {
    std::fstream f(links, std::ios::in | std::ios::out | std::ios::binary);
    BYTE sector[512] = {};
    sector[446 + 4] = 5;
    sector[446 + 8] = 8;  // extended partition at sector 8
    sector[510] = 0x55;
    sector[511] = 0xAA;
    f.write(reinterpret_cast<char*>(sector), sizeof sector);
    sector[446 + 8] = 0;  // the record at 8 links to itself
    f.seekp(8 * 512);
    f.write(reinterpret_cast<char*>(sector), sizeof sector);
  }
  Serve(links);
  EXPECT_EQ(Scan(found), kNoPartitionTable);
  EXPECT_LE(bus->reads, 2 * (kMaxPartitionTables + 1) + 1);
}

TEST_F(PartitionScan, UnitAttentionOnTheFirstReadIsAccepted) {
  const std::string image = MakePartitionImage("ua", 1);
  {
    std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
    BYTE sector[512] = {};
    sector[446 + 4] = 0x83;
    sector[446 + 8] = 63;
    sector[446 + 12] = 100;
    sector[510] = 0x55;
    sector[511] = 0xAA;
    f.write(reinterpret_cast<char*>(sector), sizeof sector);
  }
  Serve(image);
  bus->unitAttentions = 1;
  std::vector<PARTITION_RECORD> found;
  ASSERT_EQ(Scan(found), 0u);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].dwStart, 63u);
  EXPECT_EQ(found[0].dwLength, 100u);
}

}  // namespace
