// Tagging the arcs and points of a layer that lie inside the polygons of
// another layer: arcs are first cut where they cross the boundaries of those
// polygons, so that every piece lies wholly inside or wholly outside, and
// each element found inside is then selected, unselected, given a text or
// the values of the polygon that holds it. Clipping a layer to an outline
// is this with the selecting action, followed by deleting what was not
// selected.
#pragma once

#include <string>
#include <vector>

class HxProgress;
class KvtLayer;

// What is done to each tagged element.
enum : int {
  kTagKeepMarks = -1,   // nothing: the mark bytes stay 1 for the caller
  kTagSelectOnly = 0,   // the kind's selection cleared, the tagged selected
  kTagUnselect = 1,     // the tagged unselected
  kTagSetText = 2,      // the text into the field
  kTagCopyPolygon = 4,  // the holding polygon's values by field name
};

struct PolygonTagging {
  // On: an element counts as inside at an odd nesting depth of the other
  // layer's polygons (holes and islands alternate), and no holding
  // polygon is recorded; off: inside the innermost polygon holding it.
  int depthMode = 0;
  // On: only the selected polygons of the other layer count (a compact
  // copy of them is worked with).
  int selectedPolygons = 0;
  int doArcs = 1, selectedArcs = 0;
  int doPoints = 1, selectedPoints = 0;
  int type = kTagSelectOnly;
  int arcField = -1;
  std::u16string arcText;
  int pointField = -1;
  std::u16string pointText;
  // Type kTagCopyPolygon: by index of the other layer's polygon table, the
  // fields to copy (non-zero); the field of the same name (any case) of
  // this layer's table is written, added as a copy when missing.
  std::vector<int> fields;
};

// The mark byte (the byte after the status byte) of every tagged arc and
// point is 1 while it is acted on, and left 1 for a negative type. 1 when
// anything was tagged, else 0; `count` (when given) the tagged arcs plus the
// tagged points. A stop from the progress object ends the running pass
// only. The other layer is only read (the layer itself: a copy is read).
int TagByPolygons(KvtLayer& layer, const KvtLayer* other, const PolygonTagging& how, int* count,
                  HxProgress* progress);
