// The pens of an arc: selection and marking pens, the pens of its render key
// stacked in their order, widths and colours from attribute fields, the
// background colour; and how one pen entry is laid along the arc's device
// points.
#include "render/paint/drawers/ArcPens.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "db/KvtDbColorSyntax.h"
#include "draw/FeatureSource.h"
#include "draw/HxGdiGraphics.h"
#include "draw/PaintCanvas.h"
#include "draw/HxGdiObjects.h"
#include "draw/StyleAurora.h"
#include "draw/StyleGdiPen.h"
#include "draw/StyleLineDraw.h"
#include "draw/StylePatternLine.h"
#include "draw/StylePenStroke.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/TextDrawCtx.h"
#include "style/RenderParams.h"
#include "style/VSymbol.h"

namespace {
constexpr uint32_t kFlagSelected = 0x1;
constexpr uint32_t kFlagPen102 = 0x4;
constexpr uint32_t kFlagMarked = 0x20000;
constexpr uint32_t kFlagBkColour = 0x10000000;
constexpr int kStyleMask = 0xF;
constexpr int kStyleAurora = 6;

// An entry over the whole integer range matches any key; SelectArcPens drops it where a more
// specific entry was found.
bool IsCatchAll(const _ARCPEN* p) { return p->Range0 == INT32_MIN && p->Range1 == INT32_MAX; }

// The header of the pen's vector pattern; false without a whole one.
bool PatternHeader(const _ARCPEN& pen, _VSYMBOL& out) {
  // The size is checked before the copy, so a pattern shorter than its header counts as none.
  if (!ArcPenHasVectorPattern(&pen) || pen.VSymbol.Size() < sizeof out) return false;
  std::memcpy(&out, pen.VSymbol.Data(), sizeof out);
  return true;
}
}  // namespace

int ArcPenDrawer::StyleKeyField(const TextDrawCtx& ctx) {
  // These are the cases in which SelectArcPens takes the default rule without looking at a key, so
  // the two must agree.
  return ctx.bBkColor || !ctx.pRenderParams || !ctx.hasTable ? -1 : ctx.iKey;
}

int ArcPenDrawer::SelectArcPens(_ARCPEN* pens, const TextDrawCtx& ctx, int* cmyk, bool patternWidth) const {
  FeatureStyleKey style;
  const int keyField = StyleKeyField(ctx);
  FeatureFieldValue key;
  // A row without a key leaves style.given false, which leads to the default pen and not to key 0.
  if (keyField >= 0 && ctx.row.Value(keyField, FeatureFieldForm::kRenderKey, key))
    style.given = true, style.key = static_cast<int>(key.integer);
  return SelectArcPens(pens, ctx, style, cmyk, patternWidth);
}

int ArcPenDrawer::SelectArcPens(_ARCPEN* pens, const TextDrawCtx& ctx, const FeatureStyleKey& style, int* cmyk,
                                bool patternWidth) const {
  const uint32_t f = ctx.nFlags;
  const bool selected = (f & (kFlagSelected | kFlagMarked)) != 0;
  // The selection pen and the background brush, looked up only for the
  // arcs that take them (most take neither).
  const _ARCPEN* pen101Found = nullptr;
  bool pen101Sought = false;
  auto pen101 = [&]() {
    // The separate flag also remembers a search that found nothing, so the lookup runs at most
    // once per arc.
    if (!pen101Sought && m_ctx.session.ProjectRenderParams())
      pen101Found = RenderParams::FindArcPen(m_ctx.session.ProjectRenderParams(), 101, 1);
    pen101Sought = true;
    return pen101Found;
  };
  // Without brush 200 the pen keeps its own colour, and without pen 101 its own width.
  auto toBackground = [&](_ARCPEN& p, bool width101) {
    if (const _POLBRUSH* brush200 = PaintFindPolBrush(m_ctx, 200)) p.Color = brush200->Color;
    if (width101 && pen101()) p.Width = pen101()->Width;
  };
  // Falls from the key to the fallback key, and then to the context's own pen, so pens[0] is
  // filled in any case.
  auto single = [&](int key, int fallback) {
    const _ARCPEN* e = m_ctx.session.ProjectRenderParams() ? RenderParams::FindArcPen(m_ctx.session.ProjectRenderParams(), key, 1) : nullptr;
    if (!e && fallback && m_ctx.session.ProjectRenderParams()) e = RenderParams::FindArcPen(m_ctx.session.ProjectRenderParams(), fallback, 1);
    pens[0] = e ? *e : ctx.pen;
    if (f & kFlagBkColour) toBackground(pens[0], false);
    return 1;
  };
  // The order is the precedence: pen 102 outside the background pass, then marked arcs, then
  // selected ones. bNoMark holds back the selection pen here but not the marking pen.
  if ((f & kFlagPen102) && !ctx.bBk) return single(102, 0);
  if ((f & kFlagMarked) || (selected && !ctx.bNoMark)) return ctx.bBk ? single(103, 101) : single(101, 0);

  auto defaultRule = [&]() {
    pens[0] = ctx.pen;
    // An arc still counted as selected at this point is one under bNoMark, since the returns above
    // have taken the others.
    if (f & kFlagBkColour) toBackground(pens[0], selected);
    else if (!ctx.bBk && selected && pen101()) pens[0] = *pen101();
    return 1;
  };
  if (ctx.bBkColor || !ctx.pRenderParams || !style.given) return defaultRule();
  const int key = style.key;
  _ARCPEN* found[kMaxPens];
  // The entries found belong to the render parameters and are copied before they are changed. The
  // limit kMaxPens is also the least size of the caller's pens array.
  const int n = RenderParams::FindArcPens(ctx.pRenderParams, key, found, kMaxPens);
  if (n <= 0) return defaultRule();
  // Entry and its place in the list, which runs from the entry stored last.
  std::vector<std::pair<const _ARCPEN*, int>> kept;
  for (int i = 0; i < n; ++i)
    if (m_ctx.view.IsScaleVisible(&found[i]->ScaleDispControl)) kept.emplace_back(found[i], i);
  // A catch-all gives way to other matches even when those are out of scale. If the list then runs
  // empty, the first entry found is used, and the caller's scale test decides on it. Going
  // backwards keeps the remaining indices right after an erase.
  if (kept.size() > 1 || (n > 1 && !kept.empty()))
    for (size_t i = kept.size(); i-- > 0;)
      if (IsCatchAll(kept[i].first)) kept.erase(kept.begin() + static_cast<long>(i));
  if (kept.size() > 1) {
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
      // By sort byte; of equal bytes the entry stored later first.
      if (a.first->OverlayOrder != b.first->OverlayOrder) return a.first->OverlayOrder < b.first->OverlayOrder;
      return a.second < b.second;
    });
    // Of the entries with order 0 only the first survives, as index 0 is spared: orders 0, 0, 1, 3
    // become 0, 1, 3.
    for (size_t i = kept.size() - 1; i >= 1; --i)
      if (kept[i].first->OverlayOrder == 0) kept.erase(kept.begin() + static_cast<long>(i));
  }
  if (kept.empty()) kept.emplace_back(found[0], 0);
  int count = 0;
  for (const auto& k : kept) {
    _ARCPEN& p = pens[count];
    p = *k.first;
    p.Range0 = p.Range1 = 0;
    FeatureFieldValue value;
    // A width field sets the width of each pen in the stack, while the colour field below reaches
    // only the first pen.
    if (ctx.iWidth >= 0 && ctx.row.Value(ctx.iWidth, FeatureFieldForm::kGivenNumber, value))
      p.Width = static_cast<float>(value.number);
    if (count == 0 && ctx.iColor >= 0 && ctx.row.Value(ctx.iColor, FeatureFieldForm::kStored, value)) {
      if (value.stored) {
        uint32_t v;
        std::memcpy(&v, value.stored, sizeof v);
        if (value.cmyk) {
          p.Color = CmykToRgb(v);
          p.Reserved[0] = 1;  // the colour came from a CMYK value
          if (cmyk) cmyk[0] = static_cast<int>(v);
        } else {
          p.Color = v & 0xFFFFFF;
        }
      }
    }
    ++count;
    // With the background flag the loop ends in its first turn: one pen in one colour stands for
    // the whole stack.
    if (f & kFlagBkColour) {
      toBackground(pens[0], selected);
      _VSYMBOL head;
      // The width comes from the pattern's height times its factor: a height of 4 and a factor of
      // 0.5 give 2. A factor that isn't positive counts as 1.
      if (patternWidth && !selected && !pens[0].WidthCtrl && PatternHeader(pens[0], head))
        pens[0].Width = static_cast<float>(std::fabs(head.Rect.y2 - head.Rect.y1) *
                                           (pens[0].Factor > 0 ? pens[0].Factor : 1.0));
      return 1;
    }
  }
  return count;
}

int ArcPenDrawer::ArcPenPass(const _ARCPEN& pen, double ratio, int dpi) {
  _VSYMBOL head;
  if (PatternHeader(pen, head)) {
    // The pattern is used only if it measures 3 pixels or more both ways. A 2 by 1 mm pattern at
    // 96 dpi is 7.56 by 3.78 and passes; at ratio 0.5 without FixSize it is 1.89 high, and the
    // tests below choose a plainer stroke.
    const double factor = (pen.Factor > 0 ? pen.Factor : 1.0) * (pen.FixSize ? 1.0 : ratio);
    const double w = std::fabs(head.Rect.x2 - head.Rect.x1), h = std::fabs(head.Rect.y2 - head.Rect.y1);
    double across = factor;
    // With WidthCtrl the pattern is stretched across the line until its height equals the pen's
    // width; its length keeps the factor.
    if (pen.WidthCtrl && h > 0) across = pen.Width / h;
    const double mm = dpi / 25.4;
    if (w * factor * mm >= 3 && h * across * mm >= 3) return kPassPattern;
  }
  if ((pen.Style & kStyleMask) == kStyleAurora) return kPassAurora;
  if (pen.DashByWidth & 2) return kPassUserStyle;
  if (pen.LineOffsetMode & 0xC) return kPassSides;
  if (pen.LineOffsetMode & 0x3) return kPassOffset;
  return kPassPen;
}

void ArcPenDrawer::DrawArcPenLine(const _ARCPEN& pen, const POINT* pts, int n, double ratio) const {
  if (n < 2 || !m_ctx.canvas.HasDevice()) return;
  const bool smooth = HxGdiGraphics::IsLineDraw() && m_ctx.canvas.IsAntiAliased();
  PaintCanvas& canvas = smooth ? m_ctx.canvas : m_ctx.canvas.Aliased();
  // Polylines go through the drawing object while this pen's line is drawn,
  // and through the device context again after it, whatever drew it.
  struct GdipLinesWhileDrawing {
    // A destructor does the reset because the switch below returns from several places.
    PaintSession& session;
    ~GdipLinesWhileDrawing() { session.SetGdipLines(0); }
  } scope{m_ctx.session};
  m_ctx.session.SetGdipLines(smooth ? 1 : 0);
  const double mm = m_ctx.view.Dpi() / 25.4;
  switch (ArcPenPass(pen, ratio, m_ctx.view.Dpi())) {
    case kPassPattern: {
      _VSYMBOL head;
      // The result needs no test: ArcPenPass chose this case only after reading the same header.
      PatternHeader(pen, head);
      const double along = (pen.Factor > 0 ? pen.Factor : 1.0) * (pen.FixSize ? 1.0 : ratio);
      const double h = std::fabs(head.Rect.y2 - head.Rect.y1);
      const double across = (pen.WidthCtrl && h > 0) ? pen.Width / h : along;
      // The phase starts at 0 in each call, so the pattern begins anew on every run of points.
      double phase = 0;
      DrawPatternLine(canvas, pen.VSymbol, pts, n, along, across, m_ctx.view.Dpi(), &phase, pen.VpatFlags);
      return;
    }
    case kPassAurora:
      DrawAuroraLine(canvas, &pen, pts, n, std::max(1, HxRound(pen.Width * mm)));
      return;
    case kPassUserStyle: DrawUserStyleLine(canvas, &pen, pts, n, m_ctx.view.Dpi()); return;
    case kPassSides:
    case kPassOffset: {
      const bool sides = (pen.LineOffsetMode & 0xC) != 0;
      // For side lines the offset runs to the stroke's centre: AuxValue 2 and width 0.5 give 1.25
      // mm, at 96 dpi 4.72 and so 5 pixels. Otherwise the line moves by half its width, with bit 0
      // choosing the positive direction.
      const int offset = sides ? HxRound((pen.AuxValue / 2 + pen.Width / 2) * mm)
                               : ((pen.LineOffsetMode & 1) ? 1 : -1) * HxRound(pen.Width / 2 * mm);
      // Bits 2 and 3 of the mode become 1 and 2 here, so both sides together give 3.
      const int sideBits = (pen.LineOffsetMode >> 2) & 3;
      canvas.StrokeOffsetPolyline(ArcPenStroke(pen, m_ctx.view.Dpi(), CanvasStroke::kWithLineSwitch, pen.Alpha > 0), pts,
                                  n, offset, sides ? sideBits : 0);
      return;
    }
    default: DrawPenPolyline(canvas, &pen, pts, n, m_ctx.view.Dpi()); return;
  }
}
