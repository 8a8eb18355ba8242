// The file-system editor is a window of the data-disc windows library; the data-disc job reaches it
// through this interface, made by the maker that library installs at start-up. Without a maker the job
// has no window.
#pragma once

#include <functional>
#include <vector>

#include "CDJob.h"

struct CCmdUI;

class CCDJobFSys;
class CFsDirEntry;
class CFsEntry;

class IFSysEditor {
 public:
  virtual ~IFSysEditor() = default;
  virtual CWnd* Window() = 0;
  // The job is about to delete its tree: every row and item pointing at an entry goes first.
  virtual void TreeGoing() = 0;
  // These entries, and everything inside the folders among them, are about to be deleted: the rows, items
  // and drags that show them go first, and a current folder among them gives way to its nearest folder left.
  virtual void EntriesGoing(const std::vector<CFsEntry*>& entries) = 0;
  // Rebuilds the folder tree from the root in the current view and refills the file list.
  virtual void RebuildView() = 0;
  virtual void RefreshFileList() = 0;
  // The tree's contents changed: the toolbar asks for its commands' states again.
  virtual void ContentsChanged() = 0;
  // The job was activated: the editor is shown and rebuilt; a start action (FSA_) runs once control is
  // back in the event loop.
  virtual void Activated(int startAction) = 0;
  // The job was deactivated: the placement view is left and the rows go.
  virtual void Deactivated() = 0;
  // The folder a drop at the screen point goes to: the current folder over the file list, the item's
  // folder (the root without an item) over the folder tree, whose drop mark moves there; null elsewhere.
  virtual CFsDirEntry* FolderAtPoint(int x, int y) = 0;
  virtual CFsDirEntry* CurrentFolder() const = 0;
  // A drop added a folder to target: its tree item appears when target's item is expanded.
  virtual void FolderAdded(CFsDirEntry* target) = 0;
  // Tab: from the view's tree to its list (0), or back to the tree (1).
  virtual int OnTabulator() = 0;
  // The placement view is shown.
  virtual bool IsPlacementMode() const = 0;
  // The job's popup for the main menu, made afresh for the job's state; the editor owns it.
  virtual void* JobMenu() = 0;
  // Answers the update request of an editor command by its rule; false for ids the editor does not take.
  virtual bool UpdateCommand(CCmdUI& ui) = 0;
  // Appends a separator and the "Boot Properties..." item carrying id as its data to a track-list menu.
  virtual void AddContextItem(void* menu, UINT id) = 0;
  // Runs the boot properties sheet on the job's boot settings; true when it was closed with OK.
  virtual bool ShowBootProperties() = 0;
  // Runs the file system's properties sheet (the editor's File-system properties command); true when it
  // was closed with OK.
  virtual bool ShowFileSystemProperties() = 0;
};

using FSysEditorMaker = std::function<IFSysEditor*(CCDJobFSys& job, CWnd* parent)>;
void SetFSysEditorMaker(FSysEditorMaker maker);
const FSysEditorMaker& GetFSysEditorMaker();
