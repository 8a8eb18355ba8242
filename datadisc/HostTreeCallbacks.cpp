#include "HostTreeCallbacks.h"

#include "HostCallbacks.h"
#include "IsoHostCallbacks.h"

FileTreeEntry* AddTreeEntryFromRecord(FileTreeEntry* /*record*/) { return nullptr; }

int RemoveTreeEntryByNode(FileTreeEntry* /*node*/) { return 0; }

void InstallHostTreeCallbacks() {
  HostServices& services = GetHostServices();
  services.addTreeEntry = [](FileTreeEntry* record) -> void* { return AddTreeEntryFromRecord(record); };
  services.removeTreeEntry = [](FileTreeEntry* node) -> BOOL { return RemoveTreeEntryByNode(node); };
  SetHostIsoCallbacks(GetIsoHostCallbacks());
}
