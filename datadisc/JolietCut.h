// Whether a Joliet name is what a disc tool or the naming rules kept of a longer name: the long name's
// first characters (cut at 64 units, at 103 for "long" Joliet), or its first ones with its extension kept.
#pragma once

#include "TextConvert.h"

bool IsJolietCutOf(const WString& joliet, const WString& whole);

// Whether a Joliet name is what the disc tools of Linux make of a whole (Rock Ridge or source) name: control
// characters and the characters * / : ; ? and backslash become "_", and a character beyond the Basic
// Multilingual Plane becomes "_" (xorriso) or ends the name (genisoimage); either may then be cut to Joliet's
// length.
bool IsToolJolietName(const WString& joliet, const CString& whole);
