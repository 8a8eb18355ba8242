#include "CommandIcons.h"

#include <QString>

namespace {

struct IconOfCommand {
  UINT id;
  const char* source;
};

constexpr IconOfCommand kCommandIcons[] = {
    // File
    {57600, "document-new"},
    {57601, "document-open"},
    {32921, ":/icons/assistant.svg"},
    {57603, "document-save"},
    {57604, "document-save-as"},
    {33012, "system-search"},
    {32807, ":/icons/disc-image.svg"},
    {57607, "document-print"},
    {57609, "document-print-preview"},
    {57665, "application-exit"},
    // Edit
    {32818, "edit-delete"},
    {32819, "list-add"},
    {57635, "edit-cut"},
    {57634, "edit-copy"},
    {57637, "edit-paste"},
    {32805, "document-properties"},
    {57642, "edit-select-all"},
    {57636, "edit-find"},
    // View, Tracks, Options
    {32896, "view-refresh"},
    {32826, "go-up"},
    {32827, "go-down"},
    {32806, "preferences-system"},
    // Record
    {32778, ":/icons/disc-burn.svg"},
    {32808, ":/icons/disc-info.svg"},
    {32977, ":/icons/disc-erase.svg"},
    {32978, ":/icons/disc-close.svg"},
    // Help
    {57670, "help-contents"},
    {32892, "dialog-information"},
    {57664, "help-about"},
};

}  // namespace

const char* CommandIconSource(UINT id) {
  for (const IconOfCommand& icon : kCommandIcons)
    if (icon.id == id) return icon.source;
  return nullptr;
}

QIcon CommandIcon(UINT id) {
  const char* source = CommandIconSource(id);
  if (!source) return {};
  if (source[0] == ':') return QIcon(QString::fromLatin1(source));
  return QIcon::fromTheme(QString::fromLatin1(source));
}
