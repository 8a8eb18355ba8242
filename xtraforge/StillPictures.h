// The pictures' MPEG still variants: each picture's source image goes through the still encoder once per
// variant, and the stream is multiplexed into a variant file of whole Form 2 pieces. The intermediate
// files live in a private folder of the build, removed with it.
#pragma once

#include <string>

#include "CdExtraProject.h"

namespace xtra {

class CPictureFolder {
 public:
  CPictureFolder() = default;
  ~CPictureFolder();
  CPictureFolder(const CPictureFolder&) = delete;
  CPictureFolder& operator=(const CPictureFolder&) = delete;
  // Creates the folder (mode 0700) in $TMPDIR or /tmp; false when it cannot.
  bool Create();
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Converts every picture (list order, variants 1 to 3) into its variant files in folder and sets the
// variant sizes; 0 on success, else errorText is set ("Could not encode image").
int ConvertPictures(CCdExtraProject& project, const CPictureFolder& folder);

// The encoder's variant code of variant i (1 to 3).
unsigned VariantCode(bool pal, int i);

}  // namespace xtra
