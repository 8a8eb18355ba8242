#include "FilterRule.h"
#include "LocaleDateTime.h"
#include "TreeFixture.h"

namespace {

TEST_F(TreeTest, VerdictsOfIncludeAndExcludeRules) {
  CFsDirEntry* sub = Dir(root, "sub");
  CFsFileEntry* tmpRoot = File(root, "A.TMP");
  CFsFileEntry* tmpSub = File(sub, "a.tmp");
  EXPECT_TRUE(PassesFilters(sub, tmpSub));  // no rules anywhere

  root->SetFilterRules(new CFilterRule(FILTER_NAME, FALSE, FALSE, FILTER_MATCHES, "*.tmp"));  // global
  EXPECT_FALSE(PassesFilters(root, tmpRoot));
  EXPECT_FALSE(PassesFilters(sub, tmpSub));
  root->GetFilterRules()->m_local = TRUE;
  EXPECT_FALSE(PassesFilters(root, tmpRoot));
  EXPECT_TRUE(PassesFilters(sub, tmpSub));

  CFsFileEntry* doc = File(sub, "B.DOC");
  CFsFileEntry* txt = File(sub, "notes.txt");
  auto* include = new CFilterRule(FILTER_NAME, TRUE, TRUE, FILTER_MATCHES, "*.TXT");
  sub->SetFilterRules(include);
  EXPECT_FALSE(PassesFilters(sub, doc));
  EXPECT_TRUE(PassesFilters(sub, txt));
  auto* exclude = new CFilterRule(FILTER_NAME, TRUE, FALSE, FILTER_BEGINS, "NOTES");
  include->m_next = exclude;
  EXPECT_FALSE(PassesFilters(sub, txt));  // matches the include and an exclude rule
  // Plug-in, generated and special files always pass.
  txt->SetFlags(FSE_GENERATED);
  EXPECT_TRUE(PassesFilters(sub, txt));
  EXPECT_FALSE(PassesFilters(sub, nullptr));
}

TEST_F(TreeTest, RuleKinds) {
  CFsFileEntry* f = File(root, "Report-2024.txt", 5000000000ULL, 3, 1025444709);  // 2002-06-30 local
  const struct {
    CFilterRule rule;
    int expected;
  } cases[] = {
      {CFilterRule(FILTER_NAME, TRUE, TRUE, FILTER_CONTAINS, "port"), 1},
      {CFilterRule(FILTER_NAME, TRUE, TRUE, FILTER_ENDS, ".TXT"), 1},
      {CFilterRule(FILTER_NAME, TRUE, TRUE, FILTER_BEGINS, "xreport"), 0},
      {CFilterRule(FILTER_NAME, TRUE, FALSE, FILTER_MATCHES, "REPORT*.*"), 2},
      {CFilterRule(FILTER_ATTRIBUTE, TRUE, TRUE, 0, ULONGLONG(0)), 1},  // Archive
      {CFilterRule(FILTER_ATTRIBUTE, TRUE, TRUE, 2, ULONGLONG(0)), 0},  // Hidden
      {CFilterRule(FILTER_SIZE, TRUE, TRUE, FILTER_GREATER, ULONGLONG(4294967295ULL)), 1},
      {CFilterRule(FILTER_SIZE, TRUE, TRUE, FILTER_LESS, ULONGLONG(705032704)), 0},  // the size cut to 32 bits
      {CFilterRule(FILTER_SIZE, TRUE, TRUE, FILTER_EQUAL, ULONGLONG(5000000000ULL)), 1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.rule.Match(f), c.expected) << c.rule.m_kind << " " << c.rule.m_operator;
  EXPECT_EQ(cases[0].rule.Match(nullptr), 0);

  FsDateTime day;
  day.year = 2002;
  day.month = 6;
  day.day = 30;
  day.valid = true;
  EXPECT_EQ(CFilterRule(FILTER_DATE, TRUE, TRUE, FILTER_EQUAL, day).Match(f), 1);
  EXPECT_EQ(CFilterRule(FILTER_DATE, TRUE, TRUE, FILTER_LESS, day).Match(f), 0);
  day.day = 29;
  EXPECT_EQ(CFilterRule(FILTER_DATE, TRUE, TRUE, FILTER_GREATER, day).Match(f), 1);

  // A SIZE verdict does not depend on whether the file is linked; attributes are the source's.
  f->Unlink(FSU_ISO | FSU_JOLIET);
  EXPECT_EQ(cases[8].rule.Match(f), 1);
  f->SetHidden(TRUE, FALSE);
  EXPECT_EQ(cases[5].rule.Match(f), 0);
}

TEST_F(TreeTest, ApplyFiltersLinksAndUnlinks) {
  CFsDirEntry* sub = Dir(root, "sub");
  CFsFileEntry* keep = File(sub, "keep.txt");
  CFsFileEntry* drop = File(sub, "drop.tmp");
  CFsFileEntry* jonly = File(sub, "j.tmp", 0, FSL_JOLIET);
  root->SetFilterRules(new CFilterRule(FILTER_NAME, FALSE, FALSE, FILTER_MATCHES, "*.TMP"));
  root->ApplyFilters(TRUE);
  EXPECT_TRUE(keep->TestFlags(FSE_ISOLINKED | FSE_JOLIETLINKED));
  EXPECT_TRUE(drop->IsUnlinked());
  EXPECT_TRUE(jonly->IsUnlinked());
  CFsFileEntry* it = nullptr;
  ASSERT_TRUE(sub->GetFirstFile(it, TRUE));
  EXPECT_EQ(it, keep);
  EXPECT_FALSE(sub->GetNextFile(it, TRUE));

  root->DeleteFilterRules();
  root->ApplyFilters(TRUE);
  EXPECT_TRUE(drop->TestFlags(FSE_ISOLINKED) && drop->TestFlags(FSE_JOLIETLINKED));
  EXPECT_EQ(drop->GetJolietNode()->twin, drop->GetIsoNode());
  EXPECT_FALSE(jonly->TestFlags(FSE_ISOLINKED));  // still left out of the ISO tree
  EXPECT_TRUE(jonly->TestFlags(FSE_JOLIETLINKED));

  // Copies go to the head: reversed order, same verdicts.
  sub->SetFilterRules(new CFilterRule(FILTER_NAME, TRUE, TRUE, 0, "A"));
  sub->GetFilterRules()->m_next = new CFilterRule(FILTER_NAME, TRUE, TRUE, 0, "B");
  CFsDirEntry* other = Dir(root, "other");
  other->CopyFilterRules(sub);
  ASSERT_TRUE(other->GetFilterRules());
  EXPECT_EQ(other->GetFilterRules()->m_pattern, "B");
  EXPECT_EQ(other->GetFilterRules()->m_next->m_pattern, "A");
}

TEST_F(TreeTest, ScriptAndDisplayForms) {
  CString out;
  CFilterRule name(FILTER_NAME, FALSE, FALSE, FILTER_MATCHES, "*.tmp");
  name.GetText(out, TRUE);
  EXPECT_EQ(out, "FILTER GLOBAL EXCLUDE NAME = \"*.TMP\"\n");
  name.GetText(out, FALSE);
  EXPECT_EQ(out, "G: No files with a name that matches \"*.TMP\"");
  CFilterRule quoted(FILTER_NAME, TRUE, TRUE, FILTER_CONTAINS, "a\"b");
  quoted.GetText(out, TRUE);
  EXPECT_EQ(out, "FILTER LOCAL INCLUDE NAME ~ \"A\"\"B\"\n");

  CFilterRule attr(FILTER_ATTRIBUTE, TRUE, TRUE, 2, ULONGLONG(0));
  EXPECT_EQ(attr.m_attribute, 0x02u);
  attr.GetText(out, TRUE);
  EXPECT_EQ(out, "FILTER LOCAL INCLUDE ATTRIBUTE Hidden\n");
  attr.GetText(out, FALSE);
  EXPECT_EQ(out, "L: All files with attribute  \"Hidden\"");

  CFilterRule size(FILTER_SIZE, TRUE, FALSE, FILTER_GREATER, ULONGLONG(5000000000ULL));
  size.GetText(out, TRUE);
  EXPECT_EQ(out, "FILTER LOCAL EXCLUDE SIZE > 5000000000 \n");
  size.GetText(out, FALSE);
  EXPECT_EQ(out, "L: No files with a size larger 5000000000 Bytes");

  FsDateTime day;
  day.year = 2002;
  day.month = 6;
  day.day = 30;
  day.valid = true;
  CFilterRule date(FILTER_DATE, TRUE, TRUE, FILTER_LESS, day);
  date.GetText(out, TRUE);
  EXPECT_EQ(out, "FILTER LOCAL INCLUDE DATE < " + FormatFilterDate(day) + "\n");
  date.GetText(out, FALSE);
  EXPECT_EQ(out, "L: All files with a date before " + FormatFilterDate(day));
}

TEST_F(TreeTest, ReadingLocalizedAndEnglishForms) {
  SetResourceLanguage("de");
  EXPECT_EQ(ParseFilterAttribute("versteckt"), 2);
  EXPECT_EQ(ParseFilterAttribute("Hidden"), 2);
  EXPECT_EQ(ParseFilterAttribute("read-only"), 1);
  EXPECT_EQ(ParseFilterAttribute("Nonsense"), -1);
  SetResourceLanguage("en");

  FsDateTime d;
  ASSERT_TRUE(ParseFilterDate("2002-06-30", d));
  EXPECT_EQ(d.year, 2002);
  EXPECT_EQ(d.month, 6);
  EXPECT_EQ(d.day, 30);
  FsDateTime back;
  ASSERT_TRUE(ParseFilterDate(FormatFilterDate(d), back));  // the user's own format
  EXPECT_TRUE(back.SameDay(d));
  EXPECT_FALSE(ParseFilterDate("2002-02-30", d));
  EXPECT_FALSE(ParseFilterDate("soon", d));
}

}  // namespace
