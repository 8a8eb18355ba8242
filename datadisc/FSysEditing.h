// What the file-system editor does to the tree, without windows: new folders and their names, renames,
// volume labels, deletes, the copy buffer and the placement list's rows.
#pragma once

#include <vector>

#include "wintypes.h"

class CCDJobFSys;
class CFsDirEntry;
class CFsEntry;

// Plug-in entries and generated files: no new name, no delete, no new children, no property edits.
BOOL IsLockedEntry(const CFsEntry* entry);

// The names of a new folder in parent: "FOLDER" with a counter written over its end while taken, and
// "New Folder" / "New Folder %d" with the counter carried on.
void MakeNewFolderNames(const CFsDirEntry* parent, CString& isoName, CString& jolietName);
// Adds a new folder under parent (not locked); null when refused.
CFsDirEntry* AddNewFolder(CFsDirEntry* parent);

// Renames the entry from an edit text: the ISO 9660 name is the conforming form of the text, the Joliet
// name the text itself. An empty text changes nothing (FALSE); FALSE when the folder refused the names.
BOOL RenameFromEdit(CFsEntry* entry, const char* text);

// The labels a volume-label edit gives: the Joliet label (cut to 16 characters, or 15 minus the digits
// of the disc count when spanning; :\?*/;<>|" become "_") and the ISO 9660 label (raised unless the name
// level keeps case; anything outside A-Z, 0-9 and "_" becomes "_").
CString MakeJolietVolumeLabel(const char* text, BOOL spanning, int discCount);
CString MakeIsoVolumeLabel(const char* text);
// Stores both labels of the edit in the job's volume record. FALSE for an empty text.
BOOL ApplyVolumeLabel(CCDJobFSys& job, const char* text);

// Deletes the entries (files or folders) except locked ones and the root; the generated AUTORUN.INF
// switches the project's autorun off. Returns how many were deleted.
int DeleteEntries(CCDJobFSys& job, const std::vector<CFsEntry*>& entries);

// Copy: the job's copy buffer becomes clones of the entries (locked ones left out). FALSE when nothing
// was copied (the old buffer stays then).
BOOL CopyEntries(CCDJobFSys& job, const std::vector<CFsEntry*>& entries);
// Paste: adds every clone of the buffer to target; the buffer stays. Returns the number added; an
// addition that was cancelled ends the paste.
int PasteEntries(CCDJobFSys& job, CFsDirEntry* target);
// Adds a copy of every entry to target (a move also deletes each original whose copy was added); locked
// entries are left where they are. Refused (0) when target lies inside a moved folder. Returns how many
// were added.
int CopyOrMoveEntries(CCDJobFSys& job, const std::vector<CFsEntry*>& entries, CFsDirEntry* target, BOOL move);
// Why entries dragged within the editor cannot go into a folder: none, the folder takes no entries (it belongs
// to the project type or was made by the program), they are there already, a folder would go into itself, or
// every entry stays where it is (each belongs to the project type or was made by the program).
enum class DropRefusal { kNone, kLockedTarget, kSameFolder, kIntoItself, kAllLocked };
DropRefusal EntriesDropRefusal(const std::vector<CFsEntry*>& entries, const CFsDirEntry* target);

// The entries of one priority level in the formatter's data order (after a layout): Joliet nodes only
// when Joliet is generated and then only those with data of their own, no plug-in entries.
std::vector<CFsEntry*> PlacementEntries(int level);
// Moves the entries in the data order before the reference (after it when after is set), keeping their
// order, then stores the placement indexes and restores the order.
void MovePlacementEntries(CCDJobFSys& job, const std::vector<CFsEntry*>& entries, CFsEntry* reference,
                          BOOL after);

// Links or unlinks the entry's two nodes by its exclusion flags and its folder's filters (after the
// property pages changed them).
void RelinkByFilters(CFsEntry* entry);
