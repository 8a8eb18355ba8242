#include "FirstJobOwnsProject.h"

#include "TessaroDoc.h"

bool FirstJobOwnsProject(CTessaroDoc* doc) {
  if (!doc || doc->Jobs().empty()) return false;
  const WORD code = doc->Jobs().front()->m_wTypeCode;
  return code == 9 || code == 20 || code == 23 || code == 26;
}
