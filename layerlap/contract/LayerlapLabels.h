// Volume labels of a spanned set: disc n is "<base>_<n>", the suffix always the full decimal disc number,
// and the whole label fits the 16 characters of a Joliet volume label.
#pragma once

#include <string>
#include <string_view>

inline constexpr int kMaxLayerlapDiscs = 99;
inline constexpr size_t kMaxVolumeLabelUnits = 16;  // UTF-16 units of a Joliet volume label

// "<base>_<disc>".
std::string FormatLayerlapLabel(std::string_view base, int disc);
// The label of disc + 1 from the label of disc: the last character (two from disc 10 on) replaced by the
// next number. Empty when the label is too short to hold the suffix.
std::string NextLayerlapLabel(std::string_view label, int disc);
// The base cut (on character boundaries) so that "<base>_<discCount>" fits 16 UTF-16 units.
std::string FitLayerlapBase(std::string_view base, int discCount);
// UTF-16 units of a UTF-8 text (malformed bytes count one unit each).
size_t Utf16Units(std::string_view text);
