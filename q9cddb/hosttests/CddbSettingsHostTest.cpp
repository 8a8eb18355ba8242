// tessaro's side: the library loads by its absolute path and its settings sheet opens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include "CddbSettingsHost.h"
#include "TestEnv.h"

namespace {

TEST(CddbSettingsHost, LoadsTheLibraryByPathAndOpensItsSheet) {
  bool shown = false;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(w);
      if (dialog && dialog->objectName() == "q9cddbSettings" && dialog->isVisible()) {
        shown = true;
        dialog->reject();
      }
    }
  });
  timer.start(20);
  EXPECT_TRUE(CddbLibraryPresent(Q9CDDB_LIBRARY_DIR));
  EXPECT_TRUE(OpenCddbSettings(nullptr, Q9CDDB_LIBRARY_DIR));
  EXPECT_TRUE(shown);
  // No library beside the program: nothing happens.
  const std::string empty = testsupport::MakeTempDir("nolib");
  EXPECT_FALSE(CddbLibraryPresent(empty));
  EXPECT_FALSE(OpenCddbSettings(nullptr, empty));
}

}  // namespace
