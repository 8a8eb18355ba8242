// Texts for widgets: a string-table text, or one of our own strings, as a QString.
#pragma once

#include <QString>

#include "ResStrings.h"

inline QString Res(UINT id) { return QString::fromStdString(LoadResString(id)); }
inline QString Q(const CString& text) { return QString::fromStdString(text); }
