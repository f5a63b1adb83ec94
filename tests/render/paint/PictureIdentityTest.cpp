// Pictures that must stay the same to the byte while the painter is reshaped:
// the plain world sample, the element map and every renderer case, each
// painted whole with GDI and with GDI+ lines and fills at three sizes. A
// picture's digest (its size and every pixel's red, green and blue) is kept
// in render/identity/<family>.txt of the test data; KVT_UPDATE_GOLDEN=1
// writes the tables afresh from the pictures of the tree as it is. A picture
// that differs is written as PNG beside the test's temporary files, with its
// path in the failure, to be looked at against the picture of the tree before.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "ElementMap.h"
#include "PaintFixture.h"
#include "RenderCase.h"
#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "draw/StyleDrawFixtures.h"
#include "util/GoldenImage.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"

namespace {
namespace fs = std::filesystem;

// The two roads to pixels: GDI alone, and GDI+ lines and fills on a drawing
// object over the picture.
struct PaintRoad {
  const char* name;
  bool gdip;
};
constexpr PaintRoad kRoads[] = {{"gdi", false}, {"gdip", true}};

// The size and the 64-bit FNV-1a of the pixels' red, green and blue bytes,
// row by row from the top, as text: "WxH 0123456789abcdef".
std::string PictureDigest(PaintPicture& picture) {
  cairo_surface_t* surface = picture.bm->LockSurface();
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  uint64_t hash = 14695981039346656037ull;
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < w; ++x)
      for (int shift = 16; shift >= 0; shift -= 8) {
        hash ^= (row[x] >> shift) & 0xFF;
        hash *= 1099511628211ull;
      }
  }
  picture.bm->UnlockSurface(surface);
  char text[64];
  std::snprintf(text, sizeof text, "%dx%d %016llx", w, h, static_cast<unsigned long long>(hash));
  return text;
}

// One family's table of digests by picture name.
class DigestTable {
public:
  explicit DigestTable(const char* family)
      : m_family(family), m_path(GoldenPath("render/identity", (std::string(family) + ".txt").c_str())),
        m_update(std::getenv("KVT_UPDATE_GOLDEN") != nullptr) {
    std::ifstream in(m_path);
    std::string name, rest;
    while (in >> name && std::getline(in >> std::ws, rest)) m_golden[name] = rest;
  }

  ~DigestTable() {
    if (!m_update) return;
    std::ofstream out(m_path);
    for (const auto& [name, digest] : m_seen) out << name << ' ' << digest << '\n';
  }

  // The picture must match its digest; one that does not is kept as PNG.
  void Check(const std::string& name, PaintPicture& picture) {
    const std::string digest = PictureDigest(picture);
    m_seen[name] = digest;
    if (m_update) return;
    const auto it = m_golden.find(name);
    if (it == m_golden.end()) {
      ADD_FAILURE() << name << ": no digest in " << m_path << " (KVT_UPDATE_GOLDEN=1 writes it)";
      return;
    }
    if (it->second == digest) return;
    const char* tmp = std::getenv("KVT_TEST_TMP");
    const fs::path dir = fs::path(tmp ? tmp : fs::temp_directory_path().string()) / "picture-identity";
    fs::create_directories(dir);
    const std::string kept = (dir / (m_family + "-" + name + ".png")).string();
    cairo_surface_t* surface = picture.bm->LockSurface();
    cairo_surface_write_to_png(surface, kept.c_str());
    picture.bm->UnlockSurface(surface);
    ADD_FAILURE() << name << ": " << digest << " against " << it->second << " in " << m_path << "; the picture is "
                  << kept;
  }

  // Every picture of the table was drawn (a picture that goes must go from the table too).
  void ExpectAllSeen() const {
    if (m_update) return;
    for (const auto& [name, digest] : m_golden) EXPECT_TRUE(m_seen.count(name)) << name << " was not drawn";
  }

private:
  std::string m_family, m_path;
  bool m_update;
  std::map<std::string, std::string> m_golden, m_seen;
};

// Attaches the painter on the road and paints the whole project.
void PaintOnRoad(const PaintRoad& road, PaintPicture& picture, KvtMgr& project, const HxRotRect& view, int w, int h,
                 double scale) {
  GdipSwitches switches(road.gdip, road.gdip);
  std::unique_ptr<HxGdiGraphics> graphics(road.gdip ? HxGdiContext::Get()->CreateGraphics(picture.dc) : nullptr);
  const _FRECT device(0, 0, w, h);
  KvtPaint painter;
  ASSERT_EQ(painter.Attach(graphics.get(), picture.dc, &project, &view, &device, &device, 0.0, 96, scale), 1);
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
  DigestTable table("world");
  for (const PaintRoad& road : kRoads)
    for (int w : {180, 360, 720}) {
      const int h = w / 2;
      PaintPicture picture(w, h);
      PaintOnRoad(road, picture, project, HxRotRect(0, 0, 360, 180), w, h, 360.0 * 111000.0 / (w / 96.0 * 0.0254));
      table.Check(SizeName("world", road, w), picture);
    }
  table.ExpectAllSeen();
}

TEST(PictureIdentity, ElementMap) {
  HxConfSetTarget(u"@None");
  const std::string path =
      (fs::temp_directory_path() / ("kvt-identity-" + std::to_string(::getpid()) + ".kvt")).string();
  SaveElementMapProject(path);
  KvtMgr project(1);
  ASSERT_TRUE(project.LoadFile(HxU16FromUtf8(path)));
  fs::remove(path);
  DigestTable table("element-map");
  for (const PaintRoad& road : kRoads)
    for (int w : {256, 512, 768}) {
      const int h = w * 3 / 4;
      PaintPicture picture(w, h);
      PaintOnRoad(road, picture, project, HxRotRect(50, 48, 120, 90), w, h, 25000.0 * 512 / w);
      table.Check(SizeName("map", road, w), picture);
    }
  table.ExpectAllSeen();
}

TEST(PictureIdentity, RenderCases) {
  HxConfSetTarget(u"@None");
  const std::vector<fs::path> files = rendercase::CaseFiles();
  ASSERT_FALSE(files.empty()) << "no cases under render/cases";
  DigestTable table("cases");
  for (const fs::path& file : files)
    for (const PaintRoad& road : kRoads)
      for (int size : {100, 160, 250}) {
        SCOPED_TRACE(file.string());
        GdipSwitches switches(road.gdip, road.gdip);
        ElementScene s(size, size);
        rendercase::RenderCase c(file);
        if (!c.Build(s)) break;
        c.Paint(s, road.gdip, size);
        table.Check(SizeName(file.parent_path().filename().string().c_str(), road, size), s.picture);
      }
  table.ExpectAllSeen();
}
