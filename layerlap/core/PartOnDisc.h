// Opening a part of a split file on its disc: the part's folders and name are taken below the volume's
// root one by one and no link is followed, so a folder link on the disc never leads the restore to a file
// elsewhere on the computer.
#pragma once

#include <string>

// Opens path (below root, as the catalog joined them) for reading, non-blocking. -1 with errno set: ELOOP
// for a link on the way, EXDEV for a path that does not lie below root, ENOTDIR, ENOENT, ... as met.
int OpenPartBelowRoot(const std::string& root, const std::string& path);
