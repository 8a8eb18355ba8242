// The second half of the first disc: the Record pane writes the project onto the simulated CD-R (a test
// write first, the disc finalized, the track file kept beside the project), Disc Info shows the disc and
// Verify compares it with the project.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>

#include "CRecordDlg.h"
#include "CVerifyDlg.h"
#include "DialogAnswer.h"
#include "DiscInRecorderDlg.h"
#include "Driver.h"
#include "Tour.h"
#include "WriteImagesDlg.h"

namespace tour {
namespace {

// Write Image Files: keep the track files, in folder (taken as the field is left); a dialog that does not
// close on OK is written into stuck and cancelled.
ModalHandler KeepTrackFiles(QString folder, std::shared_ptr<bool> seen, std::shared_ptr<QStringList> stuck) {
  return [folder, seen, stuck](QWidget* modal) {
    auto* dialog = dynamic_cast<CWriteImagesDlg*>(modal);
    if (!dialog) return false;
    *seen = true;
    SetChecked(true, dialog->KeepBox());
    QAbstractButton* ok = AcceptButton(dialog);
    QLineEdit* field = dialog->FolderEdit();
    const QString failure =
        !ok ? "Write Image Files has no OK button"
            : GiveAnswer(dialog, {field, [folder] { return folder; }, ok,
                                  [field] { return !field->isModified(); }, true});
    if (!failure.isEmpty()) {
      *stuck << failure;
      if (!PressButton(dialog, "Cancel")) QTest::keyClick(dialog, Qt::Key_Escape);
    }
    return true;
  };
}

}  // namespace

CRecordDlg* Tour::RecordPane() const {
  for (CRecordDlg* pane : window->findChildren<CRecordDlg*>())
    if (pane->isVisible()) {
      WaitFor([pane] { return !pane->AwaitsRecorder(); }, 30000);  // its speeds come from the drive's worker
      return pane;
    }
  return nullptr;
}

void Tour::RecordCd() {
  KeyOnWindow(Qt::Key_R, Qt::ControlModifier);  // View > Project > Record
  CRecordDlg* pane = nullptr;
  if (!WaitFor([&] { return (pane = RecordPane()) != nullptr; }, 5000)) {
    Report("record-cd", false, "the record pane did not come up");
    return;
  }
  const QString recorder = pane->RecorderText()->text();
  // A test write first, then the write; the disc finalized; every track cached as a file, and kept.
  SetChecked(true, pane->TestRadio(RC_SIMULATE_THEN_WRITE - RC_SIMULATE_ONLY));
  for (int r = 0; r < 3; ++r)
    if (QString text = pane->FinalizeRadio(r)->text().remove('&'); text.startsWith("Finalize") || text.startsWith("Close disc"))
      SetChecked(true, pane->FinalizeRadio(r));
  SetChecked(true, qobject_cast<QAbstractButton*>(pane->Control(RC_CACHE)));
  // 16x, so the write takes long enough to be watched (the simulated recorder streams at the set speed).
  QComboBox* speed = pane->SpeedCombo();
  if (const int wanted = speed->findText("16x"); wanted >= 0) {
    speed->setFocus();
    for (int i = 0; i < speed->count() && speed->currentIndex() != wanted; ++i)
      QTest::keyClick(speed, speed->currentIndex() < wanted ? Qt::Key_Down : Qt::Key_Up);
  }
  Pause(200);
  ShootSettled(PicturePath("record-pane"));

  auto images = std::make_shared<bool>(false);
  auto progress = std::make_shared<bool>(false);
  auto closing = std::make_shared<QString>();
  const QString progressPicture = PicturePath("record-cd-progress");
  pilot.Set({KeepTrackFiles(QString::fromStdString(setup.out), images, stuck),
             WatchProgress(progress, [this, progressPicture] { Shoot(window, progressPicture); }),
             Answer("Write process", "OK", closing)});
  auto* record = qobject_cast<QAbstractButton*>(pane->Control(RC_RECORD));
  const bool enabled = record && record->isEnabled();
  if (enabled) QTest::mouseClick(record, Qt::LeftButton);
  const bool closed = enabled &&
                      WaitFor([&] { return (!closing->isEmpty() || !stuck->isEmpty()) && !TopModal(); }, 60000) &&
                      stuck->isEmpty();
  const bool kept = QFile::exists(Out("TRACK01.ISO"));
  Report("record-cd", closed && closing->contains("successfully") && kept && pilot.Unexpected().isEmpty(),
         !enabled ? "the Record button is disabled"
         : !closed ? "the write did not end"
         : !kept ? QString("TRACK01.ISO was not kept (Write Image Files %1, cache %2): ").arg(*images ? "shown" : "not shown").arg(qobject_cast<QAbstractButton*>(pane->Control(RC_CACHE))->isChecked()) + *closing
                 : recorder + ": " + closing->section('|', -1).trimmed(),
         false);
}

void Tour::DiscInfo() {
  auto shown = std::make_shared<QString>();
  const QString picture = PicturePath("disc-info");
  pilot.Set({[shown, picture, this](QWidget* modal) {
    auto* dialog = dynamic_cast<CDiscInRecorderDlg*>(modal);
    if (!dialog) return false;
    // The tray came out after the write: pushed in again, as a person does to look at the disc.
    if (dialog->TrayText()->text().contains("out") && dialog->LoadEjectButton()->isEnabled())
      QTest::mouseClick(dialog->LoadEjectButton(), Qt::LeftButton);
    WaitFor([dialog] { return dialog->Disc() != nullptr; }, 5000);
    Pause(300);
    *shown = WindowText(dialog);
    ShootSettled(picture);
    if (!PressButton(dialog, "Close") && !PressButton(dialog, "OK") && !PressButton(dialog, "Cancel"))
      QTest::keyClick(dialog, Qt::Key_Escape);
    return true;
  }});
  const bool chosen = ChooseMenuItem(window, kRecordMenu, kDiscInfo);
  const bool seen = chosen && WaitFor([shown] { return !shown->isEmpty() && !TopModal(); }, 20000);
  Report("disc-info", seen && pilot.Unexpected().isEmpty(),
         !chosen ? "Record > Disc Info not in the menu or disabled" : !seen ? "no disc information" : *shown, false);
}

void Tour::Verify() {
  // The recorded disc, as the system mounts it: exported from the simulated recorder and unpacked where
  // the tour's mount table says the optical drive is mounted.
  const QString exported = Out("cdr-export"), mounted = QString::fromStdString(setup.cdrom);
  QDir(mounted).removeRecursively();
  QDir().mkpath(mounted);
  const QString simdrive = QCoreApplication::applicationDirPath() + "/simdrive";
  const auto run = [](const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  };
  const bool unpacked = run(simdrive, {"export", Out("cdr.disc"), exported}) &&
                        run("osirrox", {"-indev", exported + "-01.iso", "-extract", "/", mounted});
  if (!unpacked) {
    Report("verify", false, "the recorded disc could not be unpacked for the drive (simdrive export, osirrox)");
    return;
  }
  auto closing = std::make_shared<QString>();
  auto differences = std::make_shared<QString>();
  auto offered = std::make_shared<bool>(false);
  pilot.Set({[offered, mounted](QWidget* modal) {
               auto* dialog = dynamic_cast<CVerifyDlg*>(modal);
               if (!dialog) return false;
               const int drive = dialog->DriveBox()->findText(mounted);
               *offered = drive >= 0;
               if (drive >= 0) dialog->DriveBox()->setCurrentIndex(drive);
               if (!PressButton(dialog, "OK")) QTest::keyClick(dialog, Qt::Key_Return);
               return true;
             },
             // The disc is in the drive; its label is not readable through the tour's stand-in mount.
             Answer("Please insert the disc", "Ignore"),
             WatchProgress(), Answer("Verify reported no errors", "OK", closing),
             Answer("view the verify log", "No", differences)});
  const bool chosen = ChooseMenuItem(window, kRecordMenu, kVerify);
  const bool closed = chosen && WaitFor([=] { return (!closing->isEmpty() || !differences->isEmpty()) && !TopModal(); }, 30000);
  Report("verify", closed && *offered && differences->isEmpty() && pilot.Unexpected().isEmpty(),
         !chosen ? "Record > Verify not in the menu or disabled"
         : !*offered ? "the drive was not offered"
         : !closed ? "verify did not end"
         : !differences->isEmpty() ? "the disc differs from the project"
                   : closing->section('|', -1).trimmed());
}

}  // namespace tour
