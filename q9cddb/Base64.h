#pragma once

#include <string>

namespace q9cddb {

// Base64 with the standard alphabet and "=" padding.
std::string Base64Encode(const std::string& bytes);

}  // namespace q9cddb
