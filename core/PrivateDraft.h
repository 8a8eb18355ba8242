// A file composed by name (INI sections written by jobs and plug-ins) in the user's own temporary folder,
// where no other user can reach its name, then put in place: copied into a new file beside the target
// through the descriptor that created it, and renamed over the target. No name in the target's folder is
// opened again, changed or followed, so a folder other users can write to gains them nothing.
#pragma once

#include "wintypes.h"

class CPrivateDraft {
 public:
  // The draft "<prefix>xxxx.TMP" in GetTempPath(), created empty; Path() is empty when it cannot be made.
  explicit CPrivateDraft(const char* prefix);
  // Removes the draft.
  ~CPrivateDraft();
  CPrivateDraft(const CPrivateDraft&) = delete;
  CPrivateDraft& operator=(const CPrivateDraft&) = delete;

  const CString& Path() const { return m_path; }

  // Replaces target with the draft's bytes, every line ended by CR LF whatever wrote it (the new file
  // gets 0666 less the umask; a link at target is replaced, not followed; a folder, device or FIFO there
  // is refused, and so is a name changed while the file was written). FALSE, errno set, leaves target as
  // it was.
  BOOL PutInPlace(const CString& target);

 private:
  CString m_path;
};
