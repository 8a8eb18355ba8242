// Prints the type the desktop's MIME database (as Qt reads it, from $XDG_DATA_DIRS and $XDG_DATA_HOME) gives
// each file name on the command line, by its name alone: one type a line. A process of its own reads the
// database as it stands now; a test process keeps the one it read first.
#include <QMimeDatabase>
#include <QString>
#include <cstdio>

int main(int argc, char** argv) {
  const QMimeDatabase mime;
  for (int i = 1; i < argc; ++i) {
    const QString type = mime.mimeTypeForFile(QString::fromLocal8Bit(argv[i]), QMimeDatabase::MatchExtension).name();
    std::printf("%s\n", type.toLocal8Bit().constData());
  }
  return 0;
}
