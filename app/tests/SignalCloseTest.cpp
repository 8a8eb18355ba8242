// The real program ended by SIGTERM or SIGINT closes as File → Exit does: the exit actions run, the
// temporary files are swept and the settings are saved; modal windows and a running write end as their
// Cancel does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "AppState.h"
#include "ChildProcess.h"
#include "ChildRoles.h"
#include "MainFrame.h"
#include "ProgramModules.h"
#include "SettingsStore.h"
#include "SingleInstance.h"
#include "TempFiles.h"
#include "TessaroDoc.h"
#include "TessaroApp.h"
#include "TestEnv.h"
#include "ipc.h"

namespace {

namespace fs = std::filesystem;

testsupport::ChildProcess StartTessaro() {
  testsupport::ChildOptions options;
  options.environment = {"QT_QPA_PLATFORM=offscreen"};
  testsupport::ChildProcess program;
  program.Start({TESSARO_BIN}, options);
  return program;
}

// The program serves its activation endpoint just before the start's New Project box or open.
bool WaitServing(int seconds) {
  for (int i = 0; i < seconds * 50; ++i) {
    if (ipc::EndpointExists(kMainWindowEndpoint)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool WaitFile(const std::string& path, int seconds) {
  for (int i = 0; i < seconds * 50; ++i) {
    if (access(path.c_str(), F_OK) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The exit status once the program ends within the time; -1 when it did not (it is then killed), 128 + n
// for signal n.
int WaitCloseExit(testsupport::ChildProcess& program, int seconds) { return program.Wait(std::chrono::seconds(seconds)); }

TEST(SignalClose, TermAndIntRunTheShutDownSteps) {
  for (int signal : {SIGTERM, SIGINT}) {
    testsupport::FreshConfig();
    const std::string dir = testsupport::MakeTempDir("signal");
    const std::string marker = dir + "/marker", leftover = dir + "/Q9leftover.tmp";
    // Exit action: runs at program start (every item does) and, with flag 1, at exit.
    const char* key = "Software\\Varnu\\Tessaro\\Scheduler\\mark";
    WriteRegistryString(HKEY_CURRENT_USER, key, "Type", "4");
    WriteRegistryString(HKEY_CURRENT_USER, key, "Command Line", "/usr/bin/touch");
    WriteRegistryString(HKEY_CURRENT_USER, key, "Parameter", marker.c_str());
    WriteRegistryString(HKEY_CURRENT_USER, key, "Flags", "1");
    // No New Project box at start: it is modal, and a signal waits until no modal window is open.
    WriteSettingBool("General", "Show New Box at Startup", FALSE);
    WriteSetting("ProfileSettings\\Tip", "StartUp", "1");  // no Tip of the Day either
    WriteSetting("General", "Initial Plugin", "RAW");  // a project without a first job: nothing to save
    // A temporary file of a run that ended without its sweep.
    ASSERT_TRUE(testsupport::WriteFile(leftover, "x"));
    WriteRegistryDWord(HKEY_CURRENT_USER, kTempFilesKey, leftover.c_str(), 0);

    testsupport::ChildProcess program = StartTessaro();
    ASSERT_TRUE(program.Running());
    ASSERT_TRUE(WaitFile(marker, 30)) << "the program did not come up";
    ASSERT_EQ(unlink(marker.c_str()), 0);  // from now on the marker shows the exit actions
    program.Signal(signal);
    EXPECT_EQ(WaitCloseExit(program, 30), 0) << "signal " << signal;
    EXPECT_TRUE(WaitFile(marker, 10)) << "no exit actions after signal " << signal;
    EXPECT_NE(access(leftover.c_str(), F_OK), 0) << "no temporary-file sweep after signal " << signal;
    // The window's placement reaches the settings only through the orderly close.
    CString placement;
    ReadSetting("Appearance", "Main Frame", "", placement);
    EXPECT_NE(placement, "0,0,0,0") << "settings not saved after signal " << signal;
  }
}

// A modal window does not hold the close: the New Project box at start, and the save question of a
// changed project, which is not asked at all. The program ends within seconds and writes nothing.
// The child: the program as main() runs it, opening the file args[0]; once its start is done it leaves the
// mark args[1] when its project is changed, so that a close would ask about saving it.
TESSARO_CHILD_ROLE(ProgramMarkingAChange) {
  std::string file = args.at(0);
  const std::string mark = args.at(1);
  auto modules = [mark] {
    RegisterProgramModules();
    auto run = GetAppHooks().runScheduledActions;
    GetAppHooks().runScheduledActions = [run, mark](int event) {
      if (run) run(event);
      if (event != 1) return;
      QTimer::singleShot(0, [mark] {
        CTessaroDoc* doc = CTessaroDoc::GetDoc();
        if (doc && doc->IsModified() && !doc->Jobs().empty()) testsupport::WriteFile(mark, "changed");
      });
    };
  };
  char name[] = "tessaro";
  char* argv[] = {name, file.data(), nullptr};
  const int rc = RunTessaro(2, argv, modules);
  std::fflush(nullptr);
  _exit(rc);
}

TEST(SignalClose, ModalWindowsEndAsCancelAndNothingIsAsked) {
  // The New Project box at the start.
  testsupport::FreshConfig();
  WriteSetting("ProfileSettings\\Tip", "StartUp", "1");
  testsupport::ChildProcess program = StartTessaro();
  ASSERT_TRUE(program.Running());
  ASSERT_TRUE(WaitServing(30)) << "the program did not come up";
  program.Signal(SIGTERM);
  EXPECT_EQ(WaitCloseExit(program, 20), 0) << "New Project box at start";

  // A changed project: a template's contents, which File > Exit would ask about saving.
  testsupport::FreshConfig();
  WriteSetting("ProfileSettings\\Tip", "StartUp", "1");
  const std::string dir = testsupport::MakeTempDir("signal");
  const std::string form = dir + "/changed.cpt", mark = dir + "/changed.mark";
  ASSERT_TRUE(testsupport::WriteFile(dir + "/readme.txt", "a file of the template\n"));
  ASSERT_TRUE(testsupport::WriteFile(form, "[Tessaro Project]\r\nJob1=ISO9660 0\r\n\r\n[ISO9660]\r\nROOT\r\n"
                                           "FILE \"readme.txt\" \"" + dir + "/readme.txt\"\r\n"));
  const std::string before = testsupport::ReadFile(form);
  testsupport::ChildOptions offscreen;
  offscreen.environment = {"QT_QPA_PLATFORM=offscreen"};
  ASSERT_TRUE(program.Start(testsupport::ChildRoleArgv("ProgramMarkingAChange", {form, mark}), offscreen));
  if (!WaitFile(mark, 60)) FAIL() << "the template did not leave a changed project";
  program.Signal(SIGTERM);
  EXPECT_EQ(WaitCloseExit(program, 20), 0) << "changed project";
  EXPECT_EQ(testsupport::ReadFile(form), before) << "the template was written";
}

// The name typed into the file dialog that comes up, as a person types it, then Return (again while the
// dialog stays up: the first one may only close the name completer's list); Yes (Alt+Y) to replacing the
// file of that name.
void AnswerFileDialogWith(const QString& name) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(100);
  QObject::connect(timer, &QTimer::timeout, [timer, name] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* replace = qobject_cast<QMessageBox*>(modal)) {
      QTest::keyClick(replace, Qt::Key_Y, Qt::AltModifier);
      return;
    }
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    auto* edit = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
    if (!edit || !edit->isVisible()) {
      if (!edit && timer->property("typed").toBool()) timer->deleteLater();  // the dialog took the name
      return;
    }
    if (edit->text() != name) {
      edit->setFocus(Qt::OtherFocusReason);
      QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(edit, Qt::Key_Backspace);
      QTest::keyClicks(edit, name);
      timer->setProperty("typed", true);
      return;
    }
    // Pressed from its own turn of the event loop: the replace question it may bring runs a loop of its own.
    QTimer::singleShot(0, edit, [edit] { QTest::keyClick(edit, Qt::Key_Return); });
  });
  timer->start();
}

// File > Make Disc Image File with the keys: Alt+F, then the item's mnemonic C.
void ChooseMakeDiscImage(const QString& image) {
  AnswerFileDialogWith(image);
  QWidget* frame = CMainFrame::GetMainFrame();
  frame->activateWindow();
  if (!QTest::qWaitFor([frame] { return frame->isActiveWindow(); }, 5000))
    std::fprintf(stderr, "the main window did not become active\n");
  QTest::keyClick(frame, Qt::Key_F, Qt::AltModifier);
  auto* bar = frame->findChild<QMenuBar*>();
  QMenu* file = bar ? bar->findChild<QMenu*>("popup1") : nullptr;
  if (!file || !QTest::qWaitFor([file] { return file->isVisible(); }, 5000)) {
    std::fprintf(stderr, "the File menu did not open\n");
    return;
  }
  QTest::keyClick(file, Qt::Key_C);
}

// The child: the program as main() runs it, opening the project args[0]; once its window is up, a person
// makes the disc image args[1].
TESSARO_CHILD_ROLE(ProgramMakingImage) {
  std::string project = args.at(0);
  const std::string image = args.at(1);
  auto modules = [image] {
    RegisterProgramModules();
    auto run = GetAppHooks().runScheduledActions;
    GetAppHooks().runScheduledActions = [run, image](int event) {
      if (run) run(event);
      if (event == 1) QTimer::singleShot(0, [image] { ChooseMakeDiscImage(QString::fromStdString(image)); });
    };
  };
  char name[] = "tessaro";
  char* argv[] = {name, project.data(), nullptr};
  const int rc = RunTessaro(2, argv, modules);
  std::fflush(nullptr);
  _exit(rc);
}

// The files of dir whose names start with prefix.
std::vector<fs::path> FilesStartingWith(const std::string& dir, const std::string& prefix) {
  std::vector<fs::path> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
  return found;
}

// Waits until the image being written beside its name holds at least bytes: the copy is running.
bool WaitImageGrowing(const std::string& dir, const std::string& name, uintmax_t bytes, int seconds) {
  for (int i = 0; i < seconds * 50; ++i) {
    for (const fs::path& file : FilesStartingWith(dir, name + ".~")) {
      std::error_code error;
      if (fs::file_size(file, error) >= bytes && !error) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// A write running when the signal comes ends as its Cancel does: File > Make Disc Image File of a data
// project replaces an older image, and after the signal the program is gone within seconds, the older
// image is as it was and no part of the new one is left beside it.
TEST(SignalClose, RunningWriteEndsAsCancelledAndLeavesNoPartOfTheImage) {
  WriteSettingBool("General", "Show New Box at Startup", FALSE);
  WriteSetting("ProfileSettings\\Tip", "StartUp", "1");
  const std::string dir = testsupport::MakeTempDir("signalwrite");
  // A large file that takes no disk space: the image takes seconds to write.
  const std::string source = dir + "/big.bin";
  {
    std::FILE* file = std::fopen(source.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(ftruncate(fileno(file), off_t(1) << 30), 0);
    std::fclose(file);
  }
  const std::string project = dir + "/data.cpj", image = dir + "/data.q9d";
  ASSERT_TRUE(testsupport::WriteFile(project, "[Tessaro Project]\r\nJob1=ISO9660 0\r\n\r\n[ISO9660]\r\nROOT\r\n"
                                              "FILE \"big.bin\" \"" + source + "\"\r\n"));
  const std::string older = "the older image";
  ASSERT_TRUE(testsupport::WriteFile(image, older));
  const std::string projectBefore = testsupport::ReadFile(project);

  testsupport::ChildOptions offscreen;
  offscreen.environment = {"QT_QPA_PLATFORM=offscreen"};
  testsupport::ChildProcess program;
  ASSERT_TRUE(program.Start(testsupport::ChildRoleArgv("ProgramMakingImage", {project, image}), offscreen));
  if (!WaitImageGrowing(dir, "data.q9d", uintmax_t(8) << 20, 60)) FAIL() << "the image write did not start";
  program.Signal(SIGTERM);
  EXPECT_EQ(WaitCloseExit(program, 20), 0);
  EXPECT_TRUE(FilesStartingWith(dir, "data.q9d.").empty()) << "a part of the new image was left beside it";
  EXPECT_EQ(testsupport::ReadFile(project), projectBefore) << "the project file was written";
  // The size first: a replaced image is a gigabyte, too large to be shown.
  std::error_code error;
  ASSERT_EQ(fs::file_size(image, error), older.size()) << "the image under its name was replaced";
  EXPECT_EQ(testsupport::ReadFile(image), older);
}

}  // namespace
