#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "../../tests/TreeFixture.h"
#include "ImportOrCopyDlg.h"
#include "SessionImportDrop.h"

namespace {

using ImportOrCopyDlgTest = TreeTest;

// The installed question answers with the button pressed; closing the window is Abort.
TEST_F(ImportOrCopyDlgTest, ButtonsGiveTheAnswers) {
  RegisterImportOrCopyDialog();
  struct Case {
    const char* button;  // null: the window is closed
    int answer;
  } cases[] = {{"import", kImportOrCopyImport}, {"copy", kImportOrCopyCopy}, {"abort", IDCANCEL}, {nullptr, IDCANCEL}};
  for (const Case& c : cases) {
    QString title;
    QTimer::singleShot(0, [&] {
      auto* dlg = qobject_cast<CImportOrCopyDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(dlg, nullptr);
      title = dlg->windowTitle();
      if (c.button) dlg->findChild<QPushButton*>(c.button)->click();
      else dlg->close();
    });
    EXPECT_EQ(AskImportOrCopy(), c.answer) << (c.button ? c.button : "closed");
    EXPECT_EQ(title.toStdString(), "Import or Copy?");
  }
  SetImportOrCopyPromptHandler({});
  EXPECT_EQ(AskImportOrCopy(), kImportOrCopyCopy);  // no window: the drop stays a copy
}

}  // namespace
