/*
 * Builds the rows and nodes for discs, partitions and SCSI devices, sorts them, and fills
 * containers from a drive. A device node goes by its INQUIRY type: a disk takes ListPartitions, a
 * CD drive ListDiscViaEngine, which falls back to ListDiscViaScsi when the drive is not the chosen
 * recorder or the engine gives no disc. Both listing routes first take rows read ahead for the
 * address. A row belongs to the listing code until AppendItem; one dropped before that must be
 * released with AddRef(FALSE).
 */
#include "SrcDiscItems.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "AppSettings.h"
#include "DiskScan.h"
#include "SrcHfsItems.h"
#include "MessageService.h"
#include "PartitionScanner.h"
#include "RecorderList.h"
#include "ResStrings.h"
#include "ScsiErrorMessage.h"
#include "SrcDiscListing.h"
#include "SrcTextIds.h"
#include "SystemInfo.h"
#include "TextFormat.h"
#include "aspi.h"
#include "receng.h"
#include "scsireq.h"

namespace {

// One SCSI command with data in; a result that is no success is sent once more, and the second counts
// when it succeeds or reports a unit attention.
DWORD SendIn(int adapter, int target, int lun, const BYTE* cdb, int cdbLength, BYTE* data, DWORD length) {
  // The template is a length byte followed by the command, so a 10-byte command fills templ[0]
  // with 10 and then templ[1] to templ[10]. cdbLength must stay within kMaxCdbLength.
  BYTE templ[1 + kMaxCdbLength] = {};
  templ[0] = BYTE(cdbLength);
  std::memcpy(templ + 1, cdb, size_t(cdbLength));
  DWORD result = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    BYTE sense[64] = {};
    SCSI_REQUEST request;
    InitScsiRequest(&request, templ, BYTE(adapter), BYTE(target), BYTE(lun), SCSI_DIR_IN, sense, sizeof sense,
                    data, length);
    result = HvlSendCommand(0, 0, &request);
    if (ScsiResultOk(result)) return result;
  }
  return result;
}

// READ TOC with addresses as block numbers. The last command byte picks the format: 0 gives the
// plain table with 8-byte descriptors, 0x80 the full one with 11-byte descriptors. The buffer is
// zeroed first, so bytes the drive does not deliver read as 0.
DWORD ReadToc(int adapter, int target, int lun, BYTE* buffer, WORD length, bool fullToc) {
  std::memset(buffer, 0, length);
  const BYTE cdb[10] = {0x43, 0, 0, 0, 0, 0, 0, BYTE(length >> 8), BYTE(length), BYTE(fullToc ? 0x80 : 0)};
  return SendIn(adapter, target, lun, cdb, 10, buffer, length);
}

WORD Be16(const BYTE* p) { return WORD(p[0] << 8 | p[1]); }
DWORD Be32(const BYTE* p) { return DWORD(p[0]) << 24 | DWORD(p[1]) << 16 | DWORD(p[2]) << 8 | p[3]; }

// Whether block 0 holds the control block of a packet-written disc.
bool IsPacketWritten(int adapter, int target, int lun) {
  std::vector<BYTE> block(2048, 0);
  // READ(12) of one block at address 0. A drive that cannot read it counts as not packet-written,
  // so the callers go on as with an ordinary disc.
  const BYTE cdb[12] = {0xA8, 0x08, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};
  if (!ResultAcceptable(SendIn(adapter, target, lun, cdb, 12, block.data(), DWORD(block.size())))) return false;
  static const char kMark[] = "hvl_ram control block";
  // sizeof includes the terminating zero, so 22 bytes must match and a longer text that begins
  // alike is refused.
  return std::memcmp(block.data(), kMark, sizeof kMark) == 0;
}

int Sign(int v) { return (v > 0) - (v < 0); }
// Compares instead of subtracting, because a DWORD difference wraps: 0 minus 3000000000 would come
// out as the positive int 1294967296.
int CompareUnsigned(DWORD a, DWORD b) { return (a > b) - (a < b); }

CString Format(const CString& format, int a) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format.c_str(), a);
  return buffer;
}

// The ISO 9660 label of a session, when block 16 of its first track holds a primary volume descriptor.
bool SessionPvdLabel(DWORD start, CString& label) {
  // Needs a read opened with Q9RE_OpenRead, as ListDiscViaEngine does around the call. For a track
  // starting at block 11400 the descriptor is looked for at block 11416.
  std::vector<BYTE> block(2048, 0);
  DWORD error = 0;
  if (Q9RE_ReadBlocks(block.data(), start + 16, 1, DWORD(block.size()), &error) != 0) return false;
  if (block[0] != 1 || std::memcmp(&block[1], "CD001", 5) != 0) return false;
  // The volume identifier has a fixed 32 bytes and is padded, hence the trimming. A blank label
  // still returns true, with an empty string.
  label.assign(reinterpret_cast<const char*>(&block[40]), 32);
  while (!label.empty() && (label.back() == ' ' || label.back() == '\0')) label.pop_back();
  return true;
}

}  // namespace

// ---- tracks ----

CSrcTrackItem::CSrcTrackItem(int type, int adapter, int target, int lun, int track, DWORD start, BYTE control,
                             CSrcContainer* parent)
    : CSrcItem(type, parent),
      m_nAdapter(adapter),
      m_nTarget(target),
      m_nLun(lun),
      m_nTrack(track),
      m_nStart(start),
      m_nControl(control) {
  m_strName = Format(LoadResString(IDS_SRC_TRACK_NAME), track);
  m_nIcon = (control & 0x04) ? SRC_ICON_DATA_TRACK : SRC_ICON_AUDIO_TRACK;
  m_pColumns = g_colsTrack;
  m_nColumns = 5;
}

CSrcTrackItem::CSrcTrackItem(int adapter, int target, int lun, int track, DWORD start, BYTE control,
                             CSrcContainer* parent)
    : CSrcTrackItem(SRC_TRACK, adapter, target, lun, track, start, control, parent) {}

void CSrcTrackItem::SetTitle(const char* text) {
  CSrcItem::SetTitle(text);
  // With a state set, the number goes in front of the title: track 3 titled Intro becomes "03:
  // Intro".
  if (m_nState != 0 && text) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%02d: %s", m_nTrack, text);
    m_strName = buffer;
  }
}

CString CSrcTrackItem::GetModeText() const {
  if (m_bCdi) return LoadResString(IDS_SRC_MODE_CDI);
  return LoadResString((m_nControl & 0x04) ? IDS_SRC_MODE_DATA : IDS_SRC_MODE_CDAUDIO);
}

int CSrcTrackItem::GetColumns(const SrcColumn** set, char* key) {
  *set = m_nState ? g_colsTrack : g_colsTrackWide;
  key[0] = '\0';
  return 5;
}

void CSrcTrackItem::GetDispInfo(SrcDispInfo& info) {
  if (info.mask & SRC_DI_IMAGE) info.image = m_bCdi ? SRC_ICON_CDI_TRACK : m_nIcon;
  if (!(info.mask & SRC_DI_TEXT)) return;
  switch (info.subItem) {
    case 0: info.text = m_strName; break;
    case 1: info.text = Format("%02d", GetDisplaySession()); break;
    case 2: info.text = GetModeText(); break;
    case 3: FormatBlockTime(info.text, m_nStart, TRUE); break;
    case 4: FormatBlockTime(info.text, m_nLength, TRUE); break;
    default: break;
  }
}

BOOL CSrcTrackItem::BeginDrag(CDragInfo* drag, int count) { return drag->Create(UINT(count), DRAG_KIND_SCSI_TRACKS); }

BOOL CSrcTrackItem::AddToDrag(CDragInfo* drag, int* index) {
  const DRAG_TRACK record{DWORD(m_nAdapter), DWORD(m_nTarget), DWORD(m_nLun), DWORD(m_nTrack), m_nStart, m_nControl};
  if (!drag->SetTrack(record, *index)) return FALSE;
  // The index moves on only after the record was stored, so after a refusal it still names the
  // same slot.
  ++*index;
  return TRUE;
}

CSrcEngineTrackItem::CSrcEngineTrackItem(int adapter, int target, int lun, int track, DWORD start, BYTE control,
                                         int session, CSrcContainer* parent)
    : CSrcTrackItem(SRC_ENGINE_TRACK, adapter, target, lun, track, start, control, parent), m_nEngineSession(session) {
  m_nSession = session;
  m_pColumns = g_colsEngineTrack;
  m_strContents = GetModeText();
}

int CSrcEngineTrackItem::GetColumns(const SrcColumn** set, char* key) {
  *set = m_nState ? g_colsEngineTrack : g_colsEngineTrackWide;
  key[0] = '\0';
  return 5;
}

void CSrcEngineTrackItem::GetDispInfo(SrcDispInfo& info) {
  if ((info.mask & SRC_DI_TEXT) && info.subItem == 2) {
    info.text = m_strContents;
    // The base would write the mode text into column 2, so it is asked on a copy, for the image
    // alone. The copy starts with info's image value, so nothing changes when no image was
    // requested.
    SrcDispInfo image = info;
    image.mask &= ~SRC_DI_TEXT;
    CSrcTrackItem::GetDispInfo(image);
    info.image = image.image;
    return;
  }
  CSrcTrackItem::GetDispInfo(info);
}

BOOL CSrcEngineTrackItem::BeginDrag(CDragInfo* drag, int count) {
  return drag->Create(UINT(count), DRAG_KIND_ENGINE_TRACKS);
}

BOOL CSrcEngineTrackItem::AddToDrag(CDragInfo* drag, int* index) {
  const DRAG_ENGINE_TRACK record{
      {DWORD(m_nAdapter), DWORD(m_nTarget), DWORD(m_nLun), DWORD(m_nTrack), m_nStart, m_nControl}, m_bIso ? 1u : 0u};
  if (!drag->SetEngineTrack(record, *index)) return FALSE;
  ++*index;
  return TRUE;
}

// ---- listing a disc ----

BOOL IsFileSystemDisc(int adapter, int target, int lun) {
  std::vector<BYTE> toc(2048);
  // A failed read answers TRUE; only a table that was read can rule files out.
  if (!ResultAcceptable(ReadToc(adapter, target, lun, toc.data(), 2048, false))) return TRUE;
  WORD length = Be16(toc.data());
  // The length counts the bytes after itself, so 10 is the least that holds the first and last
  // track numbers and one descriptor.
  if (length <= 9) return FALSE;
  // The second read asks for the exact size, rounded up to even: three tracks and the lead-out
  // give a length of 34 and a size of 36. The cap keeps the sum within a WORD.
  const WORD size = WORD(std::min<int>(length + (length & 1) + 2, 0xFFFE));
  toc.assign(size, 0);
  if (!ResultAcceptable(ReadToc(adapter, target, lun, toc.data(), size, false))) return TRUE;
  length = std::min<WORD>(Be16(toc.data()), WORD(size - 2));
  if (length <= 9) return FALSE;
  // A first track number of 2 or more means that earlier tracks are left out of the table. They
  // count as data here; ListDiscViaScsi gives them CD-i rows.
  bool data = toc[2] >= 2;
  for (int track = 1; !data && track <= toc[3]; ++track) {
    for (size_t at = 4; at + 8 <= size_t(length) + 2; at += 8) {
      if (toc[at + 2] != track) continue;
      data = (toc[at + 1] & 0x04) != 0;
      if (data) break;
    }
  }
  if (!data) return FALSE;
  return IsPacketWritten(adapter, target, lun) ? FALSE : TRUE;
}

namespace {

// Takes the rows read aside for the address; FALSE when none were.
bool TakeKnownRows(CSrcContainer& into, int adapter, int target, int lun, int& result) {
  DiscListing* known = KnownDiscListing(adapter, target, lun);
  // Rows are not taken from the very container being filled, since clearing it would destroy them.
  if (!known || !known->question.tracks || !known->rows || known->rows.get() == &into) return false;
  known->question.tracks = 0;  // taken once
  into.ClearItems(FALSE);
  for (CSrcItem* row : TakeDiscListingRows(*known)) {
    row->Reattach(&into);
    into.AppendItem(row);
  }
  // The error was only recorded while reading aside; its message appears now, when the rows are
  // taken.
  if (known->tracksError) ShowScsiErrorMessage(known->tracksError, 0, MB_OK | MB_ICONEXCLAMATION, 0);
  result = known->tracksResult;
  return true;
}

}  // namespace

// FALSE means no usable table or a packet-written disc, and by then the old rows are gone. A
// locked container reports TRUE and is left untouched.
BOOL CSrcContainer::ListDiscViaScsi(int adapter, int target, int lun) {
  if (IsLocked()) return TRUE;
  if (int known = 0; TakeKnownRows(*this, adapter, target, lun, known)) return known;
  ClearItems(FALSE);
  std::vector<BYTE> toc(4096);
  if (!ResultAcceptable(ReadToc(adapter, target, lun, toc.data(), 4096, false))) return FALSE;
  const WORD length = std::min<WORD>(Be16(toc.data()), 4094);
  if (length < 10) return FALSE;
  const int first = toc[2];
  int last = toc[3];
  // The length without the two track number bytes, rounded up to even: 34 gives 32, which is four
  // descriptors.
  const size_t bytes = size_t(length - 2 + ((length - 2) & 1));
  std::vector<CSrcTrackItem*> rows;
  // With a first track of 2, track 1 gets a CD-i row at start 0. Rows are gathered locally and
  // appended only once the whole disc is accepted.
  for (int i = 1; i < first; ++i) {
    auto* row = new CSrcTrackItem(adapter, target, lun, i, 0, 0x04, this);
    row->SetCdiMark(TRUE);
    rows.push_back(row);
  }
  CSrcTrackItem* previous = nullptr;
  // The pass for last + 1 finds no such track, so its scan runs on to the lead-out, 0xAA, and
  // closes the last track. Tracks at 0 and 15000 with the lead-out at 40000 get the lengths 15000
  // and 25000.
  for (int i = first; i <= last + 1 && last != 0; ++i) {
    for (size_t at = 4; at + 8 <= 4 + bytes && at + 8 <= toc.size(); at += 8) {
      const BYTE* d = &toc[at];
      if (d[2] == i) {
        const DWORD start = Be32(d + 4);
        if (previous) previous->SetLength(start - previous->GetStart());
        // Only a data track at block 0 is worth the extra read, as the control block would be
        // there. Setting last to 0 ends the outer loop and leads to the release of the rows below.
        if (start == 0 && (d[1] & 0x04) && IsPacketWritten(adapter, target, lun)) {
          last = 0;
          break;
        }
        previous = new CSrcTrackItem(adapter, target, lun, i, start, BYTE(d[1] & 0x0F), this);
        rows.push_back(previous);
        break;
      }
      if (d[2] == 0xAA && previous) {
        previous->SetLength(Be32(d + 4) - previous->GetStart());
        previous = nullptr;
      }
    }
  }
  if (last == 0) {
    for (CSrcTrackItem* row : rows) row->AddRef(FALSE);
    return FALSE;
  }
  for (CSrcTrackItem* row : rows) AppendItem(row);

  // Sessions from the full table of contents.
  if (!ResultAcceptable(ReadToc(adapter, target, lun, toc.data(), 4096, true))) return TRUE;
  // Without a full table the rows stay in session 1, their default. A full descriptor has the
  // session in byte 0 and the point in byte 3.
  const size_t end = std::min<size_t>(size_t(Be16(toc.data())) + 2, toc.size());
  bool binary = false;
  CSrcTrackItem* matched = nullptr;
  for (size_t at = 4; at + 11 <= end; at += 11) {
    const BYTE* d = &toc[at];
    const BYTE point = d[3];
    // Track numbers may come in BCD or in binary. 0x0A is no BCD number, so meeting it settles on
    // binary for the rest: point 0x12 is then track 18, otherwise 12. Up to 9 both readings agree.
    if (point == 0x0A) binary = true;
    int number = 0;
    if (binary) {
      if (point < 1 || point > 99) continue;
      number = point;
    } else {
      if (point < 1 || point > 0x99 || (point & 0x0F) > 9) continue;
      number = (point >> 4) * 10 + (point & 0x0F);
    }
    CSrcTrackItem* row = nullptr;
    for (CSrcTrackItem* r : rows)
      if (r->GetTrackNumber() == number) {
        row = r;
        break;
      }
    if (!row) continue;
    row->SetSession(d[0]);
    if (matched && matched->GetSession() != row->GetSession()) {
      // The plain table measured a session's last track up to the next session's first one, so the
      // space between is taken off: 150 + 6750 + 4500 = 11400 blocks from session 1 to 2, and 150
      // + 2250 + 4500 = 6900 from 2 to 3. A length no greater than the gap becomes 0 instead of
      // wrapping.
      const DWORD gap = 150 + (matched->GetSession() > 1 ? 2250 : 6750) + (row->GetSession() > 1 ? 4500 : 11700);
      matched->SetLength(matched->GetLength() > gap ? matched->GetLength() - gap : 0);
    }
    matched = row;
  }
  return TRUE;
}

// Returns 0 when the SCSI route fails, 1 for a listing and 2 when a data track could not be
// opened; a test for non-zero accepts 2. The engine route appends without clearing, so the
// container has to be empty on entry, as FillChildren, FillItems and ReadDiscListing see to.
int CSrcContainer::ListDiscViaEngine(int adapter, int target, int lun, DWORD* errorCode) {
  if (int known = 0; !IsLocked() && TakeKnownRows(*this, adapter, target, lun, known)) return known;
  const CAppSettings& settings = GetAppSettings();
  const _q9recengdevice* chosen =
      settings.m_recorderIds.empty() ? nullptr : FindRecorder(settings.m_recorderIds.front());
  if (!chosen || chosen->host != adapter || chosen->target != target || chosen->lun != lun)
    return ListDiscViaScsi(adapter, target, lun);
  // A recorder that was already selected must stay so; only a selection made here is undone.
  bool selectedHere = false;
  if (!GetSelectedRecorder()) {
    if (!SelectCurrentRecorder()) return ListDiscViaScsi(adapter, target, lun);
    selectedHere = true;
  }
  auto done = [&](int result) {
    if (selectedHere) DeselectRecorder();
    return result;
  };
  _DISC_EX* disc = nullptr;
  DWORD error = 0;
  if (Q9RE_GetDiscInfo(1, &disc, &error) != 0 || !disc) {
    if (selectedHere) DeselectRecorder();
    return ListDiscViaScsi(adapter, target, lun);
  }
  int guard = 0;
  // The guard ends the walk after 100 entries even if the linked list goes on.
  for (const _DISC_TRACK_EX* t = disc->firstTrack; t && guard < 100; t = t->next, ++guard) {
    auto* row = new CSrcEngineTrackItem(adapter, target, lun, t->trackNumber, DWORD(t->start), t->flags,
                                        t->sessionNumber, this);
    row->SetLength(t->end > t->start ? DWORD(t->end - t->start) : 0);
    row->SetCdiMark((t->moreFlags & 0x20) != 0);
    if (t->flags & 0x04) {
      _OPENREADPARAMS params{};
      params.kind = 2;
      DWORD readError = 0;
      if (Q9RE_OpenRead(&params, &readError) != 0) {
        // ReadDiscListing passes errorCode so that no message box comes up during the read; other
        // callers get the message at once.
        if (errorCode) *errorCode = readError;
        else ShowScsiErrorMessage(readError, 0, MB_OK | MB_ICONEXCLAMATION, 0);
        // This row is not in the list yet, so it is released here; those before it stay listed.
        row->AddRef(FALSE);
        return done(2);
      }
      CString label;
      if (SessionPvdLabel(DWORD(t->start), label)) {
        row->SetIsoFlag(TRUE);
        row->SetContents(LoadResString(IDS_SRC_ISO9660) + ": " + label);
      }
      Q9RE_CloseRead(&readError);
    }
    AppendItem(row);
  }
  return done(1);
}

// ---- partitions ----

CString PartitionTypeName(BYTE type) {
  // The codes map to string ids, so 0x07 loads string 455, while 0x83 is not in the table and
  // falls through to the unknown name.
  static const struct {
    BYTE code;
    UINT id;
  } kNames[] = {{0x01, 512}, {0x02, 586}, {0x04, 513}, {0x05, 441}, {0x06, 511}, {0x07, 455},
                {0x08, 530}, {0x0A, 376}, {0x50, 417}, {0x56, 453}, {0x63, 347}, {0x64, 492},
                {0x65, 493}, {0x75, 507}, {0xDB, 405}, {0x61, 529}, {0xFF, 371}};
  for (const auto& n : kNames)
    if (n.code == type) return LoadResString(n.id);
  return LoadResString(IDS_SRC_UNKNOWN);
}

// The index counts from 0, as ListPartitions passes it. The record is copied, so the scanned array
// can be freed afterwards.
CSrcPartitionItem::CSrcPartitionItem(const PARTITION_RECORD& record, int index, CSrcContainer* parent)
    : CSrcItem(SRC_PARTITION, parent), m_record(record), m_nIndex(index) {
  m_strName = Format(LoadResString(IDS_SRC_PARTITION_NAME), index);
  m_pColumns = g_colsPartition;
  m_nColumns = 4;
  m_nIcon = SRC_ICON_DISK;
}

int CSrcPartitionItem::GetColumns(const SrcColumn** set, char* key) {
  *set = g_colsPartition;
  std::snprintf(key, kSrcKeySize, "SrcItem%02x", unsigned(SRC_PARTITION));
  return 4;
}

void CSrcPartitionItem::GetDispInfo(SrcDispInfo& info) {
  if (info.mask & SRC_DI_IMAGE) info.image = SRC_ICON_DISK;
  if (!(info.mask & SRC_DI_TEXT)) return;
  switch (info.subItem) {
    case 0: info.text = m_strName; break;
    case 1: info.text = PartitionTypeName(m_record.bType); break;
    case 2: info.text = std::to_string(m_record.dwStart); break;
    case 3: info.text = std::to_string(m_record.dwLength); break;
    default: break;
  }
}

BOOL CSrcPartitionItem::AddToDrag(CDragInfo* drag, int* index) {
  if (!drag->SetPartition(m_record, *index)) return FALSE;
  ++*index;
  return TRUE;
}

// ---- devices ----

CSrcDevice::CSrcDevice(int adapter, int target, int lun, CSrcContainer* parent)
    : CSrcContainer(SRC_DEVICE, parent), m_nAdapter(adapter), m_nTarget(target), m_nLun(lun) {
  m_pColumns = g_colsDevice;
  m_nColumns = 4;
  BYTE inquiry[44] = {};
  // If INQUIRY fails, the type stays 0, which is the code of a disk, and the names stay empty. The
  // arrays are zeroed and one longer than the fields, so the copies remain terminated.
  if (ScsiResultOk(HvlInquiry(0, 0, BYTE(adapter), BYTE(target), BYTE(lun), inquiry, sizeof inquiry))) {
    m_nDeviceType = inquiry[0];
    std::memcpy(m_szVendor, inquiry + 8, 8);
    std::memcpy(m_szProduct, inquiry + 16, 16);
    std::memcpy(m_szRevision, inquiry + 32, 4);
  }
  auto trimmed = [](const char* s) {
    CString t = s;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  };
  CString model = trimmed(m_szVendor);
  const CString product = trimmed(m_szProduct);
  if (!product.empty()) model += (model.empty() ? "" : " ") + product;
  const CString format = LoadResString(IDS_SRC_DEVICE_NAME);
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format.c_str(), model.c_str(), adapter, target, lun);
  m_strName = buffer;
  // The low five bits hold the device type; the upper three are the peripheral qualifier.
  const int type = m_nDeviceType & 0x1F;
  m_nIcon = type == 0 ? SRC_ICON_DISK : (type == 4 || type == 5) ? 10 : type == 7 ? 20 : type <= 6 ? SRC_ICON_HOST : 0;
}

BOOL CSrcDevice::GetTypeName(CString& out) {
  const int type = m_nDeviceType & 0x1F;
  // The names of types 0 to 9 need consecutive string ids: type 5 loads IDS_SRC_DEVICE_TYPE_0 + 5.
  out = LoadResString(type <= 9 ? IDS_SRC_DEVICE_TYPE_0 + UINT(type) : IDS_SRC_UNKNOWN);
  return TRUE;
}

BOOL CSrcDevice::IsRecorderDrive() const {
  // Adapter in the lowest byte, then target, then LUN: adapter 1, target 4, LUN 0 gives 0x000401.
  // The id's top byte is masked off, so kNoRecorderId is ruled out first on the full value.
  const DWORD packed = DWORD(m_nAdapter) | DWORD(m_nTarget) << 8 | DWORD(m_nLun) << 16;
  for (DWORD id : GetAppSettings().m_recorderIds)
    if (id != kNoRecorderId && (id & 0xFFFFFF) == packed) return TRUE;
  return FALSE;
}

BOOL CSrcDevice::FillChildren(BOOL) {
  if (m_bChildrenFilled) return TRUE;
  // Set before the work, so a listing that fails is not tried again by the next call.
  m_bChildrenFilled = TRUE;
  const int type = m_nDeviceType & 0x1F;
  // A disk's HFS volumes come with its partitions; a disc's in front of its tracks.
  if (type == 0) return ListPartitions();
  if (type == 5 || type == 7) AddHfsVolumesOfDevice(this);
  if (type == 4 || type == 5) {
    ClearItems(FALSE);
    return ListDiscViaEngine(m_nAdapter, m_nTarget, m_nLun) != 0;
  }
  return TRUE;
}

// More than a test: for a disk not yet filled it runs AddHfsVolumesOfDevice, which may add
// children. Other types answer FALSE until they are filled.
BOOL CSrcDevice::CanHaveChildren() {
  if (m_bChildrenFilled) return TRUE;
  return (m_nDeviceType & 0x1F) == 0 && AddHfsVolumesOfDevice(this) && !m_children.empty();
}

BOOL CSrcDevice::FillItems() {
  // There is nothing to restore before the first fill, while rows are still there, or while the
  // container is locked.
  if (!m_bChildrenFilled || !Items().empty() || IsLocked()) return TRUE;
  const int type = m_nDeviceType & 0x1F;
  if (type == 0) return ListPartitions();
  if (type == 4 || type == 5) return ListDiscViaEngine(m_nAdapter, m_nTarget, m_nLun) != 0;
  return TRUE;
}

BOOL CSrcDevice::AddToDrag(CDragInfo* drag, int* index) {
  // A disc travels in a track record with track, start and control 0; DRAG_KIND_DISCS from
  // BeginDrag tells it from a track.
  const DRAG_TRACK disc{DWORD(m_nAdapter), DWORD(m_nTarget), DWORD(m_nLun), 0, 0, 0};
  if (!drag->SetTrack(disc, *index)) return FALSE;
  ++*index;
  return TRUE;
}

BOOL CSrcDevice::ListPartitions() {
  if (IsLocked()) return TRUE;
  ClearItems(FALSE);
  if (AddHfsVolumesOfDevice(this)) return TRUE;  // an Apple partition map: its HFS volumes are the children
  BYTE count = 0;
  PARTITION_RECORD* records = nullptr;
  if (ScanPartitionTable(0, 0, BYTE(m_nAdapter), BYTE(m_nTarget), BYTE(m_nLun), &count, &records) == 0 && records) {
    for (int i = 0; i < count; ++i) AppendItem(new CSrcPartitionItem(records[i], i, this));
  }
  // The array is this method's to free whatever the scan returned; delete[] accepts null. A failed
  // scan still returns TRUE and leaves the disk without rows.
  delete[] records;
  return TRUE;
}

// ---- sorting ----

namespace {

// Pass engine as true only for CSrcEngineTrackItem rows, as both are cast to that type to sort by
// the contents they show. A null row or an unknown column compares as equal.
int CompareTracks(CSrcItem* row1, CSrcItem* row2, LPARAM sortParam, bool engine) {
  if (!row1 || !row2) return 0;
  auto* a = static_cast<CSrcTrackItem*>(row1);
  auto* b = static_cast<CSrcTrackItem*>(row2);
  auto session = [](CSrcTrackItem* t) { return t->GetDisplaySession(); };
  auto mode = [engine](CSrcTrackItem* t) {
    return engine ? static_cast<CSrcEngineTrackItem*>(t)->GetContents() : t->GetModeText();
  };
  int result = 0;
  switch (SrcSortColumn(sortParam)) {
    case 0: result = (a->GetTrackNumber() > b->GetTrackNumber()) - (a->GetTrackNumber() < b->GetTrackNumber()); break;
    case 1:
      result = (session(a) > session(b)) - (session(a) < session(b));
      // Rows of one session are ordered by start. The direction is applied to the final result, so
      // a descending sort reverses this order too.
      if (!result) result = CompareUnsigned(a->GetStart(), b->GetStart());
      break;
    case 2:
      result = Sign(strcasecmp(mode(a).c_str(), mode(b).c_str()));
      if (!result) result = CompareUnsigned(a->GetStart(), b->GetStart());
      break;
    case 3: result = CompareUnsigned(a->GetStart(), b->GetStart()); break;
    case 4: result = CompareUnsigned(a->GetLength(), b->GetLength()); break;
    default: return 0;
  }
  return SrcSortDirection(result, sortParam);
}

}  // namespace

int CompareTrackItems(CSrcItem* row1, CSrcItem* row2, LPARAM sortParam) {
  return CompareTracks(row1, row2, sortParam, false);
}

int CompareEngineTrackItems(CSrcItem* row1, CSrcItem* row2, LPARAM sortParam) {
  return CompareTracks(row1, row2, sortParam, true);
}

int ComparePartitionItems(CSrcItem* row1, CSrcItem* row2, LPARAM sortParam) {
  if (!row1 || !row2) return 0;
  auto* a = static_cast<CSrcPartitionItem*>(row1);
  auto* b = static_cast<CSrcPartitionItem*>(row2);
  int result = 0;
  switch (SrcSortColumn(sortParam)) {
    case 0: result = (a->GetIndex() > b->GetIndex()) - (a->GetIndex() < b->GetIndex()); break;
    case 1:
      // Sorts by the name shown, not by the code, so two codes missing from the table compare as
      // equal.
      result = Sign(strcasecmp(PartitionTypeName(a->GetPartitionRecord()->bType).c_str(),
                               PartitionTypeName(b->GetPartitionRecord()->bType).c_str()));
      break;
    case 2: result = CompareUnsigned(a->GetStart(), b->GetStart()); break;
    case 3: result = CompareUnsigned(a->GetLength(), b->GetLength()); break;
    default: return 0;
  }
  return SrcSortDirection(result, sortParam);
}
