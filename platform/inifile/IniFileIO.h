// Reading and replacing INI files. Reads take the file as it is (a writer only ever renames a finished
// file over it) and stop at kMaxIniBytes. Writes hold an exclusive flock on the side file "<file>.lock"
// (removed again by the holder; one held by another user is waited for only briefly), re-read the file,
// and write the new file with the same permissions through fileplace::OutputFile (a work file beside it,
// synced and renamed over it only while the name still holds what was looked at).
#pragma once

#include <functional>
#include <string>

#include "IniDocument.h"

namespace ini {

inline constexpr size_t kMaxIniBytes = size_t(16) << 20;

// The file's lines; empty when missing or unreadable. A larger file is read up to its last whole line
// within the bound, and *tooLarge is set.
IniDocument ReadIni(const std::string& path, bool* tooLarge = nullptr);

// Applies edit under the lock; edit returns true when the document changed and must be written.
// createIfMissing: a missing file is created for the edit (else a missing file is left missing).
// False when the file could not be written (it is then unchanged); errno EBUSY when another user holds
// the lock.
bool UpdateIni(const std::string& path, bool createIfMissing, const std::function<bool(IniDocument&)>& edit);

}  // namespace ini
