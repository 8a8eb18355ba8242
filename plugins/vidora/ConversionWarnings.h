// What a conversion that succeeded has to tell the write's CD log, in the program's own words: the notes the
// conversion wrote into its log (output + ".log", lines after "note: "), how many places of the source were
// lost (FFmpeg's errors while reading it) and how many harmless remarks the converter made, each count with
// the log's path for the details.
#pragma once

#include <string>
#include <vector>

namespace vidora {

inline constexpr const char* kLogNoteMark = "note: ";
inline constexpr size_t kMostConversionWarnings = 10;
inline constexpr size_t kMostConversionWarningBytes = 200;

// At most kMostConversionWarnings notes of a log's text: its own notes (each once, cut to
// kMostConversionWarningBytes, never inside a character, without control characters), then the counts.
std::vector<std::string> ConversionWarnings(const std::string& logText, const std::string& logPath);

// The same for the log beside a converted file (output + ".log", named as logPath when given); empty when it
// has none.
std::vector<std::string> ConversionWarningsOf(const std::string& output, const std::string& logPath = "");

}  // namespace vidora
