// The HFS volume of a disk image file in the source browser, as a person reaches it: the image's folder lists
// the volume as a row, Return opens it, and its entries dragged onto the project reach a job as HFS entries
// of that file's volume.
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QTreeView>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "AppSettings.h"
#include "BrowserHome.h"
#include "CSourceBrowserWnd.h"
#include "LocaleDateTime.h"
#include "OleDateTime.h"
#include "MountTable.h"
#include "PaneFixture.h"
#include "ResStrings.h"
#include "ScopedEnv.h"
#include "SourceRowsModel.h"
#include "SrcNode.h"
#include "TestEnv.h"
#include "ViewDropTarget.h"
#include "hfsvol.h"

using namespace doctest;
using namespace panetest;
using testsupport::MakeTempDir;

namespace {

// A job that takes HFS entries and records the volume they come from and their names.
class HfsDropJob : public CTestJob {
 public:
  BOOL DragQuery(void* drag, LPARAM, LPARAM, LPARAM, LPARAM) override {
    return static_cast<CDragInfo*>(drag)->Kind() == DRAG_KIND_HFS_ENTRIES;
  }
  BOOL DragDrop(void* drag, LPARAM, LPARAM, LPARAM, LPARAM) override {
    auto* payload = static_cast<CDragInfo*>(drag);
    if (payload->Kind() != DRAG_KIND_HFS_ENTRIES) return FALSE;
    uintptr_t value = 0;
    if (!payload->GetValue(value, 0) || !value) return FALSE;
    const auto* volume = reinterpret_cast<const HFS_VOLUME_SOURCE*>(value);
    imagePath = volume->imagePath;
    partitionIndex = volume->partitionIndex;
    for (UINT i = 1; i < payload->Count(); ++i) {
      if (!payload->GetValue(value, int(i)) || !value) continue;
      const BYTE* name = reinterpret_cast<const HFS_CATINFO*>(value)->name;
      names.emplace_back(reinterpret_cast<const char*>(name + 1), name[0]);
    }
    return TRUE;
  }
  std::string imagePath;
  int partitionIndex = 0;
  std::vector<std::string> names;
};

class HfsBrowserTest : public PaneTest {
 protected:
  void SetUp() override {
    PaneTest::SetUp();
    SetResourceLanguage("en");
    home_ = MakeTempDir("home");
    UseBrowserHome(env_, home_);
  }
  void TearDown() override {
    browser_.reset();
    SetSourceMountTable("");
    PaneTest::TearDown();
  }
  std::vector<std::string> RowNames() {
    std::vector<std::string> names;
    for (CSrcItem* row : browser_->Rows()->Rows()) names.push_back(row->GetNameText());
    return names;
  }
  // Moves the list's current row down with the arrow keys until it is the named one.
  bool GoToRow(const std::string& name) {
    QTreeView* view = browser_->DetailsView();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Home);
    for (int i = 0; i <= browser_->Rows()->rowCount(); ++i) {
      CSrcItem* row = browser_->Rows()->Row(view->currentIndex().row());
      if (row && row->GetNameText() == name) return true;
      QTest::keyClick(view, Qt::Key_Down);
    }
    return false;
  }

  testsupport::ScopedEnv env_;
  std::string home_;
  std::unique_ptr<CSourceBrowserWnd> browser_;
};

TEST_F(HfsBrowserTest, AnImageFilesVolumeOpensAndItsEntriesReachTheProject) {
  if (std::system("command -v hformat >/dev/null") != 0) GTEST_SKIP() << "hfsutils (hformat) not installed";
  // mac.img: a bare volume of CD size (sparse), with a file and a folder.
  // hfsutils keep their current volume in $HOME: elsewhere, so the home folder holds only the image.
  const std::string make = "cd '" + home_ + "' && HOME='" + MakeTempDir("hfsutils") + "' && export HOME && truncate -s 200M mac.img && hformat -l 'Mac Disk' mac.img "
                           ">/dev/null && printf 'from the Mac' > t && hmount mac.img >/dev/null && "
                           "hcopy -r t :letter.txt && hmkdir :Docs && humount >/dev/null && rm t";
  ASSERT_EQ(std::system(make.c_str()), 0);
  browser_ = std::make_unique<CSourceBrowserWnd>();
  browser_->resize(800, 300);
  browser_->show();
  SetJobMaker(JobClass::Dll, [] { return new HfsDropJob; });
  AddJobs({"TAUDIO"});
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  CViewDropTarget::Register(window_.get());
  auto* job = static_cast<HfsDropJob*>(doc_.Jobs()[0]);

  // The home folder: the image file's row and its volume's row.
  std::vector<std::string> rows = RowNames();
  std::sort(rows.begin(), rows.end());
  ASSERT_EQ(rows, (std::vector<std::string>{"Mac Disk (mac.img)", "mac.img"}));
  ASSERT_TRUE(GoToRow("Mac Disk (mac.img)"));
  QTest::keyClick(browser_->DetailsView(), Qt::Key_Return);
  (void)QTest::qWaitFor([this] {
    return browser_->ShownContainer() && browser_->ShownContainer()->GetType() == SRC_HFS_VOLUME;
  }, 5000);
  ASSERT_NE(browser_->ShownContainer(), nullptr);
  EXPECT_EQ(browser_->ShownContainer()->GetType(), SRC_HFS_VOLUME);
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"Docs", "letter.txt"}));

  // Both entries dragged onto the track list.
  browser_->DetailsView()->setFocus();
  QTest::keyClick(browser_->DetailsView(), Qt::Key_A, Qt::ControlModifier);
  std::unique_ptr<QMimeData> data(browser_->MakeDragData(false));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(browser_->Payload().Kind(), DRAG_KIND_HFS_ENTRIES);
  EXPECT_TRUE(DropOnFirstTrackRow(data.get()));
  EXPECT_EQ(job->imagePath, home_ + "/mac.img");
  EXPECT_EQ(job->partitionIndex, 1);
  std::sort(job->names.begin(), job->names.end());
  EXPECT_EQ(job->names, (std::vector<std::string>{"Docs", "letter.txt"}));
}

// An HFS file's date reads as a disk file's date does, in the user's format, and a date before 1970 is the
// file's own.
TEST_F(HfsBrowserTest, HfsRowsShowTheirTrueDateInTheUsersFormat) {
  if (std::system("command -v hformat >/dev/null") != 0) GTEST_SKIP() << "hfsutils (hformat) not installed";
  const std::string make = "cd '" + home_ + "' && HOME='" + MakeTempDir("hfsutils") + "' && export HOME && truncate -s 4M mac.img && "
                           "hformat -l 'Old Disk' mac.img >/dev/null && printf 'old' > t && "
                           "hmount mac.img >/dev/null && hcopy -r t :old.txt && humount >/dev/null && rm t";
  ASSERT_EQ(std::system(make.c_str()), 0);
  // hcopy dates the file now: its catalog record (after the key of name "old.txt") gets 1965-05-04 10:20.
  const COleDateTime oldWhen(1965, 5, 4, 10, 20, 0);
  const auto macDate = uint32_t(oldWhen.Serial() - COleDateTime(1904, 1, 1, 0, 0, 0).Serial());
  {
    std::fstream image(home_ + "/mac.img", std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(image)), std::istreambuf_iterator<char>());
    const std::string key = std::string("\x07") + "old.txt";
    int patched = 0;
    for (size_t at = bytes.find(key); at != std::string::npos; at = bytes.find(key, at + 1)) {
      const size_t record = at + key.size();  // the key is 14 bytes: the record follows at once
      if (record + 52 > bytes.size() || bytes[record] != 2) continue;  // a file record
      const char date[4] = {char(macDate >> 24), char(macDate >> 16), char(macDate >> 8), char(macDate)};
      image.seekp(std::streamoff(record + 48));  // filMdDat
      image.write(date, 4);
      ++patched;
    }
    ASSERT_EQ(patched, 1);
  }
  ASSERT_TRUE(testsupport::WriteFile(home_ + "/plain.txt", "plain"));
  browser_ = std::make_unique<CSourceBrowserWnd>();
  browser_->resize(800, 300);
  browser_->show();
  auto dateOf = [this](const std::string& name) {
    SourceRowsModel* rows = browser_->Rows();
    for (int r = 0; r < rows->rowCount(); ++r)
      if (rows->Row(r)->GetNameText() == name)
        for (int c = 0; c < rows->columnCount(); ++c)
          if (rows->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().startsWith("Date"))
            return rows->index(r, c).data().toString().toStdString();
    return std::string("(no date column)");
  };
  // The disk file's row gives the format.
  CString plainDate;
  struct stat st;
  ASSERT_EQ(stat((home_ + "/plain.txt").c_str(), &st), 0);
  const COleDateTime plainWhen = COleDateTime::FromTimeT(st.st_mtime);
  EXPECT_EQ(dateOf("plain.txt"), FormatLocaleDateTime(&plainWhen, plainDate));

  ASSERT_TRUE(GoToRow("Old Disk (mac.img)"));
  QTest::keyClick(browser_->DetailsView(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([this] {
    return browser_->ShownContainer() && browser_->ShownContainer()->GetType() == SRC_HFS_VOLUME;
  }, 5000));
  CString oldDate;
  EXPECT_EQ(dateOf("old.txt"), FormatLocaleDateTime(&oldWhen, oldDate));
}

}  // namespace
