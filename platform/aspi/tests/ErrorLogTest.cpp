// The transport's error log and request history, configured under the machine's HVL settings.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "ScsiBus.h"
#include "TestEnv.h"
#include "aspi.h"
#include "registry.h"

namespace {

// Every command fails with a check condition: medium error.
class FailingBus : public aspi::ScsiBus {
 public:
  std::string Identifier() const override { return "FAILING"; }
  bool HasTarget(BYTE target, BYTE) const override { return target == 1; }
  std::string DevicePath(BYTE, BYTE) const override { return {}; }
  aspi::ExecOutcome Execute(BYTE, BYTE, aspi::Direction, const BYTE*, int, BYTE*, DWORD, DWORD) override {
    aspi::ExecOutcome out;
    out.srbStatus = SS_ERR;
    out.targStat = 0x02;
    out.sense[0] = 0x70;
    out.sense[2] = 0x03;
    out.sense[12] = 0x0C;
    return out;
  }
};

// Machine-wide settings: written as the user's hive, then put where the machine's hive is read.
void SetMachineSettings(const std::string& log, DWORD history, DWORD dataLen) {
  const char key[] = "SOFTWARE\\Molvantix\\HVL\\Settings";
  registry::WriteValue(HKEY_CURRENT_USER, key, "ErrorLog", {REG_SZ, std::vector<BYTE>(log.begin(), log.end() + 1)});
  auto dword = [](DWORD v) { return registry::Value{REG_DWORD, {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)}}; };
  registry::WriteValue(HKEY_CURRENT_USER, key, "History", dword(history));
  registry::WriteValue(HKEY_CURRENT_USER, key, "HistoryDataLen", dword(dataLen));
  const std::string machine = registry::HiveFolder(HKEY_LOCAL_MACHINE);
  std::filesystem::create_directories(machine);
  std::filesystem::copy_file(registry::HiveFolder(HKEY_CURRENT_USER) + "/HKEY_CURRENT_USER.hive",
                             machine + "/HKEY_LOCAL_MACHINE.hive", std::filesystem::copy_options::overwrite_existing);
}

TEST(ErrorLogTest, HistoryAndErrorLinesAsWritten) {
  testsupport::FreshConfig();
  const std::string log = testsupport::MakeTempDir("log") + "/hvl.log";
  SetMachineSettings(log, 2, 4);
  aspi::SetBuses({std::make_shared<FailingBus>()});
  HOST_ADAPTER* head = nullptr;
  ASSERT_EQ(HvlOpenSession(&head), 0u);
  ASSERT_EQ(HvlOpenSession(&head), 0u);  // a second opening writes no second header

  BYTE data[8] = {0x5A, 0x5A, 0x5A, 0x5A, 1, 2, 3, 4};
  BYTE sense[14] = {};
  SCSI_REQUEST write{};
  write.target = 1;
  write.cdbLength = 10;
  write.cdb[0] = 0x2A;
  write.direction = SCSI_DIR_OUT;
  write.data = data;
  write.dataLength = sizeof data;
  write.sense = sense;
  write.senseLength = sizeof sense;
  EXPECT_EQ(HvlSendCommand(0, 0, &write), 0x73080C00u);  // medium error at target 1
  SCSI_REQUEST tur{};
  tur.target = 1;
  tur.cdbLength = 6;
  EXPECT_EQ(HvlSendCommand(0, 0, &tur), 0x73080C00u);  // still its sense-based result
  HvlCloseSession();
  aspi::SetBuses({});

  const std::string text = testsupport::ReadFile(log);
  EXPECT_EQ(text.find("\r\nNew HVL Session created\r\n"), 0u);
  EXPECT_EQ(text.find("New HVL Session created", 10), std::string::npos);
  EXPECT_NE(text.find("\r\n==========Start SRB History============\r\n\r\nSRB History 0\r\nSRB_Cmd        =2\r\n"
                      "SRB_HaId       =0\r\nSRB_Flags      =50\r\nSRB_Target     =1\r\nSRB_Lun        =0\r\n"
                      "SRB_BufLen     =8\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("CDB: 2A 00 00 00 00 00 00 00 00 00 \r\nDataOut (first 4 bytes)\r\n5A 5A 5A 5A \r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nError in SRB\r\nSRB_Cmd        =2\r\nSRB_Status     =4\r\n"), std::string::npos);
  EXPECT_NE(text.find("SRB_SenseLen   =14\r\nSRB_CDBLen     =10\r\nSRB_HaStat     =0\r\nSRB_TargStat   =2\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("\r\nSenseArea: 70 00 03 00 "), std::string::npos);
  // The failing TEST UNIT READY: its history, but no "Error in SRB" part.
  const size_t second = text.find("==========Start SRB History", text.find("Error in SRB"));
  ASSERT_NE(second, std::string::npos);
  EXPECT_NE(text.find("CDB: 00 00 00 00 00 00 \r\n", second), std::string::npos);
  EXPECT_EQ(text.find("Error in SRB", second), std::string::npos);
  EXPECT_NE(text.find("\r\nHVL Session closed\r\n\r\n"), std::string::npos);
}

}  // namespace
