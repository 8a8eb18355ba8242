#include "TessaroApp.h"

#include <QApplication>
#include <QMainWindow>

#include "ResStrings.h"

int RunTessaro(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow frame;
  frame.setWindowTitle(QString::fromStdString(LoadResString(1050)));
  frame.show();
  return app.exec();
}
