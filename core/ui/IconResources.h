// The program's icon resources by id. Modules register their icons at start-up; a missing id gives a
// null icon.
#pragma once

#include <QIcon>

#include "wintypes.h"

void RegisterIconResource(UINT id, const QIcon& icon);
QIcon LoadIconResource(UINT id);
