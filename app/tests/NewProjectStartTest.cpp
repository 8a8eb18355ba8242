// The New Project box at program start and on File New, in the running program: the chosen type
// becomes the project, the proposed name is stored for its category, and Cancel leaves the project.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "MainCommandIds.h"
#include "AppState.h"
#include "CNewProjectDlg.h"
#include "MainFrame.h"
#include "NewProjectChoices.h"
#include "ProgramModules.h"
#include "ProgramRun.h"
#include "SettingsStore.h"
#include "TessaroApp.h"
#include "TessaroDoc.h"

namespace {

constexpr UINT kIdFileNew = 57600;

// Runs action on the New Project box once it is the modal window.
void WhenStartDialogShown(std::function<void(CNewProjectDlg*)> action) {
  auto* dialog = qobject_cast<CNewProjectDlg*>(QApplication::activeModalWidget());
  if (!dialog || !dialog->isVisible()) {
    QTimer::singleShot(20, [action] { WhenStartDialogShown(action); });
    return;
  }
  action(dialog);
}

int RowOf(CNewProjectDlg* dialog, const char* typeId) {
  for (size_t i = 0; i < dialog->Rows().size(); ++i)
    if (std::string(dialog->Rows()[i]->szTypeId) == typeId) return int(i);
  return -1;
}

TEST(NewProjectStart, TheChosenTypeBecomesTheProjectAndCancelKeepsIt) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  WriteSetting("ProfileSettings\\Tip", "StartUp", "1");
  WriteSettingBool("General", "Show New Box at Startup", TRUE);  // whatever a test before it stored
  struct {
    QString proposed;
    std::string typeAfterStart, typeAfterCancel;
    size_t jobsAfterStart = 0;
    bool secondShown = false;
    bool modifiedAfterStart = true;
  } seen;

  auto modules = [&seen] {
    RegisterProgramModules();
    WhenStartDialogShown([&seen](CNewProjectDlg* dialog) {
      dialog->SelectTab(PCAT_DATA);
      const int row = RowOf(dialog, "ISO9660");
      ASSERT_GE(row, 0);
      dialog->SelectRow(row);
      seen.proposed = dialog->NameField()->text();
      dialog->accept();
    });
    auto run = GetAppHooks().runScheduledActions;
    GetAppHooks().runScheduledActions = [&seen, run](int event) {
      if (run) run(event);
      if (event != 1) return;
      QTimer::singleShot(0, [&seen] {
        CTessaroDoc* doc = CTessaroDoc::GetDoc();
        seen.typeAfterStart = doc->m_pProjectType ? doc->m_pProjectType->szTypeId : "";
        seen.jobsAfterStart = doc->Jobs().size();
        seen.modifiedAfterStart = doc->IsModified();  // a save question would come before the next box
        WhenStartDialogShown([&seen](CNewProjectDlg* dialog) {
          seen.secondShown = true;
          dialog->reject();
        });
        CMainFrame::GetMainFrame()->OnCommand(kIdFileNew);
        seen.typeAfterCancel = doc->m_pProjectType ? doc->m_pProjectType->szTypeId : "";
        CMainFrame::GetMainFrame()->OnCommand(kIdAppExit);
      });
    };
  };
  char name[] = "tessaro";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(RunTessaro(1, argv, modules), 0);

  EXPECT_EQ(seen.proposed, "Data_1");
  EXPECT_EQ(seen.typeAfterStart, "ISO9660");
  EXPECT_EQ(seen.jobsAfterStart, 1u);
  EXPECT_FALSE(seen.modifiedAfterStart) << "a new, empty data disc counts as changed";
  EXPECT_TRUE(seen.secondShown);
  EXPECT_EQ(seen.typeAfterCancel, "ISO9660");
  CString stored;
  ReadSetting(kProjectNameSection, "Data", "", stored);
  EXPECT_EQ(stored, "Data_1");
  CString initial;
  ReadSetting("General", "Initial Plugin", "", initial);
  EXPECT_EQ(initial, "ISO9660");
}

// Each start in one process opens on the type its own settings name: the type a run before it started on
// belongs to that run.
TEST(NewProjectStart, EachRunStartsOnTheTypeItsSettingsName) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  WriteSetting("ProfileSettings\\Tip", "StartUp", "1");
  WriteSettingBool("General", "Show New Box at Startup", FALSE);
  std::vector<std::string> types;
  const auto startOn = [&types](const char* type) {
    WriteSetting("General", "Initial Plugin", type);
    const ProgramRun run = RunProgramThen([&types] {
      CTessaroDoc* doc = CTessaroDoc::GetDoc();
      types.push_back(doc && doc->m_pProjectType ? doc->m_pProjectType->szTypeId : "");
    });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.acted);
  };
  startOn("ISO9660");
  startOn("RAW");
  EXPECT_EQ(types, (std::vector<std::string>{"ISO9660", "RAW"}));
}

}  // namespace
