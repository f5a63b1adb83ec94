// PaintDrawContext: what an element drawer works with instead of the whole
// painter: the view, the canvas it draws through, the session, the
// painter's settings, and the layer in hand with its display record. Made by
// KvtPaint::DrawContext for one call.
#pragma once

#include <cstdint>

#include "platform/gdi/GdiTypes.h"
#include "util/HxRecords.h"

class PaintCanvas;
struct FeatureLabelRow;
struct FeatureView;
class KvtLayer;
class PaintSession;
class PaintView;
struct KvtPaintSettings;
class LayerDisp;

// What a drawer asks of the painter that runs it: the cancel poll (a
// painter may be stopped from another thread; a drawing library may poll its
// own way), the circle fields, which the map furniture draws, the field roles
// of a layer (the painter may override a layer's display), the device
// polyline buffer, which batches short segments into one device call, and
// the polygon labels.
class PaintDrawHost {
public:
  virtual int IsCancelled() = 0;
  // One circle field of an element.
  virtual void DrawCircleField(const FeatureLabelRow& row, const _FPOINT& world, int field) = 0;
  virtual int GetFieldRoles(KvtLayer* layer, int kind, struct _FIELDROLES& roles, int* values, int capacity,
                            int bk) const = 0;
  virtual void ClearPolyline() = 0;
  virtual void AddSegment(int x1, int y1, int x2, int y2) = 0;
  virtual int FlushPolyline() = 0;
  // The label of a polygon of the layer (a feature of the layer's source,
  // live) at a map position, read from the feature's row (none: its row by
  // its ID).
  virtual int DrawPolygonLabel(KvtLayer* layer, const FeatureView& polygon, const _FPOINT& mapPos) = 0;

protected:
  ~PaintDrawHost() = default;
};

struct PaintDrawContext {
  PaintDrawHost& host;
  const PaintView& view;
  PaintCanvas& canvas;  // the only road to the picture's pixels
  PaintSession& session;
  const KvtPaintSettings& settings;
  KvtLayer* layer = nullptr;
  const LayerDisp* disp = nullptr;
};

// Steps every drawer shares.
// The cancel poll of the element loops: at IDs 1, 1 + step, ... (step a power of 2).
inline bool PaintPollCancel(const PaintDrawContext& ctx, int id, int step = 1024) {
  return (id & (step - 1)) == 1 && ctx.host.IsCancelled();
}
// The brush entry of a render key of the project's render parameters, or null.
struct _POLBRUSH* PaintFindPolBrush(const PaintDrawContext& ctx, int key);
// The point pattern of an attribute row's render key: the first entry in
// the view's scale range, else the first; null without a key or an entry.
struct _PNTPAT* PaintFindRowPntPat(const PaintView& view, class KvtDb* table, int field, int row,
                                   class RenderParams* rp);
// The point pattern of a render key, chosen as PaintFindRowPntPat chooses.
struct _PNTPAT* PaintFindKeyPntPat(const PaintView& view, int key, class RenderParams* rp);
// The brush entry of an attribute row's render key: the first entry in the
// view's scale range, else the first; null without a key or an entry.
// floorKeys as PaintRowRenderKey's.
struct _POLBRUSH* PaintFindRowBrush(const PaintView& view, class KvtDb* table, int field, int row,
                                    class RenderParams* rp, int floorKeys = -1);
// The brush entry of a render key, chosen as PaintFindRowBrush chooses.
struct _POLBRUSH* PaintFindKeyBrush(const PaintView& view, int key, class RenderParams* rp);
// Whether an element's labels are seen at the view scale: 0 without a scale
// control, 1 hidden, 3 shown by its ScaleCtrl field (4 when it has fewer
// text attributes than number); with annotation, 0x10 or 0x30 added for
// text attributes hidden or shown.
// The state is read from the element's row (0 when its kind has no table).
int PaintLabelScaleState(const PaintView& view, const FeatureLabelRow& row, const struct _FIELDROLES& def, int number,
                         int annotation);
// The render key of an attribute row from a key field (RowRenderKey,
// db/KvtDbRenderKey.h); 0 when the row has no value there. A pass over many
// rows reads PaintRenderKeyFloor once and hands it as floorKeys (-1: read it now).
int PaintRowRenderKey(class KvtDb* table, int field, int row, int* key, int floorKeys = -1);
// 1 when the table's render keys are floored (RenderKeyFloor is 1), else 0.
int PaintRenderKeyFloor(class KvtDb* table);
// The pen of a render key of the project's render parameters held as the
// canvas's device pen (PaintCanvas::HoldDevicePen; the black pen when there
// is none, hold 0); the caller lets it go (DropDevicePen).
int PaintHoldPenForKey(const PaintDrawContext& ctx, int key);
// The device position of an element flagged selected (bit 0) or marked
// (bit 17) that lies inside the view goes to the session's mark lists of its kind.
void PaintAddItemMark(const PaintDrawContext& ctx, int kind, uint32_t flags, const _FPOINT& world);
// The Circle fields the roles name for an element (at most eight), through the host.
void PaintDrawElementCircles(const PaintDrawContext& ctx, const FeatureLabelRow& row, const _FPOINT& world,
                             const struct _FIELDROLES& roles);
// A symbol's colour: its own, else the settings' symbol colour of the key's scale band.
COLORREF PaintResolveSymbolColor(const KvtPaintSettings& settings, int elementKey, COLORREF color);
// Bounds a symbol's device size (pixels at dpi) by the project's symbol size
// limits (null: none); 0 when the symbol is not drawn at all.
int PaintBoundSymbolSize(const struct PaintSymbolSizeLimit* limit, int dpi, double* px);
// The paint of a render key's brush entry of the project's render
// parameters, its hatches scaled with the resolution unless the settings
// turn that off (and magnified on screen when scaledHatch); false when there
// is no entry.
bool PaintBrushPaintForKey(const PaintDrawContext& ctx, int key, int scaledHatch, struct CanvasPaint* paint);
// That paint held as the canvas's device brush (PaintCanvas::HoldDeviceBrush;
// no brush when there is none, hold 0), the paint handed back when asked;
// the caller lets it go (DropDeviceBrush).
int PaintHoldBrushForKey(const PaintDrawContext& ctx, int key, int scaledHatch, struct CanvasPaint* paint = nullptr);
