// Meshes as images: a 32-bit image of the stored integers, and a 24-bit image
// of heights divided by a scale (the form of terrain tiles), both ways.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "coord/CoordInfo.h"
#include "elev/KvtHMesh.h"
#include "image/KvtImage.h"

namespace {

// Copies cells to and from pixels and carries the title and the coordinate frame along. PutFrame
// and TakeFrame are the two directions of the frame, with switches for the parts that an image
// form leaves out. The 32-bit pair keeps the row order of the pixel buffer, while the scaled
// reader gets its samples through GetPixelValues and turns the rows over. The readers check the
// image before they allocate cells and refresh the minimum and maximum last. The writers hand the
// new image to the caller.
constexpr uint32_t kScaledMarker = 0x800000u;

// Bit 23 is the sign: 0xFFFFFA becomes 0xFFFFFFFA, which is -6. Callers test for kScaledMarker
// first, as it would come out as -8388608.
int32_t SignExtend24(uint32_t v) {
  v &= 0xFFFFFFu;
  return static_cast<int32_t>(v & 0x800000u ? v | 0xFF000000u : v);
}

}  // namespace

void KvtHMesh::PutFrame(CoordInfo* frame, bool projection) const {
  if (m_nCoordType == 2) {
    frame->SetCoordType(2);
  } else {
    frame->SetCoordType(1);
    frame->InfoForEdit().RectKei = static_cast<uint32_t>(m_nKei);
  }
  frame->InfoForEdit().UtmZone = static_cast<uint32_t>(m_nUtmZone);
  if (projection) frame->InfoForEdit().WebMercator = m_nProjection ? 1 : 0;
  frame->SetJgd(m_nJgd);
  frame->SetBounds(m_Extent);
  frame->Update();
}

// Without zoneOfDegrees a frame in degrees sets m_nKei to 0 and leaves m_nUtmZone as it was.
// Without projection m_nProjection keeps its value too.
void KvtHMesh::TakeFrame(const CoordInfo& frame, bool zoneOfDegrees, bool projection) {
  frame.GetBounds(m_Extent);
  if (frame.IsDeg()) {
    m_nCoordType = 2;
    m_nKei = zoneOfDegrees ? frame.GetRectKei() : 0;
    if (zoneOfDegrees) m_nUtmZone = frame.GetUtmZone();
  } else {
    m_nCoordType = 1;
    m_nKei = frame.GetRectKei();
    m_nUtmZone = frame.GetUtmZone();
  }
  m_nJgd = frame.GetDatum();
  if (projection) m_nProjection = frame.IsWebMercator();
  m_fUPP = GetCellSize();
}

KvtImage* KvtHMesh::ToImage() {
  if (!HasCells()) return nullptr;
  auto image = std::make_unique<KvtImage>();
  if (!KvtImage::Create(image.get(), m_nWidth, m_nHeight, 32, 0, nullptr, 0)) return nullptr;
  image->SetTitle(m_strTitle);
  PutFrame(image.get(), true);
  BYTE* pixels = KvtImage::GetBits(image.get());
  const size_t stride = static_cast<size_t>(KvtImage::GetRowBytes(image.get()));
  for (int r = 0; r < m_nHeight; ++r)
    for (int c = 0; c < m_nWidth; ++c) {
      // -1 is the absent pixel: a stored -1 takes a marker value instead.
      const int32_t v = Cell(c, r) == -1 ? static_cast<int32_t>(0xF000000Fu) : Cell(c, r);
      std::memcpy(pixels + stride * r + 4 * static_cast<size_t>(c), &v, 4);
    }
  return image.release();
}

int KvtHMesh::FromImage(KvtImage* image) {
  if (!image || image->GetWidth() < 1 || KvtImage::GetHeight(image) < 1 || image->GetBitCount() != 32) return 0;
  const int width = image->GetWidth(), height = KvtImage::GetHeight(image);
  if (!AllocCells(width, height, false)) return 0;
  m_strTitle = image->GetTitle();
  const BYTE* pixels = KvtImage::GetBits(image);
  const size_t stride = static_cast<size_t>(KvtImage::GetRowBytes(image));
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      int32_t v;
      std::memcpy(&v, pixels + stride * r + 4 * static_cast<size_t>(c), 4);
      m_pCells[static_cast<size_t>(r) * width + c] = v == -1 ? kHMeshAbsent : v;
    }
  TakeFrame(*image, false, true);
  UpdateMinMax();
  return 1;
}

KvtImage* KvtHMesh::ToImageScaled(double scale) {
  if (!HasCells() || !std::isfinite(scale) || scale == 0) return nullptr;
  auto image = std::make_unique<KvtImage>();
  if (!KvtImage::Create(image.get(), m_nWidth, m_nHeight, 24, 0, nullptr, 0)) return nullptr;
  image->SetTitle(m_strTitle);
  PutFrame(image.get(), false);
  BYTE* pixels = KvtImage::GetBits(image.get());
  const size_t stride = static_cast<size_t>(KvtImage::GetRowBytes(image.get()));
  for (int r = 0; r < m_nHeight; ++r)
    for (int c = 0; c < m_nWidth; ++c) {
      const int32_t cell = Cell(c, r);
      // Cell -3 at factor 0.5 and scale 0.25 gives q = -6 and the pixel 0xFFFFFA. The range test
      // below is a negation so that a NaN also ends as the marker; casting a double that does not
      // fit an int32_t is undefined.
      const double q = cell * m_fHeightFactor / scale;
      // Truncated toward zero; values beyond 24 bits keep their low bits.
      const uint32_t v = HMeshIsMarker(cell) || !(q < 2147483647.0 && q > -2147483648.0)
                             ? kScaledMarker
                             : static_cast<uint32_t>(static_cast<int32_t>(q)) & 0xFFFFFFu;
      BYTE* p = pixels + stride * r + 3 * static_cast<size_t>(c);
      p[0] = static_cast<BYTE>(v);
      p[1] = static_cast<BYTE>(v >> 8);
      p[2] = static_cast<BYTE>(v >> 16);
    }
  return image.release();
}

int KvtHMesh::FromImageScaled(KvtImage* image, double heightFactor, int flags) {
  if (!image || image->GetWidth() < 1 || KvtImage::GetHeight(image) < 1) return 0;
  const int imageWidth = image->GetWidth(), imageHeight = KvtImage::GetHeight(image);
  // Both sides are cut down to a multiple of 16: 257 samples give 256 cells. With the odd sizes
  // that select averaging, at least one sample is left over on each side, so the reads at c + 1
  // and t + 1 stay inside the image.
  const int width = imageWidth & ~15, height = imageHeight & ~15;
  std::vector<int> values;
  if (!image->GetPixelValues(values, flags & 3)) return 0;
  if (!AllocCells(width, height, false)) return 0;
  m_fHeightFactor = heightFactor;
  m_strTitle = image->GetTitle();
  auto pixel = [&values, imageWidth](int c, int t) {
    return static_cast<uint32_t>(values[static_cast<size_t>(t) * imageWidth + c]);
  };
  const bool averaged = (imageWidth & 1) && (imageHeight & 1);
  for (int t = 0; t < height; ++t) {
    // Sample row 0 fills the last mesh row: with a height of 256, t = 0 goes to row 255.
    int32_t* row = m_pCells.get() + static_cast<size_t>(height - 1 - t) * width;
    for (int c = 0; c < width; ++c) {
      if (averaged) {
        // The mean of the four corner samples around the cell.
        int64_t sum = 0;
        int count = 0;
        for (auto [dc, dt] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
          const uint32_t p = pixel(c + dc, t + dt);
          if ((p & 0xFFFFFFu) == kScaledMarker) continue;
          sum += SignExtend24(p);
          ++count;
        }
        // Markers are left out of the mean: 10, 20, 30 and a marker give 60 / 3 = 20. The division
        // truncates toward zero, so a sum of -3 over two samples gives -1.
        row[c] = count ? static_cast<int32_t>(sum / count) : kHMeshAbsent;
        continue;
      }
      const uint32_t p = pixel(c, t);
      if ((p & 0xFFFFFFu) == kScaledMarker)
        row[c] = kHMeshAbsent;
      else
        row[c] = (flags & 16) ? static_cast<int32_t>(p) - 65536 : SignExtend24(p);
    }
  }
  TakeFrame(*image, true, false);
  UpdateMinMax();
  return 1;
}
