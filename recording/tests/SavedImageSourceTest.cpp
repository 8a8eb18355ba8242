// The disc image job's image and the track image job's file keep their identity in the project: a project
// read again takes the file it was saved with (or one the user saved anew since), never another file moved
// in under the name; a project saved without the identity takes the file found.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

#include "CDJobFullImage.h"
#include "CDJobRAW.h"
#include "ImageTestUtil.h"
#include "MessageService.h"
#include "ResStrings.h"
#include "SavedSourceKey.h"

using namespace imgtest;

namespace {

// A disc image of one data track of four blocks, filled from seed.
std::string ImageBytes(const std::string& dir, uint32_t seed) {
  const std::string path = dir + "/made.q9d";
  CImageFile image;
  EXPECT_TRUE(image.Create(path.c_str(), nullptr));
  ZEB_TRACKINFO t = Track(TM_CDROM, 0, 4);
  EXPECT_TRUE(image.AddTrack(&t, 1));
  const auto data = Pattern(4 * 2048, seed);
  EXPECT_TRUE(image.WriteSectors(1, 0, data.data(), DWORD(data.size())));
  EXPECT_TRUE(image.Finish());
  image.Close();
  const std::string bytes = testsupport::ReadFile(path);
  ::unlink(path.c_str());
  return bytes;
}

// Either job as the test drives it: its file added, the project saved and read again, the write prepared.
struct JobKind {
  const char* name;
  const char* leaf;
  std::function<std::string(const std::string& dir, uint32_t seed)> bytes;
  std::function<bool(const std::string& file, const std::string& project)> addAndSave;  // false: not taken
  std::function<DWORD(const std::string& project)> reopenAndPrepare;                  // PrepareBuild's result
};

std::vector<JobKind> Kinds() {
  return {
      {"disc image", "/disc.q9d", ImageBytes,
       [](const std::string& file, const std::string& project) {
         CCDJobFullImage job;
         job.m_hInstance = 1;
         return job.Load(file.c_str(), 0) && job.PrepareBuild(0) == 0 && job.Save(project.c_str());
       },
       [](const std::string& project) {
         CCDJobFullImage job;
         if (!job.Load(project.c_str(), 1)) return DWORD(99);
         return job.PrepareBuild(0);
       }},
      {"track image", "/track.iso",
       [](const std::string&, uint32_t seed) { return Bytes(Pattern(4 * 2048, seed)); },
       [](const std::string& file, const std::string& project) {
         CCDJobRAW job;
         job.m_hInstance = 1;
         job.TakeDroppedFile(file, 0);  // its track mode is checked against a project's table, here none
         return job.GetPath() == file && job.PrepareBuild(0) == 0 && job.Save(project.c_str());
       },
       [](const std::string& project) {
         CCDJobRAW job;
         if (!job.Load(project.c_str(), 1)) return DWORD(99);
         return job.PrepareBuild(0);
       }},
  };
}

void SetModified(const std::string& path, time_t seconds) {
  const struct timespec at[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), at, 0), 0);
}

}  // namespace

TEST(SavedImageSource, TheLineRoundTripsAndMalformedOnesAreNoIdentity) {
  NotedFile noted;
  noted.device = 2049;
  noted.inode = 77;
  noted.notedAt = 1700000000123456789;
  const CString line = SavedSourceLine(noted);
  EXPECT_EQ(line, "Source=2049 77 1700000000123456789\r\n");
  NotedFile read;
  ASSERT_TRUE(ParseSavedSource(line.substr(7, line.size() - 9), read));
  EXPECT_EQ(read.device, 2049u);
  EXPECT_EQ(read.inode, 77u);
  EXPECT_EQ(read.notedAt, 1700000000123456789);
  EXPECT_EQ(SavedSourceLine(NotedFile()), "") << "nothing noted, nothing saved";
  for (const char* bad : {"", "1 2", "1 0 5", "1 2 -3", "1 2 3 4", "a b c", "1 2 3x"})
    EXPECT_FALSE(ParseSavedSource(bad, read)) << bad;
}

// Between the save and the reopening another file of the same size comes under the name: the user's own older
// private one (moved in by someone who may write the folder). It is refused by name when the project is
// read and when the write is prepared; a file the user saved there since, and the saved file itself, are taken;
// an older project without the identity takes what it finds.
TEST(SavedImageSource, AnotherFileUnderTheNameIsRefusedAtReopenAndWrite) {
  SetResourceLanguage("en");
  for (const JobKind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    const std::string dir = testsupport::MakeTempDir();
    const std::string file = dir + kind.leaf, project = dir + "/p.cpj", older = dir + "/private";
    ASSERT_TRUE(testsupport::WriteFile(file, kind.bytes(dir, 1)));
    ASSERT_TRUE(testsupport::WriteFile(older, kind.bytes(dir, 2)));
    SetModified(older, 1000000000);  // made long before
    {
      ScopedScriptedMessages messages;
      ASSERT_TRUE(kind.addAndSave(file, project));
      EXPECT_NE(testsupport::ReadFile(project).find("\r\nSource="), std::string::npos);
      EXPECT_EQ(kind.reopenAndPrepare(project), 0u) << "the saved file itself";
      EXPECT_TRUE(messages.Shown().empty());
    }
    const std::string saved = testsupport::ReadFile(project);

    // The older file moved in under the name.
    ASSERT_EQ(::rename(file.c_str(), (dir + "/kept").c_str()), 0);
    ASSERT_EQ(::link(older.c_str(), file.c_str()), 0);
    {
      ScopedScriptedMessages messages;
      EXPECT_EQ(kind.reopenAndPrepare(project), 1u) << "the write refused";
      ASSERT_FALSE(messages.Shown().empty());
      for (const auto& shown : messages.Shown()) {
        EXPECT_NE(shown.text.find(file), CString::npos) << shown.text;
        EXPECT_NE(shown.text.find("another file than the one added to the project"), CString::npos) << shown.text;
      }
    }

    // A project saved without the identity takes the file it finds.
    CString plain;
    for (size_t at = 0; at < saved.size();) {
      const size_t end = saved.find('\n', at);
      const std::string line = saved.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
      if (line.rfind("Source=", 0) != 0) plain += line;
      at = end == std::string::npos ? saved.size() : end + 1;
    }
    ASSERT_TRUE(testsupport::WriteFile(project, plain));
    {
      ScopedScriptedMessages messages;
      EXPECT_EQ(kind.reopenAndPrepare(project), 0u) << "no identity saved";
      EXPECT_TRUE(messages.Shown().empty());
    }

    // A file the user saved under the name after the project was saved is taken.
    ASSERT_TRUE(testsupport::WriteFile(project, saved));
    ASSERT_EQ(::unlink(file.c_str()), 0);
    ASSERT_TRUE(testsupport::WriteFile(file, kind.bytes(dir, 3)));
    {
      ScopedScriptedMessages messages;
      EXPECT_EQ(kind.reopenAndPrepare(project), 0u) << "saved anew";
      EXPECT_TRUE(messages.Shown().empty());
    }
  }
}
