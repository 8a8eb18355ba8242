// The HFS-Hybrid page of the file-system properties: the attached volume, and removing the shared files
// and the volume after the questions.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <cstring>

#include "../../tests/FSysFixture.h"
#include "EntryPropertySheets.h"
#include "HfsProperties.h"
#include "OutsideTools.h"
#include "TPropertySheet.h"

namespace {

// Builds a real HFS volume with the hfsutils commands, attaches it to the job, adds one shared
// file and then clicks both Remove buttons. The files go first and the volume second, and the
// flags on the job are checked after each answer.
TEST_F(FSysJobTest, HfsPageRemovesSharedFilesThenTheVolume) {
  TESSARO_REQUIRE_TOOL("hformat");
  // The steps are joined with &&, so the first one to fail gives a nonzero status. HOME points
  // into the test folder because hmount records the current volume in a file there. The copied
  // file is 2 bytes long, "x" and a newline.
  const std::string make = "cd '" + base + "' && HOME='" + base + "' && export HOME && dd if=/dev/zero of=v.img "
                           "bs=1k count=800 2>/dev/null && hformat -l Disk v.img >/dev/null && echo x > x && "
                           "hmount v.img >/dev/null && hcopy -r x :x && humount >/dev/null";
  int status = -1;
  Capture({"sh", "-c", make}, &status);
  ASSERT_EQ(status, 0);
  {
    auto sheet = MakeFileSystemPropertySheet(*job, nullptr);  // no volume, a plain ISO project: no page
    for (int i = 0; i < sheet->GetPageCount(); ++i) EXPECT_EQ(dynamic_cast<HfsProperties*>(sheet->GetPage(i)), nullptr);
  }
  ASSERT_TRUE(job->AttachHfsVolumeFile((base + "/v.img").c_str()));
  HfsCatalogInfo info;
  // A Pascal string: the length byte 1, then the single character.
  info.name[0] = 1;
  info.name[1] = 'x';
  info.parentId = kHfsRootFolderId;
  info.dataForkLength = 2;
  job->GetRoot()->AddFile(new CFsFileEntry(info, job->GetRoot(), FSL_ISO | FSL_JOLIET), FALSE);
  job->SetHfsFilesShared(TRUE);

  HfsProperties page(*job);
  EXPECT_NE(page.VolumeText()->text().indexOf("Disk in "), -1) << page.VolumeText()->text().toStdString();
  EXPECT_TRUE(page.RemoveFilesButton()->isEnabled());
  EXPECT_TRUE(page.RemoveVolumeButton()->isEnabled());

  ScopedScriptedMessages messages;
  messages.Answer(IDNO);
  page.RemoveFilesButton()->click();  // asked, and kept
  EXPECT_TRUE(job->m_bHfsShared);
  messages.Answer(IDYES);
  page.RemoveFilesButton()->click();
  EXPECT_FALSE(job->m_bHfsShared);
  EXPECT_FALSE(page.RemoveFilesButton()->isEnabled());
  EXPECT_TRUE(job->m_bHfsAttached);
  // The entry has left the tree while the volume is still attached.
  EXPECT_EQ(job->GetRoot()->FindFile("x", TRUE, -1, FALSE), nullptr);
  messages.Answer(IDYES);
  page.RemoveVolumeButton()->click();
  EXPECT_FALSE(job->m_bHfsAttached);
  EXPECT_FALSE(page.RemoveVolumeButton()->isEnabled());
  EXPECT_EQ(page.VolumeText()->text(), "No HFS volume in project");
  // One question per click: No, Yes, Yes.
  ASSERT_EQ(messages.Shown().size(), 3u);

  page.ShareEmptyBox()->setChecked(true);
  page.OnOK();
  EXPECT_TRUE(GetAppSettings().m_allowEmptyDataFork);
  // The settings object is shared by the whole process, so the flag is put back for later tests.
  GetAppSettings().m_allowEmptyDataFork = FALSE;
}

}  // namespace
