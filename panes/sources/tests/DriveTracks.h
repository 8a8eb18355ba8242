// A container of the CD tracks of a drive, listed by SCSI whenever the browser fills it, as a CD drive of
// "Computer" lists them.
#pragma once

#include "SrcNode.h"
#include "sessmgr.h"

class DriveTracks : public CSrcContainer {
 public:
  explicit DriveTracks(const sessmgr::Drive& drive) : CSrcContainer(SRC_FOLDER, nullptr), drive_(drive) {}
  const char* GetName(CString& out) override { return (out = "<Tracks>").c_str(); }
  BOOL GetTypeName(CString& out) override { return out.clear(), FALSE; }
  LONGLONG GetSize() override { return -1; }
  BOOL FillChildren(BOOL) override { return TRUE; }
  BOOL FillItems() override { return Items().empty() ? ListDiscViaScsi(drive_.host, drive_.target, drive_.lun) : TRUE; }
  BOOL BeginDrag(CDragInfo*, int) override { return FALSE; }
  BOOL AddToDrag(CDragInfo*, int*) override { return FALSE; }
  BOOL CanHaveChildren() override { return FALSE; }

 private:
  sessmgr::Drive drive_;
};
