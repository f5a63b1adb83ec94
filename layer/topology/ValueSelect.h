// Selecting the elements of one kind whose measured value lies within a
// range (both ends included), or narrowing the selection to them: without
// narrow the elements in the range are added to the selection; with narrow
// the selected elements outside it are deselected. Only live elements
// count; polygons marked excluded are passed over (except by the vertex
// count); an element whose measure cannot be had is passed over, and a
// value that is not a number counts as outside. 1 when any element's
// selection changed. The layer's modified flag is left alone.
#pragma once

#include <cstdint>

class KvtLayer;

// What a selector measures.
enum class LayerMeasure {
  kArcTime,
  kNodeTime,
  kPolTime,
  kPntTime,
  kArcVertices,
  kPolVertices,  // 1 plus each boundary arc's vertex count less 1
  kNodeArcs,
  kPolArcs,
  kPolChildren,
  kArcLength,
  kPolPerimeter,
  kPolArea,  // children subtracted, plane mode
};

// The table-driven form behind the twelve selectors.
int SelectByMeasure(KvtLayer& layer, LayerMeasure measure, double low, double high, int narrow);

int SelectArcsByTime(KvtLayer& layer, uint32_t low, uint32_t high, int narrow);
int SelectNodesByTime(KvtLayer& layer, uint32_t low, uint32_t high, int narrow);
int SelectPolsByTime(KvtLayer& layer, uint32_t low, uint32_t high, int narrow);
int SelectPntsByTime(KvtLayer& layer, uint32_t low, uint32_t high, int narrow);
int SelectArcsByVertexCount(KvtLayer& layer, int low, int high, int narrow);
int SelectPolsByVertexCount(KvtLayer& layer, int low, int high, int narrow);
int SelectNodesByArcCount(KvtLayer& layer, int low, int high, int narrow);
int SelectPolsByArcCount(KvtLayer& layer, int low, int high, int narrow);
int SelectPolsByChildCount(KvtLayer& layer, int low, int high, int narrow);
int SelectArcsByLength(KvtLayer& layer, double low, double high, int narrow);
int SelectPolsByPerimeter(KvtLayer& layer, double low, double high, int narrow);
int SelectPolsByArea(KvtLayer& layer, double low, double high, int narrow);
