/*
 * Drives the conflict dialog through hand-built chains of violations, and once through a chain
 * that a real layout run produced. The fixture swaps the dialog's property pages for fakes, which
 * log the entries they were made for and the pages that were applied. Since DoModal blocks, a test
 * that works the buttons first queues a zero-delay timer, whose lambda reads the dialog and clicks
 * from inside the modal loop. The checks after DoModal returns then judge what was collected.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include "../../tests/TreeFixture.h"
#include "CPropertyPage.h"
#include "MessageService.h"
#include "ResolveConflictDlg.h"
#include "TPropertySheet.h"

namespace {

// Logs its title when applied, so the log shows which pages were applied and in what order. The
// log belongs to the fixture and must outlive the page.
struct FakePage : CPropertyPage {
  FakePage(const char* title, std::vector<CString>* log) : CPropertyPage(title), log_(log) {}
  void OnOK() override { log_->push_back(GetTitle()); }
  std::vector<CString>* log_;
};

class ResolveConflictTest : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    // The Ignore test expects the setting and the volume's flag to go off together, so both start
    // switched on.
    GetAppSettings().m_checkFilenames = TRUE;
    GetAppSettings().m_checkLevels = TRUE;
    volume->checkNames = 1;
    CResolveConflictDlg::SetPageFactory([this](CFsEntry* e, BOOL joliet) {
      // The suffix records which tree the dialog asked for: a violation on C's Joliet node logs
      // "C/J", one on A.TXT's ISO node "A.TXT/I".
      made.push_back(e->GetIsoName() + (joliet ? "/J" : "/I"));
      return std::vector<CPropertyPage*>{new FakePage("Name", &applied), new FakePage("Common", &applied)};
    });
  }
  void TearDown() override {
    // The factory captures this fixture, so it must be gone before the fixture's vectors are.
    CResolveConflictDlg::SetPageFactory(nullptr);
    TreeTest::TearDown();
  }
  std::vector<CString> made, applied;
  ScopedScriptedMessages messages;
};

TEST_F(ResolveConflictTest, NothingToShowEndsWithZero) {
  CResolveConflictDlg none(nullptr);
  EXPECT_EQ(none.DoModal(), 0);
  CResolveConflictDlg empty(violations);  // the formatter's head record, no violation yet
  EXPECT_EQ(empty.DoModal(), 0);
  // This violation has a code but a null node, so there is no entry to show and DoModal returns 0
  // as well.
  VIOLATION v{};
  v.code = ISOV_NAME;
  VIOLATION head{&v, 0, {}, nullptr};
  CResolveConflictDlg noNode(&head);
  EXPECT_EQ(noNode.DoModal(), 0);
}

TEST_F(ResolveConflictTest, IgnoreSwitchesTheNameCheckOffAndSkipsLaterNameViolations) {
  CFsFileEntry* a = File(root, "A.TXT");
  CFsFileEntry* b = File(root, "B.TXT");
  CFsDirEntry* c = Dir(root, "C");
  // The chain is built from its tail because each record holds the address of the next. The head
  // is no violation itself; the first one is head.next.
  VIOLATION v3{nullptr, ISOV_DEPTH, {}, c->GetJolietNode()};
  VIOLATION v2{&v3, ISOV_NAME, {}, b->GetIsoNode()};
  VIOLATION v1{&v2, ISOV_NAME, {}, a->GetIsoNode()};
  VIOLATION head{&v1, 0, {}, nullptr};
  CResolveConflictDlg dlg(&head);
  std::vector<VIOLATION*> seen;
  std::vector<std::string> nextTexts;
  QTimer::singleShot(0, &dlg, [&] {
    seen.push_back(dlg.Current());
    EXPECT_TRUE(dlg.IgnoreButton()->isEnabled());
    EXPECT_FALSE(dlg.TextField()->toPlainText().isEmpty());
    EXPECT_EQ(dlg.Sheet()->GetPageCount(), 2);
    // The answer must be scripted before the click, as the question comes up while the click is
    // handled.
    messages.Answer(IDYES);
    dlg.IgnoreButton()->click();
    seen.push_back(dlg.Current());  // v2 skipped: the filename check is off
    // v3 ends the chain, so the button reads "&OK" and clicking it closes the dialog with IDOK.
    nextTexts.push_back(dlg.NextButton()->text().toStdString());
    dlg.NextButton()->click();
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(seen, (std::vector<VIOLATION*>{&v1, &v3}));
  EXPECT_EQ(nextTexts, std::vector<std::string>{"&OK"});
  EXPECT_FALSE(GetAppSettings().m_checkFilenames);
  EXPECT_EQ(volume->checkNames, 0);
  // B.TXT is missing because no pages were made for the skipped v2.
  EXPECT_EQ(made, (std::vector<CString>{"A.TXT/I", "C/J"}));
  EXPECT_EQ(applied, (std::vector<CString>{"Name", "Common"}));  // Ignore applies nothing, Next applies both
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text,
            "Ignoring this violation involves turning off the ISO filename check. Are you sure you want to do this?");
}

// v1 is shown with Ignore disabled, while v2's code is passed over, so a single Next leads from v1
// to v3.
TEST_F(ResolveConflictTest, OtherCodesAreSkippedAndCancelEnds) {
  CFsFileEntry* a = File(root, "A.TXT");
  CFsFileEntry* b = File(root, "B.TXT");
  VIOLATION v3{nullptr, ISOV_NAME, {}, b->GetIsoNode()};
  VIOLATION v2{&v3, ISOV_RECORD_SIZE, {}, a->GetIsoNode()};
  VIOLATION v1{&v2, ISOV_NOT_UNIQUE, {}, a->GetIsoNode()};
  VIOLATION head{&v1, 0, {}, nullptr};
  CResolveConflictDlg dlg(&head);
  std::vector<VIOLATION*> seen;
  QTimer::singleShot(0, &dlg, [&] {
    seen.push_back(dlg.Current());
    EXPECT_FALSE(dlg.IgnoreButton()->isEnabled());
    EXPECT_EQ(dlg.NextButton()->text().toStdString(), "&Next conflict");
    // One Cancel: the embedded pages bring no buttons of their own.
    int cancels = 0;
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
      cancels += b->isVisible() && b->text().remove('&') == "Cancel";
    EXPECT_EQ(cancels, 1);
    dlg.NextButton()->click();
    seen.push_back(dlg.Current());
    dlg.CancelButton()->click();
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(seen, (std::vector<VIOLATION*>{&v1, &v3}));
}

}  // namespace

namespace {
TEST_F(ResolveConflictTest, WalksTheViolationsOfARealLayout) {
  volume->checkNames = 1;
  CFsFileEntry* bad = File(root, "A\tB.TXT", 0, FSL_ISO);  // a control character in an ISO 9660 name
  IsoFmtLayout();  // nonzero: violations were found
  IsoFmtGetVolume(&volume, &violations);
  ASSERT_NE(violations->next, nullptr);
  CResolveConflictDlg dlg(violations);
  CFsEntry* shown = nullptr;
  QTimer::singleShot(0, &dlg, [&] {
    shown = static_cast<CFsEntry*>(dlg.Current()->node->owner);
    dlg.NextButton()->click();
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // One Next ended the dialog with IDOK, so the badly named file was the only conflict to show.
  EXPECT_EQ(shown, bad);
}
}  // namespace
