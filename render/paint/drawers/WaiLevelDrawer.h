// The image catalogue's levels drawn behind the map (codes 21 and 22).
#pragma once

class PaintDrawers;

// Fills one table's catalogue entries (a painter's own table, in tests).
void RegisterWaiLevelDrawers(PaintDrawers& table);
// Start-up only: the catalogue entries every painter made afterwards copies.
void RegisterWaiLevelDefaults();
