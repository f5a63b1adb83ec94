// Project-view and table pictures: where they land for each rotation mode,
// the key colour and the opaque background of a nested view, one piece
// against bands, the nesting limit, and the rows, columns, lines and texts
// of a table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "../PaintFixture.h"
#include "PictureTestLayers.h"
#include "db/KvtDb.h"
#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "image/KvtImage.h"
#include "layer/LayerBuilder.h"
#include "print/KvtPicture.h"
#include "render/paint/drawers/PictureDrawer.h"
#include "render/paint/drawers/ViewPictureDrawers.h"
#include "style/RenderParams.h"
#include "util/HxConf.h"

namespace {

constexpr COLORREF kVpGreen = RGB(0, 160, 0), kVpRed = RGB(220, 0, 0), kVpWhite = RGB(255, 255, 255);
constexpr COLORREF kVpKey = RGB(255, 254, 255);


KvtPicture* VpImagePicture(COLORREF colour, const HxRotRect& where, int level) {
  auto* p = new KvtPicture;
  auto image = std::make_unique<KvtImage>();
  KvtImage::CreateEx(image.get(), 8, 8, 24, 0, nullptr, 1, colour);
  p->SetImage(std::move(image), kPicReleaseOld);
  p->SetCoordType(1);
  p->SetRotRect(where);
  p->SetLevel(level);
  return p;
}

// A project of one plane layer over (0, 0)-(1000, 1000) holding the pictures.
std::unique_ptr<KvtMgr> VpProject(std::vector<KvtPicture*> pictures) {
  auto project = std::make_unique<KvtMgr>(1);
  project->AddLayer(NewPictureTestLayer());
  project->SetBaseLayer(0, 1);
  for (KvtPicture* p : pictures) project->AddPicture(p);
  return project;
}

struct VpSquare {
  double x, y, side;
  COLORREF colour;
};

// A project whose plane layer holds solid squares of the given colours.
std::unique_ptr<KvtMgr> VpPolygonProject(std::initializer_list<VpSquare> squares) {
  auto project = std::make_unique<KvtMgr>(1);
  KvtLayer* layer = NewPictureTestLayer();
  project->AddLayer(layer);
  project->SetBaseLayer(0, 1);
  KvtDb* table = layer->GetDb(KIND_POL);
  table->AddFieldNamed(kFtInteger, u"Kind", 0, 16);
  table->GetField(0)->RenderMainKey = 1;
  auto* rp = new RenderParams;
  rp->SetTitle(u"squares");
  project->AddRenderParams(rp);
  layer->SetRenderName(KIND_POL, u"squares");
  LayerBuilder b(*layer);
  std::vector<_POLBRUSH> brushes;
  int key = 0;
  for (const VpSquare& q : squares) {
    _POLBRUSH brush;
    brush.Range0 = brush.Range1 = ++key;
    brush.Color = q.colour;
    brushes.push_back(brush);
    const int id = b.Pol({b.Arc(SquareRing(q.x, q.y, q.side))});
    table->SetInt(0, id, key);
  }
  rp->AddPolBrushes(brushes.data(), static_cast<int>(brushes.size()), 1);
  for (int bk = 0; bk < 2; ++bk) layer->GetLayerDisp(KIND_POL, bk)->LDShape[0] = 1;
  return project;
}

// A project picture of the whole nested project over `where`.
KvtPicture* VpProjectPicture(std::unique_ptr<KvtMgr> nested, const HxRotRect& where, int clear) {
  auto* p = new KvtPicture;
  p->SetProject(std::move(nested), kPicReleaseOld);
  p->SetCoordType(1);
  p->SetRotRect(where);
  p->SetViewRect(HxRotRect(500, 500, 1000, 1000));
  p->SetClearBackground(clear);
  p->SetLevel(1);
  return p;
}

class ViewPictures : public ::testing::Test {
protected:
  // The nested painters draw pictures: their drawer becomes a default for
  // this test only (the defaults are the whole program's).
  void SetUp() override {
    HxConfSetTarget(u"@None");
    PaintDrawers pictures;
    RegisterPictureDrawers(pictures);
    PaintDrawers::RegisterDefault(PaintOp::kPictures, pictures.Entry(PaintOp::kPictures));
    mode.BkPicture = 1;
  }
  void TearDown() override {
    SetPictureBandLimit(0);
    PaintDrawers::RegisterDefault(PaintOp::kPictures, saved.Entry(PaintOp::kPictures));
  }
  const PaintDrawers saved;  // the defaults as the test found them

  // The outer painter over (0, 0)-(1000, 1000) on a size x size picture,
  // the picture pre-filled with `under`.
  // smooth: the painter draws through a drawing object on the picture.
  void Attach(KvtMgr& project, int size, COLORREF under, double rotation = 0.0, bool smooth = false) {
    painter.reset();
    canvas.reset();
    graphics.reset();
    picture = std::make_unique<PaintPicture>(size, size);
    if (smooth) graphics.reset(HxGdiContext::Get()->CreateGraphics(picture->dc));
    HBRUSH brush = CreateSolidBrush(under);
    HGDIOBJ old = SelectObject(picture->dc, brush);
    PatBlt(picture->dc, 0, 0, size, size, PATCOPY);
    SelectObject(picture->dc, old);
    DeleteObject(brush);
    painter = std::make_unique<KvtPaint>();
    const HxRotRect view(500, 500, 1000, 1000);
    const _FRECT device(0, 0, size, size);
    canvas = MakePaintCanvas(graphics.get(), picture->dc);
    ASSERT_EQ(painter->Attach(*canvas, &project, &view, &device, &device, rotation, 96, 10000), 1);
    painter->UpdateTransform();
    painter->SetDispMode(&mode);
  }
  std::vector<COLORREF> Pixels(int size) const {
    std::vector<COLORREF> out;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) out.push_back(picture->Pixel(x, y));
    return out;
  }

  // Display modes with pictures shown for the projects nested in one another.
  std::unique_ptr<RecordingServices> services;
  PaintDispMode mode;
  std::unique_ptr<HxGdiGraphics> graphics;
  std::unique_ptr<PaintCanvas> canvas;  // on `graphics`, else GDI
  std::unique_ptr<KvtPaint> painter;
  std::unique_ptr<PaintPicture> picture;
};

TEST_F(ViewPictures, PlacementByRotationMode) {
  auto project = VpProject({});
  Attach(*project, 100, kVpWhite);
  // Unrotated: the extent's own angle is not applied; map y grows upwards.
  HxRotRect extent(300, 700, 200, 100);
  extent.angle = 0.5;
  PicturePlacement p = PlacePicture(*painter, extent, false, false);
  EXPECT_EQ(p.mode, 0);
  EXPECT_TRUE(p.visible);
  EXPECT_DOUBLE_EQ(p.box.x1, 20);
  EXPECT_DOUBLE_EQ(p.box.y1, 25);
  EXPECT_DOUBLE_EQ(p.box.x2, 40);
  EXPECT_DOUBLE_EQ(p.box.y2, 35);
  EXPECT_FALSE(PlacePicture(*painter, HxRotRect(1200, 500, 100, 100), false, false).visible);
  EXPECT_TRUE(PlacePicture(*painter, HxRotRect(1040, 500, 100, 100), false, false).visible);  // straddling

  // A rotated view: upright when the picture's rotation is suspended, else turning.
  Attach(*project, 100, kVpWhite, 0.25);
  p = PlacePicture(*painter, HxRotRect(500, 500, 200, 100), true, true);
  EXPECT_EQ(p.mode, -1);
  EXPECT_NEAR(p.box.x2 - p.box.x1, 20, 1);
  EXPECT_NEAR(p.box.y2 - p.box.y1, 10, 1);
  p = PlacePicture(*painter, HxRotRect(500, 500, 200, 100), false, false);
  EXPECT_EQ(p.mode, 1);
  // Twice the view on a device rectangle centred on 0: the centre lands on 0.
  EXPECT_DOUBLE_EQ(p.box.x1, -10);
  EXPECT_DOUBLE_EQ(p.box.x2, 10);
  EXPECT_TRUE(p.turned);
  EndPicturePlacement(*painter, p);
  XFORM xf{};
  GetWorldTransform(picture->dc, &xf);
  EXPECT_FLOAT_EQ(xf.eM11, 1.0f);  // the device is back as it was
  EXPECT_FLOAT_EQ(xf.eDx, 0.0f);
}

TEST_F(ViewPictures, BandRowsFollowTheLimit) {
  SetPictureBandLimit(301 * 10);
  EXPECT_EQ(BandRowsForMemory(100), 10);
  EXPECT_EQ(BandRowsForMemory(1000), 1);
  SetPictureBandLimit(0);
  EXPECT_GE(BandRowsForMemory(1000), 1);
  int w = 0, h = 10;
  EXPECT_EQ(CreateFittingDibSection(nullptr, w, h, nullptr, nullptr), nullptr);
  w = 40, h = 30;
  BITMAPINFOHEADER header{};
  void* bits = nullptr;
  HBITMAP bitmap = CreateFittingDibSection(nullptr, w, h, &header, &bits);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(header.biWidth, 40);
  EXPECT_EQ(header.biHeight, 30);
  EXPECT_EQ(header.biBitCount, 24);
  EXPECT_NE(bits, nullptr);
  DeleteObject(bitmap);
}

TEST_F(ViewPictures, KeyColourIsTransparentUnlessCleared) {
  // The nested project shows a red square in its centre and a key-coloured one in a corner.
  for (int clear : {0, 1}) {
    auto nested = VpPolygonProject({{300, 300, 400, kVpRed}, {25, 775, 200, kVpKey}});
    KvtPicture* pic = VpProjectPicture(std::move(nested), HxRotRect(500, 500, 800, 800), clear);
    auto outer = VpProject({pic});
    Attach(*outer, 100, kVpGreen);
    DrawPictureElement(*painter, *pic);
    EXPECT_EQ(picture->Pixel(50, 50), kVpRed) << clear;
    EXPECT_EQ(picture->Pixel(5, 5), kVpGreen) << clear;  // outside the picture
    // The empty area of the nested view and the key-coloured square.
    EXPECT_EQ(picture->Pixel(30, 70), clear ? kVpWhite : kVpGreen) << clear;
    EXPECT_EQ(picture->Pixel(20, 20), clear ? kVpKey : kVpGreen) << clear;
  }
}

TEST_F(ViewPictures, BandsDrawAsOnePiece) {
  // A rotated view block forces one piece; unrotated, a small limit forces bands.
  auto paint = [&](size_t limit, double factor) {
    auto nested = VpPolygonProject({{250, 350, 300, kVpRed}, {550, 200, 300, kVpGreen}});
    KvtPicture* pic = VpProjectPicture(std::move(nested), HxRotRect(500, 500, 900, 900), 1);
    auto outer = VpProject({pic});
    Attach(*outer, 120, kVpWhite);
    painter->m_fBkPicResoFactor = factor;
    SetPictureBandLimit(limit);
    DrawPictureElement(*painter, *pic);
    return Pixels(120);
  };
  const std::vector<COLORREF> whole = paint(0, 1.0);
  EXPECT_GT(std::count(whole.begin(), whole.end(), kVpRed), 900);
  // Pixels may differ only along the edges of what is drawn, never inside
  // a colour or along a band join.
  auto offEdge = [&](const std::vector<COLORREF>& other) {
    int off = 0;
    // Inside the picture's box (6, 6)-(114, 114), whose edges carry the nested layer's frame.
    for (int y = 8; y < 112; ++y)
      for (int x = 8; x < 112; ++x) {
        const COLORREF c = whole[y * 120 + x];
        if (other[y * 120 + x] == c) continue;
        bool edge = false;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) edge |= whole[(y + dy) * 120 + x + dx] != c;
        off += !edge;
      }
    return off;
  };
  EXPECT_EQ(offEdge(paint(3 * 108 * 7, 1.0)), 0);  // bands of 7 rows
  // Twice the resolution, shrunk into the same place.
  EXPECT_EQ(offEdge(paint(0, 2.0)), 0);
  // A resolution factor of 0 makes no bitmap: nothing is drawn.
  const std::vector<COLORREF> none = paint(0, 0.0);
  EXPECT_EQ(std::count(none.begin(), none.end(), kVpWhite), 120 * 120);
}

TEST_F(ViewPictures, ImagePicturesOfANestedViewDrawWholeInBands) {
  // The nested project holds an image picture; bands of 7 rows draw what one piece draws.
  auto paint = [&](size_t limit) {
    auto nested = VpProject({VpImagePicture(kVpRed, HxRotRect(500, 500, 600, 600), 0)});
    KvtPicture* pic = VpProjectPicture(std::move(nested), HxRotRect(500, 500, 900, 900), 1);
    auto outer = VpProject({pic});
    Attach(*outer, 120, kVpWhite);
    SetPictureBandLimit(limit);
    DrawPictureElement(*painter, *pic);
    return Pixels(120);
  };
  const std::vector<COLORREF> whole = paint(0);
  const std::vector<COLORREF> banded = paint(3 * 108 * 7);
  int red = 0, differ = 0;
  for (size_t i = 0; i < whole.size(); ++i) {
    red += whole[i] == kVpRed;
    differ += whole[i] != banded[i];
  }
  EXPECT_GT(red, 60 * 60);
  EXPECT_EQ(differ, 0);
}

TEST_F(ViewPictures, NestingStopsAfterSixLevels) {
  // Project k shows colour k over its whole view and project k + 1 over its centre.
  const COLORREF colours[] = {RGB(10, 0, 0), RGB(20, 0, 0), RGB(30, 0, 0), RGB(40, 0, 0), RGB(50, 0, 0),
                              RGB(60, 0, 0), RGB(70, 0, 0), RGB(80, 0, 0), RGB(90, 0, 0)};
  services = std::make_unique<RecordingServices>();
  std::unique_ptr<KvtMgr> inner;
  for (int k = 8; k >= 1; --k) {
    std::vector<KvtPicture*> pics{VpImagePicture(colours[k], HxRotRect(500, 500, 1000, 1000), 0)};
    if (inner) pics.push_back(VpProjectPicture(std::move(inner), HxRotRect(500, 500, 750, 750), 1));
    inner = VpProject(pics);
    services->modes[inner.get()] = mode;
  }
  KvtPicture* pic = VpProjectPicture(std::move(inner), HxRotRect(500, 500, 750, 750), 1);
  auto outer = VpProject({pic});
  Attach(*outer, 400, kVpWhite);
  DrawPictureElement(*painter, *pic);
  EXPECT_EQ(ProjectPictureDepth(), 0);
  // Six project pictures drawn inside one another: the sixth nested project is the last seen.
  EXPECT_EQ(picture->Pixel(200, 200), colours[6]);
}

TEST_F(ViewPictures, ProjectWithoutBaseLayerDrawsNothing) {
  auto nested = std::make_unique<KvtMgr>(1);
  KvtPicture* pic = VpProjectPicture(std::move(nested), HxRotRect(500, 500, 800, 800), 1);
  auto outer = VpProject({pic});
  Attach(*outer, 100, kVpGreen);
  DrawPictureElement(*painter, *pic);
  EXPECT_EQ(picture->Pixel(50, 50), kVpGreen);
}

// ---- table pictures ----

struct VpTable {
  std::unique_ptr<KvtDb> table = std::make_unique<KvtDb>();
  VpTable(std::initializer_list<int> sizes, int records) {
    int i = 0;
    for (int size : sizes) {
      const std::u16string name = u"F" + std::u16string(1, char16_t(u'0' + i++));
      table->AddFieldNamed(kFtString, name.c_str(), 0, 16);
      table->GetField(table->GetFieldCount() - 1)->FieldSize = size;
    }
    table->AddRecords(records, 0);
    for (int r = 1; r <= records; ++r)
      for (int f = 0; f < table->GetFieldCount(); ++f) table->SetText(f, r, u"WWWWWWWWWWWWWWWWWWWWWWWW");
  }
};

KvtPicture* VpTablePicture(std::unique_ptr<KvtDb> table, const HxRotRect& where) {
  auto* p = new KvtPicture;
  p->SetDb(std::move(table), kPicReleaseOld);
  p->SetCoordType(1);
  p->SetRotRect(where);
  p->SetScaleDenomi(10000);
  p->SetLine(1);
  p->SetLineColor(RGB(0, 0, 255));
  p->SetLineWidth(0.25f);
  LOGFONTW lf{};
  lf.lfHeight = -12;
  std::char_traits<char16_t>::copy(lf.lfFaceName, u"DejaVu Sans", 11);
  p->SetFont(lf);
  p->SetTextColor(RGB(0, 0, 0));
  return p;
}

class TablePictures : public ViewPictures {
protected:
  // Rows of the table's left column that hold line pixels, and columns of its top row.
  std::vector<int> LineRows(int x, int y1, int y2) const {
    std::vector<int> out;
    for (int y = y1; y <= y2; ++y)
      if (picture->Pixel(x, y) == RGB(0, 0, 255)) out.push_back(y);
    return out;
  }
  std::vector<int> LineColumns(int y, int x1, int x2) const {
    std::vector<int> out;
    for (int x = x1; x <= x2; ++x)
      if (picture->Pixel(x, y) == RGB(0, 0, 255)) out.push_back(x);
    return out;
  }
  int TextPixels(int x1, int y1, int x2, int y2) const {
    int n = 0;
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x) n += picture->Pixel(x, y) != kVpWhite && picture->Pixel(x, y) != RGB(0, 0, 255);
    return n;
  }
};

TEST_F(TablePictures, RowsAndColumns) {
  VpTable t({10, 30}, 3);
  KvtPicture* pic = VpTablePicture(std::move(t.table), HxRotRect(500, 500, 800, 800));
  pic->SetFieldName(1);
  auto outer = VpProject({pic});
  Attach(*outer, 400, kVpWhite);
  DrawPictureElement(*painter, *pic);
  // (40, 40)-(360, 360): four rows of 80 pixels, columns 1 : 3.
  EXPECT_EQ(LineRows(200, 41, 359), (std::vector<int>{120, 200, 280}));
  EXPECT_EQ(LineColumns(60, 41, 359), (std::vector<int>{120}));
  EXPECT_GT(TextPixels(42, 42, 118, 118), 0);
}

TEST_F(TablePictures, SelectedRecordsHiddenFieldsAndSmallFonts) {
  VpTable t({10, 30, 20}, 5);
  t.table->GetField(1)->Hide[0] = 1;  // no column and no separator
  t.table->SetSelection({4, 2});
  KvtDb* table = t.table.get();
  KvtPicture* pic = VpTablePicture(std::move(t.table), HxRotRect(500, 500, 600, 600));
  pic->SetFieldName(1);
  pic->SetSelectedRec(1);
  auto outer = VpProject({pic});
  Attach(*outer, 400, kVpWhite);
  ASSERT_EQ(table->GetSelectedCount(), 2);
  DrawPictureElement(*painter, *pic);
  // (80, 80)-(320, 320): three rows, columns 10 : 20 of the two shown fields.
  EXPECT_EQ(LineRows(200, 81, 319), (std::vector<int>{160, 240}));
  EXPECT_EQ(LineColumns(100, 81, 319), (std::vector<int>{160}));

  // At a quarter of the scale the font is 3 pixels high: lines but no text.
  LOGFONTW lf = pic->GetFont();
  lf.lfHeight = -12;
  pic->SetFont(lf);
  pic->SetScaleDenomi(2500);
  Attach(*outer, 400, kVpWhite);
  DrawPictureElement(*painter, *pic);
  EXPECT_EQ(TextPixels(82, 82, 158, 158), 0);
  EXPECT_EQ(LineRows(200, 81, 319), (std::vector<int>{160, 240}));

  // A picture whose frame holds no scale keeps its font's own size.
  pic->SetScaleDenomi(0);
  Attach(*outer, 400, kVpWhite);
  DrawPictureElement(*painter, *pic);
  EXPECT_GT(TextPixels(82, 82, 158, 158), 0);
}

TEST_F(TablePictures, NoWidthDrawsOnlyTheFill) {
  VpTable t({0, 0}, 2);
  KvtPicture* pic = VpTablePicture(std::move(t.table), HxRotRect(500, 500, 600, 600));
  pic->SetFill(1);
  pic->SetFillColor(0x80C0C0C0);
  pic->SetFrame(1);
  auto outer = VpProject({pic});
  Attach(*outer, 400, kVpWhite);
  DrawPictureElement(*painter, *pic);
  EXPECT_EQ(picture->Pixel(200, 200), RGB(0xC0, 0xC0, 0xC0));
  EXPECT_TRUE(LineRows(200, 81, 319).empty());
  EXPECT_EQ(picture->Pixel(80, 200), RGB(0xC0, 0xC0, 0xC0));  // no frame either
}

}  // namespace

#include "print/PrintFrame.h"
#include "util/GoldenImage.h"

namespace {

// A printed page as reviewed: a project view with its key colour left out
// over a grey map, a table with header, lines, frame and fill, and the print
// frame with a title, a vertical side text and plane corner labels.
TEST_F(ViewPictures, PrintedPageAsReviewed) {
  auto nested = VpPolygonProject({{100, 100, 500, kVpRed}, {450, 450, 450, kVpGreen}, {650, 100, 250, kVpKey}});
  KvtPicture* view = VpProjectPicture(std::move(nested), HxRotRect(330, 520, 400, 400), 0);
  VpTable t({10, 30}, 3);
  t.table->SetText(0, 1, u"1");
  t.table->SetText(1, 1, u"\u6771\u4EAC\u90FD");
  t.table->SetText(0, 2, u"2");
  t.table->SetText(1, 2, u"A very long cell text that ends in dots");
  KvtPicture* table = VpTablePicture(std::move(t.table), HxRotRect(740, 520, 360, 300));
  table->SetFieldName(1);
  LOGFONTW lf = table->GetFont();
  std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), u'\0');
  std::char_traits<char16_t>::copy(lf.lfFaceName, u"IPAGothic", 9);
  table->SetFont(lf);
  table->SetFill(1);
  table->SetFillColor(0x80E0F0FF);
  table->SetFrame(1);
  auto outer = VpProject({view, table});
  Attach(*outer, 400, RGB(220, 220, 220));
  DrawPictureElement(*painter, *view);
  DrawPictureElement(*painter, *table);

  PrintFrame frame;
  frame.Info.FrameIn.ArcPen.Color = RGB(0, 0, 0);
  frame.Info.FrameOut.ArcPen.Color = RGB(0, 0, 160);
  frame.Info.FrameIn.Space = _FRECT(8, 8, 8, 8);
  frame.Info.FrameOut.Space = _FRECT(8, 8, 8, 8);
  PrintFrameText& title = frame.Info.FrameText[1];
  title.Disp = 1;
  title.Text = u"%TITLE% 1:%CURRENT_SCALEDENOMI%";
  PrintFrameText& side = frame.Info.FrameText[7];
  side.Disp = 1;
  side.Text = u"\u5730\u56F3\u306E\u4F8B";
  std::char_traits<char16_t>::copy(side.Font.lfFaceName, u"@IPAGothic", 11);
  frame.Info.Mantissa = 0;
  frame.Info.CoordFont.lfHeight = -10;
  CoordInfo plane;
  plane.SetCoordType(1);
  PrintFramePage page;
  page.keywords.hasProject = true;
  page.keywords.projectTitle = u"Sample";
  page.keywords.currentScaleDenomi = 10000;
  page.baseFrame = &plane;
  page.corners[0] = _FPOINT(150, 170), page.corners[1] = _FPOINT(150, 830);
  page.corners[2] = _FPOINT(850, 830), page.corners[3] = _FPOINT(850, 170);
  frame.DrawFrame(picture->dc, _FRECT(60, 68, 340, 332), 96, page);

  cairo_surface_t* surface = picture->bm->LockSurface();
  CheckGoldenSurface(surface, GoldenPath("render/paint", "printed-page.png"));
  picture->bm->UnlockSurface(surface);
}

}  // namespace

namespace {

// A project view picture in a rotated view, as reviewed: the nested squares
// turn about the page centre by the view's rotation (counter-clockwise on the
// page), the key-coloured square leaves the grey map visible, the map outside
// the picture stays grey.
TEST_F(ViewPictures, RotatedProjectViewAsReviewed) {
  auto nested = VpPolygonProject({{100, 100, 500, kVpRed}, {450, 450, 450, kVpGreen}, {650, 100, 250, kVpKey}});
  KvtPicture* view = VpProjectPicture(std::move(nested), HxRotRect(500, 500, 560, 420), 0);
  auto outer = VpProject({view});
  // The centre of the green square's pixels, from the page centre.
  auto green = [&] {
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 200; ++x)
        if (picture->Pixel(x, y) == kVpGreen) sx += x - 99.5, sy += y - 99.5, ++n;
    EXPECT_GT(n, 1000);
    return std::pair{sx / std::max(n, 1), sy / std::max(n, 1)};
  };
  Attach(*outer, 200, RGB(220, 220, 220));
  DrawPictureElement(*painter, *view);
  const auto [ux, uy] = green();
  Attach(*outer, 200, RGB(220, 220, 220), 0.3);
  DrawPictureElement(*painter, *view);
  const auto [rx, ry] = green();
  EXPECT_NEAR(std::atan2(uy, ux) - std::atan2(ry, rx), 0.3, 0.02);
  EXPECT_NEAR(std::hypot(ux, uy), std::hypot(rx, ry), 1.0);
  for (const auto& [x, y] : {std::pair{2, 2}, {197, 2}, {2, 197}, {197, 197}})
    EXPECT_EQ(picture->Pixel(x, y), RGB(220, 220, 220)) << x << "," << y;
  cairo_surface_t* surface = picture->bm->LockSurface();
  CheckGoldenSurface(surface, GoldenPath("render/paint", "rotated-project-view.png"));
  picture->bm->UnlockSurface(surface);
}

}  // namespace

#include "util/PictureDigest.h"

namespace {

// Tables and project views on the GDI road and through the drawing object,
// upright, in bands, in a turned view turning with it and kept upright, keep
// the pictures main draws.
TEST_F(ViewPictures, TablesAndProjectViewsKeepTheirPicturesOnBothRoads) {
  const struct {
    const char* name;
    int kind;  // 0 table, 1 project view keyed, 2 project view cleared
    double rotation;
    int suspended;
    size_t bandLimit;
  } cases[] = {{"table", 0, 0.0, 0, 0},           {"table-turned", 0, 0.4, 0, 0},
               {"table-upright", 0, 0.4, 1, 0},   {"view-keyed", 1, 0.0, 0, 0},
               {"view-cleared-bands", 2, 0.0, 0, 3 * 108 * 7}, {"view-turned", 1, 0.3, 0, 0},
               {"view-upright", 2, 0.3, 1, 0}};
  for (const auto& c : cases)
    for (const bool gdip : {false, true}) {
      KvtPicture* pic = nullptr;
      if (c.kind == 0) {
        VpTable t({10, 30, 15}, 4);
        t.table->SetText(0, 1, u"1");
        t.table->SetText(1, 2, u"A very long cell text that ends in dots");
        t.table->GetField(2)->Align = 2;
        t.table->GetField(1)->Align = 1;
        pic = VpTablePicture(std::move(t.table), HxRotRect(520, 480, 700, 520));
        pic->SetFieldName(1);
        pic->SetFill(1);
        pic->SetFillColor(0x80E0F0FF);
        pic->SetFrame(1);
        pic->SetFrameColor(RGB(120, 0, 0));
        pic->SetFrameWidth(0.8f);
      } else {
        auto nested =
            VpPolygonProject({{100, 100, 500, kVpRed}, {450, 450, 450, kVpGreen}, {650, 100, 250, kVpKey}});
        pic = VpProjectPicture(std::move(nested), HxRotRect(480, 520, 700, 600), c.kind == 2);
      }
      pic->SetSuspendRotation(c.suspended);
      auto outer = VpProject({pic});
      Attach(*outer, 120, RGB(220, 220, 220), c.rotation, gdip);
      SetPictureBandLimit(c.bandLimit);
      DrawPictureElement(*painter, *pic);
      SetPictureBandLimit(0);
      if (graphics) graphics->Flush();
      painter.reset();
      cairo_surface_t* surface = picture->bm->LockSurface();
      CheckPictureIdentity("drawers", std::string("picture-") + c.name + (gdip ? "-gdip" : "-gdi"), surface);
      picture->bm->UnlockSurface(surface);
    }
}

}  // namespace

#include <cstring>

#include "doc/StyleBlock.h"
#include "style/StyleEntryImages.h"
#include "style/VSymbol.h"

namespace {

// A scale bar and a compass on the background brush of their project, on
// both roads and in a turned view, keep the pictures main draws.
TEST_F(ViewPictures, ScaleBarsAndCompassesOnTheirBackgroundKeepTheirPicturesOnBothRoads) {
  for (const int kind : {kPicScaleBar, kPicCompass})
    for (const double rotation : {0.0, 0.35})
      for (const bool gdip : {false, true}) {
        auto* pic = new KvtPicture;
        pic->SetKind(kind, kPicReleaseOld);
        pic->SetCoordType(1);
        pic->SetRotRect(HxRotRect(480, 420, 700, 260));
        pic->SetClearBackground(1);
        pic->SetLevel(1);
        auto outer = VpProject({pic});
        RenderParams* rp = outer->GetRenderParams();
        _POLBRUSH ground;
        ground.Range0 = ground.Range1 = 200;
        ground.Color = RGB(255, 240, 200);
        rp->AddPolBrushes(&ground, 1, 1);
        // A symbol of no parts: only the compass's background shows.
        _VSYMBOL head{};
        head.HeaderSize = 56;
        head.Rect = _FRECT(0, 0, 10, 10);
        std::vector<uint8_t> bytes(sizeof head);
        std::memcpy(bytes.data(), &head, sizeof head);
        _PNTPAT compass;
        compass.Range0 = compass.Range1 = 321;
        compass.ImageSize = static_cast<int32_t>(bytes.size());
        compass.Image = StyleBlock::Adopt(std::move(bytes));
        rp->AddPntPats(&compass, 1, 1);
        Attach(*outer, 120, RGB(220, 220, 220), rotation, gdip);
        DrawPictureElement(*painter, *pic);
        if (graphics) graphics->Flush();
        painter.reset();
        EXPECT_EQ(picture->Pixel(58, 70), RGB(255, 240, 200)) << kind << " " << rotation;  // the ground under it
        cairo_surface_t* surface = picture->bm->LockSurface();
        CheckPictureIdentity("drawers", std::string(kind == kPicCompass ? "picture-compass" : "picture-scale-bar") +
                                            (rotation != 0 ? "-turned" : "") + (gdip ? "-gdip" : "-gdi"),
                             surface);
        picture->bm->UnlockSurface(surface);
      }
}

}  // namespace

namespace {

// An image picture over the middle of the view, red in its left half and
// blue in its right half.
KvtPicture* VpHalvesPicture(int suspend) {
  auto* p = new KvtPicture;
  auto image = std::make_unique<KvtImage>();
  KvtImage::CreateEx(image.get(), 8, 8, 24, 0, nullptr, 1, kVpWhite);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) image->SetPixel(x, y, x < 4 ? 0x0000FF : 0xFF0000);  // b, g, r
  p->SetImage(std::move(image), kPicReleaseOld);
  p->SetCoordType(1);
  p->SetRotRect(HxRotRect(500, 500, 600, 600));
  p->SetAngle(0);
  p->SetSuspendRotation(suspend);
  return p;
}

}  // namespace

// An unturned image picture is drawn through its four corners and turns
// with a turned view; one whose rotation is suspended goes the road of the
// turned rectangle and stays upright.
TEST_F(ViewPictures, ImagePicturesByCornersOrUpright) {
  constexpr COLORREF kRedHalf = RGB(255, 0, 0), kBlueHalf = RGB(0, 0, 255);
  for (const bool gdip : {false, true}) {
    SCOPED_TRACE(gdip ? "drawing object" : "gdi");
    for (const int suspend : {0, 1}) {
      KvtPicture* pic = VpHalvesPicture(suspend);
      auto outer = VpProject({pic});
      Attach(*outer, 100, kVpWhite, std::numbers::pi / 2, gdip);
      DrawPictureElement(*painter, *pic);
      if (graphics) graphics->Flush();
      const COLORREF tl = picture->Pixel(35, 35), tr = picture->Pixel(65, 35), bl = picture->Pixel(35, 65),
                     br = picture->Pixel(65, 65);
      if (suspend) {
        EXPECT_EQ(tl, kRedHalf);
        EXPECT_EQ(bl, kRedHalf);
        EXPECT_EQ(tr, kBlueHalf);
        EXPECT_EQ(br, kBlueHalf);
      } else {
        // A quarter turn puts the halves above one another.
        EXPECT_EQ(tl, tr);
        EXPECT_EQ(bl, br);
        EXPECT_NE(tl, bl);
        EXPECT_TRUE(tl == kRedHalf || tl == kBlueHalf);
        EXPECT_TRUE(bl == kRedHalf || bl == kBlueHalf);
      }
      painter.reset();
    }
  }
}

// A compass whose pattern 321 is a bitmap, or names a symbol of the
// line-symbol library (an extended entry, whatever image it carries), draws
// nothing, not even the background its ClearBackground asks for.
TEST_F(ViewPictures, ACompassOfABitmapOrLibraryPatternDrawsNothing) {
  // A 4 x 4 24-bit DIB.
  std::vector<uint8_t> dib(40 + 4 * 12, 0x40);
  BITMAPINFOHEADER h{};
  h.biSize = 40, h.biWidth = 4, h.biHeight = 4, h.biPlanes = 1, h.biBitCount = 24;
  std::memcpy(dib.data(), &h, sizeof h);
  // A vector symbol of no parts over 10 x 10 mm.
  _VSYMBOL head{};
  head.HeaderSize = 56;
  head.Rect = _FRECT(0, 0, 10, 10);
  std::vector<uint8_t> vector(sizeof head);
  std::memcpy(vector.data(), &head, sizeof head);
  const struct {
    const char* name;
    const std::vector<uint8_t>& image;
    int32_t exPat;
  } cases[] = {{"bitmap", dib, 0}, {"library symbol", vector, 0x20000005}};
  for (const auto& c : cases) {
    auto* pic = new KvtPicture;
    pic->SetKind(kPicCompass, kPicReleaseOld);
    pic->SetCoordType(1);
    pic->SetRotRect(HxRotRect(480, 420, 700, 260));
    pic->SetClearBackground(1);
    auto outer = VpProject({pic});
    RenderParams* rp = outer->GetRenderParams();
    _POLBRUSH ground;
    ground.Range0 = ground.Range1 = 200;
    ground.Color = RGB(255, 240, 200);
    rp->AddPolBrushes(&ground, 1, 1);
    _PNTPAT compass;
    compass.Range0 = compass.Range1 = 321;
    compass.ExPat = c.exPat;
    compass.ImageSize = static_cast<int32_t>(c.image.size());
    compass.Image = StyleBlock::FromBytes(c.image.data(), c.image.size());
    rp->AddPntPats(&compass, 1, 1);
    ASSERT_NE(PntPatImageKind(RenderParams::FindPntPat(rp, 321, 1)) & kStyleImageKindMask, kStyleImageNone) << c.name;
    for (const bool gdip : {false, true}) {
      Attach(*outer, 120, RGB(220, 220, 220), 0.0, gdip);
      DrawPictureElement(*painter, *pic);
      if (graphics) graphics->Flush();
      const std::vector<COLORREF> px = Pixels(120);
      EXPECT_EQ(std::count(px.begin(), px.end(), RGB(220, 220, 220)), 120 * 120) << c.name << " " << gdip;
      painter.reset();
    }
  }
}

namespace {

// Services that note the resolution and scale of every painter that starts a layer.
class NestedPainterServices : public RecordingServices {
public:
  void BindLineSymbols(KvtPaint* p) override {
    dpis.push_back(p->View().Dpi());
    scales.push_back(p->GetScaleDenomi());
  }
  std::vector<int> dpis;
  std::vector<double> scales;
};

}  // namespace

// The nested painter of a project picture 300 x 200 pixels at 96 dpi:
// with BkPicResoFactor 2 it works at twice the dpi in bands and at
// 96 x 600 / 300 in one piece; with 1.5 over 301 pixels the two part
// (144 against 96 x 451 / 301 = 143). Its scale is the view block's width
// over the picture's width on paper (300 / 96 inch).
TEST_F(ViewPictures, TheNestedPainterWorksAtTheResolutionOfItsBitmap) {
  struct Case {
    double factor;
    double width;  // map units of the 400-pixel view of 1000
    double blockAngle;
    int dpi;
  } cases[] = {{2, 750, 0, 192}, {2, 750, 0.3, 192}, {1.5, 752.5, 0, 144}, {1.5, 752.5, 0.3, 143}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.factor << " " << c.width << " " << c.blockAngle);
    auto nested = VpProject({});
    KvtMgr* inner = nested.get();
    KvtPicture* pic = VpProjectPicture(std::move(nested), HxRotRect(500, 500, c.width, 500), 1);
    HxRotRect block(500, 500, 1000, 1000);
    block.angle = c.blockAngle;
    pic->SetViewRect(block);
    auto outer = VpProject({pic});
    NestedPainterServices recorded;
    recorded.modes[inner] = mode;
    Attach(*outer, 400, kVpWhite);
    painter->m_fBkPicResoFactor = c.factor;
    DrawPictureElement(*painter, *pic);
    ASSERT_FALSE(recorded.dpis.empty());
    for (const int dpi : recorded.dpis) EXPECT_EQ(dpi, c.dpi);
    const double paperMetres = std::floor(c.width * 0.4) / 96 * 0.0254;
    for (const double s : recorded.scales) EXPECT_NEAR(s, 1000 / paperMetres, 1e-6);
    painter.reset();
  }
  // A factor of 0 or less leaves no bitmap: no nested paint, in bands or in one piece.
  for (const double factor : {0.0, -1.0})
    for (const double blockAngle : {0.0, 0.3}) {
      SCOPED_TRACE(::testing::Message() << factor << " " << blockAngle);
      auto nested = VpProject({});
      KvtMgr* inner = nested.get();
      KvtPicture* pic = VpProjectPicture(std::move(nested), HxRotRect(500, 500, 750, 500), 1);
      HxRotRect block(500, 500, 1000, 1000);
      block.angle = blockAngle;
      pic->SetViewRect(block);
      auto outer = VpProject({pic});
      NestedPainterServices recorded;
      recorded.modes[inner] = mode;
      Attach(*outer, 400, kVpWhite);
      painter->m_fBkPicResoFactor = factor;
      DrawPictureElement(*painter, *pic);
      EXPECT_TRUE(recorded.dpis.empty());
      painter.reset();
    }
}

// A project in degrees: the nested scale takes the view block's width in
// metres of one degree of longitude at the block's centre (on GRS80 at
// 35.7 degrees north, pi / 180 x N cos phi = 90,462 m).
TEST_F(ViewPictures, ADegreeProjectIsScaledByTheMetresOfADegreeOfLongitude) {
  auto nested = std::make_unique<KvtMgr>(1);
  auto* layer = new KvtLayer;
  layer->SetTitle(u"D");
  layer->SetCoordType(2);
  layer->SetBounds(_FRECT(139, 35, 141, 37));
  layer->SetScaleDenomi(25000);
  layer->ClearModified();
  nested->AddLayer(layer);
  nested->SetBaseLayer(0, 1);
  KvtMgr* inner = nested.get();
  KvtPicture* pic = VpProjectPicture(std::move(nested), HxRotRect(500, 500, 750, 500), 1);
  pic->SetViewRect(HxRotRect(139.7, 35.7, 0.1, 0.1));
  auto outer = VpProject({pic});
  NestedPainterServices recorded;
  recorded.modes[inner] = mode;
  Attach(*outer, 400, kVpWhite);
  DrawPictureElement(*painter, *pic);
  ASSERT_FALSE(recorded.scales.empty());
  const double a = 6378137, e2 = 0.00669438002290, phi = 35.7 * std::numbers::pi / 180;
  const double degree = std::numbers::pi / 180 * a * std::cos(phi) / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
  const double paperMetres = 300.0 / 96 * 0.0254;
  for (const double s : recorded.scales) EXPECT_NEAR(s / (0.1 * degree / paperMetres), 1, 5e-4);
}

// A text longer than its cell is cut to end in an ellipsis: its last inked
// columns are the three dots on the baseline, and nothing passes the cell.
TEST_F(TablePictures, ATextLongerThanItsCellEndsInAnEllipsis) {
  VpTable t({10, 30}, 3);
  KvtPicture* pic = VpTablePicture(std::move(t.table), HxRotRect(500, 500, 800, 800));
  auto outer = VpProject({pic});
  Attach(*outer, 400, kVpWhite);
  DrawPictureElement(*painter, *pic);
  // The first data row's first cell: (40, 40)-(120, 120) inside its lines.
  auto inked = [&](int x) {
    int top = -1, bottom = -1;
    for (int y = 42; y < 119; ++y)
      if (picture->Pixel(x, y) != kVpWhite && picture->Pixel(x, y) != RGB(0, 0, 255)) {
        if (top < 0) top = y;
        bottom = y;
      }
    return std::pair{top, bottom};
  };
  int last = -1;
  for (int x = 41; x < 120; ++x)
    if (inked(x).first >= 0) last = x;
  ASSERT_GT(last, 60);
  EXPECT_LT(last, 119);  // within the cell
  // The dots are short; the letters before them are tall.
  for (int x = last - 2; x <= last; ++x)
    if (inked(x).first >= 0) EXPECT_LE(inked(x).second - inked(x).first, 2) << x;
  const auto letter = inked(45);
  ASSERT_GE(letter.first, 0);
  EXPECT_GE(letter.second - letter.first, 6);
}
