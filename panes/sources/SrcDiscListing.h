// What the fill of a CD drive's container reads of its disc (whether it holds files, the volume of a disc not
// mounted, its track rows), read on a worker and handed to the fill on the window thread, so that the
// source browser never waits on the drive. A fill without such an answer at hand reads the disc itself.
#pragma once

#include <memory>
#include <vector>

#include "SrcNode.h"

struct DiscVolumeFolder;

// The reads a container's fill needs (CSrcContainer::DiscReadsOfFill).
struct DiscQuestion {
  int adapter = -1, target = -1, lun = -1;
  bool fileSystem = false;  // IsFileSystemDisc
  bool volume = false;      // ReadDiscVolume
  int tracks = 0;           // the track rows: 1 by SCSI commands, 2 through the engine (ListDiscVia…)
};

struct DiscListing {
  DiscQuestion question;
  BOOL fileSystem = TRUE;
  std::shared_ptr<const DiscVolumeFolder> volume;
  int tracksResult = 0;
  DWORD tracksError = 0;                    // a data track that could not be read (engine rows)
  std::shared_ptr<CSrcContainer> rows;      // holds the track rows until the fill takes them
};

// The track rows read, taken out of the listing (their owner: the caller, one reference each).
std::vector<CSrcItem*> TakeDiscListingRows(DiscListing& listing);
// Reads what the question asks (any thread); shows nothing.
std::shared_ptr<DiscListing> ReadDiscListing(const DiscQuestion& question);
// The answer the fills take while it is set (null: they read themselves).
void SetKnownDiscListing(std::shared_ptr<DiscListing> listing);
// The answer set for the address when it holds the read asked, else null.
DiscListing* KnownDiscListing(int adapter, int target, int lun);
