// The built-in system palette: the style entries of the renderer's own marks
// (highlights, nodes, grid and frame lines, search areas, error marks, the
// compass), compiled into the program as the zlib stream of its binary block
// (resource "SystemPalette", type "RenderParams-CPZ").
#pragma once

#include <cstddef>
#include <cstdint>

class RenderParams;

// A new table holding the system palette (pens, brushes and point patterns
// only), owned by the caller; an empty table when the resource is missing,
// null when it does not read.
RenderParams* LoadSystemPalette();

// The system palette built from its source tables and pictures; what the
// compiled resource holds (tools/make_system_palette writes it).
RenderParams* BuildSystemPalette();
// The header time the resource is written with.
constexpr int64_t kSystemPaletteWriteTime = 1700000000;

// The compiled resource (style/SystemPaletteData.cpp).
extern const unsigned char kSystemPaletteCpz[];
extern const size_t kSystemPaletteCpzSize;

// The default table of the system project, which CopyDefaultEntries takes
// its entries from; the project library provides it (EngineServices::
// SystemDefaults; a null table: the built-in palette is used).
using SystemDefaultsSource = RenderParams* (*)();
