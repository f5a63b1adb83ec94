// Texts and point symbols hit inside the boxes they cover on the device:
// the text measured with its font, turned with its angle; the symbol by its
// pattern's size and hot spot. One map unit a pixel on a 1000 x 1000 view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "coord/MapViewTransform.h"
#include "platform/gdi/Gdi.h"
#include "shape/EShapeHit.h"
#include "shape/EShapePoint.h"
#include "shape/EShapeText.h"
#include "shape/KvtEShape.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"
#include "util/HxMemFile.h"

namespace {

// Checks the device boxes of texts and point symbols, and the XML form of texts and positions. A
// BoxScene holds the view, a device context and the document, and its Search builds a hit record
// pointing at all three, so a record must not outlive its scene. The box tests measure an element
// with GetTextBox or GetSymbolBox in device pixels, turn chosen pixels back to map points with
// World, and pass those to HitTest. Pass 4 asks for inside hits and pass 1 for the position
// itself. The XML tests need no scene: they read or write a KvtEShape and compare the fields.
struct BoxScene {
  BoxScene() {
    view.SetView(HxRotRect(500, 500, 1000, 1000), _FRECT(0, 0, 1000, 1000), 0, 1);
    // A memory context that goes with the screen is enough, since the tests measure fonts and draw
    // nothing. The destructor deletes it.
    dc = CreateCompatibleDC(nullptr);
  }
  ~BoxScene() { DeleteDC(dc); }
  // The map point under a device pixel.
  _FPOINT World(double x, double y) const {
    _FPOINT w;
    view.DeviceToWorld(_FPOINT(x, y, 0), &w.x, &w.y, &w.z);
    return w;
  }
  _FPOINT Device(const _FPOINT& p) const {
    _FPOINT d;
    view.WorldToDevice(p, &d.x, &d.y, &d.z);
    return d;
  }
  // The tolerance is half a map unit each way, so the search box is 1 x 1, at scale 1000 and 96
  // dpi. The pass is set after Setup, and null params leave the record's renderParams as Setup
  // left them.
  ESFindByPos Search(const _FPOINT& at, int pass, RenderParams* params = nullptr) {
    ESFindByPos s;
    s.Setup(at, {0.5, 0.5, 0}, &doc, 1000, dc, 96, &view);
    s.pass = pass;
    if (params) s.renderParams = params;
    return s;
  }
  KvtEShapeText& AddText(const char16_t* text, float mm) {
    auto e = std::make_unique<KvtEShapeText>(1);
    e->pos = {300, 300, 0};
    e->string = text;
    // With bylayer 0 the text uses its own pack, and with fix 1 the size is in millimetres on
    // paper: 5 mm at 96 dpi is 5 / 25.4 * 96 = 18.9 pixels.
    e->m_Pack.bylayer = 0;
    e->m_Pack.fix = 1;
    e->m_Pack.size[0] = mm;
    // The reference is taken before the move, because e is null afterwards. Moving the unique_ptr
    // does not move the element itself, so tests can go on changing it inside the document.
    KvtEShapeText& ref = *e;
    doc.AddElm(std::move(e));
    return ref;
  }
  MapViewTransform view;
  HDC dc;
  KvtEShape doc;
};

// Corners 0 and 1 are the two ends of the side that runs along the letters' height. Measuring
// between them gives the height at any angle of the text.
double Height(const _FPOINT box[4]) { return std::hypot(box[0].x - box[1].x, box[0].y - box[1].y); }

// A bitmap pattern of 8 x 16 pixels with its hot spot at (2, 3).
std::unique_ptr<RenderParams> PatternTable() {
  auto rp = std::make_unique<RenderParams>();
  // A 40-byte bitmap header, then 3 bytes a pixel. A row of 8 pixels takes 24 bytes, a multiple of
  // 4, so no row padding is needed: 40 + 384 = 424 bytes.
  std::vector<uint8_t> dib(40 + 8 * 16 * 3, 0);
  // The header's first three fields: its own size, the width and the height. The other fields and
  // the pixels stay zero.
  const int32_t head[] = {40, 8, 16};
  std::memcpy(dib.data(), head, sizeof head);
  _PNTPAT pattern;
  // The range covers symbol 3 alone, so a point with symbol 9 finds no pattern in this table.
  pattern.Range0 = pattern.Range1 = 3;
  pattern.Image = StyleBlock::FromBytes(dib.data(), dib.size());
  pattern.ImageSize = static_cast<int32_t>(dib.size());
  pattern.Spot[0] = 2;
  pattern.Spot[1] = 3;
  rp->AddPntPats(&pattern, 1, 1);
  return rp;
}

}  // namespace

TEST(EShapeHitBoxes, TextIsHitInsideItsMeasuredBoxBelowAndRightOfTheAnchor) {
  BoxScene scene;
  KvtEShapeText& text = scene.AddText(u"WWWW", 5);
  _FPOINT box[4];
  // The probe supplies the view, context and dpi for measuring. It stands at the map origin, far
  // from the text, and the box still starts at the text's anchor.
  ESFindByPos probe = scene.Search({0, 0, 0}, 4);
  ASSERT_EQ(text.GetTextBox(probe, box), 1);
  const _FPOINT anchor = scene.Device(text.pos);
  EXPECT_DOUBLE_EQ(box[1].x, anchor.x);
  EXPECT_DOUBLE_EQ(box[1].y, anchor.y);
  // Corner 1 is the anchor, corner 2 lies one text width along the line and corner 0 one text
  // height below the anchor, so an unturned box gives its sides by plain differences.
  const double w = box[2].x - box[1].x, h = box[0].y - box[1].y;
  EXPECT_GT(w, 2 * h);  // four wide letters
  EXPECT_GE(h, 18);     // 5 mm: a font 18 pixels high
  // Inside the box (below-right of the anchor on the device): an inside hit.
  ESFindByPos in = scene.Search(scene.World(anchor.x + w / 2, anchor.y + h / 2), 4);
  EXPECT_EQ(text.HitTest(in), kEShapeHitInside);
  ASSERT_EQ(in.GetResultCount(), 1);
  // An inside hit has distance 0 wherever in the box the search falls, here at its middle.
  EXPECT_EQ(in.GetResult(0).dist, 0);
  // Above the anchor: nothing inside; the vertex pass still finds the anchor itself.
  ESFindByPos above = scene.Search(scene.World(anchor.x + w / 2, anchor.y - h / 2), 4);
  EXPECT_EQ(text.HitTest(above), 0);
  // Pass 1 compares the position alone with the search box and needs no measured text.
  ESFindByPos vertex = scene.Search(text.pos, 1);
  EXPECT_EQ(text.HitTest(vertex), kEShapeHitVertex);
  // Without a device context there is no box to measure.
  ESFindByPos blind;
  // The same map point as the inside hit above, with only the device context missing, so the
  // missing context alone explains the lost hit.
  blind.Setup(scene.World(anchor.x + w / 2, anchor.y + h / 2), {0.5, 0.5, 0}, &scene.doc, 1000, nullptr, 96,
              &scene.view);
  blind.pass = 4;
  EXPECT_EQ(text.HitTest(blind), 0);
  EXPECT_EQ(text.GetTextBox(blind, box), 0);
}

TEST(EShapeHitBoxes, TextBoxTurnsWithTheTextAndSmallTextsMeasureAtSixPixels) {
  BoxScene scene;
  KvtEShapeText& text = scene.AddText(u"WWWW", 5);
  text.angle[1] = 90;  // turned counter-clockwise: the text runs up the screen
  _FPOINT box[4];
  ESFindByPos probe = scene.Search({0, 0, 0}, 4);
  ASSERT_EQ(text.GetTextBox(probe, box), 1);
  const _FPOINT anchor = scene.Device(text.pos);
  // The sine and cosine of 90 degrees are not exact in floating point, so the x of the far corner
  // gets a small tolerance where the unturned box was compared exactly.
  EXPECT_NEAR(box[2].x, anchor.x, 1e-9);
  EXPECT_LT(box[2].y, anchor.y - 40);
  // After the quarter turn the width runs up and the height runs right, so this pixel is 30 along
  // the text and 5 into its height.
  ESFindByPos up = scene.Search(scene.World(anchor.x + 5, anchor.y - 30), 4);
  EXPECT_EQ(text.HitTest(up), kEShapeHitInside);
  // This pixel would lie inside the unturned box, 30 to the right and 5 down, so a miss shows that
  // the hit test uses the turned one.
  ESFindByPos right = scene.Search(scene.World(anchor.x + 30, anchor.y + 5), 4);
  EXPECT_EQ(text.HitTest(right), 0);
  // 0.5 mm and 1.5 mm (1.9 and 5.7 pixels) both take a 6-pixel font; 3 mm does not.
  _FPOINT tiny[4], small[4], larger[4];
  ASSERT_EQ(scene.AddText(u"Ag", 0.5f).GetTextBox(probe, tiny), 1);
  ASSERT_EQ(scene.AddText(u"Ag", 1.5f).GetTextBox(probe, small), 1);
  ASSERT_EQ(scene.AddText(u"Ag", 3.0f).GetTextBox(probe, larger), 1);
  // Keeps the equality below from passing on two boxes of no height.
  EXPECT_GT(Height(tiny), 0);
  EXPECT_DOUBLE_EQ(Height(tiny), Height(small));
  EXPECT_GT(Height(larger), Height(small));
  // A text taking its layer's pack measures with the layer's size.
  KvtEShapeText& byLayer = scene.AddText(u"Ag", 0.5f);
  byLayer.m_Pack.bylayer = 1;
  EShapeLayer* layer = scene.doc.GetLayerAt(0);
  ASSERT_NE(layer, nullptr);
  layer->text.fix = 1;
  layer->text.size[0] = 3.0f;
  _FPOINT fromLayer[4];
  ASSERT_EQ(byLayer.GetTextBox(probe, fromLayer), 1);
  EXPECT_DOUBLE_EQ(Height(fromLayer), Height(larger));
}

TEST(EShapeHitBoxes, PointIsHitInsideItsSymbolBox) {
  BoxScene scene;
  std::unique_ptr<RenderParams> table = PatternTable();
  RenderParams* rp = table.get();
  auto e = std::make_unique<KvtEShapePoint>(1);
  e->pos = {600, 600, 0};
  e->m_Pack.bylayer = 0;
  e->m_Pack.fix = 1;
  e->m_Pack.symbol = 3;
  // The width comes from the size, 5 / 25.4 * 96 = 18.9 pixels, and the height follows the
  // pattern's 8 to 16 proportions, twice the width.
  e->m_Pack.size = 5;  // 18.9 pixels wide, 37.8 high
  KvtEShapePoint& point = *e;
  scene.doc.AddElm(std::move(e));
  _FPOINT box[4];
  ESFindByPos probe = scene.Search({0, 0, 0}, 4, rp);
  ASSERT_EQ(point.GetSymbolBox(probe, box), 1);
  const _FPOINT d = scene.Device(point.pos);
  const double w = 5 / 25.4 * 96;
  // The hot spot is taken in device pixels and does not grow with the symbol: 2 pixels to the left
  // here, though the 8-pixel pattern is drawn 18.9 wide.
  EXPECT_DOUBLE_EQ(box[0].x, d.x - 2);
  EXPECT_DOUBLE_EQ(box[0].y, d.y + 3);
  EXPECT_DOUBLE_EQ(box[2].x, d.x + w - 2);
  EXPECT_DOUBLE_EQ(box[2].y, d.y - 2 * w - 3);
  ESFindByPos in = scene.Search(scene.World(d.x + 8, d.y - 30), 4, rp);
  EXPECT_EQ(point.HitTest(in), kEShapeHitInside);
  // 10 pixels below the position is past the box's lower edge at 3 pixels, even with the
  // half-pixel tolerance added.
  ESFindByPos out = scene.Search(scene.World(d.x + 8, d.y + 10), 4, rp);
  EXPECT_EQ(point.HitTest(out), 0);
  // No box: a symbol no pattern carries, or one below 3 pixels (0.2 mm).
  point.m_Pack.symbol = 9;
  EXPECT_EQ(point.GetSymbolBox(probe, box), 0);
  point.m_Pack.symbol = 3;
  // 0.2 mm is 0.2 / 25.4 * 96 = 0.76 pixels. The symbol is set back to 3 first, so the size alone
  // takes the box away.
  point.m_Pack.size = 0.2f;
  EXPECT_EQ(point.GetSymbolBox(probe, box), 0);
  // This search hit the point before its pack was changed, so the miss comes from the missing box
  // and not from the place.
  EXPECT_EQ(point.HitTest(in), 0);
}

namespace {

// Wraps the elements in the document's root, so each test spells out only the part it is about.
int ReadDoc(KvtEShape& doc, const std::string& body) {
  const std::string xml = "<KvtEShape>" + body + "</KvtEShape>";
  return doc.ReadXmlText(xml.data(), xml.size());
}

std::string WrittenXml(KvtEShape& doc) {
  HxMemFile file;
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot stand in a
  // function that returns a string.
  EXPECT_TRUE(doc.WriteBinary(&file, nullptr, nullptr));
  // The length is passed along, so the text does not depend on a terminating zero in the file's
  // buffer.
  return std::string(reinterpret_cast<const char*>(file.GetBufferPtr()), file.GetLength());
}

// The children go between the text's position and its string; the other fields are the values the
// text must hold after reading.
struct TextOpCase {
  const char* what;
  const char* children;
  float angle0, angle1;
  int align, direction;
};

}  // namespace

TEST(EShapeTextXml, AnglesAlignAndDirectionFromTextopAndTheElementsTextpack) {
  // A textop angle replaces the textpack's only when it has at least two numbers: 15 alone leaves
  // 1, 2 in place, while 15, 30 takes over. Of 15, 30, 45 the third number is dropped. An align or
  // direction given nowhere is 0.
  const std::vector<TextOpCase> cases = {
      {"textpack", "<textpack angle=\"1, 2\" align=\"3\" direction=\"1\"/>", 1, 2, 3, 1},
      {"textop of one number", "<textpack angle=\"1, 2\"/><textop angle=\"15\"/>", 1, 2, 0, 0},
      {"textop of two", "<textpack angle=\"1, 2\"/><textop angle=\"15, 30\" align=\"2\" direction=\"1\"/>", 15, 30, 2,
       1},
      {"textop of three", "<textop angle=\"15, 30, 45\"/>", 15, 30, 0, 0},
  };
  for (const TextOpCase& c : cases) {
    SCOPED_TRACE(c.what);
    KvtEShape doc;
    ASSERT_TRUE(ReadDoc(doc, std::string("<Text Type=\"9\"><pos>1, 2</pos>") + c.children +
                                 "<string>Hi</string></Text>"));
    ASSERT_EQ(doc.GetElmCount(), 1);
    // Slots count from 1. The cast relies on Type 9 in the XML making a text element.
    const auto* text = static_cast<const KvtEShapeText*>(doc.GetElm(1));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->angle[0], c.angle0);
    EXPECT_EQ(text->angle[1], c.angle1);
    EXPECT_EQ(text->align, c.align);
    EXPECT_EQ(text->direction, c.direction);
  }
}

TEST(EShapeTextXml, ALayersTextpackIgnoresAngleAlignAndDirection) {
  // The same textpack goes to the layer and to the text, so the two readings differ only by their
  // owner.
  const char* turned = "<textpack size=\"4, 0\" bylayer=\"0\" angle=\"10, 20\" align=\"3\" direction=\"1\"/>";
  KvtEShape doc;
  ASSERT_TRUE(ReadDoc(doc, std::string("<EShapeLayer id=\"0\" title=\"default\">") + turned +
                               "</EShapeLayer><Text Type=\"9\"><pos>1, 2</pos>" + turned +
                               "<string>Hi</string></Text>"));
  KvtEShape plain;
  ASSERT_TRUE(ReadDoc(plain, "<EShapeLayer id=\"0\" title=\"default\"><textpack size=\"4, 0\" bylayer=\"0\"/>"
                             "</EShapeLayer>"));
  ASSERT_NE(doc.GetLayerAt(0), nullptr);
  ASSERT_NE(plain.GetLayerAt(0), nullptr);
  // Shows that the layer's textpack was read; two packs left untouched would also pass the
  // comparison below.
  EXPECT_EQ(doc.GetLayerAt(0)->text.size[0], 4.0f);
  // The plain layer differs only by lacking the three attributes. Comparing the whole record
  // catches a change they make in any of its fields.
  EXPECT_EQ(std::memcmp(&doc.GetLayerAt(0)->text, &plain.GetLayerAt(0)->text, sizeof(EShapeTextPack)), 0);
  ASSERT_EQ(doc.GetElmCount(), 1);
  const auto* text = static_cast<const KvtEShapeText*>(doc.GetElm(1));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->angle[0], 10.0f);
  EXPECT_EQ(text->angle[1], 20.0f);
  EXPECT_EQ(text->align, 3);
  EXPECT_EQ(text->direction, 1);
}

// The z of a text's or a point's position is not written and reads back as 0.
TEST(EShapePositionXml, ZIsNotWrittenAndReadsBackZero) {
  for (int kind : {9, 10}) {
    SCOPED_TRACE(kind);
    KvtEShape doc;
    if (kind == 9) {
      auto e = std::make_unique<KvtEShapeText>(1);
      // The digit 7 occurs in neither x nor y, so finding one in the written position could only
      // mean that z was written.
      e->pos = {1.25, -2.5, 7};
      e->string = u"Hi";
      doc.AddElm(std::move(e));
    } else {
      auto e = std::make_unique<KvtEShapePoint>(1);
      e->pos = {1.25, -2.5, 7};
      doc.AddElm(std::move(e));
    }
    const std::string xml = WrittenXml(doc);
    const size_t open = xml.find("<pos>"), close = xml.find("</pos>");
    ASSERT_NE(open, std::string::npos);
    ASSERT_NE(close, std::string::npos);
    const std::string text = xml.substr(open + 5, close - open - 5);
    // One comma means two numbers.
    EXPECT_EQ(std::count(text.begin(), text.end(), ','), 1) << text;
    EXPECT_EQ(text.find('7'), std::string::npos) << text;
    KvtEShape back;
    ASSERT_TRUE(back.ReadXmlText(xml.data(), xml.size()));
    ASSERT_EQ(back.GetElmCount(), 1);
    const KvtEShapeElm* e = back.GetElm(1);
    ASSERT_NE(e, nullptr);
    const _FPOINT pos = kind == 9 ? static_cast<const KvtEShapeText*>(e)->pos
                                  : static_cast<const KvtEShapePoint*>(e)->pos;
    EXPECT_EQ(pos.x, 1.25);
    EXPECT_EQ(pos.y, -2.5);
    EXPECT_EQ(pos.z, 0);
  }
}

// A position on an edge of the search box is inside it for the vertex pass.
TEST(EShapeHitBoxes, PositionOnTheSearchBoxBorderIsAVertexHit) {
  struct BorderCase {
    const char* what;
    // The offset of the search centre from the position, in map units.
    double dx, dy;
    int kind;
  };
  // With the centre 0.5 to the right, the box starts at 300.5 - 0.5 = 300, exactly on the
  // position. Halves are exact in binary, so the border cases really test equality, and a further
  // 1e-6 puts the position outside.
  const std::vector<BorderCase> cases = {
      {"left edge", 0.5, 0, kEShapeHitVertex},  {"right edge", -0.5, 0, kEShapeHitVertex},
      {"bottom edge", 0, 0.5, kEShapeHitVertex}, {"top edge", 0, -0.5, kEShapeHitVertex},
      {"just beyond", 0.5 + 1e-6, 0, 0},
  };
  for (const BorderCase& c : cases) {
    for (int type : {9, 10}) {
      SCOPED_TRACE(std::string(c.what) + (type == 9 ? " text" : " point"));
      // A new scene for each case keeps an earlier element out of the document.
      BoxScene scene;
      const _FPOINT at{300, 300, 0};
      KvtEShapeElm* elm;
      if (type == 9) {
        KvtEShapeText& text = scene.AddText(u"Hi", 3);
        text.pos = at;
        elm = &text;
      } else {
        auto e = std::make_unique<KvtEShapePoint>(1);
        e->pos = at;
        // The plain pointer is taken before the move empties e; the element stays in the document
        // as long as the scene does.
        elm = e.get();
        scene.doc.AddElm(std::move(e));
      }
      ESFindByPos search = scene.Search({at.x + c.dx, at.y + c.dy, 0}, 1);
      EXPECT_EQ(elm->HitTest(search), c.kind);
      if (c.kind) {
        ASSERT_EQ(search.GetResultCount(), 1);
        EXPECT_DOUBLE_EQ(search.GetResult(0).dist, std::hypot(c.dx, c.dy));
      }
    }
  }
}

// A point taking its layer's pack takes the layer's symbol, size and fix.
TEST(EShapeHitBoxes, PointByLayerTakesTheLayersSymbolSizeAndFix) {
  struct ByLayerCase {
    const char* what;
    int symbol;
    float size;
    uint8_t fix;
    double refscale;
    int boxed;
    double width;  // pixels
  };
  // The point's own pack would give a box 18.9 pixels wide in all four cases, so each expected
  // value can only come from the layer. In the last case the size is not fixed: 5 mm at reference
  // scale 2000, seen at 1000, becomes 10 mm, or 37.8 pixels.
  const std::vector<ByLayerCase> cases = {
      {"the layer's pattern and size", 3, 8, 1, 1000, 1, 8 / 25.4 * 96},
      {"a symbol no pattern carries", 9, 5, 1, 1000, 0, 0},
      {"a size below 3 pixels", 3, 0.2f, 1, 1000, 0, 0},
      {"scaled with the layer's reference scale", 3, 5, 0, 2000, 1, 10 / 25.4 * 96},
  };
  for (const ByLayerCase& c : cases) {
    SCOPED_TRACE(c.what);
    BoxScene scene;
    std::unique_ptr<RenderParams> table = PatternTable();
    auto e = std::make_unique<KvtEShapePoint>(1);
    e->pos = {600, 600, 0};
    // Its own pack alone would give a 5 mm box of pattern 3 fixed on paper.
    e->m_Pack.bylayer = 1;
    e->m_Pack.fix = 1;
    e->m_Pack.symbol = 3;
    e->m_Pack.size = 5;
    KvtEShapePoint& point = *e;
    scene.doc.AddElm(std::move(e));
    EShapeLayer* layer = scene.doc.GetLayerAt(0);
    ASSERT_NE(layer, nullptr);
    // Makes sure that the layer changed below is the one the point refers to.
    ASSERT_EQ(scene.doc.FindLayer(static_cast<int>(point.Layer)), layer);
    layer->point.symbol = c.symbol;
    layer->point.size = c.size;
    layer->point.fix = c.fix;
    layer->refscale = c.refscale;
    _FPOINT box[4];
    ESFindByPos probe = scene.Search({0, 0, 0}, 4, table.get());
    ASSERT_EQ(point.GetSymbolBox(probe, box), c.boxed);
    // The hot spot shifts both corners by the same amount, so their difference is the bare symbol
    // width.
    if (c.boxed) EXPECT_NEAR(box[2].x - box[0].x, c.width, 1e-9);
  }
}
