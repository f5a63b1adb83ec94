// Vector symbols of point-pattern entries turned into layer elements: each
// segment of the symbol placed (scaled, turned) as an arc, polygon segments
// also as polygons, their pens and brushes registered in render parameters
// and referenced by render keys in the attribute tables; the small project
// that holds one symbol as the layer "VPatLayer"; the symbol moved to start
// at 0,0 with a margin of 5 %.
#pragma once

#include <memory>

#include "util/HxRecords.h"

class KvtLayer;
class KvtMgr;
class RenderParams;
class StyleBlock;
struct _PNTPAT;

// The layer "VPatLayer": one Integer field "RenderID", a render key, in its
// arc and polygon tables; both render names "VPatLayer".
std::unique_ptr<KvtLayer> NewVPatLayer();
std::unique_ptr<RenderParams> NewVPatRenderParams();

// Every segment of the symbol as an arc of the layer (a circle segment as a
// ring of 361 points with a circle shape record), polylines keyed to their
// pen in the arc table's `arcField`, polygons also as polygons keyed to
// their brush in the polygon table's `polField` (their arcs to a pen that
// draws no line). Points are (p - spot) x size, turned clockwise by `angle`
// (radians), placed at `position`: sheet millimetres of the layer's frame.
// Equal pens and brushes share one entry; a new one takes the key one above
// the last entry's Range1. Always 1.
int AddVSymbolToLayer(KvtLayer& layer, RenderParams& params, int arcField, int polField, const StyleBlock& symbol,
                      const _FPOINT2D& spot, double size, const _FPOINT2D& position, double angle);
// 0 when the entry carries no vector symbol; else AddVSymbolToLayer with the
// entry's hot spot and scale x Factor.
int AddPntPatToLayer(KvtLayer& layer, RenderParams& params, int arcField, int polField, const _PNTPAT& pattern,
                     const _FPOINT2D& position, double scale, double angle);

// A project of one "VPatLayer" layer on a paper frame of the symbol's size
// and its render parameters; null for a symbol that is malformed, has no
// segment or gives no arc. Titled with the entry's caption when it has one.
std::unique_ptr<KvtMgr> MakeVPatProject(const StyleBlock& symbol, const _FPOINT2D& spot, const _PNTPAT* pattern);
std::unique_ptr<KvtMgr> MakeVPatProjectFromPntPat(const _PNTPAT& pattern);

// Moves the entry's symbol and hot spot so that the symbol's box grown by 5 %
// on every side starts at 0,0, and sets its frame to that box; 1 when done.
int NormalizeVSymbol(_PNTPAT& pattern);
