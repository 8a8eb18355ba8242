// The steps of the tour, run from the program's event loop once it is up.
#pragma once

#include <string>

namespace tour {

struct TourSetup {
  std::string out;     // pictures, project, images and disc files
  std::string source;  // the folder that goes onto the disc
  int stages = 99;     // the stages walked: 1 new disc, 2 folder added, 3 saved and opened, 4 image file,
                       // 5 recorded, 6 disc info, 7 verified, 8 the DVD-R's first session,
                       // 9 its second session
  std::string cdrom;   // where the mount table has the optical drive: the recorded CD-R is unpacked there
};

// Walks every step, prints one line per step and closes the program; 0 when every step passed.
int RunTour(const TourSetup& setup);

}  // namespace tour
