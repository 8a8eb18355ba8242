/*
 * Asks what to do when a project needs more blocks than the disc holds, showing both sizes as
 * times. The constructor builds the controls, each button ends the dialog with its own answer
 * code, and DoModal hands that code to the caller. The test-run choice travels separately: the
 * caller reads it through TestRun() once DoModal has returned.
 */
#include "CapacityDlg.h"
#include "QtText.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "HtmlHelp.h"
#include "ResStrings.h"
#include "TextFormat.h"
#include "WriteJob.h"

namespace {

enum : UINT {
  IDS_CAPACITY_TITLE = 6020061,  // "Disc Capacity Exceeded"
  IDS_CAPACITY_TEXT = 1310,
  IDS_PROCEED = 6020051,
  IDS_RETRY = 6020052,
  IDS_CANCEL = 6020053,
  IDS_TEST_RUN = 6020054,
};


// A negative count is shown as zero; cast straight to DWORD, -1 would become 4294967295 blocks.
CString BlockTime(LONG blocks) {
  CString text;
  return FormatBlockTime(text, DWORD(std::max<LONG>(blocks, 0)), TRUE);
}

}  // namespace

CCapacityDlg::CCapacityDlg(LONG projectBlocks, LONG capacityBlocks, bool testRun, QWidget* parent,
                           bool offerTestRun)
    : QDialog(parent), testRun_(testRun && offerTestRun) {
  setProperty(kHelpPageProperty, guide::kRecording);
  setObjectName("CapacityDlg");
  setWindowTitle(Res(IDS_CAPACITY_TITLE));
  auto* layout = new QVBoxLayout(this);
  auto* text = new QLabel(
      QString::fromStdString(FormatWriteText(LoadResString(IDS_CAPACITY_TEXT),
                                             {BlockTime(projectBlocks), BlockTime(capacityBlocks)}))
          .replace("\r\n", "\n"),
      this);
  text->setWordWrap(true);
  layout->addWidget(text);
  testRunBox_ = new QCheckBox(Res(IDS_TEST_RUN), this);
  testRunBox_->setChecked(testRun_);
  // A hidden box is also unchecked, because testRun_ starts false without offerTestRun, so Proceed
  // then reports no test run.
  testRunBox_->setVisible(offerTestRun);
  testRunBox_->setToolTip(Res(IDS_TEST_RUN));
  layout->addWidget(testRunBox_);
  auto* buttons = new QHBoxLayout;
  proceed_ = new QPushButton(Res(IDS_PROCEED), this);
  retry_ = new QPushButton(Res(IDS_RETRY), this);
  cancel_ = new QPushButton(Res(IDS_CANCEL), this);
  buttons->addStretch();
  for (QPushButton* b : {proceed_, retry_, cancel_}) buttons->addWidget(b);
  layout->addLayout(buttons);
  connect(proceed_, &QPushButton::clicked, this, [this] {
    // Only Proceed takes over the box; Retry and Cancel leave testRun_ at its starting value.
    testRun_ = testRunBox_->isChecked();
    done(kProceed);
  });
  connect(retry_, &QPushButton::clicked, this, [this] { done(kRetry); });
  connect(cancel_, &QPushButton::clicked, this, [this] { done(kCancel); });
}

int CCapacityDlg::DoModal() {
  // Escape or closing the window makes exec() return QDialog::Rejected, which is 0 and none of the
  // button codes, so it counts as kCancel.
  const int answer = exec();
  return answer == kProceed || answer == kRetry ? answer : kCancel;
}
