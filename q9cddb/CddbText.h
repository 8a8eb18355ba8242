// Texts of the library's own string table and the printf-like filling of their %s, %d and %u.
#pragma once

#include <string>
#include <vector>

namespace q9cddb {

// The text of an id in the chosen language (at most 511 characters).
std::string LoadModuleString(unsigned id);
// Fills %s, %d, %u (and %%) in order from args; a missing argument gives an empty text. At most 1023
// characters come out.
std::string FormatText(const std::string& format, const std::vector<std::string>& args);

}  // namespace q9cddb
