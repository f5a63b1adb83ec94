// Pictures of a project view. The rectangle is snapped to the cell lattice
// of the reference mesh, whose lines run through that mesh's origin (not
// through coordinate 0), so meshes off the 0-lattice are drawn without a
// sub-cell shift. Pictures above 128 MiB are shrunk until they fit a quarter
// of the memory available to the process, itself capped by the setting
// [SvApp] MaxPictureMB (default 512).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "elev/H3DCamera.h"
#include "elev/HColorMap.h"
#include "elev/HMeshRelief.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshMgr.h"
#include "elev/KvtHMeshRender.h"
#include "elev/KvtHWMesh.h"
#include "geom/Outcode.h"
#include "util/HxConf.h"
#include "util/HxProgress.h"

namespace {

// Counted in bytes at 3 per pixel: a 6688 x 6688 picture stays just below it and skips the memory
// rule.
constexpr uint64_t kLargePicture = 0x8000000;
constexpr double kMaxViewMeshCells = 1.6e9;

// Fractions of the view the rectangle covers.
_FRECT Placement(const _FRECT& r, const _FRECT& v) {
  // The view must have a width and height above 0, which DrawView and MakeViewMesh check before
  // they call this. The result isn't clamped: a rectangle from 150 to 400 in a view from 100 to
  // 300 gives 0.25 to 1.5.
  const double w = v.x2 - v.x1, h = v.y2 - v.y1;
  return _FRECT((r.x1 - v.x1) / w, (r.y1 - v.y1) / h, (r.x2 - v.x1) / w, (r.y2 - v.y1) / h);
}
bool Outside(const _FRECT& f) { return f.x1 > 1 || f.y1 > 1 || f.x2 < 0 || f.y2 < 0; }

// Bytes the process may take for a picture: MemAvailable of /proc/meminfo,
// capped by the setting.
uint64_t AvailableBytes() {
  // The lower bound of 1 keeps a zero or negative setting from becoming a huge unsigned cap. If
  // /proc/meminfo can't be opened, the setting alone decides.
  uint64_t cap = static_cast<uint64_t>(std::max(HxConfGetInt(u"SvApp", u"MaxPictureMB", 512), 1)) << 20;
  if (FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    unsigned long long kb = 0;
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
        cap = std::min<uint64_t>(cap, static_cast<uint64_t>(kb) * 1024);
        break;
      }
    std::fclose(f);
  }
  return cap;
}

// The cell size and lattice origin of the project's reference mesh.
bool ReferenceCell(KvtHMeshMgr& mgr, double* cw, double* ch, double* ox, double* oy) {
  // The first net mesh wins when there is one, otherwise the last mesh in the manager's order, so
  // the callers sort before they ask.
  _FRECT e;
  int W = 0, H = 0;
  if (KvtHWMesh* n = mgr.GetNetMesh(0)) {
    n->CoordInfo::GetBounds(e);
    W = n->GetWidth(), H = n->GetHeight();
  } else {
    KvtHMesh* last = mgr.GetMeshCount() > 0 ? mgr.GetMesh(mgr.GetMeshCount() - 1) : nullptr;
    if (!last || !last->HasCells()) return false;
    e = last->Extent();
    W = last->GetWidth(), H = last->GetHeight();
  }
  if (W <= 0 || H <= 0) return false;
  *cw = (e.x2 - e.x1) / W, *ch = (e.y2 - e.y1) / H;
  *ox = e.x1, *oy = e.y1;
  return *cw > 0 && *ch > 0;
}

// Steps 7 to 13 shared by both pictures: size, memory rule, allocation, drawing.
BITMAPINFOHEADER* MakePicture(KvtHMeshMgr& mgr, const _FRECT& r, long long nx, long long ny, int wantW, int wantH,
                              int autoSide, double* pixelsPerCell, HColorMap* colours, int mode) {
  long long w, h, rx = nx, ry = ny;
  if (wantW <= 0 || wantH <= 0) {
    // Whole pixels per cell: 300 x 200 cells with a side of 2048 give k = min(6, 10) = 6 and a
    // picture of 1800 x 1200. When a side exceeds autoSide, k is 0 and a whole divisor thins the
    // cells instead: 5000 x 3000 gives d = 2 and 2500 x 1500.
    const long long k = std::min(autoSide / nx, autoSide / ny);
    if (k > 0) {
      w = nx * k, h = ny * k;
    } else {
      const long long d = std::max<long long>(std::max(nx / 2048, ny / 2048), 1);
      w = nx / d, h = ny / d;
    }
  } else {
    // A view of fewer than 256 cells on a side is measured against 256 on
    // that side with the wanted ratio, at most 1024 on the other.
    if (nx < 256 || ny < 256) {
      // For 100 x 80 cells wanted at 800 x 600, ry becomes 256 and rx 256 * 800 / 600 = 341, so
      // the picture is 341 x 256.
      if (nx < ny) rx = 256, ry = 256LL * wantH / wantW;
      else ry = 256, rx = 256LL * wantW / wantH;
      // The other side must be scaled before the long one is overwritten: 5120 x 256 becomes 1024
      // x 51.
      if (rx > 1024) ry = ry * 1024 / rx, rx = 1024;
      else if (ry > 1024) rx = rx * 1024 / ry, ry = 1024;
    }
    w = std::min<long long>(wantW, rx), h = std::min<long long>(wantH, ry);
  }
  if (pixelsPerCell) *pixelsPerCell = rx > 0 ? static_cast<double>(w) / static_cast<double>(rx) : 0;
  if (w <= 0 || h <= 0) return nullptr;
  if (3ULL * w * h > kLargePicture) {
    // Halving both sides quarters the bytes and roughly keeps the ratio. With 512 MiB available
    // the limit is 128 MiB, so 20000 x 10000 (600 million bytes) passes through 10000 x 5000 (150
    // million) and ends at 5000 x 2500.
    const uint64_t quarter = AvailableBytes() / 4;
    while (w > 0 && h > 0 && 3ULL * w * h > quarter) w /= 2, h /= 2;
    if (w <= 0 || h <= 0) return nullptr;
  }
  if (w > 0x7FFFFFFF || h > 0x7FFFFFFF) return nullptr;
  BITMAPINFOHEADER* dib = HMeshNewDib(static_cast<int>(w), static_cast<int>(h), 24, 0xFF);
  // The estimate doesn't guarantee the allocation, so a failed one is retried at half size until a
  // side would shrink to 1 or less.
  while (!dib) {
    w /= 2, h /= 2;
    if (w <= 1 || h <= 1) return nullptr;
    dib = HMeshNewDib(static_cast<int>(w), static_cast<int>(h), 24, 0xFF);
  }
  mgr.DrawView(dib, &r, colours, nullptr, 0, mode, nullptr);
  return dib;
}

void DrawOne(KvtHMesh& mesh, BITMAPINFOHEADER* dib, const _FRECT& box, H3DCamera* camera, const HColorMap& colours,
             const KvtHMeshMgr& project, int interval, int mode, HxProgress* progress) {
  const MeshNeighbours none;
  if (mode == 0) mesh.DrawRelief(dib, box, camera, colours, none, &project, interval, nullptr, 0, 0, progress);
  else mesh.DrawSlope(dib, box, camera, colours, none, &project, interval, mode == 2, progress);
}

}  // namespace

BITMAPINFOHEADER* KvtHMeshMgr::RenderDib(_FRECT* view, double* pixelsPerCell, int width, int height,
                                         HColorMap* colours, int mode) {
  _FRECT P;
  if (!view || !GetBounds(&P)) return nullptr;
  const _FRECT V = *view;
  // A bit shared by the outcodes of two opposite project corners means both lie beyond the same
  // side of the view, so nothing can overlap.
  if (RectOutcode(_FRECT(P.x1, P.y1, P.x1, P.y1), V) & RectOutcode(_FRECT(P.x2, P.y2, P.x2, P.y2), V)) return nullptr;
  // Sorting must precede ReferenceCell, which may pick the last mesh of the order.
  if (!SortMeshes(nullptr)) return nullptr;
  double cw, ch, ox, oy;
  if (!ReferenceCell(*this, &cw, &ch, &ox, &oy)) return nullptr;
  // Snaps outward to whole cells: with origin 3 and cell 10, a view from 17 to 38 becomes 13 to
  // 43. The clamp to the project's bounds follows, so an edge can end off the lattice there.
  _FRECT r(ox + std::floor((V.x1 - ox) / cw) * cw, oy + std::floor((V.y1 - oy) / ch) * ch,
           ox + std::ceil((V.x2 - ox) / cw) * cw, oy + std::ceil((V.y2 - oy) / ch) * ch);
  r.x1 = std::max(r.x1, P.x1), r.y1 = std::max(r.y1, P.y1);
  r.x2 = std::min(r.x2, P.x2), r.y2 = std::min(r.y2, P.y2);
  *view = r;
  // Rounds to the nearest cell count, since the division may land a hair below a whole number. The
  // negated tests also reject NaN, and the upper limit keeps the casts to long long in range.
  const double fx = std::trunc((r.x2 - r.x1) / cw + 0.5), fy = std::trunc((r.y2 - r.y1) / ch + 0.5);
  if (!(fx > 0) || !(fy > 0) || fx > 1e12 || fy > 1e12) return nullptr;
  return MakePicture(*this, r, static_cast<long long>(fx), static_cast<long long>(fy), width, height, 2048,
                     pixelsPerCell, colours, mode);
}

BITMAPINFOHEADER* KvtHMeshMgr::RenderDibClipped(_FRECT* view, int width, int height, HColorMap* colours, int mode) {
  _FRECT P;
  if (!view || !GetBounds(&P)) return nullptr;
  _FRECT V = *view;
  if (RectOutcode(_FRECT(P.x1, P.y1, P.x1, P.y1), V) & RectOutcode(_FRECT(P.x2, P.y2, P.x2, P.y2), V)) return nullptr;
  if (!SortMeshes(nullptr)) return nullptr;
  double cw, ch, ox, oy;
  if (!ReferenceCell(*this, &cw, &ch, &ox, &oy)) return nullptr;
  // Unlike RenderDib, this clips to the project first and snaps afterwards, so the returned
  // rectangle can reach past the project's bounds by part of a cell.
  V.x1 = std::max(V.x1, P.x1), V.y1 = std::max(V.y1, P.y1);
  V.x2 = std::min(V.x2, P.x2), V.y2 = std::min(V.y2, P.y2);
  // The 1e-12 nudges keep an edge that lies on a lattice line, give or take rounding noise, from
  // claiming one more cell.
  const double i1 = std::floor((V.x1 - ox + 1e-12) / cw), i2 = std::ceil((V.x2 - ox - 1e-12) / cw);
  const double j1 = std::floor((V.y1 - oy + 1e-12) / ch), j2 = std::ceil((V.y2 - oy - 1e-12) / ch);
  const _FRECT r(ox + i1 * cw, oy + j1 * ch, ox + i2 * cw, oy + j2 * ch);
  *view = r;
  const double nx = i2 - i1 + 1, ny = j2 - j1 + 1;
  if (!(nx > 0) || !(ny > 0) || nx > 1e12 || ny > 1e12) return nullptr;
  return MakePicture(*this, r, static_cast<long long>(nx), static_cast<long long>(ny), width, height, 1024, nullptr,
                     colours, mode);
}

int KvtHMeshMgr::DrawView(BITMAPINFOHEADER* dib, const _FRECT* view, HColorMap* colours, H3DCamera* camera,
                          int interval, int mode, HxProgress* progress) {
  // 0 is returned only for a missing or non-24-bit picture; a view with nothing to draw still
  // returns 1. A null view means the whole project.
  if (!dib || dib->biBitCount != 24) return 0;
  SortMeshes(nullptr);
  _FRECT V;
  if (view) V = *view;
  else if (!GetBounds(&V)) return 1;
  const int givenMode = mode;
  if (mode < 0) mode = 0;
  HColorMap* cm = colours ? colours : GetColorMap(0);
  if (!cm) return 1;

  // The gradient, bottom row ColorBottom, top row ColorTop (a one-row picture: ColorBottom).
  const int DW = dib->biWidth, DH = std::abs(dib->biHeight);
  // Painted before the tests below, so an unknown mode or an empty view still leaves a finished
  // background.
  HMeshPaintGradient(dib, cm->ColorTop, cm->ColorBottom, true);
  if (mode > 2 || !(V.x2 > V.x1) || !(V.y2 > V.y1)) return 1;

  _MProgress adapter;
  adapter.m_pOuter = progress;
  adapter.m_nParts = GetCurrentMesh() ? 1 : m_nMesh + static_cast<int>(m_vNetMesh.size());
  adapter.m_iPart = 0;
  HxProgress* report = progress ? &adapter : nullptr;
  // Relief and slope without a camera of the caller's get the default one
  // (a negative mode draws the relief unshaded).
  std::unique_ptr<H3DCamera> own;
  // The caller's camera is kept if there is one. The default camera is owned here because the
  // drawing calls below use it through a plain pointer.
  if (!camera && (givenMode == 0 || givenMode == 1)) {
    own = std::make_unique<H3DCamera>();
    camera = own.get();
  }
  KvtHMesh* S = GetCurrentMesh();
  std::unique_ptr<KvtHMesh> M;
  // The net blocks fetched in the first pass are kept here, as the merged mesh is in M, so the
  // second pass draws the same data without building it again.
  std::vector<std::unique_ptr<_HWMesh>> slots(m_vNetMesh.size());
  // The colour map may be the caller's or the manager's own, so the changed ColorNone has to be
  // put back on every way out of a pass.
  const COLORREF saved = cm->ColorNone;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      // A ColorNone with its top bit set needs one pass only; 0x00FFFFFF, for instance, gets a
      // second one with the replaced value.
      if (saved & 0x80000000u) break;
      cm->ColorNone = 0x80000000u;
    }
    // A current mesh is drawn alone; the other meshes and the net meshes are then left out.
    if (S) {
      const _FRECT box = Placement(S->Extent(), V);
      if (!Outside(box)) DrawOne(*S, dib, box, camera, *cm, *this, interval, mode, report);
      cm->ColorNone = saved;
      continue;
    }
    _FRECT P;
    if (!GetBounds(&P) || Outside(Placement(P, V))) {
      cm->ColorNone = saved;
      continue;
    }
    if (pass == 0 && m_nMesh > 1) {
      // Copies, because MakeViewMesh writes the grid size it chose back through the pointers,
      // while DW and DH must keep the picture's size.
      int w = DW, h = DH;
      M = MakeViewMesh(V, &w, &h);
    }
    // A single mesh is drawn directly, without resampling. If several couldn't be merged, this is
    // null and just the net meshes are drawn.
    KvtHMesh* drawn = M ? M.get() : (m_nMesh == 1 ? m_ppMesh[0].get() : nullptr);
    if (drawn) {
      adapter.m_iPart = static_cast<int>(m_vNetMesh.size());
      DrawOne(*drawn, dib, Placement(drawn->Extent(), V), camera, *cm, *this, interval, mode, report);
    }
    // Runs backwards so that net mesh 0, the one that sets the reference lattice, is drawn last.
    for (int i = static_cast<int>(m_vNetMesh.size()) - 1; i >= 0; --i) {
      KvtHWMesh* net = m_vNetMesh[static_cast<size_t>(i)].get();
      _FRECT nb;
      net->CoordInfo::GetBounds(nb);
      if (Outside(Placement(nb, V))) continue;
      if (pass == 0) {
        int w = DW, h = DH;
        slots[static_cast<size_t>(i)].reset(net->GetBlocks(V, &w, &h, 0));
      }
      _HWMesh* blocks = slots[static_cast<size_t>(i)].get();
      if (!blocks) continue;
      // Placed by the extent of the fetched blocks, which needn't equal the net mesh's bounds
      // tested above.
      const _FRECT box = Placement(blocks->Extent(), V);
      if (Outside(box)) continue;
      adapter.m_iPart = i;
      DrawOne(*blocks, dib, box, camera, *cm, *this, interval, mode, report);
    }
    cm->ColorNone = saved;
  }
  cm->ColorNone = saved;
  return 1;
}

std::unique_ptr<KvtHMesh> KvtHMeshMgr::MakeViewMesh(const _FRECT& view, int* width, int* height) {
  if (m_nMesh < 2 || !width || !height) return nullptr;
  SortMeshes(nullptr);
  // After the sort, the last mesh sets the resolution, coordinate type and height factor of the
  // merged grid.
  KvtHMesh* R = m_ppMesh[static_cast<size_t>(m_nMesh - 1)].get();
  const _FRECT& re = R->Extent();
  if (!R->HasCells() || !(re.x2 > re.x1) || !(re.y2 > re.y1) || !(view.x2 > view.x1) || !(view.y2 > view.y1))
    return nullptr;
  // The reference cells that the view spans, rounded: a mesh of 1000 cells over 10000 units gives
  // 250 for a view of 2500.
  const double nxd = (view.x2 - view.x1) / (re.x2 - re.x1) * R->GetWidth() + 0.5;
  const double nyd = (view.y2 - view.y1) / (re.y2 - re.y1) * R->GetHeight() + 0.5;
  if (!(nxd >= 1) || !(nyd >= 1) || nxd > 1e12 || nyd > 1e12) return nullptr;
  const double nx = std::trunc(nxd), ny = std::trunc(nyd);
  double fx = *width / nx, fy = *height / ny;
  // Keeps the picture's ratio without exceeding one grid cell per reference cell. For 400 x 100
  // cells and a picture of 800 x 300, the factors 2 and 3 become 1 and 1.5, then 0.667 and 1,
  // giving 267 x 100.
  if (fx > 1) fy /= fx, fx = 1;
  if (fy > 1) fx /= fy, fy = 1;
  const double wd = std::trunc(nx * fx + 0.5), hd = std::trunc(ny * fy + 0.5);
  if (!(wd >= 0) || !(hd >= 0) || wd > 2e9 || hd > 2e9) return nullptr;
  const int w = static_cast<int>(wd), h = static_cast<int>(hd);
  *width = w, *height = h;
  // Multiplied as doubles, since two int sides could overflow. At 4 bytes a cell the limit still
  // allows 6.4e9 bytes, hence the allocation that returns null instead of throwing.
  const double n = wd * hd;
  if (n <= 0 || n > kMaxViewMeshCells) return nullptr;
  std::unique_ptr<float[]> grid(new (std::nothrow) float[static_cast<size_t>(n)]);
  if (!grid) return nullptr;
  std::fill(grid.get(), grid.get() + static_cast<size_t>(n), -99998.0f);
  // All meshes write into the same grid in sorted order, the reference mesh last.
  for (int k = 0; k < m_nMesh; ++k) {
    KvtHMesh* m = m_ppMesh[static_cast<size_t>(k)].get();
    const _FRECT f = Placement(m->Extent(), view);
    if (Outside(f)) continue;
    // The target rectangle is in grid cells and may reach past the grid: fractions 0.25 to 1.5 of
    // 200 columns give 50 to 300.
    m->Resample(grid.get(), nullptr, w, h, _FRECT(f.x1 * w, f.y1 * h, f.x2 * w, f.y2 * h), 0);
  }
  auto mesh = std::make_unique<KvtHMesh>();
  if (!mesh->Create(R->GetCoordType(), view, R->GetHeightFactor(), R->GetUPP(), grid.get(), w, h, nullptr))
    return nullptr;
  const _COORDINFO info = GetCoordInfo();
  mesh->SetKeiUtmZone(info.RectKei, info.UtmZone);
  mesh->SetJgd(info.JGD);
  return mesh;
}
