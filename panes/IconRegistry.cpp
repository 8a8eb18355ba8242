#include "IconRegistry.h"

#include <QFileInfo>
#include <QMimeDatabase>

#include "TypeIconArt.h"

namespace {

// The program icons by index: the freedesktop name that fits each use.
const char* const kProgramIcons[kProgramIconCount] = {
    "media-optical", "media-optical", "media-optical", "media-optical", "media-optical", "media-optical",
    "media-optical", "media-optical",
    "drive-harddisk",         // 8 fixed disk, partition
    "folder-remote",          // 9 network drive
    "drive-optical",          // 10 CD-ROM drive
    "media-flash",            // 11 RAM disk
    "network-server",         // 12 host adapter
    "computer",               // 13 this computer
    "media-optical-audio",    // 14 audio track
    "media-optical-data", "media-optical-data", "media-optical-data",
    "media-optical-video",    // 18 CD-i track
    "package-x-generic",      // 19 container
    "drive-removable-media",  // 20 removable drive
    "media-optical", "media-optical",
    "folder",                 // 23 folder
    "folder-open",            // 24 open HFS folder
    "text-x-generic",         // 25 file
    "media-optical", "media-optical", "media-optical",
    "media-optical-data",     // 29 data track
    "text-x-generic",         // 30 HFS file
    "folder",                 // 31 HFS folder
    "drive-harddisk",         // 32 HFS volume
    "media-optical-data",     // 33 file system part of a track
    "drive-optical",          // 34 recorder
    "drive-optical",          // 35 CD-ROM emulator drive
    "application-x-cd-image", "media-optical", "media-optical", "media-optical",
    "user-desktop",           // 40 desktop
};

// State images: none, ready, cannot be written, needs attention, (unused), project type row.
const char* const kStateIcons[kStateIconCount] = {"", "emblem-checked", "emblem-error", "emblem-warning", "",
                                                  "media-optical"};

QIcon Themed(const QString& name) { return name.isEmpty() ? QIcon() : QIcon::fromTheme(name); }

}  // namespace

IconRegistry& IconRegistry::Get() {
  static IconRegistry registry;
  return registry;
}

IconRegistry::IconRegistry() {
  for (const char* name : kProgramIcons) icons_.push_back(Themed(name));
  for (int i = 0; i < kTypeImageCount; ++i) typeIcons_.push_back(DrawnTypeIcon(i));
}

QIcon IconRegistry::Icon(int index) const {
  return index >= 0 && index < Count() ? icons_[size_t(index)] : QIcon();
}

QIcon IconRegistry::StateIcon(int index) const {
  return index >= 0 && index < kStateIconCount ? Themed(kStateIcons[index]) : QIcon();
}

QIcon IconRegistry::TypeIcon(int index) const {
  return typeIcons_[size_t(index >= 0 && index < kTypeImageCount ? index : kOtherTypeImage)];
}

int IconRegistry::NamedIndex(const QString& name) {
  auto found = byName_.find(name);
  if (found != byName_.end()) return found->second;
  const int index = Count();
  icons_.push_back(Themed(name));
  byName_.emplace(name, index);
  return index;
}

int IconRegistry::FileTypeIndex(const QString& path) {
  const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchDefault);
  const QString key = "mime:" + type.name();
  auto found = byName_.find(key);
  if (found != byName_.end()) return found->second;
  QIcon icon = QIcon::fromTheme(type.iconName());
  if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
  if (icon.isNull()) icon = Themed(QFileInfo(path).isDir() ? "folder" : "text-x-generic");
  const int index = Count();
  icons_.push_back(icon);
  byName_.emplace(key, index);
  return index;
}
