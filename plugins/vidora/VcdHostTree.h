// The plug-in's side of the host's data disc: its folders in the host's tree, the album name kept in the
// formatter's volume labels, and the disc's own files that go onto the data track.
#pragma once

#include <string>
#include <vector>

#include "VcdAuthor.h"
#include "VcdModule.h"
#include "lumvol.h"

namespace vidora {

// The program's formatter, found by name in the program (it exports its IsoFmt entry points); null
// members when the program has none.
struct FormatterLink {
  int (*getVolume)(VOLREC** volume, VIOLATION** violations) = nullptr;
  FileTreeEntry* (*getChild)(FileTreeEntry* folder, DWORD index) = nullptr;
};
const FormatterLink& Formatter();
// The formatter's volume record; null without one.
VOLREC* FormatterVolume();

// Creates the mode's folders in the host's tree (removing the old ones first), all with one date.
void CreatePlugInFolders(Module& m);
// Removes the folders (a node linked to one through its plugInData first) and clears the handles. A
// handle that is no longer in the formatter's root (the host's tree went) is only cleared.
void RemovePlugInFolders(Module& m);
bool IsPlugInFolder(const Module& m, const FileTreeEntry* node);

// The Joliet volume label becomes the album name; nothing without a volume record.
void ReadAlbumNameFromLabel(Module& m);
// The cleaned album name goes into the Joliet label, its ISO form into the ISO label.
void WriteAlbumNameToLabels(Module& m);

// The disc's own folders and files: every node of the formatter's ISO 9660 tree that is not one of the
// plug-in's folders (what is inside them included), with its name as the data track takes it. Every
// renamed entry is named in renames ("OLD -> NEW"). False with error when two entries end up with the
// same name or the tree is nested too deeply.
bool CollectDataTree(const Module& m, vcdauthor::DataTree& tree, std::vector<std::string>& renames,
                     std::string& error);
// A node's ISO name as the data track takes it: upper case, characters other than A-Z, 0-9 and '_' as
// '_' (a file keeps its last '.' and gets ";version"), at most 30 characters.
std::string DataTrackName(const std::string& name, bool directory, unsigned version);

// Reads tree files through the host's file-access table.
class HostTreeReader : public vcdauthor::TreeReader {
 public:
  explicit HostTreeReader(const ZEB_CALLBACKS* host) : host_(host) {}
  bool Open(const vcdauthor::TreeItem& item) override;
  size_t Read(uint8_t* out, size_t bytes) override;
  void Close() override;

 private:
  const ZEB_CALLBACKS* host_;
  bool open_ = false;
};

}  // namespace vidora
