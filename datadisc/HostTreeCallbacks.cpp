/*
 * Lets the host add and remove entries of the current data-disc job through file-tree records. A
 * node's owner pointer leads back to its entry, and a record's flags choose between folder, file
 * and twin. A twin record creates no entry: it updates the one its other node already belongs to.
 */
#include "HostTreeCallbacks.h"

#include "AppMessages.h"
#include "CCDJobFSys.h"
#include "FSysEditor.h"
#include "FindNext.h"
#include "FsEntry.h"
#include "HostCallbacks.h"
#include "IsoHostCallbacks.h"
#include "MessageService.h"
#include "ResStrings.h"
#include "TreeRemoval.h"

namespace {

constexpr UINT IDS_NO_PARENT_ITEM = 399;
constexpr UINT IDS_NO_SHARED_ITEM = 400;

FileTreeEntry* Refuse(UINT text) {
  GetMessageService().Show({LoadResString(text), GetAppName(), MB_OK | MB_ICONEXCLAMATION});
  return nullptr;
}

FileTreeEntry* NodeOf(CFsEntry* entry, const FileTreeEntry* record) {
  return (record->flags & FTE_JOLIET) ? entry->GetJolietNode() : entry->GetIsoNode();
}

}  // namespace

FileTreeEntry* AddTreeEntryFromRecord(FileTreeEntry* record) {
  CCDJobFSys* job = GetCurrentFSysJob();
  // Without a record or a job tree the answer is a silent null; the refusals below also show a
  // message.
  if (!record || !job || !job->GetRoot()) return nullptr;
  CFsDirEntry* parent = job->GetRoot();
  // No parent means the root. This check comes before the twin case, so a twin record with an
  // unusable parent is refused as well.
  if (record->parent) {
    auto* owner = static_cast<CFsEntry*>(record->parent->owner);
    if (!owner || !owner->IsDirectory()) return Refuse(IDS_NO_PARENT_ITEM);
    parent = static_cast<CFsDirEntry*>(owner);
  }
  if (record->flags & FTE_TWIN) {
    auto* entry = record->twin ? static_cast<CFsEntry*>(record->twin->owner) : nullptr;
    if (!entry) return Refuse(IDS_NO_SHARED_ITEM);
    if (record->flags & FTE_JOLIET) entry->UpdateJolietFromRecord(record);
    else entry->UpdateIsoFromRecord(record);
    return NodeOf(entry, record);
  }
  if (record->flags & FTE_DIRECTORY) return NodeOf(new CFsDirEntry(record, parent), record);
  // A file is linked by a separate AddFile call, while a folder only gets its parent in the
  // constructor.
  auto* file = new CFsFileEntry(record, parent);
  parent->AddFile(file, FALSE);
  return NodeOf(file, record);
}

int RemoveTreeEntryByNode(FileTreeEntry* node) {
  if (!node) return 0;
  if (node->flags & FTE_TWIN) return 1;  // removing the twin's owner removes both
  auto* entry = static_cast<CFsEntry*>(node->owner);
  if (!entry) return 0;
  // No row, item, search position or pointer of the job keeps the entry that goes.
  if (CCDJobFSys* job = GetCurrentFSysJob()) RemoveTreeEntries(*job, {entry});
  else delete entry;
  return 1;
}

void InstallHostTreeCallbacks() {
  HostServices& services = GetHostServices();
  // The lambdas only adapt the result types to those the host's slots expect.
  services.addTreeEntry = [](FileTreeEntry* record) -> void* { return AddTreeEntryFromRecord(record); };
  services.removeTreeEntry = [](FileTreeEntry* node) -> BOOL { return RemoveTreeEntryByNode(node); };
  SetHostIsoCallbacks(GetIsoHostCallbacks());
}
