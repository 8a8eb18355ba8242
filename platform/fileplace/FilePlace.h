// Where a file's siblings go: its folder, and a new work file beside it that is renamed over it when whole.
#pragma once

#include <sys/types.h>

#include <string>

namespace fileplace {

// The folder part of a path: "." for a bare name, "/" for a file in the root.
std::string FolderOf(const std::string& path);

// Whether a finished work file may be renamed over target: true when target is missing, a regular file or
// a symbolic link (the link itself is replaced, never followed). False with errno EISDIR for a folder and
// ENOTSUP for a device, FIFO or socket: a rename would replace it with a plain file.
bool MayReplace(const std::string& target);

// A new file beside target ("<target>.~xxxxxxxx"), created exclusively for reading and writing (mode less the umask,
// no link followed); its name in work. The descriptor, or -1 with errno set (also when target may not be
// replaced, see MayReplace).
int CreateBeside(const std::string& target, std::string& work, mode_t mode = 0644);

// The folder of target opened for the *At calls below (a link at the folder's own name is followed, as the
// path names it), and target's last component into leaf; -1 with errno set.
int OpenFolderOf(const std::string& target, std::string& leaf);
// MayReplace and CreateBeside inside an open folder: leaf's work file "<leaf>.~xxxxxxxx" made there, its
// name in work. Renaming it over leaf with renameat on the same folder reaches the folder that was opened,
// whatever has been put at its name since.
bool MayReplaceAt(int folder, const std::string& leaf);
int CreateBesideAt(int folder, const std::string& leaf, std::string& work, mode_t mode = 0644);
// True while work in folder is still the file fd was opened on (no one renamed something else to its name).
bool StillTheFile(int folder, const std::string& work, int fd);

// Syncs a folder, so a rename in it lasts.
void SyncFolder(const std::string& folder);

}  // namespace fileplace
