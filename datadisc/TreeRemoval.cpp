#include "TreeRemoval.h"

#include <unordered_set>

#include "CCDJobFSys.h"
#include "FSysEditor.h"
#include "FindNext.h"
#include "FsEntry.h"

namespace {

bool Within(const CFsEntry* e, const std::unordered_set<const CFsEntry*>& going) {
  for (; e; e = e->GetParent())
    if (going.count(e)) return true;
  return false;
}

}  // namespace

int RemoveTreeEntries(CCDJobFSys& job, const std::vector<CFsEntry*>& entries) {
  // Decided before anything goes: each entry looks up its own folders among the chosen ones.
  std::unordered_set<const CFsEntry*> folders, seen;
  for (CFsEntry* e : entries)
    if (e && e->IsDirectory() && e->GetParent()) folders.insert(e);
  std::vector<CFsEntry*> todo;
  for (CFsEntry* e : entries) {
    if (!e || !e->GetParent() || !seen.insert(e).second) continue;
    if (!Within(e->GetParent(), folders)) todo.push_back(e);
  }
  if (todo.empty()) return 0;
  // Every view and every holder lets go of them first.
  GetFindNext().Reset();
  if (job.m_pFrame) job.m_pFrame->EntriesGoing(todo);
  const std::unordered_set<const CFsEntry*> going(todo.begin(), todo.end());
  if (Within(job.m_pAutorunEntry, going)) {
    job.m_pAutorunEntry = nullptr;
    job.m_bAutorun = FALSE;
  }
  if (Within(job.m_pHfsEntry, going)) job.m_pHfsEntry = nullptr;
  for (CFsEntry* e : todo) {
    job.ForgetGeneratedEntry(e);
    if (!e->IsDirectory()) e->GetParent()->RemoveFile(static_cast<CFsFileEntry*>(e));
    delete e;
  }
  return int(todo.size());
}
