/*
 * Keeps the table of named priority levels and moves nodes within the formatter's doubly linked
 * placement list. The start-up step fills the table from the registry, and its second callback
 * writes the table back and empties it. A move relinks the node in the volume's list, then clamps
 * its owner's priority between those of its new neighbours, so that priorities can fall but not
 * rise along the list at that spot.
 */
#include "PlacePriorities.h"

#include <algorithm>

#include "FsTreeTextIds.h"
#include "FsEntry.h"
#include "ResStrings.h"
#include "StartupSequence.h"
#include "registry.h"

namespace {
std::vector<CPriorityLevel> g_levels;
std::function<void()> g_restorer;

void SetDefaults() {
  g_levels.clear();
  g_levels.push_back({10000, LoadResString(kIdsPriorityHigh)});
  g_levels.push_back({5000, LoadResString(kIdsPriorityNormal)});
  g_levels.push_back({0, LoadResString(kIdsPriorityLow)});
}

// Returns -1 where there is no neighbour, which the clamping reads as no bound. A node without an
// owner counts as the root.
int OwnerPriority(const FileTreeEntry* node, CFsEntry* root) {
  if (!node) return -1;
  auto* owner = static_cast<CFsEntry*>(node->owner);
  if (!owner) owner = root;
  return owner ? owner->GetPriority() : kDefaultPriority;
}
}  // namespace

// Hands out the live table: changes made through the reference are what SavePriorityLevels writes.
std::vector<CPriorityLevel>& PriorityLevels() { return g_levels; }

void LoadPriorityLevels() {
  g_levels.clear();
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kPlacePrioritiesKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    SetDefaults();
    return;
  }
  DWORD values = 0;
  if (RegQueryInfoKey(key, nullptr, &values) != ERROR_SUCCESS) {
    RegCloseKey(key);
    return;
  }
  std::vector<char> name(256);
  for (DWORD i = values; i-- > 0;) {
    DWORD type = 0;
    BYTE data[4];
    DWORD size = sizeof data;
    DWORD nameLength = DWORD(name.size());
    LONG rc = RegEnumValue(key, i, name.data(), &nameLength, nullptr, &type, data, &size);
    if (rc == ERROR_MORE_DATA && nameLength >= name.size()) {  // a longer name: room for it and its end
      name.resize(size_t(nameLength) + 1);
      nameLength = DWORD(name.size());
      // The failed call may have overwritten the size, so it is set again before the retry.
      size = sizeof data;
      rc = RegEnumValue(key, i, name.data(), &nameLength, nullptr, &type, data, &size);
    }
    if (rc != ERROR_SUCCESS || type != REG_DWORD || size != 4) continue;
    // The bytes are little-endian: 88 13 00 00 gives 0x1388, which is 5000.
    DWORD v = DWORD(data[0]) | DWORD(data[1]) << 8 | DWORD(data[2]) << 16 | DWORD(data[3]) << 24;
    g_levels.push_back({LONG(v), CString(name.data(), nameLength)});
  }
  RegCloseKey(key);
  SortPriorityLevels();
}

void SavePriorityLevels() {
  // The whole key goes first, so that levels since removed or renamed do not come back at the next
  // load. Descriptions serve as value names, so of two levels with the same description only the
  // later one is kept.
  RegDeleteTree(HKEY_CURRENT_USER, kPlacePrioritiesKey);
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kPlacePrioritiesKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  for (const CPriorityLevel& level : g_levels) {
    DWORD v = DWORD(level.value);
    BYTE data[4] = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
    RegSetValueEx(key, level.description.c_str(), 0, REG_DWORD, data, 4);
  }
  RegCloseKey(key);
}

void SortPriorityLevels() {
  std::stable_sort(g_levels.begin(), g_levels.end(),
                   [](const CPriorityLevel& a, const CPriorityLevel& b) { return a.value < b.value; });
}

void RegisterPlacePrioritiesStep() {
  static bool added = false;
  if (added) return;
  added = true;
  StartupSequence::Instance().Add({"placement priorities", kRankPlacePriorities, [] { LoadPriorityLevels(); },
                                   [] {
                                     SavePriorityLevels();
                                     g_levels.clear();
                                   }});
}

int MoveInPlacementList(FileTreeEntry* node, FileTreeEntry* ref, int how, CFsEntry* root) {
  if (!node || node == ref) return node ? 1 : 0;
  VOLREC* vol = nullptr;
  VIOLATION* violations = nullptr;
  IsoFmtGetVolume(&vol, &violations);
  if (!vol) return 0;
  // Tested before any unlinking, so a refused move leaves the list as it was.
  if ((how == PLACE_BEFORE || how == PLACE_AFTER) && !ref) return 0;
  // Out of the list.
  if (node->previous)
    node->previous->next = node->next;
  else if (vol->firstPlaced == node)
    vol->firstPlaced = node->next;
  if (node->next)
    node->next->previous = node->previous;
  else if (vol->lastPlaced == node)
    vol->lastPlaced = node->previous;
  // A node that was not in the list passes the unlinking without effect and is simply inserted
  // below.
  node->next = node->previous = nullptr;
  // Back in. An empty list (the node was its only member) takes it as its only node.
  if (!vol->firstPlaced) {
    vol->firstPlaced = vol->lastPlaced = node;
  } else if (how == PLACE_BEFORE || how == PLACE_START) {
    FileTreeEntry* at = how == PLACE_START ? vol->firstPlaced : ref;
    node->next = at;
    node->previous = at->previous;
    if (at->previous)
      at->previous->next = node;
    else
      vol->firstPlaced = node;
    at->previous = node;
  } else {
    FileTreeEntry* at = how == PLACE_END ? vol->lastPlaced : ref;
    node->previous = at;
    node->next = at->next;
    if (at->next)
      at->next->previous = node;
    else
      vol->lastPlaced = node;
    at->next = node;
  }
  // Clamp the priority between the neighbours.
  auto* entry = static_cast<CFsEntry*>(node->owner);
  if (!entry) entry = root;
  if (entry) {
    int p = OwnerPriority(node->previous, root);
    int n = OwnerPriority(node->next, root);
    int c = entry->GetPriority();
    // The priority before the node is the ceiling, the one after it the floor. Between 5000 and 0,
    // an entry of 10000 drops to 5000; between 10000 and 5000, an entry of 0 rises to 5000. The
    // neighbours keep theirs.
    if (p != -1 && p < c) c = p;
    if (c < n) c = n;
    entry->SetPriority(c);
  }
  return 1;
}

void SetRestorePlacementOrderHandler(std::function<void()> handler) { g_restorer = std::move(handler); }
void RestorePlacementOrder() {
  // Does nothing until a handler is set.
  if (g_restorer) g_restorer();
}
