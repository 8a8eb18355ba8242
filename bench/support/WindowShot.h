// A picture of a window for the documentation: shown, laid out, grabbed, written as PNG and hidden again;
// one line on standard output says whether it was written.
#pragma once

#include <QApplication>
#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdio>

inline bool SaveShownWindow(QWidget& window, const QString& path) {
  window.show();
  QApplication::processEvents();
  QApplication::processEvents();
  const QImage image = window.grab().toImage();
  const bool saved = !image.isNull() && image.save(path);
  std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
  window.hide();
  return saved;
}
