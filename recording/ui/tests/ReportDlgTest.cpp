// The report dialog: "Save Report" and Close write the text whole under the name picked in the save
// dialog (or nothing, with a message, when it cannot be written); a write on two recorders closes with
// the dialog showing their summary instead of the message box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <functional>
#include <filesystem>

#include "AppSettings.h"
#include "CDJobRAW.h"
#include "CMsgBoxService.h"
#include "CProgressDlg.h"
#include "GuiBridge.h"
#include "HeldRecorder.h"
#include "MessageService.h"
#include "RecorderList.h"
#include "RecordingJobs.h"
#include "ReportDlg.h"
#include "ResStrings.h"
#include "TessaroDoc.h"
#include "WriteThread.h"

namespace {

// Answers the next save dialog with a path (an empty path cancels it); notes the name it proposed.
void AnswerSaveDialog(const QString& path, QString* proposed) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, path, proposed] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    timer->stop();
    timer->deleteLater();
    if (proposed) *proposed = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
    if (path.isEmpty()) return dialog->reject();
    dialog->selectFile(path);
    QMetaObject::invokeMethod(dialog, "accept");
  });
  timer->start(5);
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  return names;
}

std::string SummaryHeading() {
  const std::string heading = LoadResString(1027);
  return heading.substr(0, heading.find_first_of("\r\n"));
}

const char kText[] = "Recorder A: Write process completed successfully\nRecorder B: error at block 20\n";

TEST(ReportDlg, SaveReportWritesTheTextWholeOrNotAtAll) {
  SetResourceLanguage("en");
  ScopedScriptedMessages messages;
  const std::string dir = testsupport::MakeTempDir("report");
  struct Case {
    std::string path;
    bool written;
  };
  // A place that refuses the write: a folder part that is a plain file.
  ASSERT_TRUE(testsupport::WriteFile(dir + "/plain", "not a folder"));
  for (const Case& c : {Case{dir + "/result.log", true}, Case{dir + "/plain/report.log", false}}) {
    CReportDlg dlg(nullptr, kText, "ZARIVIDE.LOG");
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "Report");
    EXPECT_EQ(dlg.Text()->toPlainText().toStdString(), kText);
    EXPECT_FALSE(dlg.SaveBox()->isChecked());
    QTest::mouseClick(dlg.SaveBox(), Qt::LeftButton);
    ASSERT_TRUE(dlg.SaveBox()->isChecked());
    QString proposed;
    AnswerSaveDialog(QString::fromStdString(c.path), &proposed);
    QTest::mouseClick(dlg.CloseButton(), Qt::LeftButton);
    EXPECT_EQ(proposed, "ZARIVIDE.LOG");
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(testsupport::ReadFile(c.path), c.written ? kText : "") << c.path;
    EXPECT_EQ(messages.Shown().size(), c.written ? 0u : 1u) << "a failed save says so";
  }
  std::vector<std::string> left = FilesIn(dir);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"plain", "result.log"})) << "no temporary file stays behind";
  EXPECT_EQ(testsupport::ReadFile(dir + "/plain"), "not a folder");
}

TEST(ReportDlg, CloseWithoutSaveReportWritesNothing) {
  SetResourceLanguage("en");
  const std::string dir = testsupport::MakeTempDir("report");
  CReportDlg dlg(nullptr, kText, dir + "/ZARIVIDE.LOG");
  dlg.show();
  bool asked = false;
  QTimer::singleShot(0, [&] {
    if (qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      asked = true;
      QApplication::activeModalWidget()->close();
    }
  });
  QTest::mouseClick(dlg.CloseButton(), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(asked);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_TRUE(FilesIn(dir).empty());
}

std::string ReportPattern(int blocks) {
  std::string data(size_t(blocks) * 2048, 0);
  for (int b = 0; b < blocks; ++b) std::memset(&data[size_t(b) * 2048], 'a' + b % 26, 2048);
  return data;
}

// Records a track onto two simulated CD-R recorders (the second prepared as given) under the progress
// window; the closing report window is read and closed. Answers the write's result.
int WriteOnTwoRecorders(const std::function<void(simrec::SimRecorder&)>& prepareSecond, QString& shown,
                        ScriptedMessageService& messages) {
  RegisterRecordingJobs();
  std::string first, second;
  auto a = MakeHeldRecorder(simrec::Medium::kCdR, first);
  auto b = MakeHeldRecorder(simrec::Medium::kCdR, second);
  EXPECT_TRUE(a && b);
  if (!a || !b) return -1;
  prepareSecond(*b);
  aspi::SetBuses({aspi::MakeSimulatedBus({a, b})});
  ForgetRecorderList();
  CAppSettings& s = GetAppSettings();
  s.m_recorderIds = {0x0000, 0x0100};
  s.m_recorderCount = 2;
  s.m_finalizeMode = 1;
  s.m_speed = -1;
  EXPECT_TRUE(RefreshRecorderList(TRUE));
  const std::string dir = testsupport::MakeTempDir("twowrite");
  EXPECT_TRUE(testsupport::WriteFile(dir + "/data.iso", ReportPattern(120)));
  CTessaroDoc doc;
  auto* job = new CCDJobRAW;
  EXPECT_TRUE(job->Create("RAW"));
  doc.Jobs().push_back(job);
  ZEB_TRACKINFO* table = nullptr;
  doc.GetTracks(&table, FALSE, 0);
  EXPECT_TRUE(job->TakeDroppedFile(dir + "/data.iso", 0));

  InstallQtGuiInvoker();
  InstallWriteWindows();
  RegisterReportDialog();
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [&shown, timer] {
    auto* report = dynamic_cast<CReportDlg*>(QApplication::activeModalWidget());
    if (!report) return;
    timer->stop();
    timer->deleteLater();
    shown = report->Text()->toPlainText();
    QTest::mouseClick(report->CloseButton(), Qt::LeftButton);  // "Save Report" left clear
  });
  timer->start(5);
  const int result = doc.WriteDisc(DISCOPT_DAO | DISCOPT_CLSDSC, 0, 1);
  SetWriteReportDialog({});
  RemoveWriteWindows();
  ClearGuiInvoker();
  for (const MessageRequest& m : messages.Shown())
    EXPECT_EQ(m.text.find(SummaryHeading()), std::string::npos) << "no closing message box: " << m.text;
  s.m_recorderIds = {0};
  s.m_recorderCount = 1;
  doc.DeleteContents();
  DeselectRecorder();
  ForgetRecorderList();
  aspi::SetBuses({});
  return result;
}

TEST(ReportDlg, WriteOnTwoRecordersClosesWithTheSummary) {
  SetResourceLanguage("en");
  ScopedScriptedMessages messages;
  QString shown;
  EXPECT_EQ(WriteOnTwoRecorders([](simrec::SimRecorder&) {}, shown, messages), 1);
  ASSERT_FALSE(SummaryHeading().empty());
  EXPECT_EQ(shown.toStdString().rfind(SummaryHeading(), 0), 0u) << shown.toStdString();
  EXPECT_GE(shown.count('\n'), 2) << "a line per recorder";
}

// One of two recorders fails in the middle of the track while the other writes on: the write is no
// success, and the summary says which recorder failed.
TEST(ReportDlg, WriteWithOneFailedRecorderSaysWhichAndIsNoSuccess) {
  SetResourceLanguage("en");
  ScopedScriptedMessages messages;
  QString shown;
  const int result = WriteOnTwoRecorders(
      [](simrec::SimRecorder& second) { second.InjectFault({simrec::FaultKind::kWriteError, 1, 60}); }, shown,
      messages);
  EXPECT_EQ(result, 0) << "a disc of the write is bad";
  const QStringList lines = shown.split(QRegularExpression("[\r\n]+"), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3) << shown.toStdString();
  EXPECT_TRUE(lines[1].endsWith("Writing finished successfully")) << lines[1].toStdString();
  EXPECT_TRUE(lines[2].contains("Error")) << lines[2].toStdString();
  for (const MessageRequest& m : messages.Shown())
    EXPECT_NE(m.text, "Write process completed successfully");
}

}  // namespace
