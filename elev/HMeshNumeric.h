// Small numeric and text routines of the height-grid readers and writers:
// bilinear interpolation of four corners, degrees as the survey files' packed
// degree-minute-second forms, fixed-width text fields and 24-bit sample sums.
#pragma once

#include <cstdint>

// A stored cell of a value in height units: rounded half away from zero,
// saturated to 32 bits; a value that falls on a marker, or NaN, is no data.
int32_t HMeshCellOf(double units);

// Corners in the order lower left, upper left, upper right, lower right, with
// a running along x and b along y.
double Bilinear4(double a, double b, double c00, double c01, double c11, double c10);
void Bilinear4(double* out, double a, double b, double c00, double c01, double c11, double c10);

// Corners in the order lower left, upper left, upper right, lower right:
// each corner without a value takes that of the next corner (k + 1), else of
// the one before (k + 3), in turn, when that one has a value then. 1 when all
// four have values afterwards.
int FillCorners4(double value[4], bool valid[4]);

// "DDDMMSS" (tenths <= 0) or "DDDMMSS.s", "-" before a negative angle;
// seconds of 59.9 or more carry into the minutes. Needs 16 bytes; returns buffer.
char* DegreesToDmsText(double degrees, char* buffer, int tenths);
// Degrees x 10000 + minutes x 100 + seconds.
double DegreesToDmsNumber(double degrees);

// The first min(strlen(text), n) bytes of text into dst; nothing else written.
void CopyTextField(char* dst, const char* text, int n);

// Adds a signed 24-bit sample to sum and counts it; 0x800000 is the no-data
// marker and adds nothing (answer 0).
int AddSample24(int sample, int* sum, int* count);
