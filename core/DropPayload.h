// Payloads from what other programs drop: a list of files and folders, or a text that is an address.
#pragma once

#include <memory>
#include <vector>

#include "DragInfo.h"

// A drive root on this system: "/" or a mount point.
BOOL IsDriveRoot(const CString& path);

// Files and folders by full path. The origin is the folder of the first name stored (empty for a drive
// root); names that do not exist, and names from another folder than the origin, take no item, so every
// item of the payload is a file that was found. FALSE, with an empty payload, when none was stored.
BOOL BuildFileDropPayload(const std::vector<CString>& paths, CDragInfo& out);

// Payloads of a dropped list whose names may come from several folders: one payload per folder (drive roots
// together in one), in the order each folder first appears, every name in its folder's payload. Empty when
// no name was stored.
using DropPayloads = std::vector<std::unique_ptr<CDragInfo>>;
DropPayloads BuildFileDropPayloads(const std::vector<CString>& paths);

// Whether a text (trimmed) is an FTP, HTTP, HTTPS or file address.
BOOL IsDroppableAddress(const CString& text);
// One kind-8 item with the trimmed text when it is such an address; FALSE (empty payload) otherwise.
BOOL BuildTextDropPayload(const CString& text, CDragInfo& out);
