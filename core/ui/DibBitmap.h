// Pictures from packed DIBs for the windows: the colour table as a palette and the picture as a pixmap.
// Displays are true-colour, so a palette only matters as the DIB's colour table.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QVector>
#include <cstdint>
#include <vector>

#include "DibDecoder.h"

// The DIB's palette (1 to 256 colour-table entries of a picture of at most 8 bits); empty for none.
QVector<QRgb> CreatePaletteFromDib(const uint8_t* dib, size_t size);
// The picture as a pixmap; null when the DIB is missing or cannot be decoded, or without a screen.
// The palette is accepted for the callers' sake; the DIB's own colours are used.
QPixmap CreateBitmapFromDib(const uint8_t* dib, size_t size, const QVector<QRgb>* palette = nullptr);
// The picture as an image, optionally with one colour-table entry swapped first; null on failure.
QImage ImageFromDib(const uint8_t* dib, size_t size, const DibColorSwap* swap = nullptr);

// A packed DIB of an image: 8 bits with its colour table for an indexed image, else 24 bits.
std::vector<uint8_t> PackedDibFromImage(const QImage& image);
