/*
 * Holds the items of one drag as an array of fixed-size records and decides whether a project type
 * takes them. Create fixes the kind and the count, then the setters fill slots and the
 * kind-specific getters refuse a payload of another kind. Slot turns an index into an address from
 * the shared item pointer, count, kind and first-item offset. File and track setters also collect
 * class bits, while TypeAcceptsPayload has them worked out again from the items still remaining
 * and compares them with the drop mask.
 */
#include "DragInfo.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "ZebRecords.h"

namespace {

// Copies with malloc, so the result must be released with free. Null means memory was short; the
// text itself must not be null.
char* CopyText(const char* text) {
  const size_t n = std::strlen(text);
  char* copy = static_cast<char*>(std::malloc(n + 1));
  if (copy) std::memcpy(copy, text, n + 1);
  return copy;
}

// Gives the origin a heap string from the start, so the destructor and SetOrigin can free it
// without a special case and SetFile can test its first character.
char* EmptyText() {
  char* text = static_cast<char*>(std::malloc(1));
  if (!text) throw std::bad_alloc();
  text[0] = '\0';
  return text;
}

// Setting bit 0x20 folds ASCII letters without the locale: 'W' (0x57) and 'w' (0x77) both become
// 0x77. The digits in the table's extensions already have that bit.
bool EqualsNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if ((*a | 0x20) != (*b | 0x20)) return false;
  // The loop stops at the first end of either text, so both must end together: "HTM" does not
  // match "HTML".
  return *a == *b;
}

WORD ExtensionClass(const char* name) {
  const char* dot = std::strrchr(name, '.');
  // A name without an extension gets no class bit at all, not DRAG_CLASS_OTHER: "README" gives 0,
  // "a.txt" gives 0x40.
  if (!dot || !dot[1]) return 0;
  const char* ext = dot + 1;
  static const struct {
    const char* ext;
    WORD cls;
  } kTable[] = {
      {"WAV", DRAG_CLASS_AUDIO},  {"AIF", DRAG_CLASS_AUDIO},  {"PCM", DRAG_CLASS_AUDIO},
      {"M3U", DRAG_CLASS_AUDIO},  {"MP3", DRAG_CLASS_AUDIO},  {"CDA", DRAG_CLASS_AUDIO},
      {"WMA", DRAG_CLASS_AUDIO},  {"ASF", DRAG_CLASS_AUDIO},  {"MPA", DRAG_CLASS_AUDIO},
      {"HTM", DRAG_CLASS_AUDIO},  {"HTML", DRAG_CLASS_AUDIO}, {"PCL", DRAG_CLASS_AUDIO},
      {"BMP", DRAG_CLASS_PICTURE}, {"PCX", DRAG_CLASS_PICTURE}, {"TGA", DRAG_CLASS_PICTURE},
      {"GIF", DRAG_CLASS_PICTURE}, {"JPG", DRAG_CLASS_PICTURE}, {"MPG", DRAG_CLASS_VIDEO},
      {"MPV", DRAG_CLASS_VIDEO},  {"VOB", DRAG_CLASS_VIDEO},  {"SVD", DRAG_CLASS_VIDEO},
      {"M2V", DRAG_CLASS_VIDEO},  {"M2P", DRAG_CLASS_VIDEO},  {"DAT", DRAG_CLASS_VIDEO},
      {"AVI", DRAG_CLASS_VIDEO},  {"RAW", DRAG_CLASS_IMAGE},  {"ISO", DRAG_CLASS_IMAGE},
      {"Q9D", DRAG_CLASS_OWN_IMAGE},
  };
  for (const auto& e : kTable)
    if (EqualsNoCase(ext, e.ext)) return e.cls;
  return DRAG_CLASS_OTHER;
}

// A name that is a plain entry of a folder: no separator, not "." or "..".
bool IsPlainName(const char* name) {
  return name[0] && !std::strchr(name, '/') && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

}  // namespace

size_t DragItemSize(int kind) {
  switch (kind) {
    case DRAG_KIND_FILES: return sizeof(WIN32_FIND_DATA);
    case DRAG_KIND_SCSI_TRACKS:
    case DRAG_KIND_DISCS: return sizeof(DRAG_TRACK);
    case DRAG_KIND_PARTITIONS: return sizeof(PARTITION_RECORD);
    case DRAG_KIND_ENGINE_TRACKS: return sizeof(DRAG_ENGINE_TRACK);
    // HFS volumes, HFS entries and texts come here, as does a kind with no record of its own.
    default: return sizeof(void*);
  }
}

WORD ClassifyFindData(const WIN32_FIND_DATA& record) {
  // One byte more than the field, so that a name filling it completely still ends in NUL.
  char name[sizeof record.cFileName + 1];
  std::memcpy(name, record.cFileName, sizeof record.cFileName);
  name[sizeof record.cFileName] = '\0';
  // Returns before the attribute test, so a drive root does not also count as a folder.
  if (name[0] == '/') return DRAG_CLASS_DRIVE;
  WORD classes = ExtensionClass(name);
  // A folder keeps the class of its extension: one named "photos.jpg" gives 0x02 | 0x08 = 0x0A.
  if (record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) classes |= DRAG_CLASS_FOLDER;
  return classes;
}

WORD ClassifyTrackControl(DWORD control) {
  return (control & DRAG_CONTROL_DATA) ? DRAG_CLASS_PICTURE : DRAG_CLASS_AUDIO;
}

CDragInfo::CDragInfo()
    : m_pItems(nullptr),
      m_nCount(0),
      m_nReserved0(0),
      m_pszOrigin(EmptyText()),
      m_wKind(0),
      m_wReserved1(0),
      m_bHasFolder(0),
      m_nFirstItem(0),
      m_wClasses(0),
      m_wReserved2(0) {}

CDragInfo::~CDragInfo() {
  Clear();
  std::free(m_pszOrigin);
}

void CDragInfo::Clear() {
  // The texts go before the array that points to them. Slots never filled are null from calloc,
  // which free ignores.
  if (m_pItems && m_wKind == DRAG_KIND_TEXTS) {
    char** texts = static_cast<char**>(m_pItems);
    for (UINT i = 0; i < m_nCount; ++i) std::free(texts[i]);
  }
  std::free(m_pItems);
  m_pItems = nullptr;
  m_nCount = 0;
  m_wKind = 0;
  m_wClasses = 0;
  m_bHasFolder = 0;
  m_nFirstItem = 0;
}

// The old items are gone even when this returns FALSE. The upper limit keeps the kind within the
// 16-bit field.
BOOL CDragInfo::Create(UINT count, int kind) {
  Clear();
  if (count == 0 || kind <= 0 || kind > 0xFFFF) return FALSE;
  // calloc refuses a count times size that overflows, and its zero bytes are what SetString and
  // Clear rely on for unfilled text slots.
  void* items = std::calloc(count, DragItemSize(kind));
  if (!items) return FALSE;
  m_pItems = items;
  m_nCount = count;
  m_wKind = WORD(kind);
  return TRUE;
}

size_t CDragInfo::ItemSize() const { return DragItemSize(m_wKind); }

void* CDragInfo::Slot(int index, bool withOffset) const {
  if (index < 0 || !m_pItems) return nullptr;
  // The sum is made in 64 bits so it cannot wrap: offset 0xFFFFFFFF plus index 1 is 0x100000000
  // and is refused, where 32 bits would give item 0.
  const unsigned long long at = static_cast<unsigned long long>(index) + (withOffset ? m_nFirstItem : 0);
  if (at >= m_nCount) return nullptr;
  return static_cast<char*>(m_pItems) + at * ItemSize();
}

BOOL CDragInfo::SetFile(const WIN32_FIND_DATA& record, int index) {
  if (m_wKind != DRAG_KIND_FILES) return FALSE;
  auto* slot = static_cast<WIN32_FIND_DATA*>(Slot(index, false));
  if (!slot) return FALSE;
  if (m_pszOrigin[0]) {
    char name[sizeof record.cFileName + 1];
    std::memcpy(name, record.cFileName, sizeof record.cFileName);
    name[sizeof record.cFileName] = '\0';
    // A separator or ".." in the name could lead the joined path out of the origin folder.
    if (!IsPlainName(name)) return FALSE;
    CString path = m_pszOrigin;
    // The origin may end in a slash or not: "/" and "etc" give "/etc", "/home" and "a" give
    // "/home/a".
    if (path.back() != '/') path += '/';
    path += name;
    WIN32_FIND_DATA found;
    if (!StatFindData(path, found)) return FALSE;
    *slot = found;
  } else {
    *slot = record;
  }
  // The class bits come from the caller's record even when the slot holds the entry read from
  // disk. They add up over the items until Clear resets them.
  const WORD classes = ClassifyFindData(record);
  m_wClasses |= classes;
  if (classes & DRAG_CLASS_FOLDER) m_bHasFolder = 1;
  return TRUE;
}

BOOL CDragInfo::GetFile(WIN32_FIND_DATA& out, int index) const {
  if (m_wKind != DRAG_KIND_FILES) return FALSE;
  const auto* slot = static_cast<const WIN32_FIND_DATA*>(Slot(index, true));
  if (!slot) return FALSE;
  out = *slot;
  return TRUE;
}

BOOL CDragInfo::SetTrack(const DRAG_TRACK& record, int index) {
  if (m_wKind != DRAG_KIND_SCSI_TRACKS && m_wKind != DRAG_KIND_DISCS) return FALSE;
  auto* slot = static_cast<DRAG_TRACK*>(Slot(index, false));
  if (!slot) return FALSE;
  *slot = record;
  // A whole disc carries control 0, which would read as audio, so only real tracks are classified.
  if (m_wKind == DRAG_KIND_SCSI_TRACKS) m_wClasses |= ClassifyTrackControl(record.dwControl);
  return TRUE;
}

BOOL CDragInfo::GetTrack(DRAG_TRACK& out, int index) const {
  if (m_wKind != DRAG_KIND_SCSI_TRACKS && m_wKind != DRAG_KIND_DISCS && m_wKind != DRAG_KIND_ENGINE_TRACKS)
    return FALSE;
  const void* slot = Slot(index, true);
  if (!slot) return FALSE;
  // DRAG_TRACK is the first member of DRAG_ENGINE_TRACK, so this copy fits both records, while
  // Slot still steps by the stored size, 24 or 28.
  std::memcpy(&out, slot, sizeof out);
  return TRUE;
}

BOOL CDragInfo::SetEngineTrack(const DRAG_ENGINE_TRACK& record, int index) {
  if (m_wKind != DRAG_KIND_ENGINE_TRACKS) return FALSE;
  auto* slot = static_cast<DRAG_ENGINE_TRACK*>(Slot(index, false));
  if (!slot) return FALSE;
  *slot = record;
  m_wClasses |= ClassifyTrackControl(record.track.dwControl);
  return TRUE;
}

BOOL CDragInfo::GetEngineTrack(DRAG_ENGINE_TRACK& out, int index) const {
  if (m_wKind != DRAG_KIND_ENGINE_TRACKS) return FALSE;
  const auto* slot = static_cast<const DRAG_ENGINE_TRACK*>(Slot(index, true));
  if (!slot) return FALSE;
  out = *slot;
  return TRUE;
}

BOOL CDragInfo::SetPartition(const PARTITION_RECORD& record, int index) {
  if (m_wKind != DRAG_KIND_PARTITIONS) return FALSE;
  // Counts from the first-item offset, unlike SetFile and SetTrack. Right after Create the offset
  // is 0 and both ways agree.
  auto* slot = static_cast<PARTITION_RECORD*>(Slot(index, true));
  if (!slot) return FALSE;
  *slot = record;
  return TRUE;
}

BOOL CDragInfo::GetPartition(PARTITION_RECORD& out, int index) const {
  if (m_wKind != DRAG_KIND_PARTITIONS) return FALSE;
  const auto* slot = static_cast<const PARTITION_RECORD*>(Slot(index, true));
  if (!slot) return FALSE;
  out = *slot;
  return TRUE;
}

BOOL CDragInfo::SetValue(uintptr_t value, int index) {
  if (m_wKind == DRAG_KIND_TEXTS) return FALSE;  // a text item owns its copy
  void* slot = Slot(index, true);
  if (!slot) return FALSE;
  // Pointer kinds take the full value. A record kind keeps only the low 32 bits, written over its
  // first field: 0x100000002 is stored as 2.
  if (ItemSize() == sizeof(void*) && m_wKind != DRAG_KIND_FILES) {
    std::memcpy(slot, &value, sizeof value);
  } else {
    const DWORD word = DWORD(value);
    std::memcpy(slot, &word, sizeof word);
  }
  return TRUE;
}

BOOL CDragInfo::GetValue(uintptr_t& out, int index) const {
  const void* slot = Slot(index, true);
  if (!slot) return FALSE;
  if (ItemSize() == sizeof(void*) && m_wKind != DRAG_KIND_FILES) {
    std::memcpy(&out, slot, sizeof out);
  } else {
    // The word is widened with zeros, so the upper half of the result is 0 for record kinds.
    DWORD word = 0;
    std::memcpy(&word, slot, sizeof word);
    out = word;
  }
  return TRUE;
}

BOOL CDragInfo::GetPointer(void*& out, int index) const {
  uintptr_t value = 0;
  if (!GetValue(value, index)) return FALSE;
  out = reinterpret_cast<void*>(value);
  return TRUE;
}

BOOL CDragInfo::SetString(const char* text, int index) {
  if (m_wKind != DRAG_KIND_TEXTS || !text) return FALSE;
  auto* slot = static_cast<char**>(Slot(index, true));
  if (!slot) return FALSE;
  // Copying before freeing keeps the old text when memory is short, and lets the caller pass the
  // item's own current text.
  char* copy = CopyText(text);
  if (!copy) return FALSE;
  std::free(*slot);
  *slot = copy;
  return TRUE;
}

const char* CDragInfo::GetString(int index) const {
  if (m_wKind != DRAG_KIND_TEXTS) return nullptr;
  auto* slot = static_cast<char* const*>(Slot(index, true));
  // An item in range that was never set also gives null. The payload still owns the text, which
  // lasts until SetString, ShrinkCount or Clear frees it.
  return slot ? *slot : nullptr;
}

void CDragInfo::Skip(int n) {
  // Worked out in 64 bits and clamped: offset 3 with n = -5 gives 0. The offset may pass the
  // count; Remaining is then 0 and Slot refuses.
  const long long next = static_cast<long long>(m_nFirstItem) + n;
  m_nFirstItem = next < 0 ? 0 : next > 0xFFFFFFFFLL ? 0xFFFFFFFFu : DWORD(next);
}

BOOL CDragInfo::ShrinkCount(UINT n) {
  if (n > m_nCount) return FALSE;
  if (n == 0) {
    Clear();
    return TRUE;
  }
  if (m_wKind == DRAG_KIND_TEXTS) {
    char** texts = static_cast<char**>(m_pItems);
    // Clear walks only m_nCount items, so texts beyond the new count must be freed now or they
    // would leak. The array itself keeps its size.
    for (UINT i = n; i < m_nCount; ++i) {
      std::free(texts[i]);
      texts[i] = nullptr;
    }
  }
  m_nCount = n;
  return TRUE;
}

void CDragInfo::SetOrigin(const CString& origin) {
  // The copy comes first, so a failed allocation leaves the old origin in place.
  char* copy = CopyText(origin.c_str());
  if (!copy) throw std::bad_alloc();
  std::free(m_pszOrigin);
  m_pszOrigin = copy;
}

// Needed beside m_wClasses, which still includes items already skipped. Kinds other than files and
// tracks give 0.
WORD CDragInfo::RemainingClasses(BOOL* hasFolder) const {
  WORD classes = 0;
  BOOL folder = FALSE;
  for (UINT i = 0; i < Remaining(); ++i) {
    if (m_wKind == DRAG_KIND_FILES) {
      WIN32_FIND_DATA record;
      // The getter adds the first-item offset itself, so i counts from 0 here.
      GetFile(record, int(i));
      const WORD c = ClassifyFindData(record);
      classes |= c;
      if (c & DRAG_CLASS_FOLDER) folder = TRUE;
    } else if (m_wKind == DRAG_KIND_SCSI_TRACKS || m_wKind == DRAG_KIND_ENGINE_TRACKS) {
      DRAG_TRACK track;
      GetTrack(track, int(i));
      classes |= ClassifyTrackControl(track.dwControl);
    }
  }
  if (hasFolder) *hasFolder = folder;
  return classes;
}

CString CDragInfo::Dump() const { return CString("CDragInfo Origin = ") + m_pszOrigin; }

BOOL TypeAcceptsPayload(const CDragInfo& payload, DWORD mask) {
  if (payload.Remaining() == 0) return FALSE;
  switch (payload.Kind()) {
    case DRAG_KIND_FILES: {
      BOOL folder = FALSE;
      const WORD classes = payload.RemainingClasses(&folder);
      // A single folder among the remaining items makes DROPMASK_FOLDERS the bit that counts
      // instead of DROPMASK_FILES. Either accepts without looking at the file classes.
      if (mask & (folder ? DROPMASK_FOLDERS : DROPMASK_FILES)) return TRUE;
      if (classes & (DRAG_CLASS_AUDIO | DRAG_CLASS_PICTURE | DRAG_CLASS_VIDEO | DRAG_CLASS_IMAGE)) {
        static const struct {
          WORD cls;
          DWORD needs;
        } kNeeds[] = {{DRAG_CLASS_AUDIO, DROPMASK_AUDIO_FILES}, {DRAG_CLASS_VIDEO, DROPMASK_VIDEO_FILES},
                      {DRAG_CLASS_PICTURE, DROPMASK_PICTURES},  {DRAG_CLASS_IMAGE, DROPMASK_IMAGES},
                      {DRAG_CLASS_OWN_IMAGE, DROPMASK_OWN_IMAGES}};
        // Every listed class that is present needs its own mask bit: audio with video (0x05)
        // passes with mask 0x06 but not with 0x02 alone.
        bool allowed = true;
        for (const auto& n : kNeeds)
          if ((classes & n.cls) && !(mask & n.needs)) allowed = false;
        if (allowed) return TRUE;
      }
      // Through this bit a drive root is taken only when it is the one item left.
      return payload.Remaining() == 1 && (classes & DRAG_CLASS_DRIVE) && (mask & DROPMASK_DRIVE);
    }
    case DRAG_KIND_SCSI_TRACKS:
    case DRAG_KIND_ENGINE_TRACKS: {
      // DROPMASK_TRACKS takes tracks of either sort. Without it, a mix of audio and data tracks
      // needs both DROPMASK_AUDIO_TRACKS and DROPMASK_DATA_TRACKS.
      if (mask & DROPMASK_TRACKS) return TRUE;
      const WORD classes = payload.RemainingClasses();
      if (!(classes & (DRAG_CLASS_AUDIO | DRAG_CLASS_PICTURE))) return FALSE;
      if ((classes & DRAG_CLASS_AUDIO) && !(mask & DROPMASK_AUDIO_TRACKS)) return FALSE;
      if ((classes & DRAG_CLASS_PICTURE) && !(mask & DROPMASK_DATA_TRACKS)) return FALSE;
      return TRUE;
    }
    case DRAG_KIND_DISCS: return (mask & DROPMASK_DISCS) != 0;
    case DRAG_KIND_PARTITIONS: return (mask & DROPMASK_PARTITIONS) != 0;
    case DRAG_KIND_HFS_VOLUMES: return (mask & DROPMASK_HFS_VOLUMES) != 0;
    case DRAG_KIND_HFS_ENTRIES: return (mask & DROPMASK_HFS_ENTRIES) != 0;
    case DRAG_KIND_TEXTS: return (mask & DROPMASK_TEXTS) != 0;
    default: return FALSE;
  }
}

BOOL TypeAcceptsPayload(const CDragInfo& payload, const ZEB_PLUGINFO& type) {
  return TypeAcceptsPayload(payload, type.dwDropMask);
}
