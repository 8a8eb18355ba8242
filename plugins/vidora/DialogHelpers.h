// Small helpers of the plug-in's dialogs: texts as QString and file-dialog filters.
#pragma once

#include <QString>

#include "VcdModule.h"

namespace vidora {

inline QString QText(UINT id) { return QString::fromUtf8(Text(id).c_str()); }
// "description|pattern|…||" as a Qt file-dialog filter.
QString FileFilter(UINT id);

}  // namespace vidora
