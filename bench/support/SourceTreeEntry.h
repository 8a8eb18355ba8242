// The source tree as the add walk reaches it: every link met decided on as a source's are, so a link
// another user may change is never followed (see OpenSourceEntryAt).
#pragma once

#include <sys/stat.h>

#include <string>

// Opens name in the folder open in at (named atPath) without reading it (O_PATH); *st gets its status. -1
// with errno; *refusedLink names a link another user may change that was met (errno ELOOP).
int OpenSourceTreeEntry(int at, const std::string& atPath, const std::string& name, struct stat* st,
                        std::string* refusedLink);
// Opens the source folder at path for listing as the add opens it; -1 with errno (*refusedLink as above).
int OpenSourceTreeFolder(const std::string& path, std::string* refusedLink);
