// Settings that cannot be saved (the settings folder cannot be made or written) are told to the user in
// the window, in one box for the whole run, whatever number of saves fail.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <cstdlib>
#include <string>
#include <vector>

#include "AppState.h"
#include "CMsgBoxDlg.h"
#include "MainFrame.h"
#include "ProgramModules.h"
#include "TessaroApp.h"
#include "TestEnv.h"
#include "registry.h"

namespace {

constexpr UINT kIdAppExit = 57665;

void PressKey(QWidget* window, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(window, &press);
  QApplication::sendEvent(window, &release);
}

// Confirms each message box with Enter, noting its text; the other dialogs of the start are closed with
// Escape.
void AnswerBoxes(std::vector<std::string>& texts) {
  QWidget* modal = QApplication::activeModalWidget();
  if (auto* box = dynamic_cast<CMsgBoxDlg*>(modal); box && box->isVisible()) {
    texts.push_back(box->m_strMessage);
    PressKey(box, Qt::Key_Return);
  } else if (modal && modal->isVisible()) {
    PressKey(modal, Qt::Key_Escape);
  }
  QTimer::singleShot(20, [&texts] { AnswerBoxes(texts); });
}

TEST(SettingsWriteNotice, ASettingsFolderThatCannotBeWrittenIsToldOnce) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string folder = registry::HiveFolder(HKEY_CURRENT_USER);
  ASSERT_FALSE(folder.empty());
  // A file where the settings folder's parent should be: no folder can be made there, not even by root.
  const std::string parent = folder.substr(0, folder.rfind('/'));
  ASSERT_TRUE(testsupport::WriteFile(parent, "not a folder"));

  std::vector<std::string> texts;
  auto modules = [&texts] {
    RegisterProgramModules();
    AnswerBoxes(texts);
    auto run = GetAppHooks().runScheduledActions;
    GetAppHooks().runScheduledActions = [run](int event) {
      if (run) run(event);
      if (event == 1) QTimer::singleShot(0, [] { CMainFrame::GetMainFrame()->OnCommand(kIdAppExit); });
    };
  };
  char name[] = "tessaro";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(RunTessaro(1, argv, modules), 0);

  int told = 0;
  for (const std::string& text : texts)
    if (text.find("The settings cannot be saved in the folder \"" + folder + "\"") != std::string::npos) ++told;
  EXPECT_EQ(told, 1) << "the settings saved at start and at exit fail: one box for the run";
}

}  // namespace
