// What simdrive does with a disc file: describe it, export it as images, make one from an ISO image.
#pragma once

#include <string>

#include "SimDisc.h"

namespace simdrive {

std::string DescribeDisc(const simrec::SimDisc& disc);
// Writes OUT.bin, OUT.cue, OUT.toc and OUT-NN.iso; report names each file written. Every file is
// written beside its final name and renamed when complete.
bool ExportDisc(const simrec::DiscFile& file, const std::string& out, std::string& report, std::string& error);
bool LoadImage(const std::string& iso, const std::string& discPath, std::string& error);

}  // namespace simdrive
