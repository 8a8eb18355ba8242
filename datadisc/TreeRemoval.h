// The one way entries leave a data project's tree: the editor's views, the search position and the job's
// own pointers let go of them before they are deleted.
#pragma once

#include <vector>

class CCDJobFSys;
class CFsEntry;

// Deletes the entries with everything inside the folders among them. An entry inside a folder that goes
// as well goes with it (it is not deleted twice); the root and null entries are left alone. Every view of
// the job is told first, the generated AUTORUN.INF going switches autorun off, and the job forgets the
// generated and HFS entries among them. Returns how many of the given entries were deleted.
int RemoveTreeEntries(CCDJobFSys& job, const std::vector<CFsEntry*>& entries);
