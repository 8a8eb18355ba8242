// The recorder list over simulated recorders: chosen ids kept to one model, names, disc capacity, and
// reservation with a holder named in the prompt.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "AppSettings.h"
#include "MessageService.h"
#include "RecorderList.h"
#include "RoleChild.h"
#include "ScsiBus.h"
#include "SimDisc.h"
#include "TestEnv.h"
#include "sessmgr.h"

namespace {

// Target 0 answers INQUIRY as a recorder of another model; every other command succeeds.
class OtherModelBus : public aspi::ScsiBus {
 public:
  std::string Identifier() const override { return "OTHER"; }
  bool HasTarget(BYTE target, BYTE lun) const override { return target == 0 && lun == 0; }
  std::string DevicePath(BYTE, BYTE) const override { return "/dev/other"; }
  aspi::ExecOutcome Execute(BYTE, BYTE, aspi::Direction, const BYTE* cdb, int, BYTE* data, DWORD length, DWORD) override {
    // An INQUIRY asking for fewer than 36 bytes gets success with the buffer untouched.
    if (cdb[0] == 0x12 && length >= 36) {
      std::memset(data, ' ', 36);
      // Device type 5 is a CD/DVD drive. Vendor sits at bytes 8 to 15 and product at 16 to 31,
      // both padded with spaces; the revision at 32 to 35 stays blank.
      data[0] = 5;
      std::memcpy(data + 8, "OTHER   ", 8);
      std::memcpy(data + 16, "BURNER          ", 16);
    }
    return {};
  }
};

class RecorderListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testsupport::MakeTempDir("rec");
    std::string error;
    for (const char* name : {"a", "b"})
      ASSERT_TRUE(simrec::DiscFile::Create(dir + "/" + name, simrec::MakeBlankDisc(simrec::Medium::kCdR), error));
    std::vector<std::shared_ptr<aspi::ScsiBus>> buses{aspi::MakeSimulatedBus(dir + "/a," + dir + "/b", nullptr),
                                                      std::make_shared<OtherModelBus>()};
    // The position in this vector is the host adapter number: the simulated bus is host 0 with the
    // two disc files as targets 0 and 1, the other model is host 1. The buses go in before the
    // rescan, so that the scan runs over them.
    aspi::SetBuses(buses);
    sessmgr::RescanDrives();
    ForgetRecorderList();
    settings = &GetAppSettings();
  }
  void TearDown() override {
    ForgetRecorderList();
    aspi::SetBuses({});
    sessmgr::RescanDrives();
  }
  // Sets the id list and its count together; nothing is refreshed, so a test decides itself when
  // RefreshRecorderList sees the choice.
  void Choose(std::vector<DWORD> ids) {
    settings->m_recorderIds = ids;
    settings->m_recorderCount = int(ids.size());
  }
  // The lowest byte of an id is the host and the next one the target: 0x000100 is host 0, target
  // 1, listed below as (0:1:0), and 0x000001 is host 1, target 0.
  static constexpr DWORD kSimA = 0x000000, kSimB = 0x000100, kOther = 0x000001;
  std::string dir;
  CAppSettings* settings = nullptr;
};

TEST_F(RecorderListTest, ChosenRecordersStayOfOneModel) {
  // The other model stands between the two equal ones, so the result shows it is taken out of the
  // middle and the later match is kept.
  Choose({kSimA, kOther, kSimB});
  ASSERT_TRUE(RefreshRecorderList(TRUE));
  EXPECT_EQ(settings->m_recorderIds, (std::vector<DWORD>{kSimA, kSimB}));
  EXPECT_EQ(settings->m_recorderDrives, "DE");

  Choose({0x0700});  // gone: the first available recorder is chosen
  RefreshRecorderList(TRUE);
  EXPECT_EQ(settings->m_recorderIds, (std::vector<DWORD>{kSimA}));

  aspi::SetBuses({});
  EXPECT_FALSE(RefreshRecorderList(TRUE));
  EXPECT_EQ(settings->m_recorderCount, 0);
  // With no recorder the id list still holds one entry, kNoRecorderId, while the count is 0; the
  // size of the list therefore can't stand in for the count.
  EXPECT_EQ(settings->m_recorderIds, (std::vector<DWORD>{kNoRecorderId}));
  EXPECT_EQ(GetDiscCapacity(-1), -1);
}

TEST_F(RecorderListTest, NamesListTheChosenDrivesOfAModel) {
  Choose({kSimA, kSimB});
  ASSERT_TRUE(RefreshRecorderList(TRUE));
  CString name;
  // Mode 2 lists just the chosen drives of the model, with a count in front when there are
  // several; mode 1 lists every drive of the model, chosen or not.
  FormatRecorderName(name, FindRecorder(kSimA), 2);
  EXPECT_EQ(name, "2 x VARNU SIMULATED MMC (D:, E:)");
  // No refresh follows, so the name has to come from the settings as they are at the call.
  Choose({kSimA});
  FormatRecorderName(name, FindRecorder(kSimA), 2);
  EXPECT_EQ(name, "VARNU SIMULATED MMC (D:)");
  FormatRecorderName(name, FindRecorder(kSimA), 1);
  EXPECT_EQ(name, "VARNU SIMULATED MMC (D:, E:)");
  // A drive with a device node is named by it.
  FormatRecorderName(name, FindRecorder(kOther), 1);
  EXPECT_EQ(name, "OTHER BURNER (/dev/other)");
  _q9recengdevice unnamed{};
  unnamed.host = 5;  // no such adapter: no node either
  unnamed.target = 3;
  // Without a drive letter or node the name falls back to [host:target:lun].
  EXPECT_EQ(GetRecorderDriveName(&unnamed), "[5:3:0]");
  EXPECT_NE(ListCdDrives().find("Drive D: (-1:-1:-1)\n"), std::string::npos);  // no session manager yet
  InitSessionManager();
  EXPECT_EQ(ListCdDrives(), "\nCD-ROM drives:\nDrive D: (0:0:0)\nDrive E: (0:1:0)\nDrive F: (1:0:0)\n");
  ExitSessionManager();
  aspi::SetBuses({});
  sessmgr::RescanDrives();
  EXPECT_EQ(ListCdDrives(), "\nCD-ROM drives:\nNone\n");
}

TEST_F(RecorderListTest, DiscCapacityOfABlankAndAClosedDisc) {
  Choose({kSimA});
  ASSERT_TRUE(RefreshRecorderList(TRUE));
  EXPECT_EQ(GetDiscCapacity(-1), 359849);
  // Address 0 is where a blank disc is written next, so asking for it gives the same capacity as
  // -1.
  EXPECT_EQ(GetDiscCapacity(0), 359849);
  EXPECT_EQ(GetDiscCapacity(500), -1);  // not the disc's next writable address
  EXPECT_EQ(GetSelectedRecorder(), nullptr);

  simrec::SimDisc closed = simrec::MakeBlankDisc(simrec::Medium::kCdR);
  closed.sessions.push_back({1, 300, true});
  simrec::SimTrack track;
  track.length = 300;
  track.closed = true;
  closed.tracks.push_back(track);
  closed.finalized = true;
  std::string error;
  ASSERT_TRUE(simrec::DiscFile::Create(dir + "/closed", closed, error));
  // The new disc again sits at host 0, target 0, so the choice of kSimA still holds and needs no
  // second Choose.
  aspi::SetBuses({aspi::MakeSimulatedBus(dir + "/closed", nullptr)});
  RefreshRecorderList(TRUE);
  EXPECT_EQ(GetDiscCapacity(-1), -1);
}

// Another program over the same recorders (the disc files args[0]/a and args[0]/b) that reserves recorder B
// as "Other Burner 2.0" and holds it until released.
TESSARO_CHILD_ROLE(OtherProgramHoldingRecorderB) {
  // The same buses in the same order as in SetUp, so that id 0x000100 means the same recorder in
  // both processes.
  aspi::SetBuses({aspi::MakeSimulatedBus(args.at(0) + "/a," + args.at(0) + "/b", nullptr),
                  std::make_shared<OtherModelBus>()});
  sessmgr::RescanDrives();
  char owner[80] = "Other Burner 2.0";
  const bool reserved = DXL4VSDReserveDevice(0x000100, owner) == 0;  // recorder B
  // The letter reaches the parent through Ready(). The reservation has to last through this call,
  // so the release comes after it.
  const int code = ReportReadyAndHold(reserved ? 'y' : 'n');
  DXL4VSDReleaseDevice(0x000100);
  aspi::SetBuses({});
  return code;
}

TEST_F(RecorderListTest, AHeldRecorderIsNamedAndCancelReservesNothing) {
  InitSessionManager();
  Choose({kSimA, kSimB});
  ASSERT_TRUE(RefreshRecorderList(TRUE));
  RoleChild holder("OtherProgramHoldingRecorderB", {dir});
  // Waiting for the 'y' makes sure that recorder B is already held when the parent tries to
  // reserve it.
  ASSERT_EQ(holder.Ready(), 'y');
  {
    ScopedScriptedMessages messages;
    messages.Answer(IDCANCEL);
    EXPECT_FALSE(ReserveRecorders(TRUE));
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].text, "Cannot use drive E:\nsince it is currently being used by \"Other Burner 2.0\".");
    EXPECT_EQ(messages.Shown()[0].type, UINT(MB_RETRYCANCEL | MB_ICONEXCLAMATION));
  }
  // Recorder A was released again: another owner can take it.
  char other[80] = "Someone";
  EXPECT_EQ(DXL4VSDReserveDevice(0x000000, other), 0);
  // Given back at once, or "Someone" would still hold recorder A when ReserveRecorders runs below.
  DXL4VSDReleaseDevice(0x000000);
  holder.Release();
  // The child releases recorder B before it exits, so B is free once this wait returns.
  EXPECT_EQ(holder.Wait(), 0);
  EXPECT_TRUE(ReserveRecorders(FALSE));
  EXPECT_TRUE(ReserveRecorders(TRUE));  // the first only before: now the others too
  EXPECT_EQ(ReleaseRecorders(), 2);
  ExitSessionManager();
}

TEST_F(RecorderListTest, AFailingExtendedReservationFallsBackAtOnce) {
  // Static because the lambdas below become plain function pointers and can't capture; they are
  // reset on the next line so that a repeated run in one process counts from zero.
  static int extendedCalls = 0, plainCalls = 0;
  extendedCalls = plainCalls = 0;
  SetSessionManagerResolver([](const std::string& name) -> void* {
    // The number after @ is the stdcall argument size in bytes: 4 for one pointer, 8 for two
    // arguments. The + turns the lambda into a function pointer, which reinterpret_cast needs.
    if (name == "_DXL4VSDReserveDeviceEx@4")
      return reinterpret_cast<void*>(+[](BYTE*) -> LONG { return ++extendedCalls, 5; });
    if (name == "_DXL4VSDReserveDevice@8")
      return reinterpret_cast<void*>(+[](DWORD, char*) -> LONG { return ++plainCalls, 0; });
    if (name == "SessMgrGetDeviceInfo") return nullptr;  // an incomplete library
    return sessmgr::ResolveEntry(name);
  });
  ScopedScriptedMessages messages;
  // The resolver must be in place before this call. The entry answered with null leads to the
  // warning, which is queued and appears only with ShowQueuedStartupWarnings.
  InitSessionManager();
  ShowQueuedStartupWarnings();
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "DXLTC layer not found. Please re-install application using Setup.");
  Choose({kSimA});
  RefreshRecorderList(TRUE);
  EXPECT_TRUE(ReserveRecorders(FALSE));
  // One call each: the extended entry's result 5 is not retried, and the plain entry's 0 completes
  // the reservation.
  EXPECT_EQ(extendedCalls, 1);
  EXPECT_EQ(plainCalls, 1);
  ExitSessionManager();
  // The resolver is global, so it is reset for the tests that follow.
  SetSessionManagerResolver(nullptr);
}

}  // namespace
