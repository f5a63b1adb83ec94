// SelectByLayerRelation, area modes: arcs and polygons of one layer
// inside (or across) the polygons of the other.
#include "layer/flags/ElementFlags.h"
#include "layer/search/SelectRelation.h"

#include "layer/KvtLayer.h"
#include "layer/search/SelectNear.h"
#include "layer/search/SelectionTables.h"
#include "util/HxProgress.h"
#include "layer/topology/Rings.h"

// Works in two directions: source polygons serve as areas for elements of this layer, or this
// layer's polygons are tested for flagged source arcs. In the first, an element found in two
// source areas enters the list twice.
int SelectByAreaRelation(KvtLayer& layer, int mask, int mode, int keep, const KvtLayer& S, int options,
                                   HxProgress* progress) {
  const bool crossing =
      mode == kPairArcsInsideOrAcross || mode == kPairPolsAroundOrAcrossArcs || mode == kPairPolsInsideOrAcross;
  const bool fromSource = mode == kPairArcsInsideArea || mode == kPairArcsInsideOrAcross ||
                          mode == kPairPolsInsideArea || mode == kPairPolsInsideOrAcross;
  if (!fromSource && mode != kPairPolsAroundArcs && mode != kPairPolsAroundOrAcrossArcs) return 0;
  const int target = (mode == kPairArcsInsideArea || mode == kPairArcsInsideOrAcross) ? KIND_ARC : KIND_POL;
  // The scanned layer supplies the polygons used as areas; the searched layer supplies the
  // elements looked for in them.
  const KvtLayer& scanned = fromSource ? S : layer;
  const KvtLayer& searched = fromSource ? layer : S;
  const int count = scanned.GetTableCount(KIND_POL);
  const unsigned pollMask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(count)) : 0;
  HxArray<int> list;
  for (int id = 1; id <= count; ++id) {
    // With a step mask of 15 the progress object is asked at ids 1, 17, 33 and so on. Stopping
    // ends the scan, but what was found so far is still applied below.
    if (progress && (static_cast<unsigned>(id) & pollMask) == 1u && progress->Step(id, count)) break;
    const _POL* p = scanned.GetPol(id);
    if (!p || (p->Flag & ELEM_EXCLUDED)) continue;
    // The mask always applies to source elements: here to the polygon, in the other direction to
    // the arcs found.
    if (fromSource && !S.TestElementFlags(KIND_POL, id, mask)) continue;
    HxArray<_FPOINT> points;
    HxArray<int> ends;
    if (!GetPolParts(scanned, id, points, ends, 1, 0)) continue;
    HxArray<int> found;
    SearchByArea(searched, points, ends, fromSource ? target : KIND_ARC, crossing, found);
    if (fromSource) {
      for (int i = 0; i < found.GetSize(); ++i) list.Add(found[i]);
      continue;
    }
    // One flagged arc is enough, and leaving the loop keeps the polygon from being listed twice.
    for (int i = 0; i < found.GetSize(); ++i)
      if (S.TestArcFlags(found[i], mask)) {
        list.Add(id);
        break;
      }
  }
  SetFlagsByList(layer, target, mask, list, keep);
  if ((options & 1) && (mask & 1)) SelectionToDb(layer, target);
  return list.GetSize();
}
