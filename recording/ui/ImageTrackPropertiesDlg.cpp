#include "ImageTrackPropertiesDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "EmulatorButton.h"
#include "HtmlHelp.h"
#include "ImageDlgText.h"
#include "ImageDlgTextIds.h"
#include "ImageFile.h"
#include "ImageFileFormat.h"
#include "TextFormat.h"
#include "ZebRecords.h"

CImageTrackPropertiesDlg::CImageTrackPropertiesDlg(CImageFile& image, int track, QWidget* parent)
    : QDialog(parent) {
  setProperty(kHelpPageProperty, guide::kImages);
  setWindowTitle(Res(IDS_IMAGE_TRACK_TITLE));
  int start = 0, end = -1, session = 0, pregap = 0, flags = 0, indexCount = 0;
  int indexPositions[99] = {};
  WORD trackMode = 0, dataMode = 0;
  char isrc[13] = {}, title[256] = {};
  BYTE subchannel = 0, control = 0;
  const bool answered = image.GetTrackInfo(track, &start, &end, &session, &trackMode, &dataMode, &pregap, &flags,
                                           isrc, &subchannel, &indexCount, indexPositions, &control, title,
                                           int(sizeof title));
  if (!answered) {
    start = pregap = session = indexCount = 0;
    end = -1;
    trackMode = dataMode = 0;
    subchannel = 0;
    isrc[0] = title[0] = 0;
  }
  isrc[12] = 0;
  const DWORD length = DWORD(int64_t(end) - start + 1);
  CString lengthTime, pregapTime;
  FormatBlockTime(lengthTime, length, TRUE);
  FormatBlockTime(pregapTime, DWORD(pregap), TRUE);
  const unsigned blockSize = answered ? q9d::SectorSize(dataMode, 0) : 0;
  const QString texts[] = {
      FormatRes(IDS_IMAGE_TRACK_NUMBER, unsigned(track)),
      FormatRes(IDS_IMAGE_TRACK_LENGTH, lengthTime.c_str(), unsigned(length)),
      FormatRes(IDS_IMAGE_TRACK_MODE, answered ? GetTrackModeName(trackMode) : ""),
      FormatRes(IDS_IMAGE_DATA_FORMAT, answered ? GetDataModeName(dataMode).c_str() : ""),
      FormatRes(IDS_IMAGE_ISRC, isrc),
      FormatRes(IDS_IMAGE_PREGAP, pregapTime.c_str(), unsigned(pregap)),
      FormatRes(IDS_IMAGE_DESCRIPTION, title),
      FormatRes(IDS_IMAGE_SESSION, unsigned(session)),
      FormatRes(IDS_IMAGE_INDEX_POINTS, unsigned(indexCount)),
      FormatRes(IDS_IMAGE_BLOCK_SIZE, blockSize, subchannel ? 96u : 0u),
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
