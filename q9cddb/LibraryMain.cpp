// q9cddb.so: the exports are in CddbExports.cpp, the windows in CddbWindows.cpp.
#include "q9cddb.h"
