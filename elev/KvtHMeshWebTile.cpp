/*
 * Turns one web elevation tile, read from text or from image pixels, into the cells of a mesh.
 * Both readers fill a separate buffer, turning the rows so that row 0 is the southernmost, and
 * then set the grid size and extent on the mesh. HMeshFinishTileCells comes last, because the
 * resampling takes its size and latitudes from those members. It installs the buffer as it is or
 * passes it to ResampleMercatorRows, and then updates the minimum and maximum.
 */
#include "elev/KvtHMeshWebTile.h"

#include <new>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "elev/HMeshTextLines.h"
#include "image/KvtImage.h"
#include "util/HxCLocale.h"
#include "util/HxFileBase.h"

namespace {

constexpr int kTileSide = 256;
// The 24-bit pattern with just the sign bit set stands for an absent cell, so it is tested before
// the sign is extended.
constexpr uint32_t kTileAbsent = 0x800000u;

// Text that starts with neither a digit nor a sign is absent, apart from "e". A number becomes
// hundredths: "12.34" gives 1234.
int32_t TileTextValue(std::string_view token) {
  if (token == "e") return kHMeshNoData;
  if (token.empty() || !(std::isdigit(static_cast<unsigned char>(token[0])) || token[0] == '-' || token[0] == '+'))
    return kHMeshAbsent;
  const std::string s(token);
  const int32_t v = HxRound(strtod_l(s.c_str(), nullptr, HxCLocale()) * 100);
  // A number that happens to round to a marker value is stored as no data, so that it is not taken
  // for an absent cell.
  return HMeshIsMarker(v) ? kHMeshNoData : v;
}

}  // namespace

KvtGsiMesh10Web::KvtGsiMesh10Web() {
  m_fHeightFactor = 0.01;
  m_fUPP = 10.0;
  m_nCoordType = 2;
  m_nJgd = 1;
  // 1 goes with rows in Mercator spacing; ResampleMercatorRows sets it to 0 once the rows are
  // even.
  m_nProjection = 1;
}

// Each row centre is placed in tile units and put through the inverse Mercator formula. One row at
// zoom 0 has t = 0.5, so the exponent is 0 and the latitude is 0. Tile y grows southwards, so the
// loop starts with the last row to get an ascending list.
std::vector<double> TileRowLatitudes(int tileY, int zoom, int rows) {
  std::vector<double> out;
  if (rows <= 0) return out;
  zoom = std::clamp(zoom, 0, 26);
  const double n = std::ldexp(1.0, zoom);
  // A tile wholly outside the tiling gets y0 equal to y1, and all its rows then share one
  // latitude.
  const double y0 = std::clamp<double>(tileY, 0, n), y1 = std::clamp<double>(tileY + 1.0, 0, n);
  out.reserve(static_cast<size_t>(rows));
  for (int r = rows - 1; r >= 0; --r) {
    const double t = y0 + (r + 0.5) / rows * (y1 - y0);
    out.push_back((2 * std::atan(std::exp(M_PI * (1 - 2 * t / n))) - M_PI / 2) * 180 / M_PI);
  }
  return out;
}

// The mesh's size and extent must already be those of the source, which needs width times height
// cells. The source is consumed; on a 0 result the mesh keeps the cells it had.
int KvtHMesh::ResampleMercatorRows(std::unique_ptr<int32_t[]> source, int zoom, int tileY) {
  if (!source || m_nWidth <= 0 || m_nHeight <= 0) return 0;
  const int w = m_nWidth, h = m_nHeight;
  std::unique_ptr<int32_t[]> grid(new (std::nothrow) int32_t[static_cast<size_t>(w) * h]);
  if (!grid) return 0;
  std::fill(grid.get(), grid.get() + static_cast<size_t>(w) * h, kHMeshAbsent);
  // Stored source row s (from the south) has the s-th latitude of the ascending list.
  const std::vector<double> lat = TileRowLatitudes(tileY, zoom, h);
  auto sourceRow = [&source, w](int s) { return source.get() + static_cast<size_t>(s) * w; };
  // k is carried from row to row: phi rises with j when y1 lies below y2, so each search goes on
  // where the last one stopped.
  int k = 0;
  for (int j = 0; j < h; ++j) {
    int32_t* out = grid.get() + static_cast<size_t>(j) * w;
    const double f = (j + 0.5) / h;
    // This is the latitude of the target row's centre. With an extent from 35 to 36 and 256 rows,
    // row 0 lies at 35 + 0.5 / 256, about 35.002.
    const double phi = (1 - f) * m_Extent.y1 + f * m_Extent.y2;
    if (h < 2) {
      std::memcpy(out, sourceRow(0), sizeof(int32_t) * w);
      continue;
    }
    if (j == h - 1)
      k = h - 2;
    else if (j > 0)
      while (k < h - 1 && !(phi >= lat[k] && phi <= lat[std::min(k + 1, h - 1)])) ++k;
    // The search stops at h - 1 when no pair encloses phi. This brings k back to the last pair, so
    // that k + 1 stays inside the list.
    k = std::min(k, h - 2);
    // Beyond the outermost source centres nothing is extrapolated; the edge row is copied.
    if (k == 0 && phi <= lat[0]) {
      std::memcpy(out, sourceRow(0), sizeof(int32_t) * w);
    } else if (k >= h - 2 && phi >= lat[h - 1]) {
      std::memcpy(out, sourceRow(h - 1), sizeof(int32_t) * w);
    } else {
      const double span = lat[k + 1] - lat[k];
      // For latitudes 35.0 and 35.2 and phi 35.05, t is 0.25, giving three quarters of row k and
      // one quarter of row k + 1. A zero span would divide by zero, so t is 0 there.
      const double t = span != 0 ? (phi - lat[k]) / span : 0.0;
      const int32_t* a = sourceRow(k);
      const int32_t* b = sourceRow(k + 1);
      for (int c = 0; c < w; ++c) {
        // A marker cannot be blended with a height, so the cell of the nearer row is taken
        // unchanged, be it marker or height.
        if (HMeshIsMarker(a[c]) || HMeshIsMarker(b[c]))
          out[c] = t < 0.5 ? a[c] : b[c];
        else
          out[c] = HxRound((1 - t) * a[c] + t * b[c]);
      }
    }
  }
  m_pCells = std::move(grid);
  m_nProjection = 0;
  return 1;
}


// The cells of a tile become the mesh's: as they are with flag 0x1000, else
// resampled from the tile's Mercator rows to even latitude steps.
void HMeshFinishTileCells(KvtHMesh* mesh, std::unique_ptr<int32_t[]> cells, int flags, int zoom, int tileY) {
  mesh->m_fUPP = mesh->GetCellSize();
  if (flags & 0x1000)
    mesh->m_pCells = std::move(cells);
  else
    mesh->ResampleMercatorRows(std::move(cells), zoom, tileY);
  mesh->UpdateMinMax();
}

// The mesh is filled even when the result is 0: values the text does not give are absent cells,
// and a failed read still leaves a grid of 256 x 256.
int ReadWebTextTile(KvtHMesh* mesh, CFile* file, const _FRECT* extent, int flags, int zoom, int tileY) {
  if (!mesh || !file) return 0;
  std::unique_ptr<int32_t[]> cells(new int32_t[kTileSide * kTileSide]);
  std::fill(cells.get(), cells.get() + kTileSide * kTileSide, kHMeshAbsent);
  std::string text;
  int result = HMeshReadAllText(file, &text) ? 1 : 0;
  const std::vector<std::string_view> lines = HMeshSplitLines(text);
  const bool transposed = (flags & 0xFF) == 1;
  for (int j = 0; j < kTileSide && j < static_cast<int>(lines.size()); ++j) {
    const std::vector<std::string_view> values = HMeshSplitTokens(lines[j], " ,\r\n");
    for (int k = 0; k < kTileSide; ++k) {
      // The first value of the first line goes to row 255, column 0 in either form. The last value
      // of that line goes to row 255, column 255, or to row 0, column 0 when transposed.
      const int row = transposed ? kTileSide - 1 - k : kTileSide - 1 - j, col = transposed ? j : k;
      int32_t& cell = cells[static_cast<size_t>(row) * kTileSide + col];
      if (k >= static_cast<int>(values.size())) {
        cell = kHMeshAbsent;
        result = 0;
        continue;
      }
      cell = TileTextValue(values[k]);
    }
  }
  mesh->SetGridSize(kTileSide, kTileSide);
  if (extent) mesh->m_Extent = *extent;
  HMeshFinishTileCells(mesh, std::move(cells), flags, zoom, tileY);
  return result;
}

int ReadWebImageTile(KvtHMesh* mesh, KvtImage* image, double heightFactor, int flags, int zoom, int tileY) {
  if (!mesh || !image) return 0;
  const int w = image->GetWidth(), h = KvtImage::GetHeight(image);
  std::vector<int> values;
  // The product is formed in 64 bits, and the cap is applied before pixels are fetched or cells
  // allocated.
  if (w <= 0 || h <= 0 || static_cast<uint64_t>(w) * static_cast<uint64_t>(h) > kHMeshMaxCells) return 0;
  if (!image->GetPixelValues(values, flags & 3)) return 0;
  std::unique_ptr<int32_t[]> cells(new (std::nothrow) int32_t[static_cast<size_t>(w) * h]);
  if (!cells) return 0;
  for (int i = 0; i < h; ++i)
    for (int c = 0; c < w; ++c) {
      const uint32_t v = static_cast<uint32_t>(values[static_cast<size_t>(i) * w + c]) & 0xFFFFFFu;
      // Bit 23 is the sign and is spread over the top byte: 0xFFFFFF becomes -1, while 0x000064
      // stays 100.
      cells[static_cast<size_t>(h - 1 - i) * w + c] =
          v == kTileAbsent ? kHMeshAbsent : static_cast<int32_t>(v & 0x800000u ? v | 0xFF000000u : v);
    }
  mesh->SetGridSize(w, h);
  mesh->m_fHeightFactor = heightFactor;
  mesh->m_strTitle = image->GetTitle();
  _FRECT bounds;
  image->GetBounds(bounds);
  _FPOINT corners[4];
  // If the image has corners, numbers 0 and 2 replace the plain bounds as the opposite corners of
  // the extent.
  if (image->GetCorners(corners)) bounds = _FRECT(corners[0].x, corners[0].y, corners[2].x, corners[2].y);
  mesh->m_Extent = bounds;
  mesh->m_nKei = image->GetRectKei();
  mesh->m_nUtmZone = image->GetUtmZone();
  mesh->m_nJgd = image->GetDatum();
  mesh->m_nCoordType = 2;
  HMeshFinishTileCells(mesh, std::move(cells), flags, zoom, tileY);
  return 1;
}
