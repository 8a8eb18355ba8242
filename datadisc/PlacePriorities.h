// Placement priorities: the named priority levels the user picks from (kept in the registry under
// "Software\Varnu\Tessaro\PlacePriorities", one REG_DWORD per level named by its description), and the
// move of a node within the formatter's placement list. Higher priority = earlier in the list.
#pragma once

#include <functional>
#include <vector>

#include "lumvol.h"
#include "wintypes.h"

class CFsEntry;

struct CPriorityLevel {
  LONG value = 0;
  CString description;
};

inline constexpr const char* kPlacePrioritiesKey = "Software\\Varnu\\Tessaro\\PlacePriorities";

// The one list of levels (in list order).
std::vector<CPriorityLevel>& PriorityLevels();
// Reads the levels from the registry; without the key: "High" 10000, "Normal" 5000, "Low" 0.
void LoadPriorityLevels();
// Writes the levels to the registry (the key is deleted and written afresh); nothing when it cannot be made.
void SavePriorityLevels();
// Ascending by value; equal values keep their order.
void SortPriorityLevels();
// The start-up step: levels loaded at start, saved and freed at exit.
void RegisterPlacePrioritiesStep();

// Moves a formatter node within the placement list: how 0 before ref, 1 after ref, 2 to the start, 3 to
// the end (ref unused). The owner's priority is then clamped between its new neighbours' priorities so
// that priorities never increase along the list. root stands for nodes without owner. Returns 1; 0 when
// the node is missing or nothing is left to attach it to.
enum : int { PLACE_BEFORE = 0, PLACE_AFTER = 1, PLACE_START = 2, PLACE_END = 3 };
int MoveInPlacementList(FileTreeEntry* node, FileTreeEntry* ref, int how, CFsEntry* root = nullptr);

// Re-sorts the placement order by priority after priorities were changed by the Placement page (the
// data-disc job installs CCDJobFSys::RestorePlacementOrder here).
void SetRestorePlacementOrderHandler(std::function<void()> handler);
void RestorePlacementOrder();
