#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "ForkHelper.h"
#include "ipc.h"

TEST(NamedMutex, HeldByAnotherProcessUntilItExits) {
  ForkedChild child([] {
    bool existed = true;
    static auto held = ipc::NamedMutex::Create("Tessaro.Instance", &existed);
    return held && !existed ? 'y' : 'n';
  });
  ASSERT_EQ(child.Ready(), 'y');
  EXPECT_TRUE(ipc::NamedMutex::Exists("Tessaro.Instance"));
  bool existed = false;
  auto mine = ipc::NamedMutex::Create("Tessaro.Instance", &existed);
  ASSERT_TRUE(mine);
  EXPECT_TRUE(existed);
  mine.reset();
  EXPECT_TRUE(ipc::NamedMutex::Exists("Tessaro.Instance")) << "the child still holds it";

  child.Release();
  child.Wait();
  EXPECT_FALSE(ipc::NamedMutex::Exists("Tessaro.Instance"));
  mine = ipc::NamedMutex::Create("Tessaro.Instance", &existed);
  ASSERT_TRUE(mine);
  EXPECT_FALSE(existed);
}

TEST(NamedMutex, CrashedHolderReleasesTheName) {
  ForkedChild child([] {
    static auto held = ipc::NamedMutex::Create("Crashing", nullptr);
    return held ? 'y' : 'n';
  });
  ASSERT_EQ(child.Ready(), 'y');
  EXPECT_TRUE(ipc::NamedMutex::Exists("Crashing"));
  child.Kill();
  child.Wait();
  EXPECT_FALSE(ipc::NamedMutex::Exists("Crashing"));
  bool existed = true;
  EXPECT_TRUE(ipc::NamedMutex::Create("Crashing", &existed));
  EXPECT_FALSE(existed);
}

TEST(NamedMutex, HoldersInOneProcessShareTheName) {
  bool existed = true;
  auto first = ipc::NamedMutex::Create("Shared", &existed);
  ASSERT_TRUE(first);
  EXPECT_FALSE(existed);
  auto second = ipc::NamedMutex::Create("Shared", &existed);
  ASSERT_TRUE(second);
  EXPECT_TRUE(existed);
  first.reset();
  EXPECT_TRUE(ipc::NamedMutex::Exists("Shared"));
  second.reset();
  EXPECT_FALSE(ipc::NamedMutex::Exists("Shared"));
}

TEST(NamedMutex, NamesStayInsideTheRuntimeFolder) {
  std::string folder = ipc::RuntimeFolder();
  ASSERT_FALSE(folder.empty());
  std::vector<std::unique_ptr<ipc::NamedMutex>> held;  // held so a colliding later name would show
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
  EXPECT_FALSE(ipc::NamedMutex::Exists("escape"));
  EXPECT_FALSE(ipc::NamedMutex::Exists("/"));
  EXPECT_FALSE(ipc::NamedMutex::Create("", nullptr));
}

// Processes that start together: exactly one of them is first.
TEST(NamedMutex, ExactlyOneOfManyRacingProcessesIsFirst) {
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<std::unique_ptr<ForkedChild>> children;
  for (int i = 0; i < 8; ++i) {
    children.push_back(std::make_unique<ForkedChild>([&] {
      char go;
      close(gate[1]);
      (void)!read(gate[0], &go, 1);  // all wait here until the gate closes
      bool existed = true;
      static auto held = ipc::NamedMutex::Create("Race", &existed);
      return held ? (existed ? 'e' : 'f') : 'n';
    }));
  }
  close(gate[0]);
  close(gate[1]);  // opens the gate
  int first = 0, joined = 0;
  for (auto& child : children) {
    char report = child->Ready();
    first += report == 'f';
    joined += report == 'e';
  }
  EXPECT_EQ(first, 1);
  EXPECT_EQ(joined, 7);
  children.clear();
  EXPECT_FALSE(ipc::NamedMutex::Exists("Race"));
}
