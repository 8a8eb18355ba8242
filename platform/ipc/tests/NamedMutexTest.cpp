/*
 * Tests named mutexes across processes and inside one: who counts as first, when a name vanishes,
 * and how odd names map to files. Child roles take a mutex, report one letter for the outcome and
 * keep it until released, so the parent can look at the name while it is surely held. A child has
 * to be waited for after its release or kill before the name can be expected to be gone.
 */
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "RoleChild.h"
#include "ipc.h"

namespace {

// Holds the named mutex args[0] until released: 'y' when it made it, 'e' when it existed, 'n' when refused.
TESSARO_CHILD_ROLE(HoldsNamedMutex) {
  // Starts as true, so 'y' can come only from Create() having written false.
  bool existed = true;
  auto held = ipc::NamedMutex::Create(args.at(0), &existed);
  return ReportReadyAndHold(held ? (existed ? 'e' : 'y') : 'n');
}

// Waits for the go, then holds "Race": 'f' when first, 'e' when it joined, 'n' when refused.
TESSARO_CHILD_ROLE(RacesForNamedMutex) {
  AwaitGo();
  bool existed = true;
  auto held = ipc::NamedMutex::Create("Race", &existed);
  return ReportReadyAndHold(held ? (existed ? 'e' : 'f') : 'n');
}

}  // namespace

TEST(NamedMutex, HeldByAnotherProcessUntilItExits) {
  RoleChild child("HoldsNamedMutex", {"Tessaro.Instance"});
  ASSERT_EQ(child.Ready(), 'y');
  EXPECT_TRUE(ipc::NamedMutex::Exists("Tessaro.Instance"));
  // Preset to the opposite of what is expected, so a call that leaves it alone fails the test.
  bool existed = false;
  auto mine = ipc::NamedMutex::Create("Tessaro.Instance", &existed);
  ASSERT_TRUE(mine);
  EXPECT_TRUE(existed);
  mine.reset();
  EXPECT_TRUE(ipc::NamedMutex::Exists("Tessaro.Instance")) << "the child still holds it";

  child.Release();
  // Release() only lets the child go; the lock drops when the process has ended.
  child.Wait();
  EXPECT_FALSE(ipc::NamedMutex::Exists("Tessaro.Instance"));
  mine = ipc::NamedMutex::Create("Tessaro.Instance", &existed);
  ASSERT_TRUE(mine);
  EXPECT_FALSE(existed);
}

TEST(NamedMutex, CrashedHolderReleasesTheName) {
  RoleChild child("HoldsNamedMutex", {"Crashing"});
  ASSERT_EQ(child.Ready(), 'y');
  EXPECT_TRUE(ipc::NamedMutex::Exists("Crashing"));
  child.Kill();
  child.Wait();
  EXPECT_FALSE(ipc::NamedMutex::Exists("Crashing"));
  bool existed = true;
  // The returned mutex is a temporary and is gone after this statement, but the flag keeps what
  // Create() wrote.
  EXPECT_TRUE(ipc::NamedMutex::Create("Crashing", &existed));
  EXPECT_FALSE(existed);
}

TEST(NamedMutex, HoldersInOneProcessShareTheName) {
  bool existed = true;
  auto first = ipc::NamedMutex::Create("Shared", &existed);
  ASSERT_TRUE(first);
  EXPECT_FALSE(existed);
  // An flock belongs to the opened file, not to the process, so two holders in one process count
  // separately.
  auto second = ipc::NamedMutex::Create("Shared", &existed);
  ASSERT_TRUE(second);
  EXPECT_TRUE(existed);
  // The first holder, which made the name, leaves before the second: the name must not depend on
  // its maker.
  first.reset();
  EXPECT_TRUE(ipc::NamedMutex::Exists("Shared"));
  second.reset();
  EXPECT_FALSE(ipc::NamedMutex::Exists("Shared"));
}

TEST(NamedMutex, NamesStayInsideTheRuntimeFolder) {
  std::string folder = ipc::RuntimeFolder();
  ASSERT_FALSE(folder.empty());
  std::vector<std::unique_ptr<ipc::NamedMutex>> held;  // held so a colliding later name would show
  // The control-character name gives its length, 5, and 300 characters exceed the 255 bytes a file
  // name usually may have.
  for (const std::string& name : std::vector<std::string>{"../escape", "a/b", "..", ".", "back\\slash", std::string("ctl\n\x01", 5), "%2F",
                           std::string(300, 'x')}) {
    bool existed = true;
    auto mutex = ipc::NamedMutex::Create(name, &existed);
    ASSERT_TRUE(mutex) << name;
    EXPECT_FALSE(existed) << name << ": no two names may share a file";
    EXPECT_TRUE(ipc::NamedMutex::Exists(name)) << name;
    held.push_back(std::move(mutex));
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder).parent_path() / "escape.lock"));
  // "../escape" is still held, so this would be true if the encoding merely dropped the "../".
  EXPECT_FALSE(ipc::NamedMutex::Exists("escape"));
  // The literal name "%2F" is held, so a '/' encoded as "%2F" must not land on the same file.
  EXPECT_FALSE(ipc::NamedMutex::Exists("/"));
  EXPECT_FALSE(ipc::NamedMutex::Create("", nullptr));
}

// Processes that start together: exactly one of them is first.
TEST(NamedMutex, ExactlyOneOfManyRacingProcessesIsFirst) {
  std::vector<std::unique_ptr<RoleChild>> children;
  for (int i = 0; i < 8; ++i) children.push_back(std::make_unique<RoleChild>("RacesForNamedMutex"));
  for (auto& child : children) child->Go();  // they all start together
  int first = 0, joined = 0;
  for (auto& child : children) {
    char report = child->Ready();
    // A refused child reports 'n' and adds to neither count, so the sums below would miss it.
    first += report == 'f';
    joined += report == 'e';
  }
  EXPECT_EQ(first, 1);
  EXPECT_EQ(joined, 7);
  // Destroying the children ends the last holds on the name.
  children.clear();
  EXPECT_FALSE(ipc::NamedMutex::Exists("Race"));
}
