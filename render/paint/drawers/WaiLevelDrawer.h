// The image catalogue's levels drawn behind the map (codes 21 and 22).
#pragma once

#include "util/HxRecords.h"

struct WaiRect;

class PaintDrawers;

// Fills one table's catalogue entries (a painter's own table, in tests).
void RegisterWaiLevelDrawers(PaintDrawers& table);
// Start-up only: the catalogue entries every painter made afterwards copies.
void RegisterWaiLevelDefaults();

// Pieces per side a large image's visible part is read in at magnification
// r: r x width x r x height x 8 bytes (truncated to 32 bits) against
// MaxImageSize megabytes; from 2 on, trunc(sqrt(n) + 1).
int WaiPiecesPerSide(double r, const _FRECT& visible, int maxImageSize);
// The map rectangle of an inclusive pixel rectangle of an image of
// width x height pixels placed on `entry`, turned with the entry.
HxRotRect WaiPieceRect(const HxRotRect& entry, const WaiRect& piece, int width, int height);
