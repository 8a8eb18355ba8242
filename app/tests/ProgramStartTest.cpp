// The program's whole start-up, in this process: the start-up sequence, the modules, the application
// object and its main window. Checks that the services the program's parts rely on are installed and
// reachable, then leaves through File → Exit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "MainCommandIds.h"
#include "AppState.h"
#include "CCDWindow.h"
#include "CDJobRAW.h"
#include "CWndFSysFrame.h"
#include "DiscVerifyCommand.h"
#include "TessaroDoc.h"
#include "DesktopEntry.h"
#include "DiagnosticReportHook.h"
#include "HostCallbacks.h"
#include "ImageDialogHooks.h"
#include "JobMessageEvent.h"
#include "MainFrame.h"
#include "PlugMgr.h"
#include "ProgramModules.h"
#include "ProjectPreview.h"
#include "ProjectTypes.h"
#include "ScsiErrorMessage.h"
#include "SettingsStore.h"
#include "SystemFacts.h"
#include "TPropertySheet.h"
#include "TessaroApp.h"
#include "TestEnv.h"
#include "z8src.h"

namespace {


struct StartSeen {
  bool isoTableBeforeScan = false;
  bool imageDialogs = false;
  bool discVerify = false;
  bool addTreeEntry = false, removeTreeEntry = false;
  bool historyReaders = false;
  bool scsiTranslator = false;
  bool discCallbacks = false;
  bool idleRefresh = false;
  bool stackedTabsFromSettings = false;
  bool hostInfoToUiLibrary = false;
  bool postedMessageArrived = false;
  bool fsysEditorShown = false;
  std::string dataDiscTypeName;
  QString openDefaultSuffix = "<no dialog>";
  bool noticeShown = false;
  bool reportWriter = false, imagePreview = false, sessionManagerRow = false;
  std::vector<std::pair<CString, CString>> systemRows;
  int startEvents = 0;
  QString windowClass, desktopFileName;
};

// Receives a job's posted message.
class JobWindow : public QWidget {
 public:
  bool arrived = false;
  bool event(QEvent* e) override {
    if (e->type() == JobMessageEvent::EventType()) {
      auto* m = static_cast<JobMessageEvent*>(e);
      arrived = m->Message() == 0x8123 && m->WParam() == 7 && m->LParam() == 9;
      return true;
    }
    return QWidget::event(e);
  }
};

// Answers the notice of a scheduled action: ticks "never again" and takes the action.
void AnswerNotice(StartSeen& seen) {
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal || modal->objectName() != "NoticeDialog") {
    QTimer::singleShot(20, [&seen] { AnswerNotice(seen); });
    return;
  }
  seen.noticeShown = true;
  modal->findChild<QCheckBox*>("NoticeNeverAgain")->setChecked(true);
  modal->findChild<QPushButton*>("NoticeAction")->click();
}

void CheckRunningProgram(StartSeen& seen) {
  const HostServices& services = GetHostServices();
  seen.windowClass = QGuiApplication::applicationName();
  seen.desktopFileName = QGuiApplication::desktopFileName();
  seen.addTreeEntry = bool(services.addTreeEntry);
  seen.removeTreeEntry = bool(services.removeTreeEntry);
  seen.historyReaders = GetHistoryImageReaders().title && GetHistoryImageReaders().typeCode;
  seen.scsiTranslator = HasScsiErrorTranslator();
  seen.discCallbacks = bool(services.getDiscInfo) && bool(services.getRecorderInfo);
  seen.idleRefresh = bool(GetAppHooks().idleRefresh);
  seen.stackedTabsFromSettings = !TPropertySheet::StackedTabs();  // "Stacked Tabs" is off in the settings
  seen.hostInfoToUiLibrary = Z30_GetHostInfo() == HostGetInfo() && HostGetInfo();
  seen.dataDiscTypeName = GetDataDiscProjectTypes()->szDisplayName;
  // The Info sheet's log, File Open's disc image preview and the System page's session manager row.
  seen.reportWriter = bool(GetDiagnosticReportWriter());
  seen.imagePreview = bool(DiscImagePreviewReader());
  seen.sessionManagerRow = bool(SessionManagerNameSource());
  seen.systemRows = SystemPageRows(MemoryStatus{});

  JobWindow window;
  CCDJobRAW job;
  job.m_pWnd = &window;
  const DWORD record[4] = {16, 0x8123, 7, 9};
  if (job.PostMessage(record)) QCoreApplication::sendPostedEvents(&window);
  seen.postedMessageArrived = window.arrived;
  job.m_pWnd = nullptr;

  // A data disc's editor is the project window's file-system view.
  if (CCDWindow* projectWindow = CCDWindow::Get()) {
    CCDJob* dataDisc = GetDataDiscJob();
    if (!dataDisc)
      dataDisc = CreateJob(FindProjectType("ISO9660"), nullptr, projectWindow->JobPane(), -1, GetTrackTableCount(),
                           FALSE, JOBMODE_NEW);
    if (dataDisc) {
      projectWindow->RefillTrackList();  // as the document has it refilled after adding a job
      projectWindow->OnCommand(IDC_FILESYSTEM);
      seen.fsysEditorShown = projectWindow->ViewState() == VIEW_FILESYSTEM && projectWindow->PlaceholderText().empty() &&
                             qobject_cast<CWndFSysFrame*>(dataDisc->m_pWnd) && dataDisc->m_pWnd->isVisible();
      projectWindow->OnCommand(IDC_TRACKS);
      if (CTessaroDoc* doc = CTessaroDoc::GetDoc()) doc->SetModifiedFlag(FALSE);  // no question at exit
    }
  }

  // File Open: its dialog takes a name without extension as a project file.
  QTimer::singleShot(0, [&seen] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog) {
      seen.openDefaultSuffix = dialog->defaultSuffix();
      dialog->reject();
    }
  });
  CTessaroApp::GetApp()->OnFileOpen();
}

TEST(ProgramStart, TheRunningProgramReachesEveryService) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  struct LanguageAfter {  // the tests after this one read the program's texts in English again
    ~LanguageAfter() { WriteSetting("General", "Language", ""); }
  } languageAfter;
  WriteSetting("General", "Language", "de");
  WriteSettingBool("Appearance", "Stacked Tabs", FALSE);
  WriteSettingBool("General", "Show New Box at Startup", FALSE);
  WriteSetting("General", "Initial Plugin", "RAW");  // a project without a first job: nothing to save
  // A scheduled action with a notice: its command runs only when the notice is answered with its action.
  const std::string dir = testsupport::MakeTempDir("notice");
  ASSERT_TRUE(testsupport::WriteFile(dir + "/n.txt", "Neu"));
  ASSERT_TRUE(testsupport::WriteFile(dir + "/n.ini", "[Language.Default]\nTextfile=" + dir + "/n.txt\n"));
  const std::string key = "Software\\Varnu\\Tessaro\\Scheduler\\notice";
  for (const auto& [name, value] :
       {std::pair<std::string, std::string>{"Type", "4"}, {"Command Line", "/usr/bin/touch"},
        {"Parameter", dir + "/ran"}, {"Flags", "200"}, {"Message", dir + "/n.ini"}})
    ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, key.c_str(), name.c_str(), value.c_str()));

  StartSeen seen;
  auto modules = [&seen] {
    RegisterProgramModules();
    // A plug-in that copies the table while the plug-ins are scanned must find the file-access table.
    seen.isoTableBeforeScan = GetZebCallbacks()->IsoCallbacks != nullptr;
    const ImageDialogHooks& dialogs = GetImageDialogHooks();
    seen.imageDialogs = dialogs.trackImage && dialogs.discProperties && dialogs.trackProperties;
    seen.discVerify = HasDiscVerifyCommand();
    QTimer::singleShot(0, [&seen] { AnswerNotice(seen); });
    auto run = GetAppHooks().runScheduledActions;
    GetAppHooks().runScheduledActions = [&seen, run](int event) {
      if (run) run(event);
      if (event != 1) return;
      ++seen.startEvents;
      QTimer::singleShot(0, [&seen] {
        CheckRunningProgram(seen);
        CMainFrame::GetMainFrame()->OnCommand(kIdAppExit);
      });
    };
  };
  char name[] = "tessaro";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(RunTessaro(1, argv, modules), 0);

  EXPECT_EQ(seen.startEvents, 1);
  // The window class is the one the desktop entry names, whatever the language and title.
  const std::string desktopFile = TESSARO_SOURCE_DIR "/app/desktop/tessaro.desktop";
  EXPECT_EQ(seen.windowClass.toStdString(), DesktopEntryValue(desktopFile, "StartupWMClass"));
  EXPECT_EQ(seen.desktopFileName.toStdString() + ".desktop", "tessaro.desktop");
  EXPECT_TRUE(seen.isoTableBeforeScan);
  EXPECT_TRUE(seen.imageDialogs);  // the image jobs' Properties reach their dialogs
  EXPECT_TRUE(seen.discVerify);    // the Verify command reaches its dialog
  EXPECT_TRUE(seen.addTreeEntry);
  EXPECT_TRUE(seen.removeTreeEntry);
  EXPECT_TRUE(seen.historyReaders);
  EXPECT_TRUE(seen.scsiTranslator);
  EXPECT_TRUE(seen.discCallbacks);
  EXPECT_TRUE(seen.idleRefresh);
  EXPECT_TRUE(seen.stackedTabsFromSettings);
  EXPECT_TRUE(seen.hostInfoToUiLibrary);
  EXPECT_TRUE(seen.postedMessageArrived);
  EXPECT_TRUE(seen.fsysEditorShown);
  EXPECT_EQ(seen.dataDiscTypeName, "Daten-CD-ROM");
  EXPECT_EQ(seen.openDefaultSuffix, "CPJ");
  EXPECT_TRUE(seen.noticeShown);
  EXPECT_TRUE(seen.reportWriter);
  EXPECT_TRUE(seen.imagePreview);
  EXPECT_TRUE(seen.sessionManagerRow);
  // The System page names no file this system does not have.
  for (const auto& [item, value] : seen.systemRows) EXPECT_EQ(value.find(".DLL"), CString::npos) << item << ": " << value;
  for (int i = 0; i < 200 && access((dir + "/ran").c_str(), F_OK) != 0; ++i) usleep(10000);
  EXPECT_EQ(access((dir + "/ran").c_str(), F_OK), 0) << "the notice's action did not run the command";
  EXPECT_FALSE(registry::KeyExists(HKEY_CURRENT_USER, key)) << "the ticked box uses the item up";
  // The temporary and image folders were made usable at start-up; the temporary folder is the default, which
  // is never stored by its name.
  CString base, temp = "unread";
  EXPECT_TRUE(ReadSetting("Directories", "Image Base", "", base));
  ReadSetting("Directories", "Temporary Files", "", temp);
  EXPECT_EQ(temp, "");
  EXPECT_NE(base, "/");
}

}  // namespace
