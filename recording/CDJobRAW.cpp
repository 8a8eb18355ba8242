// Track image job.
#include "CDJobRAW.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <tuple>

#include "DroppedFile.h"
#include "NotedSource.h"
#include "SavedSourceKey.h"
#include "ImageDialogHooks.h"
#include "ImageFileFormat.h"
#include "MessageService.h"
#include "ProjectSection.h"
#include "ProjectTypes.h"
#include "RecordingTextIds.h"
#include "RegularFile.h"
#include "ResStrings.h"
#include "RecordingJobs.h"
#include "TessaroDoc.h"
#include "TrackFileProbe.h"
#include "inifile.h"

namespace {

// Offers one file as a single track and streams its data to the write, and also writes and reads
// that track's "[RAW n]" project section. MatchToFile is the centre: it opens the noted file,
// classifies it and decides whether the record's modes stand or the file's replace them. Load, a
// drop, the properties dialog and PrepareBuild all pass through it and then settle start block and
// length themselves. GetTracks hands the result to the host. FillBuffer opens the file with a
// first call without a buffer, checks it against the matched record, and then delivers it in
// order.
constexpr DWORD kNewJobFlags = TF_OTF | TF_RAW | TF_SHOW_TRACKLIST | 0x400000;  // 0x40608000
constexpr DWORD kLeadInExtra = 0x8;
constexpr DWORD kStateReady = 0x20000;
constexpr size_t kRawNameBytes = 512;

std::atomic<DWORD> g_nextInstance{0x100};

void Exclaim(const CString& text) { GetMessageService().Show({text, "", MB_OK | MB_ICONEXCLAMATION}); }

CString Decimal(unsigned long value) { return std::to_string(value); }

}  // namespace

// The counter is atomic, so two jobs made at the same time get different numbers. The first job
// gets 0x100.
DWORD NextJobInstanceId() { return g_nextInstance++; }

// Builds the whole section as one text and appends it in a single call. Flag lines appear just for
// flags that are set; a missing line leaves Load's default. The key names and number bases,
// hexadecimal for blocks and decimal for modes, must agree with CCDJobRAW::Load.
BOOL WriteRawSection(DWORD sectionId, const char* projectFile, const char* trackFile, DWORD startBlock,
                     DWORD blockCount, const ZEB_TRACKINFO* t, BOOL readOnly, DWORD writePosition,
                     const NotedFile* noted) {
  if (!t) return FALSE;
  const CString nl = "\r\n";
  CString s = nl + "[RAW " + Hex(sectionId) + "]" + nl;
  if (readOnly) s += "ReadOnly=1" + nl;
  if (noted && trackFile && trackFile[0]) s += SavedSourceLine(*noted);
  s += "File=" + CString(trackFile ? trackFile : "") + nl;
  s += "Start Block=" + Hex(startBlock) + nl;
  s += "Block Count=" + Hex(blockCount) + nl;
  s += "Track Mode=" + Decimal(t->wTrackMode) + nl;
  s += "Sub Mode=" + Decimal(t->bSubMode) + nl;
  s += "Data Mode=" + Decimal(t->wDataMode) + nl;
  const DWORD f = t->dwFlags;
  if (f & TF_SESSION) s += "Open Session=1" + nl;
  if (f & TF_MAKE_CDI) s += "CDI=1" + nl;
  if (f & TF_PREGAP) s += "Pregap=" + Hex(t->dwPregap) + nl;
  if (f & TF_LEADIN) s += "Leadin=1" + nl;
  if (f & TF_OVRLEN) s += "Ovr=1" + nl;
  if (f & TF_NEWDISC) s += "New Disc=1" + nl;
  if (f & TF_PREEMP) s += "Preemphasis=1" + nl;
  if (f & TF_COPYPR) s += "CopyProt=1" + nl;
  if (f & TF_WRPRE) s += "Write Pregap=1" + nl;
  // The value -1 stands for no position. A position node in the option chain below writes its own
  // line independently of this one.
  if ((f & TF_WRPOS) && writePosition != DWORD(-1)) s += "Write Position=" + Hex(writePosition) + nl;
  if (f & TF_DAORAW) s += "Raw Mode=1" + nl;
  int guard = 0;
  // The count of 64 ends the walk even if the chain is linked in a circle.
  for (const ZEB_TRACKOPTION* o = t->pOptions; o && guard < 64; o = o->pNext, ++guard) {
    if (o->dwKind == TOK_WRITE_SETTINGS) {
      s += "Write Settings=" + Hex(o->write.dwSettings) + " " + Hex(o->write.dwMask) + nl;
    } else if (o->dwKind == TOK_WRITE_POSITION) {
      // "OLO=" marks a position that continues a recorded disc; its value is the position itself.
      s += "Write Position=" + Hex(o->position.dwPosition) + nl;
      if (o->position.dwLeadOut) s += "OLO=" + Hex(o->position.dwPosition) + nl;
    }
  }
  if (t->pIndices) {
    // Index keys have exactly two digits, which is what Load looks for, so number 99 is the last
    // that can be written.
    for (int i = 0; i < t->wIndexCount && i < 100; ++i) {
      char key[16];
      std::snprintf(key, sizeof(key), "Index%02d=", i);
      s += key + Hex(t->pIndices[i]) + nl;
    }
  }
  // The length is bounded at 12, so a code that fills its field needs no terminator.
  if (t->szISRC[0]) s += "ISRC=" + CString(t->szISRC, strnlen(t->szISRC, 12)) + nl;
  return AppendProjectText(projectFile, s);
}

CCDJobRAW::CCDJobRAW() {
  m_wTypeCode = 6;
  m_hInstance = NextJobInstanceId();
  m_bHasPropertiesDialog = TRUE;
  m_pTypeInfo = FindProjectType("RAW");
  // The path text is longer than one node, so the name option is an array of nodes used as one
  // block: enough whole nodes for the fields before szName plus 512 bytes.
  m_nameOption.resize((offsetof(ZEB_TRACKOPTION, szName) + kRawNameBytes + sizeof(ZEB_TRACKOPTION) - 1) /
                      sizeof(ZEB_TRACKOPTION));
  m_nameOption[0].dwKind = TOK_NAME;
  m_settingsOption.dwKind = TOK_WRITE_SETTINGS;
  m_positionOption.dwKind = TOK_WRITE_POSITION;
  InitTrackRecord(&m_record);
  m_record.wTrackMode = TM_CDROM;
  m_record.dwFlags = kNewJobFlags;
  m_record.pJob = this;
}

CCDJobRAW::~CCDJobRAW() {
  if (m_fd >= 0) ::close(m_fd);
}

int CCDJobRAW::Exit() {
  DeleteInstance(m_hInstance);
  return 1;
}

// The note is dropped with the path, since it describes that file.
int CCDJobRAW::DeleteInstance(DWORD) {
  m_strPath.clear();
  m_noted = NotedFile();
  return 1;
}

int CCDJobRAW::SetCallbacks(ZEB_CALLBACKS* callbacks) {
  m_pCallbacks = callbacks;
  return 1;
}

int CCDJobRAW::GetMenu(int, LPARAM* out, int) {
  if (out) *out = 0;
  return 0;
}

BOOL CCDJobRAW::Create(const CString& name) {
  m_strName = name;
  return 1;
}

DWORD CCDJobRAW::New() {
  m_strPath.clear();
  m_noted = NotedFile();
  m_strRefusal.clear();
  m_bFileUnknown = false;
  InitTrackRecord(&m_record);
  m_record.wTrackMode = TM_CDROM;
  m_record.wDataMode = 0;
  m_record.dwFlags = kNewJobFlags;
  m_record.pJob = this;
  m_dwStartBlock = 0;
  m_dwBlockCount = 0;
  m_bIsWave = FALSE;
  CheckTrackFormat(FALSE);
  return m_hInstance;
}

// Links the chain anew from the name node on each call, so it can run any number of times. The
// order is name, settings, position, with the last two present once Load has found values for
// them. The nodes are members, so the chain lives as long as the job.
void CCDJobRAW::ChainOptions() {
  ZEB_TRACKOPTION* name = m_nameOption.data();
  ZEB_TRACKOPTION* tail = name;
  tail->pNext = nullptr;
  if (m_bSettingsChained) {
    tail->pNext = &m_settingsOption;
    tail = &m_settingsOption;
  }
  if (m_bPositionChained) {
    tail->pNext = &m_positionOption;
    tail = &m_positionOption;
  }
  tail->pNext = nullptr;
  m_record.pOptions = name;
}

void CCDJobRAW::SetFile(const CString& path) {
  m_strPath = path;
  m_noted = NoteFile(path);
}

TrackFileKind CCDJobRAW::KindOf(int fd) const {
  // Only a lead-in in data mode 10 is measured by the rule below; any other file is classified by
  // its content and then fitted to the record's modes.
  if (!(m_record.dwFlags & TF_LEADIN) || m_record.wDataMode != 10)
    return KindForTrack(ClassifyTrackFile(fd, m_strPath.c_str()), m_record.wTrackMode, m_record.wDataMode);
  // A lead-in's file is its CD-Text as subchannel data, 96 bytes a block.
  TrackFileKind kind;
  struct stat st;
  if (::fstat(fd, &st) != 0) return kind;
  kind.size = uint64_t(st.st_size);
  // The size must be a whole number of 96-byte blocks and not zero: 18432 bytes are 192 blocks,
  // while 18433 are refused as an unknown size.
  kind.refusal = !S_ISREG(st.st_mode)             ? TrackFileRefusal::kNotRegular
                 : kind.size == 0 || kind.size % 96 ? TrackFileRefusal::kUnknownSize
                                                    : TrackFileRefusal::kNone;
  kind.trackMode = m_record.wTrackMode;
  kind.dataMode = 10;
  kind.blocks = DWORD(std::min<uint64_t>(kind.size / 96, 0xFFFFFFFFull));
  return kind;
}

// Returns TRUE when the record's own modes were kept. FALSE has several causes, which callers tell
// apart by two members: m_bFileUnknown for a file that was refused, and m_fileSize equal to
// kNoSize when no size could be taken. With neither, the file was accepted and its modes replaced
// the record's. Start block and count are overwritten on success, so a caller that wants its own
// values must put them back.
bool CCDJobRAW::MatchToFile(bool takeFile) {
  m_strRefusal.clear();
  m_bFileUnknown = false;
  // Set before the first return, so each early exit leaves the size marked as unknown unless it is
  // filled in later.
  m_fileSize = kNoSize;
  if (m_strPath.empty()) return false;
  CString refusal;
  bool swapped = false;
  const int fd = OpenNotedSource(m_strPath, m_noted, refusal, &swapped);
  if (fd < 0) {
    // A missing file is named when the disc is written; one that is not the file noted is refused now. The
    // reason is kept either way.
    m_strRefusal = refusal;
    // A file that is merely missing does not count as unknown; GetTracks then does not colour its
    // row red.
    m_bFileUnknown = swapped;
    return false;
  }
  const TrackFileKind kind = KindOf(fd);
  ::close(fd);
  if (!kind.ok()) {
    m_strRefusal = TrackFileRefusalText(m_strPath, kind);
    m_bFileUnknown = true;
    m_bIsWave = FALSE;
    // A regular file that opened but was refused still has a usable size, from which Load can work
    // out a length.
    if (kind.refusal != TrackFileRefusal::kCannotOpen && kind.refusal != TrackFileRefusal::kNotRegular)
      m_fileSize = kind.size;
    return false;
  }
  const WORD tm = m_record.wTrackMode, dm = m_record.wDataMode;
  const bool lead = (m_record.dwFlags & TF_LEADIN) && dm == 10;
  // takeFile forces the file's modes on a track. A data mode 10 lead-in keeps its modes in either
  // case, because its content cannot be told from the bytes.
  const bool fits = lead || (!takeFile && RecordFitsFile(kind, tm, dm, m_record.bSubMode));
  if (!fits) {
    m_record.wTrackMode = kind.trackMode;
    m_record.wDataMode = kind.dataMode;
    m_record.bSubMode = 0;
  }
  m_dwStartBlock = kind.startBlock;
  m_dwBlockCount = kind.blocks;
  // Kept modes count the file in their own sectors (headerless sound in a file of data's size, say).
  const uint32_t sector = q9d::SectorSize(m_record.wDataMode, m_record.bSubMode);
  // Rounded up, so a last partial sector counts: 2353 bytes at 2352 a sector are 2 blocks. The
  // result is capped at 32 bits.
  if (fits && !lead && !kind.isWave && sector)
    m_dwBlockCount = DWORD(std::min<uint64_t>((kind.size + sector - 1) / sector, 0xFFFFFFFFull));
  m_dwDataOffset = kind.dataOffset;
  m_bIsWave = kind.isWave;
  m_dwSampleFrames = kind.sampleFrames;
  m_fileSize = kind.size;
  return fits;
}

BOOL CCDJobRAW::TakeSourceReadErrors() { return !m_strReadError.empty(); }

void CCDJobRAW::ShowSourceReadErrors() {
  if (m_strReadError.empty()) return;
  Exclaim(m_strReadError);
  m_strReadError.clear();
}

// Finds this job's row in the track table and narrows the modes by its neighbours. Without a
// table, or with no row of its own, all five modes remain.
std::vector<WORD> CCDJobRAW::ChooseAllowedModes() const {
  std::vector<WORD> allowed = {0, 1, 2, 3, 4};
  const ZEB_TRACKINFO* table = GetTrackTable();
  const int count = GetTrackTableCount();
  if (!table) return allowed;
  for (int i = 0; i < count; ++i) {
    if (table[i].pJob != this) continue;
    // A track that opens a session does not depend on the one before it, and the following track
    // counts only if it opens none itself.
    if (i > 0 && !(table[i].dwFlags & TF_SESSION)) {
      const WORD before = table[i - 1].wTrackMode;
      if (before == TM_CDDA) allowed = {0};
      else if (before >= 2 && before <= 4) allowed = {0, 2, 3, 4};
    }
    // The following track's rule wins.
    if (i + 1 < count && !(table[i + 1].dwFlags & TF_SESSION)) {
      // The list is replaced, not narrowed further: between a track of mode 2 and one of mode 3,
      // {0, 2, 3, 4} is set first and then becomes {1, 2, 3, 4}.
      const WORD after = table[i + 1].wTrackMode;
      if (after == TM_CDROM) allowed = {1};
      else if (after >= 2 && after <= 4) allowed = {1, 2, 3, 4};
    }
  }
  return allowed;
}

// With adjust the mode is corrected silently; without it the user is told and the record stays as
// it was. FALSE also comes back when there is no track table, so a caller that must tell the two
// apart asks GetTrackTable too.
BOOL CCDJobRAW::CheckTrackFormat(BOOL adjust) {
  if (!GetTrackTable()) return FALSE;
  m_allowedModes = ChooseAllowedModes();
  if (!IsTrackModeAllowed(m_record.wTrackMode)) {
    if (!adjust) {
      Exclaim(LoadResString(IDS_TRACK_MODE_INVALID));
      return FALSE;
    }
    // The list is never empty, since each rule puts at least one mode in it. Its first entry is
    // the default.
    m_record.wTrackMode = m_allowedModes.front();
  }
  // An audio track works with data mode 6 or 7; anything else becomes 7.
  if (m_record.wTrackMode == TM_CDDA && m_record.wDataMode != 6 && m_record.wDataMode != 7) m_record.wDataMode = 7;
  return TRUE;
}

int CCDJobRAW::Notify(int what, int detail) {
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  if (what != JOBNOTIFY_PROJECT || detail != JOBNOTIFY_CREATED || !m_strPath.empty() || !doc) return 0;
  // The row shows the mode its dialog opens on: the first one its place allows, quietly.
  ZEB_TRACKINFO* table = nullptr;
  // CheckTrackFormat gives up without a track table, so the document is asked for its tracks
  // first.
  doc->GetTracks(&table, FALSE, 0);
  CheckTrackFormat(TRUE);
  return 0;
}

BOOL CCDJobRAW::IsTrackModeAllowed(WORD trackMode) {
  // The list is kept from the last time it was worked out. CheckTrackFormat and PrepareBuild
  // refresh it before asking, because the neighbours may have changed.
  if (m_allowedModes.empty()) m_allowedModes = ChooseAllowedModes();
  for (WORD mode : m_allowedModes)
    if (mode == trackMode) return TRUE;
  return FALSE;
}

BOOL CCDJobRAW::AcceptsDroppedFile(BOOL isFolder, DWORD payloadClassFlags) {
  return !isFolder && (payloadClassFlags & 0x1F) == 0;
}

BOOL CCDJobRAW::DragQuery(void* drag, LPARAM, LPARAM, LPARAM, LPARAM) {
  CString path;
  BOOL folder = FALSE;
  WORD classes = 0;
  return OneDroppedFile(drag, path, &folder, &classes) && AcceptsDroppedFile(folder, classes);
}

BOOL CCDJobRAW::DragDrop(void* drag, LPARAM, LPARAM, LPARAM, LPARAM flags) {
  CString path;
  BOOL folder = FALSE;
  if (!OneDroppedFile(drag, path, &folder, nullptr) || folder) return FALSE;
  return TakeDroppedFile(path, DWORD(flags));
}

// Works in two stages: the file is first classified on its own with nothing changed, then taken
// into the record and checked against the track's place. A failure in the second stage restores
// the job's previous values.
BOOL CCDJobRAW::TakeDroppedFile(const CString& path, DWORD flags) {
  if ((flags & 0xFFFF) && !m_strPath.empty()) {
    if (GetMessageService().Show({LoadResString(IDS_REPLACE_INPUT_FILE), "", MB_YESNO | MB_ICONQUESTION}) != IDYES)
      return FALSE;
  }
  // The file is taken only when it is a track; the job keeps what it had otherwise.
  const NotedFile noted = NoteFile(path);
  CString refusal;
  const int fd = OpenNotedSource(path, noted, refusal);
  if (fd >= 0) {
    const TrackFileKind kind = ClassifyTrackFile(fd, path.c_str());
    ::close(fd);
    // A recognised file without a single block is refused too, with a text of its own. For an
    // accepted kind TrackFileRefusalText must give an empty text, as an empty refusal is what lets
    // the drop go on.
    refusal = kind.ok() && kind.blocks == 0 ? FormatMessageText(LoadResString(IDS_TRACK_FILE_UNKNOWN), {path})
                                            : TrackFileRefusalText(path, kind);
  }
  if (!refusal.empty()) {
    Exclaim(refusal);
    return FALSE;
  }
  // A file the track's place refuses (the check says why) changes nothing.
  const auto before = std::make_tuple(m_strPath, m_noted, m_record, m_dwStartBlock, m_dwBlockCount, m_dwDataOffset,
                                      m_dwSampleFrames, m_bIsWave, m_fileSize, m_bFileUnknown, m_strRefusal);
  m_strPath = path;
  m_noted = noted;
  // The lead-in flags go before MatchToFile, because KindOf would otherwise measure the dropped
  // file as CD-Text. TF_OTF comes back, since Load clears it for a lead-in.
  m_record.dwFlags &= ~DWORD(TF_LEADIN | kLeadInExtra);
  m_record.dwFlags |= TF_OTF;
  // The result is of no use here: told to take the file's modes for a track that is no lead-in,
  // MatchToFile returns false even on success. The size tells whether it worked.
  MatchToFile(true);
  if (m_fileSize == kNoSize) {
    // Classified a moment ago, refused as it is matched (replaced since, or reached through a link): not taken.
    const CString why = m_strRefusal.empty() ? LoadResString(IDS_ERROR_OPENING_FILE) + path : m_strRefusal;
    // Puts back everything the match may have changed. A member that MatchToFile newly sets must
    // join the saved tuple and both of these lists, in the same order.
    std::tie(m_strPath, m_noted, m_record, m_dwStartBlock, m_dwBlockCount, m_dwDataOffset, m_dwSampleFrames, m_bIsWave,
             m_fileSize, m_bFileUnknown, m_strRefusal) = before;
    Exclaim(why);
    return FALSE;
  }
  m_record.dwLength = m_dwBlockCount;
  const BOOL fits = CheckTrackFormat(FALSE);
  // FALSE without a track table is no refusal, so the file is put back only when there was a table
  // to check against.
  if (!fits && GetTrackTable()) {
    std::tie(m_strPath, m_noted, m_record, m_dwStartBlock, m_dwBlockCount, m_dwDataOffset, m_dwSampleFrames, m_bIsWave,
             m_fileSize, m_bFileUnknown, m_strRefusal) = before;
    return FALSE;
  }
  if (CTessaroDoc* doc = CTessaroDoc::GetDoc()) doc->TrackListChanged();
  return fits;  // without a track table there is no place to check: taken, but not confirmed
}

// Reads the project's general write settings, then the track's section, and finally lets the file
// itself correct what the lines said. A missing or refused file does not make the load fail: the
// job keeps its path and numbers, so the project can still be opened and saved.
BOOL CCDJobRAW::Load(const char* projectFile, int savedNumber) {
  // The section is read first: a name that is no regular project file goes no further.
  std::vector<CString> lines;
  const SectionRead read = ReadProjectSection(projectFile, "[RAW " + Hex(DWORD(savedNumber)) + "]", lines);
  if (read == SectionRead::kCannotOpen) {
    Exclaim(LoadResString(IDS_PROJECT_OPEN_ERROR));
    return FALSE;
  }

  // Write mode and position of the project.
  char value[64] = {};
  GetPrivateProfileString(kProjectSection, "Write Mode", "", value, sizeof(value), projectFile);
  if (strcasecmp(value, "DAO") == 0 || strcasecmp(value, "TAO") == 0) {
    const DWORD mode = strcasecmp(value, "DAO") == 0 ? 1 : 2;
    // Setting and mask get the same bit, 1 for DAO and 2 for TAO. "Write Settings=" lines in the
    // section add their bits to these.
    m_settingsOption.write.dwSettings = mode;
    m_settingsOption.write.dwMask = mode;
    m_bSettingsChained = true;
  }
  value[0] = 0;
  GetPrivateProfileString(kProjectSection, "Write Position", "", value, sizeof(value), projectFile);
  if (value[0]) {
    m_positionOption.position.dwPosition = ParseHex(value);
    m_bPositionChained = true;
  }
  // Tested this late so that the project's write mode and position are taken even when the track's
  // section is missing.
  if (read == SectionRead::kNoSection) return FALSE;

  bool haveBlockCount = false, haveStartBlock = false;
  DWORD blockCountRead = 0;
  int highestIndex = -1;
  CString v;
  // Uses the value that TakeKey last put in v, so it must be called in the branch that took it. It
  // sets bits and clears none: "Ovr=0" changes nothing.
  auto flag = [&](DWORD bit) {
    if (std::strtoul(v.c_str(), nullptr, 10) != 0) m_record.dwFlags |= bit;
  };
  NotedFile saved;
  bool haveSaved = false;
  for (const CString& line : lines) {
    if (TakeKey(line, "Source=", v)) {
      haveSaved = ParseSavedSource(v, saved);
    } else if (TakeKey(line, "File=", v)) {
      // A relative name is the project folder's (the current folder while the project loads): kept whole, so
      // that the project saved into another folder still finds the file.
      std::error_code error;
      const std::filesystem::path whole = std::filesystem::absolute(v, error);
      // An empty name stays empty, where making it absolute would give the folder itself. From the
      // folder /work, "tracks/../a.bin" becomes "/work/a.bin". If the path cannot be made
      // absolute, it is kept as read.
      SetFile(v.empty() || error ? v : whole.lexically_normal().string());
    } else if (TakeKey(line, "Start Block=", v)) {
      m_dwStartBlock = ParseHex(v);
      haveStartBlock = true;
    } else if (TakeKey(line, "Block Count=", v)) {
      blockCountRead = ParseHex(v);
      haveBlockCount = true;
    } else if (TakeKey(line, "Track Mode=", v)) {
      m_record.wTrackMode = WORD(std::strtoul(v.c_str(), nullptr, 10));
    } else if (TakeKey(line, "Data Mode=", v)) {
      m_record.wDataMode = WORD(std::strtoul(v.c_str(), nullptr, 10));
    } else if (TakeKey(line, "Sub Mode=", v)) {
      m_record.bSubMode = BYTE(std::strtoul(v.c_str(), nullptr, 10));
    } else if (TakeKey(line, "Leadin=", v)) {
      if (std::strtoul(v.c_str(), nullptr, 10) != 0) {
        // Both bits are set together and TF_OTF is cleared; TakeDroppedFile undoes exactly this
        // when a track file replaces the lead-in.
        m_record.dwFlags |= TF_LEADIN | kLeadInExtra;
        m_record.dwFlags &= ~DWORD(TF_OTF);
      }
    } else if (TakeKey(line, "ReadOnly=", v)) {
      m_bReadOnly = std::strtoul(v.c_str(), nullptr, 10) != 0;
    } else if (TakeKey(line, "Ovr=", v)) {
      flag(TF_OVRLEN);
    } else if (TakeKey(line, "New Disc=", v)) {
      flag(TF_NEWDISC);
    } else if (TakeKey(line, "Preemphasis=", v)) {
      flag(TF_PREEMP);
    } else if (TakeKey(line, "CopyProt=", v)) {
      flag(TF_COPYPR);
    } else if (TakeKey(line, "Write Pregap=", v)) {
      flag(TF_WRPRE);
    } else if (TakeKey(line, "Open Session=", v)) {
      flag(TF_SESSION);
    } else if (TakeKey(line, "CDI=", v)) {
      flag(TF_MAKE_CDI);
    } else if (TakeKey(line, "Pregap=", v)) {
      m_record.dwPregap = ParseHex(v);
      m_record.dwFlags |= TF_PREGAP;
    } else if (line.compare(0, 5, "Index") == 0 && line.size() > 8 && std::isdigit(uint8_t(line[5])) &&
               std::isdigit(uint8_t(line[6])) && line[7] == '=') {
      const int number = (line[5] - '0') * 10 + (line[6] - '0');
      m_indexPositions[number] = ParseHex(line.substr(8));
      // The highest number decides the count, not the number of lines: a lone "Index05=" line
      // gives a count of 6, entry 0 included.
      highestIndex = std::max(highestIndex, number);
      m_wIndexNumber = WORD(number);
    } else if (TakeKey(line, "ISRC=", v)) {
      std::memset(m_record.szISRC, 0, sizeof(m_record.szISRC));
      std::memcpy(m_record.szISRC, v.data(), std::min<size_t>(v.size(), 12));
    } else if (TakeKey(line, "Write Position=", v)) {
      m_positionOption.position.dwPosition = ParseHex(v);
      m_bPositionChained = true;
    } else if (TakeKey(line, "OLO=", v)) {
      // The line sets the flag, also for position 0.
      m_positionOption.position.dwLeadOut = std::max<DWORD>(ParseHex(v), 1);
      m_bPositionChained = true;
    } else if (TakeKey(line, "Write Settings=", v)) {
      const size_t blank = v.find(' ');
      const DWORD first = ParseHex(v);
      // A line with a single value uses it for settings and mask alike. Bits are added, so several
      // lines combine.
      const DWORD second = blank == CString::npos ? first : ParseHex(v.substr(blank + 1));
      m_settingsOption.write.dwSettings |= first;
      m_settingsOption.write.dwMask |= second;
      m_bSettingsChained = true;
    } else if (TakeKey(line, "Raw Mode=", v)) {
      flag(TF_DAORAW);
    }
  }
  // The file is taken only where it is the one the project was saved with (or saved anew since).
  if (!m_strPath.empty()) m_noted = NoteSavedSource(m_strPath, haveSaved ? &saved : nullptr);
  // The file decides its kind: the lines' modes stand only where they fit what the file is.
  const DWORD startRead = m_dwStartBlock;
  const bool linesFit = MatchToFile(false);
  // MatchToFile has put the file's own start block in place. The saved one returns when the modes
  // fit, and also when the file is missing or refused, so the project's numbers are not lost. It
  // is dropped only when the file turned out to be another kind of track.
  if (haveStartBlock && (linesFit || m_bFileUnknown || m_fileSize == kNoSize)) m_dwStartBlock = startRead;
  if (m_bFileUnknown) Exclaim(m_strRefusal);
  if (highestIndex >= 0) {
    // Points into the job's own array, which lives as long as the record.
    m_record.pIndices = m_indexPositions;
    m_record.wIndexCount = WORD(highestIndex + 1);
  }
  // The length: the file's sectors after the start block, clamped at 0 and at the block count read.
  DWORD length = 0;
  const uint32_t sectorSize = q9d::SectorSize(m_record.wDataMode, m_record.bSubMode);
  if (m_bIsWave || m_fileSize == kNoSize || sectorSize == 0) {
    const DWORD count = haveBlockCount ? blockCountRead : m_dwBlockCount;
    length = count > m_dwStartBlock ? count - m_dwStartBlock : 0;
  } else {
    // Counts a partial last sector as a whole one. A file of 235200 bytes at 2352 a sector has 100
    // sectors; from start block 10 there are 90 left, and a saved count of 50 cuts that to 50. A
    // start beyond the end gives 0, not a wrapped number.
    const uint64_t sectors = (m_fileSize + sectorSize - 1) / sectorSize;
    length = DWORD(std::min<uint64_t>(sectors > m_dwStartBlock ? sectors - m_dwStartBlock : 0, 0xFFFFFFFFull));
  }
  if (haveBlockCount && length > blockCountRead) length = blockCountRead;
  m_dwBlockCount = length;
  m_record.dwLength = length;
  ChainOptions();
  return TRUE;
}

BOOL CCDJobRAW::Save(const char* projectFile) {
  return WriteRawSection(m_hInstance, projectFile, m_strPath.c_str(), m_dwStartBlock, m_dwBlockCount, &m_record,
                         FALSE, DWORD(-1), &m_noted);
}

WORD CCDJobRAW::GetTracks(ZEB_TRACKINFO* r, int) {
  // Without a record the host asks for the count, which is 1 as soon as a path is set, whether or
  // not the file can be opened.
  if (!r) return m_strPath.empty() ? 0 : 1;
  r->wTrackMode = m_record.wTrackMode;
  r->wDataMode = m_record.wDataMode;
  r->dwLength = m_record.dwLength;
  r->dwFlags = m_record.dwFlags;
  r->wIndexCount = m_record.wIndexCount;
  r->pIndices = m_record.pIndices;
  r->dwPregap = m_record.dwPregap;
  r->bSubMode = m_record.bSubMode;
  r->pJob = this;
  const size_t n = std::min(m_strPath.size(), sizeof(r->szSourceFile) - 5);  // at most 259 characters
  std::memcpy(r->szSourceFile, m_strPath.data(), n);
  r->szSourceFile[n] = 0;
  std::memcpy(r->szISRC, m_record.szISRC, sizeof(r->szISRC));
  // Changed in the host's copy alone, so Save still writes the record's own mode.
  if (r->wTrackMode == TM_CDI) {
    r->wTrackMode = TM_CDXA;
    r->dwFlags |= TF_MAKE_CDI;
  }
  if (m_strPath.empty()) {
    r->dwLength = 0;
    r->dwFlags |= TF_RED;
    return 0;
  }
  // The colour bits are replaced as a group, so a row's earlier colour cannot mix with the new
  // one. Red marks a refused file.
  r->dwFlags = (r->dwFlags & ~DWORD(TF_COLOR_MASK)) | (m_bFileUnknown ? DWORD(TF_RED) : kStateReady);
  // The name option: the path's last 512 characters, ".." in front when it is longer.
  ChainOptions();
  char* name = reinterpret_cast<char*>(m_nameOption.data()) + offsetof(ZEB_TRACKOPTION, szName);
  CString text = m_strPath;
  // A path of 600 characters is cut at position 91: its last 509 characters plus the two dots make
  // 511, and the terminator fills the 512 bytes.
  if (text.size() > kRawNameBytes - 1) text = ".." + text.substr(text.size() - (kRawNameBytes - 1) + 2);
  std::memcpy(name, text.c_str(), text.size() + 1);
  r->pOptions = m_record.pOptions;
  return 1;
}

// Returns 0 when the write may start and 1 after telling the user why not. The checks run from the
// path through the track's place to the file as it is now.
DWORD CCDJobRAW::PrepareBuild(DWORD) {
  m_strReadError.clear();
  if (m_strPath.empty()) {
    Exclaim(LoadResString(IDS_NO_FILE_SPECIFIED));
    return 1;
  }
  // A layout the track's own dialog calls invalid is said before anything is written, never written.
  if (GetTrackTable()) {
    // Worked out anew because tracks may have been added or moved since the list was made.
    m_allowedModes = ChooseAllowedModes();
    if (!IsTrackModeAllowed(m_record.wTrackMode)) {
      Exclaim(m_strPath + "\n\n" + LoadResString(IDS_TRACK_MODE_INVALID));
      return 1;
    }
  }
  // The file is matched again as it is now: what it holds decides the track the write reads.
  const DWORD start = m_dwStartBlock, count = m_dwBlockCount;
  const bool kept = MatchToFile(false);
  // Tested before the missing size, because a swapped file has no size either and its own message
  // says more.
  if (m_bFileUnknown) {
    Exclaim(m_strRefusal);
    return 1;
  }
  if (m_fileSize == kNoSize) {
    Exclaim(LoadResString(IDS_ERROR_OPENING_FILE) + m_strPath);
    return 1;
  }
  if (kept) {
    // The match replaced these with the whole file's values; the part chosen by the user or the
    // project is put back.
    m_dwStartBlock = start;
    m_dwBlockCount = count;
  } else {
    // The file is another kind of track than the record said: the file's length goes with its kind.
    m_record.dwLength = m_dwBlockCount;
  }
  // The product is formed in 64 bits, since a byte position can exceed 32. Start block 100 at 2352
  // a sector is byte 235200: a file of that size passes, one byte less is refused.
  const uint64_t at = uint64_t(q9d::SectorSize(m_record.wDataMode, m_record.bSubMode)) * m_dwStartBlock;
  if (at > m_fileSize) {
    Exclaim(LoadResString(IDS_ERROR_READING_FILE) + m_strPath);
    return 1;
  }
  return 0;
}

// A call without a buffer opens the file and sets the range to read, or just closes it when bytes
// is 0. Calls with a buffer then deliver the range in order; the record number is not used, as the
// job has a single track.
DWORD CCDJobRAW::FillBuffer(DWORD, void* buffer, DWORD bytes) {
  if (!buffer) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (bytes == 0) return 0;
    // Read only as noted, and only while the file is still the track the record was matched to.
    CString refusal;
    m_fd = OpenNotedSource(m_strPath, m_noted, refusal);
    if (m_fd >= 0) {
      const TrackFileKind kind = KindOf(m_fd);
      const bool lead = (m_record.dwFlags & TF_LEADIN) && m_record.wDataMode == 10;
      if (!kind.ok()) {
        refusal = TrackFileRefusalText(m_strPath, kind);
      } else if (!lead && (!RecordFitsFile(kind, m_record.wTrackMode, m_record.wDataMode, m_record.bSubMode) ||
                           kind.isWave != bool(m_bIsWave) || kind.dataOffset != m_dwDataOffset)) {
        refusal = LoadResString(IDS_ERROR_OPENING_FILE) + m_strPath + " (" + LoadResString(IDS_SOURCE_REPLACED) + ")";
      }
      if (!refusal.empty()) {
        ::close(m_fd);
        m_fd = -1;
      }
    }
    if (m_fd < 0) {
      // Nothing is shown during the write; the text waits for ShowSourceReadErrors.
      m_strReadError = refusal;
      return 0;
    }
    ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    struct stat st;
    if (::fstat(m_fd, &st) != 0) {
      ::close(m_fd);
      m_fd = -1;
      return 0;
    }
    const uint32_t sectorSize = q9d::SectorSize(m_record.wDataMode, m_record.bSubMode);
    m_readStart = uint64_t(sectorSize) * m_dwStartBlock;
    m_readEnd = uint64_t(st.st_size);
    if (m_bIsWave) {
      m_readStart += m_dwDataOffset;
      // A sample frame is 4 bytes. With the data at offset 44 and 588 frames, reading ends at byte
      // 2396, or at the end of the file if that comes first.
      m_readEnd = std::min<uint64_t>(m_readEnd, uint64_t(m_dwDataOffset) + 4ull * m_dwSampleFrames);
    }
    m_delivered = 0;
    return bytes;
  }
  std::memset(buffer, 0, bytes);
  if (m_fd < 0) return 0;
  const uint64_t at = m_readStart + m_delivered;
  if (m_record.dwFlags & TF_LEADIN) return FillLeadIn(static_cast<uint8_t*>(buffer), bytes);
  // Every read stops at the end of the track's data (a WAVE file's later chunks are no sound).
  const uint64_t want = at >= m_readEnd ? 0 : std::min<uint64_t>(bytes, m_readEnd - at);
  size_t got = 0;
  // pread may return fewer bytes than asked for, so it is repeated from where it stopped. An
  // interrupted call is tried again, any other error returns 0, and an early end of file leaves
  // the loop.
  while (got < want) {
    const ssize_t n = ::pread(m_fd, static_cast<uint8_t*>(buffer) + got, size_t(want - got), off_t(at + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 0;
    if (n == 0) break;
    got += size_t(n);
  }
  // Moves by the full request even after a short read, so the position stays in step with the
  // blocks the caller counts.
  m_delivered += bytes;
  // At the end of the track the last request counts as full: with data ending at byte 5000, a
  // request for 4096 bytes at 4096 reads 904 and leaves 3192 zeros. If the file ended before the
  // expected place, the smaller count is returned instead.
  if (got < bytes && at + got >= m_readEnd) return bytes;  // the rest of the buffer stays zero
  return DWORD(got);
}

// The lead-in's blocks repeat from the start of the track until the lead-in is full.
DWORD CCDJobRAW::FillLeadIn(uint8_t* buffer, DWORD bytes) {
  const uint64_t sector = q9d::SectorSize(m_record.wDataMode, m_record.bSubMode);
  uint64_t cycle = m_readEnd > m_readStart ? m_readEnd - m_readStart : 0;
  // The repeated part is cut to whole sectors, so a repetition cannot start in the middle of one:
  // 1000 bytes at 96 a sector become 960. A sector size of 0 makes the cycle 0, and the buffer
  // stays zero.
  cycle -= sector ? cycle % sector : cycle;
  size_t got = 0;
  while (cycle && got < bytes) {
    const uint64_t pos = m_readStart + (m_delivered + got) % cycle;
    // One read stops where the repetition ends. With a cycle of 960 and 900 bytes delivered, a
    // request for 100 reads 60 from position 900 and then 40 from the start.
    const size_t want = size_t(std::min<uint64_t>(bytes - got, m_readStart + cycle - pos));
    const ssize_t n = ::pread(m_fd, buffer + got, want, off_t(pos));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the file shrank: the rest stays zero
    got += size_t(n);
  }
  m_delivered += bytes;
  return bytes;
}

int CCDJobRAW::ShowPropertiesDialog(CWnd* parent, int) {
  const auto& show = GetImageDialogHooks().trackImage;
  if (!show) return 0;
  // A track without a file has no mode the user chose: it takes the first one its place allows, quietly.
  CheckTrackFormat(m_strPath.empty());
  // The dialog edits a copy, so a cancelled dialog, or a job marked read-only, leaves the file,
  // blocks and modes untouched.
  TrackImageEdit edit;
  edit.file = m_strPath;
  edit.startBlock = m_dwStartBlock;
  edit.blockCount = m_dwBlockCount;
  edit.trackMode = m_record.wTrackMode;
  edit.dataMode = m_record.wDataMode;
  edit.readOnly = m_bReadOnly;
  const int result = show(parent, *this, edit);
  if (result != IDOK || m_bReadOnly) return result;
  // Compared before the values are taken over below; afterwards the two sides would be equal.
  const bool changed = edit.file != m_strPath || edit.startBlock != m_dwStartBlock ||
                       edit.blockCount != m_dwBlockCount || edit.trackMode != m_record.wTrackMode ||
                       edit.dataMode != m_record.wDataMode;
  if (edit.file != m_strPath) SetFile(edit.file);
  m_record.wTrackMode = edit.trackMode;
  m_record.wDataMode = edit.dataMode;
  // The user's choices stand where they fit the file; what the file is decides the rest.
  const bool fits = MatchToFile(false);
  if (m_bFileUnknown) Exclaim(m_strRefusal);
  // MatchToFile has set the whole file's blocks. The user's numbers return when the modes fit or
  // when the file could not be judged; otherwise the file's own numbers stand with its own modes.
  if (fits || m_fileSize == kNoSize || m_bFileUnknown) {
    m_dwStartBlock = edit.startBlock;
    m_dwBlockCount = edit.blockCount;
  }
  m_record.dwLength = m_dwBlockCount;
  if (CTessaroDoc* doc = CTessaroDoc::GetDoc(); changed && doc) doc->TrackListChanged();
  return result;
}
