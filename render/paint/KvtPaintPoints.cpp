// The nodes and points of the current layer: symbols and marks (codes 201,
// 401), circle fields (211, 411) and labels (221, 421).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "db/KvtDb.h"
#include "db/KvtDbValueRecords.h"
#include "draw/FeatureSource.h"
#include "draw/HxGdiGraphics.h"
#include "draw/StyleGdiPen.h"
#include "draw/StyleSymbolDraw.h"
#include "geom/Outcode.h"
#include "render/paint/DrawCode.h"
#include "render/paint/KvtPaintElements.h"
#include "render/paint/TextDrawCtx.h"
#include "render/paint/drawers/LabelDrawer.h"
#include "render/paint/drawers/PointDrawer.h"
#include "style/RenderParams.h"
#include "style/StyleEntryImages.h"
#include "style/VSymbol.h"



// Nodes and points share one path: taking off the kind's first code and adding 1 turns 211 here
// and 411 in DrawPoints both into 11.
void KvtPaint::DrawNodes(const BYTE* group, int other, int code) {
  const int pass = code - draw_code::Value(DrawCode::kNodes) + 1;  // 1, 11 or 21 as for points
  if (m_session.Source().Any(KIND_NODE)) DrawPointKind(KIND_NODE, group, other, pass);
}

void KvtPaint::DrawPoints(const BYTE* group, int other, int code) {
  const int pass = code - draw_code::Value(DrawCode::kPoints) + 1;  // 1 symbols, 11 circle fields, 21 labels
  if (m_session.Source().Any(KIND_PNT)) DrawPointKind(KIND_PNT, group, other, pass);
}

// Any pass other than these three draws nothing. In pass 1 the marks come after the symbols and so
// lie over them.
void KvtPaint::DrawPointKind(int kind, const BYTE* group, int other, int pass) {
  PaintKindSetup k;
  if (!group || !k.Load(*this, kind, other)) return;
  if (pass == 1) {
    DrawPointSymbols(k, group);
    DrawPointMarks(k, group);
  } else if (pass == 11) {
    DrawPointCircles(k);
  } else if (pass == 21) {
    LabelDrawer(DrawContext(k.disp)).DrawPointLabels(k);
  }
}

void KvtPaint::DrawRotatedRect(const BYTE* /*group*/, int /*other*/, int /*code*/) {}

// Negative when the rows have no symbol key to read, which also covers missing parameters or a
// missing table.
int PaintSymbolKeyField(const PaintKindSetup& k) { return k.rp && k.table ? k.fields[kRenderKeyField] : -1; }

// Reads the key from the row and leaves the rest to the overload below; a row that has no key is
// answered there with 1 and an empty style.
int PaintPointSymbolStyle(const PaintView& view, const PaintKindSetup& k, int id, PaintPointStyle& out) {
  FeatureStyleKey style;
  const int keyField = PaintSymbolKeyField(k);
  if (keyField >= 0) style.given = PaintRowRenderKey(k.table, keyField, id, &style.key) != 0;
  return PaintPointSymbolStyle(view, k, style, id, out);
}

// 0 means that the pattern is hidden at this scale. 1 says only that it is not hidden: out is
// cleared first and may come back without a pattern, so out.kind and out.librarySymbol have to be
// looked at too.
int PaintPointSymbolStyle(const PaintView& view, const PaintKindSetup& k, const FeatureStyleKey& style, int id,
                          PaintPointStyle& out) {
  out = PaintPointStyle();
  if (!k.rp || !k.table || !style.given) return 1;
  const _PNTPAT* pat = PaintFindKeyPntPat(view, style.key, k.rp);
  if (!pat) return 1;
  const int kind = PntPatImageKind(pat);
  // The answer packs a kind and a library flag; a pattern with neither counts as no pattern.
  out.kind = kind & kStyleImageKindMask;
  out.librarySymbol = (kind & kStyleImageExtended) != 0;
  if (out.kind == kStyleImageNone && !out.librarySymbol) return 1;
  if (!view.IsScaleVisible(&pat->ScaleDispControl)) return 0;
  out.pat = *pat;
  out.key = style.key;
  if (k.fields[kRenderSizeField] >= 0) out.size = k.table->GetDouble(k.fields[kRenderSizeField], id);
  if (k.fields[kRenderRotationField] >= 0) out.rotation = k.table->GetDouble(k.fields[kRenderRotationField], id);
  if (k.fields[kRenderColorField] >= 0) out.colour = k.table->GetColor(k.fields[kRenderColorField], id);
  if (k.fields[kRenderTextSizeField] >= 0) {
    KvtDbField* field = nullptr;
    const void* raw = k.table->GetRawValue(k.fields[kRenderTextSizeField], id, 1, &field);
    // Read after the size field, so a size record in the row overrides it, and it alone sets a
    // separate height; records of another type change nothing.
    if (raw && RecGet<int32_t>(raw, 0) == kTextSizeSize) {
      const KvtTextSizeRecord r = ValueRecordAt<KvtTextSizeRecord>(raw);
      out.size = r.W, out.sizeY = r.H;
    }
  }
  return 1;
}

void KvtPaint::DrawPointSymbols(const PaintKindSetup& k, const BYTE* group) {
  PointDrawer(DrawContext(k.disp), k).DrawSymbols(group);
}

void KvtPaint::DrawPointMarks(const PaintKindSetup& k, const BYTE* group) {
  PointDrawer(DrawContext(k.disp), k).DrawMarks(group);
}

void KvtPaint::DrawPointCircles(const PaintKindSetup& k) {
  _FIELDROLES roles;
  GetFieldRoles(m_session.Layer(), k.kind, roles, nullptr, 0, k.bk);
  // Only the first circle role is tested: without it no circles are drawn.
  if (roles.iCircle[0] < 0) return;
  PointDrawer(DrawContext(k.disp), k).DrawCircles(roles);
}
