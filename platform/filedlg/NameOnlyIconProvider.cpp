#include "NameOnlyIconProvider.h"

#include <QFileInfo>
#include <QMimeDatabase>

namespace filedlg {

namespace {

// What the name says a regular file is; anything else is left to Qt, which reads no content for it.
bool IsListedByName(const QFileInfo& info) { return info.isFile() && !info.isRoot(); }

QMimeType TypeByName(const QFileInfo& info) {
  return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
}

}  // namespace

QIcon NameOnlyIconProvider::icon(const QFileInfo& info) const {
  if (!IsListedByName(info)) return QFileIconProvider::icon(info);  // folders and devices: no content read
  const QMimeType type = TypeByName(info);
  QIcon themed = QIcon::fromTheme(type.iconName());
  if (themed.isNull()) themed = QIcon::fromTheme(type.genericIconName());
  return themed.isNull() ? icon(File) : themed;
}

QString NameOnlyIconProvider::type(const QFileInfo& info) const {
  if (!IsListedByName(info)) return QFileIconProvider::type(info);
  const QMimeType type = TypeByName(info);
  return type.comment().isEmpty() ? type.name() : type.comment();
}

NameOnlyIconProvider& SharedNameOnlyIconProvider() {
  static NameOnlyIconProvider provider;
  return provider;
}

}  // namespace filedlg
