// GeoTIFF grids: read through the image object's TIFF loader, written through
// libtiff with one number a pixel (signed 16-bit integers or 32-bit floats)
// and the GeoTIFF tags of the mesh's frame.
#include <cmath>
#include <cstring>

#include "coord/GeoRef.h"
#include "elev/HMeshNumeric.h"
#include "elev/KvtHMesh.h"
#include "image/KvtImage.h"
#include "image/KvtWTiff.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel samples are read and written in host order");

namespace {

// The sentinels of the float and 16-bit forms.
constexpr float kTiffFloatAbsent = -268435456.0f;
constexpr float kTiffAbsent = -9998.0f;
constexpr float kTiffNoData = -9999.0f;

// The file's own no-data value (GDAL's tag) marks no-data cells beside the
// sentinels.
int32_t TiffFloatCell(float f, bool hasNoData, double noData) {
  if (std::isnan(f) || f == kTiffNoData || (hasNoData && f == static_cast<float>(noData))) return kHMeshNoData;
  if (f == kTiffFloatAbsent || f == kTiffAbsent) return kHMeshAbsent;
  // Rounded to the nearest millimetre: a float often holds a value slightly low.
  return HMeshCellOf(static_cast<double>(f) * 1000.0);
}

int32_t TiffShortCell(int16_t s, bool hasNoData, double noData) {
  if (hasNoData && s == noData) return kHMeshNoData;
  if (s == -32768 || s == -9998) return kHMeshAbsent;
  if (s == -32767 || s == -9999) return kHMeshNoData;
  return s * 1000;
}

}  // namespace

double HMeshTiffKindValue(int32_t cell, double factor, int kind) {
  switch (kind) {
    case 1: return cell * factor;
    case 2: return cell * factor * 10;
    case 3: return cell * factor * 100;
    default: return cell;
  }
}

int16_t HMeshTiffShortValue(int32_t cell, double factor, int kind) {
  // Other kinds keep the stored integer's low 16 bits.
  if (kind >= 1 && kind <= 3) return static_cast<int16_t>(HxRound(HMeshTiffKindValue(cell, factor, kind)));
  return static_cast<int16_t>(static_cast<uint32_t>(cell) & 0xFFFFu);
}

int KvtHMesh::ReadGeoTiff(const std::u16string& path, int withCells) {
  KvtImage image;
  int error = 0;
  if (!image.LoadByExtension(path, &error, 0, nullptr)) return 0;
  const int bits = image.GetBitCount();
  if (bits != 8 && bits != 16 && bits != 32) return 0;
  m_nCoordType = image.GetType();
  m_nJgd = image.GetDatum();
  m_nProjection = image.IsWebMercator();
  m_nKei = image.GetRectKei();
  m_nUtmZone = image.GetUtmZone();
  image.GetBounds(m_Extent);
  const int width = image.GetWidth(), height = KvtImage::GetHeight(&image);
  if (!withCells) {
    SetGridSize(width, height);
    m_fHeightFactor = 1.0;
    return 1;
  }
  if (!AllocCells(width, height, false)) return 0;
  double noData = 0;
  const bool hasNoData = GeoTiffNoDataValue(image.GetNoData(), &noData);
  const BYTE* pixels = KvtImage::GetBits(&image);
  const size_t stride = static_cast<size_t>(KvtImage::GetRowBytes(&image));
  for (int r = 0; r < height; ++r) {
    // The pixel buffer runs bottom-up, as the grid's rows do.
    const BYTE* src = pixels + stride * r;
    int32_t* row = m_pCells.get() + static_cast<size_t>(r) * width;
    for (int c = 0; c < width; ++c) {
      if (bits == 32) {
        float f;
        std::memcpy(&f, src + 4 * size_t(c), 4);
        row[c] = TiffFloatCell(f, hasNoData, noData);
      } else if (bits == 16) {
        int16_t s;
        std::memcpy(&s, src + 2 * size_t(c), 2);
        row[c] = TiffShortCell(s, hasNoData, noData);
      } else {
        row[c] = hasNoData && src[c] == noData ? kHMeshNoData : src[c] * 1000;
      }
    }
  }
  m_fHeightFactor = 0.001;
  UpdateMinMax();
  return 1;
}

int KvtHMesh::WriteGeoTiff(const std::u16string& path, int kind, int flags) {
  if (!HasCells()) return 0;
  const bool floats = (flags & 6) != 0;
  KvtImage image;
  if (!KvtImage::Create(&image, m_nWidth, m_nHeight, floats ? 32 : 16, 0, nullptr, 0)) return 0;
  BYTE* pixels = KvtImage::GetBits(&image);
  const size_t stride = static_cast<size_t>(KvtImage::GetRowBytes(&image));
  for (int r = 0; r < m_nHeight; ++r) {
    BYTE* dst = pixels + stride * r;
    const int32_t* row = m_pCells.get() + static_cast<size_t>(r) * m_nWidth;
    for (int c = 0; c < m_nWidth; ++c) {
      const int32_t cell = row[c];
      const bool absent = cell == kHMeshAbsent, marker = HMeshIsMarker(cell);
      // Absent and no-data cells alike are GDAL's one no-data value.
      if (floats) {
        const float f = absent || marker ? kTiffNoData
                                         : static_cast<float>(HMeshTiffKindValue(cell, m_fHeightFactor, kind));
        std::memcpy(dst + 4 * size_t(c), &f, 4);
      } else {
        const int16_t s = absent || marker ? int16_t(-9999) : HMeshTiffShortValue(cell, m_fHeightFactor, kind);
        std::memcpy(dst + 2 * size_t(c), &s, 2);
      }
    }
  }
  PutFrame(&image, true);
  image.SetTitle(m_strTitle);
  image.SetNoData("-9999");
  // Always libtiff: only it carries the sample format that makes the pixels
  // signed integers or floats.
  KvtWTiff tiff;
  if (!tiff.OpenWrite(path, 0)) return 0;
  const int written = tiff.WriteImage(&image, 0, 0, kWTiffNumberSamples);
  return tiff.Close() && written == 1 ? 1 : 0;
}
