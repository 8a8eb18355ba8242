#include <cstring>
#include <string>
#include <vector>

#include "FsNameIndex.h"
#include "TreeFixture.h"

namespace {

// Names the look-ups call equal hash alike, whichever way each word of them is folded (all at once for plain
// ASCII, unit by unit otherwise), and names they tell apart hash apart.
TEST(FoldedNameHash, AgreesWithTheLookupsComparison) {
  struct IsoCase {
    std::string a, b;
    bool same;
  };
  const IsoCase isoCases[] = {
      {"README.TXT", "readme.txt", true},
      {"ABCDEFGH", "abcdefgh", true},            // one whole word
      {"ABCDEFGHI", "abcdefghi", true},          // a word and one byte
      {"FILE_0001.TXT", "FILE_0002.TXT", false},
      {"AB", "AB.", false},
      {"\x8E.TXT", "\x84.TXT", false},           // code page 850 letters beyond ASCII keep their case
      {"@[`{", "@[`{", true},                    // the neighbours of A-Z and a-z stay as they are
      {"@[", "`{", false},
      {std::string("AB\0CDEFGHIJ", 11), "ab", true},  // a name ends at its first 0 byte
      {std::string("ABCDEFGH\0X", 10), "abcdefgh", true},
      {std::string(100, 'X'), std::string(100, 'x'), true},
      {std::string(100, 'X'), std::string(99, 'x'), false},
  };
  for (const IsoCase& c : isoCases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(FoldedIsoNameHash(c.a.data(), c.a.size()) == FoldedIsoNameHash(c.b.data(), c.b.size()), c.same);
  }
  struct JolietCase {
    std::u16string a, b;
    bool same;
  };
  const JolietCase jolietCases[] = {
      {u"Read Me.txt", u"READ ME.TXT", true},
      {u"\u00C4rger.txt", u"\u00E4RGER.TXT", true},  // letters beyond ASCII are lowered too
      {u"\u0178es", u"\u00FFES", true},               // the lowering of the Latin letters
      {u"ABCD\u0100EFGH", u"abcd\u0101efgh", true},   // a plain word, then one folded unit by unit
      {u"\u0100\u0101", u"\u0101\u0100", true},
      {u"\u00C4rger.txt", u"Arger.txt", false},
      {u"abcd", u"abce", false},
      {std::u16string(u"ab\0cd", 5), u"AB", true},
      {std::u16string(70, u'n'), std::u16string(70, u'N'), true},
      {std::u16string(70, u'n'), std::u16string(64, u'n'), false},
  };
  for (const JolietCase& c : jolietCases) {
    SCOPED_TRACE(WideToAnsi(c.a) + " / " + WideToAnsi(c.b));
    EXPECT_EQ(FoldedJolietNameHash(c.a.data(), c.a.size()) == FoldedJolietNameHash(c.b.data(), c.b.size()),
              c.same);
  }
}

// An ISO 9660 directory record of a previous session (name bytes as given).
std::vector<BYTE> PrevRecord(const std::vector<BYTE>& name) {
  std::vector<BYTE> r;
  r.reserve(34 + name.size());
  r.resize(33);
  r[32] = BYTE(name.size());
  r.insert(r.end(), name.begin(), name.end());
  if (name.size() % 2 == 0) r.push_back(0);
  r[0] = BYTE(r.size());
  return r;
}
std::vector<BYTE> IndexUcs2Be(const std::u16string& s) {
  std::vector<BYTE> out;
  for (char16_t c : s) out.insert(out.end(), {BYTE(c >> 8), BYTE(c)});
  return out;
}

using NameIndexTest = TreeTest;

// The folder's look-ups answer what a walk of its lists answers, comparing each name as FsNameEquals does,
// in a short folder and in one past the length where the exact set takes over, and again after renames and
// removals made the index drop the names that went.
TEST_F(NameIndexTest, LookupsAnswerAsAWalkOfTheLists) {
  const std::string longName = std::string(80, 'L') + ".txt";
  const std::u16string oldLong = std::u16string(90, u'o') + u".txt;1";
  for (int fillers : {0, 150}) {
    SCOPED_TRACE("fillers " + std::to_string(fillers));
    CFsDirEntry* folder = new CFsDirEntry(root, "FOLDER", "folder");
    std::vector<CFsFileEntry*> filler;
    for (int i = 0; i < fillers; ++i) filler.push_back(File(folder, ("fill" + std::to_string(i) + ".dat").c_str()));
    File(folder, "readme.txt");
    File(folder, "README.TXT");  // twins by case
    File(folder, "\xC3\xA4rger.txt");
    File(folder, "\xC3\x84RGER.TXT");  // Joliet twins beyond ASCII
    File(folder, "\xC5\xB8" "es.txt");  // U+0178, whose lower case is U+00FF
    File(folder, longName.c_str());  // cut to 64 units in Joliet
    auto iso = PrevRecord({'O', 'L', 'D', '.', 'T', 'X', 'T', ';', '1'});
    auto* oldIso = new CFsFileEntry(iso.data(), iso.size(), folder, FALSE, FSR_ISO);
    folder->AddFile(oldIso, FALSE);
    auto joliet = PrevRecord(IndexUcs2Be(oldLong));
    auto* oldJoliet = new CFsFileEntry(joliet.data(), joliet.size(), folder, TRUE, FSR_JOLIET | FSR_UTF16);
    folder->AddFile(oldJoliet, FALSE);  // a disc's Joliet name past 64 units, kept whole
    Dir(folder, "docs");
    Dir(folder, "DOCS");
    Dir(folder, "readme.txt");  // a folder of a file's name

    const std::vector<std::string> queries = {
        "README.TXT", "Readme.Txt", "readme.tx", "\xC3\x84rger.txt", "\xC3\xA4RGER.TXT", "\xC3\xBF" "ES.TXT", longName, longName.substr(0, 64), "OLD.TXT", "old.txt", WideToAnsi(oldLong.substr(0, 94)),
        "docs", "Docs", "fill7.dat", "FILL149.DAT", "fill150.dat", "nothing", ""};
    const auto check = [&](const char* when) {
      SCOPED_TRACE(when);
      for (const std::string& q : queries) {
        for (BOOL j : {FALSE, TRUE}) {
          SCOPED_TRACE(q + (j ? " (Joliet)" : " (ISO 9660)"));
          std::vector<CFsEntry*> files, dirs;
          for (CFsFileEntry* f : folder->GetFiles())
            if (FsNameEquals(f, q.c_str(), j)) files.push_back(f);
          for (CFsDirEntry* d = folder->GetFirstSubdir(); d; d = d->GetNextSibling())
            if (FsNameEquals(d, q.c_str(), j)) dirs.push_back(d);
          const FsTreeName name(q.c_str(), j);
          std::vector<CFsEntry*> named;
          folder->EntriesNamed(name, FALSE, named);
          EXPECT_EQ(named, files);
          named.clear();
          folder->EntriesNamed(name, TRUE, named);
          EXPECT_EQ(named, dirs);
          EXPECT_EQ(folder->FindFileExcept(q.c_str(), j, nullptr), files.empty() ? nullptr : files.front());
          EXPECT_EQ(folder->FindFile(q.c_str(), j, -1, FALSE), files.empty() ? nullptr : files.front());
          EXPECT_EQ(folder->FindSubdir(q.c_str(), j), dirs.empty() ? nullptr : dirs.front());
          EXPECT_EQ(folder->HoldsNameExcept(name, nullptr) != FALSE, !files.empty() || !dirs.empty());
        }
      }
      size_t old = 0;
      for (CFsFileEntry* f : folder->GetFiles()) old += f->TestFlags(FSE_PREVSESSION) ? 1 : 0;
      EXPECT_EQ(folder->CountPreviousSessionEntries(FALSE), old);
    };
    check("as made");
    // Most fillers go, some are renamed onto names that are there, the files of a previous session go and one
    // comes back: the index follows.
    for (size_t i = 0; i < filler.size(); ++i) {
      if (i % 5 == 0) {
        filler[i]->SetName(i % 2 ? "readme.TXT" : "Docs", TRUE);
        filler[i]->SetName("FILL7.DAT", FALSE);
      } else if (i != 7 && i != 149) {
        folder->RemoveFile(filler[i]);
        delete filler[i];
      }
    }
    folder->RemoveFile(oldIso);
    folder->RemoveFile(oldJoliet);
    delete oldJoliet;
    folder->FindSubdir("DOCS", FALSE)->SetName("readme.tx", TRUE);
    check("after renames and removals");
    folder->AddFile(oldIso, TRUE);
    check("an old file back");
    folder->DeleteFiles();
    check("without files");
    delete folder;
  }
}

}  // namespace
