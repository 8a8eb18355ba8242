// The list's shortening rule measured in pixels: a text too wide for its room keeps its first three
// characters, then "...", then as many of its last characters as the room takes.
#pragma once

#include <QFontMetrics>
#include <QString>

// text as it is when it fits width pixels in the font of metrics; otherwise its first 3 characters, "..." and
// its longest end that fits (never a character cut in half, nor a letter parted from its accents).
QString ShortenToWidth(const QString& text, const QFontMetrics& metrics, int width);
