/*
 * Shows tips from a tip file object that the dialog owns, with a substitute text when none could
 * be read. The constructor builds the page and shows the result of the first read; OnNextTip moves
 * the file on and goes through the same ShowTip. The check box starts from the file object's
 * setting and is written back only by accept.
 */
#include "CTipDlg.h"
#include "QtText.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "AppMessages.h"
#include "ResStrings.h"
#include "WindowHelpers.h"

namespace {
enum : UINT {
  kIdsDidYouKnow = 255,
  kIdsNoTipsFile = 256,
  kIdsTipsTrouble = 258,
  kIdsClose = 1126,
  kIdsTipCaption = 6070020,
  kIdsShowTipsAtStartup = 6070021,
  kIdsNextTip = 6070022,
  kIdsNoTipInFile = 6070023,
};
}  // namespace

// The tip file is opened before any widget is made, because the check box, the Next button and the
// first text take their state from it.
CTipDlg::CTipDlg(QWidget* parent, const CString& path) : QDialog(parent), tips_(std::make_unique<CTipFile>(path)) {
  setObjectName("TipDialog");
  setWindowTitle(Res(kIdsTipCaption));
  auto* layout = new QVBoxLayout(this);
  auto* frame = new QFrame(this);
  frame->setFrameShape(QFrame::StyledPanel);
  frame->setAutoFillBackground(true);
  // The tip sits on the palette's text background, light or dark.
  QPalette page = frame->palette();
  // The frame fills itself with the Window colour and its labels draw in WindowText, so these two
  // roles receive the text colours.
  page.setColor(QPalette::Window, page.color(QPalette::Base));
  page.setColor(QPalette::WindowText, page.color(QPalette::Text));
  frame->setPalette(page);
  auto* inside = new QVBoxLayout(frame);
  auto* heading = new QHBoxLayout;
  auto* bulb = new QLabel(frame);
  bulb->setPixmap(QIcon::fromTheme("help-hint", QIcon::fromTheme("dialog-information")).pixmap(32, 32));
  auto* title = new QLabel(Res(kIdsDidYouKnow), frame);
  QFont big = title->font();
  big.setBold(true);
  big.setPointSizeF(big.pointSizeF() * 1.4);
  title->setFont(big);
  heading->addWidget(bulb);
  heading->addWidget(title, 1);
  inside->addLayout(heading);
  text_ = new QLabel(frame);
  text_->setObjectName("TipText");
  text_->setWordWrap(true);
  text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Characters that look like markup appear as written.
  text_->setTextFormat(Qt::PlainText);
  inside->addWidget(text_, 1);
  layout->addWidget(frame, 1);

  auto* bottom = new QHBoxLayout;
  startup_ = new QCheckBox(Res(kIdsShowTipsAtStartup), this);
  startup_->setObjectName("TipAtStartup");
  startup_->setChecked(tips_->ShowAtStartup());
  bottom->addWidget(startup_);
  bottom->addStretch();
  next_ = new QPushButton(Res(kIdsNextTip), this);
  next_->setObjectName("NextTip");
  // Otherwise the button would become the default while it has the focus, and Enter would no
  // longer mean Close.
  next_->setAutoDefault(false);
  next_->setEnabled(tips_->FileOpen());
  bottom->addWidget(next_);
  auto* close = new QPushButton(Res(kIdsClose), this);
  close->setDefault(true);
  bottom->addWidget(close);
  layout->addLayout(bottom);
  connect(next_, &QPushButton::clicked, this, &CTipDlg::OnNextTip);
  connect(close, &QPushButton::clicked, this, &CTipDlg::accept);
  // This status gets a message box instead of a text; ShowTip leaves the label empty for it.
  if (tips_->GetStatus() == CTipFile::kSeekFailed) AppMessageBoxId(kIdsTipsTrouble, MB_OK | MB_ICONEXCLAMATION);
  ShowTip();
  resize(SizeWithinScreen(this, QSize(420, 240)));
}

CTipDlg::~CTipDlg() = default;

void CTipDlg::ShowTip() {
  switch (tips_->GetStatus()) {
    case CTipFile::kTipRead: text_->setText(QString::fromStdString(tips_->Tip())); break;
    case CTipFile::kNoFile: text_->setText(Res(kIdsNoTipsFile)); break;
    case CTipFile::kNoTip: text_->setText(Res(kIdsNoTipInFile)); break;
    case CTipFile::kSeekFailed: text_->clear(); break;
  }
}

void CTipDlg::OnNextTip() {
  // Only a failed seek needs the message; ShowTip puts the other failures on the page. It runs in
  // either case, so no earlier tip stays visible.
  if (!tips_->NextTip() && tips_->GetStatus() == CTipFile::kSeekFailed)
    AppMessageBoxId(kIdsTipsTrouble, MB_OK | MB_ICONEXCLAMATION);
  ShowTip();
}

void CTipDlg::accept() {
  CTipFile::StoreShowAtStartup(startup_->isChecked());
  QDialog::accept();
}

// The dialog is built first because its tip file answers both questions; if either answer is no,
// it is dropped unshown.
void ShowTipAtStartup(QWidget* parent) {
  CTipDlg dialog(parent);
  if (dialog.ShowAtStartup() && dialog.TipRead()) dialog.DoModal();
}
