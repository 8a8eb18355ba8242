// Helpers for the formatter tests: outside tools, trees of files, reading images back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "OutsideTools.h"
#include "ScopedEnv.h"

namespace lumvol_test {

struct ToolResult {
  int status = -1;  // exit status; -1 when the program could not be started
  std::string out;  // stdout and stderr together
};

// Runs a program with an argv (no shell); output of both streams is collected.
ToolResult RunTool(const std::vector<std::string>& argv);
using testsupport::HaveTool;

// Writes a file of `size` bytes with a pattern that depends on `seed`.
void WritePatternFile(const std::string& path, uint64_t size, unsigned seed);
std::string ReadAll(const std::string& path);
// Appends the run-out the program puts after a volume to make the track: 150 zero blocks, 300 after a
// volume of less than 150 blocks.
void AppendRunOut(const std::string& image, uint64_t volumeBlocks);
// Reads `count` blocks of 2048 bytes from an image.
std::string ReadBlocks(const std::string& image, uint64_t block, uint32_t count);

}  // namespace lumvol_test
