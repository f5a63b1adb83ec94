// The WMS layers of the project are asked for the view's box (in the
// coordinate system of each client) at the view's size, split into pieces
// of at most "SystemEnvMgr" "MaxWMSpx" pixels a side; the WMTS layers are
// drawn tile by tile from the matrix that suits the view. The last client of
// each list is drawn first, so the first one ends up on top.
#include "render/paint/drawers/WmsDrawer.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "coord/CoordInfo.h"
#include "coord/EpsgCrs.h"
#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintDrawers.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "util/HxConf.h"
#include "web/wms/KvtWMSclient.h"
#include "web/wmts/KvtWMTSclient.h"

namespace {

constexpr double kMaxWmtsTiles = 65536.0;

_FRECT BoundsOf(const _FPOINT p[4]) {
  _FRECT r{p[0].x, p[0].y, p[0].x, p[0].y};
  for (int i = 1; i < 4; ++i) {
    r.x1 = std::min(r.x1, p[i].x), r.x2 = std::max(r.x2, p[i].x);
    r.y1 = std::min(r.y1, p[i].y), r.y2 = std::max(r.y2, p[i].y);
  }
  return r;
}

// The frame kinds of the conversion table: 1 plane-rectangular, 2
// longitude/latitude, 4 UTM, 0 anything else (Web Mercator included).
int KindOf(const CoordInfo& c) {
  if (c.IsWebMercator()) return 0;
  const int kind = c.GetCoordKind();
  return kind == 1 || kind == 2 || kind == 4 ? kind : 0;
}

// Draws an image at its own frame's extent corners.
void DrawFramedImage(KvtPaint& p, KvtImage& image, int transparent, COLORREF tpColor, int alpha, int alphaLevel) {
  if (p.SetLayerCoord(&image, 1, nullptr) < 0) return;
  _FPOINT quad[4];
  image.GetCorners(quad);
  p.DrawImage(KvtImage::GetDib(&image), quad, 0xFFFFFF, nullptr, transparent, tpColor, alpha, alphaLevel, 0);
}

void DrawWms(const PaintDrawArgs& a, KvtMgr& project, const _FPOINT view[4], const _FRECT& viewBox,
             const PaintView& check) {
  KvtPaint& p = a.painter;
  const int maxPx = std::max(1, HxConfGetInt(u"SystemEnvMgr", u"MaxWMSpx", 900));
  const KvtLayer* base = KvtPaint::BaseLayerOf(&project);
  auto& clients = project.GetWmsClients();
  for (size_t n = clients.size(); n-- > 0;) {
    KvtWMSclient* client = clients[n].get();
    if (!client || !client->display || !check.IsScaleVisible(&client->m_scaleCtrl)) continue;
    _FRECT box = viewBox;
    if (base) {
      CoordInfo frame;
      EpsgCrs(client->GetSrs().c_str()).ApplyToFrame(frame);
      _FPOINT corners[4] = {view[0], view[1], view[2], view[3]};
      if (ConvertWmsCorners(*base, frame, corners)) box = BoundsOf(corners);
    }
    // A view the conversion cannot place (beyond the system's range) asks nothing.
    if (!std::isfinite(box.x1) || !std::isfinite(box.y1) || !std::isfinite(box.x2) || !std::isfinite(box.y2) ||
        !(box.x2 > box.x1) || !(box.y2 > box.y1))
      continue;
    const _FRECT& dev = p.View().DeviceView();
    int w = static_cast<int>(dev.x2 - dev.x1), h = static_cast<int>(dev.y2 - dev.y1);
    WmsRequestSize(box, client->Aspect, w, h);
    if (w <= 0 || h <= 0) continue;
    const std::vector<WmsPiece> pieces = SplitWmsRequest(box, w, h, maxPx);
    const bool split = pieces.size() > 1;
    if (split) p.PushGraphics();
    bool cancelled = false;
    for (const WmsPiece& piece : pieces) {
      if (std::unique_ptr<KvtImage> image = client->GetMap(piece.box, piece.width, piece.height))
        DrawFramedImage(p, *image, client->Tp, client->TpCol, client->alpha, client->alphalevel);
      if (p.IsCancelled()) {
        cancelled = true;
        break;
      }
    }
    if (split) p.PopGraphics();
    if (cancelled) return;
  }
}

void DrawWmts(const PaintDrawArgs& a, KvtMgr& project, const _FPOINT view[4], const _FRECT& viewBox,
              const PaintView& check) {
  KvtPaint& p = a.painter;
  const KvtLayer* layer = p.GetLayer() ? p.GetLayer() : KvtPaint::BaseLayerOf(&project);
  const int allGdiP = HxConfGetInt(u"SystemEnvMgr", u"WMTSGdiP", 0);
  auto& clients = project.GetWmtsClients();
  for (size_t n = clients.size(); n-- > 0;) {
    if (p.IsCancelled()) return;
    KvtWMTSclient* client = clients[n].get();
    if (!client || !client->m_bDisplay || !check.IsScaleVisible(&client->m_scaleCtrl)) continue;
    _FRECT box = viewBox;
    if (layer && !layer->IsDeg()) {
      _FPOINT geo[4];
      for (int i = 0; i < 4; ++i) layer->ToLonLat(view[i], geo[i]);
      box = BoundsOf(geo);
    }
    if (client->TestView(box) != 0) continue;
    const _FRECT& dev = p.View().DeviceView();
    double width = dev.x2 - dev.x1;
    const int dpi = p.View().Dpi();
    if (dpi > 300) width = width * 300.0 / dpi;
    const int matrix = client->ChooseMatrix(box.x2 - box.x1, static_cast<int>(width));
    if (matrix < 0) continue;
    double c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    client->LonLatToTile(box.x1, box.y1, matrix, c1, r1);
    client->LonLatToTile(box.x2, box.y2, matrix, c2, r2);
    if (!std::isfinite(c1) || !std::isfinite(c2) || !std::isfinite(r1) || !std::isfinite(r2)) continue;
    if ((c2 - c1) * (r1 - r2) > kMaxWmtsTiles || std::fabs(c2 - c1) > kMaxWmtsTiles ||
        std::fabs(r1 - r2) > kMaxWmtsTiles)
      continue;
    const bool detach = !allGdiP && !client->m_bUseGdiP;
    if (detach) p.PushGraphics();
    bool cancelled = false;
    for (int row = static_cast<int>(std::floor(r2)); row <= static_cast<int>(std::floor(r1)) && !cancelled; ++row)
      for (int col = static_cast<int>(std::floor(c1)); col <= static_cast<int>(std::floor(c2)); ++col) {
        if (p.IsCancelled()) {
          cancelled = true;
          break;
        }
        KvtImage* tile = client->FetchTile(col, row, matrix);
        if (!tile) continue;
        int transparent = client->m_bTransparent;
        COLORREF colour = client->m_crTpColor;
        if (!transparent && tile->HasTransparentColor()) {
          transparent = 1;
          colour = tile->GetTransparentColor();
        }
        DrawFramedImage(p, *tile, transparent, colour, client->m_bAlpha, client->m_nAlphaLevel);
        client->ReleaseTile(tile);
      }
    if (detach) p.PopGraphics();
    if (cancelled) return;
  }
}

}  // namespace

void WmsRequestSize(const _FRECT& box, int aspect, int& w, int& h) {
  if (!aspect) return;
  const double bw = box.x2 - box.x1, bh = box.y2 - box.y1;
  if (!(bw > 0) || !(bh > 0)) return;
  const double r = bh / bw;
  if (r >= 1)
    w = static_cast<int>(h / r + 0.5);
  else
    h = static_cast<int>(w * r + 0.5);
}

std::vector<WmsPiece> SplitWmsRequest(const _FRECT& box, int w, int h, int maxPx) {
  std::vector<WmsPiece> out;
  if (w <= 0 || h <= 0) return out;
  if (w <= maxPx && h <= maxPx) {
    out.push_back({box, w, h});
    return out;
  }
  const int columns = (w - 1) / maxPx + 1, rows = (h - 1) / maxPx + 1;
  const int pw = w / columns, ph = h / rows;
  const double bw = box.x2 - box.x1, bh = box.y2 - box.y1;
  for (int i = 0; i < rows; ++i) {
    const int height = i == rows - 1 ? h - (rows - 1) * ph : ph;
    const double y1 = i == 0 ? box.y1 : box.y1 + bh * (i * ph) / h;
    const double y2 = i == rows - 1 ? box.y2 : box.y1 + bh * (i * ph + height) / h;
    for (int j = 0; j < columns; ++j) {
      const int width = j == columns - 1 ? w - (columns - 1) * pw : pw;
      const double x1 = j == 0 ? box.x1 : box.x1 + bw * (j * pw) / w;
      const double x2 = j == columns - 1 ? box.x2 : box.x1 + bw * (j * pw + width) / w;
      out.push_back({_FRECT{x1, y1, x2, y2}, width, height});
    }
  }
  return out;
}

bool ConvertWmsCorners(const CoordInfo& base, const CoordInfo& target, _FPOINT corners[4]) {
  const int from = KindOf(base), to = KindOf(target);
  if (!from || !to) return false;
  if (from == to) {
    if (from == 2) return false;
    if (from == 1 && base.GetRectKei() == target.GetRectKei()) return false;
    if (from == 4 && base.GetUtmZone() == target.GetUtmZone()) return false;
  }
  for (int i = 0; i < 4; ++i) {
    _FPOINT geo = corners[i];
    if (from != 2 && !base.ToLonLat(corners[i], geo)) return false;
    if (to == 2) {
      corners[i] = geo;
      continue;
    }
    int zone = 0;
    _FPOINT out;
    if (!target.FromLonLat(geo, zone, out)) return false;
    corners[i] = out;
  }
  return true;
}

void DrawWmsLayers(const PaintDrawArgs& a) {
  KvtPaint& p = a.painter;
  KvtMgr* project = a.session.Mgr();
  if (p.IsCancelled() || !project) return;
  if (project->GetWmsClients().empty() && project->GetWmtsClients().empty()) return;
  // The scale ranges of the clients are always checked here.
  PaintView check = a.view;
  check.SetCheckScale(1);
  const _FRECT& dev = p.View().DeviceView();
  const _FPOINT device[4] = {{dev.x1, dev.y2}, {dev.x1, dev.y1}, {dev.x2, dev.y1}, {dev.x2, dev.y2}};
  _FPOINT view[4];
  for (int i = 0; i < 4; ++i) p.ViewToMap(device[i], view[i]);
  const _FRECT viewBox = BoundsOf(view);
  DrawWms(a, *project, view, viewBox, check);
  p.GetTransform();
  if (!p.IsCancelled()) DrawWmts(a, *project, view, viewBox, check);
  p.GetTransform();
}

void RegisterWmsDrawers(PaintDrawers& table) { table.Register(PaintOp::kWmsLayers, DrawWmsLayers); }
