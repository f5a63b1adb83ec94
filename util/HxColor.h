// Colour facilities: a table of 134 named colours (CSS colour keywords,
// darkseagreen being (143,188,139)), look-ups by index, name and setting, and
// conversions between RGB, HSV and CMYK. Model values are 0..1 unless a
// function says percentages or bytes; colours are GDI colour words.
#pragma once

#include "platform/win/WinTypes.h"

int HxNamedColorCount();
// 0 outside 0 .. 133.
COLORREF HxNamedColor(int index);
// "" outside 0 .. 133.
const char16_t* HxNamedColorName(int index);
// Settings section "ColorList", key "COL<n>" with n = index modulo 134 (a
// negative index first losing its sign bit), the table's colour as default.
COLORREF HxNamedColorSetting(int index);
// The colour of the first row named so (case ignored); 0 when none.
COLORREF HxNamedColorFind(const char16_t* name);

void HxRgbToHsv(double r, double g, double b, double& h, double& s, double& v);
void HxHsvToRgb(double h, double s, double v, double& r, double& g, double& b);
void HxColorRefToHsv(COLORREF color, double& h, double& s, double& v);
COLORREF HxHsvToColorRef(double h, double s, double v);
void HxRgbToCmyk(double r, double g, double b, double& c, double& m, double& y, double& k);
void HxCmykToRgb(double c, double m, double y, double k, double& r, double& g, double& b);
// Percentages (0..100) of the bytes' colour; returns k.
int HxColorRefToCmyk(BYTE red, BYTE green, BYTE blue, int& c, int& m, int& y, int& k);
// The colour of CMYK percentages (the low byte of each); the channel bytes
// are also stored where destinations are given.
COLORREF HxCmykToColorRef(int c, int m, int y, int k, BYTE* red = nullptr, BYTE* green = nullptr,
                          BYTE* blue = nullptr);

double HxMax3(double a, double b, double c);
double HxMin3(double a, double b, double c);
// The integer part of x * 255 (plus a half that never rounds up), then 0
// below 1 and 255 above 254: 0.002 gives 0, 1.2 gives 255.
int HxUnitToByte(double x);
// The same with 100: 0 below 1, 100 above 99.
int HxUnitToPercent(double x);
