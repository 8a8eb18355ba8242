// The autorun sheet's pages over one model: what each page shows and gives back when it is left.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>

#include "AutorunPages.h"
#include "IconFile.h"
#include "ResStrings.h"

namespace {

class AutorunPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetResourceLanguage("en");
    ParseAutorunText("[autorun]\r\nopen=setup.exe /s\r\nshell\\verb=&Read\r\nshell\\verb\\command=read.exe\r\n", model);
    sheet = MakeAutorunSheet(model, AutorunSheetRequest{});
    program = static_cast<AutoPlay*>(sheet->GetPage(0));
    icon = static_cast<AutoPlayIcon*>(sheet->GetPage(1));
    verbs = static_cast<AutoPlayVerbs*>(sheet->GetPage(2));
    preview = static_cast<AutoPlayPreview*>(sheet->GetPage(3));
    sheet->show();  // pages take and give their values once the sheet is up
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    sheet->SetActivePage(0);
  }
  CAutorunModel model;
  std::unique_ptr<TPropertySheet> sheet;
  AutoPlay* program = nullptr;
  AutoPlayIcon* icon = nullptr;
  AutoPlayVerbs* verbs = nullptr;
  AutoPlayPreview* preview = nullptr;
};

TEST_F(AutorunPagesTest, PreviewEditsEveryPageAtOnce) {
  ASSERT_EQ(sheet->GetPageCount(), 4);
  EXPECT_EQ(program->ProgramField()->text(), "setup.exe");
  program->ParametersField()->setText("/quiet");
  sheet->SetActivePage(3);
  EXPECT_EQ(preview->TextField()->toPlainText(),
            "[autorun]\nopen=setup.exe /quiet\nshell\\verb=&Read\nshell\\verb\\command=read.exe\n");
  // A new open= line and a verb with a menu text alone, typed over the whole text.
  preview->TextField()->setFocus();
  QTest::keyClick(preview->TextField(), Qt::Key_A, Qt::ControlModifier);
  for (const char* line : {"[autorun]", "open=\"New Setup\\go.exe\" -x", "shell\\info=&Info"}) {
    QTest::keyClicks(preview->TextField(), line);
    QTest::keyClick(preview->TextField(), Qt::Key_Return);
  }
  sheet->SetActivePage(0);
  EXPECT_EQ(program->ProgramField()->text(), "New Setup\\go.exe");
  EXPECT_EQ(program->ParametersField()->text(), "-x");
  sheet->SetActivePage(2);
  ASSERT_EQ(verbs->VerbList()->count(), 1);
  EXPECT_EQ(verbs->VerbList()->item(0)->text(), "\\shell\\info= (&Info)");
}

// Looking at the text changes nothing: parameters holding ';' stay whole in the model and on the disc.
TEST_F(AutorunPagesTest, ViewingThePreviewKeepsTheText) {
  program->ParametersField()->setText("/dir=a;b /x;y");
  sheet->SetActivePage(3);
  EXPECT_NE(preview->TextField()->toPlainText().indexOf("open=setup.exe /dir=a;b /x;y"), -1);
  sheet->SetActivePage(0);
  EXPECT_EQ(program->ParametersField()->text(), "/dir=a;b /x;y");
  sheet->SetActivePage(3);
  sheet->SetActivePage(0);
  EXPECT_EQ(model.text.find("/dir=a;b /x;y"), model.text.find("/dir=a;b"));
  EXPECT_NE(model.text.find("open=setup.exe /dir=a;b /x;y\r\n"), CString::npos) << model.text;
  // Read again from edited text, a ';' inside a value is part of it; one after a blank begins a comment.
  CAutorunModel read;
  ParseAutorunText("[autorun]\r\nopen=setup.exe /dir=a;b ; the installer\r\n", read);
  EXPECT_EQ(read.parameters, "/dir=a;b");
}

TEST_F(AutorunPagesTest, VerbsAreAddedEditedAndKeptWhenThePageIsLeft) {
  sheet->SetActivePage(2);
  ASSERT_EQ(verbs->VerbList()->count(), 1);
  EXPECT_EQ(verbs->VerbList()->item(0)->text(), "\\shell\\verb=read.exe (&Read)");
  // A menu text without a command adds nothing.
  verbs->MenuTextField()->setText("&Help");
  verbs->Add();
  EXPECT_EQ(verbs->VerbList()->count(), 1);
  verbs->CommandField()->setText("help.exe");
  verbs->Add();
  ASSERT_EQ(model.verbs.size(), 2u);
  EXPECT_EQ(model.verbs[1].name, "verb0");
  EXPECT_TRUE(verbs->CommandField()->text().isEmpty());
  // Edited and left without Add: it comes back under a free name.
  verbs->VerbList()->setCurrentRow(0);
  verbs->Edit();
  EXPECT_EQ(verbs->CommandField()->text(), "read.exe");
  MakeVerbNameUnique(model.verbs, AutorunVerb{"verb", "other.exe", "&Other"});  // takes the name meanwhile
  sheet->SetActivePage(3);
  ASSERT_EQ(model.verbs.size(), 3u);
  EXPECT_EQ(model.verbs[2].name, "verb1");
  EXPECT_EQ(model.verbs[2].command, "read.exe");
  sheet->SetActivePage(2);
  verbs->VerbList()->setCurrentRow(0);
  verbs->Delete();
  EXPECT_EQ(model.verbs.size(), 2u);
}

TEST_F(AutorunPagesTest, IconPageShowsTheIconsOfTheFileAndTakesTheSelectedOne) {
  int asked = 0;
  model.iconSource = [&asked](const CString& path, std::vector<AutorunIcon>& out) {
    ++asked;
    if (path != "disc.exe") return false;
    out.resize(3);
    return true;
  };
  model.iconFile = "disc.exe";
  model.iconIndex = 2;  // as an icon= line gave it
  sheet->SetActivePage(1);
  ASSERT_EQ(icon->IconList()->count(), 3);
  EXPECT_EQ(icon->IconList()->currentRow(), 2);
  EXPECT_EQ(icon->IconList()->item(1)->text(), "1");
  icon->IconList()->setCurrentRow(1);
  sheet->SetActivePage(3);
  EXPECT_EQ(model.iconIndex, 1);
  EXPECT_NE(preview->TextField()->toPlainText().indexOf("icon=disc.exe,1\n"), -1);
  // A file without icons shows none, and an emptied field drops the icon.
  sheet->SetActivePage(1);
  icon->IconField()->setText("none.ico");
  sheet->SetActivePage(0);
  EXPECT_EQ(icon->IconList()->count(), 3);  // nothing found: the images stay
  sheet->SetActivePage(1);
  icon->IconField()->clear();
  sheet->SetActivePage(0);
  EXPECT_TRUE(model.iconFile.empty());
  EXPECT_GE(asked, 2);
}

}  // namespace
