// CIsoScript: the statements, options and blocks of the ISO project script.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AddSources.h"
#include "AutorunTempFile.h"
#include "BootImageInfo.h"
#include "DatadiscTextIds.h"
#include "DirRefMap.h"
#include "FilterRule.h"
#include "IsoScript.h"
#include "ScriptEscapedLine.h"
#include "IsoScriptLog.h"
#include "IsoScriptTextIds.h"
#include "NameRules.h"
#include "PathStrings.h"
#include "ResStrings.h"
#include "TextFormat.h"
#include "hfsvol.h"
#include "rawdisk.h"

namespace {

// Statements count up from 1, options from 0x100 and filter words from 0x200, so the three groups
// do not overlap. A handler shared by several words tells them apart by the token in current_.
// TOK_END closes a table: the search in ParseLine has no other bound, so a table without it would
// be read past its end.
enum : DWORD {
  TOK_END = ISS_READY,
  TOK_ROOT = 1, TOK_START, TOK_DIR, TOK_FILE, TOK_HFSFILE, TOK_HFSVOL, TOK_XFILE, TOK_FILTER, TOK_ABSFILE,
  TOK_JOLIETVD, TOK_VOLUME, TOK_SYSTEMID, TOK_VOLUMESET, TOK_APPLICATION, TOK_COPYRIGHT, TOK_PUBLISHER,
  TOK_DESCRIPTION, TOK_BIBLIOGRAPHY, TOK_NAMES, TOK_IMPORT, TOK_PATHTABLE, TOK_TORITO, TOK_AUTORUN,
  TOK_NOJ = 0x100, TOK_NOI, TOK_ISO, TOK_T, TOK_TJ, TOK_HDI, TOK_HDJ, TOK_NOHDI, TOK_NOHDJ, TOK_P, TOK_PI,
  TOK_PJ, TOK_PR, TOK_PRI, TOK_PRJ, TOK_OD, TOK_ON,
  TOK_INCLUDE = 0x200, TOK_EXCLUDE, TOK_GLOBAL, TOK_LOCAL, TOK_NAME, TOK_DATE, TOK_ATTRIBUTE, TOK_SIZE,
};

using ScriptFields = CIsoScript;

// The blank belongs to each keyword: it keeps "FILE " from matching "FILENAME", and a word at the
// end of a line still matches because the cleaning appends a blank. The handler of the matched
// statement stays in handler_, which is how the lines of a block find their way back to it.
const IsoScriptKeyword kStatements[] = {
    {"ROOT ", TOK_ROOT, &ScriptFields::OnRoot},
    {"START ", TOK_START, &ScriptFields::OnStart},
    {"DIR ", TOK_DIR, &ScriptFields::OnDir},
    {"FILE ", TOK_FILE, &ScriptFields::OnFile},
    {"HFSFILE ", TOK_HFSFILE, &ScriptFields::OnHfsFile},
    {"HFSVOL ", TOK_HFSVOL, &ScriptFields::OnHfsVol},
    {"XFILE ", TOK_XFILE, &ScriptFields::OnXFile},
    {"FILTER ", TOK_FILTER, &ScriptFields::OnFilter},
    {"ABSFILE ", TOK_ABSFILE, &ScriptFields::OnAbsFile},
    {"JOLIET VD ", TOK_JOLIETVD, &ScriptFields::OnJolietVd},
    {"VOLUME ", TOK_VOLUME, &ScriptFields::OnDescriptor},
    {"SYSTEMID ", TOK_SYSTEMID, &ScriptFields::OnDescriptor},
    {"VOLUMESET ", TOK_VOLUMESET, &ScriptFields::OnDescriptor},
    {"APPLICATION ", TOK_APPLICATION, &ScriptFields::OnDescriptor},
    {"COPYRIGHT ", TOK_COPYRIGHT, &ScriptFields::OnDescriptor},
    {"PUBLISHER ", TOK_PUBLISHER, &ScriptFields::OnDescriptor},
    {"DESCRIPTION ", TOK_DESCRIPTION, &ScriptFields::OnDescriptor},
    {"BIBLIOGRAPHY ", TOK_BIBLIOGRAPHY, &ScriptFields::OnDescriptor},
    {"NAMES ", TOK_NAMES, &ScriptFields::OnNames},
    {"IMPORT ", TOK_IMPORT, &ScriptFields::OnImport},
    {"PATHTABLE ", TOK_PATHTABLE, &ScriptFields::OnPathTable},
    {"TORITO ", TOK_TORITO, &ScriptFields::OnTorito},
    {"AUTORUN ", TOK_AUTORUN, &ScriptFields::OnAutorun},
    {"", TOK_END, nullptr},
};

// Shared by the FILE and ABSFILE table and the HFSFILE table, so an option added here works for
// the three statements. It has no comma at its end; the tables put one after it.
#define FILE_OPTIONS                                                                                         \
  {"/NOJ ", TOK_NOJ, &ScriptFields::OnNoJoliet}, {"/NOI ", TOK_NOI, &ScriptFields::OnNoIso}, {"/ISO ", TOK_ISO, &ScriptFields::OnIsoName},    \
      {"/T ", TOK_T, &ScriptFields::OnIsoDate}, {"/TJ ", TOK_TJ, &ScriptFields::OnJolietDate}, {"/HDI ", TOK_HDI, &ScriptFields::OnHidden},   \
      {"/HDJ ", TOK_HDJ, &ScriptFields::OnHidden}, {"/NOHDI ", TOK_NOHDI, &ScriptFields::OnHidden},                               \
      {"/NOHDJ ", TOK_NOHDJ, &ScriptFields::OnHidden}, {"/P ", TOK_P, &ScriptFields::OnPlacement}, {"/PR ", TOK_PR, &ScriptFields::OnPriority}

const IsoScriptKeyword kFileOptions[] = {FILE_OPTIONS, {"", TOK_END, nullptr}};
// Adds the folder id and the Macintosh name, by which OnHfsFile looks the file up in the volume.
const IsoScriptKeyword kHfsFileOptions[] = {
    FILE_OPTIONS, {"/OD ", TOK_OD, &ScriptFields::OnHfsDirId}, {"/ON ", TOK_ON, &ScriptFields::OnHfsName}, {"", TOK_END, nullptr}};
// The root has no name, date or tree membership to set, so just its placement and priority can be
// given.
const IsoScriptKeyword kRootOptions[] = {
    {"/PI ", TOK_PI, &ScriptFields::OnPlacement},  {"/PJ ", TOK_PJ, &ScriptFields::OnJolietPlacement}, {"/PR ", TOK_PR, &ScriptFields::OnPriority},
    {"/PRI ", TOK_PRI, &ScriptFields::OnPriority}, {"/PRJ ", TOK_PRJ, &ScriptFields::OnPriority},      {"", TOK_END, nullptr}};
// The same handlers as for files: with no entry active they change the current folder. Here the
// ISO 9660 and Joliet placement have words of their own, /PI and /PJ, where a file has the one /P.
const IsoScriptKeyword kStartOptions[] = {
    {"/NOJ ", TOK_NOJ, &ScriptFields::OnNoJoliet},   {"/NOI ", TOK_NOI, &ScriptFields::OnNoIso},       {"/ISO ", TOK_ISO, &ScriptFields::OnIsoName},
    {"/T ", TOK_T, &ScriptFields::OnIsoDate},        {"/TJ ", TOK_TJ, &ScriptFields::OnJolietDate},    {"/HDI ", TOK_HDI, &ScriptFields::OnHidden},
    {"/HDJ ", TOK_HDJ, &ScriptFields::OnHidden},     {"/NOHDI ", TOK_NOHDI, &ScriptFields::OnHidden},  {"/NOHDJ ", TOK_NOHDJ, &ScriptFields::OnHidden},
    {"/PI ", TOK_PI, &ScriptFields::OnPlacement},    {"/PJ ", TOK_PJ, &ScriptFields::OnJolietPlacement}, {"/PR ", TOK_PR, &ScriptFields::OnPriority},
    {"/PRI ", TOK_PRI, &ScriptFields::OnPriority},   {"/PRJ ", TOK_PRJ, &ScriptFields::OnPriority},    {"", TOK_END, nullptr}};
// These words carry no slash and are looked up only while OnFilter has a rule under construction.
const IsoScriptKeyword kFilterWords[] = {
    {"INCLUDE ", TOK_INCLUDE, &ScriptFields::OnFilterInclude}, {"EXCLUDE ", TOK_EXCLUDE, &ScriptFields::OnFilterInclude},
    {"GLOBAL ", TOK_GLOBAL, &ScriptFields::OnFilterScope},     {"LOCAL ", TOK_LOCAL, &ScriptFields::OnFilterScope},
    {"NAME ", TOK_NAME, &ScriptFields::OnFilterName},          {"DATE ", TOK_DATE, &ScriptFields::OnFilterDate},
    {"ATTRIBUTE ", TOK_ATTRIBUTE, &ScriptFields::OnFilterAttribute}, {"SIZE ", TOK_SIZE, &ScriptFields::OnFilterSize},
    {"", TOK_END, nullptr}};

// Both sides are upper-cased, so the prefix may be in either case. The casts matter: toupper is
// undefined for the negative values a plain char can have.
bool StartsWithNoCase(const CString& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// With equal lengths the prefix test covers the whole text.
bool EqualsNoCase(const CString& a, const char* b) { return a.size() == std::strlen(b) && StartsWithNoCase(a, b); }

void TrimLeftBlanks(CString& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  s.erase(0, i);
}

// Blanks and tabs only; a text of nothing else gives an empty string, as b stops at e.
CString Trimmed(const CString& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// A whole decimal or hexadecimal number; FALSE for anything else.
bool ParseNumber(const CString& text, int base, unsigned long long& out) {
  // Twenty digits are enough for the largest 64-bit number, 18446744073709551615. The test of each
  // character keeps out what strtoull would accept by itself: leading blanks, a sign and "0x".
  if (text.empty() || text.size() > 20) return false;
  for (char c : text)
    if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
      return false;
  // strtoull reports an overflow through errno alone and never clears it, so it is set to 0 first.
  // A twenty-digit number above the 64-bit range fails here.
  errno = 0;
  char* end = nullptr;
  out = std::strtoull(text.c_str(), &end, base);
  return errno == 0 && end && *end == 0;
}

// Takes one leading minus sign and leaves the rest to ParseNumber, so "-5" gives -5 while "--5"
// and "+5" are refused. The range is -2147483647 to 2147483647; out is untouched on failure.
bool ParseInt(const CString& text, int& out) {
  CString t = text;
  bool negative = !t.empty() && t[0] == '-';
  if (negative) t.erase(0, 1);
  unsigned long long v = 0;
  if (!ParseNumber(t, 10, v) || v > 0x7FFFFFFFULL) return false;
  out = negative ? -int(v) : int(v);
  return true;
}

// "y-m-d-h-m-s" into six bytes; FALSE unless there are six numbers that fit.
bool ParseDate(const CString& text, BYTE out[6]) {
  // "99-12-31-23-59-0" gives the bytes 99, 12, 31, 23, 59 and 0. Only the range of a byte is
  // checked, not that of a month or an hour. On failure out may be partly filled, so callers must
  // use it only after a true result.
  CString rest = text;
  for (int i = 0; i < 6; ++i) {
    const size_t dash = rest.find('-');
    // The sixth part is the whole remainder, so a seventh number leaves a '-' in it and
    // ParseNumber refuses it.
    CString part = i < 5 ? rest.substr(0, dash) : rest;
    if (i < 5 && dash == CString::npos) return false;
    unsigned long long v = 0;
    if (!ParseNumber(part, 10, v) || v > 255) return false;
    out[i] = BYTE(v);
    if (i < 5) rest.erase(0, dash + 1);
  }
  return true;
}

// Bounds of a START path (each of the Joliet and the ISO 9660 path): deeper or longer folders than a disc's
// tree can sensibly hold are refused, so a damaged line cannot make the tree, and every later save, huge.
constexpr size_t kMaxStartDepth = 1024;
constexpr size_t kMaxStartPathBytes = 8192;
// Largest file a disc can hold: 2^32 blocks of 2048 bytes in all.
constexpr unsigned long long kMaxDiscBytes = 0x100000000ULL * 2048;

// At most n bytes of the text, cut on a character boundary, with "..." when cut (for log lines).
CString Shortened(const CString& text, size_t n) {
  // text[n] is the first byte cut off. While it is a UTF-8 continuation byte the cut moves left:
  // for the bytes 61 C3 A9 and n = 2 it goes from A9 to C3, and the result is "a...".
  if (text.size() <= n) return text;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n) + "...";
}

// The last separator of a source path: '/' first, a backslash when there is none.
size_t LastSeparator(const CString& path) {
  // A backslash is a legal character in a file name here, so it separates only where the path has
  // no '/' at all.
  size_t at = path.rfind('/');
  return at != CString::npos ? at : path.rfind('\\');
}

// An absolute path with no empty, "." or ".." component: absolute and clean as it stands.
bool IsCleanAbsolute(const CString& path) {
  // A closing slash is allowed, so "/" and "/a/b/" pass, while "/a//b", "/a/./b" and "/a/.." do
  // not.
  if (path.empty() || path[0] != '/') return false;
  for (size_t at = 0; at < path.size(); ++at) {
    if (path[at] != '/') continue;
    // For the last component find gives npos, which min turns into the end of the text.
    const size_t end = std::min(path.find('/', at + 1), path.size());
    const size_t n = end - at - 1;
    if ((n == 0 && end < path.size()) || (n == 1 && path[at + 1] == '.') ||
        (n == 2 && path[at + 1] == '.' && path[at + 2] == '.'))
      return false;
  }
  return true;
}

// The path made absolute and "." / ".." taken out (without touching the disk).
CString AbsolutePath(const CString& path) {
  // The usual case, an already clean path, skips the splitting and joining below.
  if (IsCleanAbsolute(path)) return path;
  CString full = path;
  if (full.empty() || full[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) full = CString(cwd) + "/" + full;
  }
  std::vector<CString> parts;
  // Splits at each '/'. The empty parts of "//" and the "." parts are dropped, and ".." takes back
  // the part before it or does nothing at the root: "/a/./b/../c" gives "/a/c". This works on the
  // text alone, so ".." after a link goes to the link's parent in the path, not to that of its
  // target.
  size_t i = 0;
  while (i <= full.size()) {
    size_t j = full.find('/', i);
    if (j == CString::npos) j = full.size();
    CString part = full.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  CString out;
  for (const CString& p : parts) out += "/" + p;
  if (out.empty()) out = "/";
  // The closing slash is kept, "/a/./b/" giving "/a/b/": callers split at the last separator and
  // must still see that the last name is empty.
  if (full.size() > 1 && full.back() == '/' && out != "/") out += '/';
  return out;
}

// Find data of a source that is a regular file (links to files followed, as the folder scan does).
bool RegularFileFindData(const CString& path, FsFindData& find) {
  // stat before anything is opened: a FIFO or device is turned away here. Size and time below are
  // those of the same look, thus of a link's target.
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (!FsFindDataFromPath(path, find)) return false;
  find.attributes &= ~DWORD(FILE_ATTRIBUTE_DIRECTORY);
  find.size = ULONGLONG(st.st_size);
  find.lastWrite = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  return true;
}

}  // namespace

// --- CIsoScriptEntry ---

void CIsoScriptEntry::Reset() { *this = CIsoScriptEntry(); }

// The bit added to m_trees records the kind of source. It lies outside the two low bits, 1 for ISO
// 9660 and 2 for Joliet, which /NOI and /NOJ clear and Commit masks out with 3.
void CIsoScriptEntry::SetSource(const CString& folder, const FsFindData& find) {
  m_sourceFolder = folder;
  m_find = find;
  m_trees |= 0x200;
}

// m_hfs makes Commit pass m_hfsInfo in place of the find data, and no source folder. The caller
// must fill m_hfsInfo before Commit.
void CIsoScriptEntry::SetHfsSource(WORD volumeReference) {
  m_hfs = TRUE;
  m_hfsVolume = volumeReference;
  m_trees |= 0x400;
}

// Makes the tree entry from what the statement and its options gathered. m_options says which
// values were given: 1 and 2 the ISO 9660 and Joliet names, 4 and 8 their dates, 0x10 and 0x20
// their hidden states. Returns 1 for an entry made or an older version kept on purpose, and 0
// otherwise; a cancel is reported through the pointer in either case.
BOOL CIsoScriptEntry::Commit(int* cancelled) {
  // Switched off before any return, so an entry is committed at most once and later options go to
  // the folder again.
  const BOOL wasActive = m_active;
  m_active = FALSE;
  if (!wasActive || !m_folder) return 0;
  FsFindData find = m_find;
  const char* folder = m_hfs ? nullptr : m_sourceFolder.c_str();
  if (m_noSource) {
    // A fixed extent: the entry is made by its names with the size given, then gets its start block.
    find = FsFindData();
    find.longName = m_jolietName;
    find.size = m_absSize;
    find.attributes = FILE_ATTRIBUTE_ARCHIVE;
    folder = nullptr;
  }
  WORD status = 0;
  // With both /NOI and /NOJ this is 0, and the entry is added to neither tree.
  const int trees = m_trees & 3;
  const void* source = m_hfs ? static_cast<const void*>(&m_hfsInfo) : &find;
  CFsEntry* made = m_folder->AddFileFromSource(source, folder, (m_hfs ? FSA_HFS : FSA_DISK) | trees, &status,
                                               (m_options & 1) ? m_isoName.c_str() : nullptr,
                                               (m_options & 2) ? m_jolietName.c_str() : nullptr, nullptr);
  if (status & FSAS_CANCELLED) {
    if (cancelled) *cancelled = 1;
  }
  // Keeping the version already in the tree yields no entry but is no failure, so the caller logs
  // nothing for it.
  if (!made) return (status & FSAS_OLD_VERSION_KEPT) ? 1 : 0;
  if ((m_options & 1) && (trees & 1) && made->GetIsoName() != m_isoName)
    NoteScriptRename(m_isoName, made->GetIsoName());  // the naming rules changed the name given
  // A folder is not the file asked for. It is turned away before names, dates and flags are set,
  // so that it keeps its own.
  if (made->IsDirectory()) return 0;
  // Names of a tree the entry is left out of are kept all the same.
  if (!(trees & 2) && (m_options & 2)) made->SetName(m_jolietName.c_str(), TRUE);
  if (!(trees & 1) && (m_options & 1)) made->SetName(m_isoName.c_str(), FALSE);
  if (m_noSource) {
    // The nodes of both trees get the same start block and length, so they point at one extent.
    // FTE_FIXED goes with the block the script gave.
    for (FileTreeEntry* n : {made->GetIsoNode(), made->GetJolietNode()}) {
      n->flags |= FTE_FIXED;
      n->flags &= ~DWORD(FTE_SLOWSOURCE);
      n->start = m_absBlock;
      n->systemUse = nullptr;
      n->systemUseLength = 0;
      FteSetLength(n, m_absSize);
    }
    // The entry was added with FSA_DISK although no file stands behind it, so that mark is taken
    // off again.
    made->ClearFlags(FSE_DISKSOURCE);
    made->UpdateNodes();
  }
  if (!(trees & 2)) made->SetFlags(FSE_NOJOLIET);
  if (!(trees & 1)) made->SetFlags(FSE_NOISO);
  // From here on only values given in the script are set; without an option the entry keeps what
  // adding it gave.
  if (m_options & 4) made->SetRawDate(m_isoDate, FALSE);
  if (m_options & 8) made->SetRawDate(m_jolietDate, TRUE);
  if (m_options & 0x10) made->SetHidden(m_isoHidden, FALSE);
  if (m_options & 0x20) made->SetHidden(m_jolietHidden, TRUE);
  // -1 stands for no /P, so a "/P -1" in the script has no effect. The default priority is skipped
  // in the same way.
  if (m_placementIndex != -1) made->SetPlacementIndex(m_placementIndex, FALSE);
  if (m_priority != kDefaultPriority) made->SetPriority(m_priority);
  return 1;
}

// --- CIsoScript ---

CIsoScript::CIsoScript(CIsoScriptJob& job, CIsoScriptLog* log) : job_(job), log_(log) {}

// After an explicit Finish the state is ISS_READY already, so the second call changes nothing.
CIsoScript::~CIsoScript() {
  Finish();
  delete rule_;
  if (sourceFolderFd_ >= 0) close(sourceFolderFd_);
}

// Keeps the folder of the last source open, so that a run of FILE lines from one folder looks up
// just the last name each time. isLink becomes 1 or 0, or stays -1 where the plain stat was used
// and nothing is known about a link.
int CIsoScript::StatSource(const CString& path, size_t sep, struct stat& st, int* isLink) {
  *isLink = -1;
  // No folder part, a name directly under "/", or an empty last name: these are not worth or not
  // able to use the kept folder.
  if (sep == CString::npos || sep == 0 || sep + 1 == path.size()) return stat(path.c_str(), &st);
  // For "/a/b/c.txt" sep is 4 and the folder "/a/b". The test of the length is needed as well, so
  // that the kept name and the path's folder are the same and not just alike at the start.
  if (path.compare(0, sep, sourceFolder_) != 0 || sourceFolder_.size() != sep) {
    if (sourceFolderFd_ >= 0) close(sourceFolderFd_);
    sourceFolder_ = path.substr(0, sep);
    // O_PATH gives a descriptor for lookups alone and needs no read permission on the folder.
    sourceFolderFd_ = open(sourceFolder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  // A folder that could not be opened stays noted with -1, so its other files come here too
  // without another attempt to open it.
  if (sourceFolderFd_ < 0) return stat(path.c_str(), &st);
  // The name itself first: whether it is a link is noted with the file (what it led to when read).
  const char* name = path.c_str() + sep + 1;
  if (fstatat(sourceFolderFd_, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  *isLink = S_ISLNK(st.st_mode) ? 1 : 0;
  // The second look follows the link. A link that leads nowhere fails here, and the caller reports
  // the file as not found.
  return *isLink ? fstatat(sourceFolderFd_, name, &st, 0) : 0;
}

// Can be called more than once. An AUTORUN block still open is ended as if its end line had been
// read, because its text reaches the file only then.
void CIsoScript::Finish() {
  if (state_ == ISS_AUTORUN) EndAutorun();
  state_ = ISS_READY;
}

namespace {
constexpr char kSavedSourceWord[] = "# SOURCE ";
}

// Writes device, inode and noted time in decimal, for example "# SOURCE 2049 1234
// 1700000000000000000", without a line end. ParseSavedSourceLine reads the numbers back in the
// same order, so the two must change together.
CString FormatSavedSourceLine(const SavedSource& saved) {
  CString line;
  line.reserve(80);
  line = kSavedSourceWord;
  // A 64-bit number takes at most 20 characters. to_chars writes no closing zero; the pointer it
  // returns is the end for append.
  char number[24];
  line.append(number, std::to_chars(number, number + sizeof number, saved.device).ptr);
  line += ' ';
  line.append(number, std::to_chars(number, number + sizeof number, saved.inode).ptr);
  line += ' ';
  line.append(number, std::to_chars(number, number + sizeof number, saved.notedAt).ptr);
  return line;
}

// Accepts blanks before the word and blanks or line ends after the numbers, nothing else. The word
// itself must match in case.
bool ParseSavedSourceLine(const CString& raw, SavedSource& saved) {
  const char* at = raw.data();
  const char* end = at + raw.size();
  while (at < end && (*at == ' ' || *at == '\t')) ++at;
  // Without the closing zero of the literal, but with its blank.
  constexpr size_t kWord = sizeof kSavedSourceWord - 1;
  if (size_t(end - at) < kWord || std::memcmp(at, kSavedSourceWord, kWord) != 0) return false;
  at += kWord;
  // Read into a local, so that saved is unchanged when the line turns out wrong half way.
  SavedSource read;
  // Generic because the fields may differ in type: from_chars then checks each number against the
  // range of its own field.
  const auto number = [&](auto& value) {
    while (at < end && *at == ' ') ++at;
    const auto [next, error] = std::from_chars(at, end, value);
    if (error != std::errc() || next == at) return false;
    at = next;
    return true;
  };
  if (!number(read.device) || !number(read.inode) || !number(read.notedAt)) return false;
  while (at < end && (*at == ' ' || *at == '\t' || *at == '\r' || *at == '\n')) ++at;
  // Inode 0 is refused because it means "nothing noted" wherever savedSource_ is tested.
  if (at != end || read.inode == 0 || read.notedAt < 0) return false;
  saved = read;
  return true;
}

// The same inode counts as the same file; the device is not compared. Many programs save by
// putting a new file in place of the old one, so another inode is accepted too if it is a regular
// file of the current user, modified no earlier than the noted time.
bool IsSavedSourceOrSavedAnew(const struct stat& st, const SavedSource& saved) {
  if (ULONGLONG(st.st_ino) == saved.inode) return true;
  // Nanoseconds since 1970, the unit of notedAt: 1700000000 s and 5 ns give 1700000000000000005.
  const int64_t modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && saved.notedAt != 0 && modified >= saved.notedAt;
}

// Moves a folder's noted time back, never forward; 0 counts as no time yet. A folder that is not
// in the map, or not yet resolved there, is left alone.
void KeepEarlierNotedAt(const CString& folderPath, int64_t notedAt) {
  CDirRefMap& map = GetDirRefMap();
  CDirRefEntry* folder = map.Find(folderPath);
  // The map may hold the folder with a closing slash; for "/" itself a second slash would make no
  // sense.
  if (!folder && folderPath != "/") folder = map.Find(folderPath + "/");
  if (folder && folder->m_resolvedTaken && (folder->m_notedAt == 0 || notedAt < folder->m_notedAt))
    folder->m_notedAt = notedAt;
}

// Fills the first "%d" of the message with the line number and the first "%s" with the extra text,
// which goes to the end when there is no "%s". The line as it stood in the file follows. Without a
// log nothing is written, and callers return their error all the same.
BOOL CIsoScript::LogError(UINT id, const char* extra) {
  if (!log_) return 0;
  CString text = LoadResString(id);
  const size_t d = text.find("%d");
  if (d != CString::npos) text.replace(d, 2, std::to_string(line_));
  const size_t s = text.find("%s");
  if (s != CString::npos)
    text.replace(s, 2, extra ? extra : "");
  else if (extra)
    text += extra;
  CString raw;
  // Control characters become '?', so that a line from the file cannot break up the log, and at
  // most 1024 bytes of it are shown.
  for (unsigned char c : Shortened(raw_, 1024)) raw += (c < 0x20 || c == 0x7F) ? '?' : char(c);
  text += "\n" + raw + "\n";
  return log_->Write(text.c_str());
}

// Works on two levels. Without a table rest is a whole line: in the ready state its statement word
// is looked up, inside a block it goes unchanged to the block's handler. With a table, rest begins
// with an option or filter word of the statement being handled, and handler_ stays as it is. The
// result is nonzero for a stop or an unknown word; a handler's line error is kept just in
// lastResult_.
DWORD CIsoScript::ParseLine(const IsoScriptKeyword* table, CString& rest, const CString& raw, int lineNumber) {
  raw_ = raw;
  line_ = lineNumber;
  TrimLeftBlanks(rest);
  if (!table) {
    // A line whose names hold control characters comes escaped; its texts may then hold them.
    bool malformed = false;
    // Done once for the whole line; the calls with a table work on the text already unescaped.
    escaped_ = UnescapeScriptLine(rest, malformed);
    if (malformed) {
      LogError(IDS_SCRIPT_INVALID_TOKEN, nullptr);
      return 0;  // that line is left out; the next ones are read
    }
  }
  IsoScriptHandler handler = handler_;
  if (table || state_ == ISS_READY) {
    const IsoScriptKeyword* k = table ? table : kStatements;
    // The first entry that matches wins. The blank at the end of the keywords makes the order
    // harmless: "/P " does not match "/PR 5".
    for (; k->token != TOK_END; ++k)
      if (StartsWithNoCase(rest, k->keyword)) break;
    if (k->token == TOK_END) {
      LogError(IDS_SCRIPT_INVALID_TOKEN, nullptr);
      return ISR_LINE_ERROR;
    }
    // The handler sees what follows the word, and takes its own values off rest in turn. That is
    // how ParseOptions gets to the next option.
    rest.erase(0, std::strlen(k->keyword));
    handler = k->handler;
    // Shared handlers such as OnDescriptor and OnHidden read the token from here.
    current_ = k;
    if (!table) handler_ = handler;
  }
  // Met when the state says a block is open but no handler was noted for it.
  if (!handler) {
    if (log_) log_->Write((std::to_string(line_) + ": " + LoadResString(IDS_SCRIPT_INTERNAL) + "\n").c_str());
    return ISR_STOP;
  }
  const DWORD result = (this->*handler)(rest);
  if (!table) savedSource_ = {};  // it was for this statement only
  // OnFilter needs it, as the return below hides a line error.
  lastResult_ = result;
  return (result & ISR_STOP) == ISR_STOP ? result : 0;
}

// A raw control character in a line that was not written escaped points to a damaged line, so the
// name is refused. In an escaped line it was put there on purpose.
bool CIsoScript::ControlRefused(const CString& text) const { return !escaped_ && HasControlCharacter(text); }

// Handles options until the text is used up. Each known word is erased as it is matched, so the
// loop ends. An option whose value is wrong is logged and the next one read.
DWORD CIsoScript::ParseOptions(const IsoScriptKeyword* table, CString& rest) {
  for (;;) {
    TrimLeftBlanks(rest);
    if (rest.empty()) return 0;
    const DWORD r = ParseLine(table, rest, raw_, line_);
    if ((r & ISR_STOP) == ISR_STOP) return r;
    // The rest of the line is dropped, but 0 is returned: the statement still goes through with
    // the options read so far.
    if (r) return 0;  // an unknown option ends the options
  }
}

// --- statements ---

DWORD CIsoScript::OnRoot(CString& rest) {
  // Lines after this one add to the root, and the lines are no longer left out because of a
  // refused folder.
  folder_ = job_.m_root;
  refusedStart_ = FALSE;
  seenRoot_ = TRUE;
  if (!folder_) return ISR_STOP | 2;
  return ParseOptions(kRootOptions, rest);
}

// Makes the folder of the given path the current one. Takes a Joliet path and, optionally, an ISO
// 9660 path; both are paths from the root, not from the folder before.
DWORD CIsoScript::OnStart(CString& rest) {
  if (!folder_ || !job_.m_root) {
    LogError(IDS_SCRIPT_ROOT_EXPECTED, nullptr);
    return ISR_STOP | 2;
  }
  seenRoot_ = TRUE;
  CString jPath, iPath;
  GetNextToken(rest, jPath);
  CString s = LoadResString(kIdsAdding);
  const size_t at = s.find("%s");
  if (at != CString::npos) s.replace(at, 2, jPath);
  job_.SetStatusText(s);
  // Looked at in a copy: when the next token turns out to be an option other than /ISO, rest still
  // holds it for ParseOptions.
  CString peek = rest, token;
  if (GetNextToken(peek, token)) {
    if (EqualsNoCase(token, "/ISO")) {
      GetNextToken(peek, iPath);
      // Either form of the second path is taken off: after "/ISO" or as a bare token. A bare one
      // must not begin with '/', as it would be read as an option.
      rest = peek;
    } else if (token[0] != '/') {
      iPath = token;
      rest = peek;
    }
  }
  // One path serves both trees when the line gives no other.
  if (iPath.empty()) iPath = jPath;
  refusedStart_ = FALSE;
  if (jPath.size() > kMaxStartPathBytes || iPath.size() > kMaxStartPathBytes ||
      DiscPathComponents(jPath.c_str()).size() > kMaxStartDepth ||
      DiscPathComponents(iPath.c_str()).size() > kMaxStartDepth) {
    // The lines that belong to this folder are left out with it (the message says so).
    LogError(IDS_SCRIPT_START_TOO_DEEP, Shortened(jPath, 200).c_str());
    // folder_ still points at the folder before. This flag keeps the lines that follow from being
    // added there by mistake.
    refusedStart_ = TRUE;
    rest.clear();
    return ISR_LINE_ERROR | 4;
  }
  // Disc paths: no "." or ".." component and no control characters.
  bool bad = jPath.empty() || ControlRefused(jPath) || ControlRefused(iPath);
  for (const CString* p : {&jPath, &iPath}) {
    CString part;
    // Runs one step past the end so that the last component is tested as well. Both separators
    // count, and blanks around a component do not hide a "..".
    for (size_t i = 0; i <= p->size(); ++i) {
      if (i == p->size() || (*p)[i] == '\\' || (*p)[i] == '/') {
        if (Trimmed(part) == "." || Trimmed(part) == "..") bad = true;
        part.clear();
      } else {
        part += (*p)[i];
      }
    }
  }
  CFsDirEntry* folder = bad ? nullptr : job_.m_root->AddPath(jPath.c_str(), iPath.c_str());
  if (!folder) {
    // Left out with its lines, as a folder nested too deeply; the rest of the tree is read.
    LogError(IDS_SCRIPT_CREATE_DIR, jPath.c_str());
    refusedStart_ = TRUE;
    rest.clear();
    return ISR_LINE_ERROR | 4;
  }
  // Changed only on success, after the path was found good and the folder made.
  folder_ = folder;
  return ParseOptions(kStartOptions, rest);
}

// Adds what matches a pattern in one source folder: files one by one, and folders through
// AddFolderFromSource. Having found nothing is an error of this line alone.
DWORD CIsoScript::OnDir(CString& rest) {
  if (refusedStart_) return ISR_LINE_ERROR;  // inside a folder that was left out
  if (!folder_) {
    LogError(IDS_SCRIPT_ROOT_EXPECTED, nullptr);
    return ISR_STOP | 2;
  }
  CString pattern;
  GetNextToken(rest, pattern);
  const CString path = ResolveSource(pattern);
  const size_t sep = LastSeparator(path);
  int added = 0;
  if (sep != CString::npos && !ControlRefused(path)) {
    const CString dirPath = path.substr(0, sep);
    const CString wild = path.substr(sep + 1);
    // Names and pattern are compared in capitals, so "*.TXT" also takes "a.txt". "*" and "*.*"
    // take each name, one without a dot included.
    const CString upperWild = UpperAnsi(wild);
    std::vector<CString> names;
    if (DIR* dir = opendir(dirPath.empty() ? "/" : dirPath.c_str())) {
      while (dirent* e = readdir(dir)) {
        CString n = e->d_name;
        if (n == "." || n == "..") continue;
        if (wild == "*" || wild == "*.*" || MatchWildcard(UpperAnsi(n), upperWild, 0, 0)) names.push_back(n);
      }
      closedir(dir);
    }
    // readdir gives names in no fixed order; sorted, the same folder is added in the same order on
    // each load.
    std::sort(names.begin(), names.end());
    for (const CString& n : names) {
      const CString full = dirPath + "/" + n;
      struct stat st;
      // A link that leads nowhere, or a file gone since the listing, is skipped without a message.
      if (stat(full.c_str(), &st) != 0) continue;  // links: their targets
      FsFindData find;
      WORD status = 0;
      CFsEntry* made = nullptr;
      if (S_ISDIR(st.st_mode)) {
        if (!FsFindDataFromPath(full, find)) continue;
        made = folder_->AddFolderFromSource(&find, dirPath.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, &status, nullptr,
                                            nullptr, nullptr);
      } else if (RegularFileFindData(full, find)) {
        made = folder_->AddFileFromSource(&find, dirPath.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, &status, nullptr,
                                          nullptr, nullptr);
      }
      // An older version kept in the tree counts too, so that the line is not reported as having
      // found nothing.
      if (made || (status & FSAS_OLD_VERSION_KEPT)) ++added;
      // A cancel stops the whole load, not just this line.
      if (status & FSAS_CANCELLED) return ISR_STOP | 6;
    }
  }
  if (!added) {
    // Named in the log; the lines after it are read (a folder whose name is no longer found loses only itself).
    LogError(IDS_SCRIPT_CREATE_DIR, pattern.c_str());
    return ISR_LINE_ERROR | 5;
  }
  return 0;
}

// Turns the outcome of Commit into a result code. A cancel stops the load even when the entry was
// made; another failure is logged under the caller's message and costs this line alone.
DWORD CIsoScript::CommitEntry(UINT failId) {
  int cancelled = 0;
  if (!entry_.Commit(&cancelled)) {
    if (cancelled) return ISR_STOP | 6;
    LogError(failId, nullptr);
    return ISR_LINE_ERROR | 6;
  }
  return cancelled ? (ISR_STOP | 6) : 0;
}

// Takes the name on the disc, then the source, then options. The source is checked and noted
// before the entry is filled, and the options go into the entry before CommitEntry puts it in the
// tree.
DWORD CIsoScript::OnFile(CString& rest) {
  if (refusedStart_) return ISR_LINE_ERROR;  // inside a folder that was left out
  if (!folder_) {
    LogError(IDS_SCRIPT_ROOT_EXPECTED, nullptr);
    return ISR_STOP | 2;
  }
  CString name, source;
  if (!GetNextToken(rest, name)) {
    LogError(IDS_SCRIPT_FILE_NO_NAME, nullptr);
    return ISR_LINE_ERROR | 6;
  }
  if (!GetNextToken(rest, source)) {
    LogError(IDS_SCRIPT_FILE_NO_SOURCE, nullptr);
    return ISR_LINE_ERROR | 6;
  }
  const CString path = ResolveSource(source);
  const size_t sep = LastSeparator(path);
  struct stat st;  // one look at the source (a link: its target), as the folder scan takes it
  int isLink = -1;
  if (ControlRefused(path) || StatSource(path, sep, st, &isLink) != 0) {
    LogError(IDS_SCRIPT_FILE_NOT_FOUND, path.c_str());
    return ISR_LINE_ERROR | 6;
  }
  if (sep == CString::npos || sep == 0 || !S_ISREG(st.st_mode)) {
    LogError(IDS_SCRIPT_FILE_INVALID, path.c_str());
    return ISR_LINE_ERROR | 6;
  }
  FsFindData find;
  FsFindDataFromStat(path.substr(sep + 1), st, find);
  // True only when the name was seen to be no link; an unknown state, -1, does not count as that.
  find.notLink = isLink == 0;
  // Another file in the place of the one the project was saved with, not saved anew by the user since: named
  // now, and kept as the saved one, so that reading it refuses it as within a session.
  if (savedSource_.inode != 0 && !IsSavedSourceOrSavedAnew(st, savedSource_)) {
    LogError(IDS_SCRIPT_SOURCE_REPLACED, path.c_str());
    find.device = savedSource_.device;
    find.inode = savedSource_.inode;
  }
  // The order matters: Reset drops what the last statement left behind, and m_active must be set
  // before ParseOptions, as the option handlers otherwise change the folder instead of this entry.
  entry_.Reset();
  entry_.SetSource(path.substr(0, sep), find);
  entry_.m_jolietName = name;
  entry_.m_options |= 2;
  entry_.m_folder = folder_;
  entry_.m_active = TRUE;
  const DWORD r = ParseOptions(kFileOptions, rest);
  if ((r & ISR_STOP) == ISR_STOP) {
    // The entry is given up. Left active it would catch the options of a later ROOT or START line.
    entry_.m_active = FALSE;
    return r;
  }
  const SavedSource saved = savedSource_;
  const DWORD done = CommitEntry(IDS_SCRIPT_FILE_CREATE);
  // Files saved anew since their folder was first noted, before the project was saved, stay so.
  // Once a folder (its files come together, noted alike).
  if (saved.notedAt != 0 && (notedFolder_.size() != sep || path.compare(0, sep, notedFolder_) != 0 ||
                             saved.notedAt < notedFolderAt_)) {
    // Remembered so that the other files of this folder skip the map lookup, unless one brings an
    // earlier time.
    notedFolder_.assign(path, 0, sep);
    notedFolderAt_ = saved.notedAt;
    KeepEarlierNotedAt(notedFolder_, saved.notedAt);
  }
  return done;
}

// Adds a whole folder as one file of the tree. The last component of the source is cut off, and
// the folder before it goes through AddFileFromSource with its own find data.
DWORD CIsoScript::OnXFile(CString& rest) {
  if (refusedStart_) return ISR_LINE_ERROR;  // inside a folder that was left out
  if (!folder_) return ISR_STOP | 2;
  CString pattern;
  if (!GetNextToken(rest, pattern)) {
    LogError(IDS_SCRIPT_XFILE_NO_SOURCE, nullptr);
    return ISR_LINE_ERROR | 7;
  }
  const CString path = ResolveSource(pattern);
  // Here a backslash goes before '/': in "/src/pkg\x" the folder is "/src/pkg" and its parent
  // "/src". Without a backslash the last '/' divides.
  const size_t sep = path.rfind('\\') != CString::npos ? path.rfind('\\') : LastSeparator(path);
  const CString folderPath = sep == CString::npos ? CString() : path.substr(0, sep);
  struct stat st;
  if (ControlRefused(path) || folderPath.empty() || stat(folderPath.c_str(), &st) != 0) {
    LogError(IDS_SCRIPT_XFILE_NONE, nullptr);
    return ISR_LINE_ERROR | 7;
  }
  const size_t parentSep = LastSeparator(folderPath);
  FsFindData find;
  if (sep == 0 || parentSep == CString::npos || !S_ISDIR(st.st_mode) || !FsFindDataFromPath(folderPath, find)) {
    LogError(IDS_SCRIPT_INVALID_SOURCE, path.c_str());
    return ISR_LINE_ERROR | 7;
  }
  // For a folder directly under the root, such as "/pkg", the separator is at 0 and the cut would
  // leave an empty parent.
  const CString parent = parentSep == 0 ? CString("/") : folderPath.substr(0, parentSep);
  WORD status = 0;
  CFsEntry* made = folder_->AddFileFromSource(&find, parent.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, &status,
                                              nullptr, nullptr, nullptr);
  if (status & FSAS_CANCELLED) return ISR_STOP | 6;
  if (!(status & FSAS_OLD_VERSION_KEPT) && (!made || made->IsDirectory())) {
    LogError(IDS_SCRIPT_XFILE_CREATE, nullptr);
    return ISR_LINE_ERROR | 7;
  }
  // Marks the entry as made from a folder; made is null here when an older version was kept.
  if (made) made->SetFlags(FSE_XFILE);
  CString extra;
  if (GetNextToken(rest, extra)) {
    LogError(IDS_SCRIPT_XFILE_UNEXPECTED, pattern.c_str());
    return ISR_LINE_ERROR | 7;
  }
  return 0;
}

// A file without a source: name, start block and size in bytes come from the line, and Commit
// gives the entry that fixed extent.
DWORD CIsoScript::OnAbsFile(CString& rest) {
  if (refusedStart_) return ISR_LINE_ERROR;  // inside a folder that was left out
  if (!folder_) {
    LogError(IDS_SCRIPT_ROOT_EXPECTED, nullptr);
    return ISR_STOP | 2;
  }
  CString name, block, size;
  if (!GetNextToken(rest, name)) {
    LogError(IDS_SCRIPT_FILE_NO_NAME, nullptr);
    return ISR_LINE_ERROR | 6;
  }
  // Both stay 64 bits wide until the range is checked. A size of 5000 takes (5000 + 2047) / 2048 =
  // 3 blocks, so from block 16 it covers 16 to 18. The size is compared first, which keeps the
  // rounding from overflowing.
  unsigned long long b = 0, n = 0;
  if (!GetNextToken(rest, block) || !ParseNumber(block, 10, b) || b > 0xFFFFFFFFULL) {
    LogError(IDS_SCRIPT_ABS_NO_BLOCK, nullptr);
    return ISR_LINE_ERROR | 6;
  }
  if (!GetNextToken(rest, size) || !ParseNumber(size, 10, n)) {
    LogError(IDS_SCRIPT_ABS_NO_SIZE, nullptr);
    return ISR_LINE_ERROR | 6;
  }
  // The extent must lie on a disc: block and blocks within the 32-bit block numbers.
  if (n > kMaxDiscBytes || b + (n + 2047) / 2048 > 0x100000000ULL) {
    LogError(IDS_SCRIPT_ABS_TOO_LARGE, nullptr);
    return ISR_LINE_ERROR | 6;
  }
  entry_.Reset();
  entry_.m_jolietName = name;
  entry_.m_options |= 2;
  entry_.m_folder = folder_;
  // Commit then ignores the find data and makes its own from the name and m_absSize.
  entry_.m_noSource = TRUE;
  entry_.m_absBlock = DWORD(b);
  entry_.m_absSize = n;
  entry_.m_active = TRUE;
  const DWORD r = ParseOptions(kFileOptions, rest);
  if ((r & ISR_STOP) == ISR_STOP) {
    entry_.m_active = FALSE;
    return r;
  }
  return CommitEntry(IDS_SCRIPT_ABS_CREATE);
}

// Adds a file from the attached HFS volume, so an HFSVOL line must have succeeded before it. The
// name on the line is the one for the disc; /OD and /ON say which file of the volume is meant.
DWORD CIsoScript::OnHfsFile(CString& rest) {
  if (refusedStart_) return ISR_LINE_ERROR;  // inside a folder that was left out
  if (!folder_) {
    LogError(IDS_SCRIPT_ROOT_EXPECTED, nullptr);
    return ISR_STOP | 2;
  }
  const short volume = job_.GetHfsVolumeRef();
  CString name;
  if (!volume || !GetNextToken(rest, name)) {
    LogError(IDS_SCRIPT_NO_HFS_VOLUME, nullptr);
    return ISR_LINE_ERROR;
  }
  entry_.Reset();
  entry_.SetHfsSource(WORD(volume));
  entry_.m_jolietName = name;
  entry_.m_options |= 2;
  entry_.m_folder = folder_;
  entry_.m_active = TRUE;
  const DWORD r = ParseOptions(kHfsFileOptions, rest);
  if ((r & ISR_STOP) == ISR_STOP) {
    entry_.m_active = FALSE;
    return r;
  }
  // The file is looked up in the attached volume by its folder id and Macintosh name (/OD, /ON); Mac Roman
  // bytes that happen to form UTF-8 are tried as they stand too.
  BYTE macName[32] = {};  // the query's name buffer, read with the record found
  // The query keeps a pointer to macName, so the buffer is declared outside: it must live until
  // HfsCatalogInfoOf has read the query. A folder under that name does not count as found.
  const auto lookUp = [&](const CString& name, HFS_CATINFO& query) {
    std::memset(macName, 0, sizeof macName);
    CStrToPStr(macName, name.c_str());
    query.vRefNum = volume;
    // From /OD, which OnHfsDirId read during ParseOptions above.
    query.dirId = entry_.m_hfsDirId;
    query.name = macName;
    return !name.empty() && Q9volGetCatInfo(&query) == HFS_OK && !(query.attributes & kHfsAttrFolder);
  };
  HFS_CATINFO query;
  bool found = lookUp(entry_.m_sourceFolder, query);
  // Tried only where the conversion changed the name, as the same lookup would fail again. A fresh
  // query drops what the first call may have written into it.
  if (!found && entry_.m_hfsNameAsWritten != entry_.m_sourceFolder) {
    query = HFS_CATINFO();
    found = lookUp(entry_.m_hfsNameAsWritten, query);
  }
  if (!found) {
    entry_.m_active = FALSE;
    CString shown = entry_.m_sourceFolder;
    // Converted back for the log, as m_sourceFolder holds Mac Roman bytes at this point.
    MacRomanToAnsi(shown);
    LogError(IDS_SCRIPT_HFS_NOT_FOUND, shown.c_str());
    return ISR_LINE_ERROR;
  }
  entry_.m_hfsInfo = HfsCatalogInfoOf(query);
  // Set after the assignment, which replaces the whole structure.
  entry_.m_hfsInfo.volumeRef = volume;
  // Projects of earlier versions stored the Macintosh name as the ISO 9660 name: one the rules refuse is
  // made again from the Macintosh name, as for a dropped file.
  if ((entry_.m_options & 1) && IsNameViolation(CheckIsoName(entry_.m_isoName.c_str(), nullptr, FALSE)))
    entry_.m_options &= ~DWORD(1);
  const DWORD done = CommitEntry(IDS_SCRIPT_HFS_NOT_FOUND);
  // Called once the file was found, whether or not CommitEntry succeeded.
  job_.SetHfsFilesShared();
  return done;
}

// Two forms: "HFSVOL SCSI 0 1 0 2" names adapter, target, LUN and partition, and "HFSVOL FILE 1"
// followed by a path names a partition in an image file. The kind must be in capitals.
DWORD CIsoScript::OnHfsVol(CString& rest) {
  CString kind, t;
  bool ok = GetNextToken(rest, kind) && (kind == "SCSI" || kind == "FILE");
  const bool file = kind == "FILE";
  // SCSI: host adapter, target, LUN and partition index; FILE: the partition index and the image file.
  unsigned long long ids[4] = {};
  for (int i = 0; ok && i < (file ? 1 : 4); ++i)
    ok = GetNextToken(rest, t) && ParseNumber(t, 10, ids[i]) && ids[i] <= 0xFFFF;
  CString path;
  // Partitions in an image file are counted from 1 here, so 0 is refused.
  if (ok && file) ok = GetNextToken(rest, path) && !path.empty() && !ControlRefused(path) && ids[0] >= 1;
  if (!ok) {
    LogError(IDS_SCRIPT_HFSVOL_SYNTAX, nullptr);
    return ISR_LINE_ERROR;
  }
  const BOOL attached = file ? job_.AttachHfsVolumeFile(ResolveSource(path), int(ids[0]))
                             : job_.AttachHfsVolume(int(ids[0]), int(ids[1]), int(ids[2]), int(ids[3]));
  // Another file than the one the project was saved with: named, and the volume goes.
  struct stat st {};
  int64_t notedAt = 0;
  // Checked after attaching, on the file the job reports as attached. A project without a noted
  // source skips this.
  if (attached && file && savedSource_.inode != 0 && job_.GetHfsVolumeFile(st, notedAt)) {
    if (!IsSavedSourceOrSavedAnew(st, savedSource_)) {
      job_.DropHfsVolumeFile();
      LogError(IDS_SCRIPT_SOURCE_REPLACED, ResolveSource(path).c_str());
      return ISR_LINE_ERROR;
    }
    // The file was accepted, so its noted time goes back to the one saved with the project.
    job_.KeepEarlierHfsNote(savedSource_.notedAt);
  }
  // Empty where the job gives no reason; the general message below is used then.
  const CString refusal = file && !attached ? job_.HfsVolumeRefusal() : CString();
  if (!refusal.empty()) {
    LogError(IDS_SCRIPT_HFS_REFUSED, refusal.c_str());  // the file and why, as for a refused source
    return ISR_LINE_ERROR;
  }
  if (!attached) {
    LogError(IDS_SCRIPT_HFS_NOT_FOUND, nullptr);  // the line, shown with it, names the volume
    return ISR_LINE_ERROR;
  }
  return 0;
}

// Builds one rule from the words of the line and hangs it on the current folder. The word handlers
// fill rule_, which is set only while this loop runs.
DWORD CIsoScript::OnFilter(CString& rest) {
  if (refusedStart_) return ISR_LINE_ERROR;  // inside a folder that was left out
  if (!folder_) return 0;
  delete rule_;
  rule_ = new CFilterRule();
  DWORD r = 0;
  for (;;) {
    TrimLeftBlanks(rest);
    if (rest.empty()) break;
    r = ParseLine(kFilterWords, rest, raw_, line_);
    // ParseLine returns 0 for a handler's line error, so lastResult_ is asked as well. Unlike a
    // file's options, one bad word costs the whole rule, since half a rule would filter something
    // else.
    if (!r && lastResult_) r = lastResult_;  // a word that failed: the rule is not kept
    if (r) break;
  }
  // Taken out of the member before the checks, so that the destructor cannot delete a rule the
  // folder has taken over.
  CFilterRule* rule = rule_;
  rule_ = nullptr;
  if (r == 0 && rule->m_kind == FILTER_NAME && rule->m_pattern.empty() && rule->m_operator == 0) {
    // A rule without its kind: nothing to keep.
    delete rule;
    return 0;
  }
  if (r) {
    delete rule;
    // A bad rule was logged by its word handler; just a stop is passed on.
    return (r & ISR_STOP) == ISR_STOP ? r : 0;
  }
  // Appended, so that the rules come back in the order they were written.
  CFilterRule* last = folder_->GetFilterRules();
  if (!last) {
    folder_->SetFilterRules(rule);
  } else {
    while (last->m_next) last = last->m_next;
    last->m_next = rule;
  }
  return 0;
}

DWORD CIsoScript::OnJolietVd(CString&) {
  // Holds from here on: the descriptor lines that follow fill the Joliet fields, so the ISO 9660
  // ones must come before it.
  joliet_ = TRUE;
  return 0;
}

// One handler for the eight volume texts. The token picks the pair of fields, and joliet_ which of
// the two is filled.
DWORD CIsoScript::OnDescriptor(CString& rest) {
  VOLREC* v = nullptr;
  VIOLATION* viol = nullptr;
  IsoFmtGetVolume(&v, &viol);
  CString text;
  GetNextToken(rest, text);
  if (!v || !current_) return 0;
  struct Field {
    char* iso;
    size_t isoMax;
    char16_t* jol;
    size_t jolMax;
  };
  // Lengths are in characters without the closing zero. Joliet takes two bytes for each, so it has
  // half as many: 32 becomes 16, and 37 becomes 18.
  Field f{};
  switch (current_->token) {
    case TOK_VOLUME: f = {v->volumeId, 32, v->jVolumeId, 16}; break;
    case TOK_SYSTEMID: f = {v->systemId, 32, v->jSystemId, 16}; break;
    case TOK_VOLUMESET: f = {v->volumeSetId, 128, v->jVolumeSetId, 64}; break;
    case TOK_APPLICATION: f = {v->applicationId, 128, v->jApplicationId, 64}; break;
    case TOK_PUBLISHER: f = {v->publisherId, 128, v->jPublisherId, 64}; break;
    case TOK_COPYRIGHT: f = {v->copyrightFile, 37, v->jCopyrightFile, 18}; break;
    case TOK_DESCRIPTION: f = {v->abstractFile, 37, v->jAbstractFile, 18}; break;
    case TOK_BIBLIOGRAPHY: f = {v->bibliographyFile, 37, v->jBibliographyFile, 18}; break;
    default: return 0;
  }
  if (joliet_) {
    // The size passed includes the closing zero, hence the 1 added.
    AnsiToWideBuf(text.c_str(), f.jol, f.jolMax + 1);
  } else {
    const CString oem = AnsiToOem(text);
    // A text that is too long is cut without a message; the zero is written behind the last byte
    // kept.
    const size_t n = std::min(oem.size(), f.isoMax);
    std::memcpy(f.iso, oem.data(), n);
    f.iso[n] = 0;
  }
  return 0;
}

DWORD CIsoScript::OnNames(CString& rest) {
  CString value;
  GetNextToken(rest, value);
  // ROOT and START set this flag. After them the tree may hold names made under the old level, so
  // a change is refused.
  if (seenRoot_) {
    LogError(IDS_SCRIPT_NAMES_NOT_HERE, nullptr);
    return ISR_LINE_ERROR | 0xD;
  }
  if (!SetNameLevel(value.c_str())) {
    LogError(IDS_SCRIPT_NAMES_INVALID, value.c_str());
    return ISR_LINE_ERROR | 0xD;
  }
  return 0;
}

DWORD CIsoScript::OnImport(CString&) {
  // A missing session is logged and the load goes on; files that came from it are then not in the
  // tree.
  if (!job_.ImportSession()) LogError(IDS_SCRIPT_IMPORT_MISSING, nullptr);
  return 0;
}

// Opens a block. While state_ is ISS_PATHTABLE, ParseLine sends each line here whole, until
// "/PATHTABLE" ends it. A line "1F=/home/x" stores the folder under the hexadecimal number 0x1F.
DWORD CIsoScript::OnPathTable(CString& rest) {
  if (state_ == ISS_READY) {
    // A second block starts afresh and does not add to the first.
    pathTable_.clear();
    state_ = ISS_PATHTABLE;
    return 0;
  }
  if (StartsWithNoCase(rest, "/PATHTABLE ")) {
    state_ = ISS_READY;
    return 0;
  }
  const size_t eq = rest.find('=');
  unsigned long long id = 0;
  if (eq == CString::npos || eq == 0 || !ParseNumber(Trimmed(rest.substr(0, eq)), 16, id) || id == 0) {
    LogError(IDS_SCRIPT_PATHTABLE_FORMAT, nullptr);
    return ISR_LINE_ERROR;
  }
  CString path = rest.substr(eq + 1);
  // Exactly one character goes, so blanks that belong to the folder's name survive.
  if (!path.empty()) path.pop_back();  // the blank the cleaning appended
  // Stricter than ControlRefused: control characters are refused here even in an escaped line.
  if (HasControlCharacter(path)) {
    LogError(IDS_SCRIPT_PATHTABLE_FORMAT, nullptr);
    return ISR_LINE_ERROR;
  }
  // A number given twice takes the later folder.
  pathTable_[static_cast<unsigned long>(id)] = path;
  return 0;
}

// Replaces a leading "*number" with its folder from the path table: with 1F set to "/home/x",
// "*1F\a.txt" gives "/home/x/a.txt". An unknown number or another use of '*' stays in the text,
// which is then made absolute like any path. An empty path stays empty.
CString CIsoScript::ResolveSource(const CString& path) const {
  CString out = path;
  if (!out.empty() && out[0] == '*') {
    size_t sep = out.find_first_of("\\/", 1);
    unsigned long long id = 0;
    if (sep != CString::npos && ParseNumber(out.substr(1, sep - 1), 16, id)) {
      auto found = pathTable_.find(static_cast<unsigned long>(id));
      if (found != pathTable_.end()) {
        CString folder = found->second;
        if (folder.empty() || folder.back() != '/') folder += '/';
        out = folder + out.substr(sep + 1);
      }
    }
  }
  if (out.empty()) return out;
  return AbsolutePath(out);
}

// Opens, fills and ends a block as OnPathTable does. Its lines are "key=value", and the end line
// hands the settings to the formatter through EndTorito.
DWORD CIsoScript::OnTorito(CString& rest) {
  if (state_ == ISS_READY) {
    state_ = ISS_TORITO;
    return 0;
  }
  if (StartsWithNoCase(rest, "/TORITO ")) {
    state_ = ISS_READY;
    EndTorito();
    return 0;
  }
  const size_t eq = rest.find('=');
  if (eq == CString::npos) {
    LogError(IDS_SCRIPT_INVALID_TOKEN, nullptr);
    return ISR_LINE_ERROR;
  }
  const CString key = Trimmed(rest.substr(0, eq));
  CString value = rest.substr(eq + 1);
  if (!value.empty()) value.pop_back();
  // Without boot settings in the job the lines are still checked, but their values go into this
  // local and are lost.
  IsoBootSettings scratch;
  IsoBootSettings& b = job_.m_boot ? *job_.m_boot : scratch;
  unsigned long long n = 0;
  const CString number = Trimmed(value);
  if (EqualsNoCase(key, "FILE")) {
    // The same image again changes nothing, so settings made for it are kept.
    if (value == b.imagePath && b.sourceKind == 1) return 0;
    b.imagePath = value;
    // Defaults for a newly named image. The other keys overwrite single values, so they have to
    // come after FILE in the block.
    b.platform = 1;
    b.emulation = 4;
    b.sectorCount = 1;
    b.imageNoted = savedSource_;
    b.imageReplaced = false;
    struct stat st;
    if (!ControlRefused(value) && stat(value.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      // The size of the image may change the sector count and emulation just set.
      BootImageFileRules(ULONGLONG(st.st_size), b.sectorCount, b.emulation);
      // Another file than the one the project was saved with: named now, refused when read.
      if (savedSource_.inode != 0 && !IsSavedSourceOrSavedAnew(st, savedSource_)) {
        LogError(IDS_SCRIPT_SOURCE_REPLACED, value.c_str());
        b.imageReplaced = true;
      }
    }
    b.systemType = 6;
    b.loadSegment = 0x7C0;
    b.sourceKind = 1;
    b.mbr = FALSE;
  } else if (EqualsNoCase(key, "PARTITION")) {
    // A drive is named by its device; the one-letter name of an older project maps onto the drive list.
    const char c = value.size() == 1 ? char(std::toupper(static_cast<unsigned char>(value[0]))) : 0;
    // A single "/" is no device: the value must be longer than one character.
    const bool device = value.size() > 1 && value[0] == '/' && !ControlRefused(value);
    if (!device && (c < 'A' || c > 'Z')) {
      LogError(IDS_SCRIPT_INVALID_TOKEN, nullptr);
      return ISR_LINE_ERROR;
    }
    b.drive = device ? value : RawDiskDriveForLetter(c);
    b.sourceKind = 2;
    // The drive's own values, as choosing it does: the emulation as read, unless a line after this one
    // names another. An unreadable drive keeps the source, so the build names the drive it cannot open.
    LONGLONG sectors = 0;
    BYTE emulation = 0, type = 0;
    // Cleared first, so that an unreadable drive counts 0 sectors and not those of the drive
    // before.
    b.driveSectors = 0;
    if (ReadBootDrive(b.drive, sectors, emulation, type)) {
      b.driveSectors = sectors;
      b.platform = 1;
      b.systemType = type;
      b.emulation = emulation;
      b.mbr = emulation == 4;
      b.sectorCount = 1;
      b.loadSegment = 0x7C0;
    }
  } else if (EqualsNoCase(key, "LOADADDRESS") && ParseNumber(number, 16, n) && n <= 0xFFFF) {
    // The number is hexadecimal without "0x", so "7C0" gives 0x7C0. A value that fails the range
    // test matches no later branch and ends in the error below.
    b.loadSegment = DWORD(n);
  } else if (EqualsNoCase(key, "SECTORCOUNT") && ParseNumber(number, 16, n) && n <= 0xFFFF) {
    b.sectorCount = DWORD(n);
  } else if (EqualsNoCase(key, "EMULATION") && ParseNumber(number, 16, n) && n <= 4) {
    b.emulation = BYTE(n);
    b.mbr = b.sourceKind == 2 && n == 4;  // a partition is an emulated hard disk behind its own boot record
  } else if (EqualsNoCase(key, "OS") && ParseNumber(number, 16, n) && n < 0xFF) {
    // The script holds the platform less one: 0 becomes 1. The limit below 0xFF keeps the sum
    // within a byte.
    b.platform = BYTE(n + 1);
  } else {
    LogError(IDS_SCRIPT_INVALID_TOKEN, nullptr);
    return ISR_LINE_ERROR;
  }
  return 0;
}

// Counted in sectors of 512 bytes. With mbr set, a drive has 32 sectors put in front: 1000 sectors
// give 1032. An unknown source or size gives 0.
ULONGLONG IsoBootSettings::GetImageSectors() const {
  if (sourceKind == 1) return BootImageFileSectors(imagePath);
  if (sourceKind == 2 && driveSectors > 0) return ULONGLONG(driveSectors) + (mbr ? 32 : 0);
  return 0;
}

// Copies the settings into the form the formatter takes. Runs when the end line is read, as each
// key before it may still change them.
void CIsoScript::EndTorito() {
  if (!job_.m_boot) return;
  const IsoBootSettings& b = *job_.m_boot;
  BootImagePlacement image;
  image.platform = b.platform;
  image.systemType = b.systemType;
  image.emulation = b.emulation;
  image.sectorCount = b.sectorCount;
  image.loadSegment = b.loadSegment;
  // 1032 sectors, for example, give 528384 bytes.
  image.bytes = b.GetImageSectors() * 512;
  image.slowSource = b.sourceKind == 2 && b.emulation != 4;
  image.owner = job_.GetBootOwner();
  // With no source a null pointer is passed in place of an image. The layout is computed again
  // only if the formatter took the call.
  if (!SetFormatterBootImage(b.sourceKind != 0 ? &image : nullptr)) return;
  job_.ComputeLayout();
}

// "ON" or "OFF" opens the block, its lines are gathered in autorunText_, and "/AUTORUN" ends it
// through EndAutorun.
DWORD CIsoScript::OnAutorun(CString& rest) {
  if (state_ == ISS_READY) {
    CString value;
    GetNextToken(rest, value);
    if (!EqualsNoCase(value, "ON") && !EqualsNoCase(value, "OFF")) {
      LogError(IDS_SCRIPT_INVALID_TOKEN, nullptr);
      return ISR_LINE_ERROR;
    }
    job_.m_autorun = EqualsNoCase(value, "ON");
    // An existing temporary file name is used again, so the job does not collect several.
    if (job_.m_autorunFile.empty()) job_.m_autorunFile = NewAutorunTempFile();
    autorunText_.clear();
    autorunLines_ = FALSE;
    // Set again by the first line of text, so an empty block leaves it FALSE.
    job_.m_autorunContent = FALSE;
    state_ = ISS_AUTORUN;
    return 0;
  }
  if (StartsWithNoCase(rest, "/AUTORUN ")) {
    EndAutorun();
    return 0;
  }
  // Only the first '=' divides, and what stands before it is not looked at: "1=open=setup.exe"
  // gives the line "open=setup.exe".
  const size_t eq = rest.find('=');
  if (eq == CString::npos) {
    LogError(IDS_SCRIPT_INVALID_TOKEN, nullptr);
    return ISR_LINE_ERROR;
  }
  CString text = rest.substr(eq + 1);
  if (!text.empty()) text.pop_back();
  text = Trimmed(text);
  // AUTORUN.INF keeps the line ends it is written with.
  autorunText_ += text + "\r\n";
  autorunLines_ = TRUE;
  job_.m_autorunContent = TRUE;
  return 0;
}

// Called for the end line and from Finish. A block without text switches autorun off, whatever its
// first line said.
void CIsoScript::EndAutorun() {
  state_ = ISS_READY;
  if (!autorunLines_) job_.m_autorun = FALSE;
  // The file is replaced whole, never written through its name.
  if (!job_.m_autorunFile.empty()) ReplaceAutorunFile(job_.m_autorunFile.c_str(), autorunText_);
  autorunText_.clear();
  // After the file is written, because the entry is made from it. With "OFF" the text is kept in
  // the file but no entry is added.
  if (job_.m_autorun) job_.AddAutorunEntry();
}

// --- options ---

DWORD CIsoScript::OnNoJoliet(CString&) {
  // While a file is being read, clearing the tree bit is enough, as Commit acts on it. A folder is
  // in the tree already, so it is marked and taken out. The root cannot leave a tree.
  if (entry_.m_active) {
    entry_.m_trees &= ~WORD(2);
  } else if (folder_ && !folder_->IsRoot()) {
    folder_->SetFlags(FSE_NOJOLIET);
    folder_->Unlink(FSU_JOLIET);
    folder_->ShareJolietData();
  }
  return 0;
}

DWORD CIsoScript::OnNoIso(CString&) {
  // As in OnNoJoliet, with the ISO 9660 bit and node.
  if (entry_.m_active) {
    entry_.m_trees &= ~WORD(1);
  } else if (folder_ && !folder_->IsRoot()) {
    folder_->SetFlags(FSE_NOISO);
    folder_->Unlink(FSU_ISO);
    folder_->ShareJolietData();
  }
  return 0;
}

DWORD CIsoScript::OnIsoName(CString& rest) {
  CString name;
  if (!GetNextToken(rest, name)) {
    LogError(IDS_SCRIPT_ISO_NAME_MISSING, nullptr);
    return ISR_LINE_ERROR | 6;
  }
  // For a file the name is just noted; Commit passes it on when the entry is made.
  if (entry_.m_active) {
    entry_.m_isoName = name;
    entry_.m_options |= 1;
    return 0;
  }
  if (!folder_) return ISR_STOP | 2;
  CFsDirEntry* parent = folder_->GetParent();
  if (!parent) return 0;  // the root has no name
  // Tested before the search for clashes, so a folder that has the name already is left as it is.
  if (FsNameEquals(folder_, name.c_str(), FALSE)) return 0;
  // The folder itself is excluded from the search, and both folders and files beside it count,
  // since they share one set of names.
  if (parent->FindSubdirExcept(name.c_str(), FALSE, folder_) || parent->FindFileExcept(name.c_str(), FALSE, nullptr)) {
    LogError(IDS_SCRIPT_ISO_NAME_USED, name.c_str());
    return ISR_LINE_ERROR | 6;
  }
  folder_->SetName(name.c_str(), FALSE);
  return 0;
}

// Serves /T and /TJ. A missing value is logged; one that ParseDate refuses is ignored, and the
// date stays as the source gave it.
DWORD CIsoScript::Date(CString& rest, BOOL joliet, const char* option) {
  CString text;
  if (!GetNextToken(rest, text)) {
    LogError(IDS_SCRIPT_TIME_MISSING, option);
    return ISR_LINE_ERROR | 0xE;
  }
  BYTE d[6];
  if (!ParseDate(text, d)) return 0;
  if (entry_.m_active) {
    std::memcpy(joliet ? entry_.m_jolietDate : entry_.m_isoDate, d, 6);
    // The bit tells Commit that this date was given; without it the six bytes are not used.
    entry_.m_options |= joliet ? 8 : 4;
  } else if (folder_) {
    folder_->SetRawDate(d, joliet);
  }
  return 0;
}

DWORD CIsoScript::OnIsoDate(CString& rest) { return Date(rest, FALSE, "/T"); }
DWORD CIsoScript::OnJolietDate(CString& rest) { return Date(rest, TRUE, "/TJ"); }

DWORD CIsoScript::OnHidden(CString&) {
  // The table below covers four words: /HDI and /HDJ hide, /NOHDI and /NOHDJ show, and the J forms
  // concern the Joliet tree. "Shown" is stored as given too, so it can override the state that
  // came with the source.
  const DWORD t = current_ ? current_->token : 0;
  const BOOL hidden = t == TOK_HDI || t == TOK_HDJ;
  const BOOL joliet = t == TOK_HDJ || t == TOK_NOHDJ;
  if (entry_.m_active) {
    (joliet ? entry_.m_jolietHidden : entry_.m_isoHidden) = hidden;
    entry_.m_options |= joliet ? 0x20 : 0x10;
  } else if (folder_) {
    folder_->SetHidden(hidden, joliet);
  }
  return 0;
}

DWORD CIsoScript::OnPlacement(CString& rest) {
  CString t;
  int v = 0;
  // A missing or malformed number is ignored without a message, here and in the placement and
  // priority options below.
  if (!GetNextToken(rest, t) || !ParseInt(t, v)) return 0;
  if (entry_.m_active)
    entry_.m_placementIndex = v;
  else if (folder_)
    folder_->SetPlacementIndex(v, FALSE);
  return 0;
}

DWORD CIsoScript::OnJolietPlacement(CString& rest) {
  CString t;
  int v = 0;
  if (!GetNextToken(rest, t) || !ParseInt(t, v)) return 0;
  // A file has a single index, set by /P, so this works on folders alone.
  if (!entry_.m_active && folder_) folder_->SetPlacementIndex(v, TRUE);
  return 0;
}

// /PR, /PRI and /PRJ all end here and set the same priority, so the last one on the line wins.
DWORD CIsoScript::OnPriority(CString& rest) {
  CString t;
  int v = 0;
  if (!GetNextToken(rest, t) || !ParseInt(t, v)) return 0;
  if (entry_.m_active)
    entry_.m_priority = v;
  else if (folder_)
    folder_->SetPriority(v);
  return 0;
}

// The id is hexadecimal. A wrong one is ignored, and the lookup in OnHfsFile then uses the entry's
// default.
DWORD CIsoScript::OnHfsDirId(CString& rest) {
  CString t;
  unsigned long long v = 0;
  if (GetNextToken(rest, t) && ParseNumber(t, 16, v) && v <= 0xFFFFFFFFULL && entry_.m_active)
    entry_.m_hfsDirId = DWORD(v);
  return 0;
}

DWORD CIsoScript::OnHfsName(CString& rest) {
  CString t;
  // The Macintosh name as UTF-8; an older file holds its Mac Roman bytes, which are taken as they are.
  if (GetNextToken(rest, t) && entry_.m_active) {
    CString roman;
    // An HFS entry has no source folder, so the field carries the Macintosh name. The form as
    // written is kept beside it for the second lookup in OnHfsFile.
    entry_.m_sourceFolder = Utf8ToMacRoman(t, roman) ? roman : t;
    entry_.m_hfsNameAsWritten = t;
  }
  return 0;
}

// --- FILTER words ---

DWORD CIsoScript::OnFilterInclude(CString&) {
  // rule_ is set while OnFilter runs its loop; without it there is nothing to fill, and the load
  // stops. The other filter words begin with the same test.
  if (!rule_) return ISR_STOP | 9;
  rule_->m_include = current_->token == TOK_INCLUDE;
  return 0;
}

DWORD CIsoScript::OnFilterScope(CString&) {
  if (!rule_) return ISR_STOP | 9;
  // The one handler serves GLOBAL and LOCAL; given twice, the later word counts.
  rule_->m_local = current_->token == TOK_LOCAL;
  return 0;
}

DWORD CIsoScript::OnFilterName(CString& rest) {
  if (!rule_) return ISR_STOP | 9;
  rule_->m_kind = FILTER_NAME;
  CString t;
  if (!GetNextToken(rest, t)) {
    LogError(IDS_SCRIPT_NAME_INCOMPLETE, nullptr);
    return ISR_LINE_ERROR | 8;
  }
  // The position found is stored as the operator, so this order must match the operator values of
  // the rule.
  static const char* const kOps[] = {"=", "~", "^", "$"};
  int op = -1;
  for (int i = 0; i < 4; ++i)
    if (t == kOps[i]) op = i;
  // If the first token is no operator, it is the pattern itself and the rule uses FILTER_MATCHES:
  // "NAME *.bak" needs no sign.
  if (op >= 0) {
    rule_->m_operator = op;
    if (!GetNextToken(rest, t)) {
      LogError(IDS_SCRIPT_NAME_INCOMPLETE, nullptr);
      return ISR_LINE_ERROR | 8;
    }
  } else {
    rule_->m_operator = FILTER_MATCHES;
  }
  // Stored in capitals, so "*.bak" becomes "*.BAK".
  rule_->m_pattern = UpperAnsi(t);
  return 0;
}

namespace {
// -1 says that the token is no operator; the callers then take it as the value and compare for
// equality.
int CompareOperator(const CString& t) {
  if (t == "<") return FILTER_LESS;
  if (t == "=") return FILTER_EQUAL;
  if (t == ">") return FILTER_GREATER;
  return -1;
}
}  // namespace

DWORD CIsoScript::OnFilterDate(CString& rest) {
  if (!rule_) return ISR_STOP | 9;
  rule_->m_kind = FILTER_DATE;
  CString t;
  if (!GetNextToken(rest, t)) {
    LogError(IDS_SCRIPT_DATE_INCOMPLETE, nullptr);
    return ISR_LINE_ERROR | 8;
  }
  const int op = CompareOperator(t);
  rule_->m_operator = op >= 0 ? op : FILTER_EQUAL;
  // With an operator the value is the next token; without one t holds it already.
  if (op >= 0 && !GetNextToken(rest, t)) {
    LogError(IDS_SCRIPT_DATE_INCOMPLETE, nullptr);
    return ISR_LINE_ERROR | 8;
  }
  FsDateTime date;
  if (!ParseFilterDate(t, date)) {
    LogError(IDS_SCRIPT_DATE_INVALID, t.c_str());
    return ISR_LINE_ERROR | 8;
  }
  // The time of day is cleared, so the rule holds a plain date.
  date.hour = date.minute = date.second = 0;
  rule_->m_date = date;
  return 0;
}

DWORD CIsoScript::OnFilterAttribute(CString& rest) {
  if (!rule_) return ISR_STOP | 9;
  rule_->m_kind = FILTER_ATTRIBUTE;
  CString t;
  if (!GetNextToken(rest, t)) {
    LogError(IDS_SCRIPT_ATTR_INCOMPLETE, nullptr);
    return ISR_LINE_ERROR | 8;
  }
  // The index serves twice, as the rule's operator and to pick the attribute bit, so both tables
  // must keep the same order.
  const int index = ParseFilterAttribute(t);
  if (index < 0) {
    LogError(IDS_SCRIPT_ATTR_INVALID, nullptr);
    return ISR_LINE_ERROR | 8;
  }
  rule_->m_operator = index;
  rule_->m_attribute = kFilterAttributeBits[index];
  return 0;
}

// "SIZE > 1000" sets the greater-than comparison with 1000, and "SIZE 1000" asks for equality. The
// number is decimal and has no unit.
DWORD CIsoScript::OnFilterSize(CString& rest) {
  if (!rule_) return ISR_STOP | 9;
  rule_->m_kind = FILTER_SIZE;
  CString t;
  if (!GetNextToken(rest, t)) {
    LogError(IDS_SCRIPT_SIZE_INCOMPLETE, nullptr);
    return ISR_LINE_ERROR | 8;
  }
  const int op = CompareOperator(t);
  rule_->m_operator = op >= 0 ? op : FILTER_EQUAL;
  if (op >= 0 && !GetNextToken(rest, t)) {
    LogError(IDS_SCRIPT_SIZE_INCOMPLETE, nullptr);
    return ISR_LINE_ERROR | 8;
  }
  unsigned long long n = 0;
  if (!ParseNumber(t, 10, n)) {
    LogError(IDS_SCRIPT_SIZE_INVALID, nullptr);
    return ISR_LINE_ERROR | 8;
  }
  rule_->m_size = n;
  return 0;
}
