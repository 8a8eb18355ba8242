// CheckJolietName (NameRules.h) of a name converted to UTF-16 already: adding a source converts its name
// once for the look-ups and the check.
#pragma once

#include <string_view>

#include "TextConvert.h"
#include "wintypes.h"

WORD CheckJolietName(const WString& wide);
// The common case told without converting the name: printable ASCII that CheckJolietName finds nothing in,
// which Joliet therefore takes as it is. The same rules as CheckJolietName.
bool StandsInJolietAsItIs(std::string_view name);
