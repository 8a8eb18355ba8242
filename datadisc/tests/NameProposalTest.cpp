// The Conflict dialog's proposals: each passes the check the adding code makes and is unique in its folder,
// so one answer settles a whole batch.
#include <set>

#include "AddSources.h"
#include "FsTreeTextIds.h"
#include "MessageService.h"
#include "NameConflicts.h"
#include "NameProposal.h"
#include "NameRules.h"
#include "TreeFixture.h"

namespace {

const char* const kAwkwardNames[] = {
    "many.dots.in.name.tar.gz", "archive.tar.gz", "a.b.c.d.e.f", "...hidden", ".", "..", "a..b", "name.",
    "   leading blanks", "   ", "tab\there.txt", "semi;colon.txt", "star*?.txt", "back\\slash", "x.verylongextension",
    "README", "LONGFILENAME.TEXT", "äöü ß.txt", "日本語のファイル名.txt", "\xF0\x9F\x98\x80 emoji.png",
    "a:b", "trailing dot.", "", "0123456789012345678901234567890123456789012345678901234567890123456789.html",
    ("0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
     "0123456789012345.dat"),  // 116 characters
};

TEST(NameProposal, EveryProposalPassesItsOwnCheck) {
  SetResourceLanguage("en");
  AppSettingKeys();
  for (BOOL appendDot : {TRUE, FALSE}) {
    GetAppSettings().m_appendDot = appendDot;
    for (int level = 0; level <= 4; ++level) {
      GetAppSettings().m_isoNames = level;
      for (const char* name : kAwkwardNames) {
        for (BOOL isFolder : {FALSE, TRUE}) {
          // What the Conflict dialog proposes for a name the rules refuse.
          CString iso, joliet;
          BOOL ignore = FALSE;
          BadNameMessage(name, FALSE, isFolder, iso, ignore);
          EXPECT_FALSE(IsNameViolation(CheckIsoName(iso.c_str(), nullptr, isFolder)))
              << "level " << level << " folder " << isFolder << " '" << name << "' -> '" << iso << "'";
          BadNameMessage(name, TRUE, isFolder, joliet, ignore);
          EXPECT_FALSE(IsNameViolation(CheckJolietName(joliet.c_str()))) << "'" << name << "' -> '" << joliet << "'";
        }
      }
    }
  }
}

class ProposalTest : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    GetAppSettings().m_checkFilenames = TRUE;
    GetAppSettings().m_checkLevels = TRUE;
    // The program's prompt, with a dialog that answers from a queue and counts.
    SetConflictPromptHandler([this](CString& name, WORD status, BOOL joliet, CFsEntry* clash, BOOL isFolder,
                                    int* applyAll, int remembered) {
      auto dialog = [this](ConflictDlgData& d) {
        shown.push_back(d);
        if (shown.size() > 50) return int(CONFLICT_ABORT);  // asking on and on: the test fails below
        d.applyAll = applyAllBox;
        return answer;
      };
      return ConflictPromptWith(dialog, name, status, joliet, clash, isFolder, applyAll, remembered);
    });
    root->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
  }
  void TearDown() override {
    SetConflictPromptHandler(nullptr);
    TreeTest::TearDown();
  }
  CFsEntry* Add(const char* name, BOOL folder = FALSE) {
    FsFindData f = Find(name, 1, folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE);
    WORD status = 0;
    return root->AddFromSource(&f, "/nowhere", FSA_DISK | FSA_ISO | FSA_JOLIET, &status, nullptr, nullptr, folder,
                               nullptr);
  }
  // No two entries of the root share a name in either tree, and every name passes its check (but the one
  // the user let stand).
  void ExpectUniqueConformingNames(const CFsEntry* letStand = nullptr) {
    std::set<CString> iso, joliet;
    for (CFsFileEntry* f : root->GetFiles()) {
      EXPECT_TRUE(iso.insert(f->GetIsoName()).second) << f->GetIsoName();
      EXPECT_TRUE(joliet.insert(f->GetJolietName()).second) << f->GetJolietName();
      if (f == letStand) continue;
      EXPECT_FALSE(IsNameViolation(CheckIsoName(f->GetIsoName().c_str(), nullptr, FALSE))) << f->GetIsoName();
    }
    for (CFsDirEntry* d = root->GetFirstSubdir(); d; d = d->GetNextSibling()) {
      EXPECT_TRUE(iso.insert(d->GetIsoName()).second) << d->GetIsoName();
      EXPECT_TRUE(joliet.insert(d->GetJolietName()).second) << d->GetJolietName();
    }
  }
  std::vector<ConflictDlgData> shown;
  int answer = CONFLICT_CHANGE;
  BOOL applyAllBox = TRUE;
};

// A thousand files whose MS-DOS names all come out as FILE_000.DAT: one Change for all settles them.
TEST_F(ProposalTest, OneChangeForAllSettlesAThousandClashingNames) {
  char name[64];
  for (int i = 0; i < 1000; ++i) {
    std::snprintf(name, sizeof name, "file_000_%04d.dat", i);
    ASSERT_NE(Add(name), nullptr) << name;
  }
  EXPECT_EQ(root->GetFiles().size(), 1000u);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_FALSE(shown[0].hideApplyAll);
  ExpectUniqueConformingNames();
}

// Names the rules refuse whose proposals would themselves be refused or clash with each other.
TEST_F(ProposalTest, ChangeNeverAsksTheSameEntryAgain) {
  applyAllBox = FALSE;
  for (const char* n : {"many.dots.in.name.tar.gz", "many.dots.in.name.tar.bz", "other.dots.in.name.tar.gz"}) {
    shown.clear();
    ASSERT_NE(Add(n), nullptr) << n;
    EXPECT_EQ(shown.size(), 1u) << n;
    for (const ConflictDlgData& d : shown) {
      EXPECT_FALSE(IsNameViolation(CheckIsoName(d.newName.c_str(), nullptr, FALSE))) << d.newName;
      EXPECT_EQ(root->FindFileExcept(d.newName.c_str(), FALSE, nullptr), root->GetFiles().back()) << d.newName;
    }
  }
  ExpectUniqueConformingNames();
}

// Ignore lets a long name stand, but never a second entry of the same name: that one is asked about.
TEST_F(ProposalTest, IgnoredLongNamesAreStillCheckedForClashes) {
  answer = CONFLICT_IGNORE;
  const CFsEntry* letStand = Add("VeryLongFile.txt");
  ASSERT_NE(letStand, nullptr);
  ASSERT_EQ(shown.size(), 1u);  // too long for MS-DOS names
  answer = CONFLICT_CHANGE;
  ASSERT_NE(Add("verylongfile.txt"), nullptr);
  ASSERT_EQ(shown.size(), 2u);  // the same ISO name: Ignore is off, the proposal is free
  EXPECT_TRUE(shown[1].ignoreDisabled);
  ASSERT_NE(Add("VERYLONGFILE", TRUE), nullptr);  // a folder of that name too
  ExpectUniqueConformingNames(letStand);
}

// At the 8+3 levels a name of several dots is asked about; the proposal keeps the last dot alone (none in a
// folder at ISO 9660 (8+3)), and Joliet keeps the name as it was.
TEST_F(ProposalTest, SeveralDotsAreAskedAboutAtTheEightPlusThreeLevels) {
  applyAllBox = FALSE;
  const struct {
    int level;
    BOOL folder;
    const char* name;
    const char* proposal;
  } cases[] = {
      {NAMES_MSDOS, FALSE, "a.b.c", "A_B.C"},         {NAMES_MSDOS, FALSE, "x.tar.gz", "X_TAR.GZ"},
      {NAMES_ISOL1, FALSE, "dots...txt", "DOTS__.TXT"}, {NAMES_MSDOS, FALSE, ".hid.den", "_HID.DEN"},
      {NAMES_MSDOS, TRUE, "fold.er.x", "FOLD_ER.X"},   {NAMES_ISOL1, TRUE, "fold.er.y", "FOLD_ER_"},
  };
  for (const auto& c : cases) {
    GetAppSettings().m_isoNames = c.level;
    shown.clear();
    const CFsEntry* added = Add(c.name, c.folder);
    ASSERT_NE(added, nullptr) << c.name;
    ASSERT_EQ(shown.size(), 1u) << c.name;
    EXPECT_FALSE(shown[0].joliet) << c.name;
    EXPECT_EQ(shown[0].message, LoadResString(kIdsConflictBadChars)) << c.name;
    EXPECT_EQ(shown[0].newName, c.proposal) << c.name;
    EXPECT_EQ(added->GetIsoName(), c.proposal) << c.name;
    EXPECT_EQ(added->GetJolietName(), c.name);
  }
  ExpectUniqueConformingNames();
}

// A batch's remembered answer outlives an entry that had to be asked twice.
TEST_F(ProposalTest, TheRememberedAnswerServesTheWholeBatch) {
  ASSERT_NE(Add("a*1.txt"), nullptr);  // Change, for all
  ASSERT_EQ(shown.size(), 1u);
  for (const char* n : {"a*2.txt", "a*3.txt", "a?4.txt", "A_1.TXT"}) ASSERT_NE(Add(n), nullptr) << n;
  EXPECT_EQ(shown.size(), 1u);
  ExpectUniqueConformingNames();
}

}  // namespace
