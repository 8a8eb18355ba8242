// The disc's own folders and files, walked in the formatter's ISO 9660 tree, for the album's data track.
#include <cstring>
#include <map>

#include "VcdHostTree.h"

namespace vidora {

namespace {

// Bounds the whole data-track name: for a file that is stem, dot, extension, semicolon and version
// together.
constexpr size_t kMaxName = 30;   // with the version
constexpr int kMaxDepth = 8;      // ISO 9660 folders below the root

// Works byte by byte: lower case is raised, and whatever is not a letter, digit or underscore
// becomes an underscore, so different names can end up equal.
char DataTrackChar(char c) {
  if (c >= 'a' && c <= 'z') return char(c - 'a' + 'A');
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ? c : '_';
}

std::string JoinedTree(const std::vector<std::string>& path, const std::string& name) {
  std::string out;
  for (const std::string& p : path) out += p + "/";
  return out + name;
}

// Bytes of code page 850 above 0x7F are shown as '?' in messages.
std::string Shown(const std::string& raw) {
  std::string out;
  for (char c : raw) out += uint8_t(c) < 0x80 && uint8_t(c) >= 0x20 ? c : '?';
  return out;
}

// One depth-first walk, recursing once per folder. The path vectors grow and shrink in step: path
// holds data-track names for the items, shownPath the entries' own names for messages.
struct Walk {
  const Module& m;
  vcdauthor::DataTree& tree;
  std::vector<std::string>& renames;
  std::string& error;

  bool Folder(FileTreeEntry* folder, std::vector<std::string>& path, std::vector<std::string>& shownPath) {
    const FormatterLink& f = Formatter();
    // Made anew for each folder, so only siblings can clash: "a-b.txt" and "a_b.txt" both become
    // "A_B.TXT;1", and the walk stops with both named in error.
    std::map<std::string, std::string> taken;  // data-track name -> the entry's own name
    for (DWORD i = 0;; ++i) {
      FileTreeEntry* node = f.getChild(folder, i);
      if (!node) break;
      // Skipped before its name is taken, so such an entry cannot clash with one that goes on the
      // disc.
      if (node->flags & FTE_OFFDISC) continue;  // not on this disc
      const bool directory = (node->flags & FTE_DIRECTORY) != 0;
      const auto* rawName = static_cast<const char*>(node->name);
      const std::string raw = rawName ? std::string(rawName, strnlen(rawName, 255)) : "";
      const bool ours = IsPlugInFolder(m, node);
      const std::string name = ours ? raw : DataTrackName(raw, directory, node->version);
      const std::string shown = JoinedTree(shownPath, Shown(raw));
      auto [at, fresh] = taken.emplace(name, shown);
      if (!fresh) {
        error = at->second + ", " + shown + " -> " + JoinedTree(path, name);
        return false;
      }
      // The version and a bare trailing dot don't count as a rename: "README" becomes "README.;1"
      // and goes unreported, while "readme.txt" is reported.
      std::string plain = name.substr(0, name.find(';'));
      if (!plain.empty() && plain.back() == '.') plain.pop_back();
      if (!ours && plain != raw) renames.push_back(shown + " -> " + JoinedTree(path, name));
      vcdauthor::TreeItem item;
      item.path = path;
      item.path.push_back(name);
      item.directory = directory;
      item.bytes = directory ? 0 : FteLength(node);
      std::memcpy(item.date, node->date, sizeof item.date);
      // The host's own node, not a copy; HostTreeReader::Open hands it back to the host to read
      // the file.
      item.key = node;
      if (!directory) {
        tree.items.push_back(std::move(item));
        continue;
      }
      // path holds the parents only, so a folder with six of them is still entered and one with
      // seven is refused.
      if (path.size() >= size_t(kMaxDepth - 1)) {
        error = shown + ": nested too deeply";
        return false;
      }
      // A folder of the plug-in's own goes on the disc from the authoring; here only when something of the
      // user's is inside it.
      const size_t mark = tree.items.size();
      // Added before its contents, so a folder precedes everything inside it in items.
      tree.items.push_back(std::move(item));
      path.push_back(name);
      shownPath.push_back(Shown(raw));
      const bool ok = Folder(node, path, shownPath);
      path.pop_back();
      shownPath.pop_back();
      if (!ok) return false;
      // Only the folder itself was added since mark. Nested folders of the plug-in vanish the same
      // way, innermost first; an empty folder of the user's stays.
      if (ours && tree.items.size() == mark + 1) tree.items.pop_back();
    }
    return true;
  }
};

}  // namespace

std::string DataTrackName(const std::string& name, bool directory, unsigned version) {
  if (directory) {
    std::string out;
    for (char c : name) out += DataTrackChar(c);
    out = out.substr(0, kMaxName);
    return out.empty() ? "_" : out;
  }
  const size_t dot = name.rfind('.');
  std::string stem, extension;
  for (char c : name.substr(0, dot)) stem += DataTrackChar(c);
  if (dot != std::string::npos)
    for (char c : name.substr(dot + 1)) extension += DataTrackChar(c);
  // A version outside 1 to 32767 is written as 1.
  const std::string suffix = ";" + std::to_string(version == 0 || version > 32767 ? 1 : version);
  if (stem.empty() && extension.empty()) stem = "_";
  // The stem gives way first, then the extension.
  const size_t room = kMaxName - suffix.size() - 1;
  // With ";1" room is 27, so the extension keeps at most 26 characters; a 40-character stem with
  // "TXT" is then cut to 24, giving exactly 30 in all.
  if (extension.size() > room - 1) extension.resize(room - 1);
  if (stem.size() + extension.size() > room) stem.resize(room - extension.size());
  return stem + "." + extension + suffix;
}

// On false, items may hold part of the tree, so callers must drop it. New renames are appended to
// what the vector already holds.
bool CollectDataTree(const Module& m, vcdauthor::DataTree& tree, std::vector<std::string>& renames,
                     std::string& error) {
  tree.items.clear();
  if (!Formatter().getChild || !FormatterVolume()) return true;  // no data disc: nothing of the user's
  std::vector<std::string> path, shownPath;
  Walk walk{m, tree, renames, error};
  return walk.Folder(nullptr, path, shownPath);
}

bool HostTreeReader::Open(const vcdauthor::TreeItem& item) {
  const IsoCallbacks* table = host_ ? host_->IsoCallbacks : nullptr;
  // All three callbacks are checked here, so Read and Close can rely on open_ alone.
  if (!table || !table->OpenSource || !table->ReadSource || !table->CloseSource) return false;
  open_ = table->OpenSource(static_cast<FileTreeEntry*>(const_cast<void*>(item.key))) != 0;
  return open_;
}

size_t HostTreeReader::Read(uint8_t* out, size_t bytes) {
  if (!open_) return 0;
  return host_->IsoCallbacks->ReadSource(reinterpret_cast<char*>(out), DWORD(bytes));
}

// Does nothing after a failed Open or an earlier Close.
void HostTreeReader::Close() {
  if (open_) host_->IsoCallbacks->CloseSource();
  open_ = false;
}

}  // namespace vidora
