#include "CMsgBoxDlg.h"
#include "QtText.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "AppMessages.h"
#include "DialogTextIds.h"
#include "MessageService.h"
#include "ResStrings.h"
#include "SystemSound.h"

namespace {


const char* ButtonName(int answer) {
  switch (answer) {
    case IDOK: return "ok";
    case IDCANCEL: return "cancel";
    case IDABORT: return "abort";
    case IDRETRY: return "retry";
    case IDIGNORE: return "ignore";
    case IDYES: return "yes";
    case IDNO: return "no";
    default: return "button";
  }
}

// The message's width: its longest line, up to a readable measure; longer lines wrap at spaces, but never
// narrower than the longest word, so that nothing is cut.
int MessageWidth(const QLabel* label, const QScreen* screen) {
  const QFontMetrics metrics(label->font());
  const int screenWidth = screen ? screen->availableGeometry().width() : 1024;
  const int measure = std::min(metrics.averageCharWidth() * 80, screenWidth * 3 / 4);
  int longestLine = 0, longestWord = 0;
  for (const QString& line : label->text().split('\n')) {
    longestLine = std::max(longestLine, metrics.horizontalAdvance(line));
    for (const QString& word : line.split(' ', Qt::SkipEmptyParts))
      longestWord = std::max(longestWord, metrics.horizontalAdvance(word));
  }
  const int width = std::max(std::min(longestLine, measure), longestWord);
  return std::min(width, screenWidth - 120) + 1;
}

}  // namespace

CMsgBoxDlg::CMsgBoxDlg(UINT templateId, QWidget* parent) : QDialog(parent), template_(templateId) {
  setObjectName("CMsgBoxDlg");
  icon_ = new QLabel(this);
  icon_->setObjectName("icon");
  icon_->setProperty("controlId", int(IDC_MSG_ICON));
  text_ = new QLabel(this);
  text_->setObjectName("message");
  text_->setProperty("controlId", int(IDC_MSG_TEXT));
  text_->setTextFormat(Qt::PlainText);  // names from outside may hold "<" and "&"
  text_->setWordWrap(true);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* body = new QHBoxLayout;
  body->addWidget(icon_, 0, Qt::AlignTop);
  body->addSpacing(12);
  body->addWidget(text_, 1);
  buttonRow_ = new QHBoxLayout;
  buttonRow_->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body);
  layout->addSpacing(8);
  layout->addLayout(buttonRow_);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  buttons_.push_back({IDOK, LoadResString(kIdsOkText)});
  if (template_ == IDD_OKCANCEL) buttons_.push_back({IDCANCEL, LoadResString(kIdsMsgBoxCancel)});
}

CMsgBoxDlg::CMsgBoxDlg(QWidget* parent) : CMsgBoxDlg(IDD, parent) {}

void CMsgBoxDlg::SetButtons(UINT mbType) {
  const CString ok = LoadResString(kIdsOkText), cancel = LoadResString(kIdsMsgBoxCancel);
  const CString yes = LoadResString(kIdsMsgBoxYes), no = LoadResString(kIdsMsgBoxNo);
  const CString retry = LoadResString(kIdsMsgBoxRetry);
  switch (mbType & MB_TYPEMASK) {
    case MB_OKCANCEL:
      buttons_ = {{IDOK, ok}, {IDCANCEL, cancel}};
      escapeAnswer_ = IDCANCEL;
      break;
    case MB_ABORTRETRYIGNORE:
      buttons_ = {{IDABORT, LoadResString(kIdsMsgBoxAbort)}, {IDRETRY, retry},
                  {IDIGNORE, LoadResString(kIdsMsgBoxIgnore)}};
      escapeAnswer_ = 0;
      break;
    case MB_YESNOCANCEL:
      buttons_ = {{IDYES, yes}, {IDNO, no}, {IDCANCEL, cancel}};
      escapeAnswer_ = IDCANCEL;
      break;
    case MB_YESNO:
      buttons_ = {{IDYES, yes}, {IDNO, no}};
      escapeAnswer_ = 0;
      break;
    case MB_RETRYCANCEL:
      buttons_ = {{IDRETRY, retry}, {IDCANCEL, cancel}};
      escapeAnswer_ = IDCANCEL;
      break;
    default:
      buttons_ = {{IDOK, ok}};
      escapeAnswer_ = IDOK;
      break;
  }
  cancelAnswer_ = CancelAnswerOf(mbType);
  defaultIndex_ = int((mbType & MB_DEFMASK) >> 8);
  if (defaultIndex_ >= int(buttons_.size())) defaultIndex_ = 0;
}

int CMsgBoxDlg::CancelAnswerOf(UINT mbType) {
  switch (mbType & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDOK;
  }
}

const char* CMsgBoxDlg::SoundAliasOf(WORD iconId) {
  switch (iconId) {
    case IDI_HAND: return "SystemHand";
    case IDI_EXCLAMATION: return "SystemExclamation";
    default: return "SystemAsterisk";
  }
}

int CMsgBoxDlg::DoModal() {
  // Filled and sized before it shows, so that it opens centred on its window (or the screen).
  if (!initialised_) {
    initialised_ = true;
    OnInitDialog();
  }
  adjustSize();
  return exec();
}

UINT CMsgBoxDlg::TypeOf(UINT templateId, WORD iconId) {
  UINT type = templateId == IDD_OKCANCEL ? MB_OKCANCEL : MB_OK;
  switch (iconId) {
    case IDI_HAND: return type | MB_ICONHAND;
    case IDI_QUESTION: return type | MB_ICONQUESTION;
    case IDI_EXCLAMATION: return type | MB_ICONEXCLAMATION;
    case IDI_ASTERISK: return type | MB_ICONASTERISK;
    default: return type;
  }
}

int CMsgBoxDlg::ShowMessage(UINT templateId, const CString& message, WORD iconId) {
  return GetMessageService().Show({message, CString(), TypeOf(templateId, iconId)});
}

void CMsgBoxDlg::AddButton(int answer, const CString& text, int controlId) {
  auto* button = new QPushButton(Q(text), this);
  button->setObjectName(ButtonName(answer));
  button->setProperty("controlId", controlId);
  connect(button, &QPushButton::clicked, this, [this, answer] { done(answer); });
  buttonRow_->addWidget(button);
}

void CMsgBoxDlg::OnInitDialog() {
  setWindowTitle(Q(caption_.empty() ? GetAppName() : caption_));
  text_->setText(Q(m_strMessage).replace("\r\n", "\n"));  // texts written with CR LF line ends
  text_->setMinimumWidth(MessageWidth(text_, screen()));
  for (size_t i = 0; i < buttons_.size(); ++i) {
    const int answer = buttons_[i].first;
    const int controlId = answer == IDCANCEL && template_ == IDD_OKCANCEL ? int(IDC_MSG_CANCEL) : answer;
    AddButton(answer, buttons_[i].second, controlId);
  }
  const QList<QPushButton*> made = findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
  if (defaultIndex_ < made.size()) defaultButton_ = made[defaultIndex_];
  for (QPushButton* button : made) button->setAutoDefault(button == defaultButton_);

  QStyle::StandardPixmap pixmap = QStyle::SP_CustomBase;
  switch (m_wIconId) {
    case IDI_HAND: pixmap = QStyle::SP_MessageBoxCritical; break;
    case IDI_QUESTION: pixmap = QStyle::SP_MessageBoxQuestion; break;
    case IDI_EXCLAMATION: pixmap = QStyle::SP_MessageBoxWarning; break;
    case IDI_ASTERISK: pixmap = QStyle::SP_MessageBoxInformation; break;
    default: break;
  }
  if (pixmap != QStyle::SP_CustomBase) {
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon_->setPixmap(style()->standardIcon(pixmap, nullptr, this).pixmap(size, size));
  }
  icon_->setProperty("iconId", int(m_wIconId));
}

void CMsgBoxDlg::showEvent(QShowEvent* event) {
  if (!initialised_) {
    initialised_ = true;
    OnInitDialog();
  }
  QDialog::showEvent(event);
  raise();
  activateWindow();
  PlaySystemSound(SoundAliasOf(m_wIconId));
  if (defaultButton_) {  // after the dialog's own choice of the first focus
    defaultButton_->setFocus();
    defaultButton_->setDefault(true);
  }
}

void CMsgBoxDlg::reject() {
  if (escapeAnswer_ != 0) done(escapeAnswer_);
}
