// The El Torito settings of a data disc: where the boot image comes from and how the boot catalogue
// presents it. The boot set-up and the project's TORITO block fill them in.
#pragma once

#include "wintypes.h"

class CBootImageInfo {
 public:
  CBootImageInfo() = default;
  ~CBootImageInfo() { CloseSource(); }
  CBootImageInfo(const CBootImageInfo&) = delete;
  CBootImageInfo& operator=(const CBootImageInfo&) = delete;

  // 0: no boot image. 1: an image file, 2: a partition (a block device); read from m_strSource.
  int m_nSourceKind = 0;
  CString m_strSource;
  int m_nDriveIndex = 0;     // partition: 0 = "A"
  BOOL m_bMbr = FALSE;       // partition: a generated master boot record precedes it
  BYTE m_platform = 1;       // El Torito platform id + 1
  BYTE m_systemType = 6;     // partition type of the image's partition
  BYTE m_emulation = 4;      // 0 none, 1 1.2 MB, 2 1.44 MB, 3 2.88 MB floppy, 4 hard disk
  DWORD m_dwSectorCount = 1;   // 512-byte sectors the BIOS loads
  DWORD m_dwLoadSegment = 0x7C0;

  // Opens the boot image source (a regular file; a block device for a partition) without blocking on
  // anything else; *fd receives the descriptor (-1 on failure). 1/0.
  BOOL OpenSource(int* fd);
  // Reads up to bytes; a short source is zero-filled to the length asked. Returns bytes, 0 on error.
  DWORD ReadSource(char* buffer, DWORD bytes);
  void CloseSource();
  // The text shown in the job's description.
  CString GetSourceText() const { return m_strSource; }

 private:
  int fd_ = -1;
};
