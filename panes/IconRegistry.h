// The icon lists every list view of the program shares: the program's icons at fixed indexes, the state
// icons, the project type icons (TypeIconArt.h), and file-type icons from the MIME database appended on first use. An
// index once handed out keeps its icon for the whole run. Icons come from freedesktop names (the desktop's
// theme, Breeze as the fallback) or our own drawings.
#pragma once

#include <QIcon>
#include <QString>
#include <map>
#include <vector>

// Number of program icons: file-type icons begin here.
inline constexpr int kProgramIconCount = 41;
inline constexpr int kStateIconCount = 6;

class IconRegistry {
 public:
  static IconRegistry& Get();

  QIcon Icon(int index) const;   // null for an index never handed out
  int Count() const { return int(icons_.size()); }
  QIcon StateIcon(int index) const;
  // The icon of a project type image index (GetProjectTypeImage): our own drawings, one for each index; an
  // index outside them shows the image of "any other" type.
  QIcon TypeIcon(int index) const;
  // The index of the icon of a file's type (by name and content), appended the first time it is asked.
  int FileTypeIndex(const QString& path);
  // The index of a freedesktop icon name, appended the first time it is asked.
  int NamedIndex(const QString& name);

 private:
  IconRegistry();
  std::vector<QIcon> icons_;
  std::vector<QIcon> typeIcons_;
  std::map<QString, int> byName_;
};
