// The entry check of the whole-layer operations: every polygon that takes
// part must be valid by the OGC rules (geom/PolygonValidity), and every
// coordinate finite. An operation handed an invalid input refuses the whole
// run before it changes or makes anything, by its usual empty answer (null,
// or 0), and says why: the operation, the layer, the element and what is
// wrong there. The reason goes to the log and stays readable on the thread
// (LastInputRefusal) until the next entry check.
#pragma once

#include <string>
#include <vector>

#include "util/HxRecords.h"

class KvtLayer;

// True when every live polygon of the layer that is not a hole (only the
// selected ones with selectedOnly), with its holes, is valid; otherwise
// false with the reason recorded.
bool AcceptPolygonInput(const char* operation, const KvtLayer& layer, bool selectedOnly = false);
// True when every coordinate of the live arcs and points is finite (the
// planarisation's input: crossings of its arcs are what it resolves).
bool AcceptFiniteInput(const char* operation, const KvtLayer& layer);
// True when the area ring (closed here when its ends differ) is a valid polygon.
bool AcceptAreaRing(const char* operation, const std::vector<_FPOINT>& ring);

// The reason the thread's last entry check refused its input; "" when it passed.
const std::string& LastInputRefusal();
