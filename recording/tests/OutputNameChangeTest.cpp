// A new disc image, track file or report is put at its name only while the name still holds what stood there
// when the write began: a link another user puts there meanwhile stays, the file it names is not written,
// no work file is left, and the refusal says why.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "ImageFile.h"
#include "ImageTestUtil.h"
#include "ReportFileWrite.h"
#include "TestEnv.h"
#include "TrackFileWriter.h"

using namespace imgtest;

namespace {

struct Writer {
  const char* name;
  // Begins the write at path, calls meanwhile(), and finishes it; the result of the finish.
  std::function<bool(const std::string& path, const std::function<void()>& meanwhile, std::string& why)> run;
};

const Writer kWriters[] = {
    {"disc image",
     [](const std::string& path, const std::function<void()>& meanwhile, std::string& why) {
       CImageFile image;
       ZEB_TRACKINFO track = Track(TM_CDROM, 0, 1);
       const std::vector<uint8_t> sector = Pattern(2048, 3);
       if (!image.Create(path.c_str(), nullptr) || !image.AddTrack(&track, 1) ||
           !image.WriteSectors(1, 0, sector.data(), 2048))
         return false;
       meanwhile();
       const bool done = image.UpdateTrack(&track, 1) && image.Finish();
       why = image.GetLastError();
       return done;
     }},
    {"track file",
     [](const std::string& path, const std::function<void()>& meanwhile, std::string&) {
       CTrackFileWriter writer;
       const uint8_t block[4] = {1, 2, 3, 4};
       if (!writer.Open(path) || !writer.WriteAt(0, block, sizeof block)) return false;
       meanwhile();
       return writer.Commit();
     }},
};

TEST(OutputNameChange, ALinkPutAtTheNameDuringTheWriteStays) {
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.name);
    const std::string dir = testsupport::MakeTempDir("share");
    const std::string secret = testsupport::MakeTempDir("home") + "/secret.q9d";
    ASSERT_TRUE(testsupport::WriteFile(secret, "the user's own"));
    for (const bool existed : {false, true}) {
      SCOPED_TRACE(existed ? "over an old file" : "at a new name");
      const std::string path = dir + (existed ? "/old.q9d" : "/new.q9d");
      if (existed) {
        ASSERT_TRUE(testsupport::WriteFile(path, "old"));
      }
      std::string why;
      const bool done = w.run(path, [&] {
        ::unlink(path.c_str());
        ASSERT_EQ(::symlink(secret.c_str(), path.c_str()), 0);
      }, why);
      EXPECT_FALSE(done);
      struct stat st {};
      ASSERT_EQ(::lstat(path.c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << "her link was replaced";
      EXPECT_EQ(testsupport::ReadFile(secret), "the user's own");
      if (std::string(w.name) == "disc image") {
        EXPECT_NE(why.find("was changed"), std::string::npos) << why;
      }
    }
    EXPECT_EQ(testsupport::FolderEntries(dir).size(), 2u) << "a work file was left";
  }
}

TEST(OutputNameChange, ReportRefusalSaysWhy) {
  const std::string dir = testsupport::MakeTempDir("report");
  ASSERT_EQ(::mkfifo((dir + "/pipe.log").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir + "/folder.log").c_str(), 0700), 0);
  CString failure;
  EXPECT_FALSE(WriteReportFile(dir + "/pipe.log", "report", &failure));
  EXPECT_NE(failure.find("not a file"), std::string::npos) << failure;
  EXPECT_FALSE(WriteReportFile(dir + "/folder.log", "report", &failure));
  EXPECT_NE(failure.find("folder"), std::string::npos) << failure;
}

}  // namespace
