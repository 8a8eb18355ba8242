// After a run without a person: what of the source folder is on the image. Every regular file of the
// source tree must be there; entries that were renamed or left out are listed.
#pragma once

#include <vector>

#include "wintypes.h"

class CFsDirEntry;
class UnattendedAnswers;

struct SourceTreeCheck {
  std::vector<CString> missing;     // regular files of the source tree that are not on the image
  std::vector<CString> notRegular;  // FIFOs, sockets, devices, dangling links: never on a disc
  std::vector<CString> loops;       // links to a folder that holds them: not followed
  std::vector<CString> othersLinks; // reached through a link another user may change: not followed, as the add
  std::vector<CString> unreadable;  // folders that cannot be listed: nothing in them is on the image
  std::vector<CString> renamed;     // "source -> ISO 9660 path | Joliet path"
};

// Compares the regular files below sourceDir with the files the tree links onto the image; the source tree
// is walked as the add walks it, so nothing behind a link another user may change is looked at. folderInRoot:
// the folder itself is an entry of the root (else its contents are the root's).
SourceTreeCheck CheckSourcesOnImage(const CString& sourceDir, const CFsDirEntry* root, bool folderInRoot);

// Prints the renamed and left-out entries to stdout (left-out regular files to stderr as well); the
// exit code: 1 when a regular file is missing, a folder cannot be read or an entry is reached through another
// user's link, else 0.
int PrintSourceCheck(const char* tool, const SourceTreeCheck& check, const UnattendedAnswers& answers);
