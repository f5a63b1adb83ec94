// CKvtSvAutoEx kernel-density overlay: the weighted points of one layer
// summed on a grid over its extent, coloured and kept as the auxiliary
// image the next pictures draw over the map.
#include <cmath>
#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"
#include "server/CKvtSvAutoEx.h"
#include "server/KernelDensity.h"
#include "util/HxConf.h"

// A configured 0 or negative number falls back to 16777216 cells, so the limit cannot be switched
// off that way.
int64_t AutoExMaxDensityCells() {
  const int64_t cells = HxConfGetInt(u"SvApp", u"MaxDensityCells", 16 * 1024 * 1024);
  return cells > 0 ? cells : 16 * 1024 * 1024;
}

// Answers 1 when done, 0 when the project, layer, point table or field is missing, -1 for an
// unusable grid and -2 when the image cannot be made. Each failure leaves the earlier auxiliary
// image in place.
int CKvtSvAutoEx::DoKernelDensityInterpo(const std::u16string& layerName, const std::u16string& fieldName, int nX,
                                         int nY, double fR, int iFunc, int ccMin, int ccMax) {
  AutoExLock lock = LockMgr();
  KvtLayer* layer = m_pMgr ? m_pMgr->FindLayerByName(layerName.c_str()) : nullptr;
  KvtDb* table = layer ? layer->GetDb(KIND_PNT) : nullptr;
  const int field = table ? table->FindField(fieldName.c_str()) : -1;
  if (field < 0) return 0;
  if (nX < 10 || nY < 10) return -1;
  // Multiplied in 64 bits: 65536 x 65536 would not fit an int and could slip under the limit.
  if (static_cast<int64_t>(nX) * nY > AutoExMaxDensityCells()) {
    ObjectLog(0, u"DoKernelDensityInterpo: the grid is larger than MaxDensityCells");
    return -1;
  }
  _FRECT extent;
  layer->GetBounds(extent);
  DensityGrid grid = MakeDensityGrid(extent, nX, nY);
  if (grid.cells.empty()) return -1;
  const bool degrees = layer->GetType() == 2;
  const _FPOINT centre((extent.x1 + extent.x2) / 2, (extent.y1 + extent.y2) / 2);
  double bx = fR, by = fR;
  // The radius is in metres; for a layer in degrees it is converted once, at the centre of the
  // extent, into separate x and y reaches.
  if (degrees) layer->MetersToDegLength(fR, &bx, &by, &centre);
  std::vector<DensityPoint> points;
  const int count = layer->GetElementCount(KIND_PNT, 0);
  // Element ids start at 1, and the same id picks the point's record in the table.
  for (int id = 1; id <= count; ++id) {
    const _PNT* p = layer->GetPnt(id);
    if (!p || p->Status != 1) continue;
    points.push_back(DensityPoint{p->GetP(), table->GetDouble(field, id)});
  }
  DensityDistance2 distance2;
  if (degrees) {
    // Both points are projected with the same longitude, the centre's rounded down (141.35 gives
    // 141), so that their metre coordinates can be subtracted.
    const int lon = static_cast<int>(std::floor(centre.x));
    distance2 = [layer, lon](const _FPOINT& a, const _FPOINT& b) {
      _FPOINT ua, ub;
      // A point that cannot be projected counts as infinitely far away.
      if (!layer->DegToUtm(a, ua, lon) || !layer->DegToUtm(b, ub, lon)) return HUGE_VAL;
      return (ua.x - ub.x) * (ua.x - ub.x) + (ua.y - ub.y) * (ua.y - ub.y);
    };
  }
  AccumulateDensity(grid, points, iFunc, fR, bx, by, distance2);
  const std::vector<uint8_t> rgb = DensityColours(grid, static_cast<COLORREF>(ccMin), static_cast<COLORREF>(ccMax));
  auto image = std::make_unique<KvtImage>();
  if (!KvtImage::Create(image.get(), nX, nY, 24, 0, nullptr, 0)) return -2;
  BYTE* bits = KvtImage::GetBits(image.get());
  const int stride = KvtImage::GetRowBytes(image.get());
  if (!bits || stride <= 0) return -2;
  // Grid row 0 is the first stored row (the bottom of the bottom-up DIB);
  // the DIB keeps blue, green, red.
  for (int i = 0; i < nY; ++i)
    for (int j = 0; j < nX; ++j) {
      const size_t n = (static_cast<size_t>(i) * nX + j) * 3;
      // Image rows are padded to four bytes while `rgb` is packed: with nX 10 a row takes 32 bytes
      // here but 30 there, so the two need separate offsets.
      BYTE* px = bits + static_cast<size_t>(i) * stride + 3 * static_cast<size_t>(j);
      px[0] = rgb[n + 2], px[1] = rgb[n + 1], px[2] = rgb[n];
    }
  image->SetData(layer->GetCoordInfo());
  m_pAuxImage = std::move(image);
  return 1;
}
