/*
 * Checks what the diagnostic report says, where it is written and when it is refused. One test
 * goes through the registered writer hook, others call DiagnosticReportText for the bare text or
 * BuildDiagnosticReport for the file, and small ones check single formatting helpers. The recorder
 * list, the current write and the disc snapshot outlive a test, so the test that fills them clears
 * them again at its end. The two state folder tests close the settings object first, so that it is
 * made anew with their own folders.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "AppSettings.h"
#include "DiagnosticReport.h"
#include "DiagnosticReportHook.h"
#include "ResStrings.h"
#include "TestEnv.h"

namespace {

TEST(DiagnosticReport, SystemLogIsWrittenWholeOrNotAtAll) {
  SetResourceLanguage("en");
  const std::string dir = testsupport::MakeTempDir("report");
  const CString saved = GetAppSettings().m_errorReportFile;
  RegisterDiagnosticReport();
  CString failure;
  {
    // The writer takes no path: it writes to m_errorReportFile, which is swapped for this block
    // only and must be back afterwards.
    ScopedReportPath swap(dir + "/ZEBINFO.LOG");
    ASSERT_TRUE(GetDiagnosticReportWriter()(failure)) << failure;
  }
  EXPECT_EQ(GetAppSettings().m_errorReportFile, saved);
  const std::string text = testsupport::ReadFile(dir + "/ZEBINFO.LOG");
  // Searching backwards from position 0 can match only at the very start, so this is a "begins
  // with" test.
  EXPECT_EQ(text.rfind("File " + dir + "/ZEBINFO.LOG created ", 0), 0u) << text;
  for (const char* section : {"\n#Track list#\n", "\n#DXLAL/DXLTC Info:#\n", "\n#Dirs#\n", "\n#System Summary#\n",
                              "\n#SCSI Config#\n", "\n#Files#\n"})
    EXPECT_NE(text.find(section), std::string::npos) << section;
  // The closing line is written after the sections, so finding it as well as the header shows that
  // the log was not cut short.
  EXPECT_NE(text.find("EOF: " + dir + "/ZEBINFO.LOG\n"), std::string::npos);

  {
    ScopedReportPath swap(dir + "/no/such/folder/ZEBINFO.LOG");
    EXPECT_FALSE(GetDiagnosticReportWriter()(failure));
  }
  EXPECT_FALSE(failure.empty());
  // The writer must fail on a missing folder without making even the first level of it.
  EXPECT_NE(access((dir + "/no").c_str(), F_OK), 0);
  // Only the part after the last slash is replaced; a path without a slash comes back unchanged.
  EXPECT_EQ(DefaultSystemLogPath("/home/u/tessaro.ERR"), "/home/u/ZEBINFO.LOG");
  EXPECT_EQ(DefaultSystemLogPath("tessaro.ERR"), "tessaro.ERR");
  // The hook is global, so it is emptied again for the tests that follow.
  GetDiagnosticReportWriter() = {};
}

}  // namespace

#include "DiagnosticReportSections.h"
#include "DiscSnapshot.h"
#include "ForeignFolder.h"
#include "PrivateFolder.h"
#include "PathStrings.h"
#include "ScopedEnv.h"
#include "HeldRecorder.h"
#include "WriteJob.h"
#include "aspi.h"
#include "recjob.h"

namespace {

// Model and stepping are read as decimal and printed in hex, while an unnamed family stays
// decimal: model 158 becomes 9e and stepping 10 becomes a, but family 25 is printed as "Level 25"
// with model 33 as 21.
TEST(DiagnosticReport, ProcessorIsNamedByItsFamily) {
  const struct {
    const char* cpuinfo;
    const char* text;
  } cases[] = {
      {"processor\t: 0\ncpu family\t: 6\nmodel\t\t: 158\nstepping\t: 10\n", "Pentium Pro / II Model 9e Stepping a"},
      {"cpu family\t: 5\nmodel\t\t: 2\nstepping\t: 12\n", "Pentium Model 2 Stepping c"},
      {"cpu family\t: 25\nmodel\t\t: 33\nstepping\t: 0\n", "Level 25 Model 21 Stepping 0"},
      {"cpu family\t: 4\nmodel\t\t: 8\nstepping\t: 1\n", "486 Stepping I 1"},
      // Only the first processor's block counts; a processor without x86 fields is unknown.
      {"processor\t: 0\nBogoMIPS\t: 50.00\n\ncpu family\t: 6\nmodel\t: 1\nstepping\t: 1\n", "unknown"},
      {"", "unknown"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProcessorText(c.cpuinfo), c.text) << c.cpuinfo;
}

TEST(DiagnosticReport, AFailedWriteListsItsOptionsTheDiscAndTheRecorder) {
  SetResourceLanguage("en");
  std::string discPath;
  auto recorder = MakeHeldRecorder(simrec::Medium::kCdR, discPath);
  ASSERT_TRUE(recorder);
  // The simulated bus has to be in place before the transports are opened, and the recorder list
  // is refreshed only after that, since it is built from what the transports offer.
  aspi::SetBuses({aspi::MakeSimulatedBus({recorder})});
  OpenScsiTransports(nullptr);
  ForgetRecorderList();
  GetAppSettings().m_recorderIds = {0};
  GetAppSettings().m_recorderCount = 1;
  ASSERT_TRUE(RefreshRecorderList(TRUE));

  // The tracks form a linked list through next, so the second is declared first for the first one
  // to point to.
  _DISC_TRACK_EX second{};
  second.trackNumber = 2;
  second.sessionNumber = 2;
  second.start = 11400;
  second.end = 12000;
  second.flags = 4;
  _DISC_TRACK_EX first{};
  first.next = &second;
  first.trackNumber = 1;
  first.sessionNumber = 1;
  first.start = 0;
  // There are 75 blocks to a second, so block 300 is expected below as "Stop 00:04:00".
  first.end = 300;
  first.flags = 4;
  _DISC_EX disc{};
  disc.leadOut = 359849;
  disc.currentLeadOut = 12000;
  disc.sessions = 2;
  disc.completeSessions = 1;
  disc.tracks = 2;
  // The free space expected below is the lead-out less this address: 359849 - 18750 = 341099
  // blocks.
  disc.nextWritable = 18750;
  disc.firstTrack = &first;
  // The snapshot has to cover the linked tracks too, not just the disc record: if the later change
  // of first.start to 77 came through, the report would show 00:01:02 instead of 00:00:00.
  RememberDiscSnapshot(&disc);
  first.start = 77;  // the snapshot is a copy
  WRITE_JOB_PARAM write;
  write.discOptions = DISCOPT_TSTWR | DISCOPT_DAO;
  write.copies = 2;
  // 75 blocks are one second, hence "SizeReq: 00:01:00".
  write.sizeRequired = 75;
  SetCurrentWrite(&write);
  RECJOB_ERROR error{};
  error.size = sizeof error;
  error.code = 0x72030C00;

  const std::string text = DiagnosticReportText(&error);
  for (const char* part : {"Error 72030c00:", "\n#Current Recorder#\n", " at Host 0 ID ", "\nF1:",
                           "\n#Disc Options#\nTSTWR|DAO|\nSizeReq: 00:01:00, ", "Speed: 01, Copies: 02\n",
                           "\n#Disc in Recorder#\nDisc Type: ", "12cm \nA0: 01 current LO: (",
                           "2 Sessions (1 finished), 2 Tracks\n", "01: Ses 01 Start 00:00:00 Stop 00:04:00 Ctl 04 ",
                           "02: Ses 02 Start ", "Free 341099\n", "\n#SCSI Config#\nHost 0: ", "\tID ",
                           ", WritePos none\n"})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  // The first and the last match are the same place only if the text occurs once. The " at Host 0
  // ID " of the current recorder has no colon and so does not count.
  EXPECT_EQ(text.find("Host 0: "), text.rfind("Host 0: ")) << "each adapter once\n" << text;
  EXPECT_EQ(GetSelectedRecorder(), nullptr) << "selected for the report only";

  // Without a failed write there are neither options nor a disc.
  const std::string plain = DiagnosticReportText(nullptr);
  // The current write and the snapshot are still set here, so it is the missing error that leaves
  // these sections out.
  EXPECT_EQ(plain.find("#Disc Options#"), std::string::npos);
  EXPECT_EQ(plain.find("Img:"), std::string::npos);

  // Undone from the top down: first what the report reads, then the recorder list, then the
  // transports, and the buses under them last.
  SetCurrentWrite(nullptr);
  ForgetDiscSnapshot();
  ForgetRecorderList();
  CloseScsiTransports();
  aspi::SetBuses({});
}

// Block positions: -1 (none) is named, other negative ones (before the first track) keep their sign.
TEST(DiagnosticReport, PositionsBeforeTheDiscAndNoneAreWrittenAsSuch) {
  // Positions are minutes, seconds and blocks at 75 to the second: -150 is two seconds before
  // zero, and 4500 + 74 is one minute and 74 blocks.
  EXPECT_EQ(ReportTime(-1), "none");
  EXPECT_EQ(ReportTime(-150), "-00:02:00");
  EXPECT_EQ(ReportTime(0), "00:00:00");
  EXPECT_EQ(ReportTime(4500 + 74), "01:00:74");
}

// The error report and the system information log go into the user's state folder, which is made when
// the first report is written there; an installed program's folder is not the user's to write.
TEST(DiagnosticReport, ReportsGoToTheUsersStateFolder) {
  SetResourceLanguage("en");
  CloseAppSettings();  // as a program starts: the settings object is made in this test's folders
  const std::string state = std::getenv("XDG_STATE_HOME");
  const std::string folder = state + "/tessaro";
  EXPECT_EQ(UserStateFolder(), folder);
  const CString report = GetAppSettings().m_errorReportFile;
  EXPECT_EQ(report.substr(0, report.rfind('/')), folder) << report;
  EXPECT_EQ(DefaultSystemLogPath(report), folder + "/ZEBINFO.LOG");
  // The folder must not exist yet, or the check after the report would not show that writing it
  // made the folder.
  ASSERT_NE(access(folder.c_str(), F_OK), 0);
  CString failure;
  ASSERT_TRUE(BuildDiagnosticReport(nullptr, &failure)) << failure;  // as the write-failure dialog does
  EXPECT_EQ(access(report.c_str(), R_OK), 0);
  {
    testsupport::ScopedEnv env;
    env.Unset("XDG_STATE_HOME");
    EXPECT_EQ(UserStateFolder(), std::string(std::getenv("HOME")) + "/.local/state/tessaro");
  }
}

// A state folder that is not the user's own gets no report; the failure names the folder and why.
TEST(DiagnosticReport, NoReportGoesIntoAStateFolderNotTheUsersOwn) {
  SetResourceLanguage("en");
  for (testsupport::ForeignFolderKind kind : testsupport::kForeignFolderKinds) {
    SCOPED_TRACE(testsupport::ForeignFolderName(kind));
    testsupport::FreshConfig();
    CloseAppSettings();
    const std::string state = std::getenv("XDG_STATE_HOME");
    ::mkdir(state.substr(0, state.rfind('/')).c_str(), 0700);
    // Asserted because mkdir fails on an existing folder: the state folder must be new in each
    // round, so that only the planted entry stands at the name "tessaro".
    ASSERT_EQ(::mkdir(state.c_str(), 0700), 0);
    const testsupport::ForeignFolder planted(state + "/tessaro", kind);
    ASSERT_TRUE(planted.Made());
    CString failure;
    EXPECT_FALSE(BuildDiagnosticReport(nullptr, &failure));
    EXPECT_NE(failure.find("\"" + state + "/tessaro\" is not yours alone"), CString::npos) << failure;
    EXPECT_EQ(planted.Fault(), "");
  }
  privdir::ForgetRefusedOwnFolder();
  CloseAppSettings();
}

}  // namespace
