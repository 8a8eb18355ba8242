// Rock Ridge records of the entries a new session adds to a disc whose imported session has Rock Ridge:
// the name (NM), mode and links (PX) and times (TF) a Rock Ridge reader needs. Imported entries keep the
// records they had on the disc; the formatter writes the marks in the root.
#pragma once

#include <cstddef>

#include "lumvol.h"

// The formatter's Rock Ridge source: the records of node in at most room bytes of out; the count written.
// PX always comes first; TF and then NM are left out when there is no room for them. The formatter asks for
// the whole set and carries what its record cannot hold on in a continuation area.
size_t RockRidgeForNode(const FileTreeEntry* node, BYTE* out, size_t room);
