// Fixtures of the painter tests: a bitmap device context, a small project
// of plane layers, a painter whose drawing operations record what they are
// asked to draw, and services that record what the painter hands them.
#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "draw/PaintCanvas.h"
#include "layer/KvtLayer.h"
#include "platform/gdi/Gdi.h"
#include "project/KvtMgr.h"
#include "render/paint/KvtPaint.h"
#include "util/EngineServices.h"

// A 24-bit DIB selected into a memory DC, painted white.
struct PaintPicture {
  PaintPicture(int w = 100, int h = 100, int dpi = 96);
  ~PaintPicture();
  COLORREF Pixel(int x, int y) const { return GetPixel(dc, x, y); }
  // The GDI canvas on the picture (a painter attached to it draws aliased).
  PaintCanvas& Canvas() { return *canvas; }
  HDC dc;
  HBITMAP bm;
  HGDIOBJ old;
  std::unique_ptr<PaintCanvas> canvas;
};

// One recorded call: operation, layer title, group bytes, other, code, bracket kind.
struct PaintCall {
  std::string op;
  std::u16string layer;
  std::string group;  // the 4 group bytes as "0101"
  int other = -1;
  int code = 0;
  int kind = 0;
  bool operator==(const PaintCall& o) const {
    return op == o.op && layer == o.layer && other == o.other && code == o.code && kind == o.kind;
  }
};
std::ostream& operator<<(std::ostream& os, const PaintCall& c);

// The element drawing is overridden; the operations of other libraries are
// recording drawers registered in the painter's own table.
class RecordingPainter : public KvtPaint {
public:
  RecordingPainter();
  std::vector<PaintCall> calls;
  int bracket = 0;
  // Cancels the paint when this many calls have been recorded (0: never).
  size_t cancelAfter = 0;

  void Rec(const char* op, const BYTE* group = nullptr, int other = -1, int code = 0);
  std::vector<PaintCall> Ops(const std::string& op) const;

  void DrawArcs(const BYTE* g, int other, int code) override { Rec("Arcs", g, other, code); }
  void DrawNodes(const BYTE* g, int other, int code) override { Rec("Nodes", g, other, code); }
  void DrawPoints(const BYTE* g, int other, int code) override { Rec("Points", g, other, code); }
  void DrawPolygons(const BYTE* g, int other, int code, PaintSlot* slot) override;
  void DrawAlignedTexts(int reset) override { Rec("AlignedTexts", nullptr, -1, reset); }
};

// Services that hand out a set display mode and record fills and polylines.
class RecordingServices : public KvtPaintServices {
public:
  RecordingServices() { scope_.Set(&EngineServices::Paint, this); }
  int ReadProjectDispMode(KvtMgr* project, int capture, PaintDispMode& out) override;
  void FillRectWithPolBrush(PaintCanvas&, const _POLBRUSH* brush, const RECT& rect) override;
  void StrokeSmoothPolylines(PaintCanvas&, const CanvasPath& lines) override;

  std::map<const KvtMgr*, PaintDispMode> modes;  // the display mode of each project
  std::vector<RECT> fills;
  std::vector<bool> smoothFills;  // per fill: drawn on an anti-aliased canvas
  std::vector<std::vector<POINT>> polylines;  // one entry per part drawn
  std::vector<int> partCounts;                // parts per call

private:
  EngineServicesScope scope_;
};

// A draw order of 84 entries: the codes, then skipped fillers.
std::vector<_KvtPaintDrawOrder> OrderOf(std::initializer_list<int> codes);

// A plane layer over (0, 0)-(100, 100) at 1:25000.
KvtLayer* NewPlaneLayer(const char16_t* title);

// A project of plane layers titled A, B, C..., the first the base layer.
struct PaintProject {
  explicit PaintProject(int layers);
  KvtMgr project{1};  // the project owns its tables
  std::vector<KvtLayer*> layers;
};

// Attaches a painter to the picture with a 1-unit-per-pixel view of (0, 0)-(100, 100).
int AttachUnitView(KvtPaint& painter, PaintPicture& picture, KvtMgr& project, double scale = 25000, int dpi = 96);

// The plain 1:110m world (tests/data/project/world-110m-plain/world.kvt)
// loaded into project, settings read from no target; false when it is not.
bool LoadTreeWorldSample(KvtMgr& project);
// Attaches painter over the whole world (360 degrees wide, viewHeight
// degrees high, the scale of a degree as 111 km at 96 dpi) on the picture of
// w x h pixels and paints; false when the painter does not attach.
bool PaintWholeWorld(KvtPaint& painter, PaintPicture& picture, KvtMgr& project, int w, int h, double viewHeight);
// Compares the picture with the golden image render/paint/<name>.
void CheckPaintGolden(PaintPicture& picture, const char* name);

// A polygon the layer counts as live.
void AddLivePolygon(KvtLayer& layer);

// What a paint must leave as it found it in the shared project: modified
// flags and change serials of the project, its layers, tables and display
// modes, the layers' text switches and font colours, the view scale and
// rotation, the base layer, and the bytes of the project's own display mode
// (mode record, per-layer records and draw order).
struct ProjectSnapshot {
  explicit ProjectSnapshot(KvtMgr& p);
  bool operator==(const ProjectSnapshot& o) const {
    return state == o.state && view == o.view && base == o.base && dispMode == o.dispMode;
  }
  std::vector<int64_t> state;
  std::vector<double> view;
  int base;
  std::vector<BYTE> dispMode;
};
