// Renderer cases as data: every folder under render/cases of the test data
// holds a case.txt that describes a one-layer map and the pixels its picture
// must show. The map is painted whole (display mode, draw order, dispatch)
// into a 100 x 100 picture at 96 dpi, one map unit a pixel, north up: map
// point (x, y) is device pixel (x, 100 - y). It is painted with GDI and with GDI+ lines and fills, and every
// expected pixel must hold both times (RenderCasesTest.cpp). Adding a case is adding a folder.
//
// case.txt, one directive a line ('#' starts a comment):
//   scales VIEW LAYER REF     view, layer-frame and reference scale denominators (REF 0: none)
//   sizes scaled|fixed        the layer's pens, symbols and texts follow the map scale, or keep
//                             their size (as a new layer does)
//   mintext MM FIX            the project's minimum text size; FIX 1: smaller labels are drawn at it
//   pen RRGGBB MM             the arcs' pen: colour and width
//   arc X0 Y0 X1 Y1 [hidden]  a straight arc
//   symbol RRGGBB MM          the symbol of nodes and points: a filled square MM a side, centred
//   bitmap RRGGBB PX          the symbol instead a bitmap of PX x PX pixels of one colour, centred
//                             (a pixel of the bitmap is a pixel of the picture at 96 dpi)
//   node X Y [hidden]         a node standing alone
//   point X Y [hidden]        a point
//   brush RRGGBB              the polygons' solid brush
//   polygon X Y X Y X Y ...   a polygon ringed by one arc (closed for you)
//   font PX RRGGBB            the point labels' font: height in pixels at the layer's scale, colour
//   label X Y TEXT            a point with a label TEXT and no symbol
//   expect X Y RRGGBB         the device pixel (X, Y) has this colour
//   expect-not X Y RRGGBB     the device pixel (X, Y) has any other colour
//   expect-some X0 Y0 X1 Y1 RRGGBB   some pixel of the box (ends included) has this colour
//   expect-none X0 Y0 X1 Y1 RRGGBB   no pixel of the box has it
//   expect-ink-rows X0 Y0 X1 Y1 MIN MAX  the rows of the box that hold ink (a pixel of
//                             luminance below 128) number MIN to MAX
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ElementScene.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "draw/StyleDrawFixtures.h"
#include "project/KvtDispMode.h"
#include "project/KvtDispModeRecords.h"
#include "project/KvtSysEnv.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"


namespace rendercase {

constexpr int kSymbolKey = 5, kBrushKey = 1, kArcPenKey = 100;
constexpr uint32_t kHidden = 0x2;

inline COLORREF ColourOf(const std::string& hex) {
  const unsigned long v = std::stoul(hex, nullptr, 16);
  return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

inline std::string HexOf(COLORREF c) {
  char text[8];
  std::snprintf(text, sizeof text, "%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
  return text;
}

struct Expectation {
  enum Kind { kIs, kIsNot, kSome, kNone, kInkRows } kind;
  int x0, y0, x1, y1;
  COLORREF colour;
  int line;
  int min = 0, max = 0;
};

// One case: the map built from case.txt, then painted and checked.
class RenderCase {
public:
  explicit RenderCase(const std::filesystem::path& file) : m_file(file) {}

  // Reads the description into the scene; false (with a failure) on a bad line.
  bool Build(ElementScene& s) {
    std::ifstream in(m_file);
    if (!in) {
      ADD_FAILURE() << "cannot read " << m_file;
      return false;
    }
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
      if (const size_t hash = text.find('#'); hash != std::string::npos) text.resize(hash);
      std::istringstream words(text);
      std::string verb;
      if (!(words >> verb)) continue;
      if (!Directive(s, verb, words, line)) {
        ADD_FAILURE() << m_file << ":" << line << ": cannot read \"" << text << "\"";
        return false;
      }
    }
    return true;
  }

  // Paints the whole map; with GDI+ the painter gets a drawing object on the
  // picture. A picture of `size` pixels a side shows the same 100 x 100 map
  // units, the view scale following it (100: one map unit a pixel).
  void Paint(ElementScene& s, bool gdip, int size = 100) {
    auto* mode = new KvtDispMode;
    _DISPFLAGS& f = mode->GetModeRecord()->Foreground;
    f.ArcLine = f.TNode = f.JNode = f.Pnt = f.PolFill = 1;
    f.PntAttrib = m_labelField >= 0 ? 1 : 0;
    s.data.project.AddDispMode(mode, 1);
    s.data.project.SetDispMode(mode);
    std::unique_ptr<HxGdiGraphics> graphics(gdip ? HxGdiContext::Get()->CreateGraphics(s.picture.dc) : nullptr);
    const HxRotRect view(50, 50, 100, 100);
    const _FRECT device(0, 0, size, size);
    const std::unique_ptr<PaintCanvas> canvas = MakePaintCanvas(graphics.get(), s.picture.dc);
    KvtPaint painter;
    ASSERT_TRUE(painter.Attach(*canvas, &s.data.project, &view, &device, &device, 0.0, 96,
                               m_viewScale * 100 / size));
    if (m_refScale > 0) painter.SetRefScale(m_refScale);
    ASSERT_EQ(painter.Paint(1), 1);
    if (graphics) graphics->Flush();
  }

  void Check(const ElementScene& s, const std::string& how) const {
    ASSERT_FALSE(m_expect.empty()) << m_file << " expects nothing";
    for (const Expectation& e : m_expect) {
      const std::string where = m_file.parent_path().filename().string() + ":" + std::to_string(e.line) + " " + how;
      if (e.kind == Expectation::kInkRows) {
        int rows = 0;
        for (int y = e.y0; y <= e.y1; ++y) {
          bool ink = false;
          for (int x = e.x0; x <= e.x1 && !ink; ++x) {
            const COLORREF c = s.picture.Pixel(x, y);
            ink = (GetRValue(c) * 299 + GetGValue(c) * 587 + GetBValue(c) * 114) / 1000 < 128;
          }
          rows += ink;
        }
        EXPECT_GE(rows, e.min) << where;
        EXPECT_LE(rows, e.max) << where;
      } else if (e.kind == Expectation::kIs) {
        EXPECT_EQ(HexOf(s.picture.Pixel(e.x0, e.y0)), HexOf(e.colour)) << where;
      } else if (e.kind == Expectation::kIsNot) {
        EXPECT_NE(HexOf(s.picture.Pixel(e.x0, e.y0)), HexOf(e.colour)) << where;
      } else {
        int found = 0;
        for (int y = e.y0; y <= e.y1; ++y)
          for (int x = e.x0; x <= e.x1; ++x) found += s.picture.Pixel(x, y) == e.colour;
        if (e.kind == Expectation::kSome) EXPECT_GT(found, 0) << where;
        else EXPECT_EQ(found, 0) << where;
      }
    }
  }

private:
  bool Directive(ElementScene& s, const std::string& verb, std::istringstream& w, int line) {
    std::string hex;
    double x = 0, y = 0, mm = 0;
    if (verb == "scales") {
      double layer = 0;
      if (!(w >> m_viewScale >> layer >> m_refScale)) return false;
      s.layer.SetScaleDenomi(layer);
      return true;
    }
    if (verb == "sizes") {
      std::string how;
      if (!(w >> how) || (how != "scaled" && how != "fixed")) return false;
      for (int kind : {KIND_NODE, KIND_ARC, KIND_POL, KIND_PNT})
        for (int bk = 0; bk < 2; ++bk) s.layer.GetLayerDisp(kind, bk)->SizeFix = how == "fixed" ? 1 : 0;
      return true;
    }
    if (verb == "mintext") {
      int fix = 0;
      if (!(w >> mm >> fix)) return false;
      s.data.project.GetSysEnv()->MinTextSize = mm;
      s.data.project.GetSysEnv()->MinTextFix = fix;
      return true;
    }
    if (verb == "pen") {
      if (!(w >> hex >> mm)) return false;
      const _ARCPEN pen = ScenePen(kArcPenKey, ColourOf(hex), static_cast<float>(mm));
      s.data.project.GetRenderParams()->AddArcPens(&pen, 1, 0);
      return true;
    }
    if (verb == "arc") {
      double x1 = 0, y1 = 0;
      if (!(w >> x >> y >> x1 >> y1)) return false;
      const int id = s.build.Arc({_FPOINT(x, y, 0), _FPOINT(x1, y1, 0)});
      s.layer.GetArc(id, 1)->Flag = HiddenFlag(w);
      return true;
    }
    if (verb == "symbol") {
      if (!(w >> hex >> mm)) return false;
      VSymbolBuilder b = TestSymbol(0, 0, mm, mm);
      AddTestPolygon(b, TestPartBrush(ColourOf(hex)), {{0, 0}, {mm, 0}, {mm, mm}, {0, mm}});
      AddSymbols(s, TestSymbolEntry(b, mm / 2, mm / 2));
      return true;
    }
    if (verb == "bitmap") {
      int px = 0;
      if (!(w >> hex >> px) || px <= 0) return false;
      const COLORREF c = ColourOf(hex);
      const uint32_t quad = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
      AddSymbols(s, TestBitmapEntry(TestPackedDib(px, px, 8, {quad}, 0), px / 2.0, px / 2.0));
      return true;
    }
    if (verb == "node" || verb == "point") {
      if (!(w >> x >> y)) return false;
      const uint32_t flags = HiddenFlag(w);
      const int kind = verb == "node" ? KIND_NODE : KIND_PNT;
      const int id = kind == KIND_NODE ? s.build.Node(x, y) : s.build.Pnt(x, y);
      if (kind == KIND_NODE) s.layer.GetNode(id, 1)->Flag = flags;
      else s.layer.GetPnt(id, 1)->Flag = flags;
      s.Table(kind)->SetInt(SymbolField(s, kind), id, kSymbolKey);
      return true;
    }
    if (verb == "brush") {
      if (!(w >> hex)) return false;
      _POLBRUSH brush;
      brush.Range0 = brush.Range1 = kBrushKey;
      brush.Color = ColourOf(hex);
      s.LayerStyles(KIND_POL)->AddPolBrushes(&brush, 1, 1);
      s.layer.GetLayerDisp(KIND_POL, 0)->LDShape[0] = 1;
      return true;
    }
    if (verb == "polygon") {
      std::vector<_FPOINT> ring;
      while (w >> x >> y) ring.emplace_back(x, y, 0);
      if (ring.size() < 3) return false;
      ring.push_back(ring.front());
      const int id = s.build.Pol({s.build.Arc(ring)});
      if (m_brushField < 0) m_brushField = KeyField(s, KIND_POL, u"Kind");
      s.Table(KIND_POL)->SetInt(m_brushField, id, kBrushKey);
      return true;
    }
    if (verb == "font") {
      int px = 0;
      if (!(w >> px >> hex)) return false;
      LayerDisp* d = s.layer.GetLayerDisp(KIND_PNT, 0);
      d->Font.lfHeight = -px;
      std::memcpy(d->Font.lfFaceName, u"DejaVu Sans", 24);
      d->FontColor = static_cast<int32_t>(ColourOf(hex));
      return true;
    }
    if (verb == "label") {
      std::string label;
      if (!(w >> x >> y >> label)) return false;
      if (m_labelField < 0) m_labelField = s.AddField(KIND_PNT, kFtString, u"Name");
      s.layer.GetLayerDisp(KIND_PNT, 0)->LDShape[0] = 0;  // the label alone: no point mark
      s.Table(KIND_PNT)->SetText(m_labelField, s.build.Pnt(x, y), HxU16FromUtf8(label).c_str());
      return true;
    }
    if (verb == "expect" || verb == "expect-not") {
      Expectation e{verb == "expect" ? Expectation::kIs : Expectation::kIsNot, 0, 0, 0, 0, 0, line};
      if (!(w >> e.x0 >> e.y0 >> hex)) return false;
      e.colour = ColourOf(hex);
      m_expect.push_back(e);
      return true;
    }
    if (verb == "expect-ink-rows") {
      Expectation e{Expectation::kInkRows, 0, 0, 0, 0, 0, line};
      if (!(w >> e.x0 >> e.y0 >> e.x1 >> e.y1 >> e.min >> e.max)) return false;
      m_expect.push_back(e);
      return true;
    }
    if (verb == "expect-some" || verb == "expect-none") {
      Expectation e{verb == "expect-some" ? Expectation::kSome : Expectation::kNone, 0, 0, 0, 0, 0, line};
      if (!(w >> e.x0 >> e.y0 >> e.x1 >> e.y1 >> hex)) return false;
      e.colour = ColourOf(hex);
      m_expect.push_back(e);
      return true;
    }
    return false;
  }

  static uint32_t HiddenFlag(std::istringstream& w) {
    std::string flag;
    return (w >> flag) && flag == "hidden" ? kHidden : 0;
  }

  // The symbol in the layer's node and point styles, drawn instead of marks.
  static void AddSymbols(ElementScene& s, _PNTPAT pattern) {
    pattern.Range0 = pattern.Range1 = kSymbolKey;
    for (int kind : {KIND_NODE, KIND_PNT}) {
      s.LayerStyles(kind)->AddPntPats(&pattern, 1, 0);
      BYTE* shape = s.layer.GetLayerDisp(kind, 0)->LDShape;
      if (kind == KIND_PNT) shape[0] = 0, shape[1] = 1;  // no mark, the symbol
      else shape[0] = shape[1] = 0, shape[2] = 1;        // no marks of end or junction nodes, the symbol
    }
  }

  int SymbolField(ElementScene& s, int kind) {
    int& field = kind == KIND_NODE ? m_nodeField : m_pointField;
    if (field < 0) field = KeyField(s, kind, u"Sym");
    return field;
  }

  // A render-key field that is not a label.
  static int KeyField(ElementScene& s, int kind, const char16_t* name) {
    const int field = s.AddField(kind, kFtInteger, name, 1);
    KvtDbField* f = s.Table(kind)->GetField(field);
    f->DispKeyF = f->DispKeyB = 0;
    return field;
  }

  std::filesystem::path m_file;
  double m_viewScale = 25000, m_refScale = 0;
  int m_brushField = -1, m_nodeField = -1, m_pointField = -1, m_labelField = -1;
  std::vector<Expectation> m_expect;
};

// The case files under render/cases of the test data, in name order.
inline std::vector<std::filesystem::path> CaseFiles() {
  const char* data = std::getenv("KVT_TEST_DATA");
  const std::filesystem::path root = std::filesystem::path(data ? data : ".") / "render" / "cases";
  std::vector<std::filesystem::path> files;
  if (std::filesystem::is_directory(root))
    for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(root))
      if (std::filesystem::is_regular_file(e.path() / "case.txt")) files.push_back(e.path() / "case.txt");
  std::sort(files.begin(), files.end());
  return files;
}
}  // namespace rendercase
