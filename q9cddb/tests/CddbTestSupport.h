// What the library's tests share: a disc record, settings aimed at a fake server, collected status texts.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "CddbHooks.h"
#include "CddbSettingsStore.h"
#include "FakeCddbServer.h"
#include "q9cddb.h"

namespace cddbtest {

// Offsets 150, 20150, lead-out 40150: disc id 12021502.
CddbDisc TwoTrackDisc();
CddbDisc DiscWithId(uint32_t firstOffset);  // another two-track disc, for a second id
std::string EntryText(const std::string& discId, const std::string& title, int tracks = 2);
FakeCddbServer::Entry MakeEntry(const std::string& category, const std::string& discId, const std::string& title);

CddbSettings SettingsFor(const FakeCddbServer& server, uint16_t protocol = CDDB_PROTOCOL_CDDBP);

// Status texts of the running request.
int32_t CollectStatus(const char* text);
std::vector<std::string> Statuses();
void ClearStatuses();
bool HasStatus(const std::string& text);

// Runs a request to its end (wait flag) and returns its result.
int RunRequest(CddbRequest& request, bool submit = false);

}  // namespace cddbtest
