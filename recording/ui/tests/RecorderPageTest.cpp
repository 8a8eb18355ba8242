// The options sheet's Recorder page over two simulated recorders of one model and over none, and the
// recorder information sheet.
#include <gtest/gtest.h>

#include <regex>

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest/QTest>
#include <chrono>
#include <thread>

#include "AppSettings.h"
#include "MessageService.h"
#include "PropRecorder.h"
#include "RecordPaneTextIds.h"
#include "RecorderInfoSheet.h"
#include "sysinfo.h"
#include "RecorderList.h"
#include "RecorderListAside.h"
#include "ResStrings.h"
#include "ScsiBus.h"
#include "SimDisc.h"
#include "SimRecorder.h"
#include "DriveWorker.h"
#include "LateRecorders.h"
#include "TPropertySheet.h"
#include "TestEnv.h"
#include "recassign.h"
#include "proc.h"
#include "sessmgr.h"

namespace {

class RecorderPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetResourceLanguage("en");
    const std::string dir = testsupport::MakeTempDir("page");
    std::string error;
    for (const char* name : {"a", "b"})
      ASSERT_TRUE(simrec::DiscFile::Create(dir + "/" + name, simrec::MakeBlankDisc(simrec::Medium::kCdR), error));
    aspi::SetBuses({aspi::MakeSimulatedBus(dir + "/a," + dir + "/b", nullptr)});
    sessmgr::RescanDrives();
    ForgetRecorderList();
    ASSERT_TRUE(RefreshRecorderList(TRUE));
    GetAppSettings().m_maxRecorders = 8;
  }
  void TearDown() override {
    Q9RE_SetAssignmentDialog(nullptr);
    ForgetRecorderList();
    aspi::SetBuses({});
    sessmgr::RescanDrives();
  }
  static void Check(QListWidget* list, int row, bool on) {
    list->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  }
  // A simulated recorder with a blank CD-R, the only drive on the bus, and no recorder list read yet.
  static std::shared_ptr<simrec::SimRecorder> OnlyRecorderOnTheBus(const char* folder) {
    const std::string disc = testsupport::MakeTempDir(folder) + "/disc";
    std::string error;
    auto recorder = std::make_shared<simrec::SimRecorder>();
    if (!simrec::DiscFile::Create(disc, simrec::MakeBlankDisc(simrec::Medium::kCdR), error) ||
        !recorder->Load(disc, error)) {
      ADD_FAILURE() << "the simulated recorder: " << error;
      return nullptr;
    }
    aspi::SetBuses({aspi::MakeSimulatedBus({recorder})});
    ForgetRecorderList();
    return recorder;
  }
  static std::vector<bool> Checks(QListWidget* list) {
    std::vector<bool> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->checkState() == Qt::Checked);
    return out;
  }
  ScopedScriptedMessages messages;
};

TEST_F(RecorderPageTest, SameModelRecordersAreChosenTogetherWithinTheLimits) {
  PropRecorder page;
  ASSERT_EQ(page.RecorderCombo()->count(), 1) << "one entry stands for the chain";
  QListWidget* list = page.CheckList();
  ASSERT_EQ(list->count(), 2);
  EXPECT_FALSE(list->isHidden());
  EXPECT_EQ(Checks(list), (std::vector<bool>{true, false}));
  EXPECT_NE(list->item(1)->text().toStdString().find("at Host 0, ID 1, LUN 0"), std::string::npos)
      << list->item(1)->text().toStdString();

  Check(list, 0, false);  // unchecking the last one is undone
  EXPECT_EQ(Checks(list), (std::vector<bool>{true, false}));
  GetAppSettings().m_maxRecorders = 1;
  Check(list, 1, true);  // one beyond the limit is undone
  EXPECT_EQ(Checks(list), (std::vector<bool>{true, false}));
  GetAppSettings().m_maxRecorders = 8;
  Check(list, 1, true);
  EXPECT_EQ(Checks(list), (std::vector<bool>{true, true}));

  ASSERT_TRUE(page.OnKillActive());
  page.OnOK();
  const CAppSettings& s = GetAppSettings();
  EXPECT_EQ(s.m_recorderCount, 2);
  EXPECT_EQ(s.m_recorderIds, (std::vector<DWORD>{0x0000, 0x0100}));
  EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(RecorderPageTest, WithoutRecorderTheAssignmentRunsOnABlankRecord) {
  aspi::SetBuses({});
  ForgetRecorderList();
  RefreshRecorderList(TRUE);
  PropRecorder page;
  EXPECT_EQ(page.RecorderCombo()->count(), 0);
  EXPECT_FALSE(page.RecorderCombo()->isEnabled());
  EXPECT_FALSE(page.InfoButton()->isEnabled());
  EXPECT_EQ(page.ChangeButton()->text().toStdString(), LoadResString(IDS_RP_SELECT));
  EXPECT_EQ(page.AssignmentText()->text().toStdString(), LoadResString(IDS_RP_NO_RECORDER));
  EXPECT_TRUE(page.CheckList()->isHidden());

  int asked = 0;
  Q9RE_SetAssignmentDialog([&](const _q9recengdevice& d, RecorderAssignment&) {
    ++asked;
    EXPECT_EQ(d.host, 0xFF);
    return false;
  });
  page.ChangeButton()->click();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(page.RecorderCombo()->count(), 0) << "a cancelled assignment changes nothing";
  page.OnOK();  // nothing to store without a selection
}

// Opened while the recorder list is read (a drive slow to answer), the page looks for recorders instead of
// saying there is none, offers no assignment yet, and fills when the list came.
TEST_F(RecorderPageTest, OpenedWhileTheListIsReadLooksForRecorders) {
  const auto recorder = OnlyRecorderOnTheBus("looking");
  ASSERT_NE(recorder, nullptr);
  recorder->SetAnswerDelay(std::chrono::seconds(30));
  ReadRecorderListAside(false);
  PropRecorder page;
  page.show();
  EXPECT_EQ(page.AssignmentText()->text().toStdString(), LoadResString(IDS_RP_LOOKING));
  EXPECT_FALSE(page.ChangeButton()->isEnabled());
  recorder->SetAnswerDelay(std::chrono::milliseconds(0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.RecorderCombo()->count() == 1; }, 60000)) << "the list came";
  EXPECT_TRUE(page.InfoButton()->isEnabled());
  DriveWorker::WaitForDroppedWorkers();
}

// A drive that answered after the listing went on is looked for until the list is read again: a page opened
// in between (the window's events held meanwhile) does not say there is no recorder, and fills once the
// list came.
TEST_F(RecorderPageTest, AnAnswerNotYetInTheListIsStillLookedFor) {
  const auto recorder = OnlyRecorderOnTheBus("answered");
  ASSERT_NE(recorder, nullptr);
  recorder->SetAnswerDelay(std::chrono::seconds(120));
  bool listed = false;
  ReadRecorderListAside(false, [&listed] { listed = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return listed; }, 60000));
  ASSERT_EQ(GetRecorderList(), nullptr) << "the listing did not go on without the held drive";
  const unsigned late = receng::LateRecorderAnswers();
  recorder->SetAnswerDelay(std::chrono::milliseconds(0));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((receng::RecordersAnswering() || receng::LateRecorderAnswers() == late) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_NE(receng::LateRecorderAnswers(), late) << "the drive's answer never came";
  ASSERT_EQ(GetRecorderList(), nullptr);
  EXPECT_TRUE(RecorderListPending());
  PropRecorder page;
  page.show();
  EXPECT_EQ(page.AssignmentText()->text().toStdString(), LoadResString(IDS_RP_LOOKING));
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.RecorderCombo()->count() == 1; }, 60000)) << "the list came";
  EXPECT_FALSE(RecorderListPending());
  DriveWorker::WaitForDroppedWorkers();
}

TEST_F(RecorderPageTest, InformationSheetShowsTheEngineRecord) {
  _q9recengdevice* device = FindRecorder(0x0100);
  ASSERT_NE(device, nullptr);
  // The engine is part of the program: the program file's version record describes it.
  const std::string program = proc::ProgramPath();
  osinfo::RegisterVersionRecord(osinfo::ProductVersionRecord(program.substr(program.rfind('/') + 1), "Tessaro"));
  SetResourceLanguage("de");
  std::unique_ptr<TPropertySheet> sheet(BuildRecorderInfoSheet(device, nullptr));
  ASSERT_TRUE(QTest::qWaitFor([&] { return RecorderInfoAnswered(sheet.get()); }, 30000));
  SetResourceLanguage("en");
  ASSERT_EQ(sheet->GetPageCount(), 4);
  const auto field = [&](int page, UINT label) {
    auto* w = sheet->GetPage(page)->findChild<QLabel*>(QString::number(label));
    return w ? w->text().toStdString() : std::string("<none>");
  };
  EXPECT_EQ(field(0, IDS_REC_DEVICE_NAME), "VARNU SIMULATED MMC");
  EXPECT_EQ(field(0, IDS_REC_VENDOR), "VARNU");
  EXPECT_EQ(field(0, IDS_REC_HOST), "0");
  EXPECT_EQ(field(0, IDS_REC_ID), "1");
  // The Driver page: the version as a number under its label, the program's legal text, the connection
  // in the user's language; the simulated drive has its disc file for a node, no kernel driver, and the
  // address the General page shows.
  EXPECT_EQ(field(1, IDS_REC_MODULE), program);
  EXPECT_TRUE(std::regex_match(field(1, IDS_REC_VERSION), std::regex("[0-9]+\\.[0-9]+\\.[0-9]+")))
      << field(1, IDS_REC_VERSION);
  EXPECT_NE(field(1, IDS_REC_COPYRIGHT).find("Copyright"), std::string::npos) << field(1, IDS_REC_COPYRIGHT);
  EXPECT_EQ(field(1, IDS_REC_DESCRIPTION), "Tessaro");
  EXPECT_EQ(field(1, IDS_REC_CONNECTION), "Simuliert");
  EXPECT_EQ(field(1, IDS_REC_DEVICE_NODE), aspi::DevicePathOf(device->host, device->target, device->lun));
  EXPECT_NE(field(1, IDS_REC_DEVICE_NODE), "unbekannt");
  EXPECT_EQ(field(1, IDS_REC_KERNEL_DRIVER), "unbekannt");
  EXPECT_EQ(field(1, IDS_REC_SCSI_ADDRESS), "0:0:1:0");
  EXPECT_EQ(field(3, IDS_REC_WRITE_SPEEDS), "4x 16x (2x DVD) 24x (3x DVD) 48x (6x DVD)");  // it writes DVD
  EXPECT_EQ(field(3, IDS_REC_BUFFER), "2048 KB");
  EXPECT_EQ(field(3, IDS_REC_SERIAL), "1");
  auto* caps = sheet->GetPage(2)->findChild<QListWidget*>("CapabilityList");
  ASSERT_NE(caps, nullptr);
  ASSERT_EQ(caps->count(), 29);
  EXPECT_EQ(caps->item(4)->text().toStdString(), "Track-at-once schreiben");
  EXPECT_EQ(caps->item(4)->checkState(), Qt::Checked);
  EXPECT_FALSE(caps->item(4)->flags() & Qt::ItemIsUserCheckable) << "the marks are read-only";
}

// The Driver page names every row by its own text in every language; none reads as a dialog's caption.
TEST_F(RecorderPageTest, DriverPageRowsCarryTheirOwnNames) {
  _q9recengdevice* device = FindRecorder(0x0100);
  ASSERT_NE(device, nullptr);
  const struct {
    const char* language;
    const char* scsiAddress;
  } cases[] = {{"en", "SCSI address:"}, {"de", "SCSI-Adresse:"}, {"fr", "Adresse SCSI :"},
               {"it", "Indirizzo SCSI:"}, {"es", "Dirección SCSI:"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    SetResourceLanguage(c.language);
    std::unique_ptr<TPropertySheet> sheet(BuildRecorderInfoSheet(device, nullptr));
    QWidget* page = sheet->GetPage(1);
    auto* form = qobject_cast<QFormLayout*>(page->layout());
    ASSERT_NE(form, nullptr);
    auto* field = page->findChild<QLabel*>(QString::number(IDS_REC_SCSI_ADDRESS));
    ASSERT_NE(field, nullptr);
    auto* label = qobject_cast<QLabel*>(form->labelForField(field));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().toStdString(), c.scsiAddress);
    for (int row = 0; row < form->rowCount(); ++row) {
      if (auto* name = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget())) {
        EXPECT_NE(name->text().toStdString(), LoadResString(IDS_AS_CAPTION)) << "row " << row;
      }
    }
  }
  SetResourceLanguage("en");
}

// Info... with a drive that takes ten seconds a command: the sheet shows at once, saying that the drive
// is being asked, the window answers meanwhile, and the drive's answer fills the sheet.
TEST_F(RecorderPageTest, InfoWithASlowDriveShowsTheSheetAtOnce) {
  const std::string dir = testsupport::MakeTempDir("slowinfo");
  std::string error;
  ASSERT_TRUE(simrec::DiscFile::Create(dir + "/disc", simrec::MakeBlankDisc(simrec::Medium::kCdR), error));
  auto recorder = std::make_shared<simrec::SimRecorder>();
  ASSERT_TRUE(recorder->Load(dir + "/disc", error)) << error;
  aspi::SetBuses({aspi::MakeSimulatedBus({recorder})});
  ForgetRecorderList();
  ASSERT_TRUE(RefreshRecorderList(TRUE));
  PropRecorder page;
  page.show();
  ASSERT_TRUE(page.InfoButton()->isEnabled());
  recorder->SetAnswerDelay(std::chrono::seconds(10));
  QString saidAtOnce, speedsAtOnce;
  int ticks = 0;
  bool answered = false;
  QTimer clock;
  clock.setInterval(50);
  QObject::connect(&clock, &QTimer::timeout, [&] {
    auto* sheet = qobject_cast<TPropertySheet*>(QApplication::activeModalWidget());
    if (!sheet) return;
    if (++ticks == 1) {
      saidAtOnce = sheet->GetPage(0)->findChild<QLabel*>(QString::number(IDS_REC_VENDOR))->text();
    }
    if (ticks == 5) recorder->SetAnswerDelay(std::chrono::milliseconds(0));
    if (ticks > 5 && RecorderInfoAnswered(sheet)) {
      answered = sheet->GetPage(0)->findChild<QLabel*>(QString::number(IDS_REC_VENDOR))->text() == "VARNU";
      sheet->reject();
    }
  });
  clock.start();
  QTimer::singleShot(0, [&] { page.InfoButton()->click(); });
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks > 5 && !QApplication::activeModalWidget(); }, 120000));
  EXPECT_EQ(saidAtOnce.toStdString(), "retrieving information") << "the sheet waited for the drive";
  EXPECT_TRUE(answered);
  recorder->SetAnswerDelay(std::chrono::milliseconds(0));
  DriveWorker::WaitForDroppedWorkers();
}

}  // namespace
