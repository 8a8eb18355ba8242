// Files given to the running program on its command line and through File Open: Save writes a project and
// nothing else, never over a disc image, and Save As asks about the file it writes; a template's contents
// come untitled; a project written on Windows in its code page reads with its names, one the program wrote
// with names of any bytes reopens whole; files beyond the first are named, not dropped.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AddSources.h"
#include "CCDJobFSys.h"
#include "CMsgBoxDlg.h"
#include "FsEntry.h"
#include "NameConflicts.h"
#include "ImageFile.h"
#include "MainFrame.h"
#include "ProgramRun.h"
#include "TessaroDoc.h"
#include "TestEnv.h"

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

constexpr UINT kIdFileOpen = 57601;

// A disc image of one data track, written by the program's own image writer.
void MakeImage(const std::string& path) {
  CImageFile image;
  ASSERT_TRUE(image.Create(path.c_str(), nullptr));
  ZEB_TRACKINFO t;
  InitTrackRecord(&t);
  t.wTrackMode = TM_CDROM;
  t.dwLength = 150;
  ASSERT_TRUE(image.AddTrack(&t, 1));
  const std::string data(150 * 2048, 'D');
  ASSERT_TRUE(image.WriteSectors(1, 0, data.data(), DWORD(data.size())));
  ASSERT_TRUE(image.Finish());
}

// How a modal window is answered: a file dialog is cancelled, accepted as it stands, or accepted with a
// file chosen in it; a message box is answered with its first button (Yes, OK) or backed out of.
struct Answer {
  enum Kind { kCancel, kAccept } kind = kCancel;
  std::string choose;  // a file dialog's choice
};

// The modal windows that came, in turn: "file <the selected file>" or "box <its text>".
using ModalLog = std::vector<std::string>;

// Answers the next modal windows with the answers given, in turn, and logs each. Each answer is queued: a
// window that the answer opens in turn is answered by the next tick.
void AnswerModals(std::vector<Answer> answers, ModalLog* log) {
  auto pending = std::make_shared<std::vector<Answer>>(std::move(answers));
  // Every window answered so far: one may be the active window again while its answer is under way (a file
  // dialog whose accept shows a question, after the question closes). Guarded, so a new window at a freed
  // one's address counts as new.
  auto answered = std::make_shared<std::vector<QPointer<QWidget>>>();
  auto* timer = new QTimer(qApp);  // goes with the program's application object at the latest
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, pending, answered, log] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    for (const QPointer<QWidget>& seen : *answered)
      if (seen == modal) return;
    answered->push_back(modal);
    const Answer answer = pending->front();
    pending->erase(pending->begin());
    if (pending->empty()) {
      timer->stop();
      timer->deleteLater();
    }
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      const QStringList files = dialog->selectedFiles();
      log->push_back("file " + (files.isEmpty() ? std::string() : files.front().toStdString()));
      if (!answer.choose.empty()) {  // typed into the name field, as a person chooses a file
        const QFileInfo chosen(QString::fromStdString(answer.choose));
        dialog->setDirectory(chosen.absolutePath());
        if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) name->setText(chosen.fileName());
      }
      if (answer.kind == Answer::kAccept)
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);  // as its Save or Open button does
      else
        dialog->reject();
    } else if (auto* box = qobject_cast<CMsgBoxDlg*>(modal)) {
      std::string text;
      for (QLabel* label : box->findChildren<QLabel*>()) text += label->text().toStdString();
      log->push_back("box " + text);
      const QList<QPushButton*> buttons = box->findChildren<QPushButton*>();
      if (answer.kind == Answer::kAccept && !buttons.isEmpty())
        QMetaObject::invokeMethod(buttons.front(), "click", Qt::QueuedConnection);  // Yes or OK
      else
        box->EndAsCancel();
    } else if (auto* question = qobject_cast<QMessageBox*>(modal)) {  // the file dialog's own question
      log->push_back("question " + question->text().toStdString());
      QAbstractButton* button = question->button(answer.kind == Answer::kAccept ? QMessageBox::Yes : QMessageBox::No);
      QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
    } else {
      log->push_back("other " + modal->objectName().toStdString());
      modal->close();
    }
  });
  timer->start();
}

// The main window's key table, as a person presses a key.
void PressInMainWindow(Qt::Key key, Qt::KeyboardModifiers mods) {
  CMainFrame* frame = CMainFrame::GetMainFrame();
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  QTest::keyClick(frame, key, mods);
}

ProgramRun RunWith(const std::vector<std::string>& args, const std::function<void()>& act,
                   const std::function<void()>& afterRegistering = {}) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  StartOnADataDisc();
  return RunProgramThen(act, afterRegistering, args);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(DocumentFiles, ADiscImageIsNeverSavedOverSaveProposesAProjectOfItsName) {
  const std::string dir = testsupport::MakeTempDir("img");
  const std::string image = dir + "/Holiday.q9d", project = dir + "/Holiday.CPJ", notProject = dir + "/Copy.cpj";
  MakeImage(image);
  const std::string bytes = ReadFile(image);
  ASSERT_GT(bytes.size(), 300000u);
  ASSERT_TRUE(WriteFile(notProject, bytes));
  ModalLog log;
  std::string title;
  bool savedOnYes = false;
  const ProgramRun run = RunWith({image}, [&] {
    CTessaroDoc* doc = CTessaroDoc::GetDoc();
    title = doc->GetTitle();
    // Ctrl+S and the menu's Save: Save As, cancelled.
    AnswerModals({{}}, &log);
    PressInMainWindow(Qt::Key_S, Qt::ControlModifier);
    AnswerModals({{}}, &log);
    CMainFrame::GetMainFrame()->OnCommand(ID_FILE_SAVE);
    // Save As onto a file of the project's name that is no project (the image's bytes) is refused with a box.
    AnswerModals({{Answer::kAccept, notProject}, {Answer::kAccept}, {Answer::kAccept}}, &log);
    CMainFrame::GetMainFrame()->OnCommand(ID_FILE_SAVE_AS);
    // Yes to "Save changes to …?": Save As, accepted with the name it proposes.
    doc->SetModifiedFlag(TRUE);
    AnswerModals({{Answer::kAccept}, {Answer::kAccept}}, &log);
    savedOnYes = doc->SaveModified() && !doc->IsModified();
  });
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_TRUE(run.acted);
  EXPECT_EQ(title, "Holiday.q9d");
  std::string all;
  for (const std::string& entry : log) all += entry + " | ";
  ASSERT_EQ(log.size(), 7u) << all;
  EXPECT_EQ(log[0], "file " + project) << "Ctrl+S";
  EXPECT_EQ(log[1], "file " + project) << "File › Save";
  EXPECT_EQ(log[2], "file " + project) << "File › Save As";
  EXPECT_EQ(log[3].rfind("question ", 0), 0u) << log[3];  // replace the existing file?
  EXPECT_TRUE(Contains(log[4], notProject) && Contains(log[4], "not a project file")) << log[4];
  EXPECT_TRUE(Contains(log[5], "Holiday.q9d")) << log[5];
  EXPECT_EQ(log[6], "file " + project);
  EXPECT_TRUE(savedOnYes);
  EXPECT_TRUE(ReadFile(image) == bytes) << "the disc image was written over";
  EXPECT_TRUE(ReadFile(notProject) == bytes) << "a file that is no project was written over";
  const std::string saved = ReadFile(project);
  EXPECT_EQ(saved.rfind("[Tessaro Project]\r\n", 0), 0u) << saved;
  EXPECT_TRUE(Contains(saved, "File=" + image + "\r\n")) << saved;
}

// Save As on an opened disc image, its own name typed: the project written is "<image>.CPJ", and the
// question about replacing a file names that file, never the image.
TEST(DocumentFiles, SaveAsAsksAboutTheFileItWrites) {
  const std::string dir = testsupport::MakeTempDir("saveas");
  const std::string image = dir + "/orig.q9d", written = image + ".CPJ";
  MakeImage(image);
  const std::string bytes = ReadFile(image);
  ModalLog log;
  bool first = false, second = false;
  const ProgramRun run = RunWith({image}, [&] {
    CTessaroDoc* doc = CTessaroDoc::GetDoc();
    {
      // A question here is not expected: it is noted and answered No, and the dialog is cancelled.
      QTimer noQuestion;
      bool asked = false;
      QObject::connect(&noQuestion, &QTimer::timeout, [&log, &asked] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* question = qobject_cast<QMessageBox*>(modal)) {
          log.push_back("question " + question->text().toStdString());
          question->button(QMessageBox::No)->click();
          asked = true;
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && asked) {
          dialog->reject();
        }
      });
      noQuestion.start(10);
      AnswerModals({{Answer::kAccept, image}}, &log);
      first = doc->FileSaveAs();
    }
    AnswerModals({{Answer::kAccept, image}, {Answer::kAccept}}, &log);
    second = doc->FileSaveAs();
  });
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_TRUE(run.acted);
  std::string all;
  for (const std::string& entry : log) all += entry + " | ";
  EXPECT_TRUE(first && second) << all;
  // No question the first time (nothing of that name yet), then one that names the project.
  ASSERT_EQ(log.size(), 3u) << all;
  EXPECT_EQ(log[0].rfind("file ", 0), 0u) << all;
  EXPECT_EQ(log[1].rfind("file ", 0), 0u) << all;
  EXPECT_EQ(log[2].rfind("question ", 0), 0u) << all;
  EXPECT_TRUE(Contains(log[2], "orig.q9d.CPJ")) << log[2];
  EXPECT_TRUE(ReadFile(image) == bytes) << "the disc image was written over";
  EXPECT_EQ(ReadFile(written).rfind("[Tessaro Project]\r\n", 0), 0u);
}

// A template opened with File Open while a project is open: its contents come untitled, so Save asks for
// a name and the project stays as it was.
TEST(DocumentFiles, ATemplateOpenedOverAProjectLeavesItUntitled) {
  const std::string dir = testsupport::MakeTempDir("tpl");
  const std::string image = dir + "/a.q9d", project = dir + "/mine.cpj", templ = dir + "/start.cpt";
  MakeImage(image);
  const std::string projectText = "[Tessaro Project]\r\nDescription=Mine\r\n";
  ASSERT_TRUE(WriteFile(project, projectText));
  ASSERT_TRUE(WriteFile(templ, "[Tessaro Project]\r\nDescription=From the template\r\nJob1=CDIMG 1\r\n\r\n[CDIMG 1]\r\n"
                               "File=" + image + "\r\n"));
  ModalLog log;
  std::string titleBefore, titleAfter, description;
  size_t jobs = 0;
  const ProgramRun run = RunWith({project}, [&] {
    CTessaroDoc* doc = CTessaroDoc::GetDoc();
    titleBefore = doc->GetTitle();
    AnswerModals({{Answer::kAccept, templ}}, &log);
    CMainFrame::GetMainFrame()->OnCommand(kIdFileOpen);
    titleAfter = doc->GetTitle();
    description = doc->m_strDescription;
    jobs = doc->Jobs().size();
    doc->SetModifiedFlag(TRUE);
    AnswerModals({{}}, &log);
    PressInMainWindow(Qt::Key_S, Qt::ControlModifier);
  });
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_TRUE(run.acted);
  EXPECT_EQ(titleBefore, "mine.cpj");
  EXPECT_EQ(titleAfter, "Untitled");
  EXPECT_EQ(description, "From the template");
  EXPECT_EQ(jobs, 1u);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].rfind("file ", 0), 0u) << "Ctrl+S after a template asks for a name";
  EXPECT_NE(log[1], "file " + project);
  EXPECT_EQ(ReadFile(project), projectText);
}

// A project file written on Windows holds its names in code page 1252: they read as the names they are,
// the file a job names is found under its name, and the next save writes UTF-8.
TEST(DocumentFiles, AProjectInTheWindowsCodePageReadsWithItsNames) {
  const std::string dir = testsupport::MakeTempDir("cp1252");
  const std::string image = dir + "/Fr\xc3\xbchling.q9d", project = dir + "/old.cpj";
  MakeImage(image);
  ASSERT_TRUE(WriteFile(project, "[Tessaro Project]\r\nDescription=Caf\xe9 \x80 d\xe9mo\r\nJob1=CDIMG 1\r\n\r\n"
                                 "[CDIMG 1]\r\nFile=" + dir + "/Fr\xfchling.q9d\r\n"));
  std::string description;
  int tracks = 0;
  ModalLog log;  // a box about the image the job could not find
  const ProgramRun run = RunWith(
      {project},
      [&] {
        CTessaroDoc* doc = CTessaroDoc::GetDoc();
        description = doc->m_strDescription;
        if (doc->Jobs().size() == 1) tracks = doc->Jobs()[0]->GetTracks(nullptr, 1);
        doc->SetModifiedFlag(TRUE);
        PressInMainWindow(Qt::Key_S, Qt::ControlModifier);
      },
      [&log] { AnswerModals({{}, {}, {}}, &log); });
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_TRUE(run.acted);
  EXPECT_TRUE(log.empty()) << log.front();
  EXPECT_EQ(description, "Caf\xc3\xa9 \xe2\x82\xac d\xc3\xa9mo");
  EXPECT_GE(tracks, 1) << "the image the job names was not found";
  const std::string saved = ReadFile(project);
  EXPECT_TRUE(Contains(saved, "Description=Caf\xc3\xa9 \xe2\x82\xac d\xc3\xa9mo\r\n")) << saved;
  EXPECT_TRUE(Contains(saved, "File=" + image + "\r\n")) << saved;
}

// A project the program saved keeps names that hold any byte Linux allows: File Open finds every source by
// its own bytes, and Save writes them back as they were.
TEST(DocumentFiles, AProjectWithNamesOfAnyBytesOpensAndSavesWhole) {
  const std::string dir = testsupport::MakeTempDir("names");
  const std::vector<std::string> names = {"caf\xc3\xa9.txt", "\xe6\x97\xa5\xe6\x9c\xac.txt", "caf\xe9.bin"};
  for (const std::string& name : names) ASSERT_TRUE(WriteFile(dir + "/" + name, name));
  const std::string project = testsupport::MakeTempDir("project") + "/p.CPJ";
  std::vector<std::string> opened;
  ModalLog log;
  const ProgramRun run = RunWith({}, [&] {
    auto* job = dynamic_cast<CCDJobFSys*>(GetDataDiscJob());
    ASSERT_NE(job, nullptr);
    // The folder's files added as a drop adds them, the Conflict dialog's offered names taken.
    SetConflictPromptHandler([](CString& name, WORD status, BOOL joliet, CFsEntry*, BOOL isFolder, int*, int) {
      int applyAll = 0;
      const ConflictDialogFn takeOffer = [](ConflictDlgData&) { return int(CONFLICT_CHANGE); };
      return ConflictPromptWith(takeOffer, name, status, joliet, nullptr, isFolder, &applyAll, -1);
    });
    CFsDirEntry* root = job->GetRoot();
    root->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
    ASSERT_TRUE(root->AddFolderContents(dir.c_str(), FSA_ISO | FSA_JOLIET, nullptr));
    ASSERT_EQ(root->GetFiles().size(), names.size());
    ASSERT_TRUE(CTessaroDoc::GetDoc()->OnSaveDocument(project.c_str()));
    // The file dialog; boxes (a file not found) are noted and backed out of.
    AnswerModals({{Answer::kAccept, project}, {}, {}, {}, {}, {}, {}}, &log);
    CMainFrame::GetMainFrame()->OnCommand(kIdFileOpen);
    job = dynamic_cast<CCDJobFSys*>(GetDataDiscJob());
    ASSERT_NE(job, nullptr);
    for (const CFsFileEntry* f : job->GetRoot()->GetFiles()) opened.push_back(f->GetSourceName(FALSE));
    CTessaroDoc::GetDoc()->SetModifiedFlag(TRUE);
    PressInMainWindow(Qt::Key_S, Qt::ControlModifier);
  });
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_TRUE(run.acted);
  ASSERT_EQ(log.size(), 1u) << log.back();  // the file dialog, and no box
  std::sort(opened.begin(), opened.end());
  std::vector<std::string> wanted = names;
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(opened, wanted);
  const std::string saved = ReadFile(project);
  for (const std::string& name : names) EXPECT_TRUE(Contains(saved, name + "\" /ISO ")) << name << "\n" << saved;
}

// Only the first file of the command line is opened; the others are named in a box.
TEST(DocumentFiles, FilesBeyondTheFirstAreNamed) {
  const std::string dir = testsupport::MakeTempDir("args");
  const std::string first = dir + "/first.cpj";
  ASSERT_TRUE(WriteFile(first, "[Tessaro Project]\r\nDescription=First\r\n"));
  ModalLog log;
  std::string description;
  const ProgramRun run = RunWith(
      {first, dir + "/second.cpj", dir + "/third.q9d"},
      [&] { description = CTessaroDoc::GetDoc()->m_strDescription; },
      [&log] { AnswerModals({{Answer::kAccept}}, &log); });
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_TRUE(run.acted);
  EXPECT_EQ(description, "First");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(Contains(log[0], dir + "/second.cpj") && Contains(log[0], dir + "/third.q9d")) << log[0];
  EXPECT_FALSE(Contains(log[0], first)) << log[0];
}

}  // namespace
