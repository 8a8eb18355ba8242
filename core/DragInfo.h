// CDragInfo: the one payload of every drag and insert into a project (files and folders, CD tracks, whole
// discs, partitions, HFS volumes and entries, dropped addresses). Plug-ins receive its pointer through
// ZEB_DragQuery / ZEB_DragDrop and read its fields directly, so the field order and widths below are fixed
// for the 64-bit build (pointers are native, 8 bytes):
//
//   0  table of virtual operations      8  m_pItems (item array, null when empty)
//  16  m_nCount (items allocated)      20  padding
//  24  m_pszOrigin (NUL-terminated folder the files came from; "" when items carry their own information)
//  32  m_wKind   34 padding   36 m_bHasFolder   40 m_nFirstItem   44 m_wClasses   46 padding   (48 bytes)
//
// Item records per kind: files 320 bytes (WIN32_FIND_DATA), SCSI tracks and discs 24 (DRAG_TRACK),
// partitions 24 (PARTITION_RECORD), engine tracks 28 (DRAG_ENGINE_TRACK), HFS volumes and entries a
// pointer each, texts a pointer to a copy made with malloc (freed with free).
//
// Getters read from the first-item offset on (index + m_nFirstItem); the setters of files and tracks
// ignore it because they are used while building. UI thread only; takers read a payload only while a
// DragQuery / DragDrop runs and never keep its pointer.
#pragma once

#include <cstdint>

#include "FindData.h"
#include "PartitionRecord.h"
#include "wintypes.h"

struct ZEB_PLUGINFO;

enum : WORD {
  DRAG_KIND_NONE = 0,
  DRAG_KIND_FILES = 1,
  DRAG_KIND_SCSI_TRACKS = 2,
  DRAG_KIND_DISCS = 3,
  DRAG_KIND_PARTITIONS = 4,
  DRAG_KIND_ENGINE_TRACKS = 5,
  DRAG_KIND_HFS_VOLUMES = 6,
  DRAG_KIND_HFS_ENTRIES = 7,
  DRAG_KIND_TEXTS = 8,
};

// Class bits of the stored items.
enum : WORD {
  DRAG_CLASS_AUDIO = 0x01,      // audio file, or an audio track
  DRAG_CLASS_PICTURE = 0x02,    // picture file, or a data track
  DRAG_CLASS_VIDEO = 0x04,
  DRAG_CLASS_FOLDER = 0x08,
  DRAG_CLASS_DRIVE = 0x10,      // a drive root (a mount point or "/")
  DRAG_CLASS_IMAGE = 0x20,      // RAW, ISO
  DRAG_CLASS_OTHER = 0x40,      // any other extension
  DRAG_CLASS_OWN_IMAGE = 0x80,  // Q9D
};

// Drop-mask bits of a project type (ZEB_PLUGINFO::dwDropMask).
enum : DWORD {
  DROPMASK_PICTURES = 0x0001,
  DROPMASK_AUDIO_FILES = 0x0002,
  DROPMASK_VIDEO_FILES = 0x0004,
  DROPMASK_FILES = 0x0008,
  DROPMASK_TRACKS = 0x0010,
  DROPMASK_AUDIO_TRACKS = 0x0020,
  DROPMASK_DISCS = 0x0040,
  DROPMASK_HFS_VOLUMES = 0x0080,
  DROPMASK_PARTITIONS = 0x0100,
  DROPMASK_ALL_IN_ONE_JOB = 0x0200,
  DROPMASK_FOLDERS = 0x0400,
  DROPMASK_DRIVE = 0x0800,
  DROPMASK_IMAGES = 0x1000,
  DROPMASK_HFS_ENTRIES = 0x2000,
  DROPMASK_DATA_TRACKS = 0x4000,
  DROPMASK_OWN_IMAGES = 0x8000,
  DROPMASK_TEXTS = 0x10000,
};

// A CD track (kind 2) or a whole disc (kind 3, track, start and control 0).
struct DRAG_TRACK {
  DWORD dwHostAdapter;
  DWORD dwTarget;
  DWORD dwLun;
  DWORD dwTrack;
  DWORD dwStart;    // start block
  DWORD dwControl;  // Q-channel control nibble; 0x04 = data track
};
static_assert(sizeof(DRAG_TRACK) == 24);

// A CD track read through the recording engine (kind 5).
struct DRAG_ENGINE_TRACK {
  DRAG_TRACK track;
  DWORD bIsoFileSystem;  // 1: the track carries an ISO 9660 file system
};
static_assert(sizeof(DRAG_ENGINE_TRACK) == 28);

inline constexpr DWORD DRAG_CONTROL_DATA = 0x04;

class CDragInfo {
 public:
  CDragInfo();
  virtual ~CDragInfo();
  CDragInfo(const CDragInfo&) = delete;
  CDragInfo& operator=(const CDragInfo&) = delete;

  // Frees the items (and every text of kind 8); the origin stays.
  void Clear();
  // Clear, then room for count items of the kind, zero-filled. FALSE for count 0 or when memory is short.
  BOOL Create(UINT count, int kind);

  // Kind 1. With a non-empty origin the item is read again from disk (origin + "/" + name; FALSE when it is
  // gone or the name is no plain name); with an empty origin the record is copied. Classifies the record.
  BOOL SetFile(const WIN32_FIND_DATA& record, int index);
  BOOL GetFile(WIN32_FIND_DATA& out, int index) const;
  // Kinds 2 and 3 (kind 2 classifies audio or data by the control nibble).
  BOOL SetTrack(const DRAG_TRACK& record, int index);
  // Kinds 2, 3 and 5: the first 24 bytes of the item.
  BOOL GetTrack(DRAG_TRACK& out, int index) const;
  BOOL SetEngineTrack(const DRAG_ENGINE_TRACK& record, int index);
  BOOL GetEngineTrack(DRAG_ENGINE_TRACK& out, int index) const;
  BOOL SetPartition(const PARTITION_RECORD& record, int index);
  BOOL GetPartition(PARTITION_RECORD& out, int index) const;
  // Kinds 6 and 7 store object pointers, pointer-wide; for record kinds the value is the record's first
  // 32-bit word. Texts (kind 8) are set only through SetString.
  BOOL SetValue(uintptr_t value, int index);
  BOOL GetValue(uintptr_t& out, int index) const;
  BOOL SetPointer(const void* pointer, int index) { return SetValue(reinterpret_cast<uintptr_t>(pointer), index); }
  BOOL GetPointer(void*& out, int index) const;
  // Kind 8: frees the item's previous text and stores a copy.
  BOOL SetString(const char* text, int index);
  // The text of a kind-8 item, null when out of range.
  const char* GetString(int index) const;

  // Advances the first-item offset (a taker that handles one item per job).
  void Skip(int n);
  // Drops the unfilled slots at the end: count becomes n (n <= count). FALSE otherwise.
  BOOL ShrinkCount(UINT n);

  void SetOrigin(const CString& origin);
  const char* Origin() const { return m_pszOrigin; }
  WORD Kind() const { return m_wKind; }
  UINT Count() const { return m_nCount; }
  UINT FirstItem() const { return m_nFirstItem; }
  // Items from the first-item offset on.
  UINT Remaining() const { return m_nFirstItem < m_nCount ? m_nCount - m_nFirstItem : 0; }
  WORD Classes() const { return m_wClasses; }
  BOOL HasFolder() const { return m_bHasFolder; }
  // Class bits and folder flag of the items from the first-item offset on.
  WORD RemainingClasses(BOOL* hasFolder = nullptr) const;

  // "CDragInfo Origin = " and the origin.
  CString Dump() const;

  // The fixed fields (see the layout above); read directly by plug-ins.
  void* m_pItems;
  UINT m_nCount;
  UINT m_nReserved0;
  char* m_pszOrigin;
  WORD m_wKind;
  WORD m_wReserved1;
  DWORD m_bHasFolder;
  DWORD m_nFirstItem;
  WORD m_wClasses;
  WORD m_wReserved2;

 private:
  void* Slot(int index, bool withOffset) const;
  size_t ItemSize() const;
};
static_assert(sizeof(CDragInfo) == 48);

// Size of one item record of a kind.
size_t DragItemSize(int kind);
// Class bits of a file record: the folder bit, the extension class (case-insensitive, after the last dot),
// or the drive-root bit alone for a drive root (a name that is a full path: "/" or a mount point).
WORD ClassifyFindData(const WIN32_FIND_DATA& record);
// Class bit of a track by its control nibble: data (0x02) or audio (0x01).
WORD ClassifyTrackControl(DWORD control);

// Whether a project type with this drop mask accepts the payload's items from the first-item offset on.
BOOL TypeAcceptsPayload(const CDragInfo& payload, DWORD dropMask);
BOOL TypeAcceptsPayload(const CDragInfo& payload, const ZEB_PLUGINFO& type);
