#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "DialogHelpers.h"
#include "HtmlHelp.h"
#include "VcdBuild.h"
#include "VcdDialogTexts.h"
#include "VcdDialogs.h"
#include "FileDialog.h"

namespace vidora {

CCdPropertiesDialog::CCdPropertiesDialog(QWidget* parent, Module& module) : QDialog(parent), module_(module) {
  setProperty(kHelpPageProperty, guide::kVideoCd);
  setWindowTitle(QText(IDS_CD_CAPTION));
  VcdSettings& s = module.settings;
  auto* layout = new QVBoxLayout(this);
  auto* albumRow = new QHBoxLayout;
  albumRow->addWidget(new QLabel(QText(IDS_CD_ALBUM)));
  album_ = new QLineEdit(QString::fromUtf8(module.albumName.c_str()));
  album_->setObjectName("album");
  album_->setMaxLength(259);  // cleaned, then cut to the label's 16 characters
  albumRow->addWidget(album_);
  layout->addLayout(albumRow);

  windowsPlayer_ = new QCheckBox(QText(IDS_CD_WINDOWS_PLAYER));
  windowsPlayer_->setObjectName("windowsPlayer");
  cdiPlayer_ = new QCheckBox(QText(IDS_CD_CDI_PLAYER));
  cdiPlayer_->setObjectName("cdiPlayer");
  if (!QFileInfo::exists(QString::fromUtf8((module.pluginFolder + "/images/vcd_play.exe").c_str()))) {
    s.windowsPlayer = false;
    windowsPlayer_->hide();
  }
  windowsPlayer_->setChecked(s.windowsPlayer);
  cdiPlayer_->setChecked(s.cdiPlayer);
  layout->addWidget(windowsPlayer_);
  layout->addWidget(cdiPlayer_);
  connect(windowsPlayer_, &QCheckBox::toggled, this, [this](bool on) { module_.settings.windowsPlayer = on; });
  connect(cdiPlayer_, &QCheckBox::toggled, this, [this](bool on) {
    module_.settings.cdiPlayer = on;
    UpdateEnabling();
  });

  auto* grid = new QGridLayout;
  auto* destination = new QLabel(QText(IDS_CD_DESTINATION));
  grid->addWidget(destination, 0, 2);
  cdiControls_.push_back(destination);
  struct Row {
    UINT label, filter;
    const char* extension;
    CdiFile* setting;
  } rows[] = {{IDS_CD_APPLICATION, IDS_FILTER_APPLICATION, "APP", &s.application},
              {IDS_CD_REAL_TIME, IDS_FILTER_REAL_TIME, "RTF", &s.realTime},
              {IDS_CD_FONT, IDS_FILTER_FONT, "FNT", &s.font},
              {IDS_CD_BUMPER, IDS_FILTER_BUMPER, "DAT", &s.bumper}};
  int line = 1;
  for (const Row& r : rows) {
    auto* label = new QLabel(QText(r.label));
    CdiRow row{new QLineEdit(QString::fromUtf8(r.setting->path.c_str())),
               new QLineEdit(QString::fromUtf8(r.setting->discName.c_str())), new QPushButton("..."), r.setting};
    row.browse->setFixedWidth(32);
    row.path->setMinimumWidth(260);
    grid->addWidget(label, line, 0, 1, 3);
    grid->addWidget(row.path, line + 1, 0);
    grid->addWidget(row.browse, line + 1, 1);
    grid->addWidget(row.name, line + 1, 2);
    line += 2;
    const UINT filter = r.filter;
    QLineEdit* path = row.path;
    connect(row.browse, &QPushButton::clicked, this, [this, path, filter] {
      const QString chosen = filedlg::ChooseFileToOpen(this, QString(), path->text(), FileFilter(filter));
      if (!chosen.isEmpty()) path->setText(chosen);
    });
    cdiControls_.insert(cdiControls_.end(), {label, row.path, row.name, row.browse});
    rows_.push_back(row);
  }
  layout->addLayout(grid);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QPushButton* defaults = buttons->addButton(QText(IDS_CD_DEFAULTS), QDialogButtonBox::ResetRole);
  cdiControls_.push_back(defaults);
  connect(defaults, &QPushButton::clicked, this, [this] { Defaults(); });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  UpdateEnabling();
}

void CCdPropertiesDialog::UpdateEnabling() {
  for (QWidget* w : cdiControls_) w->setEnabled(cdiPlayer_->isChecked());
}

void CCdPropertiesDialog::Defaults() {
  const std::string cdi = module_.pluginFolder + "/cdi/";
  const char* names[4] = {"CDI_VCD.APP", "CDI_ALL.RTF", "CDI_FONT.FNT", "CDI_BUM.DAT"};
  for (size_t k = 0; k < rows_.size(); ++k) {
    rows_[k].path->setText(QString::fromUtf8((cdi + names[k]).c_str()));
    rows_[k].name->setText(names[k]);
  }
}

void CCdPropertiesDialog::accept() {
  for (const CdiRow& row : rows_) {
    row.setting->path = row.path->text().toStdString();
    row.setting->discName = row.name->text().toStdString();
  }
  module_.albumName = CleanAlbumName(album_->text().toStdString());
  module_.settings.albumName = module_.albumName;
  SaveSettings(module_.settings);
  QDialog::accept();
}

}  // namespace vidora
