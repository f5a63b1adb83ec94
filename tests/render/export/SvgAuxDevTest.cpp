// The SVG device: well-formed output (xmllint), page millimetres with y up
// on the device, groups with escaped data, strokes, dashes, hatches, CMYK,
// texts and images; the drawing as rsvg-convert renders it.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "layer/KvtLayer.h"
#include "project/LayerFeatureSource.h"
#include "SvgPage.h"
#include "render/export/SvgAuxDev.h"
#include "render/export/SvgToolKit.h"
#include "style/StyleRecords.h"
#include "tests/util/HxTestDir.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"

namespace {

std::string Bytes(const CMemFile& f) {
  return std::string(reinterpret_cast<const char*>(f.GetBufferPtr()), static_cast<size_t>(f.GetLength()));
}

// A page of 40 x 20 mm: a red square at (5, 5)-(15, 15) mm (y up), a blue
// hatched triangle on the right, a dashed line, a text and a circle.
std::string DrawSample(bool withItems) {
  CMemFile file;
  SvgAuxDev dev;
  dev.SetFile(&file);
  const _FRECT page(0, 0, 40, 20);
  dev.SetPageSize(1, 40, 20);
  dev.BeginDocument(&page, &page, nullptr);
  dev.SetState(72);
  dev.SetClipRect(&page, 1);
  _POLBRUSH white;
  white.Color = RGB(255, 255, 255);
  dev.SetPolBrush(&white, nullptr);
  dev.FillBackground();
  KvtLayer layer;
  layer.SetTitle(u"Roads <&\"main\">");
  const LayerFeatureSource source(&layer);
  dev.SetCurrentLayer(&source);
  if (withItems) {
    const _ITEMID item(7, 3, 42);
    dev.SetCurrentItem(&item);
    dev.SetItemText(u"A&B");
  }
  dev.SelectStockObject(NULL_PEN);
  _POLBRUSH red;
  red.Color = RGB(255, 0, 0);
  dev.SetPolBrush(&red, nullptr);
  const _FPOINT square[] = {{5, 5}, {5, 15}, {15, 15}, {15, 5}, {5, 5}};
  dev.Polygon(square, 5, nullptr);
  _POLBRUSH hatch;
  hatch.Color = RGB(0, 0, 255);
  hatch.Pattern = kPatternCross;
  dev.SetPolBrush(&hatch, nullptr);
  const _FPOINT tri[] = {{25, 2}, {38, 2}, {38, 18}, {25, 2}};
  dev.Polygon(tri, 4, nullptr);
  const _ITEMID none;
  dev.SetCurrentItem(&none);
  _ARCPEN dashed;
  dashed.Style = kPenUserStyle | kPenCapFlat;
  dashed.Width = 0.5f;
  dashed.Color = RGB(0, 128, 0);
  dashed.DashCount = 2;
  dashed.DashStyle[0] = 2.0f, dashed.DashStyle[1] = 1.0f;
  dev.SetArcPen(&dashed, nullptr);
  const _FPOINT line[] = {{1, 19}, {39, 19}};
  dev.Polyline(line, 2);
  _AUXFONT font = dev.CurrentFont();
  font.fHeight = 3, font.fEscapement = 30;
  dev.SetFontRecord(font);
  dev.SetTextAlign(1 | 24);
  dev.SetTextColor(RGB(0, 0, 0), nullptr);
  dev.TextOut(_FPOINT(20, 10), u"Tōkyō <1>", 0, 0.0);
  dev.SetCurrentLayer(nullptr);
  dev.SetClipRect(nullptr, 0);
  dev.EndDocument();
  EXPECT_EQ(dev.GetError(), 0);
  return Bytes(file);
}

}  // namespace

TEST(SvgAuxDev, WritesWellFormedSvgInPageMillimetres) {
  const std::string svg = DrawSample(true);
  HxTestDir dir;
  dir.Write("sample.svg", svg);
  ASSERT_TRUE(svgtest::Have("/usr/bin/xmllint")) << "xmllint (libxml2-utils) is needed";
  EXPECT_EQ(svgtest::XmlLint(dir.Path("sample.svg"), dir.Path("lint.log")), 0) << dir.Read("lint.log") << svg;
  EXPECT_NE(svg.find("width=\"40mm\" height=\"20mm\" viewBox=\"0 0 40 20\""), std::string::npos);
  // y flipped: the square's corner (5, 15) is at SVG y 5.
  EXPECT_NE(svg.find("M5,15L5,5L15,5L15,15L5,15Z"), std::string::npos) << svg;
  EXPECT_NE(svg.find("data-layer=\"Roads &lt;&amp;&quot;main&quot;&gt;\""), std::string::npos);
  EXPECT_NE(svg.find("<g data-kind=\"polygon\" data-id=\"42\" data-group=\"A&amp;B\">"), std::string::npos);
  EXPECT_NE(svg.find("stroke-dasharray=\"2,1\""), std::string::npos);
  EXPECT_NE(svg.find("stroke-width=\"0.5\""), std::string::npos);
  EXPECT_EQ(svg.find("stroke-linecap"), std::string::npos) << "flat caps are SVG's own butt";
  EXPECT_NE(svg.find("<pattern id=\"h1\""), std::string::npos);
  EXPECT_NE(svg.find("fill=\"url(#h1)\""), std::string::npos);
  EXPECT_NE(svg.find("data-cmyk=\"00646400\""), std::string::npos) << "red: M and Y 100";
  EXPECT_NE(svg.find("text-anchor=\"middle\" dominant-baseline=\"alphabetic\" transform=\"rotate(-30 20 10)\""),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find(">T\xC5\x8Dky\xC5\x8D &lt;1&gt;</text>"), std::string::npos) << "UTF-8, escaped";
  EXPECT_EQ(svg.find("&gt;\">\r\n</g>"), std::string::npos) << "no empty group";
}

TEST(SvgAuxDev, GroupsOpenOnlyAroundOutput) {
  CMemFile file;
  SvgAuxDev dev;
  dev.SetFile(&file);
  const _FRECT page(0, 0, 10, 10);
  dev.SetPageSize(1, 10, 10);
  dev.BeginDocument(&page, &page, nullptr);
  const TitledFeatureSource layer(u"Empty");
  dev.SetCurrentLayer(&layer);
  const _ITEMID item(1, 1, 5);
  dev.SetCurrentItem(&item);
  dev.SetCurrentLayer(nullptr);
  dev.EndDocument();
  const std::string svg = Bytes(file);
  EXPECT_EQ(svg.find("<g"), std::string::npos) << svg;
}

namespace {
// A 2 x 1 24-bit picture: blue on the left, red on the right.
std::vector<uint8_t> BlueRedDib() {
  std::vector<uint8_t> dib(sizeof(BITMAPINFOHEADER) + 8, 0);
  BITMAPINFOHEADER h{40, 2, 1, 1, 24, BI_RGB, 8, 0, 0, 0, 0};
  std::memcpy(dib.data(), &h, sizeof h);
  uint8_t* bits = dib.data() + sizeof h;
  bits[0] = 255;  // BGR blue
  bits[5] = 255;  // BGR red
  return dib;
}
}  // namespace

TEST(SvgAuxDev, EmbedsImagesAsPngPlacedByTheirCorners) {
  CMemFile file;
  SvgAuxDev dev;
  dev.SetFile(&file);
  const _FRECT page(0, 0, 20, 10);
  dev.SetPageSize(1, 20, 10);
  dev.BeginDocument(&page, &page, nullptr);
  const std::vector<uint8_t> dib = BlueRedDib();
  // Corners (x1,y1), (x1,y2), (x2,y2), (x2,y1) of the page's right half.
  const _FPOINT corners[4] = {{10, 0}, {10, 10}, {20, 10}, {20, 0}};
  EXPECT_EQ(dev.CanOutImage(), 1);
  EXPECT_EQ(dev.OutImage(reinterpret_cast<const BITMAPINFOHEADER*>(dib.data()), corners, u"photo", u"p.png"), 1);
  dev.EndDocument();
  const std::string svg = Bytes(file);
  EXPECT_NE(svg.find("matrix(5 0 0 10 10 0)"), std::string::npos) << svg;
  EXPECT_NE(svg.find("xlink:href=\"data:image/png;base64,iVBOR"), std::string::npos);
  HxTestDir dir;
  dir.Write("image.svg", svg);
  ASSERT_TRUE(svgtest::Have("/usr/bin/xmllint"));
  EXPECT_EQ(svgtest::XmlLint(dir.Path("image.svg"), dir.Path("lint.log")), 0) << dir.Read("lint.log");
  if (!svgtest::Have("/usr/bin/rsvg-convert")) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
  ASSERT_EQ(svgtest::Rasterise(dir.Path("image.svg"), dir.Path("image.png"), 40, 20, dir.Path("rsvg.log")), 0)
      << dir.Read("rsvg.log");
  const svgtest::Picture p = svgtest::ReadPng(dir.Path("image.png"));
  ASSERT_EQ(p.w, 40);
  EXPECT_TRUE(svgtest::Near(p.At(24, 10), 0x0000FF, 40)) << std::hex << p.At(24, 10);
  EXPECT_TRUE(svgtest::Near(p.At(36, 10), 0xFF0000, 40)) << std::hex << p.At(36, 10);
  EXPECT_TRUE(svgtest::Near(p.At(5, 10), 0xFFFFFF, 8)) << "the left half stays empty";
}

TEST(SvgAuxDev, RendersWhereTheDeviceDrewIt) {
  if (!svgtest::Have("/usr/bin/rsvg-convert")) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
  HxTestDir dir;
  dir.Write("sample.svg", DrawSample(false));
  // 4 pixels a millimetre.
  ASSERT_EQ(svgtest::Rasterise(dir.Path("sample.svg"), dir.Path("sample.png"), 160, 80, dir.Path("rsvg.log")), 0)
      << dir.Read("rsvg.log");
  const svgtest::Picture p = svgtest::ReadPng(dir.Path("sample.png"));
  ASSERT_EQ(p.w, 160);
  ASSERT_EQ(p.h, 80);
  // The red square: x 5..15 mm, y 5..15 mm from the bottom.
  EXPECT_EQ(p.At(40, 40), 0xFF0000u);
  EXPECT_EQ(p.At(22, 58), 0xFF0000u);
  EXPECT_EQ(p.At(40, 66), 0xFFFFFFu) << "below the square";
  // The dashed green line 1 mm from the top: dashes and gaps along it.
  int green = 0, white = 0;
  for (int x = 8; x < 150; ++x) {
    const uint32_t v = p.At(x, 4);
    green += svgtest::Near(v, 0x008000, 60);
    white += svgtest::Near(v, 0xFFFFFF, 30);
  }
  EXPECT_GT(green, 60);
  EXPECT_GT(white, 25);
  // The cross hatch: blue lines across lighter cells inside the triangle.
  int darkest = 255, lightest = 0;
  for (int x = 130; x < 150; ++x) {
    const uint32_t v = p.At(x, 40);
    EXPECT_EQ(v & 0xFF, 0xFFu) << "blue on white only";
    darkest = std::min(darkest, svgtest::Channel(v, 2)), lightest = std::max(lightest, svgtest::Channel(v, 2));
  }
  EXPECT_LT(darkest, 0x80);
  EXPECT_GT(lightest - darkest, 80);
}

TEST(SvgAuxDev, ImagesBesideTheDrawingAreNewFiles) {
  HxTestDir dir;
  const std::u16string folder = HxU16FromUtf8(dir.Path("")) + u"/";
  dir.Write("photo.png", "kept");  // a file already there is never overwritten
  CMemFile file;
  SvgAuxDev dev;
  dev.SetFile(&file);
  dev.SetImageFolder(folder, u"map");
  const _FRECT page(0, 0, 20, 10);
  dev.SetPageSize(1, 20, 10);
  dev.BeginDocument(&page, &page, nullptr);
  const std::vector<uint8_t> dib = BlueRedDib();
  const _FPOINT corners[4] = {{10, 0}, {10, 10}, {20, 10}, {20, 0}};
  const auto* d = reinterpret_cast<const BITMAPINFOHEADER*>(dib.data());
  EXPECT_EQ(dev.OutImage(d, corners, u"photo", u""), 1);
  EXPECT_EQ(dev.OutImage(d, corners, u"photo", u""), 1);
  EXPECT_EQ(dev.OutImage(d, corners, u"", u""), 1);
  dev.EndDocument();
  const std::vector<std::u16string> want = {u"photo_2.png", u"photo2.png", u"map_img.png"};
  EXPECT_EQ(dev.ImageFiles(), want);
  EXPECT_EQ(dir.Read("photo.png"), "kept");
  for (const auto& f : want) {
    const std::string bytes = dir.Read(HxUtf8FromU16(f));
    EXPECT_EQ(bytes.substr(0, 4), "\x89PNG") << HxUtf8FromU16(f);
  }
  const std::string svg = Bytes(file);
  EXPECT_NE(svg.find("xlink:href=\"photo_2.png\""), std::string::npos) << svg;
  EXPECT_EQ(svg.find("base64"), std::string::npos);
}

namespace {

// The groups of a drawing in the order they open and close: 'L' a layer,
// 'I' an element, 'C' a clip; well nested when every close meets its open.
std::string GroupTrace(const std::string& svg) {
  std::string trace;
  static const std::regex tag(R"(<g( data-layer| data-kind| clip-path)?[^>]*>|</g>)");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), tag); it != std::sregex_iterator(); ++it) {
    const std::string t = it->str();
    if (t == "</g>") trace += ')';
    else if (t.find("data-layer") != std::string::npos) trace += 'L';
    else if (t.find("data-kind") != std::string::npos) trace += 'I';
    else if (t.find("clip-path") != std::string::npos) trace += 'C';
  }
  return trace;
}

}  // namespace

// A clip path's group stays inside the element's and the layer's groups: a
// clip still open when its element ends closes with it (its end then closes
// nothing), and an element begun inside a clip of the layer ends before the
// clip does and goes on in a group of its own, its ID kept.
TEST(SvgAuxDev, ClipGroupsNestInsideTheElementsAndLayersGroups) {
  struct Case {
    const char* name;
    std::vector<std::string> steps;  // "item N", "clip", "end", "line", "layer", "nolayer"
    std::string trace;
  };
  const Case cases[] = {
      {"inside an element", {"layer", "item 1", "clip", "line", "end", "line", "item 0", "nolayer"}, "LIC)))"},
      {"element ends first", {"layer", "item 1", "clip", "line", "item 2", "line", "end", "nolayer"}, "LIC))I))"},
      {"element begun inside a layer's clip",
       {"layer", "clip", "item 3", "line", "end", "line", "item 0", "nolayer"},
       "LCI))I))"},
      {"clip at the document's level", {"clip", "line", "layer", "line", "nolayer", "end"}, "CL))"},
      {"document's clip ended inside a layer", {"clip", "layer", "line", "end", "line", "nolayer"}, "CL))L)"},
  };
  for (const Case& c : cases) {
    const std::string svg = DrawSvgPage(40, 20, [&](SvgAuxDev& dev, const _FRECT&) {
      KvtLayer layer;
      layer.SetTitle(u"Layer");
      const LayerFeatureSource source(&layer);
      const _FPOINT ring[] = {{1, 1}, {39, 1}, {39, 19}, {1, 19}};
      const _FPOINT line[] = {{0, 0}, {40, 20}};
      dev.SelectStockObject(BLACK_PEN);
      for (const std::string& s : c.steps) {
        if (s == "layer") dev.SetCurrentLayer(&source);
        else if (s == "nolayer") dev.SetCurrentLayer(nullptr);
        else if (s == "clip") dev.BeginClipPath(ring, 4, nullptr);
        else if (s == "end") dev.EndClipPath();
        else if (s == "line") dev.Polyline(line, 2);
        else if (s.rfind("item ", 0) == 0) {
          const _ITEMID item(7, 1, std::stoi(s.substr(5)));
          dev.SetCurrentItem(&item);
        }
      }
    });
    EXPECT_EQ(GroupTrace(svg), c.trace) << c.name << "\n" << svg;
    HxTestDir dir;
    ExpectWellFormedSvg(dir, "clip.svg", svg);
  }
}
