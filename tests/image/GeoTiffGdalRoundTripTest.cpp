// GeoTIFF georeferences judged by GDAL: files made by gdal_create in the
// systems people exchange (geographic WGS 84, Web Mercator, the JGD2011 and
// JGD2000 plane zones, WGS 84 UTM), with pixel-is-area and pixel-is-point
// tie points, named plainly and with grid-square numbers, are read by both
// TIFF readers and written back by the three writers (striped through
// libtiff, the codec library's own, the tiled pyramid); gdalsrsinfo must
// name the source's EPSG code and gdalinfo give the source's corners.
#include "coord/CoordInfo.h"
#include "coord/WebMercator.h"
#include "image/KvtImage.h"
#include "image/KvtWTiff.h"
#include "image/LibTiffMessages.h"
#include "util/HxWideText.h"

#include "ImageTestUtil.h"
#include "WTiffFixtures.h"
#include "coord/ToolRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace wttest;

namespace {

constexpr int kW = 60, kH = 40;

// Outside programs run side by side (six at a time): each one's output, and
// whether it ran.
struct GtrRun {
  std::string output;
  bool ran = false;
};

std::vector<GtrRun> RunAll(const std::vector<std::vector<std::string>>& commands) {
  std::vector<GtrRun> runs(commands.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 6; ++t)
    workers.emplace_back([&] {
      for (size_t i = next++; i < commands.size(); i = next++) runs[i].output = RunTool(commands[i], "", runs[i].ran, true);
    });
  for (std::thread& worker : workers) worker.join();
  return runs;
}

// The upper left corner and pixel size gdalinfo prints (full precision).
struct GtrGrid {
  bool ok = false;
  double x0 = 0, y0 = 0, dx = 0, dy = 0;
  int w = 0, h = 0;
};

GtrGrid GdalGrid(const GtrRun& run) {
  GtrGrid g;
  if (!run.ran) return g;
  const std::string& info = run.output;
  const size_t origin = info.find("Origin = ("), size = info.find("Pixel Size = ("), raster = info.find("Size is ");
  if (origin == std::string::npos || size == std::string::npos || raster == std::string::npos) return g;
  g.ok = std::sscanf(info.c_str() + origin, "Origin = (%lf,%lf)", &g.x0, &g.y0) == 2 &&
         std::sscanf(info.c_str() + size, "Pixel Size = (%lf,%lf)", &g.dx, &g.dy) == 2 &&
         std::sscanf(info.c_str() + raster, "Size is %d, %d", &g.w, &g.h) == 2;
  return g;
}

// The system's own EPSG identifier in gdalinfo's WKT (the last at the outer
// indentation), 0 for none.
int GdalInfoEpsg(const GtrRun& run) {
  static const std::string kId = "\n    ID[\"EPSG\",";
  const size_t at = run.output.rfind(kId);
  return run.ran && at != std::string::npos ? std::atoi(run.output.c_str() + at + kId.size()) : 0;
}

// The EPSG code gdalsrsinfo -e finds for the file, 0 for none.
int GdalSrsEpsg(const GtrRun& run) {
  const size_t at = run.output.find("EPSG:");
  return run.ran && at != std::string::npos ? std::atoi(run.output.c_str() + at + 5) : 0;
}

// The frame's box in the file's units (Web Mercator frames hold degrees).
_FRECT FileBox(const CoordInfo& frame) {
  _FRECT b;
  frame.GetBounds(b);
  if (frame.IsDeg() && frame.IsWebMercator() == 1) {
    _FPOINT a, c;
    MercatorMetersAt(_FPOINT(b.x1, b.y1), a, 0.0);
    MercatorMetersAt(_FPOINT(b.x2, b.y2), c, 0.0);
    b = _FRECT(a.x, a.y, c.x, c.y);
  }
  return b;
}

// Corners within 1e-9 of a pixel.
void ExpectSameCorners(const GtrGrid& want, const GtrGrid& got, const std::string& what) {
  ASSERT_TRUE(got.ok) << what;
  EXPECT_EQ(want.w, got.w) << what;
  EXPECT_EQ(want.h, got.h) << what;
  const double tx = 1e-9 * std::fabs(want.dx), ty = 1e-9 * std::fabs(want.dy);
  EXPECT_NEAR(want.x0, got.x0, tx) << what;
  EXPECT_NEAR(want.y0, got.y0, ty) << what;
  EXPECT_NEAR(want.x0 + want.w * want.dx, got.x0 + got.w * got.dx, tx) << what;
  EXPECT_NEAR(want.y0 + want.h * want.dy, got.y0 + got.h * got.dy, ty) << what;
}

struct GtrCase {
  const char* file;  // the file name, in a folder of its own
  int epsg;
  double ulx, uly, lrx, lry;
  bool point;  // AREA_OR_POINT=Point
  // The frame the system reads: 1 plane, 2 degrees; datum; plane zone; UTM zone; Web Mercator.
  int coordType, datum, zone, utm, mercator;
  // The code written back when it is not the source's, and the frame's
  // northings against the source's (a southern UTM zone is held as its zone
  // with negative northings, and written back so).
  int writtenEpsg = 0;
  double frameNorthing = 0;
};

const GtrCase kCases[] = {
    {"plain.tif", 4326, 139.5, 36.0, 139.8, 35.8, false, 2, 1, 0, 0, 0},
    {"plain.tif", 4326, 139.5, 36.0, 139.8, 35.8, true, 2, 1, 0, 0, 0},
    {"london.tif", 4326, -0.3, 51.6, 0.0, 51.4, false, 2, 1, 0, 0, 0},
    {"plain.tif", 3857, 15540000, 4300000, 15546000, 4296000, false, 2, 1, 0, 0, 1},
    {"plain.tif", 3857, 15540000, 4300000, 15546000, 4296000, true, 2, 1, 0, 0, 1},
    {"plain.tif", 6677, -10000, -39000, -9400, -39400, false, 1, 2, 9, 0, 0},
    {"plain.tif", 6677, -10000, -39000, -9400, -39400, true, 1, 2, 9, 0, 0},
    {"5339.tif", 6677, -10000, -39000, -9400, -39400, false, 1, 2, 9, 0, 0},
    {"ortho_5339.tif", 6677, -10000, -39000, -9400, -39400, false, 1, 2, 9, 0, 0},
    {"533945.tif", 6677, -10000, -39000, -9400, -39400, true, 1, 2, 9, 0, 0},
    {"plain.tif", 2451, -10000, -39000, -9400, -39400, false, 1, 1, 9, 0, 0},
    {"plain.tif", 2451, -10000, -39000, -9400, -39400, true, 1, 1, 9, 0, 0},
    {"533945.tif", 2451, -10000, -39000, -9400, -39400, false, 1, 1, 9, 0, 0},
    {"plain.tif", 32654, 380000, 3950000, 380600, 3949600, false, 1, 1, 0, 54, 0},
    {"plain.tif", 32654, 380000, 3950000, 380600, 3949600, true, 1, 1, 0, 54, 0},
    {"sydney.tif", 32756, 330000, 6251000, 330600, 6250600, false, 1, 1, 0, 56, 0, 32656, -10000000},
};

std::string CaseName(const GtrCase& c) {
  return std::to_string(c.epsg) + (c.point ? "_point_" : "_area_") + c.file;
}

TEST(GeoTiffGdalRoundTrip, ReadAndWrittenBackAsGdalReadsThem) {
  for (const char* tool : {"gdal_create", "gdalinfo", "gdalsrsinfo"})
    ASSERT_TRUE(ToolAvailable(tool)) << tool << " missing: scripts/install-deps.sh installs gdal-bin";
  const std::filesystem::path root = imgtest::TempDir() / "gtr";
  std::filesystem::remove_all(root);
  const size_t n = std::size(kCases);
  std::vector<std::filesystem::path> dirs;
  std::vector<std::string> sources;
  std::vector<std::vector<std::string>> creates, infos;
  for (const GtrCase& c : kCases) {
    dirs.push_back(root / (std::to_string(c.epsg) + (c.point ? "p" : "a") + c.file));
    std::filesystem::create_directories(dirs.back());
    sources.push_back((dirs.back() / c.file).string());
    char ullr[4][32];
    const double corners[4] = {c.ulx, c.uly, c.lrx, c.lry};
    for (int i = 0; i < 4; ++i) std::snprintf(ullr[i], sizeof ullr[i], "%.10f", corners[i]);
    std::vector<std::string> create = {"gdal_create", "-q", "-of", "GTiff", "-outsize", std::to_string(kW),
                                       std::to_string(kH), "-bands", "1", "-ot", "Byte", "-burn", "90", "-a_srs",
                                       "EPSG:" + std::to_string(c.epsg), "-a_ullr", ullr[0], ullr[1], ullr[2],
                                       ullr[3]};
    if (c.point) create.insert(create.end(), {"-mo", "AREA_OR_POINT=Point"});
    create.push_back(sources.back());
    creates.push_back(create);
    infos.push_back({"gdalinfo", sources.back()});
  }
  const std::vector<GtrRun> made = RunAll(creates);
  for (size_t i = 0; i < n; ++i) ASSERT_TRUE(made[i].ran) << CaseName(kCases[i]) << ": " << made[i].output;
  const std::vector<GtrRun> sourceInfo = RunAll(infos);
  std::vector<GtrGrid> wants;
  for (size_t i = 0; i < n; ++i) {
    wants.push_back(GdalGrid(sourceInfo[i]));
    ASSERT_TRUE(wants.back().ok) << CaseName(kCases[i]) << ": " << sourceInfo[i].output;
    ASSERT_EQ(kCases[i].epsg, GdalInfoEpsg(sourceInfo[i])) << CaseName(kCases[i]);
    wants.back().y0 += kCases[i].frameNorthing;
  }

  // Both readers: the file's own georeference, never the name's grid square.
  // Then written back: striped through libtiff; the plainly named
  // pixel-is-area files also by the own writer and the tiled pyramid.
  std::vector<std::vector<std::string>> checks;
  std::vector<std::pair<size_t, std::string>> outputs;  // case, file
  for (size_t i = 0; i < n; ++i) {
    const GtrCase& c = kCases[i];
    const std::string name = CaseName(c);
    const std::u16string source = HxU16FromUtf8(sources[i]);
    const GtrGrid& want = wants[i];
    KvtImage image;
    for (const int libTiff : {1, 0}) {
      WtSettingsFile settings(libTiff);
      const std::string how = name + (libTiff ? " (libtiff)" : " (own reader)");
      KvtImage other;
      KvtImage& read = libTiff ? image : other;
      int error = -1;
      ASSERT_TRUE(read.LoadFile(source, &error)) << how << " " << error;
      EXPECT_EQ(c.coordType, read.GetType()) << how;
      EXPECT_EQ(c.datum, read.GetDatum()) << how;
      EXPECT_EQ(c.mercator, read.IsWebMercator()) << how;
      if (c.coordType == 1) {
        EXPECT_EQ(c.zone, read.GetRectKei()) << how;
        EXPECT_EQ(c.utm, read.GetUtmZone()) << how;
      }
      const _FRECT b = FileBox(read);
      const GtrGrid got{true, b.x1, b.y2, (b.x2 - b.x1) / kW, (b.y1 - b.y2) / kH, kW, kH};
      ExpectSameCorners(want, got, how);
      // The header read (the image catalogue's) agrees.
      KvtImage header;
      BITMAPINFOHEADER info{};
      int flags = 0;
      ASSERT_TRUE(header.LoadHeader(source, &info, &flags)) << how;
      EXPECT_EQ(0x1000, flags & 0x1000) << how;
      const _FRECT hb = FileBox(header);
      EXPECT_NEAR(b.x1, hb.x1, 1e-9 * std::fabs(want.dx)) << how;
      EXPECT_NEAR(b.y2, hb.y2, 1e-9 * std::fabs(want.dy)) << how;
    }
    const bool all = !c.point && std::string(c.file) != "5339.tif" && std::string(c.file) != "ortho_5339.tif" &&
                     std::string(c.file) != "533945.tif";
    const std::string striped = (dirs[i] / "striped.tif").string();
    {
      WtSettingsFile settings(1);
      int error = -1;
      ASSERT_TRUE(image.Save(HxU16FromUtf8(striped), &error)) << name << " " << error;
      outputs.emplace_back(i, striped);
    }
    if (all) {
      const std::string own = (dirs[i] / "own.tif").string(), tiled = (dirs[i] / "tiled.tif").string();
      WtSettingsFile settings(0);
      int error = -1;
      ASSERT_TRUE(image.Save(HxU16FromUtf8(own), &error)) << name << " " << error;
      KvtWTiff pyramid;
      ASSERT_EQ(1, pyramid.OpenWriteTiled(HxU16FromUtf8(tiled), &image.Info(), kW, kH, 8, image.GetColorCount(),
                                          image.GetPalette(), -1, 1u << 4))
          << name;
      ASSERT_EQ(1, pyramid.PutImage(KvtImage::GetDib(&image), 0, 0, 0)) << name;
      ASSERT_EQ(1, pyramid.WriteTiledLevels(nullptr, nullptr, nullptr)) << name;
      ASSERT_EQ(1, pyramid.Close()) << name;
      outputs.emplace_back(i, own);
      outputs.emplace_back(i, tiled);
    }
  }
  for (const auto& [i, file] : outputs) {
    checks.push_back({"gdalsrsinfo", "-e", "-o", "epsg", file});
    checks.push_back({"gdalinfo", file});
  }
  const std::vector<GtrRun> judged = RunAll(checks);
  for (size_t k = 0; k < outputs.size(); ++k) {
    const auto& [i, file] = outputs[k];
    const std::string what = CaseName(kCases[i]) + " -> " + std::filesystem::path(file).filename().string();
    const int written = kCases[i].writtenEpsg ? kCases[i].writtenEpsg : kCases[i].epsg;
    EXPECT_EQ(written, GdalSrsEpsg(judged[2 * k])) << what << ": " << judged[2 * k].output;
    ExpectSameCorners(wants[i], GdalGrid(judged[2 * k + 1]), what);
  }
}

}  // namespace
