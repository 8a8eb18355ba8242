// The restore request's steps before the worker starts, the same for the window and for the bench: the
// selected record looked up again, the name the Save As dialog proposes, and the checks of the chosen path.
#pragma once

#include <string>

#include "SplitFileCatalog.h"

// The selected record as the catalog holds it now (its first volume, file name and disc label); a record
// marked kNotFoundMarker when the file is no longer there.
CSplitFileEntry LookUpSelectedRecord(const CSplitFileCatalog& catalog, const CSplitFileEntry& selected);

// The name the Save As dialog starts with: the file's folder when the set was written and its name (made a
// name this system takes, ProposedLayerlapFileName), when that folder exists here; the name alone otherwise.
std::string ProposedRestoreName(const CSplitFileEntry& record);

// Why the chosen path cannot take the file (its message, filled in): a destination its volume refuses, or
// something there that is not a plain file (never followed, never replaced). Empty when the restore may start.
std::string RefuseRestoreTarget(const CSplitFileEntry& record, const std::string& destination);
