// The Assistant command starts the Assistant program, which drives the running program over the
// main window's endpoint; a process without the token gets no answer and changes nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "MainCommandIds.h"
#include "AppState.h"
#include "MainFrame.h"
#include "MessageService.h"
#include "ProgramModules.h"
#include "SettingsStore.h"
#include "TessaroApp.h"
#include "TessaroDoc.h"
#include "ScopedEnv.h"
#include "TestEnv.h"
#include "WizardProtocol.h"
#include "WizardServer.h"
#include "ipc.h"
#include "proc.h"

namespace {


// Cancels the New Project box once it is up.
void CancelNewProjectBox() {
  if (auto* box = QApplication::activeModalWidget(); box && box->objectName() == "NewProjectDialog") {
    QMetaObject::invokeMethod(box, "reject");
    return;
  }
  QTimer::singleShot(20, [] { CancelNewProjectBox(); });
}

bool LogDone(const std::string& path) { return testsupport::ReadFile(path).find("done\n") != std::string::npos; }

// Waits (serving the window) until the log ends with "done" or the time is up, then runs next.
void AfterDone(const std::string& log, int triesLeft, std::function<void()> next) {
  if (LogDone(log) || triesLeft <= 0) return next();
  QTimer::singleShot(20, [log, triesLeft, next] { AfterDone(log, triesLeft - 1, next); });
}

TEST(Assistant, DrivesTheWindowAndOthersAreRefused) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  WriteSettingBool("General", "Show New Box at Startup", FALSE);
  WriteSetting("General", "Initial Plugin", "RAW");
  WriteSetting("ProfileSettings\\Tip", "StartUp", "1");
  WriteSetting("General", "Wizard", "fakeassistant");
  const std::string dir = testsupport::MakeTempDir("assistant");
  const std::string log = dir + "/log", project = dir + "/Driven.CPJ";
  testsupport::ScopedEnv logEnv("FAKE_ASSISTANT_LOG", log);
  testsupport::ScopedEnv scriptEnv("FAKE_ASSISTANT_SCRIPT", "1 0 ISO9660\n4 0\n13 0 " + project + "\n12 0 " +
                                                                project + "\n6 65537\n5 0\n10 8\n10 1\n10 2\n");
  testsupport::ScopedEnv lingerEnv("FAKE_ASSISTANT_LINGER_MS", "3000");
  // A box the program would show (the Assistant that cannot be started) is noted and answered, not waited on.
  ScopedScriptedMessages messages;
  struct {
    bool enabledBefore = false, disabledWhileRegistered = false;
    std::string type;
    std::string refusedLog;
    bool strangerAnswered = true;
    bool registeredAfterUserNew = true;
  } seen;

  auto modules = [&] {
    RegisterProgramModules();
    auto run = GetAppHooks().runScheduledActions;
    GetAppHooks().runScheduledActions = [&, run](int event) {
      if (run) run(event);
      if (event != 1) return;
      QTimer::singleShot(0, [&] {
        CMainFrame* frame = CMainFrame::GetMainFrame();
        seen.enabledBefore = frame->Wizard()->AssistantAvailable();
        frame->OnCommand(kIdAssistant);
        AfterDone(log, 1000, [&, frame] {
          CTessaroDoc* doc = CTessaroDoc::GetDoc();
          seen.type = doc->m_pProjectType ? doc->m_pProjectType->szTypeId : "";
          // A process of the same user without the token: its requests are dropped unanswered.
          const std::string strangerLog = dir + "/stranger";
          testsupport::ScopedEnv strangerEnv("FAKE_ASSISTANT_LOG", strangerLog);
          testsupport::ScopedEnv strangerScript("FAKE_ASSISTANT_SCRIPT", "14 0 " + dir + "/stolen.ini\n");
          testsupport::ScopedEnv strangerLinger("FAKE_ASSISTANT_LINGER_MS", "0");
          proc::RunProgram({testsupport::HelperDir() + "/fakeassistant", frame->Wizard()->EndpointName(), "/R", "/U",
                            std::string(wizard::kTokenOption) + "0123456789abcdef0123456789abcdef"});
          seen.refusedLog = testsupport::ReadFile(strangerLog);
          seen.strangerAnswered = ipc::SendTo(frame->Wizard()->EndpointName(),
                                              ipc::Message{wizard::kMessageName, wizard::kChangeCounter, 0, "\n"},
                                              2000)
                                      .has_value();
          // A project the user starts detaches the Assistant: it is told, then forgotten.
          doc->SetModifiedFlag(FALSE);
          CancelNewProjectBox();
          CTessaroApp::GetApp()->OnFileNew();
          seen.registeredAfterUserNew = frame->Wizard()->WizardRegistered();
          doc->SetModifiedFlag(FALSE);
          frame->OnCommand(kIdAppExit);
        });
      });
    };
  };
  char name[] = "tessaro";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(RunTessaro(1, argv, modules), 0);

  EXPECT_TRUE(seen.enabledBefore);
  for (const MessageRequest& box : messages.Shown()) ADD_FAILURE() << "a box came up: " << box.text;
  const std::string text = testsupport::ReadFile(log);
  EXPECT_NE(text.find("0 1\n1 1\n4 "), std::string::npos) << text;
  EXPECT_NE(text.find("13 1\n12 1\n6 65539\n5 65541\n10 0\n10 65537\n10 65538\ndone\nnotify 1\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("notify 1\nnotify"), std::string::npos) << "told once, then forgotten: " << text;
  EXPECT_FALSE(seen.registeredAfterUserNew);
  EXPECT_EQ(text.find("4 0\n"), std::string::npos) << "the new project counts as a change: " << text;
  EXPECT_EQ(seen.type, "ISO9660");
  std::string saved = testsupport::ReadFile(project);
  EXPECT_NE(saved.find("Plugin=ISO9660"), std::string::npos) << saved;
  EXPECT_EQ(seen.refusedLog, "0 none\n14 none\ndone\n");
  EXPECT_NE(access((dir + "/stolen.ini").c_str(), F_OK), 0) << "a stranger's request was carried out";
  EXPECT_FALSE(seen.strangerAnswered);
}

}  // namespace
