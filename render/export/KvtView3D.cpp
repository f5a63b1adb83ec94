// The 3D side and top view of a project's polygons.
#include "render/export/KvtView3D.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "project/LayerFeatureSource.h"
#include "project/ops/DeferredLayers.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"
#include "util/HxArray.h"

namespace {
constexpr double kDeg = std::numbers::pi / 180;
}  // namespace

KvtView3D::KvtView3D()
    : m_dTilt(30 * kDeg), m_dAzimuth(-45 * kDeg), m_dFovX(25 * kDeg), m_dFovY(20 * kDeg), m_dLightElev(45 * kDeg),
      m_dLightAzimuth(45 * kDeg) {}

// Keeps a plain pointer that this class does not free, so the project must outlive its use here.
// With null, the area is reset and BuildTiles returns 0.
void KvtView3D::Attach(KvtMgr* project) {
  m_pMgr = project;
  m_rcArea = HxRotRect();
  if (project) project->GetAllArea(m_rcArea);
}

// Sets up the camera and light, then walks layers and polygons, adding one top face and the walls
// for each filled polygon. It must succeed before Render, which draws the faces and extent stored
// here.
int KvtView3D::BuildTiles(_FRECT& extent) {
  if (!m_pMgr) return 0;
  // The look position is a fraction of the project area, with 0.5 at its centre: with cx 1000 and
  // width 200, a column of 0 looks at 900 and a column of 1 at 1100.
  const _FPOINT look(m_rcArea.cx + (m_dLookCol - 0.5) * m_rcArea.width,
                     m_rcArea.cy + (m_dLookRow - 0.5) * m_rcArea.height, m_dLookZ);
  m_raster.SetView(m_dDistance, m_dTilt, m_dAzimuth, look, m_dFovX, m_dFovY, m_dZScale, 1.0);
  m_raster.SetLight(m_dLightElev, m_dLightAzimuth, m_dDiffuse, m_dSpecular, m_dDepthCue);
  m_aTiles.clear();
  // Cleared before the work, so a run that finds no faces also stops Render from drawing the
  // previous extent.
  m_bBuilt = 0;
  const KvtDispMode* mode = m_pMgr->GetDispMode();
  RenderParams* projectRp = m_pMgr->GetRenderParams();
  const int baseId = m_pMgr->GetBaseLayerId();
  // Index -1 stands for the base layer, which is therefore handled last.
  for (int index = m_pMgr->GetLayerCount() - 1; index >= -1; --index) {
    KvtLayer* layer = index >= 0 ? m_pMgr->GetLayer(index, 1) : m_pMgr->GetBaseLayer();
    if (!layer) continue;
    const LayerFeatureSource source(layer);
    // The base layer is also met under its own index; skipping it there keeps its polygons from
    // being raised twice. Its turn at -1 does not depend on Shown.
    if (index >= 0 && (!source.Shown() || source.DocumentId() == baseId)) continue;
    const int bk = index >= 0 ? 1 : 0;
    const _DISPFLAGS* flags = mode ? (bk ? &mode->GetModeRecord()->Background : &mode->GetModeRecord()->Foreground)
                                   : nullptr;
    KvtDb* table = source.Table(KIND_POL);
    const LayerDisp* disp = source.DisplayRecord(KIND_POL, bk);
    if (!flags || !flags->PolFill || !source.Any(KIND_POL) || !disp || !disp->LDShape[0] || !table ||
        table->GetFieldCount() < 1)
      continue;
    // Comes after the filters, so a layer they reject is not loaded here.
    LoadDeferredLayer(*m_pMgr, source.DocumentId());
    RenderParams* rp = source.OwnRenderParams(KIND_POL, m_pMgr);
    int keyField = -1, colourField = -1;
    for (int f = 0; f < table->GetFieldCount(); ++f) {
      const KvtDbField* field = table->GetField(f);
      if (!field || !field->RenderMainKey) continue;
      if (field->GetBaseType() == kFtInteger) keyField = f;
      if (field->GetBaseType() == kFtColor) colourField = f;
    }
    std::vector<int> named;
    table->FindFieldsByName(u"SideImage", named);
    const int sideField = named.empty() ? -1 : named.front();
    table->FindFieldsByName(u"TopImage", named);
    const int topField = named.empty() ? -1 : named.front();
    // Gives an index into the cache passed in, or -1 when the field, the text or a loadable
    // picture is absent. The buffer holds 1040 characters, the longest name ResolveTextureName
    // accepts, and a terminator.
    auto texture = [&](int field, int id, TextureCache& cache) {
      if (field < 0) return -1;
      char16_t text[1041] = {};
      if (table->GetText(field, id, text, 1041, 1) <= 0 || !text[0]) return -1;
      return TextureIndex(text, cache);
    };
    const int count = source.TableCount(KIND_POL);
    for (int id = 1; id <= count; ++id) {
      const _POL* pol = source.Polygon(id, 1);
      if (!pol || pol->Status != 1) continue;
      const _POLBRUSH* brush = nullptr;
      // Declared outside the branches because brush may point to it until the faces are added. The
      // colour field changes this copy, not the brush shared through the render parameters.
      _POLBRUSH coloured;
      if (pol->Flag & 1) {
        brush = projectRp ? RenderParams::FindPolBrush(projectRp, bk ? 203 : 202, 1) : nullptr;
      } else if (keyField >= 0 && rp) {
        brush = RenderParams::FindPolBrush(rp, table->GetInt(keyField, id), 1);
        if (brush && colourField >= 0) {
          coloured = *brush;
          coloured.Color = static_cast<COLORREF>(table->GetInt(colourField, id, 10));
          brush = &coloured;
        }
      }
      if (!brush || brush->Pattern == kPatternHollow) continue;
      // The outline and its holes; the walls of the outer ring alone.
      HxArray<_FPOINT> all, outer;
      if (!source.PolygonPointsWithHoles(id, all, 1, 0)) continue;
      // Drops a point equal to the one kept before it, which would give an edge of no length. A,
      // A, B, B, A becomes A, B, A: the last point is not compared with the first, so a closing
      // point stays.
      auto kept = [&](const HxArray<_FPOINT>& in) {
        std::vector<_FPOINT> out;
        for (int i = 0; i < in.GetSize(); ++i)
          if (out.empty() || !source.Frame()->IsSamePoint(out.back(), in[i])) out.push_back(in[i]);
        return out;
      };
      const std::vector<_FPOINT> top = kept(all);
      const int side = texture(sideField, id, m_sides), topImage = texture(topField, id, m_tops);
      std::vector<double> ground(top.size(), 0.0);
      for (size_t i = 0; i < top.size(); ++i) ground[i] = GroundHeightAt(top[i]);
      m_raster.AddTopFace(top.data(), static_cast<int>(top.size()), ground.data(), topImage, brush->Color, m_aTiles);
      if (pol->nPCH > 0) {
        // The ring shares the heights computed for top by position, which relies on the outer ring
        // coming first in the list with holes. The minimum keeps the walls within the ground
        // array.
        if (!source.PolygonPointsWithHoles(id, outer, 0, 0)) continue;
        const std::vector<_FPOINT> ring = kept(outer);
        m_raster.AddWalls(ring.data(), static_cast<int>(std::min(ring.size(), ground.size())), ground.data(), side,
                          brush->Color, m_aTiles);
      } else {
        m_raster.AddWalls(top.data(), static_cast<int>(top.size()), ground.data(), side, brush->Color, m_aTiles);
      }
    }
  }
  if (m_aTiles.empty()) return 0;
  const int ok = m_raster.CalcExtent(m_aTiles, m_rcExtent, m_bCull);
  extent = m_rcExtent;
  m_bBuilt = ok;
  return ok;
}

std::vector<uint8_t> KvtView3D::Render(int w, int h) {
  std::vector<uint8_t> dib;
  if (!m_bBuilt || w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return dib;
  const int64_t entries = (static_cast<int64_t>(w) + 1) * (static_cast<int64_t>(h) + 1);
  if (entries > (kMaxSide + 1) * (kMaxSide + 1)) return dib;
  m_raster.Shade(m_aTiles);
  const double ew = m_rcExtent.x2 - m_rcExtent.x1, eh = m_rcExtent.y2 - m_rcExtent.y1;
  // Written as a negated test so that a NaN extent is rejected too.
  if (!(ew > 0) || !(eh > 0)) return dib;
  // The smaller scale fits the whole extent without distortion, and the offsets centre it. An
  // extent of 4 x 2 in 800 x 600 gives min(200, 300) = 200, so the drawing is 800 x 400 with 100
  // pixels free above and below.
  const double d = std::min(w / ew, h / eh);
  const double tx = -d * m_rcExtent.x1 + (w - d * ew) / 2, ty = -d * m_rcExtent.y1 + (h - d * eh) / 2;
  double imax = 0;
  // The brightest visible face sets the scale for the others. With ambient 0.3, a face at half
  // that intensity gets 0.7 * 0.5 + 0.3 = 0.65 of its colour.
  for (const _TILE3D& f : m_aTiles)
    if (f.visible) imax = std::max(imax, static_cast<double>(f.intensity));
  try {
    m_depth.assign(static_cast<size_t>(entries), _PIXEL3D());
  } catch (const std::bad_alloc&) {
    return dib;
  }
  for (int r = 0; r < h; ++r) {
    const double t = h > 1 ? static_cast<double>(r) / (h - 1) : 0.0;  // one row: the top colour
    _PIXEL3D bg;
    bg.red = static_cast<BYTE>(t * GetRValue(m_crBottom) + (1 - t) * GetRValue(m_crTop));
    bg.green = static_cast<BYTE>(t * GetGValue(m_crBottom) + (1 - t) * GetGValue(m_crTop));
    bg.blue = static_cast<BYTE>(t * GetBValue(m_crBottom) + (1 - t) * GetBValue(m_crTop));
    // A larger depth is nearer, so this value lets faces at ordinary depths replace the
    // background.
    bg.depth = -1e20f;
    std::fill_n(m_depth.begin() + static_cast<ptrdiff_t>(r) * w, w, bg);
  }
  // Must precede FillTile, which needs this mapping from projected coordinates to pixels.
  m_raster.SetScreen(d, d, tx, ty);
  for (const _TILE3D& f : m_aTiles) {
    if (!f.visible) continue;
    // Without any lit face every face keeps its flat colour.
    const double k = imax > 0 ? (1 - m_dAmbient) * (f.intensity / imax) + m_dAmbient : 1.0;
    _PIXEL3D c;
    // Clamped before the cast, since converting a double outside the range of BYTE is undefined.
    c.red = static_cast<BYTE>(std::clamp(GetRValue(f.colour) * k, 0.0, 255.0));
    c.green = static_cast<BYTE>(std::clamp(GetGValue(f.colour) * k, 0.0, 255.0));
    c.blue = static_cast<BYTE>(std::clamp(GetBValue(f.colour) * k, 0.0, 255.0));
    m_raster.FillTile(f, c, w, h, TextureOf(f), m_depth.data());
  }
  // DIB rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
  dib.assign(sizeof(BITMAPINFOHEADER) + stride * static_cast<size_t>(h), 0);
  const BITMAPINFOHEADER hdr{40, w, h, 1, 24, BI_RGB, static_cast<DWORD>(stride * h), 0, 0, 0, 0};
  std::memcpy(dib.data(), &hdr, sizeof hdr);
  for (int r = 0; r < h; ++r) {
    uint8_t* row = dib.data() + sizeof hdr + stride * static_cast<size_t>(r);
    // A positive biHeight means bottom-up rows, while the buffer starts at the top, so DIB row 0
    // is read from buffer row h - 1.
    const _PIXEL3D* src = m_depth.data() + static_cast<size_t>(h - 1 - r) * static_cast<size_t>(w);
    for (int x = 0; x < w; ++x) row[3 * x] = src[x].blue, row[3 * x + 1] = src[x].green, row[3 * x + 2] = src[x].red;
  }
  return dib;
}
