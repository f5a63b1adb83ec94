// The two resamplers of the rectification job: through the quadrilateral of
// the output's corners on the scan, and through a mapping callback; and the
// global mapping callbacks of the fit methods.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "image/DibPixels.h"
#include "image/KvtImage.h"
#include "image/SheetNormalizer.h"
#include "util/HxConf.h"
#include "util/HxPath.h"
#include "util/HxProgress.h"

namespace {

constexpr int32_t kValueOutside = static_cast<int32_t>(0xF0000001u);
constexpr int32_t kValueNoData = static_cast<int32_t>(0xF0000002u);
constexpr int32_t kValueMinusOne = static_cast<int32_t>(0xF000000Fu);

void SetError(int* err, int code) {
  if (err) *err = code;
}

// The four samples s0 (ix, iy), s1 (ix, iy + 1), s2 (ix + 1, iy + 1),
// s3 (ix + 1, iy) of a bilinear read; the row below and the column to the
// right fall back on the pixel itself at the last row and column.
struct Quad4 {
  const BYTE* p[4];
};

Quad4 Samples(const BYTE* bits, const BITMAPINFOHEADER* h, int ix, int iy, int bytes) {
  const int w = h->biWidth, hh = h->biHeight;
  const int iy1 = iy < hh - 1 ? iy + 1 : iy;
  const int ix1 = ix < w - 1 ? ix + 1 : ix;
  const BYTE* r0 = DibTopDownRow(bits, h, iy);
  const BYTE* r1 = DibTopDownRow(bits, h, iy1);
  return Quad4{{r0 + static_cast<size_t>(ix) * bytes, r1 + static_cast<size_t>(ix) * bytes,
                r1 + static_cast<size_t>(ix1) * bytes, r0 + static_cast<size_t>(ix1) * bytes}};
}

double Bilinear(double s0, double s1, double s2, double s3, double fx, double fy) {
  const double top = s0 * (1 - fx) + s3 * fx;
  const double bottom = s1 * (1 - fx) + s2 * fx;
  return top * (1 - fy) + bottom * fy;
}

int32_t ReadInt32(const BYTE* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The value rule of 32-bit value rasters: markers take the next valid
// sample's value, -1 stands as its own marker, and all-marker sets keep s0.
int32_t ValueSample(const Quad4& q, double fx, double fy) {
  int32_t s[4];
  bool valid[4];
  int count = 0;
  for (int k = 0; k < 4; ++k) {
    s[k] = ReadInt32(q.p[k]);
    if (s[k] == kValueMinusOne) s[k] = -1;
    valid[k] = s[k] != kValueOutside && s[k] != kValueNoData;
    count += valid[k] ? 1 : 0;
  }
  if (count == 0) return ReadInt32(q.p[0]);
  if (count < 4) {
    for (int k = 0; k < 4; ++k) {
      if (s[k] != kValueOutside && s[k] != kValueNoData) continue;
      for (int j = 1; j <= 3; ++j) {
        const int32_t t = s[(k + j) % 4];
        if (t != kValueOutside && t != kValueNoData) {
          s[k] = t;
          break;
        }
      }
    }
  }
  const int32_t v = static_cast<int32_t>(std::trunc(Bilinear(s[0], s[1], s[2], s[3], fx, fy)));
  return v == -1 ? kValueMinusOne : v;
}

// Output megabytes of pixels a job may allocate.
uint64_t MaxOutputBytes() {
  const int mb = HxConfGetInt(u"KvtImageImpl", u"MaxRectifyMB", 1024);
  return static_cast<uint64_t>(std::max(mb, 1)) << 20;
}

}  // namespace

KvtImage* SheetNormalizer::NewOutput(KvtImage* source, int width, int height, int* err) {
  if (width < 1 || height < 1) return nullptr;
  const COLORREF back = HxConfGetColor(u"KvtImageImpl", u"BackColor", 0xFFFFFF);
  const int64_t w = int64_t(width) + m_nMarginLeft + m_nMarginRight;
  const int64_t h = int64_t(height) + m_nMarginTop + m_nMarginBottom;
  if (w <= 1 || h <= 1) return nullptr;
  const int bits = source->GetBitCount();
  const uint64_t rowBytes = ((static_cast<uint64_t>(w) * bits + 31) / 32) * 4;
  if (w > kSheetMaxSide || h > kSheetMaxSide || rowBytes * static_cast<uint64_t>(h) > MaxOutputBytes()) {
    SetError(err, kSheetErrNoMemory);
    return nullptr;
  }
  // The output keeps the source's properties; its pixels are made anew.
  std::unique_ptr<KvtImage> out = KvtImage::DupProperties(source);
  if (!out || !KvtImage::CreateEx(out.get(), static_cast<int>(w), static_cast<int>(h), bits, source->GetColorCount(),
                                  source->GetPalette(), 1, back | 0xFF000000u)) {
    SetError(err, kSheetErrNoMemory);
    return nullptr;
  }
  const std::u16string path = source->GetPathName();
  if (!path.empty()) {
    HxPathParts parts(path.c_str());
    out->SetPathName(std::u16string(parts.Drive()) + parts.Folder() + parts.Name() + u"_N" + parts.Extension());
  } else {
    out->SetPathName(std::u16string());
  }
  return out.release();
}

KvtImage* SheetNormalizer::Resample(KvtImage* source, int width, int height, const _FPOINT* corners,
                                    SheetMapCallback map, int* err, HxProgress* progress) {
  if (!source || !KvtImage::GetDib(source) || width < 1 || height < 1) return nullptr;
  std::unique_ptr<KvtImage> out(NewOutput(source, width, height, err));
  if (!out) return nullptr;
  if (map) {
    m_pDstImage = out.get();
    static_cast<CoordInfo*>(out.get())->SetData(m_Frame.Info());
  }
  const BITMAPINFOHEADER* sh = KvtImage::GetDib(source);
  const BITMAPINFOHEADER* dh = KvtImage::GetDib(out.get());
  const BYTE* sb = KvtImage::GetBits(source);
  BYTE* db = KvtImage::GetBits(out.get());
  const int W = dh->biWidth, H = dh->biHeight;
  const int sw = sh->biWidth, shh = sh->biHeight, bits = sh->biBitCount;
  const int left = m_nMarginLeft, top = m_nMarginTop;
  unsigned mask = 0;
  if (progress) {
    mask = HxProgress::GetStepMask(static_cast<unsigned>(H));
    if (mask >= 64) mask = 63;
  }
  const bool interpolate = m_bInterpolate && (bits == 24 || bits == 32);
  const bool valueRule = interpolate && bits == 32 && m_bValueRaster;
  const int bytes = bits / 8;
  for (int r = 0; r < H; ++r) {
    if (progress && (static_cast<unsigned>(r) & mask) == 1 && progress->Step(r, H)) {
      SetError(err, kSheetErrStopped);
      if (m_pDstImage == out.get()) m_pDstImage = nullptr;
      return nullptr;
    }
    BYTE* drow = DibTopDownRow(db, dh, r);
    double lx = 0, ly = 0, rx = 0, ry = 0;
    if (corners) {
      const double v = (r + 0.5 - top) / height;
      lx = corners[0].x * (1 - v) + corners[3].x * v;
      ly = corners[0].y * (1 - v) + corners[3].y * v;
      rx = corners[1].x * (1 - v) + corners[2].x * v;
      ry = corners[1].y * (1 - v) + corners[2].y * v;
    }
    for (int c = 0; c < W; ++c) {
      double sx, sy;
      if (corners) {
        const double u = (c + 0.5 - left) / width;
        sx = lx * (1 - u) + rx * u;
        sy = ly * (1 - u) + ry * u;
      } else if (!map(c + 0.5 - left, r + 0.5 - top, &sx, &sy, this)) {
        // The callback is asked at the pixel's centre, as the quadrilateral
        // road samples, measured from the inner area's top-left corner.
        continue;
      }
      // Also refuses NaN positions.
      if (!(sx >= 0 && sy >= 0 && sx < sw && sy < shh)) continue;
      if (bits > 32) continue;  // 48 and 64 bits: background only
      if (!interpolate) {
        DibCopyPixel(drow, c, DibTopDownRow(sb, sh, static_cast<int>(sy)), static_cast<int>(sx), bits);
        continue;
      }
      // Interpolation between the centres of the four pixels around the
      // position; at the image's edges the edge pixels stand alone.
      const double cx = std::max(sx - 0.5, 0.0), cy = std::max(sy - 0.5, 0.0);
      const int ix = static_cast<int>(cx), iy = static_cast<int>(cy);
      const double fx = cx - ix, fy = cy - iy;
      const Quad4 q = Samples(sb, sh, ix, iy, bytes);
      BYTE* d = drow + static_cast<size_t>(c) * bytes;
      if (valueRule) {
        const int32_t v = ValueSample(q, fx, fy);
        std::memcpy(d, &v, 4);
        continue;
      }
      for (int k = 0; k < bytes; ++k)
        d[k] = static_cast<BYTE>(Bilinear(q.p[0][k], q.p[1][k], q.p[2][k], q.p[3][k], fx, fy));
    }
  }
  KvtImage::UpdateDib(out.get(), 1, 0);
  KvtImage::ResetControlPoints(out.get());
  return out.release();
}

KvtImage* SheetNormalizer::RectifyImage(KvtImage* source, int width, int height, const _FPOINT corners[4], int* err,
                                        HxProgress* progress) {
  if (!corners) return nullptr;
  return Resample(source, width, height, corners, nullptr, err, progress);
}

KvtImage* SheetNormalizer::RemapImage(KvtImage* source, int width, int height, SheetMapCallback map, int* err,
                                      HxProgress* progress) {
  if (!map) return nullptr;
  return Resample(source, width, height, nullptr, map, err, progress);
}

int AffineMapCallback(double x, double y, double* sx, double* sy, SheetNormalizer* job) {
  const double* c = job->m_dCoef;
  *sx = c[0] * x + c[1] * y + c[2];
  *sy = c[3] * x + c[4] * y + c[5];
  return 1;
}

int BilinearMapCallback(double x, double y, double* sx, double* sy, SheetNormalizer* job) {
  const double* c = job->m_dCoef;
  *sx = c[0] * x * y + c[1] * x + c[2] * y + c[3];
  *sy = c[4] * x * y + c[5] * x + c[6] * y + c[7];
  return 1;
}

int ProjectiveMapCallback(double x, double y, double* sx, double* sy, SheetNormalizer* job) {
  const double* c = job->m_dCoef;
  const double w = c[6] * x + c[7] * y + 1;
  // w = 0 gives an infinite or undefined position, which no image holds.
  *sx = (c[0] * x + c[1] * y + c[2]) / w;
  *sy = (c[3] * x + c[4] * y + c[5]) / w;
  return 1;
}
