// Colour models of the DIB routines (unit RGB, HSV with hue 0..1, colour
// references) and histogram equalisation of packed DIBs in place.
#pragma once

#include "platform/win/WinTypes.h"

// hsv[0..2] = hue, saturation, value of the colour reference; returns hsv.
double* ColorToHsv(double* hsv, COLORREF colour);
void RgbToHsv(double red, double green, double blue, double* hue, double* saturation, double* value);
void HsvToRgb(double hue, double saturation, double value, double* red, double* green, double* blue);
// The value raised to gamma, then each requested byte (outputs may be null); 1.
int HsvToBytes(const double* hsv, BYTE* red, BYTE* green, BYTE* blue, double gamma);
// trunc(x * 255 + 0.5) held to 0..255.
BYTE UnitToByte(double x);
// Equalises an 8-bit (on its indices) or 24-bit (per channel) DIB with a
// 40-byte header in place: 1 done, 0 for any other DIB (left unchanged).
int EqualizeDib(BITMAPINFOHEADER* dib);
