/*
 * Builds a three-layer project in memory and saves it, so that a test can load it back and paint
 * it. Each builder takes one layer and works in the same order: add the attribute fields, hand a
 * style table to the project, create the elements and fill in their rows. An element gets its look
 * through the whole number in its key field, which has to fall in the range of a style entry, so
 * keys and ranges must be changed together. Display settings are written to both records, 0 and 1,
 * of a layer.
 */
#include "ElementMap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "PaintFixture.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbValueRecords.h"
#include "draw/StyleDrawFixtures.h"
#include "layer/LayerBuilder.h"
#include "project/KvtDispMode.h"
#include "project/KvtDispModeRecords.h"
#include "render/paint/ArcArrow.h"
#include "render/paint/TextPainterBox.h"
#include "style/RenderParams.h"
#include "util/HxWideText.h"

namespace {

// A field of the kind's table; bit 0 of `render` the render key, bit 1 a sub key.
int E2eField(KvtLayer& layer, int kind, int type, const char16_t* name, int render, bool label) {
  KvtDb* table = layer.GetDb(kind);
  if (!table->AddFieldNamed(type, name, 0, 16)) return -1;
  // A new field goes to the end of the table, so its index is the count less one; -1 tells the
  // caller that the table refused it.
  const int index = table->GetFieldCount() - 1;
  KvtDbField* f = table->GetField(index);
  f->RenderMainKey = (render & 1) ? 1 : 0;
  f->RenderSubKey = (render & 2) ? 1 : 0;
  f->DispKeyF = f->DispKeyB = label ? 1 : 0;
  return index;
}

// The layer's own style table for one kind.
RenderParams* E2eStyles(KvtMgr& project, KvtLayer& layer, int kind) {
  auto* rp = new RenderParams;
  // The layer refers to its table by this title. It holds no kind, so a second kind of the same
  // layer would arrive at the same title; each layer here asks for one kind.
  const std::u16string title = layer.GetTitle() + u" styles";
  rp->SetTitle(title);
  project.AddRenderParams(rp);
  layer.SetRenderName(kind, title);
  return rp;
}

// A negative height, as the callers pass, is in LOGFONT terms the height of the characters and not
// of the whole cell.
void E2eFont(KvtLayer& layer, int kind, int height, COLORREF colour) {
  for (int bk = 0; bk < 2; ++bk) {
    LayerDisp* d = layer.GetLayerDisp(kind, bk);
    d->Font.lfHeight = height;
    // Eleven characters and the closing zero make 12 units of two bytes, hence 24; a longer name
    // needs a larger count.
    std::memcpy(d->Font.lfFaceName, u"DejaVu Sans", 24);
    d->FontColor = static_cast<int32_t>(colour);
  }
}

// A 2 x 2 checker of 4 x 4 pixel squares, 24 bits, as a packed DIB.
std::vector<uint8_t> E2eChecker(COLORREF a, COLORREF b) {
  const size_t stride = 24;
  std::vector<uint8_t> dib(40 + stride * 8);
  const BITMAPINFOHEADER hdr{40, 8, 8, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  std::memcpy(dib.data(), &hdr, 40);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // The parity of the two square numbers picks the colour: (0, 0) gives 0 and b, (4, 0) gives
      // 1 and a, (4, 4) gives 0 and b again. The positive height in the header makes row 0 the
      // bottom one.
      const COLORREF c = ((x / 4) ^ (y / 4)) ? a : b;
      uint8_t* p = dib.data() + 40 + y * stride + x * 3;
      p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
    }
  return dib;
}

void BuildPolygons(KvtMgr& project, KvtLayer& layer) {
  LayerBuilder b(layer);
  const int key = E2eField(layer, KIND_POL, kFtInteger, u"Kind", 1, false);
  const int name = E2eField(layer, KIND_POL, kFtString, u"Name", 0, true);
  _POLBRUSH brushes[4];
  // Each entry covers a single key, from key 1 for entry 0 to key 4 for entry 3.
  for (int i = 0; i < 4; ++i) brushes[i].Range0 = brushes[i].Range1 = i + 1;
  brushes[0].Color = RGB(250, 210, 150);  // solid
  brushes[1].Color = RGB(30, 120, 30);    // hatch
  brushes[1].Pattern = kPatternDiagCross;
  const std::vector<uint8_t> dib = E2eChecker(RGB(120, 160, 230), RGB(235, 235, 250));
  brushes[2].Pattern = kPatternBitmap;  // bitmap
  brushes[2].Image = StyleBlock::FromBytes(dib.data(), dib.size());
  brushes[2].ImageSize = static_cast<int32_t>(dib.size());
  brushes[3].Color = RGB(255, 255, 255);  // the hole: a child painted over its parent
  E2eStyles(project, layer, KIND_POL)->AddPolBrushes(brushes, 4, 1);
  struct Square {
    double x, y, s;
    int kind;
    const char16_t* name;
  };
  const Square squares[] = {{4, 38, 30, 1, u"Field"}, {36, 44, 24, 2, u"Wood"}, {66, 44, 24, 3, u"Lake"}};
  for (const Square& q : squares) {
    const int id = b.Pol({b.Arc(SquareRing(q.x, q.y, q.s))});
    layer.GetDb(KIND_POL)->SetInt(key, id, q.kind);
    layer.GetDb(KIND_POL)->SetText(name, id, q.name);
    if (q.kind == 1) {
      // The child's ring runs from (13, 47) to (25, 59), inside the field's (4, 38) to (34, 68).
      // Passing id makes the field its parent, and key 4 gives it the white brush. Its name is
      // left empty.
      const int hole = b.Pol({b.Arc(SquareRing(q.x + 9, q.y + 9, 12))}, id);
      layer.GetDb(KIND_POL)->SetInt(key, hole, 4);
    }
  }
  for (int bk = 0; bk < 2; ++bk) layer.GetLayerDisp(KIND_POL, bk)->LDShape[0] = 1;
  E2eFont(layer, KIND_POL, -12, RGB(60, 40, 20));
}

void BuildArcs(KvtMgr& project, KvtLayer& layer) {
  LayerBuilder b(layer);
  const int key = E2eField(layer, KIND_ARC, kFtInteger, u"Kind", 1, false);
  const int name = E2eField(layer, KIND_ARC, kFtString, u"Name", 0, true);
  const int arrow = E2eField(layer, KIND_ARC, kFtArcArrow, u"Arrow", 0, true);
  const int angle = E2eField(layer, KIND_ARC, kFtRotation, u"Angle", 0, true);
  _ARCPEN pens[3];
  for (int i = 0; i < 3; ++i) pens[i].Range0 = pens[i].Range1 = i + 1;
  pens[0].Color = RGB(200, 0, 0), pens[0].Width = 0.8f;
  pens[1].Color = RGB(0, 0, 200), pens[1].Width = 0.5f;
  pens[1].Style = kPenUserStyle;
  pens[1].DashByWidth = 2;
  pens[1].DashCount = 2;
  pens[1].DashStyle[0] = 3, pens[1].DashStyle[1] = 1.5f;
  pens[2].Color = RGB(120, 0, 160), pens[2].Width = 0.3f;
  pens[2].LineOffsetMode = 0xC;  // a doubled line: both sides
  pens[2].AuxValue = 1.0f;
  E2eStyles(project, layer, KIND_ARC)->AddArcPens(pens, 3, 0);
  KvtDb* t = layer.GetDb(KIND_ARC);
  const int river = b.Arc({_FPOINT(6, 12, 0), _FPOINT(30, 24, 0), _FPOINT(56, 14, 0), _FPOINT(94, 26, 0)});
  const int path = b.Arc({_FPOINT(6, 4, 0), _FPOINT(94, 4, 0)});
  const int road = b.Arc({_FPOINT(10, 72, 0), _FPOINT(90, 72, 0)});
  const struct {
    int id, kind;
    const char16_t* name;
  } rows[] = {{river, 1, u"River"}, {path, 2, u"Path"}, {road, 3, u"Road"}};
  for (const auto& r : rows) t->SetInt(key, r.id, r.kind), t->SetText(name, r.id, r.name);
  // The record is put together by hand: its size first, then parts of equal stride. Only the part
  // at index 2 gets a type, a colour and a size in mm, at its offsets 0, 4 and 8; the others stay
  // zero.
  uint8_t value[kArcArrowSize] = {};
  const int32_t size = kArcArrowSize, type = 1;
  const uint32_t colour = RGB(200, 0, 0);
  const float mm = 3.0f;
  std::memcpy(value, &size, 4);
  const int end = kArcArrowPartOffset + 2 * kArcArrowPartStride;
  std::memcpy(value + end, &type, 4);
  std::memcpy(value + end + 4, &colour, 4);
  std::memcpy(value + end + 8, &mm, 4);
  // Only the river gets a value; the other two arcs keep an empty arrow field.
  t->SetRawValue(arrow, river, value);
  // A label turns by its angle field; the layer font's own escapement is
  // replaced by that angle.
  t->SetDouble(angle, road, 15.0);
  E2eFont(layer, KIND_ARC, -11, RGB(0, 0, 120));
}

void BuildPoints(KvtMgr& project, KvtLayer& layer) {
  LayerBuilder b(layer);
  const int key = E2eField(layer, KIND_PNT, kFtInteger, u"Sym", 1, false);
  const int name = E2eField(layer, KIND_PNT, kFtString, u"Name", 0, true);
  const int boxField = E2eField(layer, KIND_PNT, kFtTextBox, u"Box", 0, true);
  VSymbolBuilder v = TestSymbol(0, 0, 4, 4);
  AddTestPolygon(v, TestPartBrush(RGB(0, 150, 0)), {{0, 0}, {4, 0}, {2, 4}});
  _PNTPAT symbols[2] = {TestSymbolEntry(v, 2, 2), TestBitmapEntry(E2eChecker(RGB(220, 0, 0), RGB(255, 220, 0)), 4, 4)};
  // Key 1 picks the triangle and key 2 the checker, so Oak and Mill share a symbol.
  symbols[0].Range0 = symbols[0].Range1 = 1;
  symbols[1].Range0 = symbols[1].Range1 = 2;
  E2eStyles(project, layer, KIND_PNT)->AddPntPats(symbols, 2, 0);
  KvtDb* t = layer.GetDb(KIND_PNT);
  const struct {
    double x, y;
    int sym;
    const char16_t* name;
  } pts[] = {{14, 88, 1, u"Oak"}, {48, 88, 2, u"Well"}, {80, 86, 1, u"Mill"}};
  // Ends up as the ID of the last point, Mill, the one that gets the text box below.
  int last = 0;
  for (const auto& p : pts) {
    last = b.Pnt(p.x, p.y);
    t->SetInt(key, last, p.sym);
    t->SetText(name, last, p.name);
  }
  _TEXTBOXSTYLE box{};
  // The record carries its own size; the fields not set below stay zero from the initialiser.
  box.nSize = sizeof box;
  box.nFrameKind = 2;  // a box
  box.crFrame = RGB(60, 60, 60);
  box.fFrameWidth = 0.3f;
  box.crFrameFill = static_cast<int32_t>(RGB(255, 255, 220));
  // The text sits 10 mm left of and 5 mm below the point; the leader runs
  // from the box back to the point.
  box.nLeader = 1;
  box.fLeaderX[0] = -10.0f, box.fLeaderY[0] = -5.0f;
  box.crLeader = RGB(60, 60, 60);
  box.fLeaderWidth = 0.3f;
  box.fMargin = 0.8f;
  t->SetRawValue(boxField, last, &box);
  for (int bk = 0; bk < 2; ++bk) {
    LayerDisp* d = layer.GetLayerDisp(KIND_PNT, bk);
    d->LDShape[0] = 0, d->LDShape[1] = 1;
  }
  E2eFont(layer, KIND_PNT, -11, RGB(40, 40, 40));
}

}  // namespace

void SaveElementMapProject(const std::string& path) {
  PaintProject data(3);
  BuildPolygons(data.project, *data.layers[0]);
  BuildArcs(data.project, *data.layers[1]);
  BuildPoints(data.project, *data.layers[2]);
  // Maps of areas and lines, not networks: no node marks.
  for (KvtLayer* layer : data.layers)
    for (int bk = 0; bk < 2; ++bk) {
      LayerDisp* nodes = layer->GetLayerDisp(KIND_NODE, bk);
      nodes->LDShape[0] = nodes->LDShape[1] = nodes->LDShape[2] = 0;
    }
  auto* mode = new KvtDispMode;
  mode->SetTitle(u"Map");
  for (_DISPFLAGS* f : {&mode->GetModeRecord()->Foreground, &mode->GetModeRecord()->Background})
    f->ArcArrow = f->ArcAttrib = f->PntAttrib = f->PolAttrib = 1;
  data.project.AddDispMode(mode, 1);
  data.project.SetDispMode(mode);
  int code = 0;
  // A failed assertion returns from this function only. The caller goes on, and its own check of
  // the load has to stop it. The macro also needs the function to return void.
  ASSERT_TRUE(data.project.Save(HxU16FromUtf8(path), &code, nullptr)) << code;
}
