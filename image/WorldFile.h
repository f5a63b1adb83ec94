// World files: the six-number text beside a georeferenced picture (pixel
// size in x, the two rotation terms, pixel size in y, the centre of the
// upper-left pixel), read into a frame and written from one.
#pragma once

#include <string>
#include <vector>

class CoordInfo;
class HxTextReader;

// The world-file names GDAL looks for beside a picture, in its order: the
// extension's first and last letters and "w" (a.png: a.pgw, a.jpeg: a.jgw),
// the extension and "w" (a.pngw), then ".wld"; after them the TIFF names
// ".tfw", ".tifw", ".tiffw" that older files beside any picture carry.
// Empty for a path without an extension of at least two letters.
std::vector<std::u16string> WorldFileNamesFor(const char16_t* imagePath);

// Reads the world files WorldFileNamesFor names, in that order, and
// applies the first usable one to the frame: a degree frame when the
// extent lies within longitude and latitude ranges, else a plane frame;
// non-zero rotation terms give four rotated corners. 1 when a file was
// applied, 0 otherwise (no file, fewer than six numbers, zero pixel size).
int FindWorldFile(const char16_t* imagePath, CoordInfo* frame, int width, int height);

// x printed with n decimals and read back; unchanged for n < 0, |x| > 1e15
// and 1e-100 < |x| < 1e-10.
double RoundDecimals(double x, int decimals);

// One line of at most size - 1 units into buffer, and the next line instead
// when the first is empty; false at the end of the text.
bool ReadWorldFileLine(HxTextReader& reader, char16_t* buffer, int size);

// The six world-file lines of a frame for a width x height picture, each
// ended by CR LF: pixel size in x, the rotation terms, the (negative for
// north-up) pixel size in y and the centre of the upper-left pixel, with up
// to 14 decimals; rotated frames through an affine fit of the picture's
// corners to the frame's. Empty for a zero size.
std::string FormatWorldFile(const CoordInfo& frame, int width, int height);
