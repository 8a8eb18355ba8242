/*
 * Builds the title database page and moves values between its controls and a borrowed
 * CddbSettings. The constructor creates the controls, connects the signals and calls Load; Apply
 * writes the controls back into the settings but stores nothing itself. The list entries and
 * sites_ share one order, so a list index is also an index into sites_, and FillSites renews both
 * together. Choosing a site fills in path, protocol and port, and UpdateEnable greys out what the
 * protocol does not use.
 */
#include "ServerPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

#include "CddbCharset.h"
#include "CddbSession.h"
#include "CddbStrings.h"
#include "CddbText.h"
#include "registry.h"

namespace q9cddb {

namespace {

QString TrServer(unsigned id) { return QString::fromStdString(LoadModuleString(id)); }

QString FromServer(const std::string& text) { return QString::fromStdString(CddbTextToUtf8(text)); }

// Load finds the configured server by the start of this text, "site (HTTP)" or "site (CDDB)", so
// the two formats must change together. One arg call fills all four places in a single pass, so a
// "%1" inside a server's text is not expanded.
QString EntryText(const CddbSite& site) {
  return QStringLiteral("%1 (%2) - %3 %4")
      .arg(FromServer(site.site), site.protocol == CDDB_PROTOCOL_HTTP ? "HTTP" : "CDDB", FromServer(site.address),
           FromServer(site.location));
}

// Leaves out alone when the text is no number, so an emptied port field keeps the former port on
// Apply.
bool ParsePort(const QString& text, uint32_t& out) {
  bool ok = false;
  unsigned value = text.trimmed().toUInt(&ok);
  if (!ok) return false;
  out = value;
  return true;
}

// "1" selects the site-list form of the page; missing or unreadable counts as not "1".
bool SiteListForm() {
  registry::Value value;
  if (!registry::ReadValue(HKEY_CURRENT_USER, "Software\\VARNU\\TESSARO\\CDDB2", "CDProtocol", value)) return false;
  std::string text(value.data.begin(), value.data.end());
  // Cuts at the first NUL, as the stored string may carry its terminator: the bytes '1', 0 become
  // "1". Without a NUL, find gives npos and min keeps the full length.
  text.resize(std::min(text.find('\0'), text.size()));
  return text == "1";
}

template <typename W>
W* Named(W* widget, unsigned id) {
  widget->setObjectName(QStringLiteral("c%1").arg(id));
  return widget;
}

}  // namespace

// settings is kept as a plain pointer, so it must outlive the page.
CServerPage::CServerPage(CddbSettings* settings, QWidget* parent) : QWidget(parent), settings_(settings) {
  setWindowTitle(TrServer(kIdPageTitle));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  email_ = Named(new QLineEdit, 1025);
  email_->setMaxLength(255);
  form->addRow(TrServer(kIdEmailLabel), email_);
  layout->addLayout(form);

  cddb_ = Named(new QRadioButton(TrServer(kIdUseCddb)), 1016);
  http_ = Named(new QRadioButton(TrServer(kIdUseHttp)), 1017);
  layout->addWidget(cddb_);
  layout->addWidget(http_);

  auto* grid = new QGridLayout;
  serverLabel_ = Named(new QLabel(TrServer(kIdServerLabel)), 1005);
  server_ = Named(new QComboBox, 1018);
  // Must come before lineEdit() is used, which is null for a combo box that is not editable.
  server_->setEditable(true);
  // With another policy, Enter would add the typed text as an entry that has no site behind it in
  // sites_.
  server_->setInsertPolicy(QComboBox::NoInsert);
  server_->lineEdit()->setMaxLength(255);
  grid->addWidget(serverLabel_, 0, 0);
  grid->addWidget(server_, 0, 1, 1, 3);
  port_ = Named(new QLineEdit, 1019);
  grid->addWidget(new QLabel(TrServer(kIdPortLabel)), 1, 0);
  grid->addWidget(port_, 1, 1);
  grid->addWidget(new QLabel(TrServer(kIdPortDefault)), 1, 2);
  path_ = Named(new QLineEdit, 1022);
  path_->setMaxLength(255);
  grid->addWidget(new QLabel(TrServer(kIdPathLabel)), 2, 0);
  grid->addWidget(path_, 2, 1, 1, 3);
  layout->addLayout(grid);

  useProxy_ = Named(new QCheckBox(TrServer(kIdUseProxy)), 1023);
  layout->addWidget(useProxy_);
  auto* proxyRow = new QHBoxLayout;
  proxy_ = Named(new QLineEdit, 1024);
  proxy_->setMaxLength(255);
  proxyPort_ = Named(new QLineEdit, 1021);
  proxyRow->addWidget(new QLabel(TrServer(kIdServerLabel)));
  proxyRow->addWidget(proxy_, 3);
  proxyRow->addWidget(new QLabel(TrServer(kIdPortLabel)));
  proxyRow->addWidget(proxyPort_, 1);
  layout->addLayout(proxyRow);

  auto* buttons = new QHBoxLayout;
  getSites_ = Named(new QPushButton(TrServer(kIdGetSites)), 1000);
  privacy_ = Named(new QPushButton(TrServer(kIdPrivacy)), 1008);
  picture_ = Named(new QLabel, 1007);
  picture_->setPixmap(QIcon::fromTheme("security-medium").pixmap(32, 32));
  buttons->addWidget(getSites_);
  buttons->addStretch();
  buttons->addWidget(picture_);
  buttons->addWidget(privacy_);
  layout->addLayout(buttons);
  layout->addStretch();

  // Connected once all controls exist, since UpdateEnable touches several of them. The two radio
  // buttons exclude each other, so watching cddb_ alone catches each switch between them.
  connect(cddb_, &QRadioButton::toggled, this, [this] { UpdateEnable(); });
  connect(useProxy_, &QCheckBox::toggled, this, [this] { UpdateEnable(); });
  // activated comes from the user's choice only, not from setCurrentIndex, so Load has to call
  // OnSiteChosen itself.
  connect(server_, QOverload<int>::of(&QComboBox::activated), this, [this](int index) { OnSiteChosen(index); });
  connect(getSites_, &QPushButton::clicked, this, [this] { OnGetSites(); });
  connect(privacy_, &QPushButton::clicked, this, [this] { OnPrivacy(); });

  Load();
}

void CServerPage::Load() {
  email_->setText(QString::fromStdString(settings_->user));
  port_->setText(QString::number(settings_->port));
  path_->setText(QString::fromStdString(settings_->path));
  proxy_->setText(QString::fromStdString(settings_->proxy));
  proxyPort_->setText(QString::number(settings_->proxyPort));
  useProxy_->setChecked(settings_->flags & CDDB_FLAG_PROXY);
  (settings_->protocol == CDDB_PROTOCOL_HTTP ? http_ : cddb_)->setChecked(true);
  FillSites();
  // The entry of the configured server and protocol; none when the server is not in the list, so the
  // typed server is kept.
  const QString server = QString::fromStdString(settings_->server);
  // The " (" after the name stops a longer name from matching: "a.org (HTTP)" is not the start of
  // "a.org.uk (HTTP) - ...".
  const QString wanted =
      QStringLiteral("%1 (%2)").arg(server, settings_->protocol == CDDB_PROTOCOL_HTTP ? "HTTP" : "CDDB");
  int match = -1;
  for (int i = 0; i < server_->count() && match < 0; ++i)
    if (server_->itemText(i).startsWith(wanted)) match = i;
  if (match >= 0) {
    // A match replaces the port and path set above with those of the stored site.
    server_->setCurrentIndex(match);
    OnSiteChosen(match);
  } else {
    server_->setCurrentIndex(-1);
  }
  server_->setEditText(server);
  if (match >= 0) server_->setEditText(server_->itemText(match));
  // The two forms share one set of controls: the site-list form shows server and list button, the
  // other shows the privacy button and picture. Hidden controls still hold their values, and Apply
  // reads the server from them.
  const bool siteListForm = SiteListForm();
  server_->setVisible(siteListForm);
  serverLabel_->setVisible(siteListForm);
  getSites_->setVisible(siteListForm);
  privacy_->setVisible(!siteListForm);
  picture_->setVisible(!siteListForm);
  UpdateEnable();
}

// Keeps the text in the edit field, which clear() would wipe. Afterwards no entry is selected, so
// the kept text counts as typed.
void CServerPage::FillSites() {
  const QString typed = server_->currentText();
  std::vector<unsigned> numbers;
  sites_ = LoadSites(&numbers);
  server_->clear();
  for (size_t i = 0; i < sites_.size(); ++i) server_->addItem(EntryText(sites_[i]), numbers[i]);
  // Adding the first item to an empty combo box selects it, which would put its text in the edit
  // field.
  server_->setCurrentIndex(-1);
  server_->setEditText(typed);
}

// The pointer goes into sites_, so it is good only until the next FillSites.
const CddbSite* CServerPage::SiteAt(int index) const {
  return index >= 0 && size_t(index) < sites_.size() ? &sites_[size_t(index)] : nullptr;
}

// The index stays when the user edits the text of a chosen entry, so the text must still equal the
// entry; otherwise what was typed is the server.
bool CServerPage::EntrySelected() const {
  const int index = server_->currentIndex();
  return SiteAt(index) && server_->currentText() == server_->itemText(index);
}

void CServerPage::OnSiteChosen(int index) {
  const CddbSite* site = SiteAt(index);
  if (!site) return;
  path_->setText(FromServer(site->address));
  (site->protocol == CDDB_PROTOCOL_HTTP ? http_ : cddb_)->setChecked(true);
  port_->setText(QString::number(site->port));
  UpdateEnable();
}

void CServerPage::UpdateEnable() {
  const bool http = http_->isChecked();
  // Port stays editable for HTTP too: a direct HTTP connection goes to it.
  port_->setEnabled(true);
  path_->setEnabled(http);
  useProxy_->setEnabled(http);
  // The proxy fields need both HTTP and the ticked box; the box keeps its tick while CDDB is
  // chosen.
  proxy_->setEnabled(http && useProxy_->isChecked());
  proxyPort_->setEnabled(http && useProxy_->isChecked());
}

void CServerPage::Apply() {
  ParsePort(port_->text(), settings_->port);
  ParsePort(proxyPort_->text(), settings_->proxyPort);
  std::string server = server_->currentText().trimmed().toStdString();
  // A chosen entry shows protocol, address and location too, so the bare site name is taken from
  // sites_. It also goes into the edit field: a second Apply then sees plain text and stores the
  // same name.
  if (EntrySelected()) {
    server = SiteAt(server_->currentIndex())->site;
    server_->setEditText(QString::fromStdString(server));
  }
  CopyField(settings_->server, server);
  CopyField(settings_->user, email_->text().toStdString());
  CopyField(settings_->path, path_->text().toStdString());
  CopyField(settings_->proxy, proxy_->text().toStdString());
  // Changes the proxy bit alone and keeps the other flags. It follows the tick even while the box
  // is disabled, so the choice survives a switch to CDDB.
  if (useProxy_->isChecked())
    settings_->flags |= CDDB_FLAG_PROXY;
  else
    settings_->flags &= ~uint32_t(CDDB_FLAG_PROXY);
  settings_->protocol = http_->isChecked() ? CDDB_PROTOCOL_HTTP : CDDB_PROTOCOL_CDDBP;
}

void CServerPage::OnGetSites() {
  // Takes the page's present values first, so the list is asked for with what the user sees. This
  // changes the sheet's settings before OK is pressed.
  Apply();
  // The call works on its own copy, so nothing it might write there reaches the page's settings.
  CddbSettings copy = *settings_;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  CDDB_GetSites(&copy);
  // The list is read again from the stored sites whatever the call returned.
  FillSites();
  QApplication::restoreOverrideCursor();
}

void CServerPage::OnPrivacy() {
  // Goes to the built-in default server, not to the one entered on the page.
  QDesktopServices::openUrl(QUrl(QStringLiteral("http://%1/corporate/mrs2privacy.html").arg(kDefaultServer)));
}

}  // namespace q9cddb
