// The component list reads the version record that each of our deliverables carries in its file: the
// plug-in, the CD database library, the CD Extra builder and the restore program beside the program.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ComponentList.h"
#include "PathStrings.h"

namespace {

TEST(ComponentVersions, EveryDeliverableShowsItsVersionAndDescription) {
  CString folder;
  GetPathFolder(TESSARO_BIN, folder);
  std::map<std::string, ComponentRecord> found;
  for (const ComponentRecord& r : CollectComponentFiles({{0, folder, "*"}})) found[r.name] = r;
  for (const char* name : {"vidora.q9l", "q9cddb.so", "libxtraforge.so", "layerlap", "layerlap.exe"}) {
    ASSERT_TRUE(found.count(name)) << name << " is not beside the program";
    EXPECT_FALSE(found[name].version.empty()) << name;
    EXPECT_FALSE(found[name].description.empty()) << name;
  }
  EXPECT_EQ(found["vidora.q9l"].description, "Video CD plug-in");
  EXPECT_EQ(found["q9cddb.so"].version, found["layerlap"].version) << "one product version";
  // A file of ours without a record, and one that is no program at all, show none.
  EXPECT_TRUE(found.count("layout.layerlap2") == 0 || found["layout.layerlap2"].version.empty());
}

}  // namespace
