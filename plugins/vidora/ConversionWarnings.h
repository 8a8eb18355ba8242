// What FFmpeg said during a conversion that succeeded, as the write's CD log takes it: the lines of the
// conversion's log (output + ".log"), each once, without the addresses FFmpeg puts in its prefixes.
#pragma once

#include <string>
#include <vector>

namespace vidora {

inline constexpr size_t kMostConversionWarnings = 10;
inline constexpr size_t kMostConversionWarningBytes = 200;

// At most kMostConversionWarnings distinct lines of the log's text, each cut to
// kMostConversionWarningBytes (never inside a character), without control characters.
std::vector<std::string> ConversionWarnings(const std::string& logText);

// The same for the log beside a converted file; empty when it has none.
std::vector<std::string> ConversionWarningsOf(const std::string& output);

}  // namespace vidora
