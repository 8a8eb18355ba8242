// -h, --help and --version on the terminal: answered before any window, instance check or device is touched,
// so they are never taken for a file name or a hardware id.
#pragma once

#include <string>
#include <vector>

#include "sysinfo.h"

enum class TerminalOption { None, Help, Version };

// The option asked for among the arguments (-h or --help before --version); None when there is none.
inline TerminalOption FindTerminalOption(const std::vector<std::string>& args) {
  TerminalOption found = TerminalOption::None;
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") return TerminalOption::Help;
    if (arg == "--version") found = TerminalOption::Version;
  }
  return found;
}

// The version line: the program's name and the product's version ("tessaro 1.0.0").
inline std::string VersionLine(const std::string& program) {
  const osinfo::VersionRecord record = osinfo::ProductVersionRecord(program, {});
  return program + " " + std::to_string(record.fileVersion[0]) + "." + std::to_string(record.fileVersion[1]) + "." +
         std::to_string(record.fileVersion[2]);
}
