// A chain of project type records for the windows that list types, living as long as the test.
#pragma once

#include <cstring>
#include <deque>
#include <string>

#include "PlugMgr.h"

struct TypeRecordChain {
  std::deque<ZEB_PLUGINFO> records;
  std::deque<std::string> paths;
  // An enabled record named by its id, appended to the chain.
  ZEB_PLUGINFO& Add(const char* id, WORD category, DWORD flags = 0, const std::string& history = {}) {
    ZEB_PLUGINFO r;
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    std::strncpy(r.szTypeId, id, sizeof r.szTypeId - 1);
    std::strncpy(r.szDisplayName, id, sizeof r.szDisplayName - 1);
    r.wCategory = category;
    r.dwFlags = flags;
    r.bEnabled = 1;
    if (!history.empty()) r.pszHistoryFile = paths.emplace_back(history).data();
    records.push_back(r);
    if (records.size() > 1) records[records.size() - 2].pNext = &records.back();
    return records.back();
  }
  ZEB_PLUGINFO* Head() { return records.empty() ? nullptr : &records.front(); }
};
