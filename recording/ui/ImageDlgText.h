// Fills the printf templates of the image dialogs' string tables.
#pragma once

#include <QString>
#include <cstdio>
#include <string>

#include "QtText.h"
#include "ResStrings.h"

template <typename... Args>
QString FormatRes(UINT id, Args... args) {
  const CString format = LoadResString(id);
  const int size = std::snprintf(nullptr, 0, format.c_str(), args...);
  if (size <= 0) return QString::fromStdString(format);
  std::string out(size_t(size) + 1, '\0');
  std::snprintf(out.data(), out.size(), format.c_str(), args...);
  out.resize(size_t(size));
  return QString::fromStdString(out);
}

