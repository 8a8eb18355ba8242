// Drops on a data disc: the payload's files and folders, refused kinds and the owner's reserved names.
#include <gtest/gtest.h>

#include <filesystem>

#include "CDJobRAW.h"
#include "DragInfo.h"
#include "DropPayload.h"
#include "FSysFixture.h"
#include "TestEnv.h"

namespace {

class FSysDropTest : public FSysJobTest {
 protected:
  void MakeFolder(const std::string& name, std::initializer_list<const char*> files) {
    std::filesystem::create_directories(base + "/" + name);
    for (const char* f : files) ASSERT_TRUE(testsupport::WriteFile(base + "/" + name + "/" + f, "data"));
  }
  // The payload the source browser hands over for these names in base.
  void Payload(std::initializer_list<const char*> names, CDragInfo& out) {
    std::vector<CString> paths;
    for (const char* n : names) paths.push_back(base + "/" + n);
    ASSERT_TRUE(BuildFileDropPayload(paths, out));
  }
};

TEST_F(FSysDropTest, FilesAndFoldersGoIntoTheRoot) {
  ScopedScriptedMessages messages;
  MakeFolder("Music", {"one.ogg", "two.ogg"});
  ASSERT_TRUE(testsupport::WriteFile(base + "/notes.txt", "n"));
  CDragInfo drag;
  Payload({"Music", "notes.txt"}, drag);
  EXPECT_TRUE(job->DragQuery(&drag, 0, 0, 0, 1));
  EXPECT_TRUE(job->DragDrop(&drag, 0, 0, 0, 1));
  CFsDirEntry* music = job->GetRoot()->FindSubdir("Music", TRUE);
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->GetFiles().size(), 2u);
  EXPECT_NE(job->GetRoot()->FindFileExcept("notes.txt", TRUE, nullptr), nullptr);
  EXPECT_FALSE(job->IsEmpty());
  // Without an editor there is no current folder and no point to drop on.
  EXPECT_FALSE(job->DragQuery(&drag, 0, 0, 0, 1002));
  EXPECT_FALSE(job->DragQuery(&drag, 0, 0, 0, 0));
  // Kinds that are not taken here yet (tracks of a recorded disc) are refused.
  CDragInfo tracks;
  ASSERT_TRUE(tracks.Create(1, DRAG_KIND_SCSI_TRACKS));
  EXPECT_FALSE(job->DragQuery(&tracks, 0, 0, 0, 1));
  EXPECT_FALSE(job->DragDrop(&tracks, 0, 0, 0, 1));
  EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(FSysDropTest, OwnerReservesRootNamesAndFixesOptions) {
  MakeFolder("MPEGAV", {"a.dat"});
  MakeFolder("Extra", {"b.dat"});
  static ZEB_PLUGINFO vcd{};
  std::strcpy(vcd.szTypeId, "VCD");
  static ZEB_PLUGINFO other{};
  std::strcpy(other.szTypeId, "CDPLUS");
  CCDJobRAW owner, second;
  owner.m_pTypeInfo = &vcd;
  second.m_pTypeInfo = &other;
  ASSERT_TRUE(job->SetFSOwner(&owner));
  EXPECT_TRUE(job->m_bJolietOffByOwner);
  EXPECT_FALSE(job->m_bJolietView);
  EXPECT_FALSE(GetAppSettings().m_generateUdf);
  EXPECT_FALSE(job->SetFSOwner(&second));
  EXPECT_EQ(job->m_pFSOwner, &owner);

  CDragInfo reserved, free;
  Payload({"MPEGAV"}, reserved);
  Payload({"Extra"}, free);
  EXPECT_FALSE(job->DragQuery(&reserved, 0, 0, 0, 1));
  EXPECT_FALSE(job->DragDrop(&reserved, 0, 0, 0, 1));
  EXPECT_EQ(job->GetRoot()->FindSubdir("MPEGAV", TRUE), nullptr);
  EXPECT_TRUE(job->DragDrop(&free, 0, 0, 0, 1));
  CFsDirEntry* extra = job->GetRoot()->FindSubdir("Extra", TRUE);
  ASSERT_NE(extra, nullptr);
  EXPECT_TRUE(job->CheckReservedNames(extra, &reserved));  // below the root the name is free
  job->m_pFSOwner = nullptr;
}

}  // namespace

namespace {

// A drop that makes a plain data project larger than the medium offers a spanned set, when spanning is
// generally wanted; Yes makes the project one.
TEST_F(FSysDropTest, ProjectLargerThanTheMediumOffersToSpreadOverSeveralDiscs) {
  struct Case {
    const char* what;
    BOOL layerlap;
    int cdSize;
    int answer;
    bool asked, spanned;
  };
  const Case cases[] = {
      {"too large, Yes", TRUE, 100, IDYES, true, true},
      {"too large, No", TRUE, 100, IDNO, true, false},
      {"spanning not wanted", FALSE, 100, IDYES, false, false},
      {"fits", TRUE, 360000, IDYES, false, false},
  };
  ASSERT_TRUE(testsupport::WriteFile(base + "/big.bin", std::string(600 * 1024, 'b')));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CCDJobFSys fresh;
    fresh.Init(nullptr, nullptr, nullptr, JOBMODE_NEW);
    fresh.New();
    CAppSettings& s = GetAppSettings();
    s.m_layerlap = c.layerlap;
    s.m_cdSize = c.cdSize;
    s.m_formatOnRefresh = TRUE;
    ScopedScriptedMessages messages;
    messages.Answer(c.answer);
    CDragInfo drag;
    Payload({"big.bin"}, drag);
    EXPECT_TRUE(fresh.DragDrop(&drag, 0, 0, 0, 1));
    const std::vector<MessageRequest> shown = messages.Shown();
    EXPECT_EQ(!shown.empty() && shown[0].text.find("distribute the data across multiple media") != CString::npos,
              c.asked);
    EXPECT_EQ(bool(fresh.m_bSpanning), c.spanned);
    EXPECT_EQ(fresh.m_wTypeCode, c.spanned ? 22 : 1);
    fresh.Discard();
  }
  GetAppSettings().m_layerlap = FALSE;
}

}  // namespace
