#include "CAboutDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "AppMessages.h"
#include "ResStrings.h"
#include "RtfText.h"
#include "SystemInfo.h"
#include "proc.h"
#include "WindowHelpers.h"

namespace {
enum : UINT { kIdsAbout = 358, kIdsClose = 1126, kIdsAboutText = 6070010 };

void ReplaceAll(CString& text, const CString& what, const CString& with) {
  for (size_t at = text.find(what); at != CString::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}
}  // namespace

CString FillAboutText(const CString& rtfTemplate, const CString& version, const CString& appName) {
  CString text = rtfTemplate;
  ReplaceAll(text, "$ver$", version);
  ReplaceAll(text, "$appname$", appName);
  return text;
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("AboutDialog");
  setWindowTitle(QString::fromStdString(LoadResString(kIdsAbout) + " " + GetAppName()));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  auto* picture = new QLabel(this);
  picture->setPixmap(QIcon::fromTheme("tools-media-optical-burn", QIcon::fromTheme("media-optical")).pixmap(64, 64));
  picture->setAlignment(Qt::AlignTop);
  row->addWidget(picture);
  text_ = new QTextBrowser(this);
  text_->setObjectName("AboutText");
  text_->setOpenLinks(false);
  CString version;
  GetModuleVersionInfo(proc::ProgramPath().c_str(), &version, nullptr, nullptr);
  if (version.empty()) GetModuleVersionInfo("tessaro", &version, nullptr, nullptr);
  const CString rtf = FillAboutText(LoadResString(kIdsAboutText), version, GetAppName());
  // The text's own colours are made for a light page; on a dark one it takes the palette's text colour.
  const bool lightPage = text_->palette().color(QPalette::Base).lightness() >= 128;
  if (!rtf.empty()) text_->setHtml(QString::fromStdString(RtfToHtml(rtf, lightPage)));
  row->addWidget(text_, 1);
  layout->addLayout(row, 1);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* close = buttons->addButton(QString::fromStdString(LoadResString(kIdsClose)), QDialogButtonBox::AcceptRole);
  close->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
  resize(SizeWithinScreen(this, QSize(480, 300)));
}
