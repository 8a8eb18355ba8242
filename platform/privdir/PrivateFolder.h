// Folders of one user inside places that other users can write (/tmp, a shared temporary folder).
#pragma once

#include <string>

namespace privdir {

// Creates path with mode 0700, or accepts an existing one only when it is a real folder (not a link), owned
// by this user and closed to everyone else. Modes of existing paths are never changed.
bool MakePrivateFolder(const std::string& path);

// The program's own folder path for the user's settings, state and logs, below base (an XDG base folder, a
// folder the environment names). base and the folders above it are the user's: missing ones are made 0700,
// existing ones taken as they are. Every folder from base down to path is made 0700 where missing, or taken
// only when it is a real folder (never a link: opened without following one, judged on that descriptor) of
// this user's that no one else may write. A refused folder is noted for TakeRefusedOwnFolder; false (errno
// EACCES for a refusal) when path cannot be had, and nothing is made below the refused folder.
bool MakeOwnFolder(const std::string& base, const std::string& path);
// The same for path below its parent folder: the parent is the user's, path itself the program's.
bool MakeOwnFolder(const std::string& path);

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

// The first own folder refused by MakeOwnFolder that was not yet reported (empty when none): said once.
std::string TakeRefusedOwnFolder();
// Forgets it and that it was said.
void ForgetRefusedOwnFolder();

}  // namespace privdir
