#include "DataDiscDialogs.h"
#include "CCDJobFSys.h"
#include "HostCallbacks.h"
#include "ImageServices.h"
#include "ProjectWindow.h"
#include "RecordingJobs.h"
#include "TessaroApp.h"

namespace {

// The modules above the core join the program here.
void RegisterModules() {
  RegisterFSysJobMaker();
  RegisterRecordingJobs();
  RegisterDataDiscDialogsStep();
  RegisterProjectWindow();
  GetHostServices().imageSectorIO = ImageFileSectorIO;
}

}  // namespace

int main(int argc, char** argv) { return RunTessaro(argc, argv, RegisterModules); }
