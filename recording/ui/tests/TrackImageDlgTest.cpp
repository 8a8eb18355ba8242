// Track image file properties, opened through the job as the project window does: the block limits, the
// format rules, OK and Cancel, a read-only track.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>

#include "../../tests/ImageTestUtil.h"
#include "CDJobRAW.h"
#include "ImageDialogs.h"
#include "MessageService.h"
#include "TessaroDoc.h"
#include "TrackImageDlg.h"

using namespace imgtest;

namespace {

// Opens the job's Properties, runs act on the dialog, then presses Enter (OK) or Escape (Cancel).
int RunProperties(CCDJobRAW& job, const std::function<void(CTrackImageDlg&)>& act, bool ok) {
  RegisterImageDialogsStep();
  bool reached = false;
  // The call that shows the dialog returns only after it closes, so the work on it is queued
  // first. The zero-delay timer then fires from the dialog's own event loop, when the dialog is
  // the active modal widget.
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<CTrackImageDlg*>(QApplication::activeModalWidget());
    if (!dlg) return;
    reached = true;
    act(*dlg);
    if (ok) {
      dlg->BlockCount()->setFocus();
      QTest::keyClick(dlg->BlockCount(), Qt::Key_Return);
    } else {
      QTest::keyClick(dlg, Qt::Key_Escape);
    }
    // A refused OK keeps the dialog; the test ends it after looking.
    if (dlg->isVisible()) dlg->reject();
  });
  const int result = job.ShowPropertiesDialog(nullptr, 0);
  // Without this check, a dialog that never opened would skip the expectations inside act
  // unnoticed.
  EXPECT_TRUE(reached);
  return result;
}

// Works by key events, so the spin box applies its own limits as a user would meet them. The old
// text is selected first and thus replaced, not added to.
void TypeInto(QSpinBox* spin, const char* text) {
  spin->setFocus();
  spin->selectAll();
  QTest::keyClicks(spin, text);
}

// Home reaches the first entry with one key. Any other entry is approached by arrow keys, so the
// entries between are chosen on the way. The limit of ten steps ends the loop when the dialog
// keeps putting the old entry back.
void Choose(QComboBox* combo, int index) {
  combo->setFocus();
  if (index == 0) {
    QTest::keyClick(combo, Qt::Key_Home);
    return;
  }
  for (int step = 0; step < 10 && combo->currentIndex() != index; ++step)
    QTest::keyClick(combo, combo->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
}

// One audio block is 2352 bytes, so 1000 blocks make a file of 2352000 bytes. The file name is
// fixed: a second call with the same folder writes over the first file.
std::string AudioFile(const std::string& dir, DWORD blocks) {
  const std::string path = dir + "/audio.bin";
  EXPECT_TRUE(testsupport::WriteFile(path, std::string(size_t(blocks) * 2352, '\x05')));
  return path;
}

}  // namespace

TEST(TrackImageDlg, StartLimitsTheCountAndOkStoresItCancelDoesNot) {
  const std::string dir = testsupport::MakeTempDir();
  ScopedScriptedMessages messages;
  CCDJobRAW job;
  job.TakeDroppedFile(AudioFile(dir, 1000), 0);
  ASSERT_EQ(job.GetBlockCount(), 1000u);
  ASSERT_EQ(job.GetRecord().wTrackMode, TM_CDDA);

  // Run twice, first cancelled and then accepted. Its first expectations hold the second time only
  // if the cancelled run left the job as it was.
  const auto startAt900 = [](CTrackImageDlg& dlg) {
    EXPECT_EQ(dlg.FileBlocks(), 1000u);
    // The highest start still leaves one block to write: 1000 - 1 = 999.
    EXPECT_EQ(dlg.StartBlock()->maximum(), 999);
    EXPECT_EQ(dlg.BlockCount()->value(), 1000);
    TypeInto(dlg.StartBlock(), "900");
    EXPECT_EQ(dlg.StartBlock()->value(), 900);
    // Moving the start cuts the count to what is left of the file, 1000 - 900 = 100, as value and
    // as upper limit.
    EXPECT_EQ(dlg.BlockCount()->value(), 100);
    EXPECT_EQ(dlg.BlockCount()->maximum(), 100);
    TypeInto(dlg.BlockCount(), "40");
  };
  EXPECT_EQ(RunProperties(job, startAt900, false), IDCANCEL);
  EXPECT_EQ(job.GetStartBlock(), 0u);
  EXPECT_EQ(job.GetBlockCount(), 1000u);

  EXPECT_EQ(RunProperties(job, startAt900, true), IDOK);
  EXPECT_EQ(job.GetStartBlock(), 900u);
  EXPECT_EQ(job.GetBlockCount(), 40u);
  // The track record's length must follow the chosen count of 40, not the file's 1000 blocks or
  // the 100 after the start.
  EXPECT_EQ(job.GetRecord().dwLength, 40u);
  EXPECT_TRUE(messages.Shown().empty());
}

TEST(TrackImageDlg, TrackAndFileFormatsFollowEachOther) {
  const std::string dir = testsupport::MakeTempDir();
  const std::string iso = dir + "/data.iso";
  std::string volume(2048 * 20, '\0');
  // Sector 16 begins at byte 32768. The literal is split after \x01 because C, D and the digits
  // are hex digits too and would be read into the escape. The length 6 covers the type byte and
  // the five letters.
  volume.replace(16 * 2048, 6, std::string("\x01" "CD001", 6));  // an ISO 9660 volume descriptor
  ASSERT_TRUE(testsupport::WriteFile(iso, volume));
  ScopedScriptedMessages messages;
  CCDJobRAW job;
  job.TakeDroppedFile(iso, 0);
  ASSERT_EQ(job.GetRecord().wTrackMode, TM_CDROM);
  ASSERT_EQ(job.GetRecord().wDataMode, 0);
  EXPECT_EQ(RunProperties(job, [&](CTrackImageDlg& dlg) {
    // CD-DA with 2048-byte data switches to 2352-byte audio, LSB first, and measures the file anew.
    Choose(dlg.TrackFormat(), TM_CDDA);
    EXPECT_EQ(dlg.FileFormat()->currentText().toStdString(), "2352 - Audio data, LSB first");
    EXPECT_EQ(dlg.FileBlocks(), 18u);  // 40960 bytes in 2352-byte blocks, rounded up
    EXPECT_TRUE(messages.Shown().empty());
    // Data sectors on a CD-DA track are refused and the audio format comes back.
    Choose(dlg.FileFormat(), 0);
    // ASSERT leaves only this lambda when it fails; RunProperties still goes on to close the
    // dialog. Exactly one message is expected, which holds because Choose presses Home once for
    // entry 0 and does not try again after the refusal.
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].text, "The selected data format is not valid for the current track format.");
    // Entry 7 is the LSB first audio format that the switch to CD-DA had selected above.
    EXPECT_EQ(dlg.FileFormat()->currentIndex(), 7);
  }, true), IDOK);
  // The file decides what the track is: an ISO image's 2048-byte sectors are no CD audio, whatever was chosen.
  EXPECT_EQ(job.GetRecord().wTrackMode, TM_CDROM);
  EXPECT_EQ(job.GetRecord().wDataMode, 0);
  // The count is measured in the file's own sectors again, 40960 / 2048 = 20, and not the 18 audio
  // blocks the dialog showed.
  EXPECT_EQ(job.GetBlockCount(), 20u);
  // Bytes without a header keep the kind the user chose: raw sound in a file of 2048-byte sectors.
  const std::string raw = dir + "/sound.iso";
  // Ten sectors of one repeated byte hold no volume descriptor at sector 16, the file being
  // shorter than that, so nothing in it contradicts the choice of CD-DA.
  ASSERT_TRUE(testsupport::WriteFile(raw, std::string(2048 * 10, '\x21')));
  CCDJobRAW sound;
  sound.TakeDroppedFile(raw, 0);
  ASSERT_EQ(sound.GetRecord().wTrackMode, TM_CDROM);
  EXPECT_EQ(RunProperties(sound, [&](CTrackImageDlg& dlg) { Choose(dlg.TrackFormat(), TM_CDDA); }, true), IDOK);
  EXPECT_EQ(sound.GetRecord().wTrackMode, TM_CDDA);
  EXPECT_EQ(sound.GetRecord().wDataMode, 7);
}

// A new track after a CD-DA track opens on CD-DA, with nothing said before the user chose anything.
TEST(TrackImageDlg, NewTrackAfterAudioOpensOnAudioQuietly) {
  const std::string dir = testsupport::MakeTempDir();
  ScopedScriptedMessages messages;
  CTessaroDoc doc;
  auto* first = new CCDJobRAW;
  auto* fresh = new CCDJobRAW;
  doc.Jobs() = {first, fresh};
  first->TakeDroppedFile(AudioFile(dir, 4), 0);
  ZEB_TRACKINFO* table = nullptr;
  ASSERT_EQ(doc.GetTracks(&table, TRUE, 0), 2);
  // Whatever was said while the tracks were set up is dropped, so that the counts below are the
  // dialog's alone.
  messages.Clear();
  // Counted inside the dialog, before any key is pressed. The -1 cannot pass for "no message" if
  // the lambda never ran.
  int shownBefore = -1;
  EXPECT_EQ(RunProperties(*fresh, [&](CTrackImageDlg& dlg) {
    shownBefore = int(messages.Shown().size());
    EXPECT_EQ(dlg.TrackFormat()->currentIndex(), TM_CDDA);
  }, false), IDCANCEL);
  EXPECT_EQ(shownBefore, 0);
  EXPECT_TRUE(messages.Shown().empty());
}

// The first track's mode limits what the second may be. A refused mode must leave the dialog
// usable, with the old mode selected, so that OK still succeeds.
TEST(TrackImageDlg, TrackModeNotAllowedAtItsPositionIsRefused) {
  const std::string dir = testsupport::MakeTempDir();
  const std::string audio = AudioFile(dir, 4);
  ScopedScriptedMessages messages;
  CTessaroDoc doc;
  auto* first = new CCDJobRAW;
  auto* second = new CCDJobRAW;
  doc.Jobs() = {first, second};
  first->TakeDroppedFile(audio, 0);
  second->TakeDroppedFile(audio, 0);
  ZEB_TRACKINFO* table = nullptr;
  ASSERT_EQ(doc.GetTracks(&table, TRUE, 0), 2);
  messages.Clear();
  // After a CD-DA track in the same session only CD-DA may follow.
  EXPECT_EQ(RunProperties(*second, [&](CTrackImageDlg& dlg) {
    dlg.TrackFormat()->setFocus();
    // One key press instead of Choose, which would press again after the refusal and bring up the
    // message several times.
    QTest::keyClick(dlg.TrackFormat(), Qt::Key_Down);  // CD-ROM Mode 1
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].text, "The selected track mode is not valid at this track position.");
    EXPECT_EQ(dlg.TrackFormat()->currentIndex(), TM_CDDA);
  }, true), IDOK);
  EXPECT_EQ(second->GetRecord().wTrackMode, TM_CDDA);
}

TEST(TrackImageDlg, FileThatCannotBeReadIsRefusedAndNothingIsLost) {
  const std::string dir = testsupport::MakeTempDir();
  const std::string audio = AudioFile(dir, 10);
  ScopedScriptedMessages messages;
  CCDJobRAW job;
  job.TakeDroppedFile(audio, 0);
  EXPECT_EQ(RunProperties(job, [&](CTrackImageDlg& dlg) {
    dlg.FileField()->setFocus();
    dlg.FileField()->selectAll();
    // The name is typed without leaving the field, so the start and format fields must be disabled
    // by the typing itself.
    QTest::keyClicks(dlg.FileField(), (dir + "/missing.bin").c_str());
    EXPECT_FALSE(dlg.StartBlock()->isEnabled());
    EXPECT_FALSE(dlg.FileFormat()->isEnabled());
  }, true), IDCANCEL);
  // OK was refused with this message and the dialog stayed open. The IDCANCEL above comes from
  // RunProperties rejecting it afterwards.
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "Error opening file: " + dir + "/missing.bin");
  EXPECT_EQ(job.GetPath(), audio);
  EXPECT_EQ(job.GetBlockCount(), 10u);
}

TEST(TrackImageDlg, ReadOnlyTrackShowsItsValuesButChangesNothing) {
  const std::string dir = testsupport::MakeTempDir();
  const std::string audio = AudioFile(dir, 50);
  const std::string project = dir + "/p.cpj";
  ASSERT_TRUE(testsupport::WriteFile(project, "[Tessaro Project]\r\n"));
  ZEB_TRACKINFO t = Track(TM_CDDA, 7, 20);
  // The section describes part of the file only: 20 blocks from block 5 of a file of 50. Values
  // measured anew from the file would therefore show up as 0 and 50.
  ASSERT_TRUE(WriteRawSection(0x10, project.c_str(), audio.c_str(), 5, 20, &t, TRUE, DWORD(-1)));
  ScopedScriptedMessages messages;
  CCDJobRAW job;
  ASSERT_TRUE(job.Load(project.c_str(), 0x10));
  EXPECT_EQ(RunProperties(job, [&](CTrackImageDlg& dlg) {
    EXPECT_TRUE(dlg.FileField()->isReadOnly());
    // The file field is missing here because it stays enabled and is only read-only, as checked
    // above.
    for (QWidget* w : {static_cast<QWidget*>(dlg.SelectButton()), static_cast<QWidget*>(dlg.FileFormat()),
                       static_cast<QWidget*>(dlg.TrackFormat()), static_cast<QWidget*>(dlg.StartBlock()),
                       static_cast<QWidget*>(dlg.BlockCount())})
      EXPECT_FALSE(w->isEnabled());
    EXPECT_EQ(dlg.StartBlock()->value(), 5);
    EXPECT_EQ(dlg.BlockCount()->value(), 20);
    QTest::keyClicks(dlg.FileField(), "x");
    EXPECT_EQ(dlg.FileField()->text().toStdString(), audio);
  }, true), IDOK);
  // OK is accepted on a read-only track, yet path, start and count must be those loaded from the
  // project.
  EXPECT_EQ(job.GetPath(), audio);
  EXPECT_EQ(job.GetStartBlock(), 5u);
  EXPECT_EQ(job.GetBlockCount(), 20u);
}

TEST(TrackImageDlg, LeavingTheFileFieldProbesTheNewFile) {
  const std::string dir = testsupport::MakeTempDir();
  const std::string audio = AudioFile(dir, 10), iso = dir + "/data.iso";
  // 61440 zero bytes: 30 sectors of 2048, without a volume descriptor.
  ASSERT_TRUE(testsupport::WriteFile(iso, std::string(2048 * 30, '\0')));
  ScopedScriptedMessages messages;
  CCDJobRAW job;
  job.TakeDroppedFile(audio, 0);
  EXPECT_EQ(RunProperties(job, [&](CTrackImageDlg& dlg) {
    dlg.activateWindow();
    // Keyboard focus moves between fields only in an active window. Without this wait the Tab
    // below might not count as leaving the field.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    dlg.FileField()->setFocus();
    dlg.FileField()->selectAll();
    QTest::keyClicks(dlg.FileField(), iso.c_str());
    QTest::keyClick(dlg.FileField(), Qt::Key_Tab);  // leaving the field
    // Leaving the field must replace all that came from the audio file: track format, file format
    // and the count, from 10 audio blocks to 30 data sectors.
    EXPECT_EQ(dlg.TrackFormat()->currentIndex(), TM_CDROM);
    EXPECT_EQ(dlg.FileFormat()->currentIndex(), 0);
    EXPECT_EQ(dlg.BlockCount()->value(), 30);
  }, true), IDOK);
  EXPECT_EQ(job.GetPath(), iso);
  EXPECT_EQ(job.GetRecord().wTrackMode, TM_CDROM);
  EXPECT_EQ(job.GetBlockCount(), 30u);
  EXPECT_TRUE(messages.Shown().empty());
}
