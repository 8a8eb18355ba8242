// Disc and track properties of a disc image, opened through the disc image job as the project window does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest/QTest>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "../../tests/ImageTestUtil.h"
#include "CDJobFullImage.h"
#include "DriveWorker.h"
#include "EmulatorButton.h"
#include "EmulatorControl.h"
#include "ImagePropertiesDlg.h"
#include "ImageTrackPropertiesDlg.h"
#include "MessageService.h"
#include "HeldDriveBus.h"
#include "ScsiBus.h"
#include "aspi.h"
#include <QPushButton>
#include "ImageDialogs.h"
#include "ImageFileFormat.h"

using namespace imgtest;

namespace {

// Tracks 1 and 4 (no 2 or 3; the image counts up to its last track number), CD-Text titles and a catalog number.
std::string MakeImage(const std::string& dir) {
  const std::string path = dir + "/disc.q9d";
  CImageFile image;
  EXPECT_TRUE(image.Create(path.c_str(), "9876543210123"));
  ZEB_TRACKINFO a = Track(TM_CDDA, 7, 4), d = Track(TM_CDROM, 0, 3);
  EXPECT_TRUE(image.AddTrack(&a, 1));
  EXPECT_TRUE(image.AddTrack(&d, 4));
  EXPECT_TRUE(image.WriteSectors(1, 0, Pattern(4 * 2352, 1).data(), 4 * 2352));
  EXPECT_TRUE(image.WriteSectors(4, 0, Pattern(3 * 2048, 4).data(), 3 * 2048));
  const auto leadIn = LeadInData({"Disc", "One", "", "", "Four"});
  int blocks = int(leadIn.size() / 96);
  EXPECT_TRUE(image.BeginLeadIn(10, 1, &blocks, TRUE));
  EXPECT_TRUE(image.LeadInIO(0, const_cast<uint8_t*>(leadIn.data()), DWORD(leadIn.size()), TRUE));
  EXPECT_TRUE(image.EndLeadIn());
  EXPECT_TRUE(image.Finish());
  return path;
}

// The lines of the modal dialog the call opens, closed with Enter.
QStringList LinesShown(const std::function<int()>& open, int* result) {
  RegisterImageDialogsStep();
  QStringList lines;
  QTimer::singleShot(0, [&] {
    QWidget* dlg = QApplication::activeModalWidget();
    if (!dlg) return;
    for (QLabel* label : dlg->findChildren<QLabel*>()) lines << label->text();
    QTest::keyClick(dlg, Qt::Key_Return);
  });
  *result = open();
  return lines;
}

}  // namespace

TEST(ImagePropertiesDlg, DiscAndTrackPropertiesShowWhatTheImageHolds) {
  const std::string dir = testsupport::MakeTempDir();
  CCDJobFullImage job;
  ASSERT_TRUE(job.Load(MakeImage(dir).c_str(), 0));
  int result = 0;
  const QStringList disc = LinesShown([&] { return job.DiscPropertiesDialog(0); }, &result);
  EXPECT_EQ(result, IDOK);
  for (const char* line : {"4 Track(s)", "Description: Disc", "UPC/EAN: 9876543210123", "CD Type: "})
    EXPECT_TRUE(disc.contains(line)) << line << " in " << disc.join('|').toStdString();

  // Record 0 is the lead-in; record 2 is the image's track 4 (the track list asks for the records first).
  ASSERT_EQ(job.GetTracks(nullptr, 1), 3);
  const QStringList track = LinesShown([&] { return job.ShowPropertiesDialog(nullptr, 2); }, &result);
  EXPECT_EQ(result, IDOK);
  for (const char* line : {"Track 4:", "Mode: CD-ROM", "Data format: 2048 - Mode 1 or Mode 2 Form 1 Data only",
                           "Description: Four", "Block size: 2048 (sub channel 0)", "Index points: 0"})
    EXPECT_TRUE(track.contains(line)) << line << " in " << track.join('|').toStdString();
  EXPECT_TRUE(track.filter(QRegularExpression("^Length: \\(.*\\) 3 Blocks$")).size() == 1)
      << track.join('|').toStdString();

  // A record the job does not have opens nothing.
  EXPECT_EQ(job.ShowPropertiesDialog(nullptr, 9), 0);
  EXPECT_EQ(job.ShowPropertiesDialog(nullptr, -1), 0);
}

// Without the emulator its button stays out of sight, and loading says that it is not there.
TEST(ImagePropertiesDlg, EmulatorButtonOnlyWithTheEmulator) {
  aspi::SetBuses({});
  ForgetEmulatorSearch();
  const std::string dir = testsupport::MakeTempDir();
  CImageFile image;
  const std::string path = MakeImage(dir);
  ASSERT_TRUE(image.Open(path.c_str()));
  CImagePropertiesDlg disc(image);
  CImageTrackPropertiesDlg track(image, 1);
  for (QDialog* dlg : {static_cast<QDialog*>(&disc), static_cast<QDialog*>(&track)}) {
    auto* button = dlg->findChild<QPushButton*>("emulator");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isHidden());
  }
  ScopedScriptedMessages messages;
  EXPECT_FALSE(LoadDiscImageIntoEmulator(path));
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "Varnu CD-ROM Emulator not loaded");
  ForgetEmulatorSearch();
}

// The dialog opens at once while a worker's command to a drive is under way, and the emulator's button
// shows when the search, which asks every drive, found it.
TEST(ImagePropertiesDlg, OpensWhileAWorkersCommandHoldsTheDrives) {
  auto held = std::make_shared<HeldDriveBus>();
  aspi::SetBuses({held, aspi::MakeSimulatedEmulatorBus()});
  std::string detail;
  OpenScsiTransports(&detail);
  ForgetEmulatorSearch();
  const std::string dir = testsupport::MakeTempDir();
  CImageFile image;
  ASSERT_TRUE(image.Open(MakeImage(dir).c_str()));
  std::thread worker([] {
    SCSI_REQUEST request{};
    request.cdbLength = 6;
    request.timeout = 60000;
    HvlSendCommand(0, 0, &request);
  });
  {
    std::unique_lock<std::mutex> lock(held->mutex);
    held->changed.wait(lock, [&] { return held->entered; });
  }
  const auto start = std::chrono::steady_clock::now();
  auto disc = std::make_unique<CImagePropertiesDlg>(image);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  held->Release();
  worker.join();
  EXPECT_LT(took, 10.0) << "the dialog waited for the worker's command";
  auto* button = disc->findChild<QPushButton*>("emulator");
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !button->isHidden(); }, 30000)) << "the emulator was found";
  disc.reset();
  DriveWorker::WaitForDroppedWorkers();
  ForgetEmulatorSearch();
  CloseScsiTransports();
  aspi::SetBuses({});
}
