// One walk over the coordinates a whole-layer operation moves: live node
// positions, the vertices and set label points (z > 0) of live arcs, the
// shape points of the arcs' current shape records, live point positions,
// the set label points of live polygons and, when asked, the P positions of
// live normal points. Z is the mover's to keep.
#pragma once

#include "layer/KvtLayer.h"
#include "layer/SplineFitMap.h"
#include "util/HxProgress.h"

enum : unsigned {
  WALK_NRMPNTS = 0x1,  // normal points' P as well
};

// move(_FPOINT&) is called per coordinate. Progress, when given, hears
// Step(count, total) at the poll mask of nodes + arcs + points; its answer
// is not looked at.
template <class Move>
void WalkLayerCoords(KvtLayer& layer, unsigned what, HxProgress* progress, Move&& move) {
  const int nNodes = layer.GetTableCount(KIND_NODE), nArcs = layer.GetTableCount(KIND_ARC);
  const int nPnts = layer.GetTableCount(KIND_PNT), nPols = layer.GetTableCount(KIND_POL);
  const unsigned total = static_cast<unsigned>(std::max(0, nNodes) + std::max(0, nArcs) + std::max(0, nPnts));
  const unsigned mask = HxProgress::GetStepMask(total);
  unsigned c = 0;
  auto tick = [&] {
    if (progress && (c & mask) == 1) progress->Step(static_cast<int>(c), static_cast<int>(total));
    ++c;
  };
  for (int i = 1; i <= nNodes; ++i, tick()) {
    _NODE* n = layer.GetNode(i, 1);
    if (n && n->Status == 1) move(n->P);
  }
  for (int i = 1; i <= nArcs; ++i, tick()) {
    _ARC* a = layer.GetArc(i, 1);
    if (!a || a->Status != 1) continue;
    for (int k = 0; k < a->nAP && a->AP; ++k) move(a->AP[k]);
    if (a->CP.z > 0) move(a->CP);
  }
  if (SplineFitMap* fits = layer.GetSplineFits()) {
    fits->PurgeStale();
    for (const auto& [id, fit] : fits->Fits())
      for (_FPOINT& p : fit->points) move(p);
  }
  for (int i = 1; i <= nPnts; ++i, tick()) {
    _PNT* p = layer.GetPnt(i, 1);
    if (!p || p->Status != 1) continue;
    _FPOINT q = p->GetP();
    move(q);
    p->SetP(q);
  }
  for (int i = 1; i <= nPols; ++i) {
    _POL* p = layer.GetPol(i, 1);
    if (p && p->Status == 1 && p->CP.z > 0) move(p->CP);
  }
  if (what & WALK_NRMPNTS) {
    const int nNrm = layer.GetTableCount(KIND_NRMPNT);
    for (int i = 1; i <= nNrm; ++i) {
      _NRMPNT* p = layer.GetNrmPnt(i, 1);
      if (!p || p->Status != 1) continue;
      _FPOINT q = p->GetP();
      move(q);
      p->SetP(q);
    }
  }
}
