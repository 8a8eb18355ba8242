#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "DialogHelpers.h"
#include "HtmlHelp.h"
#include "VcdDialogTexts.h"
#include "VcdDialogs.h"
#include "VcdSource.h"
#include "WorkFolder.h"
#include "proc.h"
#include "FileDialog.h"

namespace vidora {

std::string DurationText(uint32_t frames, double fps) {
  if (fps <= 0) return "00:00:00";
  const double s = frames / fps;
  const unsigned whole = unsigned(s);
  const unsigned rest = unsigned((s - whole) * fps + 0.000001);
  char text[32];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", whole / 60, whole % 60, rest);
  return text;
}

std::string ShortenPath(const std::string& path, int width, const std::function<int(const std::string&)>& measure) {
  std::string text = path;
  if (measure(text) > width) {
    const size_t first = text.find('/');
    size_t second = first == std::string::npos ? first : text.find('/', first + 1);
    if (second != std::string::npos) {
      text = text.substr(0, first + 1) + ".." + text.substr(second);
      // Drop further folders after the dots one at a time.
      while (measure(text) > width) {
        const size_t after = text.find('/', first + 4);
        if (after == std::string::npos) break;
        text = text.substr(0, first + 3) + text.substr(after);
      }
    }
  }
  while (!text.empty() && measure(text) > width) text.pop_back();
  return text;
}

std::string VideoTypeName(int type) { return Text(IDS_TYPE_FIRST + UINT(type >= 0 && type <= 8 ? type : 0)); }

std::vector<PanelText> PanelLayout(const CVcdInstance& copy, const std::string& fileLine, const QFontMetrics& metrics,
                                   const QRect& r) {
  std::vector<PanelText> out;
  if (copy.source.empty()) return out;
  const int w = (r.width() - 1) / 4, left = r.left(), top = r.top();
  // Rows at least as far apart as the font's lines, columns where the panel places them or, when the column
  // before is wider, after it: no text runs into another in any language.
  const int line = metrics.height();
  const int labels = top - 1 + std::max(16, line + 2), values = labels + std::max(13, line);
  char number[32];
  std::snprintf(number, sizeof number, "%02u:", copy.startPosition);
  const QString numberText = number;
  out.push_back({QPoint(left, top - 1), QColor(0, 0, 128), numberText});
  const std::string shortened = ShortenPath(fileLine, 216, [&](const std::string& t) {
    return metrics.horizontalAdvance(QString::fromUtf8(t.c_str()));
  });
  out.push_back({QPoint(std::max(left + 21, left + metrics.horizontalAdvance(numberText) + 2), top - 1), Qt::black,
                 QString::fromUtf8(shortened.c_str())});
  char text[64];
  QString columns[4][2];
  columns[0][0] = QText(IDS_PANEL_TYPE);
  columns[0][1] = QString::fromUtf8(VideoTypeName(copy.videoType).c_str());
  columns[1][0] = QText(IDS_PANEL_FRAMERATE);
  std::snprintf(text, sizeof text, "%.2f fps", copy.outputFrameRate);
  columns[1][1] = text;
  columns[2][0] = QText(IDS_PANEL_DURATION);
  columns[2][1] = QString::fromUtf8(DurationText(copy.frameCount, copy.sourceFrameRate).c_str());
  columns[3][0] = QText(copy.bitRate > 0 ? IDS_PANEL_BITRATE : IDS_PANEL_AVI_FRAMERATE);
  if (copy.bitRate > 0)
    std::snprintf(text, sizeof text, "%u KBits/s", copy.bitRate / 1000);
  else
    std::snprintf(text, sizeof text, "%.2f fps", copy.sourceFrameRate);
  columns[3][1] = text;
  const QColor grey(128, 128, 128);
  int x = left + 1;
  for (int c = 0; c < 4; ++c) {
    if (c > 0) x = std::max(x, left + c * w - 15);
    out.push_back({QPoint(x, labels), grey, columns[c][0]});
    out.push_back({QPoint(x, values), Qt::black, columns[c][1]});
    x += std::max(metrics.horizontalAdvance(columns[c][0]), metrics.horizontalAdvance(columns[c][1])) + 8;
  }
  return out;
}

QFont PanelFont(QFont font) {
  font.setPointSize(8);
  return font;
}

class CMpegDialog::Panel : public QFrame {
 public:
  Panel(const CVcdInstance& copy, QWidget* parent) : QFrame(parent), copy_(copy) {
    setObjectName("panel");
    setFrameShape(QFrame::Box);
    setMinimumSize(420, 60);
  }
  std::string fileLine;

  // Wide and high enough for every text it shows.
  QSize minimumSizeHint() const override {
    const QFontMetrics metrics(PanelFont(font()));
    const QMargins frame = contentsMargins() + QMargins(5, 5, 5, 5);
    const QRect inner(frame.left(), frame.top(), 420 - frame.left() - frame.right(), 60);
    int right = 420, bottom = 60;
    for (const PanelText& t : PanelLayout(copy_, std::string(), metrics, inner)) {
      right = std::max(right, t.at.x() + metrics.horizontalAdvance(t.text) + frame.right());
      bottom = std::max(bottom, t.at.y() + metrics.height() + frame.bottom());
    }
    return {right, bottom};
  }
  QSize sizeHint() const override { return minimumSizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QFrame::paintEvent(event);
    QPainter p(this);
    QRect r = contentsRect();
    p.fillRect(r, Qt::white);
    r.adjust(5, 5, -5, -5);
    p.setFont(PanelFont(p.font()));
    const QFontMetrics metrics(p.font());
    for (const PanelText& t : PanelLayout(copy_, fileLine, metrics, r)) {
      p.setPen(t.colour);
      p.drawText(QPoint(t.at.x(), t.at.y() + metrics.ascent()), t.text);
    }
  }

 private:
  const CVcdInstance& copy_;
};

CMpegDialog::CMpegDialog(QWidget* parent, CVcdInstance& instance, Module& module)
    : QDialog(parent), instance_(instance), copy_(instance), module_(module) {
  setProperty(kHelpPageProperty, guide::kVideoCd);
  setWindowTitle(QText(IDS_MPEG_CAPTION));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QText(IDS_MPEG_FILE)));
  auto* row = new QHBoxLayout;
  file_ = new QLineEdit;
  file_->setObjectName("file");
  auto* browse = new QPushButton("...");
  browse->setFixedWidth(32);
  row->addWidget(file_);
  row->addWidget(browse);
  layout->addLayout(row);
  panel_ = new Panel(copy_, this);
  layout->addWidget(panel_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  encode_ = buttons->addButton(QText(IDS_MPEG_ENCODE), QDialogButtonBox::ActionRole);
  QPushButton* play = buttons->addButton(QText(IDS_MPEG_PLAY), QDialogButtonBox::ActionRole);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(file_, &QLineEdit::editingFinished, this, [this] { SourceEdited(); });
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString chosen = filedlg::ChooseFileToOpen(this, QString(), file_->text(), FileFilter(IDS_FILTER_VIDEO));
    if (chosen.isEmpty() || chosen.toStdString() == copy_.source) return;
    file_->setText(chosen);
    SourceEdited();
  });
  // The source again, converted now or later as the encode dialog's answer says (the cache not asked first).
  connect(encode_, &QPushButton::clicked, this, [this] {
    SetSourceFile(copy_, copy_.source, module_.superVcd, true, true);
    Refresh();
  });
  // Playing goes to the desktop's own player; nothing happens when there is none.
  connect(play, &QPushButton::clicked, this, [this] {
    if (!copy_.source.empty()) proc::StartProgram({"xdg-open", copy_.source});
  });
  Refresh();
}

void CMpegDialog::Refresh() {
  const std::string cached = NeedsConversion(copy_, module_.superVcd) ? CachedConversion(copy_, module_.superVcd) : "";
  panel_->fileLine = cached.empty() ? copy_.source : ShownWorkNames(cached);
  file_->setText(QString::fromUtf8(copy_.source.c_str()));
  // Encoding is offered when there is something to convert or a rate to choose.
  encode_->setEnabled(NeedsConversion(copy_, module_.superVcd) || ChoiceFor(copy_, module_.superVcd).rateOpen);
  panel_->update();
}

std::string CMpegDialog::FileLine() const { return panel_->fileLine; }

void CMpegDialog::SourceEdited() {
  const std::string text = file_->text().toStdString();
  if (text == copy_.source) return;
  SetSourceFile(copy_, text, module_.superVcd);
  Refresh();
}

void CMpegDialog::accept() {
  const std::string text = file_->text().toStdString();
  if (text != instance_.source)
    SetSourceFile(instance_, text, module_.superVcd, true, false);
  else
    instance_ = copy_;
  QDialog::accept();
}

}  // namespace vidora
