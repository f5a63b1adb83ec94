// Element heights.
#include "layer/edit/ChangeLog.h"
#include "layer/topology/Heights.h"

#include <ctime>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/SplineFitMap.h"

namespace {

int32_t Now() { return static_cast<int32_t>(std::time(nullptr)); }

// Any op other than 1 and 2 replaces the height. With z 10 and value 2, op 1 gives 12, op 2 gives
// 20 and op 0 gives 2.
double Apply(double z, double value, int op) { return op == 1 ? z + value : (op == 2 ? z * value : value); }

// Null for an ID out of range, a dead arc or one without a vertex array, so callers can pass IDs
// taken from reference lists unchecked. The vertex count is not tested and may still be 0.
_ARC* LiveArc(KvtLayer& layer, int id) {
  if (id < 1 || id > layer.GetTableCount(KIND_ARC)) return nullptr;
  _ARC* a = layer.GetArc(id);
  return a && a->Status == 1 && a->AP ? a : nullptr;
}

// The comparison is exact, without a tolerance. An arc with no vertices answers true, so setting
// its height counts as no change.
bool AllZ(const _ARC& a, double value) {
  for (int i = 0; i < a.nAP; ++i)
    if (a.AP[i].z != value) return false;
  return true;
}

// Op applied to every vertex of the arc (logged and stamped).
void ApplyToArc(KvtLayer& layer, int id, double value, int op) {
  LogArcChange(layer, id);
  // Fetched only after the log call, which may move the table; a pointer taken before it must not
  // be used for the write. Callers holding record pointers have to fetch them again as well.
  _ARC* a = layer.GetArc(id);
  for (int i = 0; i < a->nAP; ++i) a->AP[i].z = Apply(a->AP[i].z, value, op);
  a->TM = Now();
}

// The node's z into the matching end vertex of each of its arcs.
void CarryToArcs(KvtLayer& layer, int node) {
  const _NODE* n = layer.GetNode(node);
  for (int i = 0; n && n->A && i < n->nA; ++i) {
    // The sign picks the end: +7 writes the first vertex of arc 7, -7 its last. An arc that starts
    // and ends at this node is listed under both signs, so both its ends are written.
    const int ref = n->A[i];
    const int id = ArcNumber(ref);
    if (id < 1 || id > layer.GetTableCount(KIND_ARC)) continue;
    _ARC* a = layer.GetArc(id, 1);
    if (!a || !a->AP || a->nAP < 1) continue;
    (ref > 0 ? a->AP[0] : a->AP[a->nAP - 1]).z = n->P.z;
  }
}

// The common filter of the bulk functions: the element must be live and, when selectedOnly is set,
// also carry the selected flag.
bool Takes(KvtLayer& layer, int kind, int id, int selectedOnly) {
  return layer.IsLive(kind, id, 0) && (!selectedOnly || (layer.GetFlag(kind, id) & ELEM_SELECTED));
}

}  // namespace

int SetElementZ(KvtLayer& layer, int kind, int id, double value, int op, int carry) {
  switch (kind) {
    case KIND_ARC: {
      _ARC* a = LiveArc(layer, id);
      if (!a || (op == 0 && AllZ(*a, value))) return 0;
      ApplyToArc(layer, id, value, op);
      layer.SetModified(TRUE);
      return 1;
    }
    case KIND_NODE: {
      if (!layer.IsLive(KIND_NODE, id, 0)) return 0;
      int r = 0;
      // Setting a height the node already has neither logs nor stamps it. Adding or multiplying
      // always does, even by an amount that leaves z as it was.
      if (op != 0 || layer.GetNode(id)->P.z != value) {
        LogNodeChange(layer, id);
        _NODE* n = layer.GetNode(id);
        n->P.z = Apply(n->P.z, value, op);
        n->TM = Now();
        layer.SetModified(TRUE);
        r = 1;
      }
      // Done even when the node kept its height, so that arc ends which differ from it are brought
      // to it.
      if (carry) CarryToArcs(layer, id);
      return r;
    }
    case KIND_POL: {
      if (!layer.IsLive(KIND_POL, id, 0)) return 0;
      const _POL* p = layer.GetPol(id);
      if (op == 0) {
        // One differing vertex on any live boundary arc is enough, and the search stops there.
        bool differs = false;
        for (int i = 0; i < p->nPBA && p->PBA && !differs; ++i)
          if (const _ARC* a = LiveArc(layer, ArcNumber(p->PBA[i]))) differs = !AllZ(*a, value);
        if (!differs) return 0;
      }
      int r = 0;
      for (int i = 0; i < p->nPBA && p->PBA; ++i) {
        const int a = ArcNumber(p->PBA[i]);
        const _ARC* arc = LiveArc(layer, a);
        if (!arc || (op == 0 && AllZ(*arc, value))) continue;
        ApplyToArc(layer, a, value, op);
        // ApplyToArc logs, so the polygon record is fetched again before the loop reads its arc
        // list further.
        p = layer.GetPol(id);
        r = 1;
      }
      if (r) layer.SetModified(TRUE);
      return r;
    }
    case KIND_PNT: {
      _PNT* pnt = layer.IsLive(KIND_PNT, id, 0) ? layer.GetPnt(id) : nullptr;
      if (!pnt) return 0;
      // The point is changed as a copy: its old position is read before the log call and written
      // back through SetP into the freshly fetched record.
      _FPOINT q = pnt->GetP();
      if (op == 0 && q.z == value) return 0;
      LogPntChange(layer, id);
      q.z = Apply(q.z, value, op);
      // The log may have moved the table.
      pnt = layer.GetPnt(id);
      if (!pnt) return 0;
      pnt->SetP(q);
      pnt->TM = Now();
      layer.SetModified(TRUE);
      return 1;
    }
    default: return 0;
  }
}

int SetItemZ(KvtLayer& layer, const _ITEMID* item, double value, int op, int carry) {
  return item ? SetElementZ(layer, item->Type, item->ID, value, op, carry) : 0;
}

int SetArcVertexZ(KvtLayer& layer, int arc, int v, double value, int op, int carry) {
  _ARC* a = LiveArc(layer, arc);
  if (!a || v < 0 || v >= a->nAP) return 0;
  const int last = a->nAP - 1;
  const bool end = v == 0 || v == last;
  int r = 0;
  // An inner vertex, or an end of an arc between two different nodes, changes alone.
  if (!end || a->N1 != a->N2) {
    if (op == 0 && a->AP[v].z == value) return 0;
    LogArcChange(layer, arc);
    a = layer.GetArc(arc);
    a->AP[v].z = Apply(a->AP[v].z, value, op);
    r = 1;
  } else if (op != 0 || a->AP[0].z != value || a->AP[last].z != value) {
    // The two ends of a loop are one node: they change together.
    LogArcChange(layer, arc);
    a = layer.GetArc(arc);
    // Each end is computed from its own height: ends at 10 and 12 with 5 added become 15 and 17.
    // With carry and v 0, the node then gets 15 and hands it back to both ends.
    a->AP[0].z = Apply(a->AP[0].z, value, op);
    a->AP[last].z = Apply(a->AP[last].z, value, op);
    r = 1;
  }
  if (r) {
    a->TM = Now();
    layer.SetModified(TRUE);
  }
  if (carry && end) {
    a = layer.GetArc(arc);
    const int node = v == 0 ? a->N1 : a->N2;
    // Op 0, because the vertex already holds the final height: after 10 + 5 the node is set to 15,
    // not raised by 5. The carry of 1 takes that height on to the other arcs at the node.
    r |= SetElementZ(layer, KIND_NODE, node, a->AP[v].z, 0, 1);
  }
  return r;
}

int SetArcsZ(KvtLayer& layer, double value, int selectedOnly, int op) {
  // One time for the whole call, so that every changed arc and its spline fit end up with the same
  // stamp.
  const int32_t now = Now();
  SplineFitMap* fits = layer.GetSplineFits();
  // Purged before the loop alters any arc or stamp.
  if (fits) fits->PurgeStale();
  int changed = 0;
  for (int id = 1; id <= layer.GetTableCount(KIND_ARC); ++id) {
    if (!Takes(layer, KIND_ARC, id, selectedOnly)) continue;
    const _ARC* a = LiveArc(layer, id);
    if (!a || (op == 0 && AllZ(*a, value))) continue;
    ApplyToArc(layer, id, value, op);
    // Replaces the stamp ApplyToArc has just set, which may be a second later than the one given
    // to the fit.
    layer.GetArc(id)->TM = now;
    if (SplineFit* fit = fits ? fits->Lookup(id) : nullptr) {
      // The fit's points get the same operation as the arc's vertices, so the curve moves in
      // height along with its arc.
      for (int i = 0; i < fit->GetCount(); ++i)
        if (_FPOINT* p = fit->GetPoint(i)) p->z = Apply(p->z, value, op);
      fit->TM = now;
    }
    ++changed;
  }
  if (changed) layer.SetModified(TRUE);
  return changed ? 1 : 0;
}

int SetNodesZ(KvtLayer& layer, double value, int selectedOnly, int op, int carry) {
  const int32_t now = Now();
  int changed = 0;
  for (int id = 1; id <= layer.GetTableCount(KIND_NODE); ++id) {
    if (!Takes(layer, KIND_NODE, id, selectedOnly)) continue;
    // With carry, a node already at the height is still processed, since the ends of its arcs may
    // differ.
    if (op == 0 && !carry && layer.GetNode(id)->P.z == value) continue;
    LogNodeChange(layer, id);
    _NODE* n = layer.GetNode(id);
    n->P.z = Apply(n->P.z, value, op);
    n->TM = now;
    if (carry) CarryToArcs(layer, id);
    ++changed;
  }
  if (changed) layer.SetModified(TRUE);
  return changed ? 1 : 0;
}

int SetPolsZ(KvtLayer& layer, double value, int selectedOnly, int op) {
  int changed = 0;
  for (int id = 1; id <= layer.GetTableCount(KIND_POL); ++id) {
    if (!Takes(layer, KIND_POL, id, selectedOnly)) continue;
    const _POL* p = layer.GetPol(id);
    // A copy of the arc list, because SetElementZ logs arcs while the loop runs. A polygon without
    // a list gives an empty copy.
    const std::vector<int32_t> refs(p->PBA, p->PBA + (p->PBA ? p->nPBA : 0));
    int any = 0;
    // SetElementZ does the logging, stamping and marking of the layer as modified, and skips dead
    // arcs.
    for (int32_t ref : refs) any |= SetElementZ(layer, KIND_ARC, ArcNumber(ref), value, op, 0);
    changed += any;
  }
  return changed ? 1 : 0;
}

int SetPntsZ(KvtLayer& layer, double value, int selectedOnly, int op) {
  int changed = 0;
  for (int id = 1; id <= layer.GetTableCount(KIND_PNT); ++id)
    if (Takes(layer, KIND_PNT, id, selectedOnly)) changed += SetElementZ(layer, KIND_PNT, id, value, op, 0);
  return changed ? 1 : 0;
}

int ZToField(KvtLayer& layer, int kind, int field, int selectedOnly) {
  // Past this range check, the last else branch below takes whatever is not an arc, node or point
  // as a polygon.
  if (kind < KIND_ARC || kind > KIND_PNT) return 0;
  KvtDb* db = layer.GetDb(kind);
  if (!db || field < 0 || field >= db->GetFieldCount()) return 0;
  int written = 0;
  auto arcSum = [&](int id, double& sum, int& n) {
    if (const _ARC* a = LiveArc(layer, id))
      for (int i = 0; i < a->nAP; ++i) sum += a->AP[i].z, ++n;
  };
  for (int id = 1; id <= layer.GetTableCount(kind); ++id) {
    if (!Takes(layer, kind, id, selectedOnly)) continue;
    double sum = 0;
    int n = 0;
    if (kind == KIND_ARC) {
      arcSum(id, sum, n);
    } else if (kind == KIND_NODE) {
      sum = layer.GetNode(id)->P.z, n = 1;
    } else if (kind == KIND_PNT) {
      sum = layer.GetPnt(id)->GetP().z, n = 1;
    } else {
      const _POL* p = layer.GetPol(id);
      // Vertices are pooled, not averaged per arc: arcs with heights 1, 2, 3 and 3, 5 give 14 / 5
      // = 2.8. A vertex where two arcs meet counts once for each.
      for (int i = 0; i < p->nPBA && p->PBA; ++i) arcSum(ArcNumber(p->PBA[i]), sum, n);
    }
    // An element without any vertices gets 0 instead of a division by zero, and still counts as
    // written.
    db->SetDouble(field, id, n ? sum / n : 0);
    ++written;
  }
  return written ? 1 : 0;
}

int ReadFieldDouble(KvtDb* table, int field, int record, double* out) {
  if (!table || !out) return 0;
  _DBFIELD_DATA data;
  // The null test comes before the value is read, and *out is left untouched on failure, so a
  // caller can tell a stored 0 from no value.
  if (!table->GetData(field, record, &data, 1) || data.byNull || !data.pValue) return 0;
  *out = table->GetDouble(field, record, 1);
  return 1;
}

int FieldToZ(KvtLayer& layer, int kind, int field, int selectedOnly) {
  if (kind < KIND_ARC || kind > KIND_PNT) return 0;
  KvtDb* db = layer.GetDb(kind);
  if (!db || field < 0 || field >= db->GetFieldCount()) return 0;
  SplineFitMap* fits = kind == KIND_ARC ? layer.GetSplineFits() : nullptr;
  if (fits) fits->PurgeStale();
  auto setArc = [&](int id, double v) {
    _ARC* a = LiveArc(layer, id);
    if (!a) return;
    for (int i = 0; i < a->nAP; ++i) a->AP[i].z = v;
    if (SplineFit* fit = fits ? fits->Lookup(id) : nullptr) {
      for (int i = 0; i < fit->GetCount(); ++i)
        if (_FPOINT* p = fit->GetPoint(i)) p->z = v;
      // The fit takes over its arc's stamp, so the two stay equal.
      fit->TM = a->TM;
    }
  };
  int set = 0;
  for (int id = 1; id <= layer.GetTableCount(kind); ++id) {
    if (!Takes(layer, kind, id, selectedOnly)) continue;
    double v = 0;
    // An element without a value keeps the height it has.
    if (!ReadFieldDouble(db, field, id, &v)) continue;
    if (kind == KIND_ARC) {
      setArc(id, v);
    } else if (kind == KIND_NODE) {
      layer.GetNode(id)->P.z = v;
    } else if (kind == KIND_PNT) {
      _PNT* pnt = layer.GetPnt(id);
      if (!pnt) continue;
      _FPOINT q = pnt->GetP();
      q.z = v;
      pnt->SetP(q);
    } else {
      const _POL* p = layer.GetPol(id);
      for (int i = 0; i < p->nPBA && p->PBA; ++i) {
        const int a = ArcNumber(p->PBA[i]);
        // Polygons are handled in ascending ID order, so an arc shared by polygons 3 and 8 ends
        // with the value of 8 when both have one.
        setArc(a, v);
        // The end nodes get the value too, so that they agree with the end vertices just set.
        if (const _ARC* arc = LiveArc(layer, a))
          for (int node : {arc->N1, arc->N2})
            if (layer.IsLive(KIND_NODE, node, 0)) layer.GetNode(node)->P.z = v;
      }
    }
    ++set;
  }
  if (set) layer.SetModified(TRUE);
  return set ? 1 : 0;
}
