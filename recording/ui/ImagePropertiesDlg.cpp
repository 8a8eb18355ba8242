#include "ImagePropertiesDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "EmulatorButton.h"
#include "HtmlHelp.h"
#include "ImageDlgText.h"
#include "ImageDlgTextIds.h"
#include "ImageFile.h"
#include "TextFormat.h"

CImagePropertiesDlg::CImagePropertiesDlg(CImageFile& image, QWidget* parent) : QDialog(parent) {
  setProperty(kHelpPageProperty, guide::kImages);
  setWindowTitle(Res(IDS_IMAGE_PROPS_TITLE));
  int tracks = 0, sessions = 0, blocks = 0, reserved = 0;
  WORD discType = 0;
  char catalog[14] = {}, title[129] = {};
  if (!image.GetDiscInfo(&tracks, &sessions, &blocks, &reserved, &discType, catalog, title)) {
    tracks = sessions = blocks = 0;
    catalog[0] = title[0] = 0;
  }
  catalog[13] = title[128] = 0;
  CString time;
  FormatBlockTime(time, DWORD(blocks), TRUE);
  const QString texts[] = {
      FormatRes(IDS_IMAGE_TRACKS, unsigned(tracks)),
      FormatRes(IDS_IMAGE_SESSIONS, unsigned(sessions)),
      FormatRes(IDS_IMAGE_LENGTH, time.c_str(), unsigned(blocks)),
      FormatRes(IDS_IMAGE_DESCRIPTION, title),
      FormatRes(IDS_IMAGE_CD_TYPE, ""),
      FormatRes(IDS_IMAGE_CATALOG, catalog),
  };
  auto* layout = new QVBoxLayout(this);
  for (const QString& text : texts) {
    auto* line = new QLabel(text, this);
    line->setTextFormat(Qt::PlainText);
    layout->addWidget(line);
    lines_.append(line);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { done(IDOK); });
  AddEmulatorButton(buttons, image.GetPath());
  layout->addWidget(buttons);
}
