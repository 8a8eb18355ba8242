// The discs layerlap looks at: the mounted optical volumes (or folders standing in for them) with the
// labels the system reports, their info files, and the scan that fills the split-file catalog.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "LayerlapInfoFile.h"
#include "SplitFileCatalog.h"

struct OpticalVolume {
  std::string root;   // mount point (or stand-in folder)
  std::string label;  // the volume label as the system reports it (the Joliet label of a Joliet disc)
};
using VolumeLister = std::function<std::vector<OpticalVolume>()>;

// Mounts of iso9660 and udf file systems in the mount table, labelled from the device's volume
// descriptors (Joliet first, then the primary one); when the device cannot be read, the label is the
// mount point's last component.
std::vector<OpticalVolume> ListMountedOpticalVolumes(const std::string& mountinfo = "/proc/self/mountinfo");
// Folders as volumes, each labelled with its own name.
std::vector<OpticalVolume> FolderVolumes(const std::vector<std::string>& folders);
// The label in the volume descriptors of an ISO 9660 image or device (Joliet first); empty when none.
std::string ReadIsoVolumeLabel(const std::string& deviceOrImage);

// Reads the volume's info file (a regular file, opened without following a link and without blocking,
// at most kMaxLayerlapInfoRead bytes). False when it is missing or cannot be read.
bool ReadVolumeInfo(const std::string& root, LayerlapInfo& out);

// Empties the catalog and fills it from every volume's info file ("Split File 1" and "2"); parts that
// fail the checks are left out and named in refused. One scan at a time: a scan that finds another
// running waits for its end. scanning, when given, hears each volume's root before it is read.
void ScanVolumes(CSplitFileCatalog& catalog, const VolumeLister& lister, std::vector<std::string>* refused = nullptr,
                 const std::function<void(const std::string& root)>& scanning = nullptr);
