#include "CRecordDlg.h"
#include "QtText.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <tuple>

#include "AppMessages.h"
#include "AppSettings.h"
#include "CommandIcons.h"
#include "CommandRouter.h"
#include "DiscCommands.h"
#include "FeatureCheck.h"
#include "MainFrame.h"
#include "MessageService.h"
#include "PaneInterfaces.h"
#include "ProjectHold.h"
#include "RecordPaneTextIds.h"
#include "RecorderList.h"
#include "RecorderListAside.h"
#include "ResStrings.h"
#include "UnopenedDriveText.h"
#include "ScheduledActions.h"
#include "SpeedCodes.h"
#include "TessaroDoc.h"
#include "WriteJob.h"
#include "recassign.h"
#include "recdetails.h"

namespace {


struct Hooks {
  std::function<int(DWORD, DWORD, int)> writeDisc;
  std::function<const _RECORDER_EX*(DWORD)> recorderInfo;
  std::function<int(const _RECORDER_EX*, bool)> featureCheck;
  std::function<void(int)> optionsSheet;
};
Hooks& GetHooks() {
  static Hooks hooks;
  return hooks;
}

constexpr DWORD kNoRecorder = 0xFFFFFFFFu;

DWORD FirstRecorderId() {
  const CAppSettings& settings = GetAppSettings();
  if (settings.m_recorderCount <= 0 || settings.m_recorderIds.empty()) return kNoRecorder;
  return settings.m_recorderIds.front();
}

constexpr UINT kCmdMakeDiscImage = 32807;
constexpr UINT kCmdRefreshMedia = 32987;
constexpr UINT kCmdRefresh = 32896;
constexpr UINT kCmdTabulator = 32893;

bool IsTabKey(const QKeyEvent* key) {
  return (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
         !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

bool CanTakeTabFocus(const QWidget* w) {
  return (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && !w->isWindow() && w->isEnabled() &&
         w->isVisibleTo(w->window());
}

// The radio buttons one choice is made among: its button group, else its exclusive siblings.
QList<QAbstractButton*> ChoiceGroup(const QRadioButton* radio) {
  if (radio->group()) return radio->group()->buttons();
  QList<QAbstractButton*> members;
  if (radio->autoExclusive() && radio->parentWidget())
    for (QRadioButton* sibling : radio->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
      if (sibling->autoExclusive() && !sibling->group()) members.append(sibling);
  return members;
}

// A control Tab can stop at. Tab enters a choice on its checked button (the arrows move within it): an
// unchecked radio button is passed over while a button of its choice is checked and reachable.
bool TakesTabFocus(const QWidget* w) {
  if (!CanTakeTabFocus(w)) return false;
  const auto* radio = qobject_cast<const QRadioButton*>(w);
  if (!radio || radio->isChecked()) return true;
  for (const QAbstractButton* member : ChoiceGroup(radio))
    if (member != radio && member->isChecked() && CanTakeTabFocus(member)) return false;
  return true;
}

}  // namespace

void CRecordDlg::SetWriteDiscHook(std::function<int(DWORD, DWORD, int)> hook) { GetHooks().writeDisc = std::move(hook); }
void CRecordDlg::SetRecorderInfoSource(std::function<const _RECORDER_EX*(DWORD)> source) {
  GetHooks().recorderInfo = std::move(source);
}
void CRecordDlg::SetFeatureCheck(std::function<int(const _RECORDER_EX*, bool)> check) {
  GetHooks().featureCheck = std::move(check);
}
void CRecordDlg::SetOptionsSheetOpener(std::function<void(int)> opener) { GetHooks().optionsSheet = std::move(opener); }

CRecordDlg::CRecordDlg(QWidget* parent) : QWidget(parent) {
  setObjectName("RecordPane");
  facts_ = std::make_unique<RecorderFacts>([this](DWORD id, bool changed) { OnRecorderAnswered(id, changed); });
  Build();
  // A recorder list read aside (at start, after a new assignment) shows in the pane when it was taken.
  OnRecorderListTaken(this, [this] {
    // A Record waiting for the list goes on; one waiting for the facts only when they are in (the list of
    // a late answer may come meanwhile, or bring another first recorder, which is asked then).
    if (factsWait_ && (waitsForList_ ? !AwaitsRecorderList() : RecorderFactsIn())) factsWait_->quit();
    if (!active_) return;
    AskRecorder();
    LoadControls();
  });
}

CRecordDlg::~CRecordDlg() {
  if (factsWait_) factsWait_->quit();  // a Record waiting for the facts ends with the pane
}

bool CRecordDlg::event(QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride && IsTabKey(static_cast<QKeyEvent*>(e)) &&
      isAncestorOf(QApplication::focusWidget())) {
    e->accept();  // the key goes to the focused control, which moves the focus (focusNextPrevChild)
    return true;
  }
  return QWidget::event(e);
}

bool CRecordDlg::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::Wheel && (watched == speed_ || watched == copies_) &&
      !static_cast<QWidget*>(watched)->hasFocus()) {
    e->ignore();  // on to the pane's container
    return true;
  }
  return QWidget::eventFilter(watched, e);
}

bool CRecordDlg::focusNextPrevChild(bool next) {
  QWidget* from = QApplication::focusWidget();
  if (!from || !isAncestorOf(from)) return QWidget::focusNextPrevChild(next);
  QWidget* to = from;
  do {
    to = next ? to->nextInFocusChain() : to->previousInFocusChain();
  } while (to != from && !TakesTabFocus(to));
  if (to != from && isAncestorOf(to)) {
    to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
  if (next && GetCommandRouter().Execute(kCmdTabulator)) return true;
  return QWidget::focusNextPrevChild(next);
}

void CRecordDlg::Build() {
  auto* outer = new QVBoxLayout(this);

  output_ = new QGroupBox(Res(IDS_RP_GROUP_OUTPUT), this);
  auto* grid = new QGridLayout(output_);
  writeTo_ = new QLabel(Res(IDS_RP_WRITE_TO), output_);
  recorderText_ = new QLabel(output_);
  recorderText_->setObjectName("RecorderText");
  recorderText_->setWordWrap(true);
  recorderText_->setTextFormat(Qt::PlainText);
  recorderText_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  select_ = new QPushButton(Res(IDS_RP_SELECT), output_);
  speedLabel_ = new QLabel(Res(IDS_RP_SPEED), output_);
  speed_ = new QComboBox(output_);
  speed_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  copiesLabel_ = new QLabel(Res(IDS_RP_COPIES), output_);
  copies_ = new QSpinBox(output_);
  copies_->setRange(1, 65535);
  upcLabel_ = new QLabel(Res(IDS_RP_UPCEAN), output_);
  upc_ = new QLineEdit(output_);
  upc_->setMaxLength(13);
  upc_->setMinimumWidth(upc_->fontMetrics().horizontalAdvance(QString(15, '0')));
  writeTo_->setBuddy(select_);
  speedLabel_->setBuddy(speed_);
  copiesLabel_->setBuddy(copies_);
  upcLabel_->setBuddy(upc_);
  grid->addWidget(writeTo_, 0, 0);
  grid->addWidget(recorderText_, 0, 1, 1, 4);
  grid->addWidget(select_, 0, 5);
  grid->addWidget(speedLabel_, 1, 0);
  grid->addWidget(speed_, 1, 1);
  grid->addWidget(copiesLabel_, 1, 2, Qt::AlignRight);
  grid->addWidget(copies_, 1, 3);
  grid->addWidget(upcLabel_, 1, 4, Qt::AlignRight);
  grid->addWidget(upc_, 1, 5);
  grid->setColumnStretch(1, 1);
  outer->addWidget(output_);

  // Fixation and test write each take a row: the project types' finalize texts are long, and side by side
  // the pane would be wider than the window in some languages.
  fixation_ = new QGroupBox(Res(IDS_RP_GROUP_FIXATION), this);
  auto* fixLayout = new QVBoxLayout(fixation_);
  auto* fixGroup = new QButtonGroup(this);
  for (int r = 0; r < 3; ++r) {
    finalize_[r] = new QRadioButton(fixation_);
    fixGroup->addButton(finalize_[r], r);
    fixLayout->addWidget(finalize_[r]);
  }
  testGroup_ = new QGroupBox(Res(IDS_RP_GROUP_TEST), this);
  auto* testLayout = new QVBoxLayout(testGroup_);
  auto* testButtons = new QButtonGroup(this);
  const UINT testTexts[3] = {IDS_RP_SIMULATE_ONLY, IDS_RP_SIMULATE_THEN_WRITE, IDS_RP_WRITE_NOW};
  for (int c = 0; c < 3; ++c) {
    test_[c] = new QRadioButton(Res(testTexts[c]), testGroup_);
    testButtons->addButton(test_[c], c);
    testLayout->addWidget(test_[c]);
  }
  outer->addWidget(fixation_);
  outer->addWidget(testGroup_);

  advanced_ = new QWidget(this);
  auto* lower = new QHBoxLayout(advanced_);
  lower->setContentsMargins(0, 0, 0, 0);
  writeMode_ = new QGroupBox(Res(IDS_RP_GROUP_WRITE_MODE), advanced_);
  auto* modeLayout = new QVBoxLayout(writeMode_);
  tao_ = new QRadioButton(Res(IDS_RP_TAO), writeMode_);
  dao_ = new QRadioButton(Res(IDS_RP_DAO), writeMode_);
  modeLayout->addWidget(tao_);
  modeLayout->addWidget(dao_);
  modeLayout->addStretch(1);
  caching_ = new QGroupBox(Res(IDS_RP_GROUP_CACHING), advanced_);
  auto* cacheLayout = new QVBoxLayout(caching_);
  cache_ = new QCheckBox(Res(IDS_RP_CACHE), caching_);
  bup_ = new QCheckBox(Res(IDS_RP_BUP), caching_);
  owsc_ = new QCheckBox(Res(IDS_RP_OWSC), caching_);
  cacheLayout->addWidget(cache_);
  cacheLayout->addWidget(bup_);
  cacheLayout->addWidget(owsc_);
  lower->addWidget(writeMode_, 1);
  lower->addWidget(caching_, 1);
  outer->addWidget(advanced_);

  auto* buttons = new QHBoxLayout;
  record_ = new QPushButton(CommandIcon(32778), Res(IDS_RP_RECORD), this);
  discImage_ = new QPushButton(CommandIcon(kCmdMakeDiscImage), Res(IDS_RP_DISC_IMAGE), this);
  for (QPushButton* b : {record_, discImage_}) {
    b->setIconSize(QSize(32, 32));
    b->setMinimumHeight(44);
    b->setAutoDefault(false);
  }
  buttons->addStretch(1);
  buttons->addWidget(record_);
  buttons->addWidget(discImage_);
  outer->addLayout(buttons);
  outer->addStretch(1);

  // Tab order follows the reading order.
  QWidget* order[] = {select_,   speed_,    copies_,   upc_,  finalize_[0], finalize_[1], finalize_[2], test_[0],
                      test_[1],  test_[2],  tao_,      dao_,  cache_,       bup_,         owsc_,        record_,
                      discImage_};
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

  for (QWidget* w : {static_cast<QWidget*>(speed_), static_cast<QWidget*>(copies_)}) {
    w->setFocusPolicy(Qt::StrongFocus);  // the wheel alone gives no focus
    w->installEventFilter(this);
  }
  connect(select_, &QPushButton::clicked, this, [this] { OnSelect(); });
  connect(record_, &QPushButton::clicked, this, [this] { OnRecord(); });
  connect(discImage_, &QPushButton::clicked, this, [this] { OnDiscImage(); });
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{finalize_[0], finalize_[1], finalize_[2], test_[0],
                                                                    test_[1], test_[2], tao_, dao_, cache_, bup_, owsc_})
    connect(b, &QAbstractButton::clicked, this, [this] { OnControlChanged(); });
  connect(speed_, &QComboBox::activated, this, [this] { OnControlChanged(); });
  connect(copies_, &QSpinBox::editingFinished, this, [this] { OnControlChanged(); });
  connect(upc_, &QLineEdit::editingFinished, this, [this] { OnControlChanged(); });
}

QWidget* CRecordDlg::Control(RecordControl control) const {
  switch (control) {
    case RC_RECORD: return record_;
    case RC_DISC_IMAGE: return discImage_;
    case RC_SELECT: return select_;
    case RC_SPEED: return speed_;
    case RC_COPIES: return copies_;
    case RC_UPCEAN: return upc_;
    case RC_FINALIZE_0: return finalize_[0];
    case RC_FINALIZE_1: return finalize_[1];
    case RC_FINALIZE_2: return finalize_[2];
    case RC_SIMULATE_ONLY: return test_[0];
    case RC_SIMULATE_THEN_WRITE: return test_[1];
    case RC_WRITE_NOW: return test_[2];
    case RC_TAO: return tao_;
    case RC_DAO: return dao_;
    case RC_CACHE: return cache_;
    case RC_BUP: return bup_;
    case RC_OWSC: return owsc_;
    case RC_WRITE_MODE_GROUP: return writeMode_;
    case RC_COUNT: break;
  }
  return nullptr;
}

void CRecordDlg::SetPresets(const RecordPanePresets& presets) {
  presets_ = presets;
  if (active_) LoadControls();
}

const _RECORDER_EX* CRecordDlg::FirstRecorderInfo(_q9recengdevice** device, bool* pending) {
  *pending = false;
  const DWORD id = FirstRecorderId();
  *device = id == kNoRecorder ? nullptr : FindRecorder(id);
  if (!*device) return nullptr;
  static _RECORDER_EX copy;
  if (GetHooks().recorderInfo) {
    const _RECORDER_EX* info = GetHooks().recorderInfo(id);
    if (!info) return nullptr;
    copy = *info;
    return &copy;
  }
  if (!facts_->Answered(id)) facts_->Ask(id);
  const _RECORDER_EX* known = facts_->Known(id);
  *pending = !known && facts_->Asking(id);
  return known;
}

bool CRecordDlg::AwaitsRecorderList() const {
  const DWORD id = FirstRecorderId();
  return RecorderListPending() && (id == kNoRecorder || !FindRecorder(id));
}

bool CRecordDlg::AwaitsRecorder() const {
  const DWORD id = FirstRecorderId();
  return AwaitsRecorderList() || (id != kNoRecorder && facts_->Asking(id) && !facts_->Known(id));
}

bool CRecordDlg::WaitSaying(UINT textId, QEventLoop& loop) {
  // The window says what the Record waits for, and its Cancel ends the wait without a write.
  QPointer<QProgressDialog> wait = new QProgressDialog(this);
  wait->setObjectName("RecorderWait");
  wait->setWindowTitle(QString::fromStdString(GetAppName()));
  wait->setLabelText(Res(textId));
  wait->setRange(0, 0);
  wait->setAutoClose(false);
  wait->setAutoReset(false);
  wait->setWindowModality(Qt::ApplicationModal);
  auto cancelled = std::make_shared<bool>(false);
  connect(wait, &QProgressDialog::canceled, &loop, [cancelled, &loop] {
    *cancelled = true;
    loop.quit();
  });
  wait->show();
  loop.exec();
  delete wait.data();  // gone already when the pane went
  return !*cancelled;
}

bool CRecordDlg::WaitForRecorderList() {
  if (!AwaitsRecorderList()) return true;
  QPointer<CRecordDlg> self(this);
  const ProjectHold hold;  // the Record pressed is of this project
  QEventLoop listed;  // quit when the list was taken, the pane went, the user cancelled or the program ends
  factsWait_ = &listed;
  waitsForList_ = true;
  const bool waited = WaitSaying(IDS_RP_WAIT_LIST, listed);
  if (!self) return false;
  factsWait_ = nullptr;
  waitsForList_ = false;
  return waited && !AwaitsRecorderList();
}

void CRecordDlg::AskRecorder() {
  const DWORD id = FirstRecorderId();
  if (!GetHooks().recorderInfo && id != kNoRecorder && FindRecorder(id)) facts_->Ask(id);
}

void CRecordDlg::OnRecorderAnswered(DWORD id, bool changed) {
  if (id != FirstRecorderId()) return;
  if (factsWait_) factsWait_->quit();
  if (!changed || !active_ || loading_) return;
  // Copies and UPC/EAN being typed are saved when their editing ends: they stay as they are.
  const int copies = copies_->value();
  const QString upc = upc_->text();
  LoadControls();
  copies_->setValue(copies);
  upc_->setText(upc);
}

bool CRecordDlg::RecorderFactsIn() {
  const DWORD id = FirstRecorderId();
  if (GetHooks().recorderInfo || id == kNoRecorder || !FindRecorder(id) || facts_->Known(id)) return true;
  if (!facts_->Asking(id) && !facts_->Answered(id)) facts_->Ask(id);
  return !facts_->Asking(id);
}

bool CRecordDlg::WaitForRecorderFacts() {
  if (RecorderFactsIn()) return true;
  QPointer<CRecordDlg> self(this);
  const ProjectHold hold;  // the Record pressed is of this project
  QEventLoop answered;  // quit when the facts came, the pane went, the user cancelled or the program ends
  factsWait_ = &answered;
  const bool waited = WaitSaying(IDS_RP_WAIT_FACTS, answered);
  if (!self) return false;
  factsWait_ = nullptr;
  return waited && RecorderFactsIn();
}

void CRecordDlg::TakeSpeedCode() {
  const int index = speed_->currentIndex();
  if (index >= 0 && size_t(index) < speedCodes_.size()) GetAppSettings().m_speed = int(speedCodes_[size_t(index)]);
}

void CRecordDlg::SelectDeselectRecorder() {
  SelectCurrentRecorder();
  DeselectRecorder();
}

void CRecordDlg::SetActive(BOOL active) {
  if (active) {
    if (initialised_) TakeSpeedCode();
    SelectDeselectRecorder();
    active_ = TRUE;
    AskRecorder();
    LoadControls();
    return;
  }
  if (active_ && initialised_) SaveControls();
  active_ = FALSE;
}

void CRecordDlg::Refresh(UINT flags) {
  if (!active_) return;
  // While a write runs, its settings, its recorder and the document's track table are the write's: the pane
  // only shows them again.
  if (!(flags & 1) && !IsWriting()) {
    SaveControls();
    TakeSpeedCode();
    SelectDeselectRecorder();
  }
  AskRecorder();
  LoadControls();
}

bool CRecordDlg::OnCommand(UINT id) {
  if (id != kCmdRefresh) return false;
  Refresh(0);
  return true;
}

bool CRecordDlg::OnUpdateCommand(CCmdUI& ui) {
  (void)ui;
  return false;
}

BOOL CRecordDlg::SaveControls() {
  CAppSettings& settings = GetAppSettings();
  const int copies = copies_->value();
  const std::string upc = upc_->text().toStdString();
  if (copies < 1 || copies > 65535) {
    GetMessageService().Show({LoadResString(IDS_RP_BAD_COPIES), GetAppName(), MB_OK | MB_ICONEXCLAMATION});
    copies_->setFocus();
    return FALSE;
  }
  if (upc.size() > 13) {
    GetMessageService().Show({LoadResString(IDS_RP_BAD_UPCEAN), GetAppName(), MB_OK | MB_ICONEXCLAMATION});
    upc_->setFocus();
    return FALSE;
  }
  TakeSpeedCode();
  // The values the project file stores that the user alone chooses: a change of one of them is a change of
  // the project. The write mode is left out: the pane itself moves it to what the project's layout needs.
  const auto stored = [&settings] {
    return std::make_tuple(settings.m_copies, settings.m_upcEan, settings.m_finalizeMode);
  };
  const auto before = stored();
  settings.m_upcEan = upc;
  const int choice = test_[0]->isChecked() ? kTestOnly : test_[1]->isChecked() ? kTestThenWrite : kWriteNow;
  settings.m_testWrite = choice == kTestThenWrite;
  settings.m_testOnly = choice == kTestOnly;
  settings.m_dao = dao_->isChecked();
  for (int r = 0; r < 3; ++r)
    if (finalize_[r]->isChecked() && presets_.finalizeValues[r] >= 0) settings.m_finalizeMode = presets_.finalizeValues[r];
  settings.m_fullImage = cache_->isChecked();
  settings.m_copies = copies;
  settings.m_buPrevention = bup_->isChecked();
  settings.m_owsc = owsc_->isChecked();
  settings.SaveToRegistry();
  if (stored() != before)
    if (CTessaroDoc* doc = CTessaroDoc::GetDoc()) doc->SetModifiedFlag(TRUE);
  return TRUE;
}

void CRecordDlg::ReadDerivedFlags(RecordPaneInput& in) const {
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  if (!doc) return;
  in.hasJobs = !doc->Jobs().empty();
  ZEB_TRACKINFO* table = nullptr;
  // The track table is rebuilt only when no write reads it; meanwhile the write's table is read as it is.
  int count = 0;
  if (in.hasJobs && !IsWriting()) {
    count = doc->GetTracks(&table, FALSE, 0);
  } else if (in.hasJobs) {
    table = GetTrackTable();
    count = GetTrackTableCount();
  }
  in.lockedMask = doc->m_dwFixedSettings;
  in.asksDao = doc->m_bPregap;
  in.asksTao = doc->m_bMultiSession;
  in.asksCachedDao = doc->m_bCacheWithDao;
  for (int i = 1; i < count && table; ++i) {
    if (table[i].dwFlags & TF_SESSION) in.sessionTracks = true;
    if (table[i].dwFlags & TF_DAORAW) in.daoRawTracks = true;
  }
}

void CRecordDlg::LoadControls() {
  loading_ = true;
  CAppSettings& settings = GetAppSettings();
  RecordPaneInput in;
  ReadDerivedFlags(in);  // the table rebuild applies the settings the jobs demand
  in.testWrite = settings.m_testWrite;
  in.testOnly = settings.m_testOnly;
  in.dao = settings.m_dao;
  in.finalizeMode = settings.m_finalizeMode;
  in.fullImage = settings.m_fullImage;
  _q9recengdevice* device = nullptr;
  bool pending = false;
  const _RECORDER_EX* info = FirstRecorderInfo(&device, &pending);
  // While the recorder list is read the pane looks as for a recorder whose facts are asked: Record waits.
  const bool listPending = AwaitsRecorderList();
  in.haveRecorder = (device && (info || pending)) || listPending;
  in.factsPending = pending || listPending;
  if (info) {
    in.writeModes = info->writeModes;
    in.features = info->features;
  }
  in.presets = presets_;
  in.experience = settings.m_experience;
  state_ = ApplyRecordPaneRules(in);
  settings.m_finalizeMode = state_.finalizeMode;

  CString name;
  if (listPending) recorderText_->setText(QString::fromStdString(LookingForRecordersText()));
  else if (in.haveRecorder && FormatRecorderName(name, device, 2)) recorderText_->setText(QString::fromStdString(name));
  else recorderText_->setText(QString::fromStdString(NoRecorderText()));
  speed_->clear();
  speedCodes_.clear();
  if (info) {
    int index = FillSpeedList(info, DWORD(settings.m_speed), &speedCodes_, 0xFFFFFFFFu);
    if (index < 0) {  // the recorder reports no speeds: it writes at its maximum
      speedCodes_.assign(1, 0xFFFFFFFFu);
      index = 0;
    }
    for (DWORD code : speedCodes_) {
      if (code == 0xFFFFFFFFu) {
        speed_->addItem(Res(IDS_RP_MAXIMUM));
        continue;
      }
      char text[16];
      std::snprintf(text, sizeof text, "%dx", SpeedMultiplier(code));
      speed_->addItem(QString::fromLatin1(text));
    }
    speed_->setCurrentIndex(index);
  }
  copies_->setValue(std::clamp(settings.m_copies, 1, 65535));
  upc_->setText(QString::fromStdString(settings.m_upcEan));
  for (int r = 0; r < 3; ++r) {
    const int value = presets_.finalizeValues[r];
    finalize_[r]->setText(Res(presets_.finalizeTextIds[r]));
    finalize_[r]->setAutoExclusive(false);
    finalize_[r]->setChecked(r == state_.finalizeRadio && value >= 0);
    finalize_[r]->setAutoExclusive(true);
  }
  test_[state_.testChoice]->setChecked(true);
  (state_.dao ? dao_ : tao_)->setChecked(true);
  cache_->setChecked(state_.cache);
  bup_->setChecked(settings.m_buPrevention);
  owsc_->setChecked(settings.m_owsc);
  ApplyState();
  initialised_ = true;
  loading_ = false;
}

void CRecordDlg::ApplyState() {
  for (int c = 0; c < RC_COUNT; ++c) {
    QWidget* w = Control(RecordControl(c));
    w->setEnabled(state_.enabled[c]);
    if (c != RC_WRITE_MODE_GROUP) w->setVisible(state_.visible[c]);
  }
  const bool haveRecorder = state_.enabled[RC_WRITE_NOW] || state_.enabled[RC_SPEED];
  speedLabel_->setEnabled(speed_->isEnabled() && haveRecorder);
  copiesLabel_->setEnabled(copies_->isEnabled());
  copiesLabel_->setVisible(state_.visible[RC_COPIES]);
  upcLabel_->setVisible(state_.visible[RC_UPCEAN]);
  upcLabel_->setEnabled(upc_->isEnabled());
  advanced_->setVisible(!state_.shortLayout);
}

int CRecordDlg::ShortHeight() const { return sizeHint().height(); }

void CRecordDlg::OnControlChanged() {
  if (loading_) return;
  SaveControls();
  LoadControls();
}

int CRecordDlg::OnRecord() {
  // A write of the project under way (waiting for the drive or the disc): this press is refused with a word.
  if (CTessaroDoc* doc = CTessaroDoc::GetDoc(); doc && !doc->MayStartWrite()) return 0;
  if (factsWait_ || recording_) return 0;  // a Record already waits for the recorder or writes
  QPointer<CRecordDlg> self(this);
  recording_ = true;
  struct Over {
    QPointer<CRecordDlg>& pane;
    ~Over() {
      if (pane) pane->recording_ = false;
    }
  } over{self};
  if (!SaveControls()) return 0;
  // Pressed before the recorder list came: the recorder is the one the list brings.
  const bool listed = !AwaitsRecorderList();
  if (!WaitForRecorderList()) return 0;
  if (!listed) {
    if (!active_) LoadControls();  // the list's listener loads an active pane itself
    if (!state_.enabled[RC_RECORD]) return 0;  // no recorder came: the pane says so now
    AskRecorder();
  }
  const bool known = listed && (facts_->Known(FirstRecorderId()) || GetHooks().recorderInfo);
  if (!WaitForRecorderFacts()) return 0;
  // The rules of the recorder that came meanwhile are on the controls now.
  if (!known && !SaveControls()) return 0;
  _q9recengdevice* device = nullptr;
  bool pending = false;
  const _RECORDER_EX* info = FirstRecorderInfo(&device, &pending);
  const auto check = [&](bool second) {
    return GetHooks().featureCheck ? GetHooks().featureCheck(info, second) : CheckUnsupportedFeatures(info, second);
  };
  const int first = check(false);
  if (first == IDCANCEL) return 0;
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  if (!doc) return 0;
  if (doc->VetoWrite(0)) return 0;
  if (CMainFrame* frame = CMainFrame::GetMainFrame()) frame->NotifyWizard(3, 1);
  const CAppSettings& settings = GetAppSettings();
  const DWORD options = ComposeRecordOptions(settings.m_testWrite, settings.m_testOnly, settings.m_finalizeMode,
                                             settings.m_fullImage, settings.m_buPrevention, settings.m_dao,
                                             info ? info->features : 0);
  if (check(first == IDIGNORE) == IDCANCEL) return 0;
  const DWORD speed = DWORD(settings.m_speed);
  const int copies = settings.m_testOnly ? 0 : settings.m_copies;
  const int result = GetHooks().writeDisc ? GetHooks().writeDisc(options, speed, copies)
                                          : doc->WriteDisc(options, speed, copies);
  RaiseAfterRecordingEvent();
  FirstRecorderDiscChanged();
  if (active_) {
    AskRecorder();  // the disc was written or changed
    LoadControls();
  }
  return result;
}

void CRecordDlg::OnDiscImage() {
  if (GetCommandRouter().ExecuteIfEnabled(kCmdMakeDiscImage)) return;
  // A project that cannot be written (an empty data disc, a track that forbids it): its jobs say why, as
  // they do for Record, instead of the button doing nothing.
  if (CTessaroDoc* doc = CTessaroDoc::GetDoc(); doc && !doc->Jobs().empty()) doc->VetoWrite(kImageCommandRequest);
}

void CRecordDlg::OnSelect() {
  if (factsWait_) return;  // a Record waits already
  // Before the recorder list came, the chosen recorder may well be in it: the list is waited for first.
  if (!WaitForRecorderList()) return;
  const CAppSettings& settings = GetAppSettings();
  const _q9recengdevice* chosen =
      settings.m_recorderCount > 0 && !settings.m_recorderIds.empty() ? FindRecorder(settings.m_recorderIds.front()) : nullptr;
  if (chosen) {
    if (GetHooks().optionsSheet) GetHooks().optionsSheet(2);
    GetCommandRouter().Execute(kCmdRefreshMedia);  // the source browser reads its media again
  } else {
    _q9recengdevice blank{};
    blank.host = 0xFF;
    // A new assignment shows once the drives answered: the list is read again whenever it changed.
    const BOOL changed = Q9RE_ChangeRecAssignment(&blank) != 0;
    // The drives are asked aside; the pane loads again when the list was taken.
    ReadRecorderListAside(changed, [changed] {
      if (changed) GetCommandRouter().Execute(kCmdRefreshMedia);  // the source browser's drives as they are now
    });
  }
  AskRecorder();
  LoadControls();
}
