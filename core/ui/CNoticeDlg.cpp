/*
 * Shows a notice whose widgets are built once, on the first DoModal, from the texts the caller has
 * set by then. HoverPicture is a label that acts as a link: it swaps between two prepared pictures
 * as the pointer enters and leaves, and its click ends the dialog just as the action button does.
 * The dialog keeps it as link_ and reads its hover state for the public queries.
 */
#include "CNoticeDlg.h"
#include "QtText.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "AppMessages.h"
#include "DialogTextIds.h"
#include "ResStrings.h"
#include "RtfText.h"
#include "WindowHelpers.h"

namespace {


// The picture link: its highlighted picture while the pointer is over it, the hand cursor, and a click.
class HoverPicture : public QLabel {
 public:
  explicit HoverPicture(QWidget* parent) : QLabel(parent) {
    setObjectName("NoticeLink");
    setCursor(Qt::PointingHandCursor);
    // Without an icon theme the style's own information picture stands in: the link never shows empty.
    normal_ = QIcon::fromTheme("dialog-information", style()->standardIcon(QStyle::SP_MessageBoxInformation))
                  .pixmap(48, 48);
    // ARGB32 keeps the transparency and allows setPixelColor, which does not work on images with a
    // colour table.
    QImage light = normal_.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < light.height(); ++y)
      for (int x = 0; x < light.width(); ++x) {
        // A factor of 135 raises the brightness by 35 percent: an HSV value of 100 becomes 135.
        // The alpha value is unchanged.
        QColor c = light.pixelColor(x, y);
        light.setPixelColor(x, y, c.lighter(135));
      }
    highlighted_ = QPixmap::fromImage(light);
    setPixmap(normal_);
  }
  std::function<void()> clicked;
  bool hovered = false;
  int repaints = 0;  // changes of the picture (entering and leaving)

 protected:
  void enterEvent(QEnterEvent* event) override {
    Show(true);
    QLabel::enterEvent(event);
  }
  void leaveEvent(QEvent* event) override {
    Show(false);
    QLabel::leaveEvent(event);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && clicked) clicked();
  }

 private:
  // Returns early when the state is unchanged, so repaints counts real swaps: one enter and one
  // leave make 2.
  void Show(bool over) {
    if (over == hovered) return;
    hovered = over;
    ++repaints;
    setPixmap(over ? highlighted_ : normal_);
  }
  QPixmap normal_, highlighted_;
};

}  // namespace

CNoticeDlg::CNoticeDlg(QWidget* parent) : QDialog(parent) { setObjectName("NoticeDialog"); }

// The cast holds because Build assigns link_ only from a HoverPicture. Before Build it is null,
// and the answer is false.
bool CNoticeDlg::LinkHovered() const {
  auto* link = static_cast<HoverPicture*>(link_);
  return link && link->hovered;
}

int CNoticeDlg::LinkRepaints() const {
  auto* link = static_cast<HoverPicture*>(link_);
  return link ? link->repaints : 0;
}

void CNoticeDlg::Build() {
  setWindowTitle(Q(m_caption.empty() ? GetAppName() : m_caption));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  auto* link = new HoverPicture(this);
  link->setAlignment(Qt::AlignTop);
  link->clicked = [this] { accept(); };
  link_ = link;
  row->addWidget(link);
  body_ = new QTextBrowser(this);
  body_->setObjectName("NoticeText");
  body_->setOpenLinks(false);  // text formatting only: nothing in a notice is followed
  body_->setHtml(Q(RtfToHtml(m_body)));
  row->addWidget(body_, 1);
  layout->addLayout(row, 1);
  check_ = new QCheckBox(Q(m_checkText.empty() ? LoadResString(kIdsNoticeNeverAgain) : m_checkText), this);
  check_->setObjectName("NoticeNeverAgain");
  layout->addWidget(check_);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* action = buttons->addButton(Q(m_actionText.empty() ? LoadResString(kIdsNoticeAction) : m_actionText),
                                           QDialogButtonBox::AcceptRole);
  action->setObjectName("NoticeAction");
  buttons->addButton(Q(LoadResString(kIdsButtonCancel)), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(SizeWithinScreen(this, QSize(480, 320)));
}

int CNoticeDlg::DoModal() {
  // body_ doubles as the "already built" mark. Texts changed after the first run therefore do not
  // reach the widgets.
  if (!body_) Build();
  const int result = exec();
  // Read after exec whatever the result; the widgets still exist, since closing only hides the
  // dialog.
  m_neverAgain = check_->isChecked() ? TRUE : FALSE;
  return result == QDialog::Accepted ? IDOK : IDCANCEL;
}
