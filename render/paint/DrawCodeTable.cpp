// The rows of the draw codes. Steps call the painter's element drawing or
// run the drawer registered for an operation of another library.
#include "render/paint/DrawCodeTable.h"

#include <array>
#include <cstdint>
#include <iterator>

#include "render/paint/KvtPaint.h"

namespace {
using DC = DrawCode;
using draw_code::Value;

constexpr PaintKind kNoKind = PaintKind::kNone, kText = PaintKind::kText, kSymbol = PaintKind::kSymbol,
                    kArc = PaintKind::kArc, kPolygon = PaintKind::kPolygon;

// Sets `arg` in a copy, since the arguments are const and one step may run several drawers with
// different values. A step that names no `arg` hands on 0, whatever the caller's arguments held.
void Run(const PaintDrawArgs& a, PaintOp op, int arg = 0) {
  if (!a.painter.Drawers().Has(op)) return;  // empty: nothing drawn, no copy made
  PaintDrawArgs b = a;
  b.arg = arg;
  a.painter.Drawers().Run(op, b);
}

const PaintDispMode* ModeOf(const PaintDrawArgs& a) { return a.session.DispMode(); }

// ---- project-wide steps -------------------------------------------------------------------
void Grid(const PaintDrawArgs& a) {
  if (ModeOf(a) && ModeOf(a)->Grid) Run(a, PaintOp::kGrid);
}
void WaiLayers(const PaintDrawArgs& a) {
  // The drawer gets the code's distance from kWaiFirst, so kWaiFirst itself gives 0.
  if (ModeOf(a) && ModeOf(a)->Wai) Run(a, PaintOp::kWaiLayers, a.code - Value(DC::kWaiFirst));
}
void Tiles(const PaintDrawArgs& a) {
  for (PaintOp op : {PaintOp::kWebTiles, PaintOp::kCjbkLinkLayers, PaintOp::kWmsLayers, PaintOp::kCjbkMap,
                     PaintOp::kOverlayImages})
    Run(a, op);
}
void Markers(const PaintDrawArgs& a) {
  Run(a, PaintOp::kMarkers);
  Run(a, PaintOp::kMarkerLayer);
}
void Pictures(const PaintDrawArgs& a) {
  if (ModeOf(a) && ModeOf(a)->BkPicture && !a.session.NoBackground())
    Run(a, PaintOp::kPictures, a.code - Value(DC::kPictures1));
}
// Makes a plain function of an operation, so that a table row can point at it without a step of
// its own.
template <PaintOp op>
void RunOp(const PaintDrawArgs& a) {
  Run(a, op);
}
void ScaleBar(const PaintDrawArgs& a) { Run(a, PaintOp::kScaleBar, a.painter.m_nScaleBarMode); }

constexpr ProjectWideCodeRow kProjectWide[] = {
    {DC::kGrid, DC::kGrid, Grid},
    {DC::kWaiFirst, DC::kWaiSecond, WaiLayers},
    {DC::kHeightMesh, DC::kHeightMesh, RunOp<PaintOp::kHeightMesh>},
    {DC::kTin1, DC::kTin3, RunOp<PaintOp::kTin>},
    {DC::kTiles, DC::kTiles, Tiles},
    {DC::kHiliteArea, DC::kHiliteArea, RunOp<PaintOp::kHiliteArea>},
    {DC::kMarkers, DC::kMarkers, Markers},
    {DC::kHiliteLine, DC::kHiliteLine, RunOp<PaintOp::kHiliteLine>},
    {DC::kHiliteItems, DC::kHiliteItems, RunOp<PaintOp::kHiliteItems>},
    {DC::kPictures1, DC::kPictures4, Pictures},
    {DC::kOverlayShapes, DC::kOverlayShapes, RunOp<PaintOp::kOverlayShapes>},
    {DC::kScaleBar, DC::kScaleBar, ScaleBar},
    {DC::kD2ScaleBar, DC::kD2ScaleBar, RunOp<PaintOp::kD2ScaleBar>},
    {DC::kEditShapes, DC::kEditShapes, RunOp<PaintOp::kEditShapes>},
};

// ---- per-layer steps ----------------------------------------------------------------------
void Arcs(const PaintDrawArgs& a) { a.painter.DrawArcs(a.group, a.other, a.elementCode); }
void Nodes(const PaintDrawArgs& a) { a.painter.DrawNodes(a.group, a.other, a.elementCode); }
void Points(const PaintDrawArgs& a) { a.painter.DrawPoints(a.group, a.other, a.elementCode); }
void Polygons(const PaintDrawArgs& a) { a.painter.DrawPolygons(a.group, a.other, a.elementCode, a.slot); }
void ArcCharts(const PaintDrawArgs& a) { a.painter.DrawArcCharts(a.group, a.other); }
void NodeCharts(const PaintDrawArgs& a) { a.painter.DrawNodeCharts(a.group, a.other); }
void PointCharts(const PaintDrawArgs& a) { a.painter.DrawPointCharts(a.group, a.other); }
void PolygonCharts(const PaintDrawArgs& a) { a.painter.DrawPolygonCharts(a.group, a.other); }

// The first of the two mark lists of an item-mark code.
int MarkListOf(int code) {
  // The lists lie in pairs, one pair to a code, and not in the order of the codes' names:
  // kItemMarks2 has 0 and 1, kItemMarks1 has 2 and 3.
  switch (draw_code::Of(code)) {
    case DC::kItemMarks2: return 0;
    case DC::kItemMarks1: return 2;
    case DC::kItemMarks3: return 4;
    default: return 6;
  }
}
void ItemMarks(const PaintDrawArgs& a) {
  // Tested here as well as in Run, to spare two copies of the arguments when no drawer is
  // registered.
  if (!a.painter.Drawers().Has(PaintOp::kItemMarks)) return;
  const int list = MarkListOf(a.elementCode);
  for (int style = 0; style < 2; ++style) {
    PaintDrawArgs b = a;
    // For kItemMarks3 the list is 4, so style 0 draws from MarkPoints()[4] and style 1 from
    // MarkPoints()[5].
    b.points = &a.session.MarkPoints()[list + style];
    Run(b, PaintOp::kItemMarks, style);
  }
}
void Gcp(const PaintDrawArgs& a) {
  const PaintDispMode* dm = ModeOf(a);
  // Without a display mode the first drawer still runs, as HideBpos can only take it away, while
  // the height mesh values need a mode that asks for them.
  if (!dm || !dm->HideBpos) Run(a, PaintOp::kGcp);
  if (dm && dm->HMeshLabelMask) Run(a, PaintOp::kHeightMeshValues);
}

// Codes 301 to 304 fill the polygons of the layers whose fill level is theirs.
bool AtFillLevel(const PaintDrawArgs& a) {
  // Levels count from 0: code 303 asks for the layers that fill at level 2.
  return a.session.Source().FillsAtLevel(a.elementCode - Value(DC::kPolygons1));
}
// Keeps a step from being repeated for each layer of the walk: it runs just where `other` is 0.
bool BaseLayerOnly(const PaintDrawArgs& a) { return a.other == 0; }

// One bit for each byte of an element group, at the byte's own position: bytes 0, 1 and 2 together
// make the mask 7.
constexpr uint8_t kByte0 = 1, kByte1 = 2, kByte2 = 4, kByte3 = 8;
constexpr int8_t kNoGroup = -1;

// A row's two kinds can differ: the node and point circles are bracketed as symbols in the
// ordinary dispatch and not at all layer by layer. The fill rows kPolygons1 to kPolygons4 ask no
// switch byte; AtFillLevel picks their layers instead.
constexpr LayerCodeRow kLayerCodes[] = {
    {DC::kLayerFrame, DC::kLayerFrame, kGroupFrame, 0, kNoKind, kNoKind, nullptr, RunOp<PaintOp::kLayerFrame>},
    {DC::kArcs, DC::kArcs, kGroupArc, kByte0 | kByte1 | kByte2, kArc, kArc, nullptr, Arcs},
    {DC::kArcCircles, DC::kArcCircles, kGroupArc, kByte3, kNoKind, kNoKind, nullptr, Arcs},
    {DC::kArcCharts, DC::kArcCharts, kGroupArc, 0, kNoKind, kNoKind, nullptr, ArcCharts},
    {DC::kArcLabels, DC::kArcLabels, kGroupArc, kByte3, kText, kText, nullptr, Arcs},
    {DC::kNodes, DC::kNodes, kGroupNode, kByte0 | kByte1, kSymbol, kSymbol, nullptr, Nodes},
    {DC::kNodeCircles, DC::kNodeCircles, kGroupNode, kByte3, kSymbol, kNoKind, nullptr, Nodes},
    {DC::kNodeCharts, DC::kNodeCharts, kGroupNode, 0, kNoKind, kNoKind, nullptr, NodeCharts},
    {DC::kNodeLabels, DC::kNodeLabels, kGroupNode, kByte3, kText, kText, nullptr, Nodes},
    {DC::kPolygons1, DC::kPolygons4, kGroupPol, 0, kPolygon, kPolygon, AtFillLevel, Polygons},
    {DC::kPolygonRows, DC::kPolygonRows, kNoGroup, 0, kNoKind, kNoKind, nullptr, RunOp<PaintOp::kPolygonRows>},
    {DC::kPolygonCharts, DC::kPolygonCharts, kGroupPol, 0, kNoKind, kNoKind, nullptr, PolygonCharts},
    {DC::kPolygonLabels, DC::kPolygonLabels, kGroupPol, 0, kText, kText, nullptr, Polygons},
    {DC::kPoints, DC::kPoints, kGroupPnt, kByte0, kSymbol, kSymbol, nullptr, Points},
    {DC::kPointCircles, DC::kPointCircles, kGroupPnt, kByte3, kSymbol, kNoKind, nullptr, Points},
    {DC::kPointCharts, DC::kPointCharts, kGroupPnt, 0, kNoKind, kNoKind, nullptr, PointCharts},
    {DC::kPointLabels, DC::kPointLabels, kGroupPnt, kByte3, kText, kText, nullptr, Points},
    {DC::kMapLink, DC::kMapLink2, kGroupFrame, 0, kNoKind, kNoKind, nullptr, RunOp<PaintOp::kMapLinkLayer>},
    {DC::kMeshCells, DC::kMeshCells, kGroupFrame, 0, kNoKind, kNoKind, nullptr, RunOp<PaintOp::kMeshCellLabels>},
    {DC::kCurrentMeshCells, DC::kCurrentMeshCells, kGroupFrame, 0, kNoKind, kNoKind, nullptr,
     RunOp<PaintOp::kMeshCellLabels>},
    {DC::kItemMarks1, DC::kItemMarks4, kNoGroup, 0, kNoKind, kNoKind, nullptr, ItemMarks},
    {DC::kGcp, DC::kGcp2, kNoGroup, 0, kNoKind, kNoKind, BaseLayerOnly, Gcp},
};

// Codes a row can name lie below this; the lookup is one index into a table
// made once from the rows (each paint looks up every code for every layer).
constexpr int kCodeLimit = 10000;

// The index is a static of the instantiation, so it is shared by calls with the same Row and N.
// The two tables here differ in row type and thus have one each; a second table of the same type
// and length would be looked up in the first one's index.
template <class Row, size_t N>
const Row* FindRow(const Row (&rows)[N], int code) {
  // Row i is stored as i + 1 in one byte, with 0 for no row, so the number of rows must stay below
  // 255.
  static_assert(N < 255);
  // The first lookup builds it, and other threads wait for that to end; afterwards it is only
  // read.
  static const std::array<uint8_t, kCodeLimit> index = [&rows] {
    std::array<uint8_t, kCodeLimit> made{};
    for (size_t i = N; i-- > 0;)  // the first row naming a code wins
      for (int c = draw_code::Value(rows[i].first); c <= draw_code::Value(rows[i].last) && c < kCodeLimit; ++c)
        made[static_cast<size_t>(c)] = static_cast<uint8_t>(i + 1);
    return made;
  }();
  // Needed before indexing: a code may come from a caller's draw order and lie outside the table.
  if (code < 0 || code >= kCodeLimit) return nullptr;
  const uint8_t at = index[static_cast<size_t>(code)];
  return at ? &rows[at - 1] : nullptr;
}
}  // namespace

const ProjectWideCodeRow* FindProjectWideCode(int code) { return FindRow(kProjectWide, code); }

const LayerCodeRow* FindLayerCode(int code) { return FindRow(kLayerCodes, code); }

bool HasLayerPass(int code) {
  // The Gcp codes are tested as they stand, before ElementCodeOf turns the rest into the codes the
  // rows name.
  if (draw_code::InRange(code, DC::kGcp, DC::kGcp2)) return true;
  return FindLayerCode(draw_code::ElementCodeOf(code)) != nullptr;
}
