// Small helpers that the document's flows share (TessaroDoc.cpp, TessaroDocOpen.cpp).
#pragma once

#include "wintypes.h"

namespace docfile {

// pattern with its first "%s" replaced by arg.
CString FormatWith(const CString& pattern, const CString& arg);
bool EndsWithNoCase(const CString& text, const char* suffix);
// A regular file, a folder, a folder this user can write to.
bool FileExists(const CString& path);
bool FolderExists(const CString& path);
bool FolderWritable(const CString& path);
// The flag IsProjectLoading reports.
void SetProjectLoading(bool loading);

}  // namespace docfile
