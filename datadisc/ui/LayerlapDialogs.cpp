/*
 * Asks how to treat a file that needs splitting, and edits the Layerlap settings.
 * RunLayerlapSettings copies the application settings into the dialog's members, DoModal moves
 * them into the controls and back, and the settings are written only after OK. The limit is
 * checked in accept, before the dialog may close. RegisterSpanDialogs connects the split question
 * to the code that asks it.
 */
#include "LayerlapDialogs.h"
#include "QtText.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "AppSettings.h"
#include "BuddySpin.h"
#include "HtmlHelp.h"
#include "LayerlapSet.h"
#include "MessageService.h"
#include "ResStrings.h"
#include "SpanTextIds.h"

namespace {


constexpr int kMinSplitLimit = 10;
constexpr int kMaxSplitLimit = 10000;

// The limit typed into the field, when it is a whole number within the range.
std::optional<UINT> TypedLimit(const QLineEdit* field) {
  // Both ends of the range count as valid: " 750 ", 10 and 10000 pass, while 9, 10001, "12.5" and
  // an empty field give no value.
  bool ok = false;
  const qlonglong value = field->text().trimmed().toLongLong(&ok);
  if (!ok || value < kMinSplitLimit || value > kMaxSplitLimit) return std::nullopt;
  return UINT(value);
}

}  // namespace

CFileSplitDlg::CFileSplitDlg(const CString& text, QWidget* parent) : QDialog(parent), m_strText(text) {
  setProperty(kHelpPageProperty, guide::kSpanning);
  setWindowTitle(Res(IDS_SPAN_SPLIT_TITLE));
  auto* layout = new QVBoxLayout(this);
  QString message = Res(IDS_SPAN_SPLIT_TEXT);
  // The path is put in by text replacement and not by a printf call, so percent signs inside it
  // stay as they are.
  message.replace("%s", QString::fromStdString(m_strText));
  auto* label = new QLabel(message, this);
  label->setObjectName("text1112");
  layout->addWidget(label);
  auto* buttons = new QDialogButtonBox(this);
  // The roles decide the answer: Split accepts and Remove rejects. Closing the window rejects too,
  // so it counts as Remove.
  QPushButton* split = buttons->addButton(Res(IDS_SPAN_SPLIT_BUTTON), QDialogButtonBox::AcceptRole);
  QPushButton* remove = buttons->addButton(Res(IDS_SPAN_REMOVE_BUTTON), QDialogButtonBox::RejectRole);
  split->setObjectName("split");
  remove->setObjectName("remove");
  split->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

CLayerlapSettingsDlg::CLayerlapSettingsDlg(QWidget* parent) : QDialog(parent) {
  setProperty(kHelpPageProperty, guide::kSpanning);
  setWindowTitle(Res(IDS_SPAN_SETTINGS_TITLE));
  auto* layout = new QVBoxLayout(this);
  m_useBox = new QCheckBox(Res(IDS_SPAN_SETTINGS_USE), this);
  m_splitBox = new QCheckBox(Res(IDS_SPAN_SETTINGS_SPLIT), this);
  m_limitLabel = new QLabel(Res(IDS_SPAN_SETTINGS_LIMIT), this);
  m_limit = new QLineEdit(this);
  m_limitSpin = new BuddySpin(m_limit, this);
  m_limitSpin->setRange(kMinSplitLimit, kMaxSplitLimit);
  m_limitSpin->setAccelerated(true);
  m_limitSpin->setFixedWidth(m_limitSpin->sizeHint().width());
  m_limitLabel->setBuddy(m_limit);
  m_useBox->setObjectName("check1376");
  m_splitBox->setObjectName("check1377");
  m_limit->setObjectName("edit1387");
  m_limitSpin->setObjectName("spin1386");
  layout->addWidget(m_useBox);
  layout->addWidget(m_splitBox);
  auto* row = new QHBoxLayout;
  row->addWidget(m_limitLabel);
  row->addWidget(m_limit);
  row->addWidget(m_limitSpin);
  row->setSpacing(0);
  layout->addLayout(row);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // QDialog::accept is virtual, so this connection still reaches the override below that checks
  // the limit.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  connect(m_splitBox, &QCheckBox::clicked, this, [this] { OnSplitClicked(); });
}

// Keeps the limit's label, field and spin buttons usable only while splitting is ticked. The
// clicked signal does not fire on setChecked, which is why DoModal calls this itself after filling
// the box.
void CLayerlapSettingsDlg::OnSplitClicked() {
  const bool on = m_splitBox->isChecked();
  m_limit->setEnabled(on);
  m_limitSpin->setEnabled(on);
  m_limitLabel->setEnabled(on);
}

void CLayerlapSettingsDlg::accept() {
  // A disabled field is not checked, so a bad number left in it cannot keep the user from closing
  // the dialog with splitting off.
  if (m_limit->isEnabled() && !TypedLimit(m_limit)) {
    char text[256];
    std::snprintf(text, sizeof text, LoadResString(IDS_SPAN_LIMIT_RANGE).c_str(), kMinSplitLimit, kMaxSplitLimit);
    MessageRequest request;
    request.text = text;
    request.type = MB_OK | MB_ICONEXCLAMATION;
    GetMessageService().Show(request);
    // The dialog stays open with the whole entry selected, so the next keystroke replaces it.
    m_limit->setFocus();
    m_limit->selectAll();
    return;
  }
  QDialog::accept();
}

int CLayerlapSettingsDlg::DoModal() {
  m_useBox->setChecked(m_bLayerlap);
  m_splitBox->setChecked(m_bSplitFiles);
  // A stored limit outside the range is pulled to the nearest end before it is shown: 5 becomes 10
  // and 20000 becomes 10000.
  m_limit->setText(QString::number(std::clamp<UINT>(m_nSplitLimit, UINT(kMinSplitLimit), UINT(kMaxSplitLimit))));
  OnSplitClicked();
  // Cancel returns before any member is written, so the caller's values stay as they were passed
  // in.
  if (exec() != QDialog::Accepted) return IDCANCEL;
  m_bLayerlap = m_useBox->isChecked();
  m_bSplitFiles = m_splitBox->isChecked();
  // A field switched off keeps the limit it had.
  if (const std::optional<UINT> typed = TypedLimit(m_limit)) m_nSplitLimit = *typed;
  return IDOK;
}

int RunLayerlapSettings(QWidget* parent) {
  CAppSettings& s = GetAppSettings();
  CLayerlapSettingsDlg dlg(parent);
  dlg.m_bLayerlap = s.m_layerlap;
  dlg.m_bSplitFiles = s.m_splitFiles;
  // A negative setting is raised to 0 before the conversion. Otherwise -1 would turn into a huge
  // unsigned number and be shown as 10000, whereas 0 is shown as the minimum, 10.
  dlg.m_nSplitLimit = UINT(std::max(s.m_splitFileLimit, 0));
  if (dlg.DoModal() != IDOK) return IDCANCEL;
  s.m_layerlap = dlg.m_bLayerlap;
  s.m_splitFiles = dlg.m_bSplitFiles;
  s.m_splitFileLimit = int(dlg.m_nSplitLimit);
  return IDOK;
}

void RegisterSpanDialogs() {
  SetFileSplitAsker([](const CString& path) {
    // The parent is looked up when the question comes up, so the dialog belongs to the window that
    // is active then.
    CFileSplitDlg dlg(path, QApplication::activeWindow());
    return dlg.DoModal();
  });
}
