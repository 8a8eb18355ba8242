#include "ProjectHold.h"

#include <atomic>

#include "AppMessages.h"
#include "MessageService.h"
#include "ResStrings.h"

namespace {

constexpr unsigned IDS_PROJECT_HELD = 5171001;

std::atomic<int>& Holds() {
  static std::atomic<int> holds{0};
  return holds;
}

}  // namespace

ProjectHold::ProjectHold() { ++Holds(); }
ProjectHold::~ProjectHold() { --Holds(); }

bool ProjectHeld() { return Holds() > 0; }

bool MayLeaveProject() {
  if (!ProjectHeld()) return true;
  GetMessageService().Show({LoadResString(IDS_PROJECT_HELD), GetAppName(), MB_OK | MB_ICONEXCLAMATION});
  return false;
}
