// Result codes of the transports over a scripted bus, the texts of the 0x0A codes, and the SG_IO mapping.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <thread>

#include "HvlState.h"
#include "ScsiBus.h"
#include "aspi.h"

namespace {

using aspi::ExecOutcome;

// A bus whose targets 0-3 answer from a script, one outcome per command (good when the script is empty).
class ScriptedBus : public aspi::ScsiBus {
 public:
  std::string Identifier() const override { return "SCRIPTED"; }
  // Logical unit 0 is the only one present, so any other unit number counts as absent even on
  // targets 0 to 3.
  bool HasTarget(BYTE target, BYTE lun) const override { return target < 4 && lun == 0; }
  std::string DevicePath(BYTE, BYTE) const override { return {}; }
  ExecOutcome Execute(BYTE, BYTE, aspi::Direction, const BYTE* cdb, int, BYTE*, DWORD, DWORD timeoutMs) override {
    // Logged before the script is consulted, so resends and commands sent after the script has run
    // out are counted too. The number of opcodes is therefore the number of attempts.
    opcodes.push_back(cdb[0]);
    timeouts.push_back(timeoutMs);
    if (script.empty()) return {};
    ExecOutcome out = script.front();
    script.pop_front();
    return out;
  }
  std::deque<ExecOutcome> script;
  std::vector<BYTE> opcodes;
  std::vector<DWORD> timeouts;
};

// Builds a check condition (target status 0x02) with fixed-format sense data: response code 0x70
// in byte 0, sense key in byte 2, additional code in byte 12 and its qualifier in byte 13.
ExecOutcome Check(BYTE key, BYTE asc, BYTE ascq) {
  ExecOutcome out;
  out.srbStatus = SS_ERR;
  out.targStat = 0x02;
  out.sense[0] = 0x70;
  out.sense[2] = key;
  out.sense[12] = asc;
  out.sense[13] = ascq;
  return out;
}

// Builds a failure told by the status bytes alone; no sense data is filled in, unlike in Check.
ExecOutcome Status(BYTE ha, BYTE target) {
  ExecOutcome out;
  out.srbStatus = SS_ERR;
  out.haStat = ha;
  out.targStat = target;
  return out;
}

class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bus = std::make_shared<ScriptedBus>();
    // The bus has to be installed before the session opens, because the adapter list handed back
    // in head is expected to be non-empty.
    aspi::SetBuses({bus});
    HOST_ADAPTER* head = nullptr;
    ASSERT_EQ(HvlOpenSession(&head), 0u);
    ASSERT_NE(head, nullptr);
  }
  void TearDown() override {
    // The session closes before its bus is taken away. GoogleTest runs TearDown even after a
    // failed assertion in SetUp, so this call can also follow an unsuccessful open.
    HvlCloseSession();
    aspi::SetBuses({});
  }
  // The request has no flags, a zero timeout and no data buffer. Its sense pointer leads to the
  // fixture's one array, so requests of the same test overwrite each other's sense bytes.
  SCSI_REQUEST Request(BYTE target, BYTE opcode) {
    SCSI_REQUEST r{};
    r.target = target;
    r.cdbLength = 6;
    r.cdb[0] = opcode;
    r.direction = SCSI_DIR_IN;
    r.sense = sense;
    r.senseLength = sizeof sense;
    return r;
  }
  std::shared_ptr<ScriptedBus> bus;
  BYTE sense[32] = {};
};

TEST_F(TransportTest, FailuresBecomeTheirResultCodes) {
  struct Case {
    ExecOutcome outcome;
    BYTE target;
    DWORD expected;
  };
  ExecOutcome overrun = Check(0x05, 0x24, 0x00);
  overrun.haStat = 0x12;  // data over- or underrun is evaluated through the sense data
  overrun.targStat = 0x02;
  // Sense codes are 0x70 plus the key, then the target times 8, then the additional code and
  // qualifier: key 2 on target 1 with 3A/00 gives 0x72083A00, and target 3 gives 0x18 in the
  // second byte. Without sense data the code is 0x0A, then 07 with the host status or 08 with the
  // target status.
  const Case cases[] = {
      {Check(0x02, 0x3A, 0x00), 1, 0x72083A00},
      {Check(0x06, 0x28, 0x00), 3, 0x76182800},
      {Status(0x11, 0x00), 0, 0x0A071100},
      {Status(0x00, 0x18), 0, 0x0A081800},
      {overrun, 2, 0x75102400},
  };
  for (const Case& c : cases) {
    // Only one outcome is scripted, so an unwanted resend would meet the empty script, succeed and
    // return 0 instead of the expected code.
    bus->script = {c.outcome};
    SCSI_REQUEST r = Request(c.target, 0x12);
    EXPECT_EQ(HvlSendCommand(0, 0, &r), c.expected);
    EXPECT_EQ(r.result, c.expected);
  }
}

TEST_F(TransportTest, OnlyTheCallersSenseLengthIsCopied) {
  bus->script = {Check(0x03, 0x11, 0x05)};
  SCSI_REQUEST r = Request(0, 0x28);
  std::memset(sense, 0xEE, sizeof sense);
  // Bytes 0 to 3 may be written; byte 4 is the first beyond the caller's length and must keep its
  // 0xEE marker.
  r.senseLength = 4;
  HvlSendCommand(0, 0, &r);
  EXPECT_EQ(sense[2], 0x03);
  EXPECT_EQ(sense[4], 0xEE);
}

TEST_F(TransportTest, BusyIsResentTimeOutIsAbortedRepeatFlagsRetry) {
  // Busy (target status 0x08) is resent although the request carries no retry flag: two busy
  // answers and one good one make three attempts.
  bus->script = {Status(0, 0x08), Status(0, 0x08), ExecOutcome{}};
  SCSI_REQUEST r = Request(0, 0x12);
  EXPECT_EQ(HvlSendCommand(0, 0, &r), 0u);
  // The log was not cleared beforehand, so this count also requires that opening the session put
  // no command on the bus.
  EXPECT_EQ(bus->opcodes.size(), 3u);

  ExecOutcome late;
  late.timedOut = true;
  bus->script = {late};
  r = Request(0, 0x12);
  EXPECT_EQ(HvlSendCommand(0, 0, &r), 0x0A050000u);

  bus->opcodes.clear();
  // Sense 2/04/01 means the unit is becoming ready. Unlike busy, it is resent here under the retry
  // flag, again until the third attempt succeeds.
  bus->script = {Check(2, 4, 1), Check(2, 4, 1), ExecOutcome{}};
  r = Request(0, 0x12);
  r.flags = SCSI_FLAG_RETRY;
  EXPECT_EQ(HvlSendCommand(0, 0, &r), 0u);
  EXPECT_EQ(bus->opcodes.size(), 3u);

  // The plain transport makes one attempt whatever the flags say.
  HOST_ADAPTER* plain = nullptr;
  ASSERT_EQ(AspiOpen(&plain), 0u);
  bus->opcodes.clear();
  // The good outcome behind the failure is a trap: a second attempt would consume it and return 0
  // instead of 0x72000401.
  bus->script = {Check(2, 4, 1), ExecOutcome{}};
  r = Request(0, 0x12);
  r.flags = SCSI_FLAG_RETRY_PAUSE;
  EXPECT_EQ(AspiSendCommand(0, 0, &r), 0x72000401u);
  EXPECT_EQ(bus->opcodes.size(), 1u);
  AspiClose();
}

TEST_F(TransportTest, ShortTimeOutsMeanTenMinutes) {
  // The values straddle the limit: 9999 ms is still replaced by 600000 ms, while 10000 ms is the
  // first to reach the bus unchanged.
  for (DWORD timeout : {0u, 9999u, 10000u, 45000u}) {
    SCSI_REQUEST r = Request(0, 0x12);
    r.timeout = timeout;
    HvlSendCommand(0, 0, &r);
  }
  EXPECT_EQ(bus->timeouts, (std::vector<DWORD>{600000, 600000, 10000, 45000}));
}

TEST_F(TransportTest, UnboundedBusyIsBounded) {
  // If all 300 busy answers were used up, the next attempt would find the script empty and
  // succeed. The busy code 0x0A080800 thus shows that the transport gave up by itself.
  bus->script.assign(300, Status(0, 0x08));
  SCSI_REQUEST r = Request(0, 0x12);
  EXPECT_EQ(HvlSendCommand(0, 0, &r), 0x0A080800u);
  EXPECT_LT(bus->opcodes.size(), 300u);
}

// Atomic because the completion routine can run on the transport's worker thread while the test
// reads the count and changes the answer.
std::atomic<int> g_calls{0};
std::atomic<DWORD> g_answer{0};
DWORD Routine(DWORD, DWORD) {
  ++g_calls;
  return g_answer.load();
}

// Polls for roughly ten seconds at least before giving up. The caller must store notValue in
// r.result before sending; on expiry nothing is reported here, and the caller's next expectation
// fails instead.
void WaitFor(const SCSI_REQUEST& r, DWORD notValue) {
  for (int i = 0; i < 10000 && r.result == notValue; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The worker marks the ring stopped only after the routine has returned its answer: wait for the mark itself.
bool RingStopped() {
  aspi::HvlState& s = aspi::Hvl();
  for (int i = 0; i < 10000; ++i) {
    {
      // The lock covers only the look at the head slot and is released before the sleep, so the
      // worker can take the mutex and set the mark.
      std::lock_guard<std::timed_mutex> lock(s.ringMutex);
      if (s.ring[s.head].state == aspi::kSlotFailed) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST_F(TransportTest, AFailedQueuedRequestStopsTheRingUntilTestUnitReady) {
  // The counter and the answer are globals that outlive a test, so they are set before the first
  // request is queued.
  g_calls = 0;
  g_answer = 0x12345678;  // the routine stops the ring
  bus->script = {Check(0x03, 0x0C, 0x00)};
  SCSI_REQUEST first = Request(0, 0x2A);
  first.flags = SCSI_FLAG_QUEUED;
  first.completion = Routine;
  first.result = 0xFFFFFFFF;
  // For a queued request 0 means only that it was accepted; the outcome arrives later in
  // first.result, so the request must stay alive until then.
  EXPECT_EQ(HvlSendCommand(0, 0, &first), 0u);
  WaitFor(first, 0xFFFFFFFF);
  EXPECT_EQ(first.result, 0x73000C00u);
  // Going on without the mark would be a race: the next request could be queued instead of
  // refused.
  ASSERT_TRUE(RingStopped());
  EXPECT_EQ(g_calls.load(), 1);

  // Refused at once, the routine hears of it once even when it asks for a resend.
  g_answer = 0x60000000;
  SCSI_REQUEST next = Request(0, 0x2A);
  next.flags = SCSI_FLAG_QUEUED;
  next.completion = Routine;
  EXPECT_EQ(HvlSendCommand(0, 0, &next), 0x08000000u);
  EXPECT_EQ(next.result, 0x08000000u);
  EXPECT_EQ(g_calls.load(), 2);

  // Test unit ready (opcode 0x00) is sent without the queued flag, so its result is the return
  // value, and afterwards the ring accepts requests again.
  SCSI_REQUEST tur = Request(0, 0x00);
  EXPECT_EQ(HvlSendCommand(0, 0, &tur), 0u);
  g_answer = 0;
  SCSI_REQUEST again = Request(0, 0x2A);
  again.flags = SCSI_FLAG_QUEUED;
  again.completion = Routine;
  // The expected result is 0, which is also what Request leaves in the field. Without this
  // placeholder WaitFor would return at once and the check would pass before the command had run.
  again.result = 0xFFFFFFFF;
  EXPECT_EQ(HvlSendCommand(0, 0, &again), 0u);
  WaitFor(again, 0xFFFFFFFF);
  EXPECT_EQ(again.result, 0u);
}

TEST(TransportStartupTest, WarnedOnlyWhenAdaptersFail) {
  aspi::SetBuses({});
  // A marker rather than an empty string, so that the later comparison shows that neither opening
  // wrote a detail.
  std::string detail = "unset";
  EXPECT_FALSE(OpenScsiTransports(&detail));  // no drive and no simulated recorder: usual, not warned of
  EXPECT_EQ(HvlAdapters(), nullptr);
  CloseScsiTransports();
  aspi::SetBuses({std::make_shared<ScriptedBus>()});
  EXPECT_FALSE(OpenScsiTransports(&detail));
  ASSERT_NE(HvlAdapters(), nullptr);
  EXPECT_EQ(HvlAdapters()->flags, 3u);
  EXPECT_STREQ(HvlAdapters()->identifier, "SCRIPTED");
  ASSERT_NE(PlainAdapters(), nullptr);
  EXPECT_EQ(PlainAdapters()->flags, 0u);
  EXPECT_EQ(detail, "unset");
  CloseScsiTransports();
  EXPECT_EQ(HvlAdapters(), nullptr);
  // The bus list is global, so it is emptied to keep this bus from reaching later tests.
  aspi::SetBuses({});
}

// In these codes the second byte picks the frame (06 ASPI, 07 host adapter, 08 device, 09 system)
// and the third the inner text. System errors without a wording of their own are shown in decimal:
// 0x47 becomes "error 71".
TEST(HvlErrorTextTest, FramesAndInnerTexts) {
  struct Case {
    DWORD code;
    const char* text;
  } cases[] = {
      {0x0A060004, "ASPI reported an error: SCSI command pending."},
      {0x0A060104, "ASPI reported an error: SCSI command completed."},
      {0x0A060204, "ASPI reported an error: SCSI command aborted"},
      {0x0A060304, "ASPI reported an error: Abort failed"},
      {0x0A060403, "ASPI reported an error: SCSI command completed with errors"},
      {0x0A068004, "ASPI reported an error: Invalid ASPI command."},
      {0x0A068104, "ASPI reported an error: Anvalid host adapter number."},
      {0x0A068202, "ASPI reported an error: No device at this id."},
      {0x0A06E001, "ASPI reported an error: Invalid SRB."},
      {0x0A06E40B, "ASPI reported an error: Initialization failed."},
      {0x0A06E504, "ASPI reported an error: No resources available."},
      {0x0A06E604, "ASPI reported an error: Invalid buffer size."},
      {0x0A067704, "ASPI reported an error: Unknown ASPI error."},
      {0x0A070900, "The Host adapter reported an error: Time Out occured"},
      {0x0A070B00, "The Host adapter reported an error: Command time out"},
      {0x0A070D00, "The Host adapter reported an error: Message rejected"},
      {0x0A070E00, "The Host adapter reported an error: Bus reset detected"},
      {0x0A070F00, "The Host adapter reported an error: Parity error"},
      {0x0A071000, "The Host adapter reported an error: no sense information"},
      {0x0A071100, "The Host adapter reported an error: Selection time out occured"},
      {0x0A071300, "The Host adapter reported an error: Unexpected Bus Free"},
      {0x0A071400, "The Host adapter reported an error: Bus phase error"},
      {0x0A075500, "The Host adapter reported an error: Unknown host adapter error."},
      {0x0A080000, "The device reported an error: status good."},
      {0x0A080200, "The device reported an error: check condition."},
      {0x0A080400, "The device reported an error: condition met."},
      {0x0A080800, "The device reported an error: device is busy."},
      {0x0A081000, "The device reported an error: intermediate condition."},
      {0x0A081400, "The device reported an error: intermediate condition met."},
      {0x0A081800, "The device reported an error: reservation conflict."},
      {0x0A082200, "The device reported an error: command terminated."},
      {0x0A082800, "The device reported an error: queue full."},
      {0x0A080100, "The device reported an error: Unknown device error."},
      {0x0A010000, "No SCSI host adapter found."},
      {0x0A020000, "No more memory available. buy some SIMMs"},
      {0x0A030000, "Time out waiting for completion of write command."},
      {0x0A040000, "Time out waiting for ASPI manager."},
      {0x0A050000, "Time out waiting for completion of SCSI command."},
      {0x0A090100, "The system refused to pass the command on: access to the drive refused."},
      {0x0A090D00, "The system refused to pass the command on: access to the drive refused."},
      {0x0A090C00, "The system refused to pass the command on: not enough memory for the command."},
      {0x0A091300, "The system refused to pass the command on: the drive is gone."},
      {0x0A094700, "The system refused to pass the command on: error 71."},
      {0x0A0B0000, "unknown HVL low level error."},
      {0x0A000000, "unknown HVL low level error."},
  };
  for (const Case& c : cases) {
    char text[kHvlErrorTextMax] = {};
    EXPECT_EQ(HvlErrorText(0, c.code, text), 0u);
    // The comparison is exact, so spelling, capitals and the presence of a final full stop are all
    // pinned.
    EXPECT_STREQ(text, c.text) << std::hex << c.code;
  }
  // Codes outside the 0x0A family, sense codes and 0 included, are turned down with 0x04000000 and
  // the caller's buffer keeps its content.
  for (DWORD other : {0x72083A00u, 0x08000000u, 0x60000000u, 0u}) {
    char untouched[kHvlErrorTextMax] = "keep";
    EXPECT_EQ(HvlErrorText(0, other, untouched), 0x04000000u);
    EXPECT_STREQ(untouched, "keep");
  }
}

TEST(SgioMappingTest, StatusHostDriverAndSenseFormats) {
  const BYTE fixed[18] = {0x70, 0, 0x02, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x3A, 0x01};
  // Descriptor format packs key, additional code and qualifier into bytes 1 to 3, where fixed
  // format has them in bytes 2, 12 and 13.
  const BYTE descriptor[8] = {0x72, 0x02, 0x3A, 0x02};
  ExecOutcome a = aspi::MapSgioResult(0x02, 0, 0x08, fixed, 18, 0);
  EXPECT_EQ(a.srbStatus, SS_ERR);
  EXPECT_EQ(a.sense[2], 0x02);
  EXPECT_EQ(a.sense[13], 0x01);
  ExecOutcome b = aspi::MapSgioResult(0x02, 0, 0x08, descriptor, 8, 0);
  // Descriptor sense comes out rewritten as fixed format, so code reading the outcome needs to
  // know only one layout: bytes 1, 2 and 3 move to 2, 12 and 13.
  EXPECT_EQ(b.sense[0], 0x70);
  EXPECT_EQ(b.sense[2], 0x02);
  EXPECT_EQ(b.sense[12], 0x3A);
  EXPECT_EQ(b.sense[13], 0x02);
  // A time-out can be reported by the host status (0x03) or by the driver status (0x06); both end
  // in the same flag.
  EXPECT_TRUE(aspi::MapSgioResult(0, 0x03, 0, nullptr, 0, 0).timedOut);
  EXPECT_TRUE(aspi::MapSgioResult(0, 0, 0x06, nullptr, 0, 0).timedOut);
  // Linux host codes are translated to ASPI ones: no connection (0x01) becomes selection time-out
  // 0x11, and a reset (0x08) becomes bus reset 0x0E.
  EXPECT_EQ(aspi::MapSgioResult(0, 0x01, 0, nullptr, 0, 0).haStat, 0x11);
  EXPECT_EQ(aspi::MapSgioResult(0, 0x08, 0, nullptr, 0, 0).haStat, 0x0E);
  EXPECT_EQ(aspi::MapSgioResult(0x08, 0, 0, nullptr, 0, 0).targStat, 0x08);
  ExecOutcome shortRead = aspi::MapSgioResult(0, 0, 0, nullptr, 0, 100);
  EXPECT_EQ(shortRead.srbStatus, SS_COMP);  // a short transfer with good status is success
  EXPECT_EQ(shortRead.residual, 100u);
}

}  // namespace
