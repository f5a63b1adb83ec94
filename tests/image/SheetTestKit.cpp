/*
 * Builds the images, coordinate frames and control points the sheet tests feed in, and makes
 * independent reference pictures with the GDAL command line tools. A test can fill a bitmap with
 * PatternImage, give it a frame and control points, and compare results through Pixel or
 * SamePixels. For a reference it writes the bitmap with SaveBmp into a folder from FreshFolder,
 * and a GDAL helper warps that file and hands the result to LoadBmp. Failures come back as null,
 * false, 0 or a marker value, not as assertions, so the caller has to check them.
 */
#include "SheetTestKit.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "../coord/ToolRunner.h"
#include "image/DibPixels.h"

namespace sheettest {

namespace {

// Seventeen significant digits bring a double back unchanged when the tool parses it; the stream's
// default of six would turn 3950000.5 into 3.95e+06.
std::string Num(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}

}  // namespace

_COORDINFO PlaneFrame(const _FRECT& box) {
  CoordInfo c;
  c.SetCoordType(1);
  c.SetBounds(box);
  return c.GetCoordInfo();
}

_COORDINFO Utm54Frame(const _FRECT& box) {
  CoordInfo c;
  c.SetCoordType(1);
  c.SetJgd(1);
  c.InfoForEdit().RectKei = 0;
  c.InfoForEdit().UtmZone = 54;
  c.SetBounds(box);
  return c.GetCoordInfo();
}

// Only two opposite corners are turned. In a projected frame the box edges do not run parallel to
// the meridians, so the inset must exceed that skew or the result reaches past the frame. On
// false, out is left as it was.
bool DegreeBoxInside(const CoordInfo& frame, const _FRECT& box, double inset, _FRECT& out) {
  _FPOINT ll, ur;
  if (frame.ToLonLat(_FPOINT(box.x1, box.y1), ll) != 1 || frame.ToLonLat(_FPOINT(box.x2, box.y2), ur) != 1) return false;
  out = _FRECT(ll.x + inset, ll.y + inset, ur.x - inset, ur.y - inset);
  return true;
}

_COORDINFO DegreeFrame(const _FRECT& box) {
  CoordInfo c;
  c.SetCoordType(2);
  c.SetJgd(1);
  c.SetBounds(box);
  return c.GetCoordInfo();
}

ImagePtr PatternImage(int w, int h, int bits, int cell, bool lines) {
  ImagePtr img = std::make_unique<KvtImage>();
  if (!KvtImage::Create(img.get(), w, h, bits, 0, nullptr, 1)) return nullptr;
  BYTE* base = KvtImage::GetBits(img.get());
  const BITMAPINFOHEADER* dib = KvtImage::GetDib(img.get());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t cx = static_cast<uint32_t>(x / cell), cy = static_cast<uint32_t>(y / cell);
      uint32_t v = (cx * 37u + 11u) % 251u | ((cy * 53u + 7u) % 241u) << 8 | (((cx + 3u * cy) * 91u + 5u) % 239u) << 16;
      if (lines && (x % cell == 0 || y % cell == 0)) v = 0;
      // Palette depths take an index that wraps at the palette size: cell (1, 1) gives 10, which
      // stays 10 at 4 bits and becomes 0 at 1 bit.
      if (bits <= 8) v = (cx * 7u + cy * 3u) % (1u << std::min(bits, 8));
      if (bits == 16) v &= 0xFFFF;
      if (bits == 32) v |= 0x40000000u;
      if (bits <= 32) {
        img->SetPixel(x, y, static_cast<int>(v));
      } else {
        // Deeper pixels go straight into the row, repeating the three low bytes of v: at 48 bits,
        // bytes 3 to 5 equal bytes 0 to 2.
        BYTE* row = DibTopDownRow(base, dib, y);
        for (int k = 0; k < bits / 8; ++k) row[static_cast<size_t>(x) * (bits / 8) + k] = static_cast<BYTE>(v >> (k % 3 * 8));
      }
    }
  return img;
}

uint32_t Pixel(const KvtImage* img, int x, int y) {
  int v = 0;
  if (!img->GetPixel(x, y, &v)) return 0xDEADBEEFu;
  return static_cast<uint32_t>(v);
}

uint32_t ValueAt(const KvtImage* img, int x, int y) {
  uint32_t v;
  // Needs a 32-bit image and a position inside it, since the offset is a fixed 4 bytes per pixel.
  std::memcpy(&v, DibTopDownRow(KvtImage::GetBits(img), KvtImage::GetDib(img), y) + 4 * x, 4);
  return v;
}

void SetValueAt(KvtImage* img, int x, int y, uint32_t v) {
  std::memcpy(DibTopDownRow(KvtImage::GetBits(img), KvtImage::GetDib(img), y) + 4 * x, &v, 4);
}

double SamePixels(const KvtImage* a, const KvtImage* b) {
  const int w = a->GetWidth(), h = KvtImage::GetHeight(a);
  // Empty images are turned away here because the share below divides by w * h.
  if (w != b->GetWidth() || h != KvtImage::GetHeight(b) || w * h == 0) return 0;
  long same = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) same += Pixel(a, x, y) == Pixel(b, x, y) ? 1 : 0;
  return static_cast<double>(same) / (static_cast<double>(w) * h);
}

void SetControlPoints(KvtImage* img, const std::vector<Cp>& cps, bool pad) {
  std::vector<_BPOS> records;
  for (const Cp& c : cps) {
    _BPOS r;
    std::memset(&r, 0, sizeof r);
    r.Used = 1;
    r.W = 1.0;
    PackedPointSet(&r.P, c.image);
    PackedPointSet(&r.R, c.map);
    records.push_back(r);
  }
  // Padding records keep Used at 0, so three points give four records with three in use.
  while (pad && records.size() < 4) {
    _BPOS r;
    std::memset(&r, 0, sizeof r);
    r.W = 1.0;
    records.push_back(r);
  }
  img->SetControlPoints(records);
}

// Image y runs down and map y runs up, so image row h meets y1. Positions are outer pixel edges,
// up to w and not w - 1: a 100 x 50 scan of (0, 0, 1000, 500) gets exactly 10 units per pixel.
// Tests index into this order.
std::vector<Cp> CornerPoints(int w, int h, const _FRECT& b) {
  return {{{0.0, double(h)}, {b.x1, b.y1}},
          {{0.0, 0.0}, {b.x1, b.y2}},
          {{double(w), 0.0}, {b.x2, b.y2}},
          {{double(w), double(h)}, {b.x2, b.y1}}};
}

std::vector<Cp> ScatteredAffinePoints(int w, int h) {
  std::vector<Cp> out;
  const double fx[8] = {0.1, 0.9, 0.5, 0.2, 0.8, 0.35, 0.65, 0.5};
  const double fy[8] = {0.1, 0.15, 0.5, 0.85, 0.9, 0.3, 0.7, 0.05};
  for (int i = 0; i < 8; ++i) {
    const double px = fx[i] * w, py = fy[i] * h;
    // At 100 x 100 the third point, (50, 50), goes to x = 46.5 + 2 + 3 = 51.5 and y = 100 - 49 - 1
    // = 50.
    out.push_back({{px, py}, {0.93 * px + 0.04 * py + 3, h - (0.02 * px + 0.96 * py) - 1}});
  }
  return out;
}

std::string FreshFolder(const std::string& name) {
  // The process id keeps parallel test processes apart; within one process the same name gives the
  // same folder, emptied again.
  const std::filesystem::path p = std::filesystem::temp_directory_path() / ("sheet-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p.string();
}

bool SaveBmp(const KvtImage* img, const std::string& path) {
  return const_cast<KvtImage*>(img)->Save(std::u16string(path.begin(), path.end())) != 0;
}

ImagePtr LoadBmp(const std::string& path) {
  ImagePtr img = std::make_unique<KvtImage>();
  if (!img->LoadFile(std::u16string(path.begin(), path.end()))) return nullptr;
  return img;
}

ImagePtr GdalWarpGcps(const std::string& folder, const std::string& bmp, const std::vector<Cp>& cps,
                      const std::vector<std::string>& transform, const std::string& resampling, const _FRECT& box,
                      int w, int h, std::string& msg) {
  static int serial = 0;
  const std::string stem = folder + "/gdal" + std::to_string(++serial);
  std::vector<std::string> translate = {"gdal_translate", "-q", "-of", "GTiff"};
  for (const Cp& c : cps)
    for (const std::string& s :
         {std::string("-gcp"), Num(c.image.x), Num(c.image.y), Num(c.map.x), Num(c.map.y)})
      translate.push_back(s);
  translate.push_back(bmp);
  translate.push_back(stem + "-gcp.tif");
  bool ok = false;
  // Each run replaces msg, so after a failure it holds what the failing step returned.
  msg = RunTool(translate, "", ok, true);
  if (!ok) return nullptr;
  // With -et 0 gdalwarp transforms each position exactly instead of approximating within an error
  // threshold.
  std::vector<std::string> warp = {"gdalwarp", "-q", "-overwrite", "-r", resampling, "-te", Num(box.x1), Num(box.y1),
                                   Num(box.x2), Num(box.y2), "-ts", std::to_string(w), std::to_string(h), "-et", "0"};
  warp.insert(warp.end(), transform.begin(), transform.end());
  warp.push_back(stem + "-gcp.tif");
  warp.push_back(stem + "-out.tif");
  msg = RunTool(warp, "", ok, true);
  if (!ok) return nullptr;
  msg = RunTool({"gdal_translate", "-q", "-of", "BMP", stem + "-out.tif", stem + "-out.bmp"}, "", ok, true);
  if (!ok) return nullptr;
  return LoadBmp(stem + "-out.bmp");
}

ImagePtr GdalWarpUtm54ToDegrees(const std::string& folder, const std::string& bmp, const _FRECT& utmBox,
                                const _FRECT& box, int w, int h, std::string& msg) {
  bool ok = false;
  // -a_ullr wants the upper left corner and then the lower right, hence y2 before y1; -te below
  // takes both minima first.
  msg = RunTool({"gdal_translate", "-q", "-of", "GTiff", "-a_srs", "EPSG:32654", "-a_ullr", Num(utmBox.x1), Num(utmBox.y2),
                 Num(utmBox.x2), Num(utmBox.y1), bmp, folder + "/utm.tif"},
                "", ok, true);
  if (!ok) return nullptr;
  char te[4][32];
  const double v[4] = {box.x1, box.y1, box.x2, box.y2};
  for (int i = 0; i < 4; ++i) std::snprintf(te[i], sizeof te[i], "%.12f", v[i]);
  msg = RunTool({"gdalwarp", "-q", "-overwrite", "-et", "0", "-r", "near", "-t_srs", "EPSG:4326", "-of", "GTiff", "-co",
                 "TILED=YES", "-te", te[0], te[1], te[2], te[3], "-ts", std::to_string(w), std::to_string(h),
                 folder + "/utm.tif", folder + "/geo.tif"},
                "", ok, true);
  if (!ok) return nullptr;
  msg = RunTool({"gdal_translate", "-q", "-of", "BMP", folder + "/geo.tif", folder + "/geo.bmp"}, "", ok, true);
  if (!ok) return nullptr;
  return LoadBmp(folder + "/geo.bmp");
}

}  // namespace sheettest
