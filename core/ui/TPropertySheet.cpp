#include "TPropertySheet.h"
#include "QtText.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <mutex>

#include "CPropertyPage.h"
#include "DialogTextIds.h"
#include "IconResources.h"
#include "ResStrings.h"

namespace {

std::mutex g_sourceLock;
std::function<bool()> g_stackedTabsSource;


}  // namespace

void TPropertySheet::SetStackedTabsSource(std::function<bool()> source) {
  std::lock_guard<std::mutex> guard(g_sourceLock);
  g_stackedTabsSource = std::move(source);
}

bool TPropertySheet::StackedTabs() {
  std::function<bool()> source;
  {
    std::lock_guard<std::mutex> guard(g_sourceLock);
    source = g_stackedTabsSource;
  }
  return source ? source() : true;
}

TPropertySheet::TPropertySheet(UINT captionId, QWidget* parent, int selectPage) : QDialog(parent) {
  Build(LoadResString(captionId), selectPage);
}

TPropertySheet::TPropertySheet(const CString& caption, QWidget* parent, int selectPage) : QDialog(parent) {
  Build(caption, selectPage);
}

void TPropertySheet::Build(const CString& caption, int selectPage) {
  setObjectName("TPropertySheet");
  setWindowTitle(Q(caption));
  startPage_ = selectPage;
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("tabs");
  buttons_ = new QDialogButtonBox(this);
  okButton_ = buttons_->addButton(Q(LoadResString(kIdsButtonOk)), QDialogButtonBox::AcceptRole);
  okButton_->setObjectName("ok");
  okButton_->setDefault(true);
  cancelButton_ = buttons_->addButton(Q(LoadResString(kIdsButtonCancel)), QDialogButtonBox::RejectRole);
  cancelButton_->setObjectName("cancel");
  applyButton_ = buttons_->addButton(Q(LoadResString(kIdsButtonApply)), QDialogButtonBox::ApplyRole);
  applyButton_->setObjectName("apply");
  helpButton_ = buttons_->addButton(Q(LoadResString(kIdsButtonHelp)), QDialogButtonBox::HelpRole);
  helpButton_->setObjectName("help");
  connect(okButton_, &QPushButton::clicked, this, [this] { OnCommand(IDOK); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { OnCommand(IDCANCEL); });
  connect(applyButton_, &QPushButton::clicked, this, [this] { OnApplyNow(); });
  connect(helpButton_, &QPushButton::clicked, this, [this] { emit helpRequested(GetActiveIndex()); });
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { OnTabChanging(index); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_, 1);
  layout->addWidget(buttons_);
  UpdateButtons();
}

void TPropertySheet::EnableHelp(BOOL on) {
  hasHelp_ = on;
  UpdateButtons();
}

void TPropertySheet::EnableApply(BOOL on) {
  hasApply_ = on;
  UpdateButtons();
}

void TPropertySheet::SetEmbedded(BOOL on) {
  embedded_ = on;
  // An embedded sheet is a control inside its parent dialog, not a window of its own.
  setWindowFlags(on ? Qt::Widget : Qt::Dialog);
}

void TPropertySheet::SetButtonsShown(BOOL on) { buttons_->setVisible(on); }

void TPropertySheet::SetIconId(UINT iconId) {
  QIcon icon = LoadIconResource(iconId & 0xFFFF);
  if (!icon.isNull()) SetIcon(icon);
}

void TPropertySheet::SetIcon(const QIcon& icon) {
  icon_ = icon;
  if (!icon.isNull()) setWindowIcon(icon);
}

void TPropertySheet::AddPage(CPropertyPage* page) {
  if (!page) return;
  page->SetHasHelp(hasHelp_);
  page->sheet_ = this;
  pages_.push_back(page);
  switching_ = true;
  tabs_->addTab(page, Q(page->GetTitle()));
  switching_ = false;
}

CPropertyPage* TPropertySheet::GetPage(int index) const {
  return index >= 0 && index < int(pages_.size()) ? pages_[size_t(index)] : nullptr;
}

int TPropertySheet::GetActiveIndex() const { return created_ ? currentIndex_ : tabs_->currentIndex(); }

BOOL TPropertySheet::SetActivePage(int index) {
  if (!GetPage(index)) return FALSE;
  if (!created_) {
    startPage_ = index;
    return TRUE;
  }
  tabs_->setCurrentIndex(index);
  return currentIndex_ == index;
}

int TPropertySheet::DoModal() { return exec(); }

void TPropertySheet::showEvent(QShowEvent* event) {
  const bool first = !created_;
  if (first) {
    OnCreate();
    // The tab row took its room only now: the sheet grows to its final size before it is placed.
    if (!embedded_ && layout()) {
      layout()->activate();
      const QScreen* shown = screen();
      // A tab row wider than the screen scrolls, so that the sheet with its last tab, OK and Cancel fits.
      if (shown && !tabs_->usesScrollButtons() &&
          minimumSizeHint().width() > shown->availableGeometry().width() - (frameGeometry().width() - width())) {
        tabs_->setUsesScrollButtons(true);
        // A hidden tab row does not tell its sheet that its size changed: the sheet's layout asks again.
        tabs_->tabBar()->updateGeometry();
        tabs_->updateGeometry();
        layout()->invalidate();
        layout()->activate();
      }
      QSize wanted = size().expandedTo(sizeHint());
      // The sheet with its frame fits the screen's available area.
      if (shown) wanted = wanted.boundedTo(shown->availableGeometry().size() - (frameGeometry().size() - size()));
      resize(wanted.expandedTo(minimumSize()));
    }
  }
  QDialog::showEvent(event);  // centres it over its window
  if (first && !embedded_ && !event->spontaneous()) KeepInsideScreen();
}

void TPropertySheet::KeepInsideScreen() {
  const QScreen* shown = screen();
  if (!shown) return;
  const QRect area = shown->availableGeometry();
  const QRect frame = frameGeometry();
  // Its left and top edges stay in view when it is larger than the area (its tabs and title first).
  const int x = std::max(area.left(), std::min(frame.left(), area.left() + area.width() - frame.width()));
  const int y = std::max(area.top(), std::min(frame.top(), area.top() + area.height() - frame.height()));
  if (x == frame.left() && y == frame.top()) return;
  move(pos() + QPoint(x - frame.left(), y - frame.top()));
  setAttribute(Qt::WA_Moved, false);  // placed by the sheet, not by its caller
}

void TPropertySheet::OnCreate() {
  created_ = true;
  // Stacked tabs: every tab stays in view (the row takes the room it needs); otherwise one scrolling row.
  const bool stacked = StackedTabs();
  tabs_->setUsesScrollButtons(!stacked);
  tabs_->tabBar()->setExpanding(false);
  tabs_->setElideMode(Qt::ElideNone);
  int start = startPage_;
  if (!GetPage(start)) start = 0;
  switching_ = true;
  tabs_->setCurrentIndex(start);
  switching_ = false;
  currentIndex_ = -1;
  if (CPropertyPage* page = GetPage(start)) {
    currentIndex_ = start;
    page->shown_ = true;
    page->OnSetActive();
  }
  UpdateButtons();
}

void TPropertySheet::OnTabChanging(int index) {
  if (switching_ || !created_ || index == currentIndex_) return;
  CPropertyPage* from = GetPage(currentIndex_);
  CPropertyPage* to = GetPage(index);
  const bool allowed = (!from || from->OnKillActive()) && to && (to->shown_ = true, to->OnSetActive());
  if (!allowed) {
    switching_ = true;
    tabs_->setCurrentIndex(currentIndex_);
    switching_ = false;
    return;
  }
  currentIndex_ = index;
}

void TPropertySheet::OnCommand(int code) {
  if (code == IDOK) {
    if (CPropertyPage* active = GetActivePage(); active && !active->OnKillActive()) return;
    for (CPropertyPage* page : pages_) {
      if (page->shown_) page->OnOK();
    }
  } else {
    for (CPropertyPage* page : pages_) {
      if (page->shown_) page->OnCancel();
    }
  }
  lastActivePage_ = GetActiveIndex();
  if (embedded_) {
    if (auto* owner = qobject_cast<QDialog*>(parentWidget())) owner->done(code);
  } else {
    done(code);
  }
}

void TPropertySheet::OnApplyNow() {
  if (CPropertyPage* active = GetActivePage(); active && !active->OnKillActive()) return;
  for (CPropertyPage* page : pages_) {
    if (!page->shown_ || !page->IsModified()) continue;
    if (!page->OnApply()) return;
    page->modified_ = FALSE;
  }
  UpdateButtons();
}

void TPropertySheet::OnPageModified() { UpdateButtons(); }

void TPropertySheet::UpdateButtons() {
  helpButton_->setVisible(hasHelp_);
  applyButton_->setVisible(hasApply_);
  bool anyModified = false;
  for (CPropertyPage* page : pages_) anyModified = anyModified || page->IsModified();
  applyButton_->setEnabled(anyModified);
}

void TPropertySheet::reject() { OnCommand(IDCANCEL); }
