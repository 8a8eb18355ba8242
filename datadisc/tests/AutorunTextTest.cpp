// AUTORUN.INF read into the autorun editor's model and written back, the verb names, and the icon reader
// on good, cut and lying files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AutorunText.h"
#include "IconFile.h"
#include "OutsideTools.h"
#include "TestEnv.h"
#include "ToolRunner.h"

namespace {

CString RoundTrip(const CString& text, CAutorunModel* out = nullptr) {
  CAutorunModel m;
  ParseAutorunText(text, m);
  if (out) *out = m;
  return BuildText(m);
}

}  // namespace

TEST(AutorunText, ReadsAndWritesBackEachKindOfLine) {
  struct Case {
    const char* in;
    const char* program;
    const char* parameters;
    const char* out;
  } cases[] = {
      // A quoted program with a blank and a switch keeps its quotes.
      {"[autorun]\r\nopen=\"Setup Files\\setup.exe\" /s\r\n", "Setup Files\\setup.exe", "/s",
       "[autorun]\r\nopen=\"Setup Files\\setup.exe\" /s\r\n"},
      // Without quotes the last switch is the parameters, and the line comes back as it stood.
      {"[autorun]\r\nopen=setup.exe /a /b\r\n", "setup.exe /a", "/b", "[autorun]\r\nopen=setup.exe /a /b\r\n"},
      {"[autorun]\nopen=setup.exe\n", "setup.exe", "", "[autorun]\r\nopen=setup.exe \r\n"},
      // Odd spacing and case; a comment on a taken line goes.
      {"  [AutoRun]  \n   OPEN=  run.exe   -x ; start it\n", "run.exe  ", "-x", "[autorun]\r\nopen=run.exe   -x\r\n"},
      {"[autorun]\r\nopen=\"\"\r\n", "", "", "[autorun]\r\n\r\nopen=\"\"\r\n"},
      // Icons: without a comma the index is 0 and is written; quoted names keep a trailing index.
      {"[autorun]\r\nicon=disc.ico\r\n", "", "", "[autorun]\r\nicon=disc.ico,0\r\n"},
      {"[autorun]\r\nicon=\"My Icons\\app.exe\" , 3\r\n", "", "", "[autorun]\r\nicon=\"My Icons\\app.exe\",3\r\n"},
      {"[autorun]\r\nicon=\"odd,name.ico\"\r\n", "", "", "[autorun]\r\nicon=odd,name.ico,0\r\n"},
      // Menu text and command of one verb make one verb, in either order; a bad key stays.
      {"[autorun]\r\nshell\\readme=&Read Me\r\nshell\\readme\\command=notepad readme.txt\r\n"
       "shell\\Install\\command=setup.exe\r\nshell\\install=&Install\r\nshell\\x\\verb=odd\r\n",
       "", "",
       "[autorun]\r\nshell\\readme=&Read Me\r\nshell\\readme\\command=notepad readme.txt\r\n"
       "shell\\Install=&Install\r\nshell\\Install\\command=setup.exe\r\n\r\nshell\\x\\verb=odd\r\n"},
      // Other sections and lines before the header are kept, after the autorun section.
      {"; made by hand\r\n[autorun]\r\nlabel=My Disc ; its name\r\nopen=a.exe\r\n\r\n[Content]\r\nMusicFiles=1\r\n",
       "a.exe", "",
       "[autorun]\r\nopen=a.exe \r\n\r\nlabel=My Disc ; its name\r\n\r\n; made by hand\r\n[Content]\r\nMusicFiles=1\r\n"},
      // A CR inside a line is part of it; only the line end goes.
      {"[autorun]\r\nlabel=A\rB\r\nopen=a.exe\r\n", "a.exe", "", "[autorun]\r\nopen=a.exe \r\n\r\nlabel=A\rB\r\n"},
      // A header whose comment leaves a blank behind it is not the autorun header.
      {"[autorun] ; x\r\nopen=b.exe\r\n", "", "", "[autorun]\r\n\r\n[autorun] ; x\r\nopen=b.exe\r\n"},
  };
  for (const Case& c : cases) {
    CAutorunModel m;
    EXPECT_EQ(RoundTrip(c.in, &m), c.out) << c.in;
    EXPECT_EQ(m.program, c.program) << c.in;
    EXPECT_EQ(m.parameters, c.parameters) << c.in;
    // What was written reads back to itself, but for lines that stood before the header: they are
    // inside the section once they follow it.
    if (CString(c.in).find("made by hand") == CString::npos) {
      EXPECT_EQ(RoundTrip(c.out), c.out) << c.in;
    }
  }
}

TEST(AutorunText, WhatTheSheetWritesReadsBackTheSame) {
  struct Case {
    const char* program;
    const char* parameters;
    const char* line;  // the "open=" line written
  } cases[] = {
      {"setup prog.exe", "/dir=a;b /x", "open=\"setup prog.exe\" /dir=a;b /x"},
      {"setup prog.exe", "/a /b /c", "open=\"setup prog.exe\" /a /b /c"},
      {"setup.exe", "/a /b", "open=\"setup.exe\" /a /b"},
      {"setup prog.exe", "\"C:\\a b\" /x", "open=\"setup prog.exe\" \"C:\\a b\" /x"},
      {"setup.exe", "\"C:\\a b\"", "open=\"setup.exe\" \"C:\\a b\""},
      {"setup prog.exe", "", "open=\"setup prog.exe\" "},
  };
  for (const Case& c : cases) {
    CAutorunModel m;
    m.program = c.program;
    m.parameters = c.parameters;
    const CString text = BuildText(m);
    EXPECT_EQ(text, CString("[autorun]\r\n") + c.line + "\r\n") << c.program << " " << c.parameters;
    CAutorunModel back;
    ParseAutorunText(text, back);
    EXPECT_EQ(back.program, c.program) << text;
    EXPECT_EQ(back.parameters, c.parameters) << text;
    EXPECT_EQ(BuildText(back), text);
  }
  // A parameter that would read as a comment goes in quotes: the program gets the same arguments, and the
  // text reads back to itself from then on.
  for (const char* parameters : {"/a ;b", ";first /b", "/x ;y ;z"}) {
    CAutorunModel m;
    m.program = "setup.exe";
    m.parameters = parameters;
    const CString text = BuildText(m);
    CAutorunModel back;
    ParseAutorunText(text, back);
    EXPECT_EQ(back.program, "setup.exe") << text;
    CString unquoted = back.parameters;
    unquoted.erase(std::remove(unquoted.begin(), unquoted.end(), '"'), unquoted.end());
    EXPECT_EQ(unquoted, parameters) << text;
    EXPECT_EQ(BuildText(back), text);
  }
}

TEST(AutorunText, ModelWritesInFixedOrder) {
  CAutorunModel m;
  ParseAutorunText("[autorun]\r\nicon=old.ico,2\r\nfoo=bar\r\n", m);
  EXPECT_EQ(m.iconFile, "old.ico");
  EXPECT_EQ(m.iconIndex, 2);
  EXPECT_EQ(m.retainedInside, "foo=bar");
  // A program typed in with a blank is quoted; an empty model still gives the header.
  m.program = "Tools\\my setup.exe";
  m.verbs.push_back({"go", "go.exe", "&Go"});
  EXPECT_EQ(BuildText(m),
            "[autorun]\r\nopen=\"Tools\\my setup.exe\" \r\nicon=old.ico,2\r\nshell\\go=&Go\r\nshell\\go\\command=go.exe\r\n"
            "\r\nfoo=bar\r\n");
  EXPECT_EQ(BuildText(CAutorunModel{}), "[autorun]\r\n");
  // A new text replaces everything but the icon index.
  ParseAutorunText("[autorun]\r\n", m);
  EXPECT_TRUE(m.program.empty() && m.iconFile.empty() && m.verbs.empty() && m.retainedInside.empty());
  EXPECT_EQ(m.iconIndex, 2);
}

TEST(AutorunText, IconLineAsksForTheImagesOfItsFile) {
  CAutorunModel m;
  std::vector<CString> asked;
  m.iconSource = [&asked](const CString& path, std::vector<AutorunIcon>& out) {
    asked.push_back(path);
    if (path != "found.ico") return false;
    out.resize(2);
    return true;
  };
  m.iconImages.resize(1);
  ParseAutorunText("[autorun]\r\nicon=missing.ico\r\n", m);
  EXPECT_EQ(m.iconImages.size(), 1u);  // nothing found: the images stay
  ParseAutorunText("[autorun]\r\nicon=\"found.ico\",1\r\n", m);
  EXPECT_EQ(m.iconImages.size(), 2u);
  EXPECT_EQ(asked, (std::vector<CString>{"missing.ico", "found.ico"}));
}

TEST(AutorunText, VerbNamesAreMadeUnique) {
  std::vector<AutorunVerb> verbs;
  for (const char* name : {"verb", "verb", "VERB", "verb1", "verb1", "x9", "x9", "7", "7"})
    MakeVerbNameUnique(verbs, AutorunVerb{name, "c", "m"});
  std::vector<CString> names;
  for (const AutorunVerb& v : verbs) names.push_back(v.name);
  EXPECT_EQ(names, (std::vector<CString>{"verb", "verb0", "VERB1", "verb2", "verb3", "x9", "x10", "7", "70"}));
  // A name of many digits counts on without overflowing.
  MakeVerbNameUnique(verbs, AutorunVerb{"v99999999999999999999", "", ""});
  MakeVerbNameUnique(verbs, AutorunVerb{"v99999999999999999999", "", ""});
  EXPECT_EQ(verbs.size(), 11u);
  EXPECT_NE(verbs[9].name, verbs[10].name);
}

// --- icons ---

namespace {

void Put16(std::vector<BYTE>& v, size_t at, unsigned x) {
  if (v.size() < at + 2) v.resize(at + 2);
  v[at] = BYTE(x);
  v[at + 1] = BYTE(x >> 8);
}
void Put32(std::vector<BYTE>& v, size_t at, DWORD x) {
  Put16(v, at, x & 0xFFFF);
  Put16(v, at + 2, x >> 16);
}

// A 32 × 32 two-colour image: bitmap header, palette, colour and mask rows.
std::vector<BYTE> Image() {
  std::vector<BYTE> img(40 + 8 + 128 + 128, 0);
  Put32(img, 0, 40);
  Put32(img, 4, 32);
  Put32(img, 8, 64);
  Put16(img, 12, 1);
  Put16(img, 14, 1);
  for (size_t i = 48; i < 48 + 128; i += 2) img[i] = 0xF0;
  return img;
}

std::vector<BYTE> IcoFile(const std::vector<std::vector<BYTE>>& images) {
  std::vector<BYTE> f;
  Put16(f, 0, 0);
  Put16(f, 2, 1);
  Put16(f, 4, unsigned(images.size()));
  size_t offset = 6 + 16 * images.size();
  for (size_t i = 0; i < images.size(); ++i) {
    const size_t e = 6 + 16 * i;
    f.resize(e + 16);
    f[e] = BYTE(16 << i);  // 16, 32, 64 …
    f[e + 1] = f[e];
    Put16(f, e + 4, 1);
    Put16(f, e + 6, 1);
    Put32(f, e + 8, DWORD(images[i].size()));
    Put32(f, e + 12, DWORD(offset));
    offset += images[i].size();
  }
  for (const auto& img : images) f.insert(f.end(), img.begin(), img.end());
  return f;
}

// A resource directory of entries (id, offset) at a place in the section.
void PutDir(std::vector<BYTE>& s, size_t at, const std::vector<std::pair<DWORD, DWORD>>& entries) {
  Put16(s, at + 14, unsigned(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    Put32(s, at + 16 + 8 * i, entries[i].first);
    Put32(s, at + 20 + 8 * i, entries[i].second);
  }
}

// A 32-bit executable of one resource section (virtual address 0x1000, file offset 0x200).
std::vector<BYTE> PeWith(const std::vector<BYTE>& s) {
  std::vector<BYTE> f(0x200, 0);
  f[0] = 'M';
  f[1] = 'Z';
  Put32(f, 0x3C, 0x40);
  Put32(f, 0x40, 0x4550);
  Put16(f, 0x44, 0x14C);
  Put16(f, 0x46, 1);
  Put16(f, 0x54, 224);
  Put16(f, 0x58, 0x10B);
  Put32(f, 0x58 + 92, 16);
  Put32(f, 0x58 + 96 + 16, 0x1000);
  Put32(f, 0x58 + 96 + 20, DWORD(s.size()));
  const size_t section = 0x58 + 224;
  std::copy_n(".rsrc", 5, f.begin() + long(section));
  Put32(f, section + 8, DWORD(s.size()));
  Put32(f, section + 12, 0x1000);
  Put32(f, section + 16, DWORD(s.size()));
  Put32(f, section + 20, 0x200);
  f.insert(f.end(), s.begin(), s.end());
  return f;
}

// An icon group's data: count entries of a 32 × 32 image of that many bytes, each naming icon id.
void PutGroup(std::vector<BYTE>& s, size_t at, size_t count, size_t imageBytes, unsigned id) {
  Put16(s, at + 2, 1);
  Put16(s, at + 4, unsigned(count));
  for (size_t i = 0; i < count; ++i) {
    const size_t e = at + 6 + 14 * i;
    Put16(s, e, 32 | 32 << 8);
    Put16(s, e + 4, 1);
    Put16(s, e + 6, 1);
    Put32(s, e + 8, DWORD(imageBytes));
    Put16(s, e + 12, id);
  }
}

// A 32-bit executable whose resources hold groups icon groups of one image each.
std::vector<BYTE> PeFile(int groups) {
  const std::vector<BYTE> image = Image();
  // The section: root, two type folders, a name folder per icon and group, their language folders, data.
  std::vector<BYTE> s;
  auto dir = [&s](size_t at, std::vector<std::pair<DWORD, DWORD>> entries) { PutDir(s, at, entries); };
  const size_t n = size_t(groups);
  const size_t iconNames = 32, groupNames = iconNames + 16 + 8 * n, languages = groupNames + 16 + 8 * n;
  const size_t leaves = languages + 2 * n * 24, data = leaves + 2 * n * 16;
  dir(0, {{3, 0x80000000u | DWORD(iconNames)}, {14, 0x80000000u | DWORD(groupNames)}});
  std::vector<std::pair<DWORD, DWORD>> icons, groupEntries;
  for (size_t i = 0; i < n; ++i) {
    icons.push_back({DWORD(i + 1), 0x80000000u | DWORD(languages + 24 * i)});
    groupEntries.push_back({DWORD(i + 1), 0x80000000u | DWORD(languages + 24 * (n + i))});
  }
  dir(iconNames, icons);
  dir(groupNames, groupEntries);
  size_t at = data;
  for (size_t i = 0; i < 2 * n; ++i) {
    dir(languages + 24 * i, {{0x409, DWORD(leaves + 16 * i)}});
    const bool group = i >= n;
    const size_t size = group ? 20 : image.size();
    Put32(s, leaves + 16 * i, DWORD(0x1000 + at));
    Put32(s, leaves + 16 * i + 4, DWORD(size));
    s.resize(at + size);
    if (group) PutGroup(s, at, 1, image.size(), unsigned(i - n + 1));
    else std::copy(image.begin(), image.end(), s.begin() + long(at));
    at += size;
  }
  return PeWith(s);
}

// An executable that repeats itself: icons ids 1 to icons name one image of imageBytes; groups entries
// share one group that lists entries times the last icon id.
std::vector<BYTE> SharedGroupsPe(size_t groups, size_t entries, size_t icons, size_t imageBytes) {
  std::vector<BYTE> image = Image();
  image.resize(imageBytes);
  std::vector<BYTE> s;
  const size_t iconNames = 32, groupNames = iconNames + 16 + 8 * icons, iconLanguage = groupNames + 16 + 8 * groups;
  const size_t groupLanguage = iconLanguage + 24, iconLeaf = groupLanguage + 24, groupLeaf = iconLeaf + 16;
  const size_t imageAt = groupLeaf + 16, groupAt = imageAt + imageBytes;
  PutDir(s, 0, {{3, 0x80000000u | DWORD(iconNames)}, {14, 0x80000000u | DWORD(groupNames)}});
  std::vector<std::pair<DWORD, DWORD>> iconEntries, groupEntries;
  for (size_t i = 0; i < icons; ++i) iconEntries.push_back({DWORD(i + 1), 0x80000000u | DWORD(iconLanguage)});
  for (size_t i = 0; i < groups; ++i) groupEntries.push_back({DWORD(i + 1), 0x80000000u | DWORD(groupLanguage)});
  PutDir(s, iconNames, iconEntries);
  PutDir(s, groupNames, groupEntries);
  PutDir(s, iconLanguage, {{0x409, DWORD(iconLeaf)}});
  PutDir(s, groupLanguage, {{0x409, DWORD(groupLeaf)}});
  Put32(s, iconLeaf, DWORD(0x1000 + imageAt));
  Put32(s, iconLeaf + 4, DWORD(imageBytes));
  Put32(s, groupLeaf, DWORD(0x1000 + groupAt));
  Put32(s, groupLeaf + 4, DWORD(6 + 14 * entries));
  s.resize(groupAt);
  std::copy(image.begin(), image.end(), s.begin() + long(imageAt));
  PutGroup(s, groupAt, entries, imageBytes, unsigned(icons));
  return PeWith(s);
}

size_t IconsOf(const std::vector<BYTE>& bytes) {
  std::vector<AutorunIcon> icons;
  ReadIconData(bytes.data(), bytes.size(), icons);
  return icons.size();
}

}  // namespace

TEST(IconFile, ReadsIconFilesAndExecutables) {
  std::vector<AutorunIcon> icons;
  const std::vector<BYTE> ico = IcoFile({Image(), Image(), Image()});
  ASSERT_TRUE(ReadIconData(ico.data(), ico.size(), icons));
  ASSERT_EQ(icons.size(), 1u);  // one icon; its image nearest 32 × 32
  EXPECT_EQ(icons[0].width, 32);
  EXPECT_EQ(icons[0].ico.size(), 22 + Image().size());
  EXPECT_EQ(IconsOf(PeFile(3)), 3u);  // one icon per icon group: index n is group n
}

TEST(IconFile, CutOrLyingFilesGiveNoIcons) {
  std::vector<BYTE> ico = IcoFile({Image()});
  std::vector<BYTE> pe = PeFile(2);
  std::vector<std::vector<BYTE>> bad;
  for (size_t cut : {size_t(3), size_t(10), ico.size() - 1}) bad.emplace_back(ico.begin(), ico.begin() + long(cut));
  for (size_t cut : {size_t(0x50), size_t(0x150), size_t(0x230), pe.size() - 1})
    bad.emplace_back(pe.begin(), pe.begin() + long(cut));
  auto lie = [&bad](std::vector<BYTE> f, size_t at, DWORD value) {
    Put32(f, at, value);
    bad.push_back(f);
  };
  lie(ico, 6 + 8, 0xFFFFFFF0u);           // image size
  lie(ico, 6 + 12, 0xFFFFFFFFu);          // image offset
  lie(ico, 4, 0xFFFF);                    // icon count (and the first image's width)
  lie(pe, 0x3C, 0xFFFFFFF0u);             // where the PE header is
  lie(pe, 0x58 + 224 + 16, 0x7FFFFFFFu);  // section's raw size
  lie(pe, 0x58 + 224 + 20, 0xFFFFF000u);  // section's file offset
  lie(pe, 0x200 + 16 + 4, 0x8FFFFFFFu);   // a folder offset far outside
  lie(pe, 0x200 + 12, 0xFFFF0000u);       // entry counts of the root
  for (size_t i = 0; i < bad.size(); ++i) {
    std::vector<AutorunIcon> icons;
    // Cut copies live in their own buffers, so a read past them is a fault the sanitizer sees.
    std::vector<BYTE> exact(bad[i]);
    EXPECT_FALSE(ReadIconData(exact.data(), exact.size(), icons)) << i;
  }
  // An image of a group that points past its section is left out; the others stay.
  std::vector<BYTE> partly = pe;
  const DWORD firstLeaf = 0x200 + 32 + 2 * (16 + 8 * 2) + 2 * 2 * 24;
  Put32(partly, firstLeaf + 4, 0x10000);
  EXPECT_EQ(IconsOf(partly), 1u);
  std::vector<AutorunIcon> none;
  EXPECT_FALSE(ReadIconFile("/nonexistent/icon.ico", none));
}

// Groups that share their data and images cannot make the reader keep more image bytes than the file
// holds, nor read more group entries than it holds.
TEST(IconFile, RepeatedGroupsAreBoundedByTheFileSize) {
  struct Case {
    const char* what;
    size_t groups, entries, icons, imageBytes;
  } cases[] = {
      {"many groups of one large image", 3000, 1, 1, 64 << 10},
      {"many groups of a long list in a long folder", 1000, 4000, 6000, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<BYTE> pe = SharedGroupsPe(c.groups, c.entries, c.icons, c.imageBytes);
    std::vector<AutorunIcon> icons;
    ASSERT_TRUE(ReadIconData(pe.data(), pe.size(), icons));
    size_t kept = 0;
    for (const AutorunIcon& icon : icons) kept += icon.ico.size();
    EXPECT_LE(kept, pe.size() + (4u << 20));
    EXPECT_LE(icons.size() * c.entries * 14, pe.size() + 14);
    EXPECT_EQ(icons[0].ico.size(), 22 + c.imageBytes);
  }
  // Groups of their own each keep their icon.
  EXPECT_EQ(IconsOf(PeFile(40)), 40u);
}

// Outside tools: an executable's icon group as the resource extractor writes it is our icon byte for byte,
// and the image we take from a multi-size icon file is one the image tools read at 32 × 32.
TEST(IconFile, AgreesWithOutsideTools) {
  testsupport::ToolChecks tools;
  const std::string dir = testsupport::MakeTempDir("icons");
  if (tools.Have("wrestool")) {
    const std::vector<BYTE> pe = PeFile(2);
    ASSERT_TRUE(testsupport::WriteFile(dir + "/disc.exe", std::string(pe.begin(), pe.end())));
    std::vector<AutorunIcon> icons;
    ASSERT_TRUE(ReadIconFile((dir + "/disc.exe").c_str(), icons));
    ASSERT_EQ(icons.size(), 2u);
    const testsupport::ToolOutput group =
        testsupport::RunTool({"wrestool", "-x", "--type=14", "--name=2", dir + "/disc.exe"}, false);
    EXPECT_EQ(group.status, 0);
    // Its directory says where the image ends; what the extractor writes after that is not part of it.
    EXPECT_EQ(group.out.substr(0, icons[1].ico.size()), std::string(icons[1].ico.begin(), icons[1].ico.end()));
  }
  if (tools.Have("convert") && tools.Have("identify")) {
    ASSERT_EQ(testsupport::RunTool({"convert", "-size", "48x48", "xc:red", "-define", "icon:auto-resize=48,32,16",
                                    dir + "/multi.ico"})
                  .status,
              0);
    std::vector<AutorunIcon> icons;
    ASSERT_TRUE(ReadIconFile((dir + "/multi.ico").c_str(), icons));
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].width, 32);
    ASSERT_TRUE(testsupport::WriteFile(dir + "/one.ico", std::string(icons[0].ico.begin(), icons[0].ico.end())));
    const testsupport::ToolOutput info = testsupport::RunTool({"identify", "-format", "%m %wx%h\n", dir + "/one.ico"});
    EXPECT_EQ(info.out, "ICO 32x32\n");
  }
}
