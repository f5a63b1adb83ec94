// A vector symbol drawn from a project: its visible polygon layers filled,
// then its visible line layers stroked, over the project's combined extent
// in millimetres on the sheet.
#pragma once

#include <cstdint>
#include <vector>

class KvtMgr;

// The symbol block (VSymbol.h), empty when the project has no base layer or
// no layer gives a part. A layer with polygons counts as a polygon layer,
// one with arcs and no polygons as a line layer. The parts take a thin
// black pen and a grey brush: layers hold no colours of their own.
std::vector<uint8_t> MakeVSymbolFromProject(KvtMgr* project);
