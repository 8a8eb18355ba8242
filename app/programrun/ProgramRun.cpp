#include "ProgramRun.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include "CMsgBoxDlg.h"

#include "AppState.h"
#include "MainFrame.h"
#include "ProgramModules.h"
#include "SettingsStore.h"
#include "TessaroApp.h"
#include "TessaroDoc.h"

namespace {
constexpr UINT kIdAppExit = 57665;

// A key pressed and released on the window, as a person does.
void PressKey(QWidget* window, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(window, &press);
  QApplication::sendEvent(window, &release);
}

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
}  // namespace

void StartOnADataDisc() {
  WriteSettingBool("General", "Show New Box at Startup", FALSE);
  WriteSetting("General", "Initial Plugin", "ISO9660");
  WriteSetting("ProfileSettings\\Tip", "StartUp", "1");
}

ProgramRun RunProgramThen(const std::function<void()>& act, const std::function<void()>& afterRegistering,
                          const std::vector<std::string>& args) {
  ProgramRun result;
  // A run starts as the program does, whatever a run before it in this process left behind.
  GetAppState().startingUp = true;
  std::function<void(int)> inner;
  auto modules = [&] {
    RegisterProgramModules();
    if (afterRegistering) afterRegistering();
    auto run = GetAppHooks().runScheduledActions;
    inner = run;
    GetAppHooks().runScheduledActions = [&, run](int event) {
      if (run) run(event);
      if (event != 1) return;
      QTimer::singleShot(0, [&] {
        act();
        result.acted = true;
        if (CTessaroDoc* doc = CTessaroDoc::GetDoc()) doc->SetModifiedFlag(FALSE);
        if (CMainFrame* frame = CMainFrame::GetMainFrame()) frame->OnCommand(kIdAppExit);
      });
    };
  };
  std::vector<std::string> words{"tessaro"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  result.exitCode = RunTessaro(int(words.size()), argv.data(), modules);
  GetAppHooks().runScheduledActions = inner;  // this run's action refers to this call's frame
  return result;
}

ProgramRun RunProgramNotingBoxes(std::vector<std::string>& texts) {
  return RunProgramThen([] {}, [&texts] { AnswerBoxes(texts); });
}

ProgramRun RunProgramNotingBoxesThen(std::vector<std::string>& texts, const std::function<void()>& act) {
  return RunProgramThen(act, [&texts] { AnswerBoxes(texts); });
}
