#include "ProgramModules.h"
#include "TessaroApp.h"

int main(int argc, char** argv) { return RunTessaro(argc, argv, RegisterProgramModules); }
