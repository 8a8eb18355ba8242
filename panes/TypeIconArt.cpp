/*
 * Paints the project type images as scalable icons instead of loading pictures. DrawnTypeIcon
 * splits an image index into a row of kTypeArt (colour and sign) and a corner page, and hands both
 * to a TypeIconEngine. The engine maps a 32 × 32 box onto the wanted size and draws disc, badge
 * and corner page in that order, so that later parts cover earlier ones. EditorButtonIcon goes the
 * same way through a table of type image indexes.
 */
#include "TypeIconArt.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>

namespace {

// The sign in the badge of a type image.
enum class Sign {
  // DrawSign has one case for each of these and no default, so a sign added here without its case
  // leaves the badge blank.
  Note, NotePair, Wave, Page, Power, TwoSystems, Plus, Layers, Diamond, Film, Speaker, Play, Copy, Track,
  Question, Picture, DiscStack
};

// The corner page of a History entry.
enum class Corner { None, ImageFile, ProjectFile };

// What tells one group of three type images from another; the corner page comes from the position
// within the group.
struct TypeArt {
  QRgb colour;
  Sign sign;
};

// Colours are 0xAARRGGBB, all opaque. DrawDisc derives its rim and its lighter areas from them, so
// one value sets the whole disc.
constexpr QRgb kAudio = 0xffd9731a;
constexpr QRgb kData = 0xff2f7fc1;
constexpr QRgb kVideo = 0xff8a45ad;
constexpr QRgb kCopy = 0xff2e9e5b;
constexpr QRgb kOther = 0xff6f7c85;

// By type image index / 3: the image of each group of three.
const TypeArt kTypeArt[kTypeImageCount / 3] = {
    {kAudio, Sign::Note},        // 0: audio disc
    {kAudio, Sign::NotePair},    // 3
    {kAudio, Sign::Wave},        // 6
    {kData, Sign::Page},         // 9: data disc
    {kData, Sign::Power},        // 12: bootable disc
    {kData, Sign::TwoSystems},   // 15: data disc with an HFS part
    {kData, Sign::Plus},         // 18: appended data session
    {kData, Sign::Layers},       // 21: data disc with UDF
    {kOther, Sign::Diamond},     // 24
    {kVideo, Sign::Film},        // 27: Video CD, Super Video CD
    {kAudio, Sign::Speaker},     // 30
    {kVideo, Sign::Play},        // 33
    {kCopy, Sign::Copy},         // 36: disc copies and disc images
    {kOther, Sign::Track},       // 39: track image, custom project, any other type
    {kOther, Sign::Question},    // 42: History project of an unknown type
    {kVideo, Sign::Picture},     // 45
    {kData, Sign::DiscStack},    // 48: data spread over several discs
};

// The Editor button's images by index: the type image group each one shows.
const int kEditorTypeImage[10] = {0, 9, 12, 15, 18, 21, 27, 30, 33, 36};

// Everything below draws in a 32 × 32 box.
void DrawDisc(QPainter& p, const QColor& colour) {
  // Radius 13.5 around 15 makes the disc span 1.5 to 28.5, which leaves room for the rim's pen
  // inside the box. The badge later covers the lower right part.
  const QPointF centre(15, 15);
  p.setPen(QPen(colour.darker(150), 1.2));
  p.setBrush(colour.lighter(175));
  p.drawEllipse(centre, 13.5, 13.5);
  p.setPen(Qt::NoPen);
  p.setBrush(colour.lighter(130));
  // A painter path fills by the odd-even rule unless told otherwise, so the inner circle cuts a
  // hole and only the ring between radius 6 and 11 is painted.
  QPainterPath band;
  band.addEllipse(centre, 11, 11);
  band.addEllipse(centre, 6, 6);
  p.drawPath(band);
  p.setPen(QPen(colour.darker(150), 1));
  p.setBrush(Qt::white);
  p.drawEllipse(centre, 3.2, 3.2);
}

// Signs draw in a 16 × 16 box, white on the badge's colour.
void DrawSign(QPainter& p, Sign sign, const QColor& badge) {
  const QPen line(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(line);
  p.setBrush(Qt::NoBrush);
  // Draws a note head centred on x, y with a stem 2 to the right and 8 up. It leaves the line pen
  // set, so that the caller can go on from the stem's top: note(6, 12) ends its stem at (8, 4),
  // where the flag of Sign::Note starts.
  auto note = [&](qreal x, qreal y) {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(x, y), 2.3, 1.8);
    p.setPen(line);
    p.drawLine(QPointF(x + 2, y), QPointF(x + 2, y - 8));
  };
  switch (sign) {
    case Sign::Note:
      note(6, 12);
      p.drawLine(QPointF(8, 4), QPointF(11.5, 6.5));
      break;
    case Sign::NotePair:
      note(4, 12);
      note(10.5, 11);
      // The beam joins the two stem tops: 4 + 2, 12 - 8 and 10.5 + 2, 11 - 8.
      p.drawLine(QPointF(6, 4), QPointF(12.5, 3));
      break;
    case Sign::Wave:
      for (int i = 0; i < 5; ++i) {
        // Even bars are 6 high and odd ones 11, all centred on y = 8, at x = 3, 5.5, 8, 10.5 and
        // 13.
        const qreal h = (i % 2 == 0) ? 3 : 5.5;
        p.drawLine(QPointF(3 + i * 2.5, 8 - h), QPointF(3 + i * 2.5, 8 + h));
      }
      break;
    case Sign::Page:
      p.drawRect(QRectF(4, 2.5, 8, 11));
      p.setPen(QPen(Qt::white, 1.2));
      for (qreal y : {6.0, 8.5, 11.0}) p.drawLine(QPointF(6, y), QPointF(10, y));
      break;
    case Sign::Power:
      // Arc angles count in sixteenths of a degree, counter-clockwise from three o'clock. From
      // 120° over 300° the arc ends at 60°, leaving the gap at the top for the upright line.
      p.drawArc(QRectF(3, 3.5, 10, 10), 120 * 16, 300 * 16);
      p.drawLine(QPointF(8, 2), QPointF(8, 8));
      break;
    case Sign::TwoSystems:
      p.drawRect(QRectF(2.5, 2.5, 7, 7));
      // Only the second square is filled, so it hides the corner of the first and seems to lie in
      // front.
      p.setBrush(Qt::white);
      p.drawRect(QRectF(6.5, 6.5, 7, 7));
      break;
    case Sign::Plus:
      p.drawLine(QPointF(8, 3), QPointF(8, 13));
      p.drawLine(QPointF(3, 8), QPointF(13, 8));
      break;
    case Sign::Layers:
      for (qreal y : {4.0, 8.0, 12.0}) p.drawLine(QPointF(3, y), QPointF(13, y));
      break;
    case Sign::Diamond:
      p.setBrush(Qt::white);
      p.drawPolygon(QPolygonF({QPointF(8, 3), QPointF(13, 8), QPointF(8, 13), QPointF(3, 8)}));
      break;
    case Sign::Film:
      p.drawRect(QRectF(2.5, 3.5, 11, 9));
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      for (qreal x : {4.5, 7.5, 10.5}) {
        p.drawRect(QRectF(x - 0.6, 4.8, 1.4, 1.4));
        p.drawRect(QRectF(x - 0.6, 9.8, 1.4, 1.4));
      }
      break;
    case Sign::Speaker:
      p.setBrush(Qt::white);
      p.drawPolygon(QPolygonF({QPointF(2.5, 6), QPointF(5, 6), QPointF(9, 2.5), QPointF(9, 13.5), QPointF(5, 10),
                               QPointF(2.5, 10)}));
      p.setBrush(Qt::NoBrush);
      // From -50° to 50°: a sound wave that bulges to the right, away from the cone.
      p.drawArc(QRectF(7, 4, 7, 8), -50 * 16, 100 * 16);
      break;
    case Sign::Play:
      p.setBrush(Qt::white);
      p.drawPolygon(QPolygonF({QPointF(4.5, 3), QPointF(13, 8), QPointF(4.5, 13)}));
      break;
    case Sign::Copy:
      p.drawEllipse(QPointF(6, 6.5), 4, 4);
      p.setBrush(Qt::white);
      p.drawEllipse(QPointF(10, 10), 4, 4);
      // A dot in the badge's own colour looks like a hole in the white front disc.
      p.setBrush(badge);
      p.setPen(Qt::NoPen);
      p.drawEllipse(QPointF(10, 10), 1.2, 1.2);
      break;
    case Sign::Track:
      p.drawEllipse(QPointF(8, 8), 5.5, 5.5);
      p.setBrush(Qt::white);
      p.drawEllipse(QPointF(8, 8), 1.6, 1.6);
      break;
    case Sign::Question:
      // From -60° over 240° to 180°: the hook runs from the lower right over the top to the left
      // end and stays open at the lower left.
      p.drawArc(QRectF(4.5, 2.5, 7, 6.5), -60 * 16, 240 * 16);
      p.drawLine(QPointF(9.6, 8.2), QPointF(8, 10));
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      p.drawEllipse(QPointF(8, 13), 1.2, 1.2);
      break;
    case Sign::Picture:
      p.drawRect(QRectF(2.5, 3.5, 11, 9));
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      p.drawPolygon(QPolygonF({QPointF(3, 12), QPointF(7, 7), QPointF(10, 12)}));
      p.drawEllipse(QPointF(10.5, 6.5), 1.4, 1.4);
      break;
    case Sign::DiscStack:
      // Filled with the badge's colour and drawn from the bottom up, each disc hides the rear edge
      // of the one below it.
      p.setBrush(badge);
      for (qreal y : {12.0, 8.0, 4.0}) p.drawEllipse(QPointF(8, y), 5.5, 2.2);
      break;
  }
}

// Draws the rounded square at the lower right and fits the sign's 16 × 16 box into it. The sign's
// middle (8, 8) lands on 15.5 + 8 × 15.5 / 16 = 23.25, the middle of the badge.
void DrawBadge(QPainter& p, const QColor& colour, Sign sign) {
  p.setPen(QPen(Qt::white, 1.2));
  p.setBrush(colour);
  p.drawRoundedRect(QRectF(15, 15, 16.5, 16.5), 4, 4);
  // The sign's shift and scale must not outlast it, as DrawCorner afterwards draws in the 32 × 32
  // box again.
  p.save();
  p.translate(15.5, 15.5);
  p.scale(15.5 / 16, 15.5 / 16);
  DrawSign(p, sign, colour);
  p.restore();
}

// The page fills the upper right and ends at y = 14.5, just above the badge, so both stay
// readable.
void DrawCorner(QPainter& p, Corner corner) {
  if (corner == Corner::None) return;
  const QColor ink(0x4d, 0x55, 0x5b);
  p.setPen(QPen(ink, 1));
  p.setBrush(Qt::white);
  p.drawPolygon(QPolygonF({QPointF(19.5, 0.5), QPointF(27.5, 0.5), QPointF(31.5, 4.5), QPointF(31.5, 14.5),
                           QPointF(19.5, 14.5)}));
  // None has returned above, so the other branch is the project file.
  if (corner == Corner::ImageFile) {
    p.setBrush(QColor(0xc8, 0xcc, 0xd0));
    p.drawEllipse(QPointF(25.5, 9), 3.8, 3.8);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(25.5, 9), 1, 1);
  } else {
    p.setPen(QPen(ink, 1.2));
    for (qreal y : {5.0, 8.0, 11.0}) p.drawLine(QPointF(21.5, y), QPointF(29.5, y));
  }
}

// Paints one type image at any size; the disabled look is the style's.
class TypeIconEngine : public QIconEngine {
 public:
  TypeIconEngine(TypeArt art, Corner corner) : art_(art), corner_(corner) {}

  // Ignores mode and state; pixmap adds the disabled look afterwards. The painter is the caller's,
  // so its transform and hints are put back at the end.
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(rect.topLeft());
    // Scaled after the move, so that the offset stays in the caller's units. A 16 × 16 rect gives
    // a factor of 0.5; width and height scale apart, so a rect that is not square stretches the
    // drawing.
    painter->scale(rect.width() / 32.0, rect.height() / 32.0);
    const QColor colour = QColor::fromRgba(art_.colour);
    DrawDisc(*painter, colour);
    DrawBadge(*painter, colour, art_.sign);
    DrawCorner(*painter, corner_);
    painter->restore();
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pixmap(size);
    // A new pixmap's content is undefined, and the drawing leaves the area around the disc
    // untouched.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    // Painting has to end before the pixmap is handed to the style or returned.
    painter.end();
    // The style can be asked only while an application object exists; without one the normal
    // picture is returned.
    if (mode == QIcon::Disabled && qApp) {
      QStyleOption option;
      return QApplication::style()->generatedIconPixmap(QIcon::Disabled, pixmap, &option);
    }
    return pixmap;
  }

  // QIcon asks for a copy when it detaches from a shared icon, and the new engine belongs to the
  // caller.
  QIconEngine* clone() const override { return new TypeIconEngine(art_, corner_); }
  QString key() const override { return QStringLiteral("TypeIconEngine"); }

 private:
  TypeArt art_;
  Corner corner_;
};

}  // namespace

// Index 10 gives row 10 / 3 = 3, the data disc, and remainder 1, the image file page. The largest
// index, 50, reaches row 16, the last of the 17.
QIcon DrawnTypeIcon(int index) {
  if (index < 0 || index >= kTypeImageCount) index = kOtherTypeImage;
  const Corner corner = index % 3 == 1 ? Corner::ImageFile : index % 3 == 2 ? Corner::ProjectFile : Corner::None;
  // The QIcon takes ownership of the engine.
  return QIcon(new TypeIconEngine(kTypeArt[index / 3], corner));
}

// The table holds multiples of three, so these icons carry no corner page: image 7 gives type
// image 30, the speaker. An index outside the table, 10 among them, gets the theme's edit icon.
QIcon EditorButtonIcon(int editorImage) {
  if (editorImage < 0 || editorImage >= 10) return QIcon::fromTheme(QStringLiteral("document-edit"));
  return DrawnTypeIcon(kEditorTypeImage[editorImage]);
}
