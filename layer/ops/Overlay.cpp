#include "layer/io/LayerFiles.h"
#include "layer/ops/Overlay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "geom/KvtLayerCover.h"
#include "geom/PolygonArea.h"
#include "geom/RayCrossingCounter.h"
#include "layer/KvtLayer.h"
#include "layer/LayerCoverAdapter.h"
#include "layer/edit/EditSteps.h"
#include "layer/flags/ElementFlags.h"
#include "layer/ops/NodeInsert.h"
#include "layer/ops/Planarise.h"
#include "layer/ops/ValidInput.h"
#include "layer/topology/Generalize.h"
#include "layer/topology/Rings.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TopologySteps.h"
#include "util/HxProgress.h"
#include "util/HxWideText.h"

namespace {

void OverlayText(HxProgress* progress, const std::u16string& text) {
  if (!progress) return;
  progress->SetText(text);
  progress->SetPos(0);
}

// The arcs that bound the selected polygons are selected; every other live
// arc is deleted and the nodes freed.
void KeepSelectedPolygonArcs(KvtLayer& layer) {
  const int pols = layer.GetTableCount(KIND_POL);
  for (int id = 1; id <= pols; ++id) {
    const _POL* p = layer.GetPol(id);
    if (!p || !(p->Flag & ELEM_SELECTED) || !p->PBA) continue;
    for (int k = 0; k < p->nPBA; ++k)
      if (_ARC* a = layer.GetArc(ArcNumber(p->PBA[k]))) a->Flag |= ELEM_SELECTED;
  }
  const int arcs = layer.GetTableCount(KIND_ARC);
  for (int id = 1; id <= arcs; ++id) {
    _ARC* a = layer.GetArc(id);
    if (!a || (a->Flag & ELEM_SELECTED)) continue;
    layer.FreeMem(a->AP);
    a->AP = nullptr;
    a->nAP = 0;
    a->Status = 0;
  }
  layer.FreeNodes();
}

bool IsStopped(HxProgress* progress) { return progress && progress->IsCancelled(); }

// The name of a result field for the IDs of a source layer's polygons: the
// layer's title, or the fallback for a layer without one.
std::u16string OverlayFieldName(const std::u16string& title, const char16_t* fallback) {
  return title.empty() ? std::u16string(fallback) : title;
}

// A polygon's outer ring and its holes, as the labelling reads them.
struct PieceRings {
  std::vector<_FPOINT> outer;
  std::list<std::vector<_FPOINT>> holes;
  bool Read(const KvtLayer& layer, int id) {
    holes.clear();
    HxArray<_FPOINT> pts;
    if (!GetPolPoints(layer, id, pts, 0, 0) || pts.GetSize() < 4) return false;
    outer.assign(pts.GetData(), pts.GetData() + pts.GetSize());
    GetHoleRingList(layer, id, holes, 0);
    return true;
  }
  // 1 inside the outer ring and in no hole, 0 on a ring, -1 outside.
  int Locate(const _FPOINT& p) const {
    const int in = LocatePointInRing(p, outer.data(), outer.size());
    if (in <= 0) return in;
    for (const auto& h : holes)
      if (h.size() >= 4)
        if (const int w = LocatePointInRing(p, h.data(), h.size()); w >= 0) return w == 0 ? 0 : -1;
    return 1;
  }
  static double Area2(const std::vector<_FPOINT>& r) {
    return 2 * std::fabs(PolygonAreaArray(r.data(), static_cast<int>(r.size())));
  }
  static double RingLength(const std::vector<_FPOINT>& r) {
    double l = 0;
    for (size_t k = 0; k + 1 < r.size(); ++k) l += std::hypot(r[k + 1].x - r[k].x, r[k + 1].y - r[k].y);
    return l;
  }
  // The length of all rings.
  double Length() const {
    double len = RingLength(outer);
    for (const auto& h : holes) len += RingLength(h);
    return len;
  }
  // The width of the piece: twice its area over the length of its rings.
  double Width() const {
    double a2 = Area2(outer);
    for (const auto& h : holes) a2 -= Area2(h);
    const double len = Length();
    return len > 0 ? a2 / len : 0;
  }
  // A point inside (off every ring): `p` when it is, else the centre of a
  // corner's triangle that is (a needle's label point may fall on its rim).
  bool InsidePoint(_FPOINT& p) const {
    if (Locate(p) > 0) return true;
    const size_t corners = outer.size() - 1;
    const size_t step = std::max<size_t>(1, corners / 256);
    for (size_t k = 0; k < corners; k += step) {
      const _FPOINT& a = outer[(k + corners - 1) % corners];
      const _FPOINT& b = outer[k];
      const _FPOINT& c = outer[k + 1];
      const _FPOINT q((a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3);
      if (Locate(q) > 0) {
        p = q;
        return true;
      }
    }
    return false;
  }
  // A unit in the last place of the largest coordinate.
  double Ulp() const {
    double magnitude = 0;
    for (const _FPOINT& q : outer) magnitude = std::max({magnitude, std::fabs(q.x), std::fabs(q.y)});
    return std::nextafter(magnitude, HUGE_VAL) - magnitude;
  }
};

// The polygon of a source layer that holds a piece's inner point, as the
// operation read that layer: a polygon the entry check repaired is asked
// through its repaired pieces (its own rings may cut through or fold over
// the area it covers), and the polygons nested under it (which a search
// through the nesting would reach only through it) through their own
// rings; any other point through the layer's index. 0 for none.
class SourceLocator {
public:
  SourceLocator(const char* operation, KvtLayer& layer, int selected)
      : m_repaired(RepairedPolygonsOf(operation, layer, selected != 0)) {
    m_view = std::make_unique<LayerCoverAdapter>(layer);
    m_index.BuildPolygons(m_view.get(), 0);
    for (const RepairedPolygons::Entry& e : m_repaired.Entries()) {
      for (const int piece : e.pieceIds)
        if (e.pieces) Add(*e.pieces, piece, e.id);
      std::vector<int> below{e.id};
      while (!below.empty()) {
        const _POL* pol = layer.GetPol(below.back(), 0);
        below.pop_back();
        for (int c = 0; pol && pol->PCH && c < pol->nPCH; ++c) {
          const _POL* child = layer.GetPol(pol->PCH[c], 0);
          if (!child || m_repaired.Replaces(pol->PCH[c])) continue;
          if (!(child->Flag & ELEM_EXCLUDED)) Add(layer, pol->PCH[c], pol->PCH[c]);
          below.push_back(pol->PCH[c]);
        }
      }
    }
  }
  int At(const _FPOINT& p) {
    const int s = m_index.SearchPoint(p, 0);
    if (s >= 1 && !m_repaired.Replaces(s)) return s;
    // The innermost of the listed polygons that holds the point.
    int found = 0;
    double area = HUGE_VAL;
    for (const Piece& piece : m_pieces)
      if (p.x >= piece.box.x1 && p.x <= piece.box.x2 && p.y >= piece.box.y1 && p.y <= piece.box.y2 &&
          piece.area < area && piece.rings.Locate(p) > 0)
        found = piece.source, area = piece.area;
    return found;
  }

private:
  struct Piece {
    int source;
    _FRECT box;
    double area;
    PieceRings rings;
  };
  void Add(const KvtLayer& layer, int id, int source) {
    PieceRings rings;
    if (!layer.GetPol(id, 0) || !rings.Read(layer, id)) return;
    _FRECT box(rings.outer[0].x, rings.outer[0].y, rings.outer[0].x, rings.outer[0].y);
    for (const _FPOINT& q : rings.outer) {
      box.x1 = std::min(box.x1, q.x), box.y1 = std::min(box.y1, q.y);
      box.x2 = std::max(box.x2, q.x), box.y2 = std::max(box.y2, q.y);
    }
    const double area = rings.Width() * rings.Length();
    m_pieces.push_back({source, box, area, std::move(rings)});
  }
  RepairedPolygons m_repaired;
  std::unique_ptr<LayerCoverAdapter> m_view;
  KvtLayerCoverQuad m_index;
  std::vector<Piece> m_pieces;
};

}  // namespace

int JoinDegreeTwoNodes(KvtLayer& layer, int level, int polyFlag) {
  int joins = 0;
  for (int id = 1; id <= layer.GetTableCount(KIND_NODE); ++id) {
    const _NODE* n = layer.GetNode(id);
    if (!n || n->nA != 2 || !n->A || ArcNumber(n->A[0]) == ArcNumber(n->A[1])) continue;
    if (LayerEditSteps::JoinArcs(layer, id, level, polyFlag, nullptr, nullptr)) ++joins;
  }
  return joins;
}

KvtLayer* CrossLayers(KvtLayer* first, int firstSel, KvtLayer* second, int secondSel, int options,
                      HxProgress* progress) {
  if (!first || !second) return nullptr;
  const std::u16string title = first->GetTitle() + u" X " + second->GetTitle();
  std::unique_ptr<KvtLayer> copy1, copy2;
  KvtLayer* l1 = first;
  KvtLayer* l2 = second;
  if (!(options & kCrossLayersInPlace)) {
    copy1.reset(Dup(*first, KvtLayer::kDupWhole));
    copy2.reset(Dup(*second, KvtLayer::kDupWhole));
    if (!copy1 || !copy2) return nullptr;
    l1 = copy1.get();
    l2 = copy2.get();
  }
  HxArray<_FPOINT> points;
  OverlayText(progress, title + u" Pass1... ");
  CollectCrossingsWith(*l1, *l2, points, firstSel, secondSel, options, progress);
  // Both are cut at the points: their arcs lose their attention marks.
  ChangeKindFlags(*l1, KIND_ARC, ELEM_ERROR, 0);
  ChangeKindFlags(*l2, KIND_ARC, ELEM_ERROR, 0);
  if (IsStopped(progress)) return nullptr;
  OverlayText(progress, title + u" Pass2_1... ");
  AutoCrossInsertNodes(*l1, points, firstSel, kCrossKeepPolygons | kCrossNoCleaning | kCrossPointsOfOtherLayer, nullptr,
                       progress);
  if (IsStopped(progress)) return nullptr;
  OverlayText(progress, title + u" Pass2_2... ");
  AutoCrossInsertNodes(*l2, points, secondSel, kCrossKeepPolygons | kCrossNoCleaning | kCrossPointsOfOtherLayer,
                       nullptr, progress);
  if (IsStopped(progress)) return nullptr;
  // A cut at a crossing moves a vertex near it onto it, and a side from
  // that vertex may then pass a corner of the other layer by a few units in
  // the last place (a side along a tooth's, its end moved onto the tooth):
  // the exact search saw the two apart, and the border would run along the
  // corner's side with no node between them, losing the faces on both
  // sides. Such corners cut the side too.
  HxArray<_FPOINT> near;
  if (CollectVerticesNearWith(*l1, *l2, near, firstSel, secondSel) > 0) {
    AutoCrossInsertNodes(*l1, near, firstSel, kCrossKeepPolygons | kCrossNoCleaning | kCrossPointsOfOtherLayer,
                         nullptr, nullptr);
    AutoCrossInsertNodes(*l2, near, secondSel, kCrossKeepPolygons | kCrossNoCleaning | kCrossPointsOfOtherLayer,
                         nullptr, nullptr);
  }
  OverlayText(progress, title + u" Pass3... ");
  LayerEditSteps::MergeArcs(*l1, l2, progress);
  LayerTopologySteps::BuildNodeHash(*l1, 0, nullptr);
  // A ring of one layer that is a ring of the other, vertex by vertex (two
  // equal squares), meets it nowhere but along its whole length: no
  // crossing cuts either, and the two copies would bound two faces.
  RemoveDoubledArcs(*l1, nullptr, 0, nullptr);
  JoinDegreeTwoNodes(*l1, 0, 1);
  l1->SetTitle(title);
  copy2.reset();
  copy1.release();
  return l1;
}

namespace {

// The overlay; `repairs` (when given) receives the reason of each input's
// repair, one line (CR LF) each.
KvtLayer* OverlayPolygonsSaying(KvtLayer* first, int firstSelected, KvtLayer* second, int secondSelected,
                                int options, double tolerance, HxProgress* progress, int* stats,
                                std::u16string* repairs) {
  if (!first || !second || !first->AnyPolygon() || !second->AnyPolygon()) return nullptr;
  for (auto [layer, selected] : {std::pair{first, firstSelected}, std::pair{second, secondSelected}})
    if (RepairInvalidPolygons("OverlayPolygons", *layer, selected) > 0 && repairs)
      *repairs += HxU16FromUtf8(LastInputRefusal()) + u"\r\n";
  const std::u16string title = first->GetTitle() + u" X " + second->GetTitle();
  if (progress) progress->SetText(title + u" pass0...");
  for (auto [layer, selected] : {std::pair{first, firstSelected}, std::pair{second, secondSelected}}) {
    if (selected) KeepSelectedPolygonArcs(*layer);
    LayerTopologySteps::SetArcSidePolygons(*layer, 0);
  }
  if (!second->IsSameFrame(first->GetCoordInfo(), 0)) LayerEditSteps::SetCoordInfo(*second, first->GetCoordInfo());
  CheckTopology(*first, 1, nullptr, nullptr);
  CheckTopology(*second, 1, nullptr, nullptr);
  // Each layer is noded within itself first: neighbours that carry their
  // own copy of a shared border (layers read from GeoJSON or shapefiles)
  // then share one arc, and a ring touching itself is cut at the touch.
  for (KvtLayer* layer : {first, second}) {
    const std::u16string own = layer->GetTitle();
    layer->SetTitle(u"");
    AutoCross(layer, 0, kCrossNodesOnArcs | kCrossKeepPolygons, nullptr, progress);
    layer->SetTitle(own);
    if (IsStopped(progress)) return nullptr;
  }
  if (tolerance > 0) {
    double world = 0;
    first->MmToWorldLength(tolerance, 1, world);
    if (world > 0)
      for (KvtLayer* layer : {first, second})
        for (int id = 1; id <= layer->GetTableCount(KIND_ARC); ++id)
          if (layer->GetArc(id)) GeneralizeArc(*layer, id, 4, world);
  }
  OverlayText(progress, title);
  KvtLayer* r = CrossLayers(first, 0, second, 0, kCrossLayersInPlace, progress);
  if (!r) return nullptr;
  // A border of one layer that runs along the other's and parts from it at
  // a vertex of both (two stars sharing two sides) meets it at no crossing
  // the search gives: the vertices where the two part are cut too, and the
  // doubled run between them becomes one arc, so that no face is bounded by
  // both copies (a ring running along the run and back).
  HxArray<_FPOINT> parting;
  if (AutoCrossAddJunctionPoints(*r, parting, 0) > 0) {
    AutoCrossInsertNodes(*r, parting, 0, kCrossKeepPolygons | kCrossNoCleaning, nullptr, nullptr);
    RemoveDoubledArcs(*r, nullptr, 0, nullptr);
    JoinDegreeTwoNodes(*r, 0, 1);
  }
  LayerTopologySteps::SetArcSidePolygons(*r, 0);
  r->SetPathName(u"");
  OverlayText(progress, title + u" pass4...");
  ChangeAllFlags(*r, ELEM_SELECTED | ELEM_ERROR, 0);
  _POLBUILDSTAT st{};
  const unsigned build = (static_cast<unsigned>(options) & 7u) | 0x40000000u;
  BuildPolygons(*r, 0, 1, 1, &st, build, progress);
  if (stats) {
    std::memcpy(stats, &st, sizeof st);
    stats[8] = stats[9] = 0;
  }
  if (CheckTopology(*r, 1, nullptr, progress) == 1) BuildPolygons(*r, 0, 1, 1, &st, build, progress);
  return r;
}

}  // namespace

KvtLayer* OverlayPolygons(KvtLayer* first, int firstSelected, KvtLayer* second, int secondSelected, int options,
                          double tolerance, HxProgress* progress, int* stats) {
  return OverlayPolygonsSaying(first, firstSelected, second, secondSelected, options, tolerance, progress, stats,
                               nullptr);
}

KvtLayer* CrossAndBuildPolygons(KvtLayer& layer, KvtLayer& other) {
  KvtLayer* r = CrossLayers(&layer, 0, &other, 0, kCrossLayersInPlace, nullptr);
  if (!r) return nullptr;
  // Where the two run along each other and part at a vertex of both (a
  // county's corner on its state's border), the crossing search gives the
  // run's ends only: the vertex where they part is cut too, and each
  // stretch the two share is then one arc.
  HxArray<_FPOINT> parting;
  if (AutoCrossAddJunctionPoints(*r, parting, 0) > 0) {
    AutoCrossInsertNodes(*r, parting, 0, 0, nullptr, nullptr);
    JoinDegreeTwoNodes(*r, 0, 1);
  }
  _POLBUILDSTAT st{};
  BuildPolygons(*r, 0, 1, 1, &st, 0x40000001u, nullptr);
  return r;
}

KvtLayer* OverlayProjectLayers(KvtLayer** first, int firstSelected, KvtLayer** second, int secondSelected,
                               int options, double tolerance, HxProgress* progress, std::u16string* message,
                               int* stats) {
  if (message) message->clear();
  KvtLayer* p = first ? *first : nullptr;
  KvtLayer* q = second ? *second : nullptr;
  if (!p || !q || !p->AnyPolygon() || !q->AnyPolygon()) return nullptr;
  // Both must belong to one project; the overlay never changes them.
  if (!p->GetMgr() || q->GetMgr() != p->GetMgr()) return nullptr;
  const std::u16string title = p->GetTitle() + u" X " + q->GetTitle();
  if (progress) progress->SetText(title + u" pass0...");
  std::unique_ptr<KvtLayer> a(Dup(*p, KvtLayer::kDupWhole)), b(Dup(*q, KvtLayer::kDupWhole));
  if (!a || !b) return nullptr;
  a->SetTitle(p->GetTitle());
  b->SetTitle(q->GetTitle());
  // What the overlay repaired in its inputs is told in the message too.
  std::u16string repairs;
  const bool made =
      OverlayPolygonsSaying(a.get(), firstSelected, b.get(), secondSelected, options, tolerance, progress, stats,
                            &repairs);
  if (message) *message += repairs;
  if (!made) return nullptr;
  b.reset();
  OverlayText(progress, title + u" pass5...");
  KvtDb* table = a->GetDb(KIND_POL);
  if (!table) return nullptr;
  for (int f = table->GetFieldCount() - 1; f >= 0; --f) table->DeleteField(f);
  // The IDs under the source layers' titles and the flags as "Flags"; a
  // name taken already gets a number.
  const std::u16string wanted[3] = {OverlayFieldName(p->GetTitle(), u"ID1"), OverlayFieldName(q->GetTitle(), u"ID2"),
                                    u"Flags"};
  std::vector<std::u16string> names;
  for (const std::u16string& w : wanted) {
    std::u16string name = w;
    for (int k = 2; std::find(names.begin(), names.end(), name) != names.end(); ++k)
      name = w + u"_" + HxU16FromUtf8(std::to_string(k));
    names.push_back(name);
    table->AddFieldNamed(1, name.c_str(), 0, 1);
  }
  SourceLocator pAt("OverlayProjectLayers", *p, firstSelected), qAt("OverlayProjectLayers", *q, secondSelected);
  const int count = a->GetTableCount(KIND_POL);
  const unsigned mask = HxProgress::GetStepMask(static_cast<unsigned>(count));
  PieceRings rings;
  for (int i = 1; i <= count; ++i) {
    if (progress && (static_cast<unsigned>(i) & mask) == 1 && progress->Step(i, count)) return nullptr;
    table->SetInt(2, i, 0);
    const _POL* pol = a->GetPol(i);
    if (!pol || pol->Status != 1 || !rings.Read(*a, i)) continue;
    // A sliver whose corners lie a few units in the last place off one
    // line has no inside: it is no polygon of the overlay. So is a piece
    // narrower than the layer's epsilon in which no inner point is found:
    // it lies in no polygon that could be named.
    _FPOINT inner;
    const bool excluded = (pol->Flag & ELEM_EXCLUDED) != 0;
    const double width = excluded ? 0 : rings.Width();
    if (!excluded && width < 4 * rings.Ulp()) {
      LayerTopologySteps::DeletePol(*a, i);
      continue;
    }
    // The inner point must lie inside the piece's own rings, off them.
    if (!GetPolInnerPoint(*a, i, inner, 0, 0)) inner = rings.outer[0];
    if (!rings.InsidePoint(inner)) {
      if (!excluded && width < a->GetEpsilon()) LayerTopologySteps::DeletePol(*a, i);
      continue;
    }
    int flags = (options & 6) == 6 ? 0 : 4;
    const int s = pAt.At(inner);
    if (s >= 1 && (!firstSelected || p->TestPolygonFlags(s, ELEM_SELECTED))) {
      table->SetInt(0, i, s);
      flags |= 1;
    } else {
      table->SetText(0, i, u"");
    }
    const int t = qAt.At(inner);
    if (t >= 1 && (!secondSelected || q->TestPolygonFlags(t, ELEM_SELECTED))) {
      table->SetInt(1, i, t);
      flags |= 2;
    } else {
      table->SetText(1, i, u"");
    }
    table->SetInt(2, i, flags);
  }
  return a.release();
}
