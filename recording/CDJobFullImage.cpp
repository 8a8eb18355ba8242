// Disc image job.
#include "CDJobFullImage.h"
#include "WriteThread.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "CDJobRAW.h"
#include "CommandRouter.h"
#include "DroppedFile.h"
#include "EmulatorControl.h"
#include "ImageDialogHooks.h"
#include "ImageServices.h"
#include "MessageService.h"
#include "NotedSource.h"
#include "PathStrings.h"
#include "PlugMgr.h"
#include "ProjectSection.h"
#include "ProjectTypes.h"
#include "RecordingJobs.h"
#include "RecordingTextIds.h"
#include "ResStrings.h"
#include "SavedSourceKey.h"
#include "TessaroDoc.h"

namespace {

// Presents one disc image file as host track records and delivers its sectors to the write.
// ReadRecords turns the image's track table into m_records and several vectors that share its
// record number; GetTracks copies the records out, loading them first when needed, and FillBuffer
// takes the same number to pick what it reads. The job's own reads go through OpenImage, which
// opens the path under the note taken with it. A FillBuffer call without a buffer selects a
// record, later calls deliver blocks onwards from there, and Discard ends the run.
// RegisterRecordingJobs makes this job and the track image job known to the host.
constexpr DWORD kImageRecordFlags = TF_OTF | TF_PREGAP | TF_RAW | TF_OVRLEN | TF_SHOW_TRACKLIST | 0x400000 |
                                    0x20000 | 0x20;  // 0x40728060
constexpr DWORD kEmptyImageFlags = TF_FIRSTJOB | TF_RED | TF_SHOW_TRACKLIST;  // 0x08240000
constexpr size_t kNameBytes = 512;
constexpr DWORD kRunOutBlocks = 2;  // closing a data track written track at once
constexpr DWORD kRunOutOfAVolume = 150;  // the empty blocks after a data disc's volume (the post-gap's length)
// Rounds up to whole nodes, so that an array of them holds the fields before szName plus 512 bytes
// of text. With an offset of 16 and a node size of 40, for instance, (16 + 512 + 39) / 40 gives 14
// nodes, 560 bytes for the 528 needed.
constexpr size_t kNameNodes = (offsetof(ZEB_TRACKOPTION, szName) + kNameBytes + sizeof(ZEB_TRACKOPTION) - 1) /
                              sizeof(ZEB_TRACKOPTION);

// The text runs on past the first node into the rest of its array, so its address is counted from
// the node's start. The node must be the first of kNameNodes.
char* NameText(ZEB_TRACKOPTION* node) { return reinterpret_cast<char*>(node) + offsetof(ZEB_TRACKOPTION, szName); }

bool IsImageName(const CString& path) {
  CString ext;
  return GetFileExtension(path, ext, FALSE) && strcasecmp(ext.c_str(), "q9d") == 0;
}

}  // namespace

// The instance number also becomes the section number in Save. The two option nodes get their kind
// once here; ReadRecords fills in the values and links them.
CCDJobFullImage::CCDJobFullImage() {
  m_wTypeCode = 23;
  m_hInstance = NextJobInstanceId();
  m_bHasPropertiesDialog = TRUE;
  m_pTypeInfo = FindProjectType("CDIMG");
  m_positionOption.dwKind = TOK_WRITE_POSITION;
  m_settingsOption.dwKind = TOK_WRITE_SETTINGS;
}

CCDJobFullImage::~CCDJobFullImage() {
  FreeRecords();
  m_image.Close();
}

int CCDJobFullImage::Exit() {
  DeleteInstance(m_hInstance);
  return 1;
}

// The path and its note stay, and m_bLoaded is cleared, so a later GetTracks reads the records
// again from the same image.
int CCDJobFullImage::DeleteInstance(DWORD) {
  FreeRecords();
  return 1;
}

int CCDJobFullImage::SetCallbacks(ZEB_CALLBACKS* callbacks) {
  m_pCallbacks = callbacks;
  return 1;
}

int CCDJobFullImage::GetMenu(int, LPARAM* out, int) {
  if (out) *out = 0;
  return 0;
}

BOOL CCDJobFullImage::Create(const CString& name) {
  m_strName = name;
  return 1;
}

// The vectors share one index and are emptied together. Records hold plain pointers into
// m_indexTables and m_nameOptions, and GetTracks copies those pointers out, so records handed out
// earlier must not be used after this.
void CCDJobFullImage::FreeRecords() {
  m_records.clear();
  m_indexTables.clear();
  m_imageTrack.clear();
  m_endsInRunOut.clear();
  m_nameOptions.clear();
  m_bLoaded = FALSE;
}

bool CCDJobFullImage::EndsInEmptyBlocks(const ZEB_TRACKINFO& r, int imageTrack, DWORD skip, DWORD count) {
  // The blocks tested start at dwLength - skip - count: a track of 1000 blocks with skip 150 and
  // count 2 is tested at blocks 848 and 849. The length test keeps that subtraction from wrapping
  // below zero.
  if (r.wTrackMode == TM_CDDA || (r.dwFlags & TF_LEADIN) || r.dwLength < skip + count) return false;
  const uint32_t size = q9d::SectorSize(r.wDataMode, r.bSubMode);
  // With sub mode 1 or 2 each block ends in 96 subchannel bytes, which are no user data: 2448
  // bytes leave 2352 to look at.
  const uint32_t sector = size - (r.bSubMode == 1 || r.bSubMode == 2 ? 96 : 0);  // without the subchannel
  if (size == 0 || sector == 0) return false;
  std::vector<uint8_t> blocks(size_t(size) * count);
  // Blocks that cannot be read count as not empty, so the track keeps its full length.
  if (!m_image.ReadSectors(imageTrack, r.dwLength - skip - count, blocks.data(), DWORD(blocks.size()))) return false;
  for (DWORD b = 0; b < count; ++b) {
    const uint8_t* p = blocks.data() + size_t(b) * size;
    // The user data of each block holds nothing: after sync, header and subheader in a whole sector (by its
    // mode byte), after the subheader in a Mode 2 block without its sync and header.
    uint32_t begin = 0, end = sector;
    if (sector >= 2352) {
      // Byte 15 is the mode byte, after 12 sync bytes and 3 address bytes. Mode 1 holds 2048 user
      // bytes from 16; the checksums after them are not zero even in an empty sector, so they stay
      // out of the test. In Mode 2, bit 0x20 of the subheader tells Form 2, whose data runs to
      // 2348, from Form 1, which ends at 2072.
      if (p[15] == 1) begin = 16, end = 2064;
      else if (p[15] == 2) begin = 24, end = (p[18] & 0x20) ? 2348 : 2072;
      else begin = 16;
    } else if (sector == 2056 || sector == 2332 || sector == 2336) {
      begin = 8;
    }
    if (std::any_of(p + begin, p + end, [](uint8_t c) { return c != 0; })) return false;
  }
  return true;
}

// The path and its note belong together: OpenImage opens the path against m_noted, so a path set
// without a new note would be compared with the previous file.
void CCDJobFullImage::SetImagePath(const CString& path) {
  m_strPath = path;
  m_noted = NoteFile(path);
}

BOOL CCDJobFullImage::OpenImage(bool showError) {
  // An image already open under this path is used as it is, without another look at the file.
  // Callers that need the file checked again close m_image first, as ReadRecords and PrepareBuild
  // do.
  if (m_image.IsOpen() && m_image.GetPath() == m_strPath) return TRUE;
  m_strRefusal.clear();
  CString refusal;
  bool swapped = false;
  const int fd = m_strPath.empty() ? -1 : OpenNotedSource(m_strPath, m_noted, refusal, &swapped);
  if (fd >= 0 && m_image.OpenDescriptor(m_strPath.c_str(), fd) && m_image.RequireTrackData()) return TRUE;
  // The message names the file and what is wrong with it: a project may hold several images.
  if (!swapped)
    refusal = m_strPath + "\n\n" + LoadResString(IDS_IMAGE_OPEN_ERROR) +
              (fd >= 0 ? "\n\n" + m_image.GetFaultText() : CString());
  // Kept also when no box is shown: FillBuffer opens quietly and passes this text on as the read
  // error.
  m_strRefusal = refusal;
  if (showError) GetMessageService().Show({refusal, "", MB_OK | MB_ICONSTOP});
  return FALSE;
}

// This just reports whether a text is waiting; ShowSourceReadErrors clears it once shown, and
// PrepareBuild clears it before a new write.
BOOL CCDJobFullImage::TakeSourceReadErrors() { return !m_strReadError.empty(); }

void CCDJobFullImage::ShowSourceReadErrors() {
  if (m_strReadError.empty()) return;
  GetMessageService().Show({m_strReadError, "", MB_OK | MB_ICONEXCLAMATION});
  m_strReadError.clear();
}

DWORD CCDJobFullImage::New() {
  m_image.Close();
  SetImagePath(CString());
  FreeRecords();
  return m_hInstance;
}

// Accepts either an image file itself or a project file, told apart by the extension. TRUE means
// that a path was taken, even if the image then failed to open and a message was shown. FALSE
// means the project could not be opened or its section has no "File=" line.
BOOL CCDJobFullImage::Load(const char* file, int savedNumber) {
  m_bLoaded = FALSE;
  if (file && IsImageName(file)) {
    SetImagePath(file);
    OpenImage(true);
    return TRUE;
  }
  std::vector<CString> lines;
  const SectionRead read = ReadProjectSection(file, "[CDIMG " + Hex(DWORD(savedNumber)) + "]", lines);
  if (read == SectionRead::kCannotOpen) {
    GetMessageService().Show({LoadResString(IDS_PROJECT_OPEN_ERROR), "", MB_OK | MB_ICONEXCLAMATION});
    return FALSE;
  }
  CString value;
  NotedFile saved;
  bool haveSaved = false;
  // A pass of its own, because the next loop returns at its first "File=" line and must know the
  // saved note by then, in whatever order the two lines stand.
  for (const CString& line : lines)
    if (TakeKey(line, "Source=", value)) haveSaved = ParseSavedSource(value, saved);
  for (const CString& line : lines) {
    if (TakeKey(line, "File=", value)) {
      // The image is taken only where it is the one the project was saved with (or saved anew since).
      m_image.Close();
      // Path and note are set one by one here, not through SetImagePath, which would note the file
      // as it is now and lose the comparison with the saved one.
      m_strPath = value;
      m_noted = NoteSavedSource(value, haveSaved ? &saved : nullptr);
      OpenImage(true);
      return TRUE;
    }
  }
  return FALSE;
}

// The section number is formatted by the same Hex call that Load uses to find it, so both must
// change together. Without a path there is nothing noted, and the "Source=" line is left out.
BOOL CCDJobFullImage::Save(const char* projectFile) {
  return AppendProjectText(projectFile, "\r\n[CDIMG " + Hex(m_hInstance) + "]\r\n" +
                                            (m_strPath.empty() ? CString() : SavedSourceLine(m_noted)) +
                                            "File=" + m_strPath + "\r\n");
}

BOOL CCDJobFullImage::AcceptsDroppedFile(const CString& path, BOOL isFolder) {
  return !isFolder && IsImageName(path);
}

BOOL CCDJobFullImage::DragQuery(void* drag, LPARAM, LPARAM, LPARAM, LPARAM) {
  CString path;
  BOOL folder = FALSE;
  return OneDroppedFile(drag, path, &folder, nullptr) && AcceptsDroppedFile(path, folder);
}

BOOL CCDJobFullImage::DragDrop(void* drag, LPARAM, LPARAM, LPARAM, LPARAM flags) {
  CString path;
  BOOL folder = FALSE;
  if (!OneDroppedFile(drag, path, &folder, nullptr) || !AcceptsDroppedFile(path, folder)) return FALSE;
  return TakeDroppedImage(path, DWORD(flags));
}

BOOL CCDJobFullImage::TakeDroppedImage(const CString& path, DWORD flags) {
  if (!AcceptsDroppedFile(path, FALSE)) return FALSE;
  // The low 16 bits alone ask for the question: 0x1 brings it up, 0x10000 does not. A job without
  // an image has nothing to replace and is not asked about.
  if ((flags & 0xFFFF) && !m_strPath.empty()) {
    if (GetMessageService().Show({LoadResString(IDS_REPLACE_INPUT_FILE), "", MB_YESNO | MB_ICONQUESTION}) != IDYES)
      return FALSE;
  }
  // An image that replaces another is taken only when it opens: a refused one changes nothing.
  const CString replacedPath = m_strPath;
  const NotedFile replacedNoted = m_noted;
  const BOOL replacedLoaded = m_bLoaded;
  SetImagePath(path);
  m_bLoaded = FALSE;
  m_image.Close();
  // With no earlier image there is nothing to go back to: the refused path stays, the document is
  // told, and the IsOpen test below returns FALSE.
  if (!OpenImage(true) && !replacedPath.empty()) {
    m_image.Close();
    m_strPath = replacedPath;
    m_noted = replacedNoted;
    // The records were not touched in between, so the old loaded state still describes them. The
    // old image stays closed here; the next OpenImage opens it again.
    m_bLoaded = replacedLoaded;
    return FALSE;
  }
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  if (doc) doc->TrackListChanged();
  if (!m_image.IsOpen()) return FALSE;
  if (doc && doc->m_pLayerJob) CallImagePlugin(kLayerLibraryName, &m_image, FALSE);
  return TRUE;
}

BOOL CCDJobFullImage::ReadRecords() {
  FreeRecords();
  // Closing first defeats OpenImage's shortcut for an unchanged path, so the table comes from the
  // file as it is now.
  m_image.Close();
  if (!OpenImage(false)) return FALSE;
  int tracks = 0;
  std::memset(m_szCatalog, 0, sizeof(m_szCatalog));
  // An image without disc information counts as loaded with no records, so GetTracks does not read
  // it again for every call. A failed open above leaves m_bLoaded FALSE and is tried again.
  if (!m_image.GetDiscInfo(&tracks, nullptr, nullptr, nullptr, nullptr, m_szCatalog, nullptr)) {
    m_bLoaded = TRUE;
    return TRUE;
  }
  m_nImageTracks = tracks;
  const bool hasCatalog = m_szCatalog[0] != 0;
  int previousSession = 1;
  // Track 0 is the lead-in. A number without track information is skipped, so record and track
  // numbers can differ: without a lead-in, record 0 is track 1. m_imageTrack keeps the way back.
  for (int t = 0; t <= tracks; ++t) {
    ZEB_TRACKINFO r;
    InitTrackRecord(&r);
    // The record points into this array, which moves into m_nameOptions at the end of the pass.
    // Moving the owner leaves the array's address unchanged.
    auto name = std::make_unique<ZEB_TRACKOPTION[]>(kNameNodes);
    name[0].dwKind = TOK_NAME;
    int start = 0, end = -1, session = 1, flags = 0, indexCount = 0;
    int positions[99] = {};
    BYTE control = 0;
    int pregap = 0;
    if (!m_image.GetTrackInfo(t, &start, &end, &session, &r.wTrackMode, &r.wDataMode, &pregap, &flags, r.szISRC,
                              &r.bSubMode, &indexCount, positions, &control, NameText(name.get()),
                              int(kNameBytes), 99))
      continue;
    const size_t s = m_records.size();
    r.pJob = this;
    r.dwTableIndex = DWORD(s);
    r.dwPregap = DWORD(std::max(pregap, 0));
    r.szISRC[12] = 0;
    ZEB_TRACKOPTION* tail = nullptr;
    if (NameText(name.get())[0]) {
      r.pOptions = name.get();
      tail = name.get();
    }
    // The first record alone carries the disc's options, since the two nodes are single members
    // and can hang in one chain. The order is name, position, settings; without a name the chain
    // starts at the position.
    if (s == 0) {
      m_positionOption.position.dwPosition = 0;
      m_positionOption.pNext = nullptr;
      if (tail) tail->pNext = &m_positionOption; else r.pOptions = &m_positionOption;
      tail = &m_positionOption;
      if (hasCatalog || t == 0) {
        m_settingsOption.write.dwSettings = 0x800 | (t == 0 ? 1 : 0);
        m_settingsOption.write.dwMask = 0x800;
        // Points into the member buffer, which the next ReadRecords overwrites.
        m_settingsOption.write.pszUpcEan = hasCatalog ? m_szCatalog : nullptr;
        m_settingsOption.pNext = nullptr;
        tail->pNext = &m_settingsOption;
      }
    }
    const int stored = std::min(indexCount, 99);
    // A table is added for a record without indices too, so that the vectors stay in step. When
    // the outer vector grows, the inner ones are moved and their data stays in place, which keeps
    // pIndices valid.
    m_indexTables.emplace_back(positions, positions + std::max(stored, 0));
    if (stored > 0) {
      r.wIndexCount = WORD(stored);
      r.pIndices = m_indexTables.back().data();
    }
    r.dwFlags = kImageRecordFlags;
    if (flags & 4) r.dwFlags |= TF_WRPRE;
    if (t == 0) r.dwFlags |= TF_LEADIN;
    // Marks the first track of each later session: sessions 1, 1, 2, 2 set the flag on the third
    // track alone.
    if (session > previousSession) r.dwFlags |= TF_SESSION;
    previousSession = session;
    if (control & 2) r.dwFlags |= TF_COPYPR;
    if (control & 1) r.dwFlags |= TF_PREEMP;
    // The end is inclusive: 0 to 299 makes 300 blocks. An end before the start gives length 0.
    r.dwLength = DWORD(std::max<int64_t>(int64_t(end) - start + 1, 0));
    if (t == 0) m_dwLeadInBlocks = r.dwLength;
    m_records.push_back(r);
    m_imageTrack.push_back(t);
    // A data track that ends in a data disc's run-out (two seconds of empty blocks) needs no post-gap on top
    // before audio. Its last two blocks are the recorder's run-out of a track-at-once write (left out, the
    // recorder adds them again) when they are empty, unless they are only the end of the volume's run-out.
    const bool volumeRunOut = EndsInEmptyBlocks(r, t, 0, kRunOutOfAVolume);
    // With 150 empty blocks or more at the end, the last two may belong to the volume, so the two
    // before those 150 must be empty as well. A track ending in exactly 150 empty blocks is
    // therefore not marked, one ending in 152 is, and so is one ending in 2.
    m_endsInRunOut.push_back(EndsInEmptyBlocks(r, t, 0, kRunOutBlocks) &&
                             (!volumeRunOut || EndsInEmptyBlocks(r, t, kRunOutOfAVolume, kRunOutBlocks)));
    if (volumeRunOut)
      m_records.back().dwFlags |= TF_ENDS_IN_RUNOUT;
    m_nameOptions.push_back(std::move(name));
  }
  m_bLoaded = TRUE;
  return TRUE;
}

WORD CCDJobFullImage::GetTracks(ZEB_TRACKINFO* out, int) {
  // Without an array the host asks for the count. That forces a fresh read, so the array it passes
  // next can be sized for the image as it is now.
  if (!out) {
    m_bLoaded = FALSE;
    ReadRecords();
    return WORD(m_records.size());
  }
  if (!m_bLoaded) ReadRecords();
  if (m_records.empty()) {
    out->dwLength = 0;
    out->dwFlags |= kEmptyImageFlags;
    return 0;
  }
  for (size_t i = 0; i < m_records.size(); ++i) {
    const ZEB_TRACKINFO& r = m_records[i];
    // Fields are copied one by one because the caller's record also carries input, such as
    // dwRequest, which is read below and must survive.
    ZEB_TRACKINFO& o = out[i];
    o.wTrackMode = r.wTrackMode;
    o.wDataMode = r.wDataMode;
    o.dwLength = r.dwLength;
    o.dwFlags = r.dwFlags;
    o.wIndexCount = r.wIndexCount;
    o.pIndices = r.pIndices;
    o.dwPregap = r.dwPregap;
    o.bSubMode = r.bSubMode;
    o.pOptions = r.pOptions;
    o.dwTableIndex = r.dwTableIndex;
    o.pJob = this;
    o.dwPrivate = DWORD(i);  // FillBuffer's record number
    std::memcpy(o.szISRC, r.szISRC, sizeof(o.szISRC));
    o.szSourceFile[0] = 0;
    // The change is made in the host's copy; m_records keeps the image's own mode.
    if (o.wTrackMode == TM_CDI) {
      o.wTrackMode = TM_CDXA;
      o.dwFlags |= TF_MAKE_CDI;
    }
    // Written track at once, a data track gets its run-out from the recorder: the image's own is left out.
    // Audio has none, and keeps every block.
    if (!(o.dwRequest & 0x2) && m_endsInRunOut[i]) o.dwLength -= kRunOutBlocks;
  }
  return WORD(m_records.size());
}

// Returns 0 for success, the reverse of OpenImage. Closing first makes the noted file be checked
// again right before the write.
DWORD CCDJobFullImage::PrepareBuild(DWORD) {
  m_strReadError.clear();
  m_image.Close();
  return OpenImage(true) ? 0 : 1;
}

int CCDJobFullImage::Build(char**, int, const char*, void*, DWORD) {
  if (!m_bLoaded) ReadRecords();
  return int(m_records.size());
}

BOOL CCDJobFullImage::PrepareWrite(ZEB_TRACKINFO* track) {
  // The recorder may ask for a lead-in of another length than the image's; FillBuffer measures
  // against this one.
  if (track && (track->dwFlags & TF_LEADIN)) m_dwLeadInToWrite = track->dwLength;
  return OpenImage(false);
}

int CCDJobFullImage::Discard() {
  m_image.EndLeadIn();
  m_image.Close();
  m_leadInData.clear();
  // No record has the number -1, so the next FillBuffer call must select again.
  m_nReadRecord = -1;
  return 0;
}

int CCDJobFullImage::Notify(int code, int value) {
  if (code == JOBNOTIFY_PROJECT && value == JOBNOTIFY_OPENED) {
    CTessaroDoc* doc = CTessaroDoc::GetDoc();
    if (doc && doc->m_pLayerJob && OpenImage(false)) CallImagePlugin(kLayerLibraryName, &m_image, FALSE);
  }
  return 0;
}

int CCDJobFullImage::GetProjectType() {
  // Read as the image's every other read is: the noted file through the one check, on its own descriptor.
  CString refusal;
  const int fd = m_strPath.empty() ? -1 : OpenNotedSource(m_strPath, m_noted, refusal);
  // A separate reader leaves m_image and its position alone. A failure at any step gives 23, the
  // type code this job sets for itself.
  CImageFile image;
  uint8_t zebd[8];
  if (fd < 0 || !image.OpenDescriptor(m_strPath.c_str(), fd) ||
      !image.ReadChunk(q9d::kZebdFourCC, 0, zebd, sizeof(zebd)))
    return 23;
  return q9d::Get16(zebd + 4);
}

DWORD CCDJobFullImage::FillBuffer(DWORD index, void* buffer, DWORD bytes) {
  // A new record number or a missing buffer selects a record and starts at its block 0. Without a
  // buffer that is all, and returning bytes reports it ready; with one, the same call goes on to
  // deliver data.
  if (long(index) != m_nReadRecord || !buffer) {
    if (bytes == 0 || index >= m_records.size()) return 0;
    if (!OpenImage(false)) {
      m_strReadError = m_strRefusal;
      return 0;
    }
    // Records map to the image's own track numbers; the lead-in has no record to select.
    const int track = m_imageTrack[index];
    if (track > 0 && !m_image.SelectTrack(track, 2)) return 0;
    m_nReadRecord = long(index);
    m_dwNextBlock = 0;
    m_leadInData.clear();
    if (!buffer) return bytes;
  }
  std::memset(buffer, 0, bytes);
  const ZEB_TRACKINFO& r = m_records[size_t(m_nReadRecord)];
  const uint32_t sectorSize = q9d::SectorSize(r.wDataMode, r.bSubMode);
  if (sectorSize == 0) return 0;
  const DWORD blocks = bytes / sectorSize;
  if (!(r.dwFlags & TF_LEADIN)) {
    // The position moves on after a successful read alone. A request of 23520 bytes at 2352 a
    // sector moves it by 10 blocks.
    if (!m_image.ReadSectors(m_imageTrack[size_t(m_nReadRecord)], m_dwNextBlock, buffer, bytes)) return 0;
    m_dwNextBlock += blocks;
    return bytes;
  }
  // The lead-in is fetched once, at the first block, as 96 bytes for each of its blocks. If that
  // fails the vector stays empty and the write gets zeros.
  if (m_dwNextBlock == 0 && m_leadInData.empty()) {
    int count = 0;
    if (m_image.BeginLeadIn(10, 1, &count, FALSE) && count > 0) {
      m_leadInData.resize(size_t(count) * 96);
      if (!m_image.LeadInIO(0, m_leadInData.data(), DWORD(m_leadInData.size()), FALSE)) m_leadInData.clear();
    }
    m_image.EndLeadIn();
  }
  const DWORD cycle = DWORD(m_leadInData.size() / 96);
  if (cycle == 0) return bytes;  // no lead-in data: zeros
  const DWORD h = m_dwNextBlock % cycle;
  const DWORD wanted = m_dwLeadInToWrite ? m_dwLeadInToWrite : r.dwLength;
  const DWORD remaining = wanted > m_dwNextBlock ? wanted - m_dwNextBlock : 0;
  // No new repetition is begun when fewer blocks remain than a whole one needs. With a cycle of
  // 1000 and 4500 wanted, a call at block 4000 finds 500 remaining and delivers zeros.
  if ((h == 0 && remaining < cycle) || blocks == 0) return bytes;
  auto* out = static_cast<uint8_t*>(buffer);
  DWORD from = h;
  for (DWORD done = 0; done < blocks; ++done) {
    // The source advances by 96 bytes a block and the buffer by the record's sector size; what a
    // larger sector has beyond 96 bytes stays zero.
    std::memcpy(out + size_t(done) * sectorSize, m_leadInData.data() + size_t(from) * 96, std::min<size_t>(96, sectorSize));
    from = (from + 1) % cycle;
  }
  m_dwNextBlock += blocks;
  return bytes;
}

void RegisterRecordingJobs() {
  RegisterWriteWorker();
  SetJobMaker(JobClass::Raw, [] { return static_cast<CCDJob*>(new CCDJobRAW); });
  SetJobMaker(JobClass::FullImage, [] { return static_cast<CCDJob*>(new CCDJobFullImage); });
  // The type entries keep a pointer to these texts after the function has returned, so they must
  // be static.
  static CString rawDescription, imageDescription;
  auto name = [](const char* id, UINT nameId, UINT descriptionId, CString& description) {
    ZEB_PLUGINFO* type = FindProjectType(id);
    if (!type) return;
    const CString text = LoadResString(nameId);
    if (!text.empty()) {
      std::memset(type->szDisplayName, 0, sizeof(type->szDisplayName));
      std::memcpy(type->szDisplayName, text.data(), std::min(text.size(), sizeof(type->szDisplayName) - 1));
    }
    description = LoadResString(descriptionId);
    if (!description.empty() && !(type->dwDescriptionFlags & PID_DESCRIPTION_OWNED)) type->pszDescription = description.data();
  };
  name("RAW", IDS_TYPE_RAW_NAME, IDS_TYPE_RAW_DESCRIPTION, rawDescription);
  name("CDIMG", IDS_TYPE_CDIMG_NAME, IDS_TYPE_CDIMG_DESCRIPTION, imageDescription);
  // History entries of disc images show the image's title and the type it was made from.
  HistoryImageReaders& readers = GetHistoryImageReaders();
  readers.title = [](const char* path, CString& title) { return GetImageFileTitle(path, title); };
  readers.typeCode = [](const char* path, DWORD& typeCode) -> BOOL {
    uint8_t zebd[8];
    if (!ReadImageFileChunk(path, q9d::kZebdFourCC, 0, zebd, sizeof(zebd))) return FALSE;
    typeCode = q9d::Get32(zebd + 4);
    return TRUE;
  };
}

int CCDJobFullImage::ShowPropertiesDialog(CWnd* parent, int record) {
  const auto& show = GetImageDialogHooks().trackProperties;
  // The cheap tests stand before OpenImage, so a record number out of range brings up no error
  // box. Before the records are read, m_imageTrack is empty and every number is out of range.
  if (!show || record < 0 || size_t(record) >= m_imageTrack.size() || !OpenImage(true)) return 0;
  return show(parent, m_image, m_imageTrack[size_t(record)]);
}

int CCDJobFullImage::DiscPropertiesDialog(int) {
  const auto& show = GetImageDialogHooks().discProperties;
  if (!show || !OpenImage(true)) return 0;
  return show(nullptr, m_image);
}

// --- the track list's "CD-ROM Emulator" item ---

namespace {
constexpr UINT IDS_EMULATOR_ITEM = 708;
}  // namespace

int CCDJobFullImage::QueryContextMenu(LPARAM, LPARAM menu, LPARAM firstId, LPARAM, LPARAM flags, LPARAM) {
  if (!(flags & 1)) return 0;
  // Remembered even when there is no menu to fill, because DoContextCommand recognises its command
  // by this number.
  m_nEmulatorItem = int(firstId);
  const ImageDialogHooks& hooks = GetImageDialogHooks();
  if (menu && hooks.contextItem)
    hooks.contextItem(reinterpret_cast<void*>(menu), UINT(firstId), LoadResString(IDS_EMULATOR_ITEM),
                      !m_strPath.empty() && FindEmulator());
  return 1;
}

int CCDJobFullImage::DoContextCommand(LPARAM, LPARAM id, LPARAM flags, LPARAM cmdUI) {
  // m_nEmulatorItem is 0 until a menu was asked for, so id 0 is ruled out or it would match. With
  // the lowest flag bit set the call just updates the item's state; otherwise it loads the image.
  if (id == 0 || int(id) != m_nEmulatorItem) return 0;
  if (flags & 1) {
    if (auto* ui = reinterpret_cast<CCmdUI*>(cmdUI)) ui->Enable(!m_strPath.empty() && FindEmulator());
    return 1;
  }
  if (m_strPath.empty()) return 0;
  return LoadDiscImageIntoEmulator(m_strPath);
}
