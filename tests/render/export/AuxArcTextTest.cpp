// Texts along arcs on the export device: the curved annotation centred on
// the arc's middle at its pitch (pressed closer on a short arc), a single
// character padded to three cells, the side offset, turned characters and
// the colour put back; the line-aligned text spread over the whole line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ExportProject.h"
#include "PlaneLayer.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerDisp.h"
#include "render/export/KvtAuxPaint.h"
#include "render/export/LineTextLayout.h"
#include "render/export/RecordingDev.h"
#include "util/HxConf.h"
#include "tests/util/HxTestDir.h"

namespace {

// The map box (0, 0)-(1000, 500) on a 100 x 50 mm page: a map unit is 0.1 mm.
struct Painter {
  RecordingDev dev;
  KvtAuxPaint paint;
  Painter() { paint.AttachDevice(&dev, HxRotRect(500, 250, 1000, 500), _FRECT(0, 0, 100, 50), 0, 72, 10000); }
  // lfHeight -24 is 6.35 mm high; its cells are as wide.
  int Curved(std::vector<_FPOINT> pts, const std::u16string& text, double spacing, double offset,
             const std::u16string& side) {
    LOGFONTW lf{};
    lf.lfHeight = -24;
    _FIELDROLES none;
    return paint.DrawCurvedAnnotation(pts.data(), static_cast<int>(pts.size()), text, none, spacing, offset, side,
                                      nullptr, 1, lf);
  }
};

}  // namespace

TEST(AuxArcText, CurvedAnnotationPitchAndMiddle) {
  const double h = 24 * 25.4 / 96;  // 6.35 mm
  const struct {
    const char* name;
    double x0, x1;  // map x of a horizontal arc at y 250
    double pitch;
  } cases[] = {
      {"80 mm keeps the pitch", 100, 900, h * 1.5},
      {"20 mm presses the characters", 400, 600, (20 - h) / 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Painter p;
    p.dev.SetTextColor(0x123456, nullptr);
    ASSERT_EQ(p.Curved({{c.x0, 250}, {c.x1, 250}}, u"ABCDE", 0.5, 0, u""), 1);
    ASSERT_EQ(p.dev.calls.size(), 5u);
    for (int i = 0; i < 5; ++i) {
      const RecordedCall& t = p.dev.calls[i];
      EXPECT_EQ(t.text, std::u16string(1, static_cast<char16_t>(u'A' + i)));
      EXPECT_NEAR(t.pts[0].x, 50 + (i - 2) * c.pitch, 1e-6);
      EXPECT_NEAR(t.pts[0].y, 25, 1e-6);
      EXPECT_EQ(t.align, 5);  // each character centred on its point
      EXPECT_NEAR(t.height, h, 1e-9);
      EXPECT_NEAR(t.escapement, 0, 1e-9);
    }
    EXPECT_EQ(p.dev.GetTextColor(), 0x123456u);
  }
}

TEST(AuxArcText, OneCharacterStandsInTheMiddleOfThreeCells) {
  Painter p;
  ASSERT_EQ(p.Curved({{100, 250}, {900, 250}}, u"A", 0, 0, u""), 1);
  ASSERT_EQ(p.dev.calls.size(), 3u);
  EXPECT_EQ(p.dev.calls[0].text, u"\u3000");
  EXPECT_EQ(p.dev.calls[1].text, u"A");
  EXPECT_EQ(p.dev.calls[2].text, u"\u3000");
  EXPECT_NEAR(p.dev.calls[1].pts[0].x, 50, 1e-6);
}

TEST(AuxArcText, SideOffsetAndTurnedCharacters) {
  const double h = 24 * 25.4 / 96;
  const struct {
    const char* name;
    std::u16string side;
    double wantShift;  // mm to the left of the line's direction
  } cases[] = {
      {"lower-case l", u"l", std::trunc((2 + h / 2) * 100) / 100},
      {"R", u"R", -std::trunc((2 + h / 2) * 100) / 100},
      {"none ignores the offset", u"", 0},
      {"other ignores the offset", u"X", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Painter p;
    // Upwards on the page: left of it is towards smaller x.
    ASSERT_EQ(p.Curved({{500, 50}, {500, 450}}, u"AB", 0, 2, c.side), 1);
    ASSERT_EQ(p.dev.calls.size(), 2u);
    for (const auto& t : p.dev.calls) {
      EXPECT_NEAR(t.pts[0].x, 50 - c.wantShift, 1e-6);
      EXPECT_NEAR(t.escapement, 90, 1e-9);
    }
  }
}

// [NTXWCmd] LADEBUG shows the layout under the text: the line the characters
// stand on (beside the arc by the side offset, its middle a vertex), a circle
// of radius 1 about the middle and a 2 x 2 square about each character.
TEST(AuxArcText, LayoutShownUnderTheTextWhenAsked) {
  const double h = 24 * 25.4 / 96;
  const double shift = std::trunc((2 + h / 2) * 100) / 100;  // to the left of the line, upwards here
  HxTestDir dir;
  const struct {
    const char* ini;
    bool shown;
  } cases[] = {{"[NTXWCmd]\nLADEBUG=1\n", true}, {"[NTXWCmd]\nLADEBUG=0\n", false}};
  int files = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini);
    const std::string name = "s" + std::to_string(++files) + ".ini";
    dir.Write(name, c.ini);
    HxConfSetTarget(dir.WPath(name).c_str());
    Painter p;
    ASSERT_EQ(p.Curved({{100, 250}, {900, 250}}, u"ABC", 0.5, 2, u"L"), 1);
    std::vector<const RecordedCall*> texts, lines, circles, squares;
    for (const RecordedCall& call : p.dev.calls) {
      if (call.op == "text") texts.push_back(&call);
      else if (call.op == "polyline") lines.push_back(&call);
      else if (call.op == "circle-edge") circles.push_back(&call);
      else if (call.op == "edge") squares.push_back(&call);
    }
    ASSERT_EQ(texts.size(), 3u);
    if (!c.shown) {
      EXPECT_EQ(texts.size(), p.dev.calls.size());
      continue;
    }
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0]->pts.size(), 3u);  // the middle inserted
    const double y = 25 + shift;
    for (const _FPOINT& v : lines[0]->pts) EXPECT_NEAR(v.y, y, 1e-6);
    EXPECT_NEAR(lines[0]->pts[0].x, 10, 1e-6);
    EXPECT_NEAR(lines[0]->pts[1].x, 50, 1e-6);
    EXPECT_NEAR(lines[0]->pts[2].x, 90, 1e-6);
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_NEAR(circles[0]->pts[0].x, 50, 1e-6);
    EXPECT_NEAR(circles[0]->pts[0].y, y, 1e-6);
    EXPECT_NEAR(circles[0]->radius, 1, 1e-9);
    ASSERT_EQ(squares.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
      for (const _FPOINT& v : squares[i]->pts)
        x0 = std::min(x0, v.x), x1 = std::max(x1, v.x), y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
      EXPECT_NEAR(x1 - x0, 2, 1e-9);
      EXPECT_NEAR(y1 - y0, 2, 1e-9);
      EXPECT_NEAR((x0 + x1) / 2, texts[i]->pts[0].x, 1e-9);
      EXPECT_NEAR((y0 + y1) / 2, texts[i]->pts[0].y, 1e-9);
    }
  }
  HxConfSetTarget(u"@None");
}

TEST(AuxArcText, CurvedAnnotationDrawsNothingForDegenerateInput) {
  Painter p;
  p.dev.SetTextColor(0x00FF00, nullptr);
  EXPECT_EQ(p.Curved({{100, 250}, {900, 250}}, u"", 0, 0, u""), 0);
  EXPECT_EQ(p.Curved({{100, 250}}, u"AB", 0, 0, u""), 0);
  EXPECT_EQ(p.Curved({{100, 250}, {100.5, 250}}, u"AB", 0, 0, u""), 0);  // 0.05 mm: shorter than 1 mm
  LOGFONTW flat{};
  _FIELDROLES none;
  const _FPOINT line[2] = {{100, 250}, {900, 250}};
  EXPECT_EQ(p.paint.DrawCurvedAnnotation(line, 2, u"AB", none, 0, 0, u"", nullptr, 1, flat), 0);  // zero height
  EXPECT_TRUE(p.dev.calls.empty());
  EXPECT_EQ(p.dev.GetTextColor(), 0x00FF00u);
}

TEST(AuxArcText, LineAlignedTextFillsTheLine) {
  RecordingDev dev;
  LOGFONTW lf{};
  lf.lfHeight = -500;  // 5 mm at the device's 2540 units per inch; cells 7 x 5 mm
  const _FPOINT line[2] = {{0, 0}, {40, 0}};
  const struct {
    int mode, wantMode;
    double dx, dy;  // the reference point from the character's centre
  } cases[] = {{1, 1, 0, 0}, {2, 2, 0, 0}, {7, 1, 0, 0}, {3, 3, -3.5, 2.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    dev.calls.clear();
    LineTextLayout l;
    l.Init(&dev, lf, 0, c.mode);
    EXPECT_EQ(l.nMode, c.wantMode);
    l.pszText = u"全角";
    l.Draw(line, 2);
    ASSERT_EQ(dev.calls.size(), 2u);
    EXPECT_NEAR(dev.calls[0].pts[0].x, 10 + c.dx, 1e-9);
    EXPECT_NEAR(dev.calls[1].pts[0].x, 30 + c.dx, 1e-9);
    EXPECT_NEAR(dev.calls[0].pts[0].y, c.dy, 1e-9);
    EXPECT_NEAR(dev.calls[0].escapement, 0, 1e-9);
  }
  // Half-width characters take half a cell each; a turned line turns them.
  LineTextLayout l;
  l.Init(&dev, lf, 0, 1);
  l.pszText = u"ab";
  const _FPOINT up[2] = {{0, 0}, {0, 20}};
  const auto places = l.Place(up, 2);
  ASSERT_EQ(places.size(), 2u);
  EXPECT_NEAR(places[0].y, 5, 1e-9);
  EXPECT_NEAR(places[1].y, 15, 1e-9);
  dev.calls.clear();
  l.Draw(up, 2);
  ASSERT_EQ(dev.calls.size(), 2u);
  EXPECT_NEAR(std::remainder(dev.calls[0].escapement - 90, 360), 0, 1e-9);  // -270: the same turn
  // The characters stand at their exact points, not on whole units of the
  // page (its millimetres).
  const _FPOINT off[2] = {{0.25, 0.75}, {40.25, 0.75}};
  l.pszText = u"全角";
  const auto exact = l.Place(off, 2);
  ASSERT_EQ(exact.size(), 2u);
  EXPECT_NEAR(exact[0].x, 10.25, 1e-9);
  EXPECT_NEAR(exact[1].x, 30.25, 1e-9);
  EXPECT_NEAR(exact[0].y, 0.75, 1e-9);
  // Nothing on an empty text or a line of length 0.
  const _FPOINT dot[2] = {{5, 5}, {5, 5}};
  EXPECT_TRUE(l.Place(dot, 2).empty());
  l.pszText = u"";
  EXPECT_TRUE(l.Place(line, 2).empty());
}

namespace {
// An arc (10, 50)-(90, 50) labelled with its ID in a 12-unit font of fixed
// size, in a display mode with arc texts on; no lines or node marks.
struct ArcLabelProject {
  KvtMgr project{1};
  KvtLayer* layer = nullptr;
  // curvedFields: the table has the curved annotation's fields (and the
  // annotation is on) unless the key turns it off or the offset field is missing.
  enum Curved { kNoFields, kFields, kKeyOff, kNoOffset };
  explicit ArcLabelProject(int lineAligned, bool curvedFields, double y = 50)
      : ArcLabelProject(lineAligned, curvedFields ? kFields : kNoFields, y) {}
  ArcLabelProject(int lineAligned, Curved curvedFields, double y) {
    auto owned = TestPlaneLayer(u"Rivers");
    layer = owned.get();
    LayerBuilder build(*layer);
    build.Arc({{10, y}, {50, y}, {90, y}});
    if (curvedFields != kNoFields) {
      KvtDb* table = layer->GetDb(KIND_ARC);
      if (curvedFields == kKeyOff) table->SetKeyInt(u"曲線注記", 0);
      EXPECT_TRUE(table->AddFieldNamed(kFtReal, u"字隔", 0, 0));
      if (curvedFields != kNoOffset) EXPECT_TRUE(table->AddFieldNamed(kFtReal, u"オフセット", 0, 0));
      EXPECT_TRUE(table->AddFieldNamed(kFtString, u"表示位置", 0, 16));
      EXPECT_TRUE(table->AddFieldNamed(kFtString, u"Name", 0, 16));
      const int name = table->GetFieldCount() - 1;
      table->GetField(name)->DispKeyF = table->GetField(name)->DispKeyB = 1;
      table->SetText(name, 1, u"AB");
    }
    for (int bk = 0; bk < 2; ++bk) {
      LayerDisp* d = layer->GetLayerDisp(KIND_ARC, bk);
      d->LDShape[0] = 0;
      d->LDShape[4] = static_cast<BYTE>(lineAligned);
      d->LDAttrib[7] = 1;
      d->Font.lfHeight = -12;
      d->SizeFix = 1;
      LayerDisp* nodes = layer->GetLayerDisp(KIND_NODE, bk);
      nodes->LDShape[0] = nodes->LDShape[1] = nodes->LDShape[2] = 0;
    }
    project.AddLayer(owned.release());
    project.SetBaseLayer(0, 1);
    UseTestDispMode(project, u"Texts", [](_DISPFLAGS& f) { f.ArcLine = 1, f.ArcAttrib = 1; });
  }
};
}  // namespace

TEST(AuxArcText, ArcLabelPassWritesAlongTheArcWhenAsked) {
  HxConfSetTarget(u"@None");
  using P = ArcLabelProject;
  const struct {
    const char* name;
    int lineAligned;
    P::Curved fields;
    std::vector<std::u16string> texts;
    // A further value "CD" with each item of the labels on a line of its
    // own: texts along the arc join their items with the project's separator
    // (a blank), a line feed laid along the arc standing for nothing.
    bool secondValue = false;
  } cases[] = {
      {"plain label", 0, P::kNoFields, {u"1"}},
      {"line-aligned text and the label", 1, P::kNoFields, {u"1", u"1"}},
      {"curved annotation alone, without the ID", 0, P::kFields, {u"A", u"B"}},
      {"the table's key turns the curved annotation off", 0, P::kKeyOff, {u"1", u"AB"}},
      {"no offset field: an ordinary label", 0, P::kNoOffset, {u"1", u"AB"}},
      {"a curved annotation of two values", 0, P::kFields, {u"A", u"B", u" ", u"C", u"D"}, true},
      {"a line-aligned text of the ID and a value, and the label", 1, P::kNoFields,
       {u"1", u" ", u"C", u"D", u"1", u"CD"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool curved = c.fields == P::kFields;
    ArcLabelProject p(c.lineAligned, c.fields, 50);
    if (c.secondValue) {
      KvtDb* table = p.layer->GetDb(KIND_ARC);
      ASSERT_TRUE(table->AddFieldNamed(kFtString, u"Note", 0, 16));
      const int note = table->GetFieldCount() - 1;
      table->GetField(note)->DispKeyF = table->GetField(note)->DispKeyB = 1;
      table->SetText(note, 1, u"CD");
      for (int bk = 0; bk < 2; ++bk) p.layer->GetLayerDisp(KIND_ARC, bk)->Horzontal = 0;
    }
    std::vector<std::u16string> texts;
    std::vector<_FPOINT> at;
    for (const RecordedCall& call : PaintOnTestPage(p.project))
      if (call.op == "text") texts.push_back(call.text), at.push_back(call.pts[0]);
    EXPECT_EQ(texts, c.texts);
    if (c.lineAligned && at.size() == 2) EXPECT_NEAR(at[0].x, 50, 1e-6);  // one character on the whole arc: its middle
    if (curved && at.size() >= 2) EXPECT_NEAR((at.front().x + at.back().x) / 2, 50, 1e-6);  // about the middle
  }
}

// [SystemEnvMgr] FastPrint (on by default) passes over the curved texts of
// arcs wholly outside the map clip before they are laid out; off, they are
// taken up (the device then clips their characters away).
namespace {
class ItemLog : public RecordingDev {
public:
  void SetCurrentItem(const _ITEMID* item) override {
    if (item && item->ID) ++items;
    RecordingDev::SetCurrentItem(item);
  }
  int items = 0;
};
}  // namespace

TEST(AuxArcText, FastPrintPassesOverCurvedTextsOutsideTheClip) {
  HxTestDir dir;
  const struct {
    const char* ini;
    double y;
    int items;
    size_t texts;
  } cases[] = {{"", 50, 1, 2}, {"", 150, 0, 0}, {"[SystemEnvMgr]\nFastPrint=0\n", 150, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ini << " y " << c.y);
    dir.Write("s.ini", c.ini);
    HxConfSetTarget(dir.WPath("s.ini").c_str());
    ArcLabelProject p(0, true, c.y);
    ItemLog dev;
    PaintCodesOnTestPage(p.project, dev, {101, 1101, 121, 1121});
    size_t texts = 0;
    for (const RecordedCall& call : dev.calls) texts += call.op == "text";
    EXPECT_EQ(dev.items, c.items);
    EXPECT_EQ(texts, c.texts);
  }
  HxConfSetTarget(u"@None");
}
