// What simdrive does with a disc file: describe it, export it as images, make one from an ISO image.
#pragma once

#include <cstdint>
#include <string>

#include "SimDisc.h"

namespace simdrive {

// writtenBlocks: the blocks written into the disc file (an overwritable medium keeps no tracks of them).
std::string DescribeDisc(const simrec::SimDisc& disc, int64_t writtenBlocks);
// Writes OUT.bin, OUT.cue, OUT.toc and OUT-NN.iso; report names each file written. Every file is
// written beside its final name and renamed when complete.
bool ExportDisc(const simrec::DiscFile& file, const std::string& out, std::string& report, std::string& error);
bool LoadImage(const std::string& iso, const std::string& discPath, std::string& error);

}  // namespace simdrive
