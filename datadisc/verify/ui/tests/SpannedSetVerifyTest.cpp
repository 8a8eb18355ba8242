// A spanned set recorded on a simulated recorder and verified as a person does it: disc 1 is mounted, the
// Verify dialog's OK starts the compare, the request for disc 2 is answered by putting disc 2 in (the
// desktop mounts it under its own label), and both discs are compared with their shares of the project.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include <fstream>

#include "CMsgBoxService.h"
#include "CProgressDlg.h"
#include "CVerifyDlg.h"
#include "DiscInRecorder.h"
#include "DiscInRecorderDlg.h"
#include "DiscVerifyCommand.h"
#include "FSysFixture.h"
#include "GuiBridge.h"
#include "HeldRecorder.h"
#include "MountTable.h"
#include "OutsideTools.h"
#include "RecorderJobHooks.h"
#include "RecordingJobs.h"
#include "SimSector.h"
#include "TessaroDoc.h"
#include "WriteThread.h"

namespace {

std::string Pattern(size_t size, unsigned seed) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = char((i * seed + i / 4093) & 0xFF);
  return data;
}

// Answers the program's questions as the person at the drive: the request for the next disc of the set is
// answered by loading it (then OK), any other question by the queued answers (the default button after).
class DiscChangingMessages : public ScriptedMessageService {
 public:
  std::function<void(int disc)> loadDisc;
  int Show(const MessageRequest& request) override {
    const std::string prefix = "Please insert disc ";
    if (request.text.rfind(prefix, 0) == 0 && loadDisc) loadDisc(std::atoi(request.text.c_str() + prefix.size()));
    return ScriptedMessageService::Show(request);
  }
};

class SpannedSetVerifyTest : public FSysJobTest {
 protected:
  void SetUp() override {
    FSysJobTest::SetUp();
    SetMessageService(&messages);
    job->Init(nullptr, nullptr, FindProjectType("VLLAP"), JOBMODE_NEW);
    job->New();
    ASSERT_TRUE(job->m_bSpanning);
    const std::string program = base + "/program/";
    ASSERT_EQ(mkdir(program.c_str(), 0755), 0);
    ASSERT_TRUE(testsupport::WriteFile(program + "LAYERLAP.EXE", std::string(3000, 'L')));
    ASSERT_TRUE(testsupport::WriteFile(program + "LLAUTORN.INF", "[autorun]\r\nopen=LAYERLAP.EXE\r\n"));
    ASSERT_TRUE(testsupport::WriteFile(program + "Layout.Layerlap2", "[GLOBAL]\r\nSignature=LAYERLAP\r\n"));
    ASSERT_TRUE(testsupport::WriteFile(program + "Layerlap2", "BM skin"));
    CAppSettings& s = GetAppSettings();
    s.m_programFolder = program;
    s.m_splitFiles = TRUE;
    s.m_splitFileLimit = 1;
    s.m_recorderIds = {0};
    s.m_recorderCount = 1;
    s.m_speed = -1;
    s.m_finalizeMode = 0;
    RegisterRecordingJobs();
    RegisterWriteWorker();
  }
  void TearDown() override {
    SetDiscVerifyCommand({});
    RemoveWriteWindows();
    ClearGuiInvoker();
    SetSourceMountTable("");
    SetRecorderJobHooks({});
    DeselectRecorder();
    ForgetRecorderList();
    aspi::SetBuses({});
    SetMessageService(nullptr);
    doc.Jobs().clear();  // the fixture owns the job
    SetDataDiscJob(nullptr);
    FSysJobTest::TearDown();
  }

  // Records the project on CD-Rs of 8000 blocks in a simulated recorder; a blank disc goes in whenever
  // the write asks for one. Answers the disc files, in set order.
  std::vector<std::string> RecordSet() {
    std::string first;
    std::shared_ptr<simrec::SimRecorder> recorder = MakeHeldRecorder(simrec::Medium::kCdR, first, 8000);
    EXPECT_TRUE(recorder);
    if (!recorder) return {};
    aspi::SetBuses({aspi::MakeSimulatedBus({recorder})});
    ForgetRecorderList();
    EXPECT_TRUE(RefreshRecorderList(TRUE));
    std::vector<std::string> discs{first};
    RecorderJobHooks hooks;
    hooks.askForDisc = [&](const NewDiscAsk&) {
      std::string path, error;
      if (!MakeHeldRecorder(simrec::Medium::kCdR, path, 8000) || !recorder->Load(path, error)) return FALSE;
      discs.push_back(path);
      return TRUE;
    };
    SetRecorderJobHooks(hooks);
    doc.Jobs().push_back(job);
    EXPECT_EQ(doc.WriteDisc(DISCOPT_DAO | DISCOPT_CLSDSC, 0, 1), 1);
    SetRecorderJobHooks({});
    std::vector<std::string> texts;
    for (const MessageRequest& m : messages.Shown()) texts.push_back(m.text);
    EXPECT_EQ(messages.Shown().size(), 1u) << ::testing::PrintToString(texts);
    if (!messages.Shown().empty()) {
      EXPECT_EQ(messages.Shown().back().text, "Write process completed successfully");
    }
    messages.Clear();
    return discs;
  }

  // Records the project as RecordSet does, but the next disc comes as in the program: the window asks
  // for it, and the person at the drive presses Eject, then Load (the simulated recorder takes a new blank
  // disc made from a template as its tray closes), then OK.
  std::vector<std::string> RecordSetThroughTheWindow() {
    std::string first, error;
    std::shared_ptr<simrec::SimRecorder> recorder = MakeHeldRecorder(simrec::Medium::kCdR, first, 8000);
    EXPECT_TRUE(recorder);
    if (!recorder) return {};
    EXPECT_TRUE(simrec::DiscFile::Create(base + "/blank.disc", simrec::MakeBlankDisc(simrec::Medium::kCdR, 8000), error));
    recorder->SetNextDiscs(base + "/blank.disc");
    aspi::SetBuses({aspi::MakeSimulatedBus({recorder})});
    ForgetRecorderList();
    EXPECT_TRUE(RefreshRecorderList(TRUE));
    InstallQtGuiInvoker();
    InstallWriteWindows();  // the write runs under the progress window, the window thread answering
    RegisterDiscInRecorderDialog();
    std::vector<std::string> pressed;
    QTimer person;
    QObject::connect(&person, &QTimer::timeout, [&pressed] {
      auto* dialog = dynamic_cast<CDiscInRecorderDlg*>(QApplication::activeModalWidget());
      if (!dialog) return;
      // Once the new disc is in, the person waits for OK: the drive takes a moment to know the disc, and
      // meanwhile the other button offers Eject again.
      const bool loaded = !pressed.empty() && pressed.back() == "Load";
      for (QPushButton* button : {dialog->OkButton(), dialog->LoadEjectButton()})
        if (button->isEnabled() && (!loaded || button == dialog->OkButton())) {
          pressed.push_back(button->text().remove('&').toStdString());
          button->click();
          return;
        }
    });
    person.start(20);
    doc.Jobs().push_back(job);
    EXPECT_EQ(doc.WriteDisc(DISCOPT_DAO | DISCOPT_CLSDSC, 0, 1), 1);
    person.stop();
    SetDiscInRecorderRunner({});
    EXPECT_EQ(pressed, (std::vector<std::string>{"Eject", "Load", "OK"}));
    EXPECT_EQ(recorder->DiscPath(), first + ".2");
    std::vector<std::string> texts;
    for (const MessageRequest& m : messages.Shown()) texts.push_back(m.text);
    EXPECT_EQ(texts, std::vector<std::string>{"Write process completed successfully"});
    messages.Clear();
    return {first, recorder->DiscPath()};
  }

  // The data track of a recorded disc as an image file.
  std::string TrackImage(const std::string& discFile, int disc) {
    simrec::DiscFile file;
    std::string error;
    EXPECT_TRUE(file.Open(discFile, error)) << error;
    EXPECT_EQ(file.Disc().tracks.size(), 1u);
    if (file.Disc().tracks.empty()) return {};
    const simrec::SimTrack& track = file.Disc().tracks[0];
    std::string image;
    std::vector<uint8_t> sector(simrec::kCdBlockBytes);
    for (int32_t a = track.start; a < track.End(); ++a) {
      if (!file.ReadBlocks(a, 1, sector.data())) break;
      const auto* user = sector.data() + simrec::UserOffset(track.kind);
      image.append(reinterpret_cast<const char*>(user), 2048);
    }
    const std::string path = base + "/disc" + std::to_string(disc) + ".iso";
    EXPECT_TRUE(testsupport::WriteFile(path, image));
    return path;
  }

  // Disc n in the drive: the desktop mounts it at a folder named after its label.
  void Mount(int disc) {
    const std::string point = base + "/media/Test Volume_" + std::to_string(disc);
    int status = -1;
    const std::string out =
        Capture({"xorriso", "-osirrox", "on", "-indev", images[size_t(disc) - 1], "-extract", "/", point}, &status);
    ASSERT_EQ(status, 0) << out;
    std::ofstream(base + "/mountinfo") << "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                          "30 22 11:0 / " + std::string(base + "/media/Test\\040Volume_") +
                                              std::to_string(disc) + " ro - iso9660 /dev/sr0 ro\n";
    SetSourceMountTable(base + "/mountinfo");
    mounted.push_back(point);
  }

  void RecordChangeAndVerify(bool throughTheWindow);

  DiscChangingMessages messages;
  CTessaroDoc doc;  // the project: the job stays in it from the write to the verify
  std::vector<std::string> images;
  std::vector<std::string> mounted;
};

// Records a set of two discs (through the window's disc requests or the write's hook), changes bytes at the
// sources and verifies: each disc is compared with its share and the changes are logged.
void SpannedSetVerifyTest::RecordChangeAndVerify(bool throughTheWindow) {
  ASSERT_EQ(mkdir((base + "/src").c_str(), 0755), 0);
  ASSERT_TRUE(testsupport::WriteFile(base + "/src/first.bin", Pattern(9'000'000, 31)));
  ASSERT_TRUE(testsupport::WriteFile(base + "/src/second.bin", Pattern(4'000'000, 7)));
  ASSERT_TRUE(testsupport::WriteFile(base + "/src/note.txt", "a note\n"));
  CFsDirEntry* root = job->GetRoot();
  root->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
  ASSERT_TRUE(root->AddFolderContents((base + "/src").c_str(), FSA_ISO | FSA_JOLIET, nullptr));

  job->m_dwSizeLimit = 8000 - kSizeLimitReserve;  // the project's disc size: the CD-Rs below
  const std::vector<std::string> discs = throughTheWindow ? RecordSetThroughTheWindow() : RecordSet();
  ASSERT_EQ(discs.size(), 2u);
  for (int d = 1; d <= 2; ++d) images.push_back(TrackImage(discs[size_t(d) - 1], d));
  CFsFileEntry* second = root->FindFile("second.bin", TRUE, -1, FALSE);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(second->GetDiscNumber() & 0xFF, 2) << "the test needs second.bin on disc 2";
  if (throughTheWindow) {
    // The recorded set restores: the discs' files as layerlap sees them, the split file joined again.
    for (int d = 1; d <= 2; ++d) {
      int status = -1;
      const std::string out = Capture({"xorriso", "-osirrox", "on", "-indev", images[size_t(d) - 1], "-extract", "/",
                                       base + "/restore/Test Volume_" + std::to_string(d)},
                                      &status);
      ASSERT_EQ(status, 0) << out;
    }
    int status = -1;
    const std::string out = Capture({RESTOREBENCH_BIN, base + "/restored", base + "/restore/Test Volume_1",
                                     base + "/restore/Test Volume_2"},
                                    &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_TRUE(testsupport::ReadFile(base + "/restored/first.bin") == Pattern(9'000'000, 31)) << out;
    EXPECT_TRUE(testsupport::ReadFile(base + "/restored/second.bin") == Pattern(4'000'000, 7)) << out;
    EXPECT_EQ(testsupport::ReadFile(base + "/restored/note.txt"), "a note\n");
  }

  // After the write bytes change at the sources: in each part of the split file and in the file of disc 2.
  for (const auto& [name, at] : {std::pair{"first.bin", 3'000'000}, {"first.bin", 8'000'000}, {"second.bin", 3'000'000}}) {
    std::fstream f(base + "/src/" + name, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at);
    f.put('X');
  }
  Mount(1);
  messages.loadDisc = [this](int disc) {
    // Disc 1 comes out (its mount goes), disc n goes in.
    Capture({"rm", "-rf", mounted.back()});
    Mount(disc);
  };

  InstallQtGuiInvoker();
  InstallWriteWindows();
  RegisterDiscVerifyStep();
  GetAppSettings().m_verifyLog = base + "/verify.log";
  GetAppSettings().m_externalEditor = "/bin/true";
  // The test's discs have no entry in /dev/disk/by-label: each label question is answered Ignore.
  messages.Answer(IDIGNORE);
  messages.Answer(IDOK);
  messages.Answer(IDIGNORE);
  messages.Answer(IDYES);
  QTimer::singleShot(0, [] {
    auto* dialog = dynamic_cast<CVerifyDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->accept();
  });
  RunDiscVerifyCommand(*job);

  std::vector<std::string> texts;
  for (const MessageRequest& m : messages.Shown()) texts.push_back(m.text);
  ASSERT_EQ(texts.size(), 4u) << ::testing::PrintToString(texts);
  EXPECT_EQ(texts[1], "Please insert disc 2 of the spanning disc set");
  EXPECT_EQ(texts[3], "Do you want to view the verify log file?");
  const std::string log = testsupport::ReadFile(base + "/verify.log");
  // Each file is compared on its own disc, a split file part by part, and nothing else is wrong.
  const auto line = [this](int disc, const std::string& name) {
    return base + "/media/Test Volume_" + std::to_string(disc) + "/" + name + " and " + base + "/src/" + name +
           ": files are different.\n";
  };
  EXPECT_NE(log.find("\n" + line(1, "first.bin") + line(2, "first.bin") + line(2, "second.bin")), std::string::npos)
      << log;
  EXPECT_EQ(log.find("could not be opened"), std::string::npos) << log;
  EXPECT_EQ(log.find("note.txt"), std::string::npos) << log;
}

TEST_F(SpannedSetVerifyTest, EachDiscIsComparedAndAChangeOnTheSecondIsLogged) {
  TESSARO_REQUIRE_TOOL("xorriso");
  RecordChangeAndVerify(false);
}

// The set recorded as a person does it in the program: at "insert the next disc" the written disc comes
// out and a blank one goes in through the recorder's tray; the set restores and verifies.
TEST_F(SpannedSetVerifyTest, SetRecordedThroughTheWindowsDiscRequestVerifies) {
  TESSARO_REQUIRE_TOOL("xorriso");
  RecordChangeAndVerify(true);
}

}  // namespace
