// Every test ends as a program run ends: the settings object a test used outside a run is saved and gone, so
// the next test's run reads the settings as they are stored, not as an earlier test left them in memory.
#include <gtest/gtest.h>

#include "AppSettings.h"
#include "StartupSequence.h"

namespace {

class SettingsClosedAfterEachTest : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override {
    if (!StartupSequence::Instance().IsUp()) CloseAppSettings();
  }
};

const bool kListening = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new SettingsClosedAfterEachTest);
  return true;
}();

}  // namespace
