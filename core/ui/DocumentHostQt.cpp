#include "DocumentHostQt.h"

#include <QApplication>
#include <QFileDialog>

#include "CNewProjectDlg.h"
#include "CTessaroView.h"
#include "FileDialogs.h"
#include "GuiBridge.h"
#include "MainFrame.h"
#include "RecentFileList.h"
#include "SplashThread.h"
#include "TessaroApp.h"
#include "TessaroDoc.h"

QString QtFileFilter(const CString& filter) {
  QStringList parts = QString::fromStdString(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    QString name = parts[i];
    int paren = name.indexOf(" (");
    if (paren >= 0) name = name.left(paren);
    out << QString("%1 (%2)").arg(name, patterns);
  }
  return out.join(";;");
}

CWnd* CDocumentHostQt::MainWindow() { return CMainFrame::GetMainFrame(); }

void CDocumentHostQt::EnableMainWindow(bool enable) {
  RunOnGuiThread([enable] {
    if (CMainFrame* frame = CMainFrame::GetMainFrame()) frame->setEnabled(enable);
  });
}

namespace {
ICDWindow* ProjectWindow() {
  CTessaroView* view = CTessaroView::GetView();
  return view ? view->CDWindow() : nullptr;
}
}  // namespace

CWnd* CDocumentHostQt::JobPane() {
  ICDWindow* window = ProjectWindow();
  return window ? window->JobPane() : nullptr;
}

CCDJob* CDocumentHostQt::ActiveJob() {
  ICDWindow* window = ProjectWindow();
  return window ? static_cast<CCDJob*>(window->ActiveJob()) : nullptr;
}

void CDocumentHostQt::LeaveDeviceView() {
  CTessaroView* view = CTessaroView::GetView();
  if (view && view->SourceBrowser()) view->SourceBrowser()->SetDeviceView(false);
}

void CDocumentHostQt::DeactivateActiveJob() {
  if (ICDWindow* window = ProjectWindow()) {
    window->SetActiveJob(nullptr);
    window->SetViewState(1);
  }
}

void CDocumentHostQt::RefillTrackList() {
  if (ICDWindow* window = ProjectWindow()) window->RefillTrackList();
}

void CDocumentHostQt::ShowJob(CCDJob* job) {
  if (ICDWindow* window = ProjectWindow()) {
    window->SetActiveJob(job);
    window->SetViewState(2);
  }
}

bool CDocumentHostQt::ProjectWritable() {
  ICDWindow* window = ProjectWindow();
  return !window || window->Writable();
}

void CDocumentHostQt::NotifyWizard(int code, int number) {
  if (CMainFrame* frame = CMainFrame::GetMainFrame()) frame->NotifyWizard(code, number);
}

void CDocumentHostQt::PostProjectCommand(UINT command) {
  if (ICDWindow* window = ProjectWindow()) window->PostProjectCommand(command);
}

bool CDocumentHostQt::MainWindowVisible() {
  CMainFrame* frame = CMainFrame::GetMainFrame();
  return frame && frame->isVisible();
}

// Shown at once: "Loading…" and "Saving…" come before work that keeps the window from painting.
void CDocumentHostQt::SetStatusText(const CString& text) { ZEB_UpdateStatusText(1, text.c_str()); }

void CDocumentHostQt::BeginWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

void CDocumentHostQt::EndWaitCursor() {
  if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

void CDocumentHostQt::WaitSplash(int milliseconds) { ::WaitSplash(milliseconds); }

void CDocumentHostQt::RunFileOpen() {
  if (CTessaroApp* app = CTessaroApp::GetApp()) app->OnFileOpen();
}

int CDocumentHostQt::RunNewProjectDialog(ZEB_PLUGINFO* list, BOOL& showAtStartup, ZEB_PLUGINFO*& selected,
                                         CString& projectName) {
  // The document's wait cursor does not stay over the dialog.
  int waitCursors = 0;
  for (; QApplication::overrideCursor() && waitCursors < 16; ++waitCursors) QApplication::restoreOverrideCursor();
  CMainFrame* frame = CMainFrame::GetMainFrame();
  CNewProjectDlg dialog(frame && frame->isVisible() ? frame : nullptr);
  dialog.m_pList = list;
  dialog.m_bShowAtStartup = showAtStartup;
  const int result = dialog.DoModal();
  if (result == IDOK) {
    selected = dialog.m_pSelected;
    projectName = dialog.m_strProjectName;
    showAtStartup = dialog.m_bShowAtStartup;
  }
  for (int i = 0; i < waitCursors; ++i) QApplication::setOverrideCursor(Qt::WaitCursor);
  return result;
}

void CDocumentHostQt::AddToRecentFiles(const CString& path) {
  CRecentFileList recent;
  recent.Load();
  recent.Add(path);
  recent.Save();
}

bool CDocumentHostQt::RunSaveAsDialog(const CString& currentPath, const CString& filter, CString& path,
                                      CString& description) {
  FileSave dialog(currentPath, "CPJ", filter, {}, CMainFrame::GetMainFrame());
  dialog.SetSaveName(ProjectSaveName);
  dialog.m_strDescription = description;
  if (dialog.DoModal() != IDOK || dialog.selectedFiles().isEmpty()) return false;
  path = ProjectSaveName(dialog.selectedFiles().front().toStdString());
  description = dialog.m_strDescription;
  return true;
}
