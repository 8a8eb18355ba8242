/*
 * Shows a fixed-size wait box and reports to a worker once it is up. The first showEvent runs
 * OnInitDialog, which starts the animation and wakes the worker; EndWait later closes the box.
 */
#include "CWaitDlg.h"

#include <QLabel>
#include <QMetaObject>
#include <QVBoxLayout>

#include "BitmapResources.h"
#include "CAnimBitmapWnd.h"
#include "DialogTextIds.h"
#include "ResStrings.h"

CWaitDlg::CWaitDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("CWaitDlg");
  setWindowTitle(QString::fromStdString(LoadResString(kIdsWaitCaption)));
  setWindowFlag(Qt::WindowCloseButtonHint, false);
  text_ = new QLabel(QString::fromStdString(LoadResString(kIdsWaitText)), this);
  text_->setObjectName("text");
  text_->setAlignment(Qt::AlignCenter);
  placeholder_ = new QWidget(this);
  placeholder_->setObjectName("placeholder");
  placeholder_->setProperty("controlId", int(IDC_ANIMATION));
  placeholder_->setFixedSize(kWaitAnimationFrameSize + 20, kWaitAnimationFrameSize + 20);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(placeholder_, 0, Qt::AlignHCenter);
  layout->addWidget(text_);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

CWaitDlg::~CWaitDlg() { delete animation_; }

void CWaitDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog can be shown again; a second release of a binary semaphore nobody has taken would
  // break its limit of 1.
  if (!initialised_) {
    initialised_ = true;
    OnInitDialog();
  }
}

void CWaitDlg::OnInitDialog() {
  animation_ = new CAnimBitmapWnd(this);
  animation_->setObjectName("animation");
  const QRect area(placeholder_->mapTo(this, QPoint(0, 0)), placeholder_->size());
  animation_->Create(area, this, IDB_WAIT_ANIMATION, kWaitAnimationFrameSize, kWaitAnimationFrameSize,
                     palette().color(QPalette::Button), QColor(255, 0, 255));
  // Stored before the release, so the woken worker finds the pointer set.
  if (m_phWnd) *m_phWnd = this;
  if (m_hEvent) m_hEvent->release();
}

void CWaitDlg::EndWait() {
  // Queued, so done runs in the dialog's own thread whichever thread calls.
  QMetaObject::invokeMethod(this, [this] { done(0); }, Qt::QueuedConnection);
}
