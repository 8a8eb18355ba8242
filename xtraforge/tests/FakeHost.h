// A host for the builder's tests: its data-disc tree links the builder's entries straight into the
// formatter, its disc image collects the sectors handed over, and its disc information is set by the test.
#pragma once

#include <set>
#include <string>

#include "ZebPlugin.h"
#include "lumvol.h"
#include "receng.h"

class FakeHost {
 public:
  FakeHost();
  ~FakeHost();

  ZEB_CALLBACKS table{};
  IsoCallbacks iso{};
  std::set<FileTreeEntry*> nodes;  // entries in the tree
  std::string hostImage;           // sectors handed to ImageSectorIO
  int hostTrack = 0;
  int hostWrites = 0;              // WriteSector calls reaching the host's own table
  _DISC_EX disc{};
  int discInfoFailures = 0;        // GetDiscInfo calls to fail before it answers
  bool haveDisc = false;
  BYTE lastDate[7] = {};           // recording date of the last entry added
};

// Runs the test in a fresh folder of its own (the files a test writes are relative names).
class WorkDir {
 public:
  WorkDir();
  ~WorkDir();
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;

 private:
  std::string previous_;
};

// Messages the builder shows, collected while a test runs.
std::string& ShownMessages();
