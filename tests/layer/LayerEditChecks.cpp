/*
 * Walks a layer's tables and returns a text for the first broken link between arcs, nodes and
 * polygon boundaries, or an empty string. Arcs are checked against their nodes and nodes against
 * their arcs, so a link kept on one side only is found from either end.
 */
#include "LayerEditChecks.h"

#include "doc/KvtIdRegistry.h"

namespace {

std::string At(const char* what, int id) { return std::string(what) + " " + std::to_string(id); }

int CountRef(const _NODE& n, int ref) {
  int c = 0;
  for (int i = 0; i < n.nA && n.A; ++i) c += n.A[i] == ref;
  return c;
}

std::string ArcFault(const KvtLayer& L, int id) {
  const _ARC* a = L.GetArc(id);
  if (!a->AP || a->nAP < 2) return At("arc with fewer than two vertices:", id);
  for (int end = 0; end < 2; ++end) {
    const int node = end ? a->N2 : a->N1;
    const _NODE* n = L.GetNode(node);
    if (!n) return At("arc names a missing node:", id);
    // The start is listed as +id and the end as -id. A closed arc has both in one node, and each
    // sign still counts once.
    if (CountRef(*n, end ? -id : id) != 1) return At("arc end not listed once by its node:", id);
    if (!L.IsSamePoint(n->P, end ? a->AP[a->nAP - 1] : a->AP[0])) return At("arc end off its node:", id);
  }
  return {};
}

std::string NodeFault(const KvtLayer& L, int id) {
  const _NODE* n = L.GetNode(id);
  if (n->nA < 1 || !n->A) return At("live node without arcs:", id);
  for (int i = 0; i < n->nA; ++i) {
    const _ARC* a = L.GetArc(ArcNumber(n->A[i]));
    if (!a) return At("node lists a dead arc:", id);
    if ((n->A[i] > 0 ? a->N1 : a->N2) != id) return At("node lists an arc with the wrong sign:", id);
  }
  return {};
}

}  // namespace

std::string LayerEditFault(const KvtLayer& L, bool polygons) {
  for (int id = 1; id <= L.GetTableCount(KIND_ARC); ++id)
    if (L.GetArc(id))
      if (std::string f = ArcFault(L, id); !f.empty()) return f;
  for (int id = 1; id <= L.GetTableCount(KIND_NODE); ++id)
    if (L.GetNode(id))
      if (std::string f = NodeFault(L, id); !f.empty()) return f;
  if (polygons) {
    for (int id = 1; id <= L.GetTableCount(KIND_POL); ++id) {
      const _POL* p = L.GetPol(id);
      // A dead polygon gives a null p, which ends the loop before its first pass.
      for (int i = 0; p && i < p->nPBA; ++i)
        if (!L.GetArc(ArcNumber(p->PBA[i]))) return At("polygon boundary names a dead arc:", id);
    }
  }
  return {};
}

void AttachStandInProject(KvtLayer& layer) {
  static char project;
  // Registered on the first call only; later calls give their layers the same ID.
  static const int id = KvtMgrRegistry().Register(reinterpret_cast<KvtMgr*>(&project));
  layer.SetMgrId(id);
}
