// The band maths of banded page drawing: how many lines one band bitmap
// holds, from the settings' budgets ("Paint" keys "DDBitmap", "DIBitmap"),
// the machine's memory and trial allocations.
#pragma once

#include <cstdint>
#include <functional>

// Row size of a bitmap of width w at b bits: ((w x b + 31) AND NOT 31) / 8.
uint64_t PrintRowBytes(int width, int bits);
// Budget of a device-compatible band: ddMB megabytes within 1 and 24 MB.
uint64_t PrintCompatibleBudget(int ddMB);
// Height of a device-compatible band of a w x h page at b bits, reduction r.
int PrintCompatibleBandLines(int width, int height, int bits, int reduction, int ddMB);
// The DIB budget in MB: "DIBitmap", halved (at least 8) for a turned view;
// the image road halves only a budget above 0.
int PrintDibBudget(int dibMB, bool turned, bool imageRoad);
// Band height of a DIB section band: doubling from 128 lines while the rows
// fit half the physical memory (capped at 256 MB) and the budget, and the
// trial allocation succeeds; half the last height tried, at least 64.
int PrintMaxBandLines(int width, int bits, int budgetMB, uint64_t physicalMemory,
                      const std::function<bool(int lines)>& tryAllocate);
// Total physical memory of the machine.
uint64_t PrintPhysicalMemory();
