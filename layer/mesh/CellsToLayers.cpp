// Mesh cells to point and polygon layers (see CellsToLayers.h).
#include "layer/io/LayerFiles.h"
#include "layer/mesh/CellsToLayers.h"

#include <cstring>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/edit/EditSteps.h"
#include "layer/topology/TopologySteps.h"
#include "util/HxProgress.h"

namespace {

// Turns each mesh cell into a point at its centre or a polygon around it, in a new layer that
// starts as an empty duplicate of the source. Both conversions begin with StartConversion, which
// measures the grid and packs the source's cells; they then walk the cells and copy each attribute
// record to the element made from it. The raw append functions fill the element tables without
// touching attribute rows, so the polygon conversion sets those row counts itself. A node list
// needs room for 4 arcs because at most four grid edges meet at a vertex.
constexpr int kNodeListRoom = 4;

// The new layer and the grid the conversions share.
struct CellGrid {
  // Owned here until a conversion hands it over, so an early return of null also frees the
  // unfinished layer.
  std::unique_ptr<KvtLayer> out;
  _FRECT extent{};
  double w = 0, h = 0;
  int columns = 0;
  unsigned mask = 0;
};

// The cell size comes from the layer's bounds, not from the cells present: an extent 100 wide with
// 4 columns gives w = 25. Packing changes the source layer and may leave it without cells, hence
// the second count test at the end.
bool StartConversion(KvtLayer& layer, const char16_t* suffix, HxProgress* progress, CellGrid& g) {
  if (layer.GetTableCount(KIND_MESH) < 1 || layer.GetMeshColumns() < 1 || layer.GetMeshRows() < 1) return false;
  if (!layer.GetBounds(g.extent)) return false;
  g.out.reset(Dup(layer, KvtLayer::kDupEmpty));
  if (!g.out) return false;
  g.out->SetTitle(layer.GetTitle() + suffix);
  g.columns = layer.GetMeshColumns();
  g.w = (g.extent.x2 - g.extent.x1) / g.columns;
  g.h = (g.extent.y2 - g.extent.y1) / layer.GetMeshRows();
  LayerEditSteps::PackMeshCells(layer, progress);
  g.mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(layer.GetTableCount(KIND_MESH))) : 0;
  return layer.GetTableCount(KIND_MESH) > 0;
}

// Polls only where the masked index equals 1: with mask 3 that is at 1, 5, 9 and so on. The index
// must therefore count upwards by one, whichever way the cells are walked.
bool Stop(HxProgress* progress, unsigned mask, int index, int total) {
  return progress && (static_cast<unsigned>(index) & mask) == 1 && progress->Step(index, total) != 0;
}

void CopyFields(KvtDb* to, KvtDb* from) {
  if (!to || !from) return;
  while (to->GetFieldCount() > 0) to->DeleteField(0);
  for (int i = 0; i < from->GetFieldCount(); ++i) to->AddFieldCopy(from->GetField(i));
}

// A live polygon with the boundary, a child of the root; its ID.
int AppendPolygon(KvtLayer& layer, const int* boundary, int n) {
  const int id = layer.GetTableCount(KIND_POL) + 1;
  if (!layer.ReservePols(1) || !layer.SetTableCount(KIND_POL, id)) return 0;
  _POL* p = layer.GetPol(id, 1);
  p->Status = 1;
  p->PAR = 0;
  p->nPBA = n;
  p->PBA = static_cast<int32_t*>(layer.ReallocMem(nullptr, 0, n * 4));
  std::memcpy(p->PBA, boundary, static_cast<size_t>(n) * 4);
  _POL* root = layer.GetPol(0, 1);
  // The parent link (PAR = 0) and the root's child list must agree, so the list grows by one entry
  // with each polygon.
  root->PCH = static_cast<int32_t*>(layer.ReallocMem(root->PCH, root->nPCH * 4, (root->nPCH + 1) * 4));
  root->PCH[root->nPCH++] = id;
  return id;
}

}  // namespace

int AppendRawArc(KvtLayer& layer, const _FPOINT* points, int n) {
  if (!points || n < 1) return 0;
  const int id = layer.GetTableCount(KIND_ARC) + 1;
  if (!layer.ReserveArcs(1) || !layer.SetTableCount(KIND_ARC, id)) return 0;
  _ARC* a = layer.GetArc(id, 1);
  a->Status = 1;
  a->nAP = n;
  // The list comes from the layer's own allocator because the layer's element lists are resized
  // and freed through it.
  a->AP = static_cast<_FPOINT*>(layer.ReallocMem(nullptr, 0, n * static_cast<int>(sizeof(_FPOINT))));
  std::memcpy(a->AP, points, sizeof(_FPOINT) * static_cast<size_t>(n));
  return id;
}

int AppendRawNode(KvtLayer& layer, const _FPOINT& position, int arc) {
  const int id = layer.GetTableCount(KIND_NODE) + 1;
  if (!layer.ReserveNodes(1) || !layer.SetTableCount(KIND_NODE, id)) return 0;
  _NODE* node = layer.GetNode(id, 1);
  node->Status = 1;
  node->P = position;
  node->A = static_cast<int32_t*>(layer.ReallocMem(nullptr, 0, kNodeListRoom * 4));
  node->A[0] = arc;
  node->nA = 1;
  return id;
}

int AppendGridArc(KvtLayer& layer, const _FPOINT* points, int n, std::map<int, int>& nodes, int startKey,
                  int endKey) {
  const int id = AppendRawArc(layer, points, n);
  if (!id) return 0;
  // In a node's list a positive entry is an arc that starts there and a negative one an arc that
  // ends there. The caller must pass the same key for the same grid vertex, since nodes are
  // matched by key and not by position.
  auto attach = [&](int key, const _FPOINT& p, int ref) {
    auto it = nodes.find(key);
    if (it == nodes.end()) return nodes[key] = AppendRawNode(layer, p, ref);
    _NODE* node = layer.GetNode(it->second, 1);
    if (node->nA < kNodeListRoom) node->A[node->nA++] = ref;
    return it->second;
  };
  const int n1 = attach(startKey, points[0], id);
  const int n2 = attach(endKey, points[n - 1], -id);
  _ARC* a = layer.GetArc(id, 1);
  a->N1 = n1;
  a->N2 = n2;
  return id;
}

std::unique_ptr<KvtLayer> CellsToPointLayer(KvtLayer& layer, HxProgress* progress) {
  CellGrid g;
  if (!StartConversion(layer, u"_PNT", progress, g)) return nullptr;
  KvtDb* cells = layer.GetDb(KIND_MESH);
  KvtDb* points = g.out->GetDb(KIND_PNT);
  CopyFields(points, cells);
  const int n = layer.GetTableCount(KIND_MESH);
  for (int i = n, k = 1; i >= 1; --i, ++k) {
    if (Stop(progress, g.mask, k, n)) break;
    const _MESHCELL* c = layer.GetMeshCell(i);
    // With w = 10 and x1 = 100, column 2 gives x = 2.5 * 10 + 100 = 125.
    const _FPOINT at((c->column + 0.5) * g.w + g.extent.x1, (c->row + 0.5) * g.h + g.extent.y1, 0);
    const int id = g.out->NewPnt(1, &at, 0);
    if (id && points && cells) points->CopyRecord(id, i, cells);
  }
  return std::move(g.out);
}

std::unique_ptr<KvtLayer> CellsToPolygonLayer(KvtLayer& layer, int mode, HxProgress* progress) {
  CellGrid g;
  if (!StartConversion(layer, u"_POL", progress, g)) return nullptr;
  KvtLayer& out = *g.out;
  KvtDb* cells = layer.GetDb(KIND_MESH);
  KvtDb* pols = out.GetDb(KIND_POL);
  if (KvtDb* arcs = out.GetDb(KIND_ARC))
    while (arcs->GetFieldCount() > 0) arcs->DeleteField(0);
  CopyFields(pols, cells);
  const int n = layer.GetTableCount(KIND_MESH);
  if (!out.ReserveArcs(n + 1) || !out.ReserveNodes(n + 1) || !out.ReservePols(n + 1)) return nullptr;
  const int cols = g.columns;
  auto cellRecord = [&](int polygon, int cell) {
    if (!pols || !cells) return;
    if (pols->GetRecordCount() < polygon) pols->SetRecordCount(polygon);
    pols->CopyRecord(polygon, cell, cells);
  };
  if (mode & 1) {
    std::map<int, int> nodes, horizontal, vertical;
    // The first cell to ask for an edge makes its arc; the neighbour on the other side finds the
    // key and reuses the ID.
    auto edge = [&](std::map<int, int>& made, int key, _FPOINT a, _FPOINT b, int k1, int k2) {
      auto it = made.find(key);
      if (it != made.end()) return it->second;
      const _FPOINT pts[2] = {a, b};
      return made[key] = AppendGridArc(out, pts, 2, nodes, k1, k2);
    };
    for (int j = 1; j <= n; ++j) {
      if (Stop(progress, g.mask, j, n)) break;
      const _MESHCELL* c = layer.GetMeshCell(j);
      const double xl = c->column * g.w + g.extent.x1, xr = (c->column + 1) * g.w + g.extent.x1;
      const double yb = c->row * g.h + g.extent.y1, yt = (c->row + 1) * g.h + g.extent.y1;
      // Vertices are numbered row by row with cols + 1 per row, and an edge takes the key of its
      // left or lower vertex. With 3 columns, the cell at column 1, row 2 has m = 9 and the
      // corners 9, 10, 13 and 14. Its right edge has key 10, which is the left edge of column 2.
      // Horizontal and vertical edges need separate maps because both kinds use the same numbers.
      const int m = c->row * (cols + 1) + c->column;
      const int bottom = edge(horizontal, m, {xl, yb}, {xr, yb}, m, m + 1);
      const int top = edge(horizontal, m + cols + 1, {xl, yt}, {xr, yt}, m + cols + 1, m + cols + 2);
      const int left = edge(vertical, m, {xl, yb}, {xl, yt}, m, m + cols + 1);
      const int right = edge(vertical, m + 1, {xr, yb}, {xr, yt}, m + 1, m + cols + 2);
      // Clockwise from the lower left corner: up, right, down, left. The right and bottom arcs
      // were made upwards and rightwards, so they are entered negated.
      const int ring[4] = {left, top, -right, -bottom};
      if (const int p = AppendPolygon(out, ring, 4)) cellRecord(p, j);
    }
    out.SetPolType(0);
  } else {
    // Walking backwards reverses the numbering: of 3 cells, cell 3 becomes polygon 1 and cell 1
    // polygon 3. The record copy therefore needs both numbers.
    for (int j = n, k = 1; j >= 1; --j, ++k) {
      if (Stop(progress, g.mask, k, n)) break;
      const _MESHCELL* c = layer.GetMeshCell(j);
      // The right side of one column and the left side of the next come from the same expression,
      // so the corners of neighbouring squares are exactly equal.
      const double xl = c->column * g.w + g.extent.x1, xr = (c->column + 1) * g.w + g.extent.x1;
      const double yb = c->row * g.h + g.extent.y1, yt = (c->row + 1) * g.h + g.extent.y1;
      const _FPOINT ring[5] = {{xl, yb}, {xl, yt}, {xr, yt}, {xr, yb}, {xl, yb}};
      const int arc = AppendRawArc(out, ring, 5);
      if (const int p = arc ? AppendPolygon(out, &arc, 1) : 0) cellRecord(p, j);
    }
    out.SetPolType(1);
    LayerTopologySteps::BuildNodeHash(out, 1, nullptr);
  }
  // A stop only leaves the loops above, so a partial layer also gets its row counts, bounds and
  // times.
  if (KvtDb* arcs = out.GetDb(KIND_ARC)) arcs->SetRecordCount(out.GetTableCount(KIND_ARC));
  if (KvtDb* nodeTable = out.GetDb(KIND_NODE)) nodeTable->SetRecordCount(out.GetTableCount(KIND_NODE));
  out.UpdateAllBounds();
  out.SetAllTimes(0);
  // The explicit move is required: g.out is a member, which a return statement does not move by
  // itself.
  return std::move(g.out);
}
