// Images, track files and project files named by a FIFO (or anything else that is no regular file) are
// refused at once with a clear error; nothing waits for a writer that never comes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CDJobFullImage.h"
#include "CDJobRAW.h"
#include "ImageTestUtil.h"
#include "MessageService.h"
#include "TrackFileProbe.h"

using namespace imgtest;

namespace {

// A hang becomes a failure: the alarm ends the test program.
struct HangGuard {
  HangGuard() { ::alarm(20); }
  ~HangGuard() { ::alarm(0); }
};

}  // namespace

TEST(NonRegularFiles, ImagesTrackFilesAndProjectsThatAreFifosAreRefused) {
  HangGuard guard;
  ScopedScriptedMessages messages;
  const std::string dir = testsupport::MakeTempDir();
  const std::string fifo = dir + "/pipe.q9d";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  CImageFile image;
  EXPECT_FALSE(image.Open(fifo.c_str()));
  EXPECT_EQ(image.GetLastError(), "not a regular file");
  EXPECT_FALSE(image.Create(fifo.c_str(), nullptr));
  EXPECT_EQ(image.GetLastError(), "not a regular file");
  struct stat st;
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the named object is left as it was";
  CString title = "x";
  EXPECT_FALSE(GetImageFileTitle(fifo.c_str(), title));
  EXPECT_TRUE(title.empty());
  char chunk[8];
  EXPECT_FALSE(ReadImageFileChunk(fifo.c_str(), q9d::kZebdFourCC, 0, chunk, 8));

  const std::string track = dir + "/track.iso";
  ASSERT_EQ(::mkfifo(track.c_str(), 0600), 0);
  WORD tm = 0, dm = 0;
  DWORD blocks = 0;
  EXPECT_FALSE(ProbeTrackFile(track.c_str(), &tm, &dm, nullptr, &blocks, nullptr, nullptr, nullptr));
  EXPECT_EQ(ParseWaveFile(track.c_str(), nullptr, nullptr, nullptr, nullptr), 0u);

  // The track image job names the file when the write is prepared.
  const std::string project = dir + "/p.cpj";
  ASSERT_TRUE(testsupport::WriteFile(project, "[RAW 3]\r\nFile=" + track + "\r\nBlock Count=10\r\n"));
  CCDJobRAW raw;
  ASSERT_TRUE(raw.Load(project.c_str(), 3));
  EXPECT_EQ(raw.PrepareBuild(0), 1u);
  ASSERT_FALSE(messages.Shown().empty());
  EXPECT_EQ(messages.Shown().back().text, "Error opening file: " + track);
  EXPECT_EQ(raw.FillBuffer(0, nullptr, 2048), 0u);

  // A project file that is a FIFO is not read by either job.
  const std::string fifoProject = dir + "/pipe.cpj";
  ASSERT_EQ(::mkfifo(fifoProject.c_str(), 0600), 0);
  messages.Clear();
  CCDJobRAW fromFifo;
  EXPECT_FALSE(fromFifo.Load(fifoProject.c_str(), 3));
  CCDJobFullImage full;
  EXPECT_FALSE(full.Load(fifoProject.c_str(), 3));
  ASSERT_EQ(messages.Shown().size(), 2u);
  for (const MessageRequest& shown : messages.Shown()) EXPECT_EQ(shown.text, "Could not open project file");
}
