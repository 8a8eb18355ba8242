// The CD database library's settings sheet, as the source browser opens it: q9cddb is loaded by its
// absolute path from the program's folder, CDDB_Settings is called with the parent window and 0, and the
// library is freed again. A missing library or entry does nothing and shows nothing.
#pragma once

#include <string>

inline constexpr const char* kCddbLibraryName = "q9cddb.so";

// parentWidget: the calling pane (a QWidget*), or null. folder: where the library lives (empty: the
// program's folder). True when the sheet ran.
bool OpenCddbSettings(void* parentWidget, const std::string& folder = {});
// True when the library file is there (folder empty: the program's folder); the source browser enables its
// CD database settings command only then.
bool CddbLibraryPresent(const std::string& folder = {});
