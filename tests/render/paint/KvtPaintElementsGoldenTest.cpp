// A small picture of the element drawing, reviewed once by eye: a solid and
// a user-dashed arc, an arc whose record asks for an end arrow, point
// symbols of a vector pattern and their labels.
#include <gtest/gtest.h>

#include <cstring>

#include "ElementScene.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbValueRecords.h"
#include "draw/StyleDrawFixtures.h"
#include "util/GoldenImage.h"
#include "util/HxConf.h"

// The arcs' key field, which picks the pen entry (not a label).
static int ArcKindField(ElementScene& s) {
  const int key = s.AddField(KIND_ARC, kFtInteger, u"Kind", 1);
  s.Table(KIND_ARC)->GetField(key)->DispKeyF = 0;
  return key;
}

TEST(PaintElementsGolden, ArcsPointsAndLabels) {
  HxConfSetTarget(u"@None");
  // As a named local this lives to the end of the test, so the scene is built, painted and
  // compared while it exists.
  GdipSwitches gdiOnly(0, 0);
  ElementScene s;
  // Arcs: the key field picks the pen entry.
  RenderParams* arcStyles = s.LayerStyles(KIND_ARC);
  const int key = ArcKindField(s);
  const int arrow = s.AddField(KIND_ARC, kFtArcArrow, u"Arrow");
  _ARCPEN solid = ScenePen(1, RGB(200, 0, 0), 0.8f);
  _ARCPEN dashed = ScenePen(2, RGB(0, 0, 200), 0.4f);
  dashed.Style = kPenUserStyle;
  dashed.DashByWidth = 2;
  // DashCount must match the number of DashStyle entries filled in below, here two: 3 and 1.5.
  dashed.DashCount = 2;
  dashed.DashStyle[0] = 3, dashed.DashStyle[1] = 1.5f;
  const _ARCPEN pens[] = {solid, dashed};
  arcStyles->AddArcPens(pens, 2, 0);
  const int a1 = s.build.Arc({_FPOINT(8, 15, 0), _FPOINT(50, 30, 0), _FPOINT(92, 15, 0)});
  const int a2 = s.build.Arc({_FPOINT(8, 45, 0), _FPOINT(92, 45, 0)});
  s.Table(KIND_ARC)->SetInt(key, a1, 1);
  s.Table(KIND_ARC)->SetInt(key, a2, 2);
  // Starts all zero, so every part of the arrow record that is not written below stays zero.
  uint8_t value[kArcArrowSize] = {};
  const int32_t size = kArcArrowSize, type = 1;
  const uint32_t colour = RGB(200, 0, 0);
  const float mm = 3.0f;
  std::memcpy(value, &size, 4);
  // Parts lie one stride apart, so two strides past the first reach the third, the one for the
  // arc's end. Within it the type is written at byte 0, the colour at 4 and the size in mm at 8,
  // each four bytes wide.
  const int end = kArcArrowPartOffset + 2 * kArcArrowPartStride;
  std::memcpy(value + end, &type, 4);
  std::memcpy(value + end + 4, &colour, 4);
  std::memcpy(value + end + 8, &mm, 4);
  // Only a1 gets an arrow value; a2 is left without one, so the picture shows an arc of each sort.
  s.Table(KIND_ARC)->SetRawValue(arrow, a1, value);
  // Points: a green triangle symbol, labelled with their names.
  VSymbolBuilder b = TestSymbol(0, 0, 4, 4);
  AddTestPolygon(b, TestPartBrush(RGB(0, 150, 0)), {{0, 0}, {4, 0}, {2, 4}});
  _PNTPAT triangle = TestSymbolEntry(b, 2, 2);
  // Equal bounds narrow the entry to the single key 3, the value each point stores in its Sym
  // field below.
  triangle.Range0 = triangle.Range1 = 3;
  s.LayerStyles(KIND_PNT)->AddPntPats(&triangle, 1, 0);
  const int sym = s.AddField(KIND_PNT, kFtInteger, u"Sym", 1);
  // Keeps the key number out of the labels, which leaves the Name field as the text to show.
  s.Table(KIND_PNT)->GetField(sym)->DispKeyF = 0;
  const int name = s.AddField(KIND_PNT, kFtString, u"Name");
  const struct { double x, y; const char16_t* name; } pts[] = {{25, 72, u"Oak"}, {70, 80, u"Elm"}};
  for (const auto& p : pts) {
    const int id = s.build.Pnt(p.x, p.y);
    s.Table(KIND_PNT)->SetInt(sym, id, 3);
    s.Table(KIND_PNT)->SetText(name, id, p.name);
  }
  LayerDisp* pd = s.layer.GetLayerDisp(KIND_PNT, 0);
  pd->LDShape[0] = 0, pd->LDShape[1] = 1;
  pd->Font.lfHeight = -11;
  // Five letters and the terminating zero make six 16-bit units, 12 bytes; a longer face name
  // needs a larger count.
  std::memcpy(pd->Font.lfFaceName, u"Arial", 12);
  pd->FontColor = RGB(40, 40, 40);

  KvtPaint painter;
  s.Attach(painter);
  const BYTE arcs[4] = {1, 0, 1, 1}, points[4] = {1, 0, 0, 1};
  painter.DrawArcs(arcs, 0, 101);
  painter.DrawPoints(points, 0, 401);
  // Same points and flags as the call above, with only the last code changed. Both paint onto one
  // picture, so this pass lands on top of the first.
  painter.DrawPoints(points, 0, 421);
  cairo_surface_t* surface = s.picture.bm->LockSurface();
  CheckGoldenSurface(surface, GoldenPath("render/paint", "element-drawing.png"));
  // The surface stays locked until the comparison has finished reading it.
  s.picture.bm->UnlockSurface(surface);
}

// A river's name written along its winding arc, a little left of the line
// and spread by half a character.
TEST(PaintElementsGolden, ARiverNamedAlongItsCourse) {
  HxConfSetTarget(u"@None");
  GdipSwitches gdiOnly(0, 0);
  ElementScene s;
  const _ARCPEN water = ScenePen(1, RGB(60, 120, 220), 0.8f);
  s.LayerStyles(KIND_ARC)->AddArcPens(&water, 1, 0);
  const int key = ArcKindField(s);
  const int name = s.AddField(KIND_ARC, kFtString, u"Name");
  const int spacing = s.AddField(KIND_ARC, kFtReal, u"字隔");
  // Spacing, offset and side are tied to their roles by nothing in this test but their titles, so
  // the titles must stay exactly as written.
  const int offset = s.AddField(KIND_ARC, kFtReal, u"オフセット");
  const int side = s.AddField(KIND_ARC, kFtString, u"表示位置");
  // These three steer how the name is placed and must not be written as labels themselves; Name is
  // left out of the loop for that reason.
  for (int f : {spacing, offset, side}) s.Table(KIND_ARC)->GetField(f)->DispKeyF = 0;
  // x grows at every vertex from 4 to 96, while y falls to 30, climbs to 64 and drops to 44, so
  // the text has to follow bends in both directions.
  const int river = s.build.Arc({_FPOINT(4, 40, 0), _FPOINT(20, 30, 0), _FPOINT(36, 38, 0), _FPOINT(52, 58, 0),
                                 _FPOINT(68, 64, 0), _FPOINT(84, 56, 0), _FPOINT(96, 44, 0)});
  // Matches the 1 given to ScenePen above; with another value the arc would not pick the water
  // pen.
  s.Table(KIND_ARC)->SetInt(key, river, 1);
  s.Table(KIND_ARC)->SetText(name, river, u"Kumano River");
  s.Table(KIND_ARC)->SetDouble(spacing, river, 0.5);
  s.Table(KIND_ARC)->SetDouble(offset, river, 0.5);
  s.Table(KIND_ARC)->SetText(side, river, u"L");
  LayerDisp* disp = s.layer.GetLayerDisp(KIND_ARC, 0);
  disp->Font.lfHeight = -11;
  std::memcpy(disp->Font.lfFaceName, u"Arial", 12);
  disp->FontColor = RGB(0, 60, 140);

  KvtPaint painter;
  s.Attach(painter);
  painter.Session().SetMinTextPx(0);
  const BYTE arcs[4] = {1, 0, 1, 1};
  painter.DrawArcs(arcs, 0, 101);
  // Repeats the arc with another code, after the line itself, so whatever this pass paints covers
  // the line and not the reverse.
  painter.DrawArcs(arcs, 0, 121);
  cairo_surface_t* surface = s.picture.bm->LockSurface();
  CheckGoldenSurface(surface, GoldenPath("render/paint", "curved-river.png"));
  s.picture.bm->UnlockSurface(surface);
}
