#include "ProgramModules.h"

#include <algorithm>
#include <cstring>

#include "CCDJobFSys.h"
#include "DataDiscDialogs.h"
#include "EmulatorDiscImage.h"
#include "ImageDialogs.h"
#include "HfsReaderStep.h"
#include "HostCallbacks.h"
#include "HostDiscCallbacks.h"
#include "ImageServices.h"
#include "ProjectWindow.h"
#include "CSourceBrowserWnd.h"
#include "RecorderList.h"
#include "RecordPaneStep.h"
#include "RecordingJobs.h"
#include "ScsiErrorMessage.h"
#include "WriteWindows.h"
#include "receng.h"

// Assistant protocol and start dialogs.
#include "DiagnosticReport.h"
#include "ImagePreview.h"
#include "SystemFacts.h"
#include "WizardPanes.h"
// Disc verify of data-disc projects.
#include "CVerifyDlg.h"
// HFS volumes of disks in the source browser.
#include "SrcHfsItems.h"
#include "EngineErrorText.h"


void RegisterProgramModules() {
  RegisterFSysJobMaker();
  RegisterRecordingJobs();
  RegisterRecorderStep();
  RegisterDataDiscDialogsStep();
  RegisterImageDialogsStep();
  RegisterProjectWindow();
  RegisterSourceBrowser();
  InstallHfsVolumeLister();
  RegisterHfsReaderStep();
  RegisterRecordPaneStep();
  GetHostServices().imageSectorIO = ImageFileSectorIO;
  RegisterHostDiscCallbacks();
  SetScsiErrorTranslator(TranslateEngineError);
  // The write's disc and image file windows.
  RegisterWriteWindowsStep();

  // Assistant protocol and start dialogs.
  RegisterWizardPanes();
  RegisterDiscImagePreview();
  RegisterEmulatorDiscImages();
  RegisterDiagnosticReport();
  SessionManagerNameSource() = [] {
    const char* name = GetSessionManagerDllName();
    return CString(name ? name : "");
  };
  // Disc verify of data-disc projects.
  RegisterDiscVerifyStep();
}
