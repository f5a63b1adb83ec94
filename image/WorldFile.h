// World files beside an image (".tfw", ".tifw", ".tiffw"): six numbers giving
// the pixel size, the rotation terms and the centre of the upper-left pixel.
#pragma once

class CoordInfo;
class HxTextReader;

// 1 when a world file beside imagePath was read and applied to frame (a
// degree frame when the extent lies within longitude and latitude, else a
// plane frame), 0 otherwise.
int FindWorldFile(const char16_t* imagePath, CoordInfo* frame, int width, int height);
// x printed with `decimals` decimals and read back; x unchanged for a
// negative count, very large or very small values.
double RoundDecimals(double x, int decimals);
// One line into buffer (at most size - 1 characters), and the next one when
// the first is empty; false when no line is left.
bool ReadWorldFileLine(HxTextReader* reader, char16_t* buffer, int size);
