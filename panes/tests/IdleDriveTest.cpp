// An idle program sends its recorder nothing: the main window's idle updates answer whether the recorder
// can erase from what it answered once, and the drive is asked again only after a disc change.
#include <gtest/gtest.h>

#include <QTest>
#include <atomic>
#include <memory>

#include "AppSettings.h"
#include "CTessaroView.h"
#include "CommandRouter.h"
#include "DiscCommands.h"
#include "DiscInRecorderDlg.h"
#include "DocumentHostQt.h"
#include "DocumentWriteCommands.h"
#include "HeldRecorder.h"
#include "KeptAppSettings.h"
#include "MainFrame.h"
#include "ProjectWindow.h"
#include "RecorderList.h"
#include "ResStrings.h"
#include "TessaroDoc.h"

namespace {

// A simulated recorder's bus that counts the commands it is sent.
class CountingBus : public aspi::ScsiBus {
 public:
  explicit CountingBus(std::shared_ptr<aspi::ScsiBus> bus) : bus_(std::move(bus)) {}
  std::string Identifier() const override { return bus_->Identifier(); }
  bool HasTarget(BYTE target, BYTE lun) const override { return bus_->HasTarget(target, lun); }
  std::string DevicePath(BYTE target, BYTE lun) const override { return bus_->DevicePath(target, lun); }
  aspi::ExecOutcome Execute(BYTE target, BYTE lun, aspi::Direction dir, const BYTE* cdb, int cdbLength, BYTE* data,
                            DWORD length, DWORD timeoutMs) override {
    ++sent;
    return bus_->Execute(target, lun, dir, cdb, cdbLength, data, length, timeoutMs);
  }
  std::atomic<int> sent{0};

 private:
  std::shared_ptr<aspi::ScsiBus> bus_;
};

TEST(IdleProgram, SendsTheRecorderNothing) {
  KeptAppSettings keptSettings;  // the recorder chosen here is not chosen for the tests after it
  SetResourceLanguage("en");
  std::string disc;
  auto recorder = MakeHeldRecorder(simrec::Medium::kCdRw, disc);
  ASSERT_TRUE(recorder);
  auto bus = std::make_shared<CountingBus>(aspi::MakeSimulatedBus({recorder}));
  aspi::SetBuses({bus});
  ForgetRecorderList();
  CAppSettings& s = GetAppSettings();
  s.m_recorderIds = {0};
  s.m_recorderCount = 1;
  ASSERT_TRUE(RefreshRecorderList(TRUE));
  RegisterDiscCommandServices();
  RegisterDiscInRecorderDialog();
  CDocumentHostQt host;
  CTessaroDoc::SetHost(&host);
  RegisterProjectWindow();
  {
    CTessaroDoc doc;
    RegisterDocumentWriteCommands(doc);  // Erase among them: its toolbar button asks whether it can
    CMainFrame frame;
    frame.show();
    // The toolbar's first updates ask the recorder once: its Erase button comes on with the answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return GetCommandRouter().Update(ID_ERASE_DISC).enabled; }, 30000));
    WaitForFirstRecorderAnswer();
    const int asked = bus->sent;
    // Idle: the window's updates run twice a second; three seconds of them are the stimulus here.
    QTest::qWait(3000);
    WaitForFirstRecorderAnswer();
    EXPECT_EQ(bus->sent, asked) << "the idle window asked the drive again";
  }
  GetCommandRouter().Clear();
  CTessaroDoc::SetHost(nullptr);
  CTessaroView::SetPaneMaker(nullptr);
  SetDiscInRecorderRunner({});
  DeselectRecorder();
  ForgetRecorderList();
  aspi::SetBuses({});
}

}  // namespace
