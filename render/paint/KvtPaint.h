// KvtPaint: the raster map painter. One painter draws one picture of one
// project onto one canvas: constructed (settings read once),
// attached, handed what the picture shows, painted, deleted.
//
// A paint never writes the project it draws: the display mode, the view
// scale and rotation and every per-layer override live in the painter.
// Its state is two values it hands out, the view (PaintView: what the
// picture shows and how the map reaches the device) and the session
// (PaintSession: everything else a paint reads and writes), beside the
// canvas its caller attached it to (PaintCanvasStack), the only road to the
// picture's pixels. Element kinds are drawn by drawers (drawers/) on a draw
// context made from them.
// Furniture, tiles, overlays and the other operations of later libraries
// are drawers those libraries register by name (PaintDrawers), looked up
// by draw code (DrawCodeTable).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "draw/FeatureSource.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/win/WinTypes.h"
#include "project/ops/PaintViewOnThread.h"
#include "render/paint/PaintCanvasStack.h"
#include "render/paint/PaintDispMode.h"
#include "render/paint/KvtPaintServices.h"
#include "render/paint/KvtPaintSettings.h"
#include "render/paint/PaintDrawers.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintSlots.h"
#include "render/paint/PaintView.h"
#include "render/paint/drawers/ArcPens.h"
#include "render/paint/drawers/CurvedText.h"
#include "render/paint/drawers/ImageDrawer.h"
#include "render/paint/drawers/MetafileDrawer.h"
#include "util/HxRecords.h"

class CoordInfo;
class FeatureChart;
class HxGdiGraphics;
class KvtBase;
class KvtDb;
class KvtImage;
class KvtLayer;
class KvtMgr;
class KvtQShape;
class TextPainter;
class RenderParams;
class StyleBlock;
struct ScaleDispControl;
struct _ARCPEN;
struct _POLBRUSH;
struct _PNTPAT;
struct _FIELDROLES;
struct PaintLabelArgs;
struct PaintSymbolText;
struct TextDrawCtx;
struct PaintKindSetup;

// One layer of a paint's layer list: show -1 drawn, 0 not drawn, >0 drawn.
struct _PAINTLAYER {
  KvtLayer* layer = nullptr;
  int show = 0;
};

// A label position offered to PickLabelCandidate (64 bytes; the rest is the caller's).
struct PaintLabelCandidate {
  int32_t preferred = 0;
  int32_t reserved = 0;
  double x = 0.0;
  double y = 0.0;
  uint8_t other[40] = {};
};
static_assert(sizeof(PaintLabelCandidate) == 64);

class KvtPaint : public KvtPaintSettings, public PaintDrawHost {
public:
  static constexpr int kBufPoints = 8192;
  static constexpr int kBufParts = 1000;
  static constexpr int kDefaultDrawOrderCount = 84;
  static const uint16_t kDefaultDrawOrder[kDefaultDrawOrderCount];

  KvtPaint();
  virtual ~KvtPaint();
  KvtPaint(const KvtPaint&) = delete;
  KvtPaint& operator=(const KvtPaint&) = delete;

  // ---- virtual operations, in slot order -------------------------------------------
  int IsCancelled() override;
  // The draw order, then the drawer of PaintOp::kPageMarks. The argument is
  // taken and ignored (callers pass 1).
  virtual int Paint(int unused = 0);
  virtual void PaintWaiOnly();
  virtual void DrawCredit(const _FRECT* rect);
  virtual void DrawArcs(const BYTE* group, int other, int code);
  virtual void DrawNodes(const BYTE* group, int other, int code);
  virtual void DrawPoints(const BYTE* group, int other, int code);
  virtual void DrawRotatedRect(const BYTE* group, int other, int code);
  virtual void DrawPolygons(const BYTE* group, int other, int code, PaintSlot* slot);
  virtual void DrawArcCharts(const BYTE* group, int other);
  virtual void DrawNodeCharts(const BYTE* group, int other);
  virtual void DrawPointCharts(const BYTE* group, int other);
  virtual void DrawPolygonCharts(const BYTE* group, int other);
  // TextPainter::DrawAlignedTexts on the painter's canvas, then TextPainter::Reset when asked.
  virtual void DrawAlignedTexts(int reset);

  // ---- drawers of other libraries ------------------------------------------------------
  // Grid, tiles, pictures, furniture, highlights, wide-area slots, circle
  // fields and the element-kind brackets are drawn by the drawers registered
  // in this painter's table (copied from the start-up defaults when the
  // painter is made); an empty entry draws nothing.
  PaintDrawers& Drawers() { return m_drawers; }
  const PaintDrawers& Drawers() const { return m_drawers; }
  // The arguments every drawer gets: this painter, its canvas and view, the current draw code.
  PaintDrawArgs MakeDrawArgs();
  // Runs an operation's drawer with MakeDrawArgs, `arg` and `other`; 0 when its entry is empty.
  int RunDrawer(PaintOp op, int arg = 0, int other = 0);

  // ---- set-up ---------------------------------------------------------------------------
  // Binds the painter to the canvas of its picture (its caller's, which
  // outlives the paint) and to the project; 1 when the canvas has a device
  // context and a project is given, else 0.
  int Attach(PaintCanvas& canvas, KvtMgr* project, const HxRotRect* view, const _FRECT* viewRect,
             const _FRECT* clipRect, double rotation, int dpi, double scaleDenomi);
  void SetQShapes(KvtQShape* shapes, RenderParams* shapesRp, KvtQShape* localShapes, RenderParams* localRp,
                  int skipMask);
  // SetQShapes with the editing shapes kept for the editing-shape drawing.
  void SetView(KvtQShape* shapes, void* editShapes, KvtQShape* localShapes, RenderParams* localRp, int flags);
  void SetDispMode(KvtBase* dispMode);
  void SetDispMode(const PaintDispMode* dispMode);
  void SetLayerShowMap(const std::map<int, int>& map);
  void SetLayerShowIdMap(const std::map<unsigned, int>& map);
  void SetItemMarkMap(const std::map<int, int>& map);
  void SetHiliteLine(std::vector<_FPOINT>* line) { m_session.SetHiliteLine(line); }
  void SetHiliteArea(std::vector<_FPOINT>* area) { m_session.SetHiliteArea(area), m_session.SetHiliteMode(1); }
  void SetHiliteRect(const _FRECT* rect);
  void SetFlagMarks(const std::vector<_FLAGMARK>* marks);
  void AddOverlayImage(KvtImage* image);
  void AddScreenOverlays(const std::vector<PaintScreenOverlay*>& overlays);
  void SetTextClipRect(const RECT& rect) { m_session.SetTextClip(rect); }
  void RotateBy(double angle);
  void SetPrinting(int printing);
  void SetNoFastPaint(int noFast);
  void UpdateFastMode();
  // Draws through GDI alone (the current canvas's aliased one) until PopGraphics.
  void PushGraphics() { m_canvas.Push(Canvas().Aliased()); }
  void PopGraphics() { m_canvas.Pop(); }
  // Draws through another canvas (it outlives its time) until PopCanvas.
  void PushCanvas(PaintCanvas& canvas) { m_canvas.Push(canvas); }
  void PopCanvas() { m_canvas.Pop(); }
  // No print-preview device context exists here: always 0.
  int AttachGraphics();
  int ApplyClip(int force);
  int ApplyClipQuad(const _FPOINT corners[4], int force);
  int ClipToCorners(const _FPOINT corners[4], int force) { return ApplyClipQuad(corners, force); }
  int MarkScaleEntries(int kind, int id, int a, int b);
  int SortDrawOrder(std::vector<int>& codes) const;
  static void SetDefaultDrawOrder(std::vector<_KvtPaintDrawOrder>& order);
  // Completes a draw order to the 84 default codes (see the .cpp).
  static void CompleteDrawOrder(std::vector<_KvtPaintDrawOrder>& order);
  // The same against another default order: an empty order becomes the
  // `count` defaults; one shorter than `completeCount` gets the first
  // `completeCount` defaults it lacks inserted at their default places.
  static void CompleteDrawOrder(std::vector<_KvtPaintDrawOrder>& order, const uint16_t* defaults, int count,
                                int completeCount);
  void SetNoBackground(int value) { m_session.SetNoBackground(value); }
  void SetNested(int value) { m_session.SetNested(value); }
  void SetRefScale(double scale) { m_view.SetRefScale(scale); }
  void SetMapRotation(double degrees) { m_view.SetMapRotation(degrees); }
  void SetWaiLevelFlags(const std::map<int, int>& map) { m_session.WaiLevelShow() = map; }
  void SetWaiLevelShowMap(const std::map<int, int>& map) { m_session.WaiLevelShow() = map; }

  // ---- colour filter ---------------------------------------------------------------------
  int FilterColor(COLORREF* color) const { return m_session.FilterColor(color); }
  int FilterWidth(float* width) const { return m_session.FilterWidth(width); }
  int FilterHatch(int* hatch) const { return m_session.FilterHatch(hatch); }
  int FilterPattern(BYTE* pattern) const { return m_session.FilterPattern(pattern); }
  int FilterFont(const BYTE* in, BYTE* out) const { return m_session.FilterFont(in, out); }
  int FilterTextAttr(const BYTE* in, BYTE* out) const { return m_session.FilterTextAttr(in, out); }
  int SubstituteFontFace(const BYTE* in, BYTE* out) const { return FilterTextAttr(in, out); }
  int SubstituteTextSize(const BYTE* in, BYTE* out) const { return FilterFont(in, out); }
  int GetLabelValueAt() const { return 1; }
  int GetLabelValue() const { return 1; }

  // ---- view transform and clipping --------------------------------------------------------
  void UpdateTransform();
  int ViewToMap(const _FPOINT& device, _FPOINT& world) const { return m_view.ViewToMap(device, world); }
  int MapToViewF(const _FPOINT& world, _FPOINT& device) const { return m_view.MapToViewF(world, device); }
  int MapToView(const _FPOINT& world, int* x, int* y) const { return m_view.MapToView(world, x, y); }
  double ViewLenToMap(double len, int alongX) const { return m_view.ViewLenToMap(len, alongX); }
  double MapLenToView(double len, int alongX) const { return m_view.MapLenToView(len, alongX); }
  int SymbolScaleFactor(double mm) const {
    return m_view.SymbolScaleFactor(mm, m_session.Source().Frame(), m_bSymFixWidth, m_fSymWidthFactor);
  }
  int IsScaleVisible(const ScaleDispControl* rec) const { return m_view.IsScaleVisible(rec); }
  void CalcClipRect(const _FRECT& device, _FRECT& world, _FPOINT* corners) const {
    m_view.CalcClipRect(device, world, corners);
  }
  int ConvertLayerCoords(const CoordInfo* frame, HxRotRect& out, _FPOINT corners[4]) const;
  // The layer frame's scale denominator, or the reference scale when one is set.
  double LayerScaleOf(const CoordInfo* frame) const;
  int GetProjectedRect(const _FPOINT q[4], const _FRECT& img, _FRECT& out, double* scale) const {
    return m_view.GetProjectedRect(q, img, out, scale);
  }
  int GetProjectedBounds(const HxRotRect& p, int flag, double angle, const _FRECT& img, _FRECT& out,
                         double* scale) const {
    return m_view.GetProjectedBounds(p, flag, angle, img, out, scale);
  }

  // ---- device polylines ------------------------------------------------------------------------
  void ClearPolyline() override { m_nPt = 0, m_nPart = 0; }
  int FlushPolyline() override;
  void MoveTo(const _FPOINT& p) { m_ptCur = p; }
  // The segment from the current point to p clipped to the view into the
  // buffer (1 when some of it is inside), p becoming the current point; the
  // same skipped when p is a short step away.
  int SegmentTo(const _FPOINT& p);
  int SegmentToIfMoved(const _FPOINT& p);
  void DrawSegment(const _FPOINT& a, const _FPOINT& b);
  void ResetPenPos() { m_ptLastPen.x = -1e30; }
  int DrawClippedSegment(const _FPOINT& a, const _FPOINT& b);
  void StartPart(const _FPOINT& p);
  void AddDevicePoint(const _FPOINT& p);
  void AddSegment(int x1, int y1, int x2, int y2) override;
  int DrawGridLine(const _FPOINT& a, const _FPOINT& b, _LPOINT* out);

  // ---- render keys, pens, brushes ----------------------------------------------------------------
  int GetRowRenderKey(KvtDb* table, int field, int row, int* key);
  _POLBRUSH* FindRowBrush(KvtDb* table, int field, int row, RenderParams* rp);
  _PNTPAT* FindRowPntPat(KvtDb* table, int field, int row, RenderParams* rp);
  _ARCPEN* FindRowPen(KvtDb* table, int field, int row, RenderParams* rp);
  _POLBRUSH* FindPolBrush(int key) const;
  _ARCPEN* FindArcPen(int key) const;
  // The pen and brush of a render key held as the canvas's device pen and
  // brush (PaintHoldPenForKey, PaintHoldBrushForKey): hold numbers.
  int HoldPenForKey(int key);
  int HoldBrushForKey(int key, int scaledHatch);
  COLORREF ResolveSymbolColor(int elementKey, COLORREF color) const;
  static int PickLabelCandidate(const PaintLabelCandidate* candidates, int count, int refuse);
  static int EdgeValueMatch(int32_t a, int32_t b);

  // ---- layer display overrides ---------------------------------------------------------------------
  const PaintLayerDispEntry* FindLayerDispMode(KvtLayer* layer) const;
  // The record to draw with; for code 801 with a WvecFontColor a painter-owned copy.
  const LayerDisp* GetLayerDisp(KvtLayer* layer, int kind, int bk);
  RenderParams* GetLayerRenderParams(KvtLayer* layer, int kind) const;
  void GetLayerImageDisp(KvtLayer* layer, BYTE* display, BYTE* level) const;
  int GetFieldRenderFlags(KvtLayer* layer, int kind, std::vector<BYTE>& flags) const;
  int GetFieldRoles(KvtLayer* layer, int kind, _FIELDROLES& roles, int* values, int capacity, int bk) const override;
  // NoTextAlign and TextInScreen of wide-area slot layers, held by the
  // painter so that the layers stay as they are; the text drawing asks the
  // Layer* operations, which fall back to the layer's own values.
  void SetSlotTextOverride(const KvtLayer* layer, int noTextAlign, int textInScreen);
  int LayerNoTextAlign(const KvtLayer* layer) const;
  int LayerTextInScreen(const KvtLayer* layer) const;
  // The layer's own render parameters of a kind (by its render name).
  RenderParams* LayerOwnRenderParams(KvtLayer* layer, int kind) const;

  // ---- layer set-up and nested projects -------------------------------------------------------------
  void BeginLayer(KvtLayer* layer);
  // One element code of the layer in hand through the per-layer table, as an
  // ordinary layer of the Background block is drawn (the wide-area slots).
  void DrawSlotLayerCode(int code, const BYTE* block, PaintSlot* slot) { DrawLayerCode(code, block, 1, slot, 0); }
  int SetLayerCoord(const CoordInfo* frame, int force, _FPOINT* out);
  MapViewTransform* GetTransform();
  void PaintManager(KvtMgr* project, int unused = 0);
  // The project's current layer (else its first), looked up without changing the project.
  static KvtLayer* BaseLayerOf(KvtMgr* project);

  // ---- dispatch and the paint loop ------------------------------------------------------------------
  void DrawOrderItem(std::vector<_PAINTLAYER>& layers, PaintSlots* layerSlots, PaintSlots* wvecSlots);
  void DrawOrderItemByLayer(std::vector<_PAINTLAYER>& layers, PaintSlots* layerSlots, PaintSlots* wvecSlots);
  static int BuildLayerList(KvtMgr* project, std::vector<_PAINTLAYER>& list, const std::map<int, int>& show);
  void DrawScreenOverlays(const _FRECT* rect);
  void DrawCreditText(const _FRECT* rect);
  // The print pipeline's keyboard pump: there is no keyboard here, so nothing.
  void PumpMessages() {}
  // Asks the paint to stop at its next poll; callable from any thread.
  void Cancel() { m_session.RequestCancel(); }

  // ---- polygon accumulator and polygon drawing (drawers/PolygonAccumulator, drawers/PolygonDrawer) -
  // The accumulator and polygon pass state (made on first use, kept for the painter's life).
  struct PolFillState* GetPolFill() { return &m_session.PolFill(); }
  void BeginPolygon();
  // Adds a map vertex; flags 2 marks it (a new ring starts there), 1
  // (closing vertices) changes nothing. Unmarked vertices nearer than half
  // the minimum step to the last one (a fifth without FastPolFill) are left out.
  void AddPolygonPoint(const _FPOINT& p, int flags = 0);
  // Fills the accumulated rings by the even-odd rule with the accumulator's
  // brush entry and outlines them with the selected pen, each ring clipped
  // to the device clip box; 1 when something was output.
  int FillPolygon();
  // The fill pass of every visible layer whose polygon fill level is `kind`, last layer first.
  void DrawPolygonLayersOfKind(int kind);
  // (The polygon label at its position: DrawPolygonLabel, with the element labels.)

  // ---- arc, node and point drawing (drawers/ArcDrawer, drawers/ArcPens, drawers/PointDrawer) -------
  // The chart of the chart passes (null: the passes walk the elements and draw nothing).
  void SetFeatureChart(FeatureChart* chart) { m_session.SetChart(chart); }
  FeatureChart* GetFeatureChart() const { return m_session.Chart(); }
  // One chart pass over the elements of a kind (KIND_ARC ... KIND_PNT).
  void DrawKindCharts(int kind, int other);
  // The pens of one arc (copies, at most kMaxArcPens, at least one); cmyk[0]
  // gets the raw value of a CMYK colour field when the array is given.
  static constexpr int kMaxArcPens = ArcPenDrawer::kMaxPens;
  int SelectArcPens(_ARCPEN* pens, const TextDrawCtx& ctx, int* cmyk) {
    return ArcPenDrawer(DrawContext()).SelectArcPens(pens, ctx, cmyk);
  }
  // How one pen entry is laid along a line (see ArcPenPass).
  using enum ArcPenPassKind;
  int ArcPenPass(const _ARCPEN& pen, double ratio) const { return ArcPenDrawer::ArcPenPass(pen, ratio, m_view.Dpi()); }
  // One pen entry along device points; ratio scales vector patterns with the map.
  void DrawArcPenLine(const _ARCPEN& pen, const POINT* points, int count, double ratio) {
    ArcPenDrawer(DrawContext()).DrawArcPenLine(pen, points, count, ratio);
  }
  // An arc's label written along its map polyline (see drawers/CurvedText.h); a forwarder.
  int DrawCurvedText(const _FPOINT* points, int count, std::u16string_view text, const LOGFONTW& lf, COLORREF color,
                     double angle, double spacing, double offset, std::u16string_view side) {
    PaintDrawContext ctx = DrawContext();
    return ::DrawCurvedText(ctx, points, count, text, lf, color, angle, spacing, offset, side);
  }
  // The device position of an element flagged selected (bit 0) or marked
  // (bit 17) that lies inside the view goes to the mark lists of its kind.
  void AddItemMark(int kind, uint32_t flags, const _FPOINT& world);
  // One circle field of an element: the drawer of PaintOp::kCircleField (the map furniture's).
  void DrawCircleField(const FeatureLabelRow& row, const _FPOINT& world, int field) override;
  // The passes of DrawNodes and DrawPoints (kind KIND_NODE or KIND_PNT).
  // pass: 1 symbols and marks, 11 circle fields, 21 labels (the code less 200 or 400).
  void DrawPointKind(int kind, const BYTE* group, int other, int pass);
  void DrawPointSymbols(const PaintKindSetup& k, const BYTE* group);
  void DrawPointMarks(const PaintKindSetup& k, const BYTE* group);
  void DrawPointCircles(const PaintKindSetup& k);

  // ---- element labels and symbol text (drawers/LabelDrawer) ---------------------------------------
  // 1 when a label of the font can be seen at the view scale.
  int IsLabelSizeVisible(const _FIELDROLES& def, int keepSize, const LOGFONTW& font) const;
  // The element's main label, then (annotations set) its annotation texts;
  // 1 when a text was drawn or kept.
  int DrawElementLabel(const PaintLabelArgs& a, int annotations);
  // One text, or a "@@set@@code@R" symbol reference; 1 drawn or kept.
  int DrawSymbolText(const std::u16string& text, const PaintSymbolText& t);
  // The label of a polygon of the layer at a map position.
  int DrawPolygonLabel(KvtLayer* layer, const FeatureView& polygon, const _FPOINT& mapPos) override;

  // ---- image and metafile drawing (drawers/ImageDrawer, drawers/MetafileDrawer) ---------------------
  void DrawImage(const BITMAPINFOHEADER* image, const _FPOINT quad[4], uint32_t imageColor,
                 const struct Block180Record* colorBlock, int transparency, COLORREF transparentColor, int alphaMode,
                 int alpha, int flags) {
    ImageDrawer(DrawContext()).DrawImage(image, quad, imageColor, colorBlock, transparency, transparentColor,
                                         alphaMode, alpha, flags);
  }
  void DrawImageXform(const BITMAPINFOHEADER* image, const HxRotRect& rect, uint32_t imageColor,
                      const struct Block180Record* colorBlock, int transparency, COLORREF transparentColor, int alphaMode,
                      int alpha, int suspendRotation, double angle, int flags) {
    ImageDrawer(DrawContext()).DrawImageXform(image, rect, imageColor, colorBlock, transparency, transparentColor,
                                              alphaMode, alpha, suspendRotation, angle, flags);
  }
  void DrawMetafile(class WinEnhMetaFile* metafile, const HxRotRect& rect, int suspendRotation, double angle,
                    int flags) {
    MetafileDrawer(DrawContext()).DrawMetafile(metafile, rect, suspendRotation, angle, flags);
  }
  using ImageArgs = PaintImageArgs;
  int DrawImageEngine(const ImageArgs& args, const class HxAffine& map, int snapUnitMagnification, int resetGdipClip) {
    return ImageDrawer(DrawContext()).DrawImageEngine(args, map, snapUnitMagnification, resetGdipClip);
  }
  void DrawImageFrame(const _FPOINT quad[4]) { ImageDrawer(DrawContext()).DrawImageFrame(quad); }

  // ---- read access for the drawing libraries and tests --------------------------------------------
  // The canvas drawn through now: the attached one or the one pushed on it.
  PaintCanvas& Canvas() const { return m_canvas.Current(); }
  TextPainter* GetTextPainter() const { return m_session.GetTextPainter(); }
  KvtMgr* GetMgr() const { return m_session.Mgr(); }
  KvtLayer* GetLayer() const { return m_session.Layer(); }
  const PaintDispMode* GetDispMode() const { return m_session.DispMode(); }
  int GetDrawCode() const { return m_session.DrawCode(); }
  int GetDrawCodeSub() const { return m_session.DrawCodeSub(); }
  int GetCheckScale() const { return m_view.CheckScale(); }
  double GetScaleDenomi() const { return m_view.ScaleDenomi(); }
  double GetViewScale() const { return m_view.ScaleDenomi(); }
  double GetViewRotationDeg() const { return m_view.RotationDeg(); }
  double GetLayerScaleDenomi() const { return m_view.LayerScaleDenomi(); }
  const _FRECT& GetMapClip() const { return m_view.MapClip(); }
  const std::vector<_KvtPaintDrawOrder>& GetDrawOrder() const { return m_session.DrawOrder(); }
  const std::map<int, int>& GetLayerShow() const { return m_session.LayerShow(); }
  int GetPointCount() const { return m_nPt; }
  int GetPartCount() const { return m_nPart; }
  const POINT* GetPointBuffer() const { return m_ptBuf; }
  const int* GetPartLengths() const { return m_nPartLen; }

  // What an element drawer works with: the view, the backend, the session,
  // the settings, and the layer in hand (with a display record when given).
  PaintDrawContext DrawContext(const LayerDisp* disp = nullptr) {
    return PaintDrawContext{*this, m_view, Canvas(), m_session, *this, m_session.Layer(), disp};
  }
  // What the picture shows and how the map reaches the device.
  const PaintView& View() const { return m_view; }
  PaintView& View() { return m_view; }
  // The rest of the painter's state: the project in hand, settings, show maps, marks, caches.
  const PaintSession& Session() const { return m_session; }
  PaintSession& Session() { return m_session; }

  // The device polyline with its pen pattern.
  _FPOINT2D m_ptLastPen{-999999999.0, -999999999.0};
  _FPOINT m_ptCur;
  POINT m_ptBuf[kBufPoints];
  int m_nPt = 0;
  int m_nPart = 0;
  int m_nPartLen[kBufParts];
  int m_bPatternLine = 0;
  const StyleBlock* m_pPatternDef = nullptr;
  double m_fPatternA = 0.0, m_fPatternB = 0.0;
  int m_nPatternFlags = 0;
protected:
  // This painter's drawers of the operations of other libraries.
  PaintDrawers m_drawers;

private:
  PaintView m_view;
  PaintSession m_session;
  PaintCanvasStack m_canvas;
  // The view the project's calculated fields see on this thread (Attach).
  KvtPrjPaintView m_projectView;
  // The draw order of Paint, before the caller's marks (PaintOp::kPageMarks).
  int PaintDrawOrder();
  void TakeDrawOrder(const PaintDispMode& mode);
  void LoadColorFilter();
  void ResetAfterNestedPaint(KvtMgr* project);
  void SetUpBaseLayer();
  int TransformCorner(const CoordInfo* base, const CoordInfo* layer, _FPOINT& p, int& converted) const;
  // Per-layer pass of DrawOrderItem and the layer walk of the layer-by-layer mode.
  int PassLayer(_PAINTLAYER* entry, KvtLayer* base, int baseLayerPass, int byLayer);
  void DrawLayerCode(int code, const BYTE* block, int other, PaintSlot* slot, int byLayer);
  void DrawProjectWideCode(int code);
  void DrawWideAreaCodes(PaintSlots* wvecSlots, int byLayer);
  void DrawAlignedTextPass(int reset);
  void PaintBackground();
  template <class Draw>
  void ForEachBackgroundProject(std::vector<PaintSlots>& pairs, Draw draw);
  void DrawBackgroundProjects(std::vector<PaintSlots>& pairs);
  void DrawSubProjectsAfter(std::vector<PaintSlots>& pairs);
  int SubProjectQualifies(KvtMgr* sub);
  void PhaseAdd(int phase);
};

// The frame of the project's base layer (KvtPaint::BaseLayerOf), for drawers
// that need the frame and not the layer; null when there is none.
const CoordInfo* PaintBaseFrame(KvtMgr* project);
