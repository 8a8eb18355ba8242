// Whether a Joliet name is what a disc tool or the naming rules kept of a longer name: the long name's
// first characters (cut at 64 units, at 103 for "long" Joliet), or its first ones with its extension kept.
#pragma once

#include "TextConvert.h"

bool IsJolietCutOf(const WString& joliet, const WString& whole);
