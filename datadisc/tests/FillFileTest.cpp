// The track placed straight into a file (large sources copied in the kernel, the rest in large writes) is byte
// for byte the track FillBuffer delivers, also where sources shrank or went missing after the build, and a
// piece whose write failed is placed again from the same point of the stream.
#include "FSysFixture.h"

namespace {

// Places the whole track into out in pieces of piece bytes. Every failEvery-th piece is first offered a file
// that cannot be written; after the failed write the job rewinds and the piece goes into out.
uint64_t Place(CCDJobFSys* j, const std::string& out, uint64_t expected, DWORD piece, int failEvery,
               int* failures) {
  const int fd = open(out.c_str(), O_CREAT | O_TRUNC | O_RDWR | O_CLOEXEC, 0644);
  const int readOnly = open(out.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || readOnly < 0 || !j->CanFillFile(0) || j->FillBuffer(0, nullptr, 1) == 0) return 0;
  uint64_t total = 0;
  for (int n = 1; total < expected; ++n) {
    const DWORD want = DWORD(std::min<uint64_t>(piece, expected - total));
    j->MarkFill(0);
    bool outputFailed = false;
    if (failEvery && n % failEvery == 0) {
      j->FillFile(0, readOnly, total, want, &outputFailed);
      if (!outputFailed || !j->RewindFill(0)) break;
      ++*failures;
    }
    const DWORD got = j->FillFile(0, fd, total, want, &outputFailed);
    if (outputFailed) break;
    total += got;
    if (got < want) break;
  }
  j->FillBuffer(0, nullptr, 0);
  close(readOnly);
  close(fd);
  return total;
}

}  // namespace

TEST_F(FSysJobTest, TrackPlacedIntoAFileIsTheTrackFillBufferDelivers) {
  ScopedScriptedMessages messages;  // unreadable sources: Ignore, as a run without a person answers
  ::mkdir((base + "/Project").c_str(), 0755);
  auto pattern = [](size_t n, int seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 131 + size_t(seed) * 7) % 251);
    return s;
  };
  // Small and empty files gather in the stage; the others are copied in the kernel with a tail that is no
  // whole block; the large one spans many pieces.
  const std::vector<std::pair<std::string, size_t>> files = {
      {"empty.txt", 0},        {"readme.txt", 25},     {"page.bin", 2048},    {"odd.bin", 3000001},
      {"large.bin", 5 << 20},  {"shrinks.bin", 400000}, {"goes.bin", 200000}, {"last.txt", 3000}};
  int seed = 0;
  for (const auto& [name, size] : files)
    ASSERT_TRUE(testsupport::WriteFile(base + "/Project/" + name, pattern(size, ++seed)));
  AddFolder("Project");
  ASSERT_EQ(job->Build(nullptr, 0, base.c_str(), nullptr, 0), 1);
  ZEB_TRACKINFO track{};
  ASSERT_EQ(job->GetTracks(&track, 1), 1);
  const uint64_t expected = uint64_t(track.dwLength) * 2048;

  for (bool changedSources : {false, true}) {
    SCOPED_TRACE(changedSources ? "sources changed after the build" : "sources as built");
    if (changedSources) {  // the missing bytes read as zeros, the missing file as marker blocks
      ASSERT_EQ(truncate((base + "/Project/shrinks.bin").c_str(), 100000), 0);
      ASSERT_EQ(unlink((base + "/Project/goes.bin").c_str()), 0);
    }
    const std::string reference = base + "/buffer.iso";
    ASSERT_EQ(Stream(job, reference, expected), expected);
    const std::string want = testsupport::ReadFile(reference);
    struct Case {
      DWORD piece;
      int failEvery;
    };
    for (const Case& c : {Case{16 * 2048, 0}, Case{612 * 2048, 0}, Case{612 * 2048, 2}, Case{5 * 2048, 7}}) {
      SCOPED_TRACE("piece " + std::to_string(c.piece) + ", failing every " + std::to_string(c.failEvery));
      const std::string placed = base + "/file.iso";
      int failures = 0;
      ASSERT_EQ(Place(job, placed, expected, c.piece, c.failEvery, &failures), expected);
      if (c.failEvery) {
        EXPECT_GT(failures, 0);
      }
      EXPECT_TRUE(testsupport::ReadFile(placed) == want) << "the placed track differs from the delivered one";
    }
  }
}
