// The files of a CD that is not mounted: the ISO 9660 volume of its last session (Joliet names where it
// has them), read through the SCSI layer by the session import's reader, as folders and files of the
// source browser. Nothing on such a disc can be read by path, so its rows are listed only and cannot be
// dragged into a project.
#pragma once

#include <memory>
#include <vector>

#include "SrcFileItems.h"

struct DiscVolumeFolder {
  WIN32_FIND_DATA entry{};
  std::vector<DiscVolumeFolder> folders;
  std::vector<WIN32_FIND_DATA> files;
};

// The volume of the disc in a CD device; null when it has none or it cannot be read whole. Shows nothing.
std::shared_ptr<const DiscVolumeFolder> ReadDiscVolume(int adapter, int target, int lun);

// Rows of a volume's folder: its subfolders become children of into, its files rows of into.
void AddDiscVolumeFolders(CSrcContainer* into, const std::shared_ptr<const DiscVolumeFolder>& volume,
                          const DiscVolumeFolder& folder);
void AddDiscVolumeFiles(CSrcContainer* into, const DiscVolumeFolder& folder);

class CSrcDiscFolder : public CSrcFolder {
 public:
  CSrcDiscFolder(std::shared_ptr<const DiscVolumeFolder> volume, const DiscVolumeFolder& folder,
                 CSrcContainer* parent);
  BOOL FillChildren(BOOL deep) override;
  BOOL FillItems() override;
  BOOL CanHaveChildren() override { return m_folder.folders.empty() ? FALSE : TRUE; }
  BOOL GetPath(CString& out) override {
    out.clear();
    return FALSE;
  }
  BOOL BeginDrag(CDragInfo*, int) override { return FALSE; }
  BOOL AddToDrag(CDragInfo*, int*) override { return FALSE; }

 private:
  std::shared_ptr<const DiscVolumeFolder> m_volume;  // keeps m_folder alive
  const DiscVolumeFolder& m_folder;
};

class CSrcDiscFileItem : public CSrcFileItem {
 public:
  using CSrcFileItem::CSrcFileItem;
  BOOL BeginDrag(CDragInfo*, int) override { return FALSE; }
  BOOL AddToDrag(CDragInfo*, int*) override { return FALSE; }
};
