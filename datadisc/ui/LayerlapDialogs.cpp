#include "LayerlapDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "AppSettings.h"
#include "HtmlHelp.h"
#include "LayerlapSet.h"
#include "ResStrings.h"
#include "SpanTextIds.h"

namespace {

QString Res(UINT id) { return QString::fromStdString(LoadResString(id)); }

}  // namespace

CFileSplitDlg::CFileSplitDlg(const CString& text, QWidget* parent) : QDialog(parent), m_strText(text) {
  setProperty(kHelpPageProperty, guide::kSpanning);
  setWindowTitle(Res(IDS_SPAN_SPLIT_TITLE));
  auto* layout = new QVBoxLayout(this);
  QString message = Res(IDS_SPAN_SPLIT_TEXT);
  message.replace("%s", QString::fromStdString(m_strText));
  auto* label = new QLabel(message, this);
  label->setObjectName("text1112");
  layout->addWidget(label);
  auto* buttons = new QDialogButtonBox(this);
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
  m_limit = new QSpinBox(this);
  m_limit->setRange(10, 10000);
  m_limit->setAccelerated(true);
  m_limitLabel->setBuddy(m_limit);
  m_useBox->setObjectName("check1376");
  m_splitBox->setObjectName("check1377");
  m_limit->setObjectName("edit1387");
  layout->addWidget(m_useBox);
  layout->addWidget(m_splitBox);
  auto* row = new QHBoxLayout;
  row->addWidget(m_limitLabel);
  row->addWidget(m_limit);
  layout->addLayout(row);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  connect(m_splitBox, &QCheckBox::clicked, this, [this] { OnSplitClicked(); });
}

void CLayerlapSettingsDlg::OnSplitClicked() {
  const bool on = m_splitBox->isChecked();
  m_limit->setEnabled(on);
  m_limitLabel->setEnabled(on);
}

int CLayerlapSettingsDlg::DoModal() {
  m_useBox->setChecked(m_bLayerlap);
  m_splitBox->setChecked(m_bSplitFiles);
  m_limit->setValue(int(std::clamp<UINT>(m_nSplitLimit, 10, 10000)));
  OnSplitClicked();
  if (exec() != QDialog::Accepted) return IDCANCEL;
  m_bLayerlap = m_useBox->isChecked();
  m_bSplitFiles = m_splitBox->isChecked();
  m_nSplitLimit = UINT(m_limit->value());
  return IDOK;
}

int RunLayerlapSettings(QWidget* parent) {
  CAppSettings& s = GetAppSettings();
  CLayerlapSettingsDlg dlg(parent);
  dlg.m_bLayerlap = s.m_layerlap;
  dlg.m_bSplitFiles = s.m_splitFiles;
  dlg.m_nSplitLimit = UINT(std::max(s.m_splitFileLimit, 0));
  if (dlg.DoModal() != IDOK) return IDCANCEL;
  s.m_layerlap = dlg.m_bLayerlap;
  s.m_splitFiles = dlg.m_bSplitFiles;
  s.m_splitFileLimit = int(dlg.m_nSplitLimit);
  return IDOK;
}

void RegisterSpanDialogs() {
  SetFileSplitAsker([](const CString& path) {
    CFileSplitDlg dlg(path, QApplication::activeWindow());
    return dlg.DoModal();
  });
}
