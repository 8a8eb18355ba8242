#include "AutorunTempFile.h"

#include "TempFiles.h"

CString NewAutorunTempFile() {
  char name[MAX_PATH] = {};
  if (!RegisterTempFile(GetTempPath().c_str(), "ARI", 0, name, 0)) return CString();
  return name;
}
