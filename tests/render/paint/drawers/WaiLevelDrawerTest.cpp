// The image catalogue drawn behind the map: a project whose catalogue holds
// one level with one small BMP over the view; code 21 draws it on its frame,
// code 22 only when the level is a top level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../PaintFixture.h"
#include "coord/ToolRunner.h"
#include "render/paint/PaintDispMode.h"
#include "render/paint/drawers/WaiLevelDrawer.h"
#include "render/paint/drawers/WvecSlotDrawer.h"
#include "coord/CoordInfo.h"
#include "image/KvtImage.h"
#include "image/KvtWImage.h"
#include "util/HxConf.h"
#include "util/HxFileTemp.h"
#include "util/HxWideText.h"
#include "util/WImageTestStore.h"
#include "wide/KvtWai.h"
#include "wide/KvtWaLine.h"
#include "wide/KvtWaiLayer.h"
#include "wide/KvtWvecSlot.h"

namespace {
constexpr int kSide = 4;
constexpr COLORREF kImageColour = RGB(10, 120, 230);

// A kSide x kSide 24-bit BMP of one colour, written byte by byte.
void WriteBmp(const std::u16string& path, COLORREF colour = kImageColour) {
  const uint32_t row = kSide * 3;  // 12 bytes: no padding
  const uint32_t bits = row * kSide;
  std::vector<uint8_t> out(54 + bits, 0);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&out[at], &v, 4); };
  out[0] = 'B', out[1] = 'M';
  put32(2, static_cast<uint32_t>(out.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, kSide);
  put32(22, kSide);
  out[26] = 1, out[28] = 24;
  put32(34, bits);
  for (uint32_t i = 0; i < bits; i += 3) {
    out[54 + i] = GetBValue(colour);
    out[55 + i] = GetGValue(colour);
    out[56 + i] = GetRValue(colour);
  }
  FILE* f = std::fopen(HxUtf8FromU16(path).c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
}

class WaiLevelDrawing : public ::testing::Test {
protected:
  void SetUp() override {
    HxConfSetTarget(u"@None");
    path = HxMakeTempFile(u"wai-draw-", u".bmp");
    WriteBmp(path);
    auto* wai = new KvtWai;
    data.project.SetWai(wai);
    level = new KvtWaiLayer;
    level->SetTitle(u"photo");
    wai->AddLayer(level);
    wai->SetDrawAllLayer(1);
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = kSide;
    header.biHeight = kSide;
    header.biPlanes = 1;
    header.biBitCount = 24;
    // The image covers (20, 20)-(80, 80) of the base layer's plane frame.
    _COORDINFO frame{};
    KvtLayer* cover = NewPlaneLayer(u"cover");
    cover->SetBounds(_FRECT(20, 20, 80, 80));
    frame = cover->GetCoordInfo();
    delete cover;
    ASSERT_GE(level->AddImage(path.c_str(), frame, header, 0), 0);
    AttachUnitView(painter, picture, data.project);
    RegisterWaiLevelDrawers(painter.Drawers());
    mode.Wai = 1;
    painter.SetDispMode(&mode);
    KvtPaint::BuildLayerList(&data.project, list, painter.GetLayerShow());
  }
  void TearDown() override { std::remove(HxUtf8FromU16(path).c_str()); }
  // A paint of its own (code 21) of the fixture's project, for paints side by side.
  struct OnePaint {
    PaintPicture picture;
    KvtPaint painter;
    PaintDispMode mode;
    std::vector<_PAINTLAYER> list;
    std::vector<COLORREF> Paint(const PaintDispMode& from) {
      mode = from;
      painter.SetDispMode(&mode);
      painter.Session().SetDrawCode(21);
      PaintSlots slots(list.size() + 1);
      painter.DrawOrderItem(list, &slots, nullptr);
      PaintReleaseSlots(slots);
      std::vector<COLORREF> pixels;
      for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) pixels.push_back(picture.Pixel(x, y));
      return pixels;
    }
  };
  void Start(OnePaint& one) {
    AttachUnitView(one.painter, one.picture, data.project);
    RegisterWaiLevelDrawers(one.painter.Drawers());
    one.painter.SetDispMode(&mode);
    KvtPaint::BuildLayerList(&data.project, one.list, one.painter.GetLayerShow());
  }
  std::vector<std::unique_ptr<OnePaint>> StartPaints(int n) {
    std::vector<std::unique_ptr<OnePaint>> paints;
    for (int t = 0; t < n; ++t) {
      paints.push_back(std::make_unique<OnePaint>());
      Start(*paints.back());
    }
    return paints;
  }
  void Draw(int code) {
    painter.SetDispMode(&mode);
    painter.Session().SetDrawCode(static_cast<uint16_t>(code));
    PaintSlots slots(list.size() + 1);
    painter.DrawOrderItem(list, &slots, nullptr);
    PaintReleaseSlots(slots);
  }
  RecordingServices services;
  PaintPicture picture;
  PaintProject data{1};
  KvtPaint painter;
  PaintDispMode mode;
  std::vector<_PAINTLAYER> list;
  std::u16string path;
  KvtWaiLayer* level = nullptr;
};
}  // namespace

TEST_F(WaiLevelDrawing, TheLevelsImageIsDrawnOnItsFrame) {
  Draw(22);
  EXPECT_NE(picture.Pixel(50, 50), kImageColour);  // not a top level
  Draw(21);
  EXPECT_EQ(picture.Pixel(50, 50), kImageColour);
  // The drawn pixels fill the device box of the entry's frame in the view.
  CoordInfo frame;
  frame.SetData(level->GetImage(0)->Frame);
  HxRotRect rect;
  _FPOINT corners[4];
  ASSERT_TRUE(painter.ConvertLayerCoords(&frame, rect, corners));
  _FRECT box(1e9, 1e9, -1e9, -1e9);
  for (const _FPOINT& c : corners) {
    _FPOINT d;
    painter.MapToViewF(c, d);
    box.x1 = std::min(box.x1, d.x), box.y1 = std::min(box.y1, d.y), box.x2 = std::max(box.x2, d.x), box.y2 = std::max(box.y2, d.y);
  }
  int x1 = 100, y1 = 100, x2 = -1, y2 = -1;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      if (picture.Pixel(x, y) == kImageColour) x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
  // The whole frame is covered, the image's last column and row too.
  EXPECT_NEAR(x1, box.x1, 1.0);
  EXPECT_NEAR(y2 + 1, box.y2, 1.0);
  EXPECT_GE(y1, box.y1 - 1);
  EXPECT_LE(x2 + 1, box.x2 + 1);
  EXPECT_NEAR(y1, box.y1, 1.0);
  EXPECT_NEAR(x2 + 1, box.x2, 1.0);
  EXPECT_GT(x2 - x1, (box.x2 - box.x1) / 2);
  EXPECT_GT(y2 - y1, (box.y2 - box.y1) / 2);
  EXPECT_NE(picture.Pixel(10, 10), kImageColour);  // outside the frame
  EXPECT_NE(picture.Pixel(90, 90), kImageColour);
  EXPECT_EQ(picture.Pixel(40, 60), kImageColour);
}

TEST_F(WaiLevelDrawing, PaintsOnManyThreadsGetThePictureOfOne) {
  // Nine images of their own colours in a grid over the view, with a cache
  // that holds none of them past the next load: every paint loads them again
  // while other paints still draw the ones it drops.
  KvtWai* wai = data.project.GetWai();
  wai->SetCacheSize(0);
  std::vector<std::u16string> files;
  for (int k = 0; k < 9; ++k) {
    files.push_back(HxMakeTempFile(u"wai-grid-", u".bmp"));
    WriteBmp(files.back(), RGB(20 * k, 200 - 15 * k, 40 + 10 * k));
    KvtLayer* cell = NewPlaneLayer(u"cell");
    const double x = 5 + 30 * (k % 3), y = 5 + 30 * (k / 3);
    cell->SetBounds(_FRECT(x, y, x + 28, y + 28));
    BITMAPINFOHEADER header{};
    header.biSize = 40, header.biWidth = kSide, header.biHeight = kSide, header.biPlanes = 1, header.biBitCount = 24;
    ASSERT_GE(level->AddImage(files.back().c_str(), cell->GetCoordInfo(), header, k + 1), 0);
    delete cell;
  }
  OnePaint reference;
  Start(reference);
  const std::vector<COLORREF> want = reference.Paint(mode);
  int colours = 0;
  for (int k = 0; k < 9; ++k)
    colours += std::count(want.begin(), want.end(), RGB(20 * k, 200 - 15 * k, 40 + 10 * k)) > 0;
  ASSERT_EQ(colours, 9);
  constexpr int kThreads = 8;
  const std::vector<std::unique_ptr<OnePaint>> paints = StartPaints(kThreads);
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 6; ++round)
        if (paints[size_t(t)]->Paint(mode) != want) ++wrong[size_t(t)];
    });
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[size_t(t)], 0) << "thread " << t;
  for (const std::u16string& f : files) std::remove(HxUtf8FromU16(f).c_str());
}

namespace {
// A grey PGM of w x h samples made by `value`, turned by gdal_translate into
// the format and options given (then overviews by gdaladdo when asked).
std::u16string GdalGrey(int w, int h, int (*value)(int, int), const char* format, const char16_t* ext,
                        const std::vector<std::string>& options, bool overviews) {
  const std::u16string pgm = HxMakeTempFile(u"wai-region-", u".pgm");
  const std::u16string target = HxMakeTempFile(u"wai-region-", ext);
  {
    std::ofstream out(HxUtf8FromU16(pgm), std::ios::binary);
    out << "P5 " << w << " " << h << " 255\n";
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) out << static_cast<char>(value(x, y) & 0xFF);
  }
  std::vector<std::string> argv{"gdal_translate", "-q", "-of", format};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(HxUtf8FromU16(pgm));
  argv.push_back(HxUtf8FromU16(target));
  bool ok = false;
  RunTool(argv, "", ok, true);
  std::remove(HxUtf8FromU16(pgm).c_str());
  EXPECT_TRUE(ok) << "gdal_translate failed";
  if (ok && overviews) {
    RunTool({"gdaladdo", "-q", "-r", "nearest", HxUtf8FromU16(target), "2", "4"}, "", ok, true);
    EXPECT_TRUE(ok) << "gdaladdo failed";
  }
  return target;
}
}  // namespace

TEST_F(WaiLevelDrawing, RegionEntriesOnManyThreadsGetThePictureOfOne) {
  // Four cells read by regions (a tiled store, a tiled TIFF pyramid, a JPEG
  // 2000 file seen in part) and one BMP, drawn in the reverse of the order
  // they were added, on a second level beside the fixture's; a cache too
  // small for any of them. Paints and wide-area load paints on many threads
  // read the same files, sort the same level and choose among the same
  // levels as each other.
  KvtWai* wai = data.project.GetWai();
  wai->SetCacheSize(0);
  auto* regions = new KvtWaiLayer;
  regions->SetTitle(u"regions");
  wai->AddLayer(regions);
  auto frameOf = [](double x1, double y1, double x2, double y2) {
    KvtLayer* cell = NewPlaneLayer(u"cell");
    cell->SetBounds(_FRECT(x1, y1, x2, y2));
    const _COORDINFO frame = cell->GetCoordInfo();
    delete cell;
    return frame;
  };
  std::vector<std::u16string> files;
  const _COORDINFO storeFrame = frameOf(2, 2, 48, 48);
  files.push_back(WriteGreyTestStore(storeFrame, 92, 92, [](int x, int y) { return uint8_t((x + 2 * y) & 0xFF); }));
  ASSERT_EQ(regions->AddImageFile(files.back().c_str(), storeFrame, 4, 0), 1);
  files.push_back(GdalGrey(
      128, 128, [](int x, int y) { return (3 * x + y) & 0xFF; }, "GTiff", u".tif",
      {"-co", "TILED=YES", "-co", "BLOCKXSIZE=16", "-co", "BLOCKYSIZE=16"}, true));
  ASSERT_EQ(regions->AddImageFile(files.back().c_str(), frameOf(52, 2, 98, 48), 3, 0), 2);
  _KvtWaiImage pyramid = *regions->GetImage(1);  // placed on its cell, whatever frame the file gave
  pyramid.Frame = frameOf(52, 2, 98, 48);
  regions->SetEntry(1, pyramid);
  // The JPEG 2000 cell reaches past the view, so that only its visible part is read.
  files.push_back(GdalGrey(
      96, 96, [](int x, int y) { return (x * y) & 0xFF; }, "JP2OpenJPEG", u".jp2", {"-co", "QUALITY=100",
      "-co", "REVERSIBLE=YES"}, false));
  BITMAPINFOHEADER grey{};
  grey.biSize = 40, grey.biWidth = 96, grey.biHeight = 96, grey.biPlanes = 1, grey.biBitCount = 8;
  ASSERT_EQ(regions->AddImage(files.back().c_str(), frameOf(2, 52, 48, 148), grey, 2), 3);
  files.push_back(HxMakeTempFile(u"wai-region-", u".bmp"));
  WriteBmp(files.back(), RGB(200, 40, 90));
  BITMAPINFOHEADER bmp{};
  bmp.biSize = 40, bmp.biWidth = kSide, bmp.biHeight = kSide, bmp.biPlanes = 1, bmp.biBitCount = 24;
  ASSERT_EQ(regions->AddImage(files.back().c_str(), frameOf(60, 60, 90, 90), bmp, 1), 4);
  ASSERT_EQ(regions->GetImageKind(0), 3);
  ASSERT_EQ(regions->GetImageKind(1), 2);
  ASSERT_EQ(regions->GetImageKind(2), 1);
  ASSERT_EQ(regions->GetImageKind(3), 0);

  OnePaint reference;
  Start(reference);
  const std::vector<COLORREF> want = reference.Paint(mode);
  // The level back in the order it was made, so that the paints side by side
  // find it unsorted.
  ASSERT_EQ(regions->GetImage(0)->WE, 1);
  std::vector<_KvtWaiImage> entries;
  for (int i = 0; i < 4; ++i) entries.push_back(*regions->GetImage(i));
  for (int i = 0; i < 4; ++i) regions->SetEntry(i, entries[size_t(3 - i)]);
  ASSERT_EQ(regions->GetImage(0)->WE, 4);  // not sorted yet
  auto count = [&](COLORREF c) { return std::count(want.begin(), want.end(), c); };
  ASSERT_GT(count(RGB(200, 40, 90)), 0);
  ASSERT_GT(count(kImageColour), 0);
  constexpr int kThreads = 8;
  const std::vector<std::unique_ptr<OnePaint>> paints = StartPaints(kThreads);
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 4; ++round) {
        if (t % 4 == 3) {
          // A wide-area load paint: the stores' visible tiles into their caches, nothing drawn.
          PaintPicture blank;
          KvtPaint loader;
          AttachUnitView(loader, blank, data.project);
          RegisterWaiLevelDrawers(loader.Drawers());
          loader.PaintWaiOnly();
        }
        if (paints[size_t(t)]->Paint(mode) != want) ++wrong[size_t(t)];
      }
    });
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[size_t(t)], 0) << "thread " << t;
  EXPECT_EQ(regions->GetImage(0)->WE, 1);  // sorted once, by one of them
  for (const std::u16string& f : files) std::remove(HxUtf8FromU16(f).c_str());
}

TEST_F(WaiLevelDrawing, TopLevelsAndHiddenEntries) {
  level->SetTopLevel(1);
  Draw(21);
  EXPECT_NE(picture.Pixel(50, 50), kImageColour);
  Draw(22);
  EXPECT_EQ(picture.Pixel(50, 50), kImageColour);
}

// A top level leaves its transparent colour out even when its transparent
// setting is off; at code 21 a level so set draws it.
TEST_F(WaiLevelDrawing, ATopLevelAlwaysLeavesItsTransparentColourOut) {
  level->SetTransparent(0);
  level->SetColorTP(kImageColour);
  level->SetTopLevel(1);
  Draw(22);
  EXPECT_NE(picture.Pixel(50, 50), kImageColour);
  level->SetTopLevel(0);
  Draw(21);
  EXPECT_EQ(picture.Pixel(50, 50), kImageColour);
}

TEST_F(WaiLevelDrawing, AHiddenOrMisHeadedEntryDrawsNothing) {
  level->GetImage(0)->Header.biSize = 41;
  Draw(21);
  EXPECT_NE(picture.Pixel(50, 50), kImageColour);
  level->GetImage(0)->Header.biSize = 40;
  level->GetImage(0)->Hide = 1;
  Draw(21);
  EXPECT_NE(picture.Pixel(50, 50), kImageColour);
}

TEST(WaiPieces, TheBudgetDecidesThePiecesPerSide) {
  // r = 1 over a square of s x s pixels: 8 s^2 bytes against 4 MiB.
  const double under = std::sqrt(4.0 * 1048576 / 8) - 1, over = std::sqrt(4.0 * 1048576 / 8) + 1;
  struct Case {
    double r, side;
    int budget, n;
  } cases[] = {{1, under, 4, 1}, {1, over, 4, 2}, {2, over, 4, 3}, {0.25, over * 4, 4, 2}, {1, 10, 64, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(WaiPiecesPerSide(c.r, _FRECT(0, 0, c.side, c.side), c.budget), c.n) << c.r << " " << c.side;
}

namespace {
constexpr BYTE kStoreGrey = 200;

// A 100 x 100 8-bit grey tiled store of one value over the frame.
std::u16string WriteGreyStore(const _COORDINFO& frame) {
  return WriteGreyTestStore(frame, 100, 100, [](int, int) { return kStoreGrey; });
}
}  // namespace

TEST_F(WaiLevelDrawing, ATiledStoreIsReadByRegionAndLoadedForTheWideAreaPaint) {
  KvtLayer* cover = NewPlaneLayer(u"cover");
  cover->SetBounds(_FRECT(0, 0, 100, 100));
  const _COORDINFO frame = cover->GetCoordInfo();
  delete cover;
  const std::u16string store = WriteGreyStore(frame);
  level->RemoveAllImages();
  BITMAPINFOHEADER header{};
  header.biSize = 40, header.biWidth = 100, header.biHeight = 100, header.biPlanes = 1, header.biBitCount = 8;
  ASSERT_GE(level->AddImage(store.c_str(), frame, header, 0), 0);
  ASSERT_EQ(level->GetImageKind(0), 3);
  Draw(21);
  EXPECT_EQ(picture.Pixel(50, 50), RGB(kStoreGrey, kStoreGrey, kStoreGrey));
  EXPECT_EQ(picture.Pixel(5, 95), RGB(kStoreGrey, kStoreGrey, kStoreGrey));
  // The wide-area-only paint draws nothing and leaves the visible tiles in the store's cache.
  KvtWai* wai = data.project.GetWai();
  wai->CacheRemove(nullptr);
  ASSERT_EQ(wai->GetCacheBytes(), 0u);
  PaintPicture blank;
  KvtPaint loader;
  AttachUnitView(loader, blank, data.project);
  RegisterWaiLevelDrawers(loader.Drawers());
  loader.PaintWaiOnly();
  EXPECT_GT(wai->GetCacheBytes(), 0u);
  EXPECT_NE(blank.Pixel(50, 50), RGB(kStoreGrey, kStoreGrey, kStoreGrey));
  std::remove(HxUtf8FromU16(store).c_str());
}

// A store shown at less than half its size is read from a reduced level; when
// that level cannot be read the region is read again at full resolution.
TEST_F(WaiLevelDrawing, AReducedReadThatFailsIsReadAgainAtFullResolution) {
  KvtLayer* cover = NewPlaneLayer(u"cover");
  cover->SetBounds(_FRECT(0, 0, 100, 100));
  const _COORDINFO frame = cover->GetCoordInfo();
  delete cover;
  // 512 x 512 pixels over the view: drawn at about a quarter of its size (level 1).
  constexpr int kStorePx = 512;
  const std::u16string store = WriteGreyTestStore(frame, kStorePx, kStorePx, [](int, int) { return kStoreGrey; }, true);
  // A copy whose level 1 claims a depth no reader has.
  const std::u16string damaged = HxMakeTempFile(u"wai-levels-", u".wnai");
  std::filesystem::copy_file(HxUtf8FromU16(store), HxUtf8FromU16(damaged),
                             std::filesystem::copy_options::overwrite_existing);
  {
    std::fstream f(HxUtf8FromU16(damaged), std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(f);
    f.seekp(offsetof(WImageFileHeader, LevelCodes) + 1);
    f.put(3);
    ASSERT_TRUE(f.good());
  }
  {
    KvtWImage levels;
    ASSERT_EQ(levels.Open(store), 1);
    ASSERT_GE(levels.GetLevelCount(), 2);
    KvtWImage check;
    ASSERT_EQ(check.Open(damaged), 1);
    int region[4] = {0, 0, kStorePx - 1, kStorePx - 1};
    EXPECT_EQ(check.GetRegion(region, 0.39, 0, 0), nullptr);  // the reduced read fails
    EXPECT_NE(check.GetRegion(region, 1.0, 0, 0), nullptr);
  }
  BITMAPINFOHEADER header{};
  header.biSize = 40, header.biWidth = kStorePx, header.biHeight = kStorePx, header.biPlanes = 1, header.biBitCount = 8;
  PaintPicture pictures[2];
  const std::u16string* paths[2] = {&store, &damaged};
  for (size_t n = 0; n < 2; ++n) {
    SCOPED_TRACE(n ? "level 1 unreadable" : "sound levels");
    PaintPicture& shown = pictures[n];
    level->RemoveAllImages();
    ASSERT_GE(level->AddImage(paths[n]->c_str(), frame, header, 0), 0);
    ASSERT_EQ(level->GetImageKind(0), 3);
    AttachUnitView(painter, shown, data.project);
    Draw(21);
    EXPECT_EQ(shown.Pixel(50, 50), RGB(kStoreGrey, kStoreGrey, kStoreGrey));
    EXPECT_EQ(shown.Pixel(5, 95), RGB(kStoreGrey, kStoreGrey, kStoreGrey));
  }
  AttachUnitView(painter, picture, data.project);
  std::remove(HxUtf8FromU16(store).c_str());
  std::remove(HxUtf8FromU16(damaged).c_str());
}

TEST_F(WaiLevelDrawing, OverlayImagesFirstAddedOnTop) {
  auto makeImage = [](COLORREF colour, double x1, double y1, double x2, double y2) {
    auto image = std::make_unique<KvtImage>();
    EXPECT_TRUE(KvtImage::Create(image.get(), 4, 4, 24, 0, nullptr, 1));
    BITMAPINFOHEADER* dib = KvtImage::GetDib(image.get());
    BYTE* bits = reinterpret_cast<BYTE*>(dib) + 40;
    for (int i = 0; i < 16; ++i)
      bits[3 * i] = GetBValue(colour), bits[3 * i + 1] = GetGValue(colour), bits[3 * i + 2] = GetRValue(colour);
    KvtLayer* place = NewPlaneLayer(u"place");
    place->SetBounds(_FRECT(x1, y1, x2, y2));
    image->SetData(place->GetCoordInfo());
    delete place;
    return image;
  };
  auto first = makeImage(RGB(250, 10, 10), 10, 10, 60, 60);
  auto second = makeImage(RGB(10, 10, 250), 40, 40, 90, 90);
  painter.AddOverlayImage(first.get());
  painter.AddOverlayImage(second.get());
  painter.Session().SetDrawCode(41);
  painter.RunDrawer(PaintOp::kOverlayImages);
  auto at = [&](double x, double y) {
    int dx = 0, dy = 0;
    painter.MapToView(_FPOINT(x, y), &dx, &dy);
    return picture.Pixel(dx, dy);
  };
  EXPECT_EQ(at(50, 50), RGB(250, 10, 10));  // both cover it: the first added wins
  EXPECT_EQ(at(80, 80), RGB(10, 10, 250));
  EXPECT_EQ(at(20, 20), RGB(250, 10, 10));
  EXPECT_EQ(at(80, 20), RGB(255, 255, 255));
}

// A level that follows a project layer: hidden with the layer, and outside
// the layer's scale range only while the display mode's scale control is on.
TEST_F(WaiLevelDrawing, ASlaveLevelFollowsItsLayerAndTheModesScaleControl) {
  KvtLayer* layer = data.layers.at(0);
  level->SetTitle(layer->GetTitle());
  level->m_SlaveLayer = 1;
  ScaleDispControl narrow;  // the view is at 1:25000
  narrow.Ctrl = 1;
  narrow.MinDenomi = 10000;
  narrow.MaxDenomi = 1000;
  layer->SetScaleDispControl(narrow);
  struct Case {
    const char* what;
    BYTE scaleCtrl;
    BOOL visible;
    bool drawn;
  } cases[] = {
      {"scale control off", 0, TRUE, true},
      {"scale control on, layer out of range", 1, TRUE, false},
      {"layer hidden", 0, FALSE, false},
  };
  for (const Case& c : cases) {
    PatBlt(picture.dc, 0, 0, 100, 100, WHITENESS);
    mode.Background[kGroupFrame + 2] = c.scaleCtrl;
    layer->SetVisible(c.visible);
    // Whatever switch an earlier pass left, the mode's byte decides.
    painter.View().SetCheckScale(c.scaleCtrl ? 0 : 1);
    Draw(21);
    EXPECT_EQ(picture.Pixel(50, 50) == kImageColour, c.drawn) << c.what;
  }
}

namespace {
// A shown slot "roads" over `layer`, which is saved to `path` first and read
// from there; null when it cannot be set up.
KvtWvecSlot* AddRoadsSlot(KvtMgr& project, KvtLayer& layer, const std::u16string& path) {
  layer.SetPathName(path);
  if (!layer.Save(path)) return nullptr;
  project.SetWaLine(new KvtWaLine);
  KvtWaLine* set = project.GetWaLine();
  set->SetCacheSize(16);
  KvtWvecSlot* slot = set->GetSlot(set->AddSlot(u"roads") - 1);  // AddSlot answers the new count
  if (!slot) return nullptr;
  slot->SetVisible(TRUE);
  return slot->AddLayer(&layer, 0) >= 0 ? slot : nullptr;  // an entry only: the layer is read from its file
}
}  // namespace

// A top level drawn at 22 right after the wide-area slots at 821: the slot
// walk lets go of each slot layer and leaves the painter without a layer in
// hand, and the layer-by-layer dispatch sets up no base layer before the next
// code. The level is placed on the project's current layer's frame in both
// dispatch modes.
TEST_F(WaiLevelDrawing, ATopLevelAfterTheSlotsIsDrawnInBothDispatchModes) {
  const std::u16string roads = HxMakeTempFile(u"wai-roads-", u".nav");
  std::unique_ptr<KvtLayer> layer(NewPlaneLayer(u"roads"));
  ASSERT_NE(AddRoadsSlot(data.project, *layer, roads), nullptr);
  KvtWaLine* set = data.project.GetWaLine();
  RegisterWideAreaDrawers(painter.Drawers());
  level->SetTopLevel(1);
  mode.WaLine = 1;
  mode.DrawOrder = OrderOf({821, 22});
  for (const BYTE byLayer : {0, 1}) {
    PatBlt(picture.dc, 0, 0, 100, 100, WHITENESS);
    mode.DrawLayerMode = byLayer;
    painter.SetDispMode(&mode);
    set->FlushCache();
    ASSERT_EQ(painter.Paint(1), 1) << int(byLayer);
    // The slot's entry was read, so the slot walk really ran before 22.
    EXPECT_EQ(set->GetCachedCount(), 1) << int(byLayer);
    EXPECT_EQ(picture.Pixel(50, 50), kImageColour) << int(byLayer);
    EXPECT_EQ(picture.Pixel(40, 60), kImageColour) << int(byLayer);
    EXPECT_NE(picture.Pixel(10, 10), kImageColour) << int(byLayer);
  }
  std::remove(HxUtf8FromU16(roads).c_str());
}

// The same order with frame conversion on, a base layer in degrees and the
// slot's layer in plane-rectangular zone 9 around the view: the slot layer's
// converted frame stays set after the walk, and the level, placed in the
// base layer's degrees, is drawn through the base layer's frame all the same.
TEST(WaiLevelAfterSlots, TheLevelIsPlacedInTheBaseFrameAfterAConvertedSlotLayer) {
  HxConfSetTarget(u"@None");
  RecordingServices services;
  const std::u16string image = HxMakeTempFile(u"wai-deg-", u".bmp");
  WriteBmp(image);
  const std::u16string roads = HxMakeTempFile(u"wai-zone9-", u".nav");
  std::unique_ptr<KvtLayer> plane(NewPlaneLayer(u"roads"));
  _COORDINFO& zone = plane->InfoForEdit();
  zone.RectKei = 9, zone.UtmZone = 0, zone.JGD = 1;
  plane->Update();
  plane->SetBounds(_FRECT(-200000, -200000, 200000, 200000));

  PaintProject data{1};
  KvtLayer* base = data.layers.at(0);
  base->SetCoordType(2);
  base->SetBounds(_FRECT(139.5, 35.5, 140, 36));
  auto* wai = new KvtWai;
  data.project.SetWai(wai);
  auto* level = new KvtWaiLayer;
  level->SetTitle(u"photo");
  level->SetTopLevel(1);
  wai->AddLayer(level);
  wai->SetDrawAllLayer(1);
  std::unique_ptr<KvtLayer> cover(NewPlaneLayer(u"cover"));
  cover->SetCoordType(2);
  cover->SetBounds(_FRECT(139.6, 35.6, 139.9, 35.9));
  BITMAPINFOHEADER header{};
  header.biSize = 40, header.biWidth = kSide, header.biHeight = kSide, header.biPlanes = 1, header.biBitCount = 24;
  ASSERT_GE(level->AddImage(image.c_str(), cover->GetCoordInfo(), header, 0), 0);
  ASSERT_NE(AddRoadsSlot(data.project, *plane, roads), nullptr);
  KvtWaLine* set = data.project.GetWaLine();

  PaintPicture picture;
  KvtPaint painter;
  HxRotRect view;
  ASSERT_TRUE(base->GetRotRect(view));
  const _FRECT device(0, 0, 100, 100);
  ASSERT_EQ(painter.Attach(picture.Canvas(), &data.project, &view, &device, &device, 0.0, 96, 25000), 1);
  RegisterWaiLevelDrawers(painter.Drawers());
  RegisterWideAreaDrawers(painter.Drawers());
  PaintDispMode mode;
  mode.Wai = 1, mode.WaLine = 1, mode.SemiCoordConv = 1, mode.DrawLayerMode = 1;
  mode.DrawOrder = OrderOf({821, 22});
  painter.SetDispMode(&mode);
  ASSERT_EQ(painter.Paint(1), 1);
  EXPECT_EQ(set->GetCachedCount(), 1);  // the slot's layer was set up before 22
  // The image's frame is the middle three fifths of the view.
  EXPECT_EQ(picture.Pixel(50, 50), kImageColour);
  EXPECT_EQ(picture.Pixel(25, 75), kImageColour);
  EXPECT_NE(picture.Pixel(10, 10), kImageColour);
  EXPECT_NE(picture.Pixel(90, 90), kImageColour);
  std::remove(HxUtf8FromU16(image).c_str());
  std::remove(HxUtf8FromU16(roads).c_str());
}
