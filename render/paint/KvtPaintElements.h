// Steps the element drawers of the painter share: the set-up of one element
// kind of the current layer and the box tests against the clip boxes.
#pragma once

#include <utility>
#include <vector>

#include "project/LayerFeatureSource.h"
#include "project/PolygonTreeOrder.h"
#include "render/paint/KvtPaint.h"
#include "style/StyleRecords.h"
#include "util/HxRect.h"

class KvtDb;
class KvtLayer;
class RenderParams;

// The layer's display record, render parameters, attribute table and render
// fields of one element kind, taken once before its elements.
struct PaintKindSetup {
  int kind = 0;
  int bk = 0;
  KvtLayer* layer = nullptr;
  const LayerFeatureSource* source = nullptr;  // what the elements are read through
  const LayerDisp* disp = nullptr;
  RenderParams* rp = nullptr;
  KvtDb* table = nullptr;
  std::vector<BYTE> flags;
  int fields[6] = {-1, -1, -1, -1, -1, -1};
  // 0 without a current layer or display record.
  int Load(KvtPaint& painter, int elementKind, int background);
  // The map scale ratio of sizes: reference scale / view scale (1 with
  // SizeFix or without a view scale).
  double SizeRatio(const KvtPaint& painter) const;
  double SizeRatio(const PaintView& view) const;
};

// The highest ID of a kind the element passes walk (arcs, nodes, points; 0 for others).
int PaintElementCount(const LayerFeatureSource& source, int kind);
// The walk of the node and point passes: the nodes or points of the kind
// (no other kind) whose positions lie in `box` (FeatureBoxEverywhere: all),
// live and not hidden, in ID order, each with its position, flag bits and
// (a node) the number of its arcs.
struct PaintPoint {
  int id = 0;
  _FPOINT pos;
  uint32_t flags = 0;
  int arcs = 0;
  const FeatureView* feature = nullptr;  // the cursor's feature (with labelRows, its row for its labels)
};
class PaintPointWalk {
public:
  // With `labelRows` each point comes with its row for its labels; with a
  // key field (0 up) with the style key of that field.
  PaintPointWalk(const LayerFeatureSource& source, int kind, const _FRECT& box, bool labelRows = false,
                 int keyField = -1);
  // The next point; null past the last.
  const PaintPoint* Next();
  // How many points Next has given (the cancel polls count by it).
  int Visited() const { return m_visited; }

private:
  int m_kind;
  FeatureCursor m_cursor;
  PaintPoint m_point;
  int m_visited = 0;
};

// With MultiArcId on: true when an arc of another layer with the same
// vertices (either direction) has already been drawn (`use` kDrawn) or
// labelled (kLabelled) in this paint; otherwise the current layer's arc `id`
// is remembered for `use` and the answer is false. Always false with the
// setting off.
bool PaintSkipSharedArc(const PaintDrawContext& ctx, int id, const FeatureArc& arc, PaintSharedArcs::Use use);

// The style of one node or point symbol: the pattern entry (a copy), its
// image kind (0 none, 1 bitmap, 2 vector), rotation (degrees), size and
// colour from the attribute fields (0 and -1 for none).
struct PaintPointStyle {
  _PNTPAT pat;
  int kind = 0;
  int key = 0;
  double rotation = 0;
  double size = 0, sizeY = 0;  // mm
  COLORREF colour = 0xFFFFFFFF;
  bool librarySymbol = false;  // the pattern names a symbol of the line-symbol library (ExPat)
};

// The style of one node or point symbol of the kind set up, with the view's
// scale range: 0 when the element is skipped (its pattern is out of range).
// The pattern is the one of the element's style key (a query's with
// PaintSymbolKeyField); the size, turn and colour fields are read by row.
int PaintPointSymbolStyle(const PaintView& view, const PaintKindSetup& k, const FeatureStyleKey& style, int id,
                          PaintPointStyle& out);
// As above, the style key read from the element's row.
int PaintPointSymbolStyle(const PaintView& view, const PaintKindSetup& k, int id, PaintPointStyle& out);
// The key field whose style key chooses the kind's symbols: -1 when none
// is chosen (no render parameters, table or key field).
int PaintSymbolKeyField(const PaintKindSetup& k);
