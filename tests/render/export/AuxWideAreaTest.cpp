// The project-level rasters and the wide-area vector slots on the export
// device: the image catalogue's levels (codes 21 and 22), the elevation
// image (31), the slot layers read from their files (801 to 899), and a
// layer's background image read from a JPEG file (511 and 512).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ExportProject.h"
#include "ImageFiles.h"
#include "PlaneLayer.h"
#include "elev/HColorMap.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshMgr.h"
#include "image/JpegCodec.h"
#include "image/RasterDesc.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBkImageKvt.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerDisp.h"
#include "platform/gdi/Gdi.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintDispMode.h"
#include "render/paint/drawers/WaiLevelDrawer.h"
#include "render/paint/drawers/WvecSlotWalk.h"
#include "style/ScaleDispControl.h"
#include "render/export/KvtAuxPaint.h"
#include "render/export/RecordingDev.h"
#include "tests/util/HxTestDir.h"
#include "tests/util/WImageTestStore.h"
#include "util/EngineServices.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"
#include "wide/KvtWaLine.h"
#include "wide/KvtWai.h"
#include "wide/KvtWaiLayer.h"
#include "wide/KvtWvecSlot.h"

namespace {

// Every image, line and layer change, with the layer the output went to.
class RasterLog : public RecordingDev {
public:
  // The answer given to CanOutImage: the default 1 is a device that takes images, 0 one that does
  // not. It stays fixed for the life of the log.
  explicit RasterLog(int images = 1) : m_images(images) {}
  int CanOutImage() override { return m_images; }
  // Keeps the title of the announced layer so that images and lines arriving later can be put down
  // to it. A null layer clears the title but is left out of `layers`, which therefore lists real
  // announcements only, in their order.
  void SetCurrentLayer(const FeatureSource* layer) override {
    m_layer = layer ? layer->Describe().title : u"";
    if (layer) layers.push_back(m_layer);
  }
  int OutImage(const BITMAPINFOHEADER* dib, const _FPOINT c[4], const std::u16string& title,
               const std::u16string& path) override {
    Image i;
    i.layer = m_layer, i.title = title, i.path = path;
    // A DIB with its rows stored from the top has a negative height; the log keeps the plain pixel
    // count.
    i.width = dib->biWidth, i.height = std::abs(static_cast<int>(dib->biHeight));
    for (int k = 0; k < 4; ++k) i.corners[k] = c[k];
    // Only a 24-bit DIB has its middle pixel sampled; at another depth `middle` stays 0. The bits
    // are taken to start right behind the header, with no palette between.
    if (dib->biBitCount == 24) {
      const uint8_t* bits = reinterpret_cast<const uint8_t*>(dib) + dib->biSize;
      // DIB rows are padded to whole 32-bit words: a width of 7 is 168 bits, which makes 6 words
      // or 24 bytes, not 21. Without the padding the sampled row would be the wrong one.
      const size_t row = ((static_cast<size_t>(i.width) * 24 + 31) / 32) * 4;
      // Pixel (width / 2, height / 2), counted in stored rows. For a 4 x 4 image that is row 2,
      // column 2, at byte 2 * 12 + 2 * 3 = 30.
      const uint8_t* mid = bits + row * static_cast<size_t>(i.height / 2) + static_cast<size_t>(i.width / 2) * 3;
      // The bytes of a pixel lie in the order blue, green, red, so they are read backwards for
      // RGB.
      i.middle = RGB(mid[2], mid[1], mid[0]);
    }
    images.push_back(i);
    return 1;
  }
  void OutPolyline(const _FPOINT* p, int n, const _AUXPEN& pen) override {
    // The base class records the points in `calls`; `lineLayers` gets one title for each polyline
    // beside it, so its size is also the number of polylines.
    RecordingDev::OutPolyline(p, n, pen);
    lineLayers.push_back(m_layer);
  }
  struct Image {
    std::u16string layer, title, path;
    int width = 0, height = 0;
    _FPOINT corners[4];
    COLORREF middle = 0;
  };
  std::vector<Image> images;
  std::vector<std::u16string> layers, lineLayers;

private:
  int m_images;
  std::u16string m_layer;
};

// Corners 0 and 2 lie diagonally opposite each other, so these two are enough to pin down an
// upright rectangle. Corners 1 and 3 are not compared.
void ExpectCorners(const RasterLog::Image& i, double x1, double y1, double x2, double y2) {
  EXPECT_NEAR(i.corners[0].x, x1, 1e-6);
  EXPECT_NEAR(i.corners[0].y, y1, 1e-6);
  EXPECT_NEAR(i.corners[2].x, x2, 1e-6);
  EXPECT_NEAR(i.corners[2].y, y2, 1e-6);
}

// A project of one plane layer over (0, 0)-(100, 100), a map unit a page millimetre.
struct RasterProject {
  KvtMgr project{1};
  RasterProject() {
    HxConfSetTarget(u"@None");
    // release() ends the test's ownership of the layer; nothing in this fixture deletes it
    // afterwards.
    project.AddLayer(TestPlaneLayer(u"Sheet").release());
    project.SetBaseLayer(0, 1);
  }
  template <class SetMode>
  void Mode(SetMode set) {
    // Each call builds a new mode record and makes it the project's current one. A second call
    // replaces what an earlier one set instead of adding to it, so a caller has to set again the
    // flags it still needs.
    UseTestModeRecord(project, u"Rasters", set);
  }
};

// ---- the image catalogue ----------------------------------------------------------------------------------

constexpr COLORREF kPhoto = RGB(10, 120, 230);

// A catalogue of two levels over (20, 20)-(80, 80): "photo" below the map,
// an untitled top level above it; each holds one 4 x 4 BMP.
struct CatalogueProject : RasterProject {
  HxTestDir dir;
  // Plain pointers to levels that have been handed to the catalogue; they are there for tests to
  // alter a level after construction and must not be deleted.
  KvtWaiLayer* below = nullptr;
  KvtWaiLayer* top = nullptr;
  CatalogueProject() {
    auto* wai = new KvtWai;
    project.SetWai(wai);
    wai->SetDrawAllLayer(1);
    below = AddLevel(*wai, u"photo", "below.bmp");
    top = AddLevel(*wai, u"", "top.bmp");
    // This flag alone moves the level from the pass of code 21 to that of code 22; the two levels
    // are otherwise built the same way, apart from title and file.
    top->m_TopLevel = 1;
    // The catalogue is drawn only while the mode's Wai is on; with 0 the levels are not even
    // announced.
    Mode([](_DISPMODE& m) { m.Wai = 1; });
  }
  KvtWaiLayer* AddLevel(KvtWai& wai, const char16_t* title, const std::string& file) {
    WriteBmp(dir, file, 4, kPhoto);
    auto* level = new KvtWaiLayer;
    level->SetTitle(title);
    wai.AddLayer(level);
    BITMAPINFOHEADER header{};
    // The size and depth are stated by hand and have to agree with the file WriteBmp has just
    // written: side 4, 24 bits.
    header.biSize = 40, header.biWidth = 4, header.biHeight = 4, header.biPlanes = 1, header.biBitCount = 24;
    // This layer never joins the project. It only supplies a coordinate record whose bounds say
    // where on the map the image lies.
    auto cover = TestPlaneLayer(u"cover");
    cover->SetBounds(_FRECT(20, 20, 80, 80));
    // EXPECT is used here because ASSERT returns without a value, which a function returning a
    // pointer does not allow. A failure is reported and the level is still handed back.
    EXPECT_GE(level->AddImage(dir.WPath(file).c_str(), cover->GetCoordInfo(), header, 0), 0);
    return level;
  }
};

TEST(AuxWideArea, CatalogueLevelsEachUnderALayerOfTheirOwn) {
  const struct {
    const char* name;
    uint16_t code;
    std::u16string layer;  // empty: nothing drawn
    std::string file;
  } cases[] = {
      {"code 21: the levels below the map", 21, u"photo", "below.bmp"},
      // The first level drawn in its pass is "Level-1", whatever its place in the catalogue.
      {"code 22: the top levels", 22, u"Level-1", "top.bmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CatalogueProject p;
    RasterLog dev;
    PaintCodesOnTestPage(p.project, dev, {c.code});
    // Both levels are present in each project, so a count of exactly one also shows that a code
    // leaves the other code's level alone.
    ASSERT_EQ(dev.images.size(), 1u);
    const RasterLog::Image& i = dev.images[0];
    EXPECT_EQ(i.layer, c.layer);
    EXPECT_EQ(i.width, 4);
    EXPECT_EQ(i.height, 4);
    EXPECT_EQ(i.middle, kPhoto);
    EXPECT_EQ(i.path, p.dir.WPath(c.file));
    ExpectCorners(i, 20, 20, 80, 80);
  }
}

TEST(AuxWideArea, CatalogueDrawsNothingWhenItsPartsSayNot) {
  const struct {
    const char* name;
    int canImage;
    int wai;
    int hide;
    std::vector<std::u16string> layers;  // announced
  } cases[] = {
      {"a device without images: no level announced either", 0, 1, 0, {}},
      {"the display mode does not show the catalogue", 1, 0, 0, {}},
      // The level is announced before its entries are looked at.
      {"the entry is hidden", 1, 1, 1, {u"photo"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CatalogueProject p;
    // Replaces the mode the fixture's constructor made, so Wai is exactly the value of the case.
    p.Mode([&](_DISPMODE& m) { m.Wai = static_cast<uint8_t>(c.wai); });
    p.below->GetImage(0)->Hide = static_cast<uint8_t>(c.hide);
    RasterLog dev(c.canImage);
    PaintCodesOnTestPage(p.project, dev, {21});
    EXPECT_TRUE(dev.images.empty());
    // The announced layers tell apart how far the drawing got: an empty list means it stopped
    // before the level, {photo} that the level was entered and its entry then skipped.
    EXPECT_EQ(dev.layers, c.layers);
  }
}

TEST(AuxWideArea, ATiledStoreIsReadInItsVisiblePart) {
  // 200 x 100 pixels over (50, 0)-(150, 100): the page shows its left half.
  CatalogueProject p;
  auto cover = TestPlaneLayer(u"cover");
  cover->SetBounds(_FRECT(50, 0, 150, 100));
  // Each pixel's grey value is its column, 0 to 199, which fits in a byte.
  const std::u16string store = WriteGreyTestStore(cover->GetCoordInfo(), 200, 100, [](int x, int) { return x; });
  // The fixture's photo goes first, so that the store becomes entry 0 and the single image
  // expected below can only be the store.
  p.below->RemoveAllImages();
  BITMAPINFOHEADER header{};
  header.biSize = 40, header.biWidth = 200, header.biHeight = 100, header.biPlanes = 1, header.biBitCount = 8;
  ASSERT_GE(p.below->AddImage(store.c_str(), cover->GetCoordInfo(), header, 0), 0);
  // A store taken for kind 1 or lower stops the test here, before the checks on partial reading.
  ASSERT_GT(p.below->GetImageKind(0), 1);
  RasterLog dev;
  PaintCodesOnTestPage(p.project, dev, {21});
  // Removed ahead of the next ASSERT, which leaves the test when it fails and would leave the file
  // behind.
  std::remove(HxUtf8FromU16(store).c_str());
  ASSERT_EQ(dev.images.size(), 1u);
  const RasterLog::Image& i = dev.images[0];
  EXPECT_EQ(i.height, 100);
  // The page ends at x = 100, so (100 - 50) / 0.5 = 100 columns are visible. The part read may be
  // wider than that, but not the whole 200.
  EXPECT_GE(i.width, 100);
  EXPECT_LT(i.width, 200) << "only the visible part is read";
  // The part lies where its pixels lie: half a map unit a pixel from x = 50.
  EXPECT_NEAR(i.corners[0].x, 50, 1e-6);
  // The right edge follows from the width actually read, not from the page edge: a part 128 pixels
  // wide would have to end at 50 + 64 = 114. Stretching it to the page instead would shift its
  // pixels.
  EXPECT_NEAR(i.corners[2].x, 50 + i.width * 0.5, 1e-6);
  EXPECT_NEAR(i.corners[0].y, 0, 1e-6);
  EXPECT_NEAR(i.corners[2].y, 100, 1e-6);
}

TEST(AuxWideArea, LargePartsAreReadAtAReducedResolution) {
  EXPECT_EQ(KvtAuxWaiPartFactor(12000, 12000), 1.0);
  // The longer side decides alone: 12001 is over the limit of 12000 and brings one halving,
  // however short the other side is.
  EXPECT_EQ(KvtAuxWaiPartFactor(12001, 10), 0.5);
  EXPECT_EQ(KvtAuxWaiPartFactor(30000, 100), 0.25);  // 15000, then 7500
  EXPECT_EQ(KvtAuxWaiPartFactor(100, 48001), 0.25);  // 24000, then 12000
  // The side is halved in whole numbers: 96001 gives 48000, 24000 and 12000, and stops after three
  // steps, although 96001 / 8 is slightly more than 12000. Halving with fractions would go one
  // step further.
  EXPECT_EQ(KvtAuxWaiPartFactor(100, 96001), 0.125);
}

// ---- the elevation image -----------------------------------------------------------------------------------

// A 4 x 3 mesh of 10-unit cells over (10, 10)-(50, 40), coloured by one band.
struct MeshProject : RasterProject {
  // Held by a plain pointer until the constructor passes it to the project; tests use it
  // afterwards to switch the display off or to ask for a picture directly.
  KvtHMeshMgr* mgr = new KvtHMeshMgr;
  explicit MeshProject(const _FRECT& at = _FRECT(10, 10, 50, 40)) {
    float heights[12];
    // A flat surface at 50, halfway between the two colour stops at 0 and 100 set below, so the
    // twelve points share one colour.
    for (float& h : heights) h = 50;
    auto* mesh = new KvtHMesh;
    EXPECT_TRUE(mesh->Create(1, at, 0.01, 1, heights, 4, 3, nullptr));
    KvtLayer* base = project.GetLayerAt(0);
    // The mesh and the base layer's frame are both given the number 9. The corner checks compare
    // mesh coordinates with page coordinates directly and count on the two agreeing.
    mesh->SetKeiUtmZone(9, 0);
    // The frame is a copy; the change to RectKei takes effect in the layer only through SetData.
    _COORDINFO frame = base->GetCoordInfo();
    frame.RectKei = 9;
    base->SetData(frame);
    EXPECT_TRUE(mgr->AddMesh(mesh));
    mgr->UpdateFrame();
    mgr->SetTitle(u"Relief");
    HColorMap* map = mgr->GetColorMap(0);
    const __HCOLORMAP stops[2] = {HColorMapEntry(0x0000FF, 0), HColorMapEntry(0xFF0000, 100)};
    map->SetColorMap(stops, 2);
    map->ShadowLevel = 1.0;  // no hill shading
    project.SetHMeshMgr(mgr);
    // No flag is set: the elevation image comes out with a mode record as it is built, unlike the
    // catalogue, which needs Wai.
    Mode([](_DISPMODE&) {});
  }
};

TEST(AuxWideArea, ElevationImageAtTheDeviceSizeOfItsVisiblePart) {
  const struct {
    const char* name;
    _FRECT mesh;
    int width, height;  // 0: nothing
    _FRECT corners;
  } cases[] = {
      // 40 x 30 map units are 40 x 30 page millimetres: a 40 x 30 pixel image.
      {"wholly on the page", _FRECT(10, 10, 50, 40), 40, 30, _FRECT(10, 10, 50, 40)},
      // Only (80, 10)-(100, 40) of (80, 10)-(120, 40) is on the page.
      {"half off the page", _FRECT(80, 10, 120, 40), 20, 30, _FRECT(80, 10, 100, 40)},
      {"off the page", _FRECT(200, 10, 240, 40), 0, 0, _FRECT()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MeshProject p(c.mesh);
    RasterLog dev;
    PaintCodesOnTestPage(p.project, dev, {31});
    // A width of 0 in the table marks a case that must give no image; it has to leave the loop
    // before the ASSERT that expects one.
    if (c.width == 0) {
      EXPECT_TRUE(dev.images.empty());
      continue;
    }
    ASSERT_EQ(dev.images.size(), 1u);
    const RasterLog::Image& i = dev.images[0];
    EXPECT_EQ(i.width, c.width);
    EXPECT_EQ(i.height, c.height);
    EXPECT_EQ(i.title, u"Relief");
    EXPECT_NE(i.middle, RGB(255, 255, 255)) << "the relief is painted";
    ExpectCorners(i, c.corners.x1, c.corners.y1, c.corners.x2, c.corners.y2);
  }
}

TEST(AuxWideArea, ElevationImageLeftOut) {
  {
    SCOPED_TRACE("display switch off");
    MeshProject p;
    p.mgr->SetDisplay(0);
    RasterLog dev;
    PaintCodesOnTestPage(p.project, dev, {31});
    EXPECT_TRUE(dev.images.empty());
  }
  {
    SCOPED_TRACE("outside its scale range (the view is at 1:25000)");
    MeshProject p;
    ScaleDispControl narrow{};
    // The limits are denominators, and the view's 25000 lies beyond the larger of them, 10000.
    narrow.Ctrl = 1, narrow.MinDenomi = 10000, narrow.MaxDenomi = 1000;
    uint8_t status[12] = {};
    // The control travels to the project as raw status bytes. Taking the smaller of the two sizes
    // keeps the copy inside both the structure and the 12-byte array.
    std::memcpy(status, &narrow, std::min(sizeof narrow, sizeof status));
    p.project.SetHMeshScaleCtrl(status);
    RasterLog dev;
    PaintCodesOnTestPage(p.project, dev, {31});
    EXPECT_TRUE(dev.images.empty());
  }
}

TEST(AuxWideArea, ElevationPictureOfAnExactRectangle) {
  MeshProject p;
  // MakeImage returns a block that its caller has to release with free(), hence the deleter. The
  // size asked for is used as given: 7 x 9 does not keep the 20 : 30 shape of the rectangle.
  std::unique_ptr<BITMAPINFOHEADER, decltype(&std::free)> dib(p.mgr->MakeImage(_FRECT(10, 10, 30, 40), 7, 9, nullptr, 0),
                                                              &std::free);
  ASSERT_TRUE(dib);
  EXPECT_EQ(dib->biWidth, 7);
  EXPECT_EQ(std::abs(static_cast<int>(dib->biHeight)), 9);
  EXPECT_EQ(dib->biBitCount, 24);
  EXPECT_EQ(p.mgr->MakeImage(_FRECT(10, 10, 10, 40), 7, 9, nullptr, 0), nullptr) << "an empty rectangle";
  // A zero width gives null, as the empty rectangle does, so callers have to test the result
  // before reading the header. The next call asks for 16001 * 16000 = 256,016,000 pixels and gets
  // null too.
  EXPECT_EQ(p.mgr->MakeImage(_FRECT(10, 10, 30, 40), 0, 9, nullptr, 0), nullptr);
  EXPECT_EQ(p.mgr->MakeImage(_FRECT(10, 10, 30, 40), 16001, 16000, nullptr, 0), nullptr) << "over the picture cap";
}

// ---- the wide-area vector slots ----------------------------------------------------------------------------

// A slot "roads" over a layer file of one arc across the page at y = 30.
KvtWvecSlot* AddRoadsSlot(KvtMgr& project, HxTestDir& dir) {
  auto layer = TestPlaneLayer(u"roads");
  LayerBuilder(*layer).Arc({{10, 30}, {90, 30}});
  // The bounds are brought up to date before the layer is saved and then added to the slot, since
  // both steps work from this object.
  layer->UpdateAllBounds();
  const std::u16string path = dir.WPath("roads.nav");
  // The layer's path has to name the saved file: the layer object itself is destroyed when this
  // function returns, so later drawing has to come from roads.nav.
  layer->SetPathName(path);
  EXPECT_TRUE(layer->Save(path));
  project.SetWaLine(new KvtWaLine);
  KvtWaLine* set = project.GetWaLine();
  set->SetCacheSize(16);
  // AddSlot's result counts from 1 while GetSlot counts from 0, so the first slot, reported as 1,
  // is fetched as 0.
  KvtWvecSlot* slot = set->GetSlot(set->AddSlot(u"roads") - 1);
  slot->SetVisible(TRUE);
  EXPECT_GE(slot->AddLayer(layer.get(), 0), 0);
  return slot;
}

struct SlotProject : RasterProject {
  HxTestDir dir;
  KvtWvecSlot* slot = nullptr;
  SlotProject() {
    // The slot has to exist before tests reach for it, and Lines(1) gives the project a mode that
    // shows slots. A test may call Lines again for other settings.
    slot = AddRoadsSlot(project, dir);
    Lines(1);
  }
  void Lines(int waLine, int byLayer = 0) {
    Mode([&](_DISPMODE& m) {
      m.WaLine = static_cast<uint8_t>(waLine);
      m.DrawLayerMode = static_cast<uint8_t>(byLayer);
      // Arc lines are switched on for both sets of flags, and frames off so that no frame outline
      // is counted among the polylines.
      for (_DISPFLAGS* f : {&m.Foreground, &m.Background}) f->ArcLine = 1, f->Frame = 0;
    });
  }
};

TEST(AuxWideArea, SlotLayersReadFromTheirFilesAndDrawnInTheSlotCodes) {
  const struct {
    const char* name;
    int waLine;
    uint16_t code;
    size_t lines;
    int byLayer = 0;
  } cases[] = {
      {"821: the slot layer's elements", 1, 821, 1},
      {"801: labels only", 1, 801, 0},
      {"899: polygon fills only", 1, 899, 0},
      {"another code of the range", 1, 850, 0},
      {"the display mode shows no slots", 0, 821, 0},
      {"the layer-by-layer mode draws the slots at their own code", 1, 821, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SlotProject p;
    p.Lines(c.waLine, c.byLayer);
    RasterLog dev;
    PaintCodesOnTestPage(p.project, dev, {c.code});
    ASSERT_EQ(dev.lineLayers.size(), c.lines);
    // Without a line there is no recorded call either, and front() on an empty vector is
    // undefined.
    if (c.lines == 0) continue;
    EXPECT_EQ(dev.lineLayers[0], u"roads");
    const RecordedCall& line = dev.calls.front();
    // The arc comes back with its own coordinates, (10, 30) to (90, 30), because a map unit is a
    // page millimetre here.
    EXPECT_NEAR(line.pts.front().y, 30, 1e-6);
    EXPECT_NEAR(line.pts.front().x, 10, 1e-6);
    EXPECT_NEAR(line.pts.back().x, 90, 1e-6);
  }
  {
    SCOPED_TRACE("a hidden slot");
    SlotProject p;
    p.slot->SetVisible(FALSE);
    RasterLog dev;
    PaintCodesOnTestPage(p.project, dev, {821});
    EXPECT_TRUE(dev.lineLayers.empty());
  }
  // A slot bound to its template layer follows that layer's visibility, not its own.
  for (const BOOL shown : {FALSE, TRUE}) {
    SCOPED_TRACE(shown ? "a shown template layer" : "a hidden template layer");
    SlotProject p;
    // The slot itself stays visible in both rounds, so a missing line can only be due to the
    // template layer. That layer carries the slot's title `roads` and holds no elements of its
    // own, so the one line still comes from the slot.
    p.slot->SetLayerSlave(1);
    auto templ = TestPlaneLayer(u"roads");
    templ->SetVisible(shown);
    p.project.AddLayer(templ.release());
    RasterLog dev;
    PaintCodesOnTestPage(p.project, dev, {821});
    EXPECT_EQ(dev.lineLayers.size(), shown ? 1u : 0u);
  }
}

TEST(AuxWideArea, SlotEntryContentByCode) {
  // The entry and the flag block start all zero and are filled step by step. Each check builds on
  // what was set before it, so the checks cannot be reordered freely.
  _KvtLayerInfoSt e{};
  BYTE block[32] = {};
  EXPECT_TRUE(WvecEntryHasContent(block, e, 821)) << "nothing recorded: the layer decides";
  EXPECT_FALSE(WvecEntryHasContent(block, e, 850));
  // With a count recorded the entry no longer passes by default: from here the display flags have
  // to allow the arcs as well.
  e.ArcCount = 3;
  EXPECT_FALSE(WvecEntryHasContent(block, e, 821)) << "arc lines off";
  block[kGroupArc] = 1;
  e.Disp[1].LDShape[0] = 1;
  EXPECT_TRUE(WvecEntryHasContent(block, e, 821));
  EXPECT_FALSE(WvecEntryHasContent(block, e, 801)) << "no attribute texts";
  // Code 801 looks at the flag three places after the arc group's own flag; setting it turns the
  // same entry from empty to drawable for labels.
  block[kGroupArc + 3] = 1;
  EXPECT_TRUE(WvecEntryHasContent(block, e, 801));
  EXPECT_FALSE(WvecEntryHasContent(block, e, 899)) << "no polygons";
  // Fills need both the polygon count and the polygon group's flag; the two are set together here.
  e.PolCount = 1;
  block[kGroupPol] = 1;
  EXPECT_TRUE(WvecEntryHasContent(block, e, 899));
}

// ---- a layer's background image from its file ---------------------------------------------------------

TEST(AuxWideArea, BackgroundImageReadFromAJpegFile) {
  // Declared ahead of the loop, so the factory is in place before the first project is built and
  // the scope outlives each of them.
  EngineServicesScope services;
  services.Set(&EngineServices::BkImageFactory, &KvtLayerNewImageBk);
  const struct {
    const char* name;
    int level;
    uint16_t code;
    bool drawn;
  } cases[] = {
      {"level 0 at 511", 0, 511, true},
      {"level 0 not at 512", 0, 512, false},
      {"level 1 at 512", 1, 512, true},
      {"level 1 not at 511", 1, 511, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RasterProject p;
    HxTestDir dir;
    const std::vector<uint8_t> dib = ColourDib(16, 8, RGB(40, 160, 90));
    const std::u16string file = dir.WPath("map.jpeg");
    ASSERT_EQ(SaveJpegToFile(file.c_str(), reinterpret_cast<const BITMAPINFOHEADER*>(dib.data()), nullptr, 95, 0), RASTER_OK);
    KvtLayer* layer = p.project.GetLayerAt(0);
    // The record is a copy, changed here and put back as a whole by SetBkImageInfo; the fields not
    // touched keep the layer's values.
    LayerBkImage record = layer->GetBkImageInfo();
    record.ImagePath = file;
    record.Disp = 1;
    record.Level = static_cast<BYTE>(c.level);
    layer->SetBkImageInfo(record);
    p.Mode([](_DISPMODE& m) {
      // The image flag is set for foreground and background alike, so the level in the record is
      // the only thing deciding between 511 and 512.
      for (_DISPFLAGS* f : {&m.Foreground, &m.Background}) f->Image = 1, f->Frame = 0;
    });
    RasterLog dev;
    // The current layer takes its codes in the 1000 range.
    PaintCodesOnTestPage(p.project, dev, {static_cast<uint16_t>(c.code + 1000)});
    if (!c.drawn) {
      EXPECT_TRUE(dev.images.empty());
      continue;
    }
    ASSERT_EQ(dev.images.size(), 1u);
    const RasterLog::Image& i = dev.images[0];
    EXPECT_EQ(i.layer, u"Sheet");
    EXPECT_EQ(i.width, 16);
    EXPECT_EQ(i.height, 8);
    // JPEG colours come back within a few steps.
    EXPECT_NEAR(GetRValue(i.middle), 40, 6);
    EXPECT_NEAR(GetGValue(i.middle), 160, 6);
    EXPECT_NEAR(GetBValue(i.middle), 90, 6);
    EXPECT_EQ(i.path, dir.WPath("map.jpg")) << "a JPEG goes out under its .jpg name";
    ExpectCorners(i, 0, 0, 100, 100);  // on the layer's frame
  }
}

TEST(AuxWideArea, CatalogueAfterTheSlotsStillOnTheCurrentLayersFrame) {
  // The slot walk leaves no layer in hand; the top level at 22 is placed all the same.
  CatalogueProject p;
  AddRoadsSlot(p.project, p.dir);
  p.Mode([](_DISPMODE& m) {
    // The mode is built anew, so Wai has to be set again beside WaLine; otherwise the catalogue
    // would vanish from the output.
    m.Wai = 1, m.WaLine = 1;
    for (_DISPFLAGS* f : {&m.Foreground, &m.Background}) f->ArcLine = 1, f->Frame = 0;
  });
  RasterLog dev;
  // The order matters: 821 runs the slot walk first, and 22 then has to place its image after it.
  PaintCodesOnTestPage(p.project, dev, {821, 22});
  ASSERT_EQ(dev.lineLayers.size(), 1u);
  ASSERT_EQ(dev.images.size(), 1u);
  EXPECT_EQ(dev.images[0].layer, u"Level-1");
  ExpectCorners(dev.images[0], 20, 20, 80, 80);
}

// Eight 4 x 4 images of their own colours in a grid on the lower level, drawn
// in the order they are added, or (`reversed`) in the opposite order.
void AddColouredCells(CatalogueProject& p, bool reversed) {
  for (int k = 0; k < 8; ++k) {
    const std::string file = "cell" + std::to_string(k) + ".bmp";
    // The colours differ from cell to cell and stay within a byte, from RGB(0, 200, 40) at k = 0
    // to RGB(140, 95, 110) at k = 7, so a middle pixel identifies its image.
    WriteBmp(p.dir, file, 4, RGB(20 * k, 200 - 15 * k, 40 + 10 * k));
    BITMAPINFOHEADER header{};
    header.biSize = 40, header.biWidth = 4, header.biHeight = 4, header.biPlanes = 1, header.biBitCount = 24;
    auto cover = TestPlaneLayer(u"cover");
    // Three columns at a step of 30: k = 7 falls in column 1, row 2, at (35, 65)-(63, 93). Sides
    // of 28 leave a gap of 2 between cells, and the ninth place, from (65, 65), stays free.
    const double x = 5 + 30 * (k % 3), y = 5 + 30 * (k / 3);
    cover->SetBounds(_FRECT(x, y, x + 28, y + 28));
    // Runs from 1 up to 8, or from 8 down to 1 when reversed; the fixture's photo was added with
    // 0.
    const int we = reversed ? 8 - k : k + 1;
    ASSERT_GE(p.below->AddImage(p.dir.WPath(file).c_str(), cover->GetCoordInfo(), header, we), 0);
  }
}

TEST(AuxWideArea, ExportsBesidePaintsOfOneCatalogueGetTheImagesOfOne) {
  // Nine images of their own colours on one level and a cache that keeps none
  // of them past the next load: each export loads them again while the others
  // still hand theirs to the device.
  CatalogueProject p;
  p.project.GetWai()->SetCacheSize(0);
  AddColouredCells(p, false);
  // The list keeps the order of output, so comparing two lists finds images swapped in order as
  // well as wrong colours.
  auto colours = [](const RasterLog& dev) {
    std::vector<COLORREF> out;
    for (const RasterLog::Image& i : dev.images) out.push_back(i.middle);
    return out;
  };
  // Taken while nothing else is running, as the measure for the threads. It holds the photo and
  // the eight cells, nine in all.
  RasterLog reference;
  PaintCodesOnTestPage(p.project, reference, {21});
  const std::vector<COLORREF> want = colours(reference);
  ASSERT_EQ(want.size(), 9u);
  constexpr int kThreads = 6, kRounds = 8;
  // One counter for each thread, which writes to its own element only, so no lock is needed. The
  // results are judged after the joins.
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  // The thread number is captured by value because the loop goes on changing it. The rest is
  // captured by reference, which holds because the threads are joined before these locals end.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        // Device and painter are new in each round and private to the thread; the project with its
        // catalogue is what the threads share.
        RasterLog dev;
        KvtAuxPaint paint;
        PaintCodesOnTestPage(p.project, dev, {21}, paint);
        if (colours(dev) != want) ++wrong[t];
      }
    });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

// A paint of the catalogue (code 21) onto a 100 x 100 bitmap of the same
// view and scale as the test page: the picture's pixels.
class CataloguePicture {
public:
  CataloguePicture() {
    BITMAPINFO bmi{};
    bmi.bmiHeader = BITMAPINFOHEADER{40, 100, 100, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    m_dc = CreateCompatibleDC(nullptr);
    GdiSetDeviceDpi(m_dc, 96, 96);
    m_bm = CreateDIBSection(m_dc, &bmi, DIB_RGB_COLORS, nullptr, nullptr, 0);
    // The bitmap selected before is kept so that the destructor can put it back.
    m_old = SelectObject(m_dc, m_bm);
  }
  ~CataloguePicture() {
    // The bitmap has to be selected out of the device context before it is deleted, and the
    // context goes last because that step still needs it.
    SelectObject(m_dc, m_old);
    DeleteObject(m_bm);
    DeleteDC(m_dc);
  }
  // A copy would hold the same handles, and they would then be released twice.
  CataloguePicture(const CataloguePicture&) = delete;
  CataloguePicture& operator=(const CataloguePicture&) = delete;
  std::vector<COLORREF> Paint(KvtMgr& project) {
    // Wiping to white keeps an earlier round's picture from filling in for an image that is
    // missing in this one.
    PatBlt(m_dc, 0, 0, 100, 100, WHITENESS);
    const std::unique_ptr<PaintCanvas> canvas = MakePaintCanvas(nullptr, m_dc);
    KvtPaint painter;
    const HxRotRect view(50, 50, 100, 100);
    const _FRECT device(0, 0, 100, 100);
    EXPECT_TRUE(painter.Attach(*canvas, &project, &view, &device, &device, 0.0, 96, 25000));
    RegisterWaiLevelDrawers(painter.Drawers());
    PaintDispMode mode;
    mode.Wai = 1;
    painter.SetDispMode(&mode);
    std::vector<_PAINTLAYER> list;
    KvtPaint::BuildLayerList(&project, list, painter.GetLayerShow());
    painter.Session().SetDrawCode(21);
    // One slot more than there are entries in the list; they are handed back by PaintReleaseSlots
    // once drawing is over.
    PaintSlots slots(list.size() + 1);
    painter.DrawOrderItem(list, &slots, nullptr);
    PaintReleaseSlots(slots);
    std::vector<COLORREF> pixels;
    // Read row by row, so pixel (x, y) ends up at index y * 100 + x and two pictures compare as
    // plain vectors.
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) pixels.push_back(GetPixel(m_dc, x, y));
    return pixels;
  }

private:
  HDC m_dc;
  HBITMAP m_bm;
  HGDIOBJ m_old;
};

TEST(AuxWideArea, ExportsAndPaintsOfOneCatalogueSideBySideGetWhatEachGetsAlone) {
  // Eight images of their own colours and a tiled store on one level, and a
  // cache that keeps none of them past the next load: exports hand the
  // device their images while paints beside them load and drop the same ones.
  CatalogueProject p;
  p.project.GetWai()->SetCacheSize(0);
  AddColouredCells(p, true);
  auto storeCover = TestPlaneLayer(u"store");
  // The ninth place of the grid, which the eight cells leave free, so the store covers none of
  // them.
  storeCover->SetBounds(_FRECT(65, 65, 93, 93));
  // The grey value wraps within a byte: at (63, 63) it is 4 * 63 + 63 = 315, stored as 59.
  const std::u16string store =
      WriteGreyTestStore(storeCover->GetCoordInfo(), 64, 64, [](int x, int y) { return uint8_t(4 * x + y); });
  BITMAPINFOHEADER grey{};
  grey.biSize = 40, grey.biWidth = 64, grey.biHeight = 64, grey.biPlanes = 1, grey.biBitCount = 8;
  ASSERT_GE(p.below->AddImage(store.c_str(), storeCover->GetCoordInfo(), grey, 0), 0);
  auto colours = [](const RasterLog& dev) {
    std::vector<COLORREF> out;
    // The 4-pixel-wide images are entered by colour; the store is wider and is entered by its
    // width instead.
    for (const RasterLog::Image& i : dev.images) out.push_back(i.width == 4 ? i.middle : COLORREF(i.width));
    return out;
  };
  RasterLog reference;
  PaintCodesOnTestPage(p.project, reference, {21});
  const std::vector<COLORREF> wantExport = colours(reference);
  ASSERT_EQ(wantExport.size(), 10u);  // the fixture's photo, eight cells and the store
  // Painted alone, before the threads start, on a picture of its own that is gone after this line.
  const std::vector<COLORREF> wantPaint = CataloguePicture().Paint(p.project);
  // RGB(0, 200, 40) is the first cell's colour. Without this check a blank reference would match
  // equally blank pictures from the threads.
  ASSERT_NE(std::count(wantPaint.begin(), wantPaint.end(), RGB(0, 200, 40)), 0);
  constexpr int kThreads = 6, kRounds = 6;
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      CataloguePicture picture;
      for (int r = 0; r < kRounds; ++r) {
        // Odd threads export and even ones paint, three of each, so both kinds load from the one
        // catalogue at the same time.
        if (t % 2) {
          RasterLog dev;
          KvtAuxPaint paint;
          PaintCodesOnTestPage(p.project, dev, {21}, paint);
          if (colours(dev) != wantExport) ++wrong[size_t(t)];
        } else if (picture.Paint(p.project) != wantPaint) {
          ++wrong[size_t(t)];
        }
      }
    });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[size_t(t)], 0) << (t % 2 ? "export " : "paint ") << t;
  // Only after the joins: with a cache of 0 the threads go back to this file throughout their
  // rounds.
  std::remove(HxUtf8FromU16(store).c_str());
}

}  // namespace
