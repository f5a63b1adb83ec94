// The monitor's pixels per millimetre, for symbols drawn at their true size
// on a screen. A server has no monitor to measure: the value comes from the
// setting "LineSymbol" / "MonitorPixelsPerMm" ("x,y"), read once per
// process; without it the measurement has failed and callers use the device's
// resolution. The rule that turns a monitor's EDID block and its size in
// pixels into the value is kept as a pure function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// 1 with the screen size in centimetres from an EDID block (header
// 00 FF FF FF FF FF FF 00, width at byte 21, height at byte 22); 0 for a
// block longer than 256 bytes or shorter than 23, another header, or a size
// of 0 (undefined).
int EdidSizeCm(const uint8_t* edid, size_t size, int& widthCm, int& heightCm);
// 1 with the pixels per millimetre of a monitor of that pixel size and EDID
// block; 0 (x and y untouched) when either is unusable.
int EdidPixelsPerMm(int widthPx, int heightPx, const uint8_t* edid, size_t size, double& x, double& y);
// The setting's text "x,y" as pixels per millimetre: 1 with both, 0 (untouched) otherwise.
int MonitorPixelsPerMmFromText(const std::u16string& text, double& x, double& y);
// The process's value: 1 with x and y, or 0 with both 0. The first call
// decides; later calls give the same answer.
int GetMonitorPixelsPerMm(double& x, double& y);
