// Pictures that must stay the same to the byte while the painter is reshaped
// (util/PictureDigest.h): the plain world sample, the element map and every
// renderer case, each painted whole with GDI and with GDI+ lines and fills at
// three sizes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cairo.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ElementMap.h"
#include "PaintFixture.h"
#include "RenderCase.h"
#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "draw/StyleDrawFixtures.h"
#include "render/paint/drawers/PolygonAccumulator.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"
#include "util/PictureDigest.h"

namespace {
namespace fs = std::filesystem;

// The two roads to pixels: GDI alone, and GDI+ lines and fills on a drawing
// object over the picture.
struct PaintRoad {
  const char* name;
  bool gdip;
};
constexpr PaintRoad kRoads[] = {{"gdi", false}, {"gdip", true}};

// The picture's entry in a table.
void CheckPicture(PictureDigestTable& table, const std::string& name, PaintPicture& picture) {
  cairo_surface_t* surface = picture.bm->LockSurface();
  table.Check(name, surface);
  picture.bm->UnlockSurface(surface);
}

// Attaches the painter on the road and paints the whole project.
void PaintOnRoad(const PaintRoad& road, PaintPicture& picture, KvtMgr& project, const HxRotRect& view, int w, int h,
                 double scale, double rotation = 0.0) {
  GdipSwitches switches(road.gdip, road.gdip);
  std::unique_ptr<HxGdiGraphics> graphics(road.gdip ? HxGdiContext::Get()->CreateGraphics(picture.dc) : nullptr);
  const _FRECT device(0, 0, w, h);
  KvtPaint painter;
  const std::unique_ptr<PaintCanvas> paintCanvas = MakePaintCanvas(graphics.get(), picture.dc);
  ASSERT_EQ(painter.Attach(*paintCanvas, &project, &view, &device, &device, rotation, 96, scale), 1);
  painter.Paint(1);
  if (graphics) graphics->Flush();
}

std::string SizeName(const char* base, const PaintRoad& road, int w) {
  return std::string(base) + "-" + road.name + "-" + std::to_string(w);
}

}  // namespace

TEST(PictureIdentity, WorldSample) {
  KvtMgr project(1);
  ASSERT_TRUE(LoadTreeWorldSample(project));
  PictureDigestTable table("world");
  for (const PaintRoad& road : kRoads)
    for (int w : {180, 360, 720}) {
      const int h = w / 2;
      PaintPicture picture(w, h);
      PaintOnRoad(road, picture, project, HxRotRect(0, 0, 360, 180), w, h, 360.0 * 111000.0 / (w / 96.0 * 0.0254));
      CheckPicture(table, SizeName("world", road, w), picture);
    }
  table.ExpectAllSeen();
}

// Closer views of the world: rings and borders cut by the clip box, rings
// wholly inside beside them, and the rotated view's clipped device rings.
TEST(PictureIdentity, WorldSampleCloser) {
  KvtMgr project(1);
  ASSERT_TRUE(LoadTreeWorldSample(project));
  PictureDigestTable table("world-closer");
  struct Closer {
    const char* name;
    HxRotRect view;
    double angle;
  };
  const Closer views[] = {{"europe", HxRotRect(15, 52, 60, 30), 0.0},
                          {"strait", HxRotRect(-5.5, 36, 8, 4), 0.0},
                          {"pacific", HxRotRect(170, -10, 120, 60), 0.0},
                          {"europe-turned", HxRotRect(15, 52, 60, 30), 0.4}};
  for (const PaintRoad& road : kRoads)
    for (const Closer& c : views) {
      const int w = 400, h = 200;
      PaintPicture picture(w, h);
      PaintOnRoad(road, picture, project, c.view, w, h, c.view.width * 111000.0 / (w / 96.0 * 0.0254), c.angle);
      CheckPicture(table, std::string(c.name) + "-" + road.name, picture);
    }
  table.ExpectAllSeen();
}

// Tiles of the world at three zoom levels and turned views, on both roads:
// the fill leaves out the vertices of an arc wholly beyond one side of the
// clip box; every picture is the one the walk of all its vertices gives.
TEST(PictureIdentity, WorldTilesSameWithArcsBeyondTheClipWalked) {
  KvtMgr project(1);
  ASSERT_TRUE(LoadTreeWorldSample(project));
  struct Tile {
    HxRotRect view;
    double angle;
  };
  std::vector<Tile> tiles;
  for (int zoom = 1; zoom <= 3; ++zoom) {
    const int across = 2 << zoom;
    const double side = 360.0 / across;
    for (int i = 0; i < across; ++i)
      for (int j = 0; j < across / 2; ++j)
        tiles.push_back({HxRotRect(-180 + side * (i + 0.5), -90 + side * (j + 0.5), side, side), 0.0});
  }
  for (double angle : {0.4, -1.1, 2.5}) tiles.push_back({HxRotRect(20, 50, 40, 40), angle});
  tiles.push_back({HxRotRect(-100, 45, 30, 30), 0.7});
  const int w = 128, h = 128;
  int differing = 0, compared = 0;
  for (const PaintRoad& road : kRoads)
    for (const Tile& t : tiles) {
      PaintPicture skipped(w, h), walked(w, h);
      const double scale = t.view.width * 111000.0 / (w / 96.0 * 0.0254);
      PaintOnRoad(road, skipped, project, t.view, w, h, scale, t.angle);
      PolygonAccumulator::KeepOutsideRunsForTest(true);
      PaintOnRoad(road, walked, project, t.view, w, h, scale, t.angle);
      PolygonAccumulator::KeepOutsideRunsForTest(false);
      DIBSECTION a{}, b{};
      ASSERT_EQ(GetObject(skipped.bm, sizeof a, &a), static_cast<int>(sizeof a));
      ASSERT_EQ(GetObject(walked.bm, sizeof b, &b), static_cast<int>(sizeof b));
      const size_t bytes = static_cast<size_t>(a.dsBm.bmWidthBytes) * h;
      const bool same = std::memcmp(a.dsBm.bmBits, b.dsBm.bmBits, bytes) == 0;
      if (!same) ++differing;
      ++compared;
      EXPECT_TRUE(same) << road.name << " view " << t.view.cx << "," << t.view.cy << " " << t.view.width
                        << " turned " << t.angle;
    }
  EXPECT_EQ(differing, 0) << "of " << compared;
}

TEST(PictureIdentity, ElementMap) {
  HxConfSetTarget(u"@None");
  const std::string path =
      (fs::temp_directory_path() / ("kvt-identity-" + std::to_string(::getpid()) + ".kvt")).string();
  SaveElementMapProject(path);
  KvtMgr project(1);
  ASSERT_TRUE(project.LoadFile(HxU16FromUtf8(path)));
  fs::remove(path);
  PictureDigestTable table("element-map");
  for (const PaintRoad& road : kRoads)
    for (int w : {256, 512, 768}) {
      const int h = w * 3 / 4;
      PaintPicture picture(w, h);
      PaintOnRoad(road, picture, project, HxRotRect(50, 48, 120, 90), w, h, 25000.0 * 512 / w);
      CheckPicture(table, SizeName("map", road, w), picture);
    }
  table.ExpectAllSeen();
}

TEST(PictureIdentity, RenderCases) {
  HxConfSetTarget(u"@None");
  const std::vector<fs::path> files = rendercase::CaseFiles();
  ASSERT_FALSE(files.empty()) << "no cases under render/cases";
  PictureDigestTable table("cases");
  for (const fs::path& file : files)
    for (const PaintRoad& road : kRoads)
      for (int size : {100, 160, 250}) {
        SCOPED_TRACE(file.string());
        GdipSwitches switches(road.gdip, road.gdip);
        ElementScene s(size, size);
        rendercase::RenderCase c(file);
        if (!c.Build(s)) break;
        c.Paint(s, road.gdip, size);
        CheckPicture(table, SizeName(file.parent_path().filename().string().c_str(), road, size), s.picture);
      }
  table.ExpectAllSeen();
}
