// The boot settings of a data disc, as far as the image build reads them: where the boot image comes
// from. The boot set-up fills them in.
#pragma once

#include "wintypes.h"

class CBootImageInfo {
 public:
  // 0: no boot image. Any other kind: the image is read from m_strSource (a file or device node).
  int m_nSourceKind = 0;
  CString m_strSource;

  // Opens the boot image source; *fd receives the descriptor (-1 on failure). 1/0.
  BOOL OpenSource(int* fd);
  // Reads up to bytes; a short source is zero-filled to the length asked. Returns bytes, 0 on error.
  DWORD ReadSource(char* buffer, DWORD bytes);
  void CloseSource();
  // The text shown in the job's description.
  CString GetSourceText() const { return m_strSource; }

 private:
  int fd_ = -1;
};
