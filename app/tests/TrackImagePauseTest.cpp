// A track image project whose track has a 1 s pause, made by hand and opened in the program: the record
// pane selects disc at once, since a pause other than 2 s cannot be written track at once.
#include <gtest/gtest.h>

#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <cstdlib>

#include "AppSettings.h"
#include "AppState.h"
#include "CCDWindow.h"
#include "CdAudioWave.h"
#include "CPaneWnd.h"
#include "CRecordDlg.h"
#include "MainFrame.h"
#include "ProgramRun.h"
#include "SettingsStore.h"
#include "TessaroApp.h"
#include "TessaroDoc.h"
#include "TestEnv.h"

namespace {

// Three seconds of CD audio as a WAVE file.
std::string PauseCdAudioWave() { return testsupport::CdAudioWave(std::string(3 * 44100 * 4, '\x11')); }

// Two audio tracks as track images, the second after a pause of 75 blocks (1 s), as a person writes the
// project file.
std::string HandMadeProject(const std::string& dir) {
  std::string text = "[Tessaro Project]\r\nDescription=\r\nPlugin=RAW\r\nJob1=RAW 7\r\nJob2=RAW 8\r\n";
  for (int n : {7, 8}) {
    const std::string wave = dir + "/track" + std::to_string(n) + ".wav";
    if (!testsupport::WriteFile(wave, PauseCdAudioWave())) return {};
    text += "\r\n[RAW " + std::to_string(n) + "]\r\nFile=" + wave + "\r\nTrack Mode=0\r\n";
    if (n == 8) text += "Pregap=4B\r\n";
  }
  return text;
}

TEST(TrackImagePause, AOneSecondPauseSelectsDiscAtOnce) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string dir = testsupport::MakeTempDir("pause");
  setenv("TESSARO_SIMULATED_RECORDER", (dir + "/recorder.disc").c_str(), 1);
  WriteSettingBool("General", "Show New Box at Startup", FALSE);
  WriteSetting("General", "Initial Plugin", "RAW");
  WriteSetting("ProfileSettings\\Tip", "StartUp", "1");
  WriteSettingBool("Recorder", "DAO", FALSE);
  const std::string path = dir + "/paused.CPJ";
  ASSERT_TRUE(testsupport::WriteFile(path, HandMadeProject(dir)));
  struct {
    bool opened = false, recordView = false, dao = false, taoBefore = false;
  } seen;
  const ProgramRun run = RunProgramThen([&seen, path] {
    CCDWindow* window = CCDWindow::Get();
    CTessaroDoc* doc = CTessaroDoc::GetDoc();
    ASSERT_TRUE(window && doc);
    seen.taoBefore = !GetAppSettings().m_dao;
    seen.opened = doc->OnOpenDocument(path.c_str()) && doc->Jobs().size() == 2;
    QApplication::processEvents();
    if (QToolBar* bar = window->EditorToolbar())
      QTest::mouseClick(bar->widgetForAction(bar->actions().at(VIEW_RECORD - 1)), Qt::LeftButton);
    QApplication::processEvents();
    seen.recordView = window->ViewState() == VIEW_RECORD;
    const QList<QWidget*> children = window->RecordContainer()->ChildWindows();
    if (auto* pane = children.isEmpty() ? nullptr : qobject_cast<CRecordDlg*>(children.front()))
      seen.dao = static_cast<QRadioButton*>(pane->Control(RC_DAO))->isChecked();
  });
  EXPECT_EQ(run.exitCode, 0);
  unsetenv("TESSARO_SIMULATED_RECORDER");
  EXPECT_TRUE(seen.taoBefore);
  EXPECT_TRUE(seen.opened);
  EXPECT_TRUE(seen.recordView);
  EXPECT_TRUE(seen.dao) << "the 1 s pause asks for disc at once";
}

}  // namespace
