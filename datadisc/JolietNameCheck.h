// CheckJolietName (NameRules.h) of a name converted to UTF-16 already: adding a source converts its name
// once for the look-ups and the check.
#pragma once

#include "TextConvert.h"
#include "wintypes.h"

WORD CheckJolietName(const WString& wide);
