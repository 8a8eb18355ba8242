#include "IconTheme.h"

#include <QIcon>
#include <QStringList>
#include <cstdlib>

namespace {

// $XDG_DATA_HOME/icons, ~/.icons and every $XDG_DATA_DIRS/icons.
QStringList XdgIconFolders() {
  QStringList folders;
  const char* home = std::getenv("HOME");
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && *dataHome) folders << QString::fromLocal8Bit(dataHome) + "/icons";
  else if (home && *home) folders << QString::fromLocal8Bit(home) + "/.local/share/icons";
  if (home && *home) folders << QString::fromLocal8Bit(home) + "/.icons";
  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  const QString dirs = dataDirs && *dataDirs ? QString::fromLocal8Bit(dataDirs) : "/usr/local/share:/usr/share";
  for (const QString& dir : dirs.split(':', Qt::SkipEmptyParts)) folders << dir + "/icons";
  return folders;
}

}  // namespace

void SetUpIconTheme() {
  QStringList paths = QIcon::themeSearchPaths();
  for (const QString& folder : XdgIconFolders())
    if (!paths.contains(folder)) paths << folder;
  QIcon::setThemeSearchPaths(paths);
  QIcon::setFallbackThemeName(kFallbackIconTheme);
  // Qt looks at the fallback only from within a theme: without a desktop theme Breeze is the theme.
  if (QIcon::themeName().isEmpty()) QIcon::setThemeName(kFallbackIconTheme);
}
