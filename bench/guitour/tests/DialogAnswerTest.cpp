#include <QAbstractItemView>
#include <QCompleter>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "DialogAnswer.h"
#include "TestEnv.h"

namespace {

QString Scratch(const char* below) {
  const QString dir = QString::fromStdString(testsupport::MakeTempDir("answer")) + "/" + below;
  QDir().mkpath(dir);
  return dir;
}

// Runs the dialog; answer runs from its modal loop and says what kept it up (empty when it closed).
QString RunAnswered(QDialog& dialog, const std::function<QString()>& answer) {
  QString stuck = "not answered";
  QTimer::singleShot(0, &dialog, [&] {
    stuck = answer();
    if (dialog.isVisible()) dialog.reject();
  });
  dialog.exec();
  return stuck;
}

// A name typed into the Save dialog below folders whose short names repeat their parents' (a clone below
// the temporary folder): the dialog keeps a folder typed on the way chosen, so Return after the typing
// opened that folder and the dialog stayed up. The answer is pressed again until the dialog takes the file.
TEST(DialogAnswer, SaveDialogTakesTheTypedFileBelowFoldersNamedAsTheirParents) {
  for (const char* below : {"tmp/a/b/tmp/a/b/z", "x", "abc/def"}) {
    SCOPED_TRACE(below);
    const QString base = Scratch(below);
    QDir().mkpath(base + "/out/home/Data_1");
    QFileDialog dialog(nullptr, "Save As", base + "/out/home/Data_1", "Projects (*.CPJ)");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QString path = base + "/out/tour.CPJ";
    EXPECT_EQ(RunAnswered(dialog, [&] { return tour::GiveFileName(&dialog, path); }).toStdString(), "");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.selectedFiles().join(", ").toStdString(), path.toStdString());
  }
}

// Open with the file there: the name completer lists it over the field while the name is typed; the
// answer closes the list, opens the typed file, and leaves no list open behind the dialog.
TEST(DialogAnswer, OpenDialogTakesAnExistingFileWithItsCompletionListOpen) {
  const QString base = Scratch("tmp/a/b/tmp/a/b/z");
  QDir().mkpath(base + "/out/home/Data_2");
  const QString path = base + "/out/tour.CPJ";
  for (const QString& file : {path, base + "/out/tour.CPJ.old", base + "/out/tour.q9d"}) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  QFileDialog dialog(nullptr, "Open", base + "/out/home/Data_2", "Projects (*.CPJ)");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  EXPECT_EQ(RunAnswered(dialog, [&] { return tour::GiveFileName(&dialog, path); }).toStdString(), "");
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.selectedFiles().join(", ").toStdString(), path.toStdString());
  auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(name, nullptr);
  EXPECT_FALSE(name->completer() && name->completer()->popup()->isVisible());
}

// A dialog that never takes the answer: given up within the bound, naming the dialog, the typed text and
// the widget with the focus, instead of the caller waiting out its own limit.
TEST(DialogAnswer, ADialogThatStaysUpIsNamedWithinTheBound) {
  QDialog dialog;
  dialog.setWindowTitle("Folder for the images");
  auto* layout = new QVBoxLayout(&dialog);
  auto* field = new QLineEdit(&dialog);
  field->setObjectName("folder");
  auto* ok = new QPushButton("OK", &dialog);  // takes nothing
  layout->addWidget(field);
  layout->addWidget(ok);
  QElapsedTimer clock;
  clock.start();
  const QString stuck = RunAnswered(dialog, [&] {
    return tour::GiveAnswer(&dialog, {field, [] { return QString("/somewhere/else"); }, ok, {}, true}, 1500);
  });
  EXPECT_LT(clock.elapsed(), 6000);
  EXPECT_TRUE(stuck.contains("Folder for the images")) << stuck.toStdString();
  EXPECT_TRUE(stuck.contains("[/somewhere/else]")) << stuck.toStdString();
  EXPECT_TRUE(stuck.contains("focus on")) << stuck.toStdString();
}

}  // namespace
