// The disc image file (".q9d"): a whole disc in one file — header, track records that lay the disc out
// block by block, the lead-in's CD-Text packs, every track's sectors and a list of tagged chunks.
// CImageFile creates, updates and reads such files; every structure is read and written field by field.
//
// Safety rules of this implementation:
// - A new image is written under a temporary name beside the target and renamed onto it by Finish; an
//   image that is closed without Finish leaves nothing behind.
// - Every number read from a file is bounded before use (header size, record area, sector sizes, data
//   offsets, CD-Text size, chunk heads); chunk lists must run forward through the file, so cycles end.
// - Track data and chunks are placed at the end of the data; only the item placed last may grow, so no
//   write overwrites another track's sectors, a chunk, the records or the header.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ImageFileFormat.h"
#include "ZebRecords.h"
#include "wintypes.h"

namespace fileplace {
class OutputFile;
}

// Why an image was refused, for the user: the kind of damage and the tracks it concerns.
enum class ImageFault {
  kNone, kCannotOpen, kNotAnImage, kHeader, kRecords, kOrder, kRepeated, kBlocks, kIndexes,
  kSessions, kDataOutside, kDataOverlap, kSectorSizes, kDataMissing
};

class CImageFile {
 public:
  CImageFile();
  ~CImageFile();
  CImageFile(const CImageFile&) = delete;
  CImageFile& operator=(const CImageFile&) = delete;

  void Reset();
  void Close();

  // Reading.
  BOOL Open(const char* path);
  // Opens the image already open in fd (read from path, which it names); the object owns fd from now on.
  BOOL OpenDescriptor(const char* path, int fd);
  // For an image opened to be written to a disc: every track with blocks has its data in the file (an
  // image whose table was laid out but whose data was never written has none). Closes and fails naming
  // the first track without data.
  BOOL RequireTrackData();
  BOOL GetDiscInfo(int* tracks, int* sessions, int* blocks, int* reserved, WORD* discType,
                   char* catalogNumber /*13*/, char* title /*128*/);
  BOOL GetTrackInfo(int track, int* start, int* end, int* session, WORD* trackMode, WORD* dataMode,
                    int* pregap, int* flags, char* isrc /*12*/, BYTE* subchannel, int* indexCount,
                    int* indexPositions, BYTE* control, char* title, int titleSize,
                    int indexCapacity = 99);
  BOOL ReadSectors(int track, DWORD block, void* buffer, DWORD bytes);

  // Writing.
  BOOL Create(const char* path, const char* catalogNumber);
  // A new image that replaces an existing file of that name only when Finish succeeds (the existing
  // file is never reopened).
  BOOL CreateReplacing(const char* path, const char* catalogNumber);
  void SetTitle(const char* text);
  BOOL AddTrack(const ZEB_TRACKINFO* track, int trackNumber);
  BOOL UpdateTrack(ZEB_TRACKINFO* track, int trackNumber);
  BOOL WriteSectors(int track, DWORD block, const void* data, DWORD bytes);
  // For writers that place a track's sectors themselves: the file and offset where bytes from block go,
  // then SectorsPlaced once they are there.
  BOOL PlaceSectors(int track, DWORD block, DWORD bytes, int* fd, uint64_t* offset);
  void SectorsPlaced(int track, DWORD block, DWORD bytes);
  BOOL WriteHeader();
  BOOL Finish();

  // Records and positions.
  BOOL SelectTrack(int track, int mode);
  BOOL ReleaseTrack(int track);
  BOOL SeekSector(int track, DWORD block);

  // Lead-in CD-Text as R-W subchannel data, 96 bytes a block (data mode 10, sub mode 1).
  BOOL BeginLeadIn(WORD dataMode, BYTE subMode, int* blocks, BOOL write);
  BOOL LeadInIO(DWORD block, void* data, DWORD bytes, BOOL write);
  BOOL EndLeadIn();

  // Chunks.
  BOOL OpenChunk(DWORD fourcc, DWORD parameter);
  BOOL CloseChunk(DWORD fourcc);
  BOOL FindChunk(DWORD fourcc);
  BOOL WriteChunk(DWORD fourcc, DWORD offset, const void* data, DWORD bytes);
  BOOL ReadChunk(DWORD fourcc, DWORD offset, void* buffer, DWORD bytes);
  BOOL GetChunkDataOffset(DWORD fourcc, ULONGLONG* offset);

  // The image's file name, and the file that holds its bytes right now (a temporary name while a new
  // image is being written).
  const CString& GetPath() const { return m_strPath; }
  const CString& GetWorkPath() const { return m_strWorkPath; }
  BOOL IsOpen() const { return m_fd >= 0; }
  BOOL IsReadOnly() const { return m_bReadOnly; }
  BOOL HasCdText() const;
  // The title stored in the header (not a CD-Text one), at most 127 bytes.
  CString GetHeaderTitle() const;
  // What the last failing Open or Create refused (for tests and logs; empty after success).
  const CString& GetLastError() const { return m_strError; }
  // The same for the user, in the user's language: what is wrong with the file and which tracks.
  ImageFault GetFault() const { return m_fault; }
  CString GetFaultText() const;

 private:
  struct Record {
    uint32_t size = q9d::kRecordBytes;
    int32_t start = 0;
    int32_t end = -1;
    uint64_t dataOffset = q9d::kUnsetOffset;
    uint32_t sectorSize = 0;
    char isrc[q9d::kIsrcBytes] = {};
    uint8_t control = 0, session = 1, track = 0, index = 0, cdMode = 0;
    uint64_t fileOffset = 0;  // where the record lies in the file
  };
  struct ChunkHead {
    uint64_t offset = 0;  // file offset of the head, 0 = none
    uint32_t fourcc = 0;
    uint32_t dataSize = 0;
    uint32_t parameter = 0;
    uint64_t next = 0;
  };
  enum class Tail { None, Track, Chunk };

  BOOL Fail(const char* why);
  BOOL Fail(ImageFault fault, const char* why, int first = 0, int second = 0);
  // The whole track table of an image opened for reading: tracks in ascending order, each once; index
  // entries 0 (optional), 1, 2, ... of each track adjacent on the disc; tracks apart and in ascending order
  // on the disc; sessions from 1, rising by one between tracks; every track's data inside the file and
  // apart from the others'.
  BOOL CheckTable(uint64_t fileEnd);
  BOOL Create(const char* path, const char* catalogNumber, bool replace);
  BOOL LoadStructure(bool forUpdate);
  BOOL ReadAt(uint64_t offset, void* buffer, size_t bytes);
  BOOL WriteAll(uint64_t offset, const void* data, size_t bytes);
  BOOL WriteRecord(const Record& record);
  BOOL ReadCdTextBlock(std::vector<uint8_t>& prefixed);
  void ReadTitles(const std::vector<uint8_t>& prefixed);
  int FindFirstRecord(int track) const;
  int SelectForSectors(int track);
  BOOL ReadHead(uint64_t offset, ChunkHead& head);
  BOOL WriteHead(const ChunkHead& head);
  BOOL WalkChunks(uint32_t fourcc, ChunkHead* found, ChunkHead* last);
  uint64_t FileEnd() const;
  // Entry lengths of a track as AddTrack lays them out; false for an index table that does not fit.
  static bool EntryLengths(const ZEB_TRACKINFO* track, std::vector<int32_t>& lengths);
  static int64_t EntryLength(const Record& record);

  uint32_t HeaderSize() const { return q9d::Get32(&m_header[q9d::kHdrSize]); }
  uint32_t CdTextSize() const { return q9d::Get32(&m_header[q9d::kHdrCdTextSize]); }
  uint32_t AnchorOffset() const {
    return HeaderSize() > q9d::kChunkListHeaderBytes ? q9d::Get32(&m_header[q9d::kHdrAnchor]) : 0;
  }

  CString m_strPath;
  CString m_strWorkPath;
  bool m_bTemporary = false;  // m_strWorkPath is a temporary name that Finish renames to m_strPath
  std::unique_ptr<fileplace::OutputFile> m_output;  // the new image's writer while m_bTemporary; owns m_fd
  CString m_strError;
  ImageFault m_fault = ImageFault::kNone;
  int m_faultTracks[2] = {};
  int m_trackWithoutData = 0;  // the first track with blocks whose data offset was never set (0: none)
  std::vector<uint8_t> m_header;  // at least 196 bytes, zero beyond the header's own size
  int m_fd = -1;
  int m_nCurrent = -1;  // index of the current record, -1 none
  uint32_t m_totalBlocks = 0;
  int32_t m_discOrigin = 0;
  int m_nSessions = 1;
  int m_nTracks = 0;
  uint64_t m_dataEnd = q9d::kDataStart;
  int16_t m_prevTrackMode = 0;
  BOOL m_bReadOnly = TRUE;
  std::vector<Record> m_records;
  uint64_t m_recordCursor = q9d::kRecordOffset;

  BOOL m_bLeadInWrite = FALSE;
  std::vector<uint8_t> m_leadIn;
  bool m_bLeadInActive = false;
  uint32_t m_leadInSize = 0;  // bytes of lead-in data the stored CD-Text makes
  WORD m_leadInDataMode = 10;
  BYTE m_leadInSubMode = 1;

  ChunkHead m_chunk;  // the open chunk; fourcc 0 = none
  std::vector<CString> m_titles;
  DWORD m_blocksWritten[100] = {};

  // The item placed last at the data end: only it may grow.
  Tail m_tail = Tail::None;
  int m_tailTrack = 0;
  uint64_t m_tailChunk = 0;
  uint64_t m_trackDataEnd[100] = {};  // end of the bytes given to each track so far
};

// Title of an image without keeping it open; FALSE and empty when the file is missing or no image.
BOOL GetImageFileTitle(const char* path, CString& title);
// Opens the image, reads from one chunk and closes it again.
BOOL ReadImageFileChunk(const char* path, DWORD fourcc, DWORD offset, void* buffer, DWORD bytes);
