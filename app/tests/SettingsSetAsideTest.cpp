// A settings file the program cannot read (here one beyond the size bound) is set aside at start, and the
// user is told in a box which file it was and where it is now.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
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

// A key pressed and released on the window, as a person does.
void PressKey(QWidget* window, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(window, &press);
  QApplication::sendEvent(window, &release);
}

// Confirms each message box that comes up with Enter, noting its text; other dialogs of the start (the
// New Project box, the tip) are closed with Escape.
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

TEST(SettingsSetAside, TheUserIsToldWhichFileAndWhereItIs) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string folder = registry::HiveFolder(HKEY_CURRENT_USER);
  ASSERT_FALSE(folder.empty());
  const std::string hive = folder + "/HKEY_CURRENT_USER.hive";
  ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
  ASSERT_TRUE(testsupport::WriteFile(hive, std::string(9 << 20, 'x')));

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

  const std::string aside = hive + ".damaged";
  EXPECT_EQ(access(aside.c_str(), F_OK), 0) << "the large file was not set aside";
  bool told = false;
  for (const std::string& text : texts) told = told || (text.find(hive) != std::string::npos &&
                                                        text.find(aside) != std::string::npos);
  EXPECT_TRUE(told) << "no box named the file and where it went";
}

}  // namespace
