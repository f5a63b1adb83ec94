// The map furniture's drawers: marks, markers, highlights, layer frames and
// circle fields, normal points, grids and graticules, the view's scale bar,
// the project's drawing layers. Each family registers
// for its operations; the server fills the start-up defaults once.
#pragma once

class PaintDrawers;

// Fills one table's furniture entries (a painter's own table, in tests).
void RegisterFurnitureDrawers(PaintDrawers& table);
// Start-up only: the furniture entries every painter made afterwards copies.
void RegisterFurnitureDefaults();
