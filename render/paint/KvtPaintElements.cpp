// The element drawers' shared set-up and tests.
#include "render/paint/KvtPaintElements.h"

#include <algorithm>

#include "draw/FeatureSource.h"
#include "render/paint/TextDrawCtx.h"

// On a 0 return the members not yet reached keep their earlier values, so the set-up must not be
// used then. rp and table are not tested here and may need a test by the user.
int PaintKindSetup::Load(KvtPaint& painter, int elementKind, int background) {
  kind = elementKind;
  bk = background ? 1 : 0;
  layer = painter.Session().Layer();
  source = &painter.Session().Source();
  if (!layer) return 0;
  disp = painter.GetLayerDisp(layer, kind, bk);
  if (!disp) return 0;
  rp = painter.GetLayerRenderParams(layer, kind);
  table = source->Table(kind);
  flags.clear();
  painter.GetFieldRenderFlags(layer, kind, flags);
  FindRenderFields(source->LabelRow(kind, 0), flags, fields);
  return 1;
}

double PaintKindSetup::SizeRatio(const KvtPaint& painter) const { return SizeRatio(painter.View()); }

double PaintKindSetup::SizeRatio(const PaintView& view) const {
  if ((disp && disp->SizeFix) || view.ScaleDenomi() <= 0 || view.LayerScaleDenomi() <= 0) return 1.0;
  // A reference scale of 5000 viewed at 10000 gives 0.5, so sizes halve as the map shrinks.
  return view.LayerScaleDenomi() / view.ScaleDenomi();
}

int PaintElementCount(const LayerFeatureSource& source, int kind) {
  return kind == KIND_ARC || kind == KIND_NODE || kind == KIND_PNT ? source.StoredCount(kind) : 0;
}

// The fields of the point walk: the positions, and the style keys of a key field (0 up).
static unsigned PointWalkFields(int keyField) { return kFeatureGeometry | FeatureStyleKeyField(keyField); }

// A kind other than node or point gets an empty cursor, so the walk ends at the first Next instead
// of failing.
PaintPointWalk::PaintPointWalk(const LayerFeatureSource& source, int kind, const _FRECT& box, bool labelRows,
                               int keyField)
    : m_kind(kind),
      m_cursor(kind != KIND_NODE && kind != KIND_PNT
                   ? FeatureCursor()
                   : source.Features(kind, box, PointWalkFields(keyField) | (labelRows ? kFeatureLabelText : 0u))) {}

const PaintPoint* PaintPointWalk::Next() {
  const FeatureView* f = m_cursor.Next();
  if (!f) return nullptr;
  ++m_visited;
  // The result points into the walk itself and is overwritten by the following Next; copy what
  // must last longer.
  m_point = PaintPoint{f->id, f->points[0], f->flags, m_kind == KIND_NODE ? f->arcCount : 0, f};
  return &m_point;
}

bool PaintSkipSharedArc(const PaintDrawContext& ctx, int id, const FeatureArc& arc, PaintSharedArcs::Use use) {
  if (!ctx.settings.m_bMultiArcId || !ctx.session.Layer()) return false;
  // The test comes before remembering: an arc already taken by another layer is skipped and not
  // recorded for this one.
  if (ctx.session.SharedArcs().IsTakenByOther(ctx.session.Layer(), arc, use)) return true;
  ctx.session.SharedArcs().Remember(ctx.session.Layer(), id, arc, use);
  return false;
}

