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

// Colour blends over unit values (RGB and CMYK 0..1, HSV as above).
// The colour reference's unit components, each raised to power, as cyan,
// magenta, yellow and black (`HxRgbToCmyk`).
void ColourToCmyk(COLORREF colour, double power, double cmyk[4]);
// Cyan, magenta, yellow and black, each raised to power, as a colour reference.
COLORREF CmykToColour(const double cmyk[4], double power);
// a + (b - a) * t for each of n components.
void BlendUnits(const double* a, const double* b, double t, int n, double* out);
// a + b for each of n components, held to 1.
void AddUnitsClamped(const double* a, const double* b, int n, double* out);
// Hue, saturation and value from a to b; throughRed takes the hue the other
// way round the circle (past 0 = 1), the result kept in 0..1.
void BlendHsv(const double a[3], const double b[3], double t, bool throughRed, double out[3]);
// (red * 30 + green * 59 + blue * 11) / 100 in all three channels.
COLORREF GreyOfColour(COLORREF colour);
// A 24-bit DIB with a 40-byte header filled from left (column 0) to right
// with the hues of from..to; 1 done, 0 for any other DIB.
int FillDibGradient(BITMAPINFOHEADER* dib, COLORREF from, COLORREF to);
// Four-corner fills of a 24-bit DIB, corners top-left, top-right,
// bottom-left, bottom-right. Types: 1 HSV, 2 CMYK, 3 RGB, blended down the
// rows and then across; 11 the CMYK sum and 12 the RGB mean of the blend
// across from the first corner to the second and the blend down from the
// first to the third, held to 1. 1 done; 0 for another type or DIB.
int FillDibFourCorners(BITMAPINFOHEADER* dib, const COLORREF corners[4], int type);
