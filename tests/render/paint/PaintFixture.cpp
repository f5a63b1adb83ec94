#include "PaintFixture.h"

#include <cstdlib>
#include <ostream>

#include "db/KvtDb.h"
#include "project/KvtDispMode.h"
#include "tests/util/GoldenImage.h"
#include "util/HxConf.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"

std::ostream& operator<<(std::ostream& os, const PaintCall& c) {
  // Narrows each UTF-16 unit to one char, which is readable for ASCII titles such as the A, B, C
  // that PaintProject gives.
  std::string layer(c.layer.begin(), c.layer.end());
  return os << "{" << c.op << " " << layer << " g" << c.group << " o" << c.other << " c" << c.code << " k" << c.kind
            << "}";
}

PaintPicture::PaintPicture(int w, int h, int dpi) {
  BITMAPINFO bmi{};
  // A 24-bit uncompressed bitmap; the positive height means its rows are stored bottom-up.
  bmi.bmiHeader = BITMAPINFOHEADER{40, w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  dc = CreateCompatibleDC(nullptr);
  GdiSetDeviceDpi(dc, dpi, dpi);
  bm = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, nullptr, nullptr, 0);
  // The previous bitmap is kept because the destructor has to select it back.
  old = SelectObject(dc, bm);
  // Needs the bitmap selected already. Tests rely on the white ground when they count untouched
  // pixels as 0xFFFFFF.
  PatBlt(dc, 0, 0, w, h, WHITENESS);
  canvas = MakePaintCanvas(nullptr, dc);
}

PaintPicture::~PaintPicture() {
  // The canvas was made on dc, so it goes first. The bitmap must then be deselected before it can
  // be deleted, and the device context goes last.
  canvas.reset();
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
}

// The drawers registered here capture this, so the painter has to stay at the address where it was
// constructed.
RecordingPainter::RecordingPainter() {
  PaintDrawers& d = Drawers();
  const auto named = [&](PaintOp op, const char* name) {
    d.Register(op, [this, name](const PaintDrawArgs&) { Rec(name); });
  };
  named(PaintOp::kGrid, "Grid");
  named(PaintOp::kWebTiles, "WebTiles");
  named(PaintOp::kOverlayImages, "OverlayImages");
  named(PaintOp::kOverlayShapes, "OverlayShapes");
  named(PaintOp::kWvecSlots, "WvecSlots");
  named(PaintOp::kWvecSlotsInOrder, "WvecSlotsInOrder");
  d.Register(PaintOp::kLayerFrame, [this](const PaintDrawArgs& a) { Rec("Frame", a.group, a.other); });
  // A call without a group passes null and -1, which leaves layer and group blank in the record;
  // the code then carries whichever argument matters for the operation.
  d.Register(PaintOp::kPictures, [this](const PaintDrawArgs& a) { Rec("Pictures", nullptr, -1, a.arg); });
  d.Register(PaintOp::kScaleBar, [this](const PaintDrawArgs& a) { Rec("ScaleBar", nullptr, -1, a.arg); });
  d.Register(PaintOp::kGcp, [this](const PaintDrawArgs& a) { Rec("Gcp", nullptr, -1, a.elementCode); });
  d.Register(PaintOp::kMeshCellLabels,
             [this](const PaintDrawArgs& a) { Rec("MeshCellLabels", a.group, a.other, a.elementCode); });
  // The code of an item-mark call is its list index * 10 + its style.
  d.Register(PaintOp::kItemMarks, [this](const PaintDrawArgs& a) {
    // The subtraction gives an index only if points lies inside the session's own list. The fourth
    // point (index 3) with style 2 is recorded as 32.
    Rec("ItemMarks", nullptr, -1, static_cast<int>(a.points - Session().MarkPoints().data()) * 10 + a.arg);
  });
  // Calls recorded between begin and end carry this kind, so a test can tell which bracket they
  // ran in; 0 means outside.
  d.Register(PaintOp::kBeginKind, [this](const PaintDrawArgs& a) { bracket = a.arg; });
  d.Register(PaintOp::kEndKind, [this](const PaintDrawArgs&) { bracket = 0; });
}

void RecordingPainter::Rec(const char* op, const BYTE* group, int other, int code) {
  PaintCall c;
  c.op = op;
  // The layer is named only for calls that bring a group, even when the session has a current
  // layer.
  if (Session().Layer() && group) c.layer = Session().Layer()->GetTitle();
  if (group)
    for (int i = 0; i < 4; ++i) c.group += static_cast<char>('0' + (group[i] ? 1 : 0));
  // By now the four group bytes have become a string of flags: {1, 0, 5, 0} reads "1010".
  c.other = other;
  c.code = code;
  c.kind = bracket;
  calls.push_back(c);
  // Zero never cancels. With 3, the third call is still recorded and then the paint is cancelled;
  // later calls would ask again.
  if (cancelAfter && calls.size() >= cancelAfter) Cancel();
}

std::vector<PaintCall> RecordingPainter::Ops(const std::string& op) const {
  std::vector<PaintCall> out;
  for (const PaintCall& c : calls)
    if (c.op == op) out.push_back(c);
  return out;
}

void RecordingPainter::DrawPolygons(const BYTE* g, int other, int code, PaintSlot* slot) {
  Rec("Polygons", g, other, code);
  // The polygon drawing keeps a table in its slot between codes.
  if (slot && slot->polLabels.empty()) slot->polLabels.resize(1);
}

// A project without an entry gets a default mode and still counts as read, so the result is 1
// either way.
int RecordingServices::ReadProjectDispMode(KvtMgr* project, int, PaintDispMode& out) {
  const auto it = modes.find(project);
  out = it == modes.end() ? PaintDispMode() : it->second;
  return 1;
}

void RecordingServices::FillRectWithPolBrush(PaintCanvas& canvas, const _POLBRUSH*, const RECT& rect) {
  fills.push_back(rect);
  // True when Aliased() hands back a different canvas, meaning the one passed in was not the
  // aliased one. Entries run parallel to fills.
  smoothFills.push_back(&canvas.Aliased() != &canvas);
}

void RecordingServices::StrokeSmoothPolylines(PaintCanvas&, const CanvasPath& lines) {
  // Without counts the points form a single figure.
  if (!lines.counts) {
    polylines.emplace_back(lines.points, lines.points + lines.count);
    partCounts.push_back(1);
    return;
  }
  // The counts cut one point array into figures: {3, 2} gives points 0 to 2 and 3 to 4, and one
  // part count of 2. first advances by the count of the figure just copied, before i moves on.
  for (int i = 0, first = 0; i < lines.figures; first += lines.counts[i++])
    polylines.emplace_back(lines.points + first, lines.points + first + lines.counts[i]);
  partCounts.push_back(lines.figures);
}

// Puts the codes first and fills up to 84 entries whose first field is 1; five codes get 79
// fillers, and a longer list is not cut. Codes are narrowed to 16 bits.
std::vector<_KvtPaintDrawOrder> OrderOf(std::initializer_list<int> codes) {
  std::vector<_KvtPaintDrawOrder> out;
  for (int c : codes) out.push_back(_KvtPaintDrawOrder{0, 0, static_cast<uint16_t>(c)});
  while (out.size() < 84) out.push_back(_KvtPaintDrawOrder{1, 0, 0});
  return out;
}

KvtLayer* NewPlaneLayer(const char16_t* title) {
  auto* layer = new KvtLayer;
  layer->SetTitle(title);
  layer->SetCoordType(1);
  layer->SetBounds(_FRECT(0, 0, 100, 100));
  layer->SetScaleDenomi(25000);
  // Comes after the setters so that the layer starts out unmodified.
  layer->ClearModified();
  return layer;
}

PaintProject::PaintProject(int n) {
  for (int i = 0; i < n; ++i) {
    // A one-letter title with its terminator: index 0 is A, index 1 is B.
    const char16_t title[2] = {static_cast<char16_t>(u'A' + i), 0};
    layers.push_back(NewPlaneLayer(title));
    project.AddLayer(layers.back());
  }
  project.SetBaseLayer(0, 1);
  // Cleared last, after the layers and the base layer are set, so that a later modified flag stems
  // from the test.
  project.ClearModified();
}

// A 100 x 100 map extent centred on (50, 50) fills 100 x 100 pixels, so one map unit is one pixel.
// The result is that of Attach, for the caller to check.
int AttachUnitView(KvtPaint& painter, PaintPicture& picture, KvtMgr& project, double scale, int dpi) {
  const HxRotRect view(50, 50, 100, 100);
  const _FRECT device(0, 0, 100, 100);
  return painter.Attach(picture.Canvas(), &project, &view, &device, &device, 0.0, dpi, scale);
}

void AddLivePolygon(KvtLayer& layer) {
  layer.ReservePols(1);
  layer.SetTableCount(KIND_POL, 1);
  layer.GetDb(KIND_POL)->SetRecordCount(1);
  // The record is written straight away, so the reserve and both counts have to come first.
  layer.GetPol(1, 1)->Status = 1;
}

// The values are appended in a fixed order, so equal snapshots mean that none of the recorded
// values changed; an added layer also makes the list longer.
ProjectSnapshot::ProjectSnapshot(KvtMgr& p) {
  state.push_back(p.IsModified());
  state.push_back(p.GetChangeSerial());
  view = {p.GetViewScale(), p.GetViewRotation()};
  base = p.GetBaseLayerIndex();
  for (int i = 0; i < p.GetLayerCount(); ++i) {
    KvtLayer* l = p.GetLayerAt(i);
    state.insert(state.end(), {l->IsModified(), l->GetChangeSerial(), l->GetNoTextAlign(), l->GetTextInScreen()});
    for (int kind : {KIND_ARC, KIND_NODE, KIND_POL, KIND_PNT}) state.push_back(l->GetLayerDisp(kind, 0)->FontColor);
  }
  for (int i = 0; i < p.GetDbCount(); ++i) {
    state.push_back(p.GetDbAt(i)->IsModified());
    state.push_back(p.GetDbAt(i)->GetChangeSerial());
  }
  if (KvtDispMode* mode = p.GetDispMode()) {
    state.push_back(mode->IsModified());
    state.push_back(mode->GetChangeSerial());
    // The write time is pinned while the image is made, so that the clock cannot make two images
    // of the same mode differ. The flags above are read before the writing starts.
    KvtDispModePinWriteTime(1);
    HxMemFile image;
    mode->WriteImageKeepingState(&image, kDispModeAll);
    KvtDispModePinWriteTime(-1);
    dispMode.assign(image.GetBufferPtr(), image.GetBufferPtr() + image.GetLength());
  }
}

bool LoadTreeWorldSample(KvtMgr& project) {
  const char* data = std::getenv("KVT_TEST_DATA");
  // False means either that the variable is unset or that loading failed.
  if (!data) return false;
  HxConfSetTarget(u"@None");
  return project.LoadFile(HxU16FromUtf8(std::string(data) + "/project/world-110m-plain/world.kvt")) != 0;
}

bool PaintWholeWorld(KvtPaint& painter, PaintPicture& picture, KvtMgr& project, int w, int h, double viewHeight) {
  const HxRotRect view(0, 0, 360, viewHeight);
  const _FRECT device(0, 0, w, h);
  // Map metres over sheet metres, at 111000 m a unit and 96 pixels an inch: 960 pixels are 0.254
  // m, giving about 1:157,000,000. The width must not be 0.
  const double scale = 360.0 * 111000.0 / (w / 96.0 * 0.0254);
  if (painter.Attach(picture.Canvas(), &project, &view, &device, &device, 0.0, 96, scale) != 1) return false;
  // The result of Paint is dropped; true only says that attaching worked.
  painter.Paint(1);
  return true;
}

void CheckPaintGolden(PaintPicture& picture, const char* name) {
  // The surface is borrowed from the bitmap, so the comparison has to finish before it is
  // unlocked.
  cairo_surface_t* surface = picture.bm->LockSurface();
  CheckGoldenSurface(surface, GoldenPath("render/paint", name));
  picture.bm->UnlockSurface(surface);
}
