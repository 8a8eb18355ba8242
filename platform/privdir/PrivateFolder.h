// Folders of one user inside places that other users can write (/tmp, a shared temporary folder).
#pragma once

#include <string>

namespace privdir {

// Creates path with mode 0700, or accepts an existing one only when it is a real folder (not a link), owned
// by this user and closed to everyone else. Modes of existing paths are never changed.
bool MakePrivateFolder(const std::string& path);

// The user's own fallback for a refused shared folder: "<cache home>/<name>" ($XDG_CACHE_HOME, else
// ~/.cache), made private as above; empty when that cannot be made either. The refused folder is noted
// for TakeRefusedFolder.
std::string PrivateFallback(const std::string& refused, const std::string& name);

// The temporary folder every user shares: $TMPDIR when it names an absolute path, else "/tmp".
std::string TempRoot();

// A per-user folder of the session: "$XDG_RUNTIME_DIR/<runtimeName>" (empty when that is not private), else
// "<$TMPDIR or /tmp>/<sharedName>-<uid>", or the fallback "<cache home>/<fallbackName>" when someone else
// took that.
std::string SessionFolder(const std::string& runtimeName, const std::string& sharedName,
                          const std::string& fallbackName);

// The first refused folder that was not yet reported (empty when none): the program says so once.
std::string TakeRefusedFolder();
// Forgets the refused folder and that it was said: the next run of the program says it again.
void ForgetRefusedFolder();

}  // namespace privdir
