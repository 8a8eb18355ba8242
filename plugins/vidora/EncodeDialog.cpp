#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QVBoxLayout>

#include "DialogHelpers.h"
#include "HtmlHelp.h"
#include "VcdDialogTexts.h"
#include "VcdDialogs.h"
#include "VcdSource.h"
#include "FileDialog.h"

namespace vidora {

QString FileFilter(UINT id) {
  const QStringList parts = QText(id).split('|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    filters << (parts[i].contains('(') ? parts[i] : parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")");
  }
  return filters.join(";;");
}

CEncodeDialog::CEncodeDialog(QWidget* parent, const CVcdInstance& instance, bool superVcd,
                             const std::string& proposedName)
    : QDialog(parent), superVcd_(superVcd) {
  setProperty(kHelpPageProperty, guide::kVideoCd);
  setWindowTitle(QText(IDS_ENCODE_CAPTION));
  // The radios show what will be built; only the choices that change it are open.
  const EncodeChoice shown = ChoiceFor(instance, superVcd);
  standardOpen_ = shown.standardOpen;
  rateOpen_ = shown.rateOpen;
  pal = instance.pal;
  highResolution = instance.highResolution;
  doubleSpeed = instance.doubleSpeed;
  auto* layout = new QVBoxLayout(this);
  const size_t slash = instance.source.find_last_of('/');
  auto* source = new QLabel(QString::fromUtf8(instance.source.substr(slash == std::string::npos ? 0 : slash + 1).c_str()));
  source->setObjectName("source");
  layout->addWidget(source);
  auto* nameRow = new QHBoxLayout;
  name_ = new QLineEdit(QString::fromUtf8(proposedName.c_str()));
  name_->setObjectName("newName");
  auto* browse = new QPushButton("...");
  browse->setFixedWidth(32);
  nameRow->addWidget(name_);
  nameRow->addWidget(browse);
  layout->addLayout(nameRow);
  connect(browse, &QPushButton::clicked, this, [this] {
    // A name chosen without an extension gets ".mpg".
    QFileDialog chooser(this, QString(), name_->text(), FileFilter(IDS_FILTER_MPEG));
    filedlg::ListByName(chooser);
    chooser.setObjectName("saveConverted");
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    chooser.setDefaultSuffix("mpg");
    if (chooser.exec() == QDialog::Accepted && !chooser.selectedFiles().isEmpty())
      name_->setText(chooser.selectedFiles().first());
  });

  // Why a video of the disc's own picture is encoded again.
  const bool aboveSingle = !superVcd && AboveSingleRate(instance);
  if (aboveSingle || (superVcd && AboveSuperVideoCdRate(instance))) {
    auto* note = new QLabel(QText(aboveSingle ? IDS_ENCODE_ABOVE_SINGLE_RATE : IDS_ENCODE_ABOVE_SVCD_RATE));
    note->setObjectName(aboveSingle ? "aboveSingleRate" : "aboveSuperVideoCdRate");
    note->setWordWrap(true);
    layout->addWidget(note);
  }

  auto radio = [&](UINT text, const char* object, bool open) {
    auto* r = new QRadioButton(QText(text), this);
    r->setObjectName(object);
    r->setEnabled(open);
    return r;
  };
  pal_ = radio(IDS_ENCODE_PAL, "pal", standardOpen_);
  ntsc_ = radio(IDS_ENCODE_NTSC, "ntsc", standardOpen_);
  single_ = radio(IDS_ENCODE_SINGLE, "single", rateOpen_);
  double_ = radio(IDS_ENCODE_DOUBLE, "double", rateOpen_);
  palHigh_ = radio(IDS_ENCODE_PAL_HIGH, "palHigh", standardOpen_);
  palLow_ = radio(IDS_ENCODE_PAL_LOW, "palLow", standardOpen_);
  ntscHigh_ = radio(IDS_ENCODE_NTSC_HIGH, "ntscHigh", standardOpen_);
  ntscLow_ = radio(IDS_ENCODE_NTSC_LOW, "ntscLow", standardOpen_);
  if (superVcd) {
    auto* group = new QButtonGroup(this);
    for (QRadioButton* r : {palHigh_, palLow_, ntscHigh_, ntscLow_}) {
      group->addButton(r);
      layout->addWidget(r);
    }
    (shown.pal ? (shown.highResolution ? palHigh_ : palLow_) : (shown.highResolution ? ntscHigh_ : ntscLow_))
        ->setChecked(true);
    for (QRadioButton* r : {pal_, ntsc_, single_, double_}) r->hide();
  } else {
    auto* grid = new QGridLayout;
    auto* standard = new QButtonGroup(this);
    auto* rate = new QButtonGroup(this);
    standard->addButton(pal_);
    standard->addButton(ntsc_);
    rate->addButton(single_);
    rate->addButton(double_);
    grid->addWidget(pal_, 0, 0);
    grid->addWidget(ntsc_, 1, 0);
    grid->addWidget(single_, 0, 1);
    grid->addWidget(double_, 1, 1);
    layout->addLayout(grid);
    (shown.pal ? pal_ : ntsc_)->setChecked(true);
    (shown.doubleSpeed ? double_ : single_)->setChecked(true);
    for (QRadioButton* r : {palHigh_, palLow_, ntscHigh_, ntscLow_}) r->hide();
  }
  auto* buttons = new QDialogButtonBox;
  QPushButton* now = buttons->addButton(QText(IDS_ENCODE_NOW), QDialogButtonBox::AcceptRole);
  QPushButton* later = buttons->addButton(QText(IDS_ENCODE_LATER), QDialogButtonBox::RejectRole);
  now->setDefault(true);
  connect(now, &QPushButton::clicked, this, [this] {
    Store();
    done(1);
  });
  connect(later, &QPushButton::clicked, this, [this] {
    Store();
    done(2);
  });
  layout->addWidget(buttons);
}

void CEncodeDialog::Store() {
  newName = name_->text().toStdString();
  // What could not be chosen stays the instance's.
  if (superVcd_ && standardOpen_) {
    pal = palHigh_->isChecked() || palLow_->isChecked();
    highResolution = palHigh_->isChecked() || ntscHigh_->isChecked();
  } else if (!superVcd_) {
    if (standardOpen_) pal = pal_->isChecked();
    if (rateOpen_) doubleSpeed = double_->isChecked();
  }
}

int RunEncodeDialog(QWidget* parent, CVcdInstance& instance, Module& module, std::string& name) {
  int result = 1;
  if (!RunsWithoutAPerson()) {
    CEncodeDialog dialog(parent, instance, module.superVcd, name);
    result = dialog.exec();
    instance.pal = dialog.pal;
    if (module.superVcd)
      instance.highResolution = dialog.highResolution;
    else
      instance.doubleSpeed = dialog.doubleSpeed;
    name = dialog.newName;
  }
  instance.outputFrameRate = OutputFrameRate(instance, module.superVcd);
  // New tracks start from the last choice.
  module.settings.defaultPal = instance.pal;
  module.settings.defaultHighResolution = instance.highResolution;
  module.settings.defaultDoubleSpeed = instance.doubleSpeed;
  const std::string cached = NeedsConversion(instance, module.superVcd) ? CachedConversion(instance, module.superVcd) : "";
  if (!cached.empty()) {
    name = cached;
    return 0;
  }
  return result == 1 ? 1 : 0;
}

}  // namespace vidora
