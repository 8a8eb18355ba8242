// The documentation's pictures against what their renderers draw now, by decoded pixels.
//   picturecheck canary FILE                writes the canary: a fixed window with text in the program's
//                                           look, which shows whether this machine draws text as the
//                                           machine that made the pictures did
//   picturecheck compare OLD NEW NAME...    compares OLD/NAME with NEW/NAME for each NAME by size and by the
//                                           RGBA of every pixel; one line per picture that differs
// compare exits 0 when every pair is alike, 1 when one differs or is missing.
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AppLook.h"
#include "ResStrings.h"

namespace {

// What differs between two pictures; empty when they are alike.
QString Difference(const QImage& before, const QImage& now) {
  if (before.size() != now.size())
    return QString("size %1x%2, now %3x%4").arg(before.width()).arg(before.height()).arg(now.width()).arg(now.height());
  const QImage a = before.convertToFormat(QImage::Format_RGBA8888);
  const QImage b = now.convertToFormat(QImage::Format_RGBA8888);
  long count = 0;
  int left = a.width(), top = a.height(), right = -1, bottom = -1;
  for (int y = 0; y < a.height(); ++y) {
    const auto* rowA = reinterpret_cast<const quint32*>(a.constScanLine(y));
    const auto* rowB = reinterpret_cast<const quint32*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      if (rowA[x] == rowB[x]) continue;
      ++count;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (count == 0) return {};
  return QString("%1 pixels differ within x %2-%3, y %4-%5").arg(count).arg(left).arg(right).arg(top).arg(bottom);
}

int Compare(const QString& oldFolder, const QString& newFolder, int count, char** names) {
  int differing = 0;
  for (int i = 0; i < count; ++i) {
    const QString name = QString::fromLocal8Bit(names[i]);
    const QImage before(oldFolder + "/" + name), now(newFolder + "/" + name);
    QString difference;
    if (before.isNull())
      difference = "the committed picture cannot be read";
    else if (now.isNull())
      difference = "the renderer did not make it";
    else
      difference = Difference(before, now);
    if (difference.isEmpty()) continue;
    std::printf("%s: %s\n", qPrintable(name), qPrintable(difference));
    ++differing;
  }
  std::printf("%d of %d pictures differ\n", differing, count);
  return differing == 0 ? 0 : 1;
}

// A fixed window of the kinds of text the pictures hold: labels with accented letters and digits, a
// button, a field and a check box, in the program's look.
int Canary(const QString& path) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int argc = 1;
  char name[] = "picturecheck";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  SetResourceLanguage("de");
  SetUpLook();
  QWidget window;
  auto* grid = new QGridLayout(&window);
  grid->addWidget(new QLabel("Übersicht — Grüße, café 0123456789"), 0, 0, 1, 2);
  grid->addWidget(new QLabel("<b>Bold</b> <i>italic</i> ABCDEFGHIJKLMNOPQRSTUVWXYZ"), 1, 0, 1, 2);
  grid->addWidget(new QLineEdit("~/Projects/Holiday.CPJ"), 2, 0);
  grid->addWidget(new QPushButton("&Abbrechen"), 2, 1);
  auto* check = new QCheckBox("Disc &schließen");
  check->setChecked(true);
  grid->addWidget(check, 3, 0, 1, 2);
  for (QWidget* child : window.findChildren<QWidget*>()) child->setFocusPolicy(Qt::NoFocus);  // no text cursor
  window.setFixedSize(360, 150);
  window.show();
  QApplication::processEvents();
  const QImage image = window.grab().toImage();
  const bool saved = !image.isNull() && image.save(path);
  std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
  return saved ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "canary") == 0) return Canary(QString::fromLocal8Bit(argv[2]));
  if (argc >= 4 && std::strcmp(argv[1], "compare") == 0)
    return Compare(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), argc - 4, argv + 4);
  std::fprintf(stderr, "usage: picturecheck canary FILE | picturecheck compare OLD NEW NAME...\n");
  return 2;
}
