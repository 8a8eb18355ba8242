// The icon of each command that shows one in the menu or on the toolbar: a freedesktop icon name, or
// one of our own drawings (":/icons/…svg") where no standard name fits.
#pragma once

#include <QIcon>

#include "wintypes.h"

// The icon's source for a command id; nullptr when the command has no icon.
const char* CommandIconSource(UINT id);
// The icon of a command (null when it has none). Theme icons keep their name (QIcon::name()).
QIcon CommandIcon(UINT id);
