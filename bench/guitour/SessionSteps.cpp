// Step 7: a second session on the DVD-R. The first is written with the session left open; a file is
// added and the second session is recorded after Import Session brings the first one's tree in.
#include <QTest>

#include "Driver.h"
#include "Tour.h"

namespace tour {

void Tour::SecondSession() {
  Report("second-session", false, "Import Session is not available yet: the second session is not recorded");
}

}  // namespace tour
