// A layer's polygons or lines as parts of a vector symbol: each live
// polygon's outer ring as a filled part, or each live arc as a line part,
// with its points taken to the symbol's millimetres by the caller's mapping.
#pragma once

#include <functional>

#include "util/HxRecords.h"

class KvtLayer;
class VSymbolBuilder;
struct _VPATBRUSH;
struct _VPATPEN;

using VSymbolPointMap = std::function<_FPOINT(const _FPOINT& world)>;

// Kind 2: polygons filled with brush; kind 1: arcs drawn with pen. Rings of
// fewer than three points and arcs of fewer than two are left out. The
// parts added, or -1 when the symbol would grow past what a symbol holds.
int AppendLayerVSymbolParts(const KvtLayer& layer, int kind, const VSymbolPointMap& toMm, const _VPATPEN& pen,
                            const _VPATBRUSH& brush, VSymbolBuilder& out);
