// KvtAuxPaint: the export painter, drawing map coordinates onto a vector
// output device (KvtAuxDev). This part holds its view and its drawing
// primitives: a current map position with MoveTo/LineTo, a buffer that
// joins connected device points into one polyline for the device, segment
// clips in map and device space, and the polygon accumulator that collects
// rings with one type byte per vertex and hands them, clipped to the device
// clip box, to the device's Polygon.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "coord/MapViewTransform.h"
#include "draw/PaintCanvas.h"
#include "platform/gdi/GdiTypes.h"
#include "render/paint/KvtPaintPolState.h"
#include "render/paint/PaintSlots.h"
#include "render/paint/PaintView.h"
#include "util/HxRecords.h"

class KvtAuxDev;
class KvtDb;
struct KvtTextSizeRecord;
struct _FIELDROLES;
struct _TEXTBOXSTYLE;
class LayerFeatureSource;
class KvtLayer;
class LayerDisp;
class RenderParams;
class KvtMgr;
class KvtBase;
class KvtPaint;
struct _KvtPaintDrawOrder;
struct _POLBRUSH;
struct _ARC;
struct _ARCPEN;
struct _PNTPAT;
struct _PAINTLAYER;
struct ScaleDispControl;
struct PaintKindSetup;
struct PaintLabelCandidate;
class TextPainter;

// The label of one element of the layer in hand and how it is drawn.
struct AuxLabelArgs {
  const LayerFeatureSource* source = nullptr;  // the layer in hand
  int id = 0;
  _FPOINT pt;           // map point, or device point with devicePoint
  int showId = 0, showCoord = 0, showZ = 0;
  const double* area = nullptr;
  const double* length = nullptr;
  KvtDb* db = nullptr;  // the element's table
  const int* valueFields = nullptr;
  const _FIELDROLES* roles = nullptr;
  const char16_t* separator = nullptr;  // null: one item a line
  LOGFONTW lfLayer{};
  int sizeFix = 0;      // texts keep their size at every scale
  int bgColour = 0;     // the element is drawn in the background colour: white texts
  int rotSwitch = 0;
  RenderParams* renderParams = nullptr;  // null: the system project's "System"
  int devicePoint = 0;
};

// One text's look.
struct AuxLabelText {
  const LOGFONTW* lf = nullptr;
  int fontNo = 0;
  const KvtTextSizeRecord* size = nullptr;  // millimetres, or null
  double angle = 0.0;                       // degrees
  int align = 0;
  COLORREF color = 0;
  int cmyk = 0;
  const _TEXTBOXSTYLE* box = nullptr;
  int html = 0;
  double extra = 0.0;
};

class KvtAuxPaint {
public:
  static constexpr int kLinePts = 8192;
  static constexpr int kLineParts = 1000;
  static constexpr double kNoPenPos = -999999999.999;

  KvtAuxPaint();
  virtual ~KvtAuxPaint();
  KvtAuxPaint(const KvtAuxPaint&) = delete;
  KvtAuxPaint& operator=(const KvtAuxPaint&) = delete;

  // ---- project, view and paint ----------------------------------------------------------------
  static constexpr int kDefaultDrawOrderCount = 70;
  static constexpr int kCompletionCount = 35;
  static const uint16_t kDefaultDrawOrder[kDefaultDrawOrderCount];
  static void MakeDefaultAuxDrawOrder(std::vector<_KvtPaintDrawOrder>& order);
  // The project is drawn as the map painter would draw it onto the view:
  // the display mode, per-layer records, scale and rotation are read into
  // this painter and never written back. `page` is the device rectangle in
  // millimetres (y up), `clip` the device clip; 1 when attached.
  int Attach(KvtAuxDev* dev, KvtMgr* project, const HxRotRect* view, const _FRECT* page, const _FRECT* clip,
             double rotation, int dpi, double scaleDenomi, double attachFlag);
  // Draws the draw order; 1 when it ran to its end, 0 when it did not start or was cancelled.
  int Paint();
  const std::vector<_KvtPaintDrawOrder>& DrawOrder() const;
  void SetDrawOrder(const std::vector<_KvtPaintDrawOrder>& order);
  int GetDrawCode() const { return m_nDrawCode; }
  // After Attach: draws with this display mode instead of the project's (its
  // flags and its draw order, completed as the project's is), and its layer
  // records decide which layers show unless [SystemEnvMgr] NoLayerDispMode is
  // set. Null, or a document that is no display mode, changes nothing.
  void SetDispMode(KvtBase* dispMode);
  void SetDispMode(const struct PaintDispMode* dispMode);
  // Texts and symbols turn by radians less (the view's degrees); the map's
  // transform keeps its angle.
  void RotateBy(double radians);

  // ---- device and view --------------------------------------------------------------------
  // The device draws in page units (millimetres, y up); `page` is the device
  // rectangle the view fills and clips to; `dpi` the units pens and fonts
  // are made in. The device learns the dpi and its painter.
  void AttachDevice(KvtAuxDev* dev, const HxRotRect& view, const _FRECT& page, double rotation, int dpi,
                    double scaleDenomi);
  // The angle the map-to-device transform turns by.
  static double TransformAngle(KvtAuxDev* dev, const HxRotRect& view, double rotation);
  KvtAuxDev* GetDevice() const { return m_pDev; }
  void MapToDevice(const _FPOINT& map, _FPOINT& dev) const;
  const _FRECT& DeviceClip() const { return m_rcDevClip; }
  const _FRECT& MapClip() const { return m_rcMapClip; }
  // The map clip grown 1.1 times about its centre: nodes and points whose
  // marks, symbols or labels may reach into the page from beside it.
  _FRECT MapClipWide() const {
    const double cx = (m_rcMapClip.x1 + m_rcMapClip.x2) / 2, cy = (m_rcMapClip.y1 + m_rcMapClip.y2) / 2;
    const double hw = (m_rcMapClip.x2 - m_rcMapClip.x1) * 1.1 / 2, hh = (m_rcMapClip.y2 - m_rcMapClip.y1) * 1.1 / 2;
    return _FRECT(cx - hw, cy - hh, cx + hw, cy + hh);
  }
  void SetMapClip(const _FRECT& clip) { m_rcMapClip = clip; }
  void SetDeviceClip(const _FRECT& clip) { m_rcDevClip = clip; }
  int IsScaleVisible(const ScaleDispControl* rec) const;
  double ScaleDenomi() const { return m_view.ScaleDenomi(); }
  // The scale denominator rounded at attach time, less and plus 1e-6.
  double ScaleLo() const { return m_view.ScaleLo(); }
  double ScaleHi() const { return m_view.ScaleHi(); }
  void SetPolygonClip(int on) { m_bPolygonClip = on; }
  // Asks the paint to stop at its next poll; callable from any thread.
  void Cancel() { m_cancel.store(true, std::memory_order_relaxed); }
  // A caller's token read at the same polls (null: none); once seen set, the paint stays cancelled.
  void SetCancelToken(const std::atomic<bool>* token) { m_cancelToken = token; }
  int IsCancelled() const {
    if (m_cancelToken && m_cancelToken->load(std::memory_order_relaxed)) m_cancel.store(true, std::memory_order_relaxed);
    return m_cancel.load(std::memory_order_relaxed) ? 1 : 0;
  }

  // ---- raster images -----------------------------------------------------------------------
  // A packed DIB (not owned, never written) placed by a map rectangle: the
  // pixels the device clip shows go out by their device corners (the whole
  // image when the placement is turned), the palette recoloured by the bit
  // planes when given. `a` turns the image about its centre (radians).
  void DrawImage(const BITMAPINFOHEADER* dib, const HxRotRect& placement, const struct Block180Record* planes,
                 int rotateWithView, double a, const std::u16string& title, const std::u16string& path);
  // The pixel rectangle of R (0, 0, width, height) that the device clip
  // shows; 1 when some of it does. perPixel: device length of one pixel.
  int GetVisiblePixels(const HxRotRect& placement, int rotateWithView, double a, const _FRECT& R, _FRECT& out,
                       double* perPixel) const;
  // The current layer's background image at code 511 (level 0) or 512 (level 1).
  void DrawLayerImage(const BYTE* group, int code);
  // An image frame's placement in the current layer's coordinates (plane
  // corners taken to degrees and back as the layer needs) and the turn of
  // its top edge there; 0 when the frame is null or has no extent.
  int GetImagePlacement(const class CoordInfo* frame, HxRotRect& P, double& a) const;
  // The image catalogue's levels of a pass (0: code 21, 1: code 22, the top
  // levels), each announced as a layer of its title ("Level-n" without one).
  void DrawWaiLevels(int pass);
  void DrawWaiImage(class KvtWaiLayer& level, int index, int pass);
  // The elevation project's visible part as one image (code 31).
  void DrawHMeshImage();
  // The project-level part of a code (catalogue, elevation image, wide-area
  // slots); 0 when the code's layer part is not to run.
  int DrawProjectCodes();
  // The wide-area vector slots at code 801, 821 or 899 (others draw nothing).
  void DrawWvecSlots(int code);

  // ---- pictures and the page text ------------------------------------------------------------
  // The pictures of a level (0 to 3, codes 901 to 904) when the display mode shows them.
  void DrawPicturesOfLevel(int level);
  void DrawPicture(class KvtPicture& picture);
  // The scale bar's box from the device corners of its picture: with the
  // map turned, the picture's own size centred on its centre; else the
  // corners' bounding box.
  static _FRECT ScaleBarBox(const _FPOINT corners[4], int rotated);
  // The project's page text at its position on the page (null: the page rectangle).
  void DrawPageText(const _FRECT* rect);

  // ---- grid (code 2) ------------------------------------------------------------------------
  // The grid of the display mode over the current layer's frame: plane or
  // degree lines, the paper grid of a sheet frame, or UTM lines when the
  // mode's x spacing is negative; labels at the lines' visible ends.
  void DrawGrid();
  // The spacing the last grid drew or chose (0, 0 when none): map units,
  // sheet millimetres or UTM metres. The display mode itself is not written.
  const _FPOINT& GridSpaceUsed() const { return m_gridSpaceUsed; }
  // A grid label's anchor at a line end and its alignment: right at the
  // page's right edge, bottom at its lower edge, left and top elsewhere.
  static _FPOINT GridLabelAnchor(const _FPOINT& end, const _FRECT& page, int& align);
  // One visible grid line: where its visible part begins and ends, its value.
  struct GridTickF {
    _FPOINT p1, p2;
    double value = 0.0;
  };
  // The labels of one family of lines (axis 0: lines of constant x) of a label kind.
  void DrawGridAxis(const std::vector<GridTickF>& ticks, int axis, int kind, double f);
  // A curved grid line of `value` traced in `pieces` straight sub-segments
  // between the device points at(lo) and at(hi) (false: no point there); the
  // visible parts go into the segment buffer. Its tick, from where the first
  // visible sub-segment begins to where the last one ends, is appended only
  // when two or more sub-segments are visible.
  void TraceGridLine(const std::function<bool(double, _FPOINT&)>& at, double value, double lo, double hi,
                     int pieces, std::vector<GridTickF>& ticks);

  // ---- labels ---------------------------------------------------------------------------
  // The element's own label, then (with attribTexts) its annotation and note texts.
  void DrawElementLabels(const AuxLabelArgs& a, int attribTexts);
  // The element's own label; 1 when a text was output.
  int DrawElementText(const AuxLabelArgs& a);
  // One text at pt; 1 when it was output, 0 when suppressed.
  int DrawLabelText(const std::u16string& text, RenderParams* rp, const AuxLabelText& t, int sizeFix, int rotSwitch,
                    const _FPOINT& pt, int devicePoint);
  // The arc's text along its map vertices, centred on the arc's middle, by the
  // arc's spacing, offset and side ("L", "R"); 1 when it was output.
  int DrawCurvedAnnotation(const _FPOINT* points, int count, const std::u16string& text, const _FIELDROLES& roles,
                           double spacing, double offset, const std::u16string& position, KvtDb* db, int id,
                           const LOGFONTW& lfLayer);
  // Texts of every size are drawn on the export device.
  int IsTextLegible(const _FIELDROLES&, int, const LOGFONTW&) const { return 1; }
  // Font heights in points (x dpi / 72) instead of pixels (x dpi / 96); labels turned with the view.
  void SetLabelSwitches(int logPointAdj, int rotText) { m_bLogPointAdj = logPointAdj, m_bRotText = rotText; }
  // The reference scale of the layer in hand (0: the map painter's).
  void SetLayerScale(double scaleDenomi) { m_fLayerScale = scaleDenomi; }
  double LayerScale() const;
  // The text painter of boxed and multi-line texts, this painter's own.
  TextPainter& GetTextPainter();

  // ---- lines ------------------------------------------------------------------------------
  void ClearPolyline() { m_nLinePts = 0, m_nLineParts = 0; }
  void FlushPolyline();
  void ResetPenPos() { m_ptLastPen = _FPOINT2D(kNoPenPos, kNoPenPos); }
  void MoveTo(const _FPOINT& p) { m_ptPos = p; }
  void MoveTo(double x, double y, double z = 0.0) { m_ptPos = _FPOINT(x, y, z); }
  void LineTo(const _FPOINT& p);
  void LineTo(double x, double y, double z = 0.0) { LineTo(_FPOINT(x, y, z)); }
  void LineToIfMoved(const _FPOINT& p);
  int ClipSegmentMap(double x0, double y0, double x1, double y1, double z0, double z1);
  void StartPolyline(double x, double y, double z);
  void AddPolylinePoint(double x, double y, double z);
  int DrawClippedSegment(const _FPOINT& a, const _FPOINT& b);
  int ClipSegmentToDevice(const _FPOINT& a, const _FPOINT& b, _FPOINT* out);
  void AddSegmentPart(double x0, double y0, double x1, double y1, double z0, double z1);
  int GetLinePointCount() const { return m_nLinePts; }
  // The closing of a node or point code: no element text, no element.
  void CloseElementCode(const LayerFeatureSource& source, int kind);
  // The arc as the curve of its current curve data on a device that takes
  // curves (all its vertices in the clip); 0 when it goes as a polyline.
  int DrawArcCurve(int id, const _ARC& arc);
  int GetLinePartCount() const { return m_nLineParts; }

  // ---- polygons ---------------------------------------------------------------------------
  PolFillState& PolFill() { return m_polFill; }
  void BeginPolygon();
  // Flags 2 marks the vertex (the outline jumps there); 1 changes nothing.
  void AddPolygonPoint(const _FPOINT& p, int flags = 0);
  // Clips each ring to the device clip box, finds the label point when
  // asked, and hands the rings to the device with the accumulator's brush.
  void FillPolygon();
  int FindPolygonLabelPoint();
  int GetPolygonPointCount() const { return static_cast<int>(m_aPolPts.size()); }
  const std::vector<_FPOINT>& PolygonPoints() const { return m_aPolPts; }
  const std::vector<BYTE>& PolygonTypes() const { return m_aPolTypes; }

protected:
  // ---- paint loop and element drawing ----------------------------------------------------------
  void DrawOrderItem(std::vector<_PAINTLAYER>& layers);
  // 1 when the layer is to be drawn for the code in hand (and is set up), else 0.
  int PassLayer(KvtLayer* layer, int show, int currentPass, int anyCode = 0);
  // The display mode's draw order, completed (none or empty: the default order).
  void TakeDrawOrder();
  // The layer-by-layer mode: at its code every layer drawn along the whole draw order.
  static constexpr int kLayerByLayerCode = 9001;
  void DrawOrderItemByLayer(std::vector<_PAINTLAYER>& layers);
  // With the display mode's BackProject bit 0, the visible sub-projects
  // (last first) drawn for the code in hand before the project itself.
  void DrawSubProjects();
  // draw(layer, current) for each layer of the list that passes its filters
  // for the code in hand (any code with anyCode), then the current layer.
  void WalkLayers(std::vector<_PAINTLAYER>& layers, int anyCode, const std::function<void(KvtLayer*, int)>& draw);
  // labelSlot: the slot the polygon label pass keeps its label-point table in.
  void DrawLayerCode(KvtLayer* layer, int code, const BYTE* block, int other, PaintSlot* labelSlot = nullptr);
  void DrawLayerFrame(const BYTE* group, int other);
  void DrawArcs(const BYTE* group, int other);
  // The vertex marks and arrows of the arcs.
  void DrawArcMarks(const BYTE* group, int other);
  // A disc at the label point of each arc.
  void DrawArcLabelDiscs(const PaintKindSetup& k, int other);
  void DrawPolygons(const BYTE* group, int other, int code);
  // The mark pass of nodes (KIND_NODE: terminal squares, junction circles) or points (KIND_PNT: point marks).
  void DrawPointMarks(const BYTE* group, int other, int kind);
  // The symbol pass of nodes or points: render-key vector symbols and the selection frames.
  void DrawPointSymbols(const BYTE* group, int other, int kind);
  // The circle pass of nodes or points: each element's Circle fields in its scale range.
  void DrawPointCircles(int other, int kind);
public:
  // The element's Circle field around its map point: 1 when the field holds a
  // circle (drawn, or wholly outside the map clip), 0 when it holds none.
  int DrawCircleField(int id, const _FPOINT& world, KvtDb* table, int field);
  // The line-symbol library on this painter: 1 when the symbol of a style id
  // (a type bit set) was drawn along the map points, 0 when the library has
  // no such symbol (the caller draws its plain style).
  int DrawLineSymbol(int id, const _FPOINT* points, int count, int colour);
  // A library point symbol at a map point: 1 when it is done (drawn, or its
  // extent misses the map clip), 0 when the library does not draw it.
  // `outline` (null: none) outlines its box in a pen's colour and width.
  int DrawLibraryPointSymbol(int id, const _FPOINT& at, double angle, const _ARCPEN* outline, int colour);
  // A library polygon symbol repeated over polygon `row` of the current
  // layer in place of its fill: 1 when it is drawn, 0 when the library does
  // not draw it at this scale (the caller fills with the brush).
  int DrawLibraryPolygonSymbol(int id, int row);
  // The arrow entry of the render parameters (else of the system's) for an
  // arrow type that is no built-in shape: the first in the scale range of
  // those whose key range holds the type, else the first; null when none.
  const _PNTPAT* FindArrowEntry(int type, RenderParams* rp) const;
  // An arrow entry drawn as a vector symbol with its tip at `tip` (device
  // points), moved `offset` mm towards `from`; `size` and `width` in mm, a
  // colour above 0xFFFFFF keeps the entry's own.
  void DrawArrowSymbol(const _PNTPAT* entry, double size, double offset, _FPOINT tip, const _FPOINT& from,
                       COLORREF colour, double width);
protected:
  // visit(row) for the live polygons, level by level from the top (cancel ends the walk).
  void WalkPolygonLevels(const LayerFeatureSource& source, const std::function<void(int)>& visit);
  // The device's text colour, alignment and mode for a label pass of the
  // kind, and the label arguments its elements share.
  AuxLabelArgs BeginLabelPass(const PaintKindSetup& k, const _FIELDROLES& roles);
  // Each union's members labelled, in ascending union ID; draw(member, full)
  // with full set for the one member the shared candidate choice picks.
  struct LabelMember {
    int id = 0;
    _FPOINT at;  // map point (nodes, points) or device point (polygons)
    uint32_t flags = 0;
    double area = 0, perimeter = 0;
    bool hasArea = false, hasPerimeter = false;
  };
  struct UnionLabels {
    std::map<int, std::vector<LabelMember>> members;  // by union ID
    std::map<int, std::vector<PaintLabelCandidate>> candidates;
  };
  void KeepUnionLabel(UnionLabels& u, int unionId, int pilot, const LabelMember& m);
  void LabelUnions(const LayerFeatureSource& source, int kind, UnionLabels& u,
                   const std::function<void(const LabelMember&, bool)>& draw);
  // The polygon label pass (code 321); with a slot, each searched polygon's
  // label point and score go into the slot's table (made on first use).
  void DrawPolygonLabels(const BYTE* group, int other, PaintSlot* labelSlot = nullptr);
  // The polygon's outline into the accumulator, with its children as holes
  // when asked; 0 (nothing usable added) when one of its arcs is gone.
  int AddPolygonRings(const LayerFeatureSource& source, const struct _POL& pol, int holes);
  // The settings the painter reads as the map painter does ([SystemEnvMgr]
  // MaxPolChildFill: the most holes a polygon's label keeps out of, more
  // taking the outer ring alone; FastPrint: the curved texts of arcs wholly
  // outside the map clip are passed over before they are laid out).
  int MaxPolChildFill() const;
  int FastPrint() const;
  // 1 when every arc of the polygon's outline is there.
  static int PolygonArcsLive(const LayerFeatureSource& source, const struct _POL& pol);
  // visit(id, arc) for the live, shown arcs of the layer (cancel polled every 1024).
  void ForEachLiveArc(const LayerFeatureSource& source, const std::function<void(int, const struct _ARC&)>& visit);
  // The context the arc pens of the kind's elements are chosen in.
  struct TextDrawCtx ArcPenContext(const PaintKindSetup& k, int other) const;
  // The arc label pass (code 121): the vertices' coordinate and height texts, the arcs' labels at their label points.
  void DrawArcLabels(const BYTE* group, int other);
  void DrawArcVertexTexts(const PaintKindSetup& k, int other);
  void DrawArcElementLabels(const PaintKindSetup& k, const _FIELDROLES& roles, const int* values, int nValues,
                            int other, int lineAligned);
  // The arc's text spread along its vertices by a LineTextLayout in the mode (1, 2, 3).
  void DrawLineAlignedText(const struct _ARC& arc, int id, const std::u16string& text, const _FIELDROLES& roles,
                           KvtDb* table, const LayerDisp& disp, int mode);
  // The label pass of nodes or points.
  void DrawPointLabels(const BYTE* group, int other, int kind);
  // fields: the render key and Color columns (-1: none).
  void DrawPolygonRow(const LayerFeatureSource& source, int row, int bk, int noMark, KvtDb* table, const int fields[2],
                      RenderParams* rp);
  // The device images of pixel (0, 0) and one pixel along x and y of a placed image.
  int PixelTransform(const HxRotRect& P, int rotFlag, double a, double sx, double sy, _FPOINT& o, _FPOINT& ex,
                     _FPOINT& ey) const;
  void RotRectToDevice(const HxRotRect& r, _FPOINT out[4]) const;
  void DrawImagePicture(class KvtPicture& picture);
  void DrawCompassPicture(class KvtPicture& picture);
  void DrawScaleBarPicture(class KvtPicture& picture);
  // A project view rendered by the map painter and placed as an image.
  void DrawProjectPicture(class KvtPicture& picture);
  // Kinds with no form on a vector device: they take the picture and leave
  // its content unloaded and the device untouched.
  void DrawMetafilePicture(class KvtPicture& picture);
  void DrawPalettePicture(class KvtPicture& picture);
  void DrawTablePicture(class KvtPicture& picture);
  void DrawOtherPicture(class KvtPicture& picture);
  // Grid steps: map lengths of page millimetres at the view centre and back.
  double ViewLenToMapMm(double mm, int alongX) const;
  double MapLenToDeviceMm(double len, int alongX) const;
  const _ARCPEN* SelectGridPen(const struct PaintDispMode& m);
  void GridCross(const _FPOINT& d);
  void GridLine(const _FPOINT& a, const _FPOINT& b, double value, std::vector<GridTickF>& ticks);
  // The lines (or crosses) of a grid over lo..hi in steps, each grid point through toDevice.
  void GridLines(const _FPOINT& lo, const _FPOINT& hi, const _FPOINT& step, int cross,
                 const std::function<bool(double, double, _FPOINT&)>& toDevice, double dx, double dy,
                 std::vector<GridTickF>& xt, std::vector<GridTickF>& yt);
  void GridLabels(const _ARCPEN& pen, const std::vector<GridTickF>& xt, double sx, const std::vector<GridTickF>& yt,
                  double sy, int kind);
  void DrawPlaneGrid(const struct PaintDispMode& m, int type);
  void DrawPaperGrid(const struct PaintDispMode& m, const class CoordInfo& frame);
  void DrawUtmGrid(const struct PaintDispMode& m, const class CoordInfo& frame);
  // The element announced to the device, with its "Group" text.
  void AnnounceItem(const LayerFeatureSource& source, int kind, int id);
  void EndItem();

  KvtAuxDev* m_pDev = nullptr;
  KvtMgr* m_pMgr = nullptr;
  // The one-pixel picture the lookup painter is attached to (it outlives the painter).
  std::unique_ptr<PaintCanvas::Picture> m_lookupPicture;
  // The map painter that holds this export's view and session: its display
  // mode copy, layer lists, render-key, pen and brush lookups are shared.
  std::unique_ptr<KvtPaint> m_lookup;
  _FRECT m_rcPage;
  double m_fPxPerUnit = 1.0;  // lookup pixels per device unit
  std::vector<_KvtPaintDrawOrder> m_aDrawOrder;
  int m_nDrawCode = 0;
  int m_nDpi = 72;
  PaintView m_view;
  MapViewTransform m_xform;
  _FRECT m_rcDevClip;
  _FRECT m_rcMapClip;
  int m_bPolygonClip = 1;
  int m_bLogPointAdj = 0;
  int m_bRotText = 0;
  double m_fLayerScale = 0.0;
  std::unique_ptr<TextPainter> m_textPainter;
  mutable std::atomic<bool> m_cancel{false};
  const std::atomic<bool>* m_cancelToken = nullptr;
  _FPOINT m_gridSpaceUsed;

  _FPOINT2D m_ptLastPen{-999999999.0, -999999999.0};
  _FPOINT m_ptPos;
  std::vector<_FPOINT> m_aLinePts;  // kLinePts entries
  int m_nLinePts = 0;
  int m_nLineParts = 0;
  int m_anLineParts[kLineParts] = {};

  PolFillState m_polFill;
  // The label-point tables of the wide-area vector entries, one array per
  // project drawn (its entries counted over all its slots), kept from one
  // code to the next and released at the end of the paint.
  std::map<const class KvtMgr*, PaintSlots> m_wvecLabelSlots;
  // The same for the layers of the projects drawn, one slot per layer.
  std::map<const KvtLayer*, PaintSlot> m_layerLabelSlots;
  virtual void ReleasePaintSlots();
  std::vector<_FPOINT> m_aPolPts;  // device points of the accumulated rings
  std::vector<BYTE> m_aPolTypes;   // 1 where a ring after the first starts
};

// The palette of a DIB of 8 bits or fewer recoloured by bit planes: entries
// with a hidden bit take the colour of the entry without it, the entries of
// a coloured bit j (2^j to 2^(j+1) - 1) colour j. 1 when it applied.
int KvtAuxApplyBitPlanes(BITMAPINFOHEADER& dib, const struct Block180Record& planes);
// The resolution a catalogue image's part of width x height pixels is read
// at: halved until the part is at most 12000 pixels a side.
double KvtAuxWaiPartFactor(int width, int height);
// A JPEG image's path with the extension ".jpg".
std::u16string KvtAuxJpegPath(const std::u16string& path);
// A project's view rendered by the map painter into a w x h packed 24-bit
// DIB at the resolution that fits the view's width at 1 : scale (empty when
// it cannot be made); the ground white, or near-white where the project's
// own background brush is not to be drawn.
std::vector<uint8_t> KvtAuxRenderProjectView(KvtMgr& project, const HxRotRect& view, double scaleDenomi, int w, int h,
                                             int clearBackground);
