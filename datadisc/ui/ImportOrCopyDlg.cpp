/*
 * Puts a three-way question to the user and returns the answer as the result code of exec. Import
 * and Copy each close the dialog with a code of their own, while Abort takes the same path as
 * closing the window. RegisterImportOrCopyDialog has to run before the question comes up, since it
 * installs the handler that opens this dialog.
 */
#include "ImportOrCopyDlg.h"
#include "QtText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "HtmlHelp.h"
#include "ImportTextIds.h"
#include "ResStrings.h"
#include "SessionImportDrop.h"

namespace {
}  // namespace

CImportOrCopyDlg::CImportOrCopyDlg(QWidget* parent) : QDialog(parent) {
  setProperty(kHelpPageProperty, guide::kAppending);
  setObjectName("CImportOrCopyDlg");
  setWindowTitle(Res(IDS_IMP_OR_COPY_CAPTION));
  auto* layout = new QVBoxLayout(this);
  auto* text = new QLabel(Res(IDS_IMP_OR_COPY_TEXT), this);
  text->setWordWrap(true);
  layout->addWidget(text);
  auto* row = new QHBoxLayout;
  import_ = new QPushButton(Res(IDS_IMP_OR_COPY_IMPORT), this);
  import_->setObjectName("import");
  import_->setDefault(true);
  copy_ = new QPushButton(Res(IDS_IMP_OR_COPY_COPY), this);
  copy_->setObjectName("copy");
  abort_ = new QPushButton(Res(IDS_IMP_OR_COPY_ABORT), this);
  abort_->setObjectName("abort");
  for (QPushButton* b : {import_, copy_, abort_}) row->addWidget(b);
  layout->addLayout(row);
  connect(import_, &QPushButton::clicked, this, [this] { done(kImportOrCopyImport); });
  connect(copy_, &QPushButton::clicked, this, [this] { done(kImportOrCopyCopy); });
  connect(abort_, &QPushButton::clicked, this, &QDialog::reject);
}

void RegisterImportOrCopyDialog() {
  // Each question builds a fresh dialog without a parent, and it is gone again when the handler
  // returns.
  SetImportOrCopyPromptHandler([] {
    CImportOrCopyDlg dialog;
    return dialog.DoModal();
  });
}
