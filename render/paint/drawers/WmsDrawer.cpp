// The WMS layers of the project are asked for the view's box taken into the
// coordinate system of each client (a system no conversion reaches is
// refused with its reason) at the view's size, split into pieces of at most
// "SystemEnvMgr" "MaxWMSpx" pixels a side, and each answer is drawn where
// its pixels lie (WebPicture); the WMTS layers are drawn tile by tile from
// the matrix that suits the view, the same way. What a client could not
// draw is kept in the paint's web notes. The last client of each list is
// drawn first, so the first one ends up on top.
#include "render/paint/drawers/WmsDrawer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "coord/CoordInfo.h"
#include "coord/WebCrs.h"
#include "image/KvtImage.h"
#include "project/KvtMgr.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintDrawers.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/drawers/WebPicture.h"
#include "util/HxConf.h"
#include "util/HxFormat.h"
#include "web/wms/KvtWMSclient.h"
#include "web/wmts/KvtWMTSclient.h"

namespace {

constexpr double kMaxWmtsTiles = 65536.0;
// Points a side of the view's edge taken into a client's system for its request box.
constexpr int kEdgeSamples = 16;

_FRECT BoundsOf(const _FPOINT p[4]) {
  _FRECT r{p[0].x, p[0].y, p[0].x, p[0].y};
  for (int i = 1; i < 4; ++i) {
    r.x1 = std::min(r.x1, p[i].x), r.x2 = std::max(r.x2, p[i].x);
    r.y1 = std::min(r.y1, p[i].y), r.y2 = std::max(r.y2, p[i].y);
  }
  return r;
}

bool Usable(const _FRECT& b) {
  return std::isfinite(b.x1) && std::isfinite(b.y1) && std::isfinite(b.x2) && std::isfinite(b.y2) && b.x2 > b.x1 &&
         b.y2 > b.y1;
}

// The frame the painter's world is in at draw code 41: the base layer's (none: degrees).
const CoordInfo* WorldFrame(KvtMgr& project) { return PaintBaseFrame(&project); }

std::u16string WmsName(const KvtWMSclient& c) { return u"WMS " + (c.Title.empty() ? c.BaseUrl : c.Title); }
std::u16string WmtsName(const KvtWMTSclient& c) { return u"WMTS " + c.DisplayName(); }

// The downloads of one client's view that did not arrive: each reason once,
// in the order first met (the first few), with how many of the view's pieces
// or tiles did not arrive when there are several.
class WebMissing {
public:
  WebMissing(size_t total, const char16_t* what) : m_total(total), m_what(what) {}
  void Add(const std::u16string& reason) {
    ++m_count;
    if (!reason.empty() && std::find(m_reasons.begin(), m_reasons.end(), reason) == m_reasons.end())
      m_reasons.push_back(reason);
  }
  bool Empty() const { return m_count == 0; }
  std::u16string Text() const {
    std::u16string reasons;
    for (size_t i = 0; i < m_reasons.size() && i < kReasonsTold; ++i) reasons += (i ? u"; " : u"") + m_reasons[i];
    if (m_reasons.size() > kReasonsTold) reasons += u"; ...";
    if (m_total <= 1) return reasons;
    return HxFormat(u"%d of %d %s did not arrive: %s", static_cast<int>(m_count), static_cast<int>(m_total), m_what,
                    reasons.c_str());
  }

private:
  static constexpr size_t kReasonsTold = 3;
  size_t m_total, m_count = 0;
  const char16_t* m_what;
  std::vector<std::u16string> m_reasons;
};

void DrawWms(const PaintDrawArgs& a, KvtMgr& project, const PaintView& check) {
  KvtPaint& p = a.painter;
  const int maxPx = std::max(1, HxConfGetInt(u"SystemEnvMgr", u"MaxWMSpx", 900));
  const CoordInfo* world = WorldFrame(project);
  PaintWebNotes& notes = a.session.WebNotes();
  auto& clients = project.GetWmsClients();
  for (size_t n = clients.size(); n-- > 0;) {
    KvtWMSclient* client = clients[n].get();
    if (!client || !client->display || !check.IsScaleVisible(&client->m_scaleCtrl)) continue;
    const WebCrs crs(client->GetSrs());
    if (!crs.Known()) {
      notes.Note(client, WmsName(*client), crs.Reason());
      continue;
    }
    p.GetTransform();
    // The view's edge beyond the latitudes a Web Mercator client holds asks
    // to its edge (a view to the poles asks to 85.05 degrees).
    const _FRECT box = WebViewBox(p, world, kEdgeSamples, [&](const _FPOINT& geo, _FPOINT& out) {
      return crs.FromLonLat(crs.NearestHeld(geo), out);
    });
    // A view the client's system cannot hold asks nothing.
    if (!Usable(box)) {
      notes.Note(client, WmsName(*client), u"the view lies outside the range of " + client->GetSrs());
      continue;
    }
    const _FRECT& dev = p.View().DeviceView();
    int w = static_cast<int>(dev.x2 - dev.x1), h = static_cast<int>(dev.y2 - dev.y1);
    WmsRequestSize(box, client->Aspect, w, h);
    if (w <= 0 || h <= 0) continue;
    const std::vector<WmsPiece> pieces = SplitWmsRequest(box, w, h, maxPx);
    const bool split = pieces.size() > 1;
    if (split) p.PushGraphics();
    bool cancelled = false;
    WebPictureStyle style;
    style.transparency = client->Tp;
    style.transparentColor = client->TpCol;
    style.alphaMode = client->alpha;
    style.alpha = client->alphalevel;
    // The pieces are asked side by side; what did not arrive is left out
    // and told with how many of the view's pieces it is.
    std::vector<KvtWMSclient::MapAsk> asks(pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
      asks[i].rect = pieces[i].box;
      asks[i].width = pieces[i].width;
      asks[i].height = pieces[i].height;
    }
    client->GetMaps(asks);
    WebMissing missing(asks.size(), u"pieces");
    for (KvtWMSclient::MapAsk& ask : asks) {
      std::u16string why = ask.reason;
      if (ask.image) {
        const WebPicturePlace place =
            WebBoxPlace(crs, ask.rect, ask.image->GetWidth(), KvtImage::GetHeight(ask.image.get()), kEdgeSamples);
        if (DrawWebPicture(p, world, *ask.image, place, style, &why) < 0) missing.Add(why);
        ask.image.reset();
      } else {
        missing.Add(why);
      }
      if (p.IsCancelled()) {
        cancelled = true;
        break;
      }
    }
    if (!missing.Empty()) notes.Note(client, WmsName(*client), missing.Text());
    if (split) p.PopGraphics();
    if (cancelled) return;
  }
}

void DrawWmts(const PaintDrawArgs& a, KvtMgr& project, const _FRECT& viewBox, const PaintView& check) {
  KvtPaint& p = a.painter;
  const CoordInfo* layer = a.session.Source().Frame() ? a.session.Source().Frame() : PaintBaseFrame(&project);
  const CoordInfo* world = WorldFrame(project);
  const int allGdiP = HxConfGetInt(u"SystemEnvMgr", u"WMTSGdiP", 0);
  PaintWebNotes& notes = a.session.WebNotes();
  auto& clients = project.GetWmtsClients();
  for (size_t n = clients.size(); n-- > 0;) {
    if (p.IsCancelled()) return;
    KvtWMTSclient* client = clients[n].get();
    if (!client || !client->m_bDisplay || !check.IsScaleVisible(&client->m_scaleCtrl)) continue;
    p.GetTransform();
    _FRECT box = viewBox;
    if (layer && !layer->IsDeg())
      box = WebViewBox(p, world, kEdgeSamples, [](const _FPOINT& geo, _FPOINT& out) {
        out = geo;
        return true;
      });
    if (!Usable(box) || client->TestView(box) != 0) continue;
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
    std::vector<KvtWMTSclient::TileAsk> asks;
    for (int row = static_cast<int>(std::floor(r2)); row <= static_cast<int>(std::floor(r1)); ++row)
      for (int col = static_cast<int>(std::floor(c1)); col <= static_cast<int>(std::floor(c2)); ++col) {
        KvtWMTSclient::TileAsk ask;
        ask.column = col;
        ask.row = row;
        ask.matrix = matrix;
        asks.push_back(std::move(ask));
      }
    // The tiles are asked side by side; what did not arrive is left out and
    // told with how many of the view's tiles it is.
    client->FetchTiles(asks);
    WebMissing missing(asks.size(), u"tiles");
    for (const KvtWMTSclient::TileAsk& ask : asks) {
      if (p.IsCancelled()) {
        cancelled = true;
        break;
      }
      KvtImage* tile = ask.tile;
      const int col = ask.column, row = ask.row;
      std::u16string why = ask.reason;
      if (!tile) {
        if (!why.empty()) missing.Add(why);
        continue;
      }
      WebPictureStyle style;
      style.transparency = client->m_bTransparent;
      style.transparentColor = client->m_crTpColor;
      if (!style.transparency && tile->HasTransparentColor()) {
        style.transparency = 1;
        style.transparentColor = tile->GetTransparentColor();
      }
      style.alphaMode = client->m_bAlpha;
      style.alpha = client->m_nAlphaLevel;
      _FRECT geoBox;
      client->GetTileRect(col, row, matrix, geoBox, 1);
      const double W = tile->GetWidth(), H = KvtImage::GetHeight(tile);
      WebPicturePlace place;
      place.outline = WebBoxOutline(geoBox, 2, [&](const _FPOINT& q, _FPOINT& geo) {
        geo = q;
        return client->m_bWebMercator || client->m_coordInfo.IsDeg() || client->m_coordInfo.ToLonLat(q, geo);
      });
      place.pixelOf = [&](const _FPOINT& geo, _FPOINT& px) {
        double c = 0, r = 0;
        if (!client->LonLatToTile(geo.x, geo.y, matrix, c, r)) return false;
        px.x = (c - col) * W;
        px.y = (r - row) * H;
        return true;
      };
      if (DrawWebPicture(p, world, *tile, place, style, &why) < 0) missing.Add(why);
    }
    for (const KvtWMTSclient::TileAsk& ask : asks) client->ReleaseTile(ask.tile);
    if (!missing.Empty()) notes.Note(client, WmtsName(*client), missing.Text());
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

_FRECT WebViewBox(KvtPaint& p, const CoordInfo* world, int perSide,
                 const std::function<bool(const _FPOINT& geo, _FPOINT& out)>& toSystem) {
  const _FRECT& dev = p.View().DeviceView();
  _FRECT box(HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL);
  const _FPOINT c[4] = {{dev.x1, dev.y2}, {dev.x1, dev.y1}, {dev.x2, dev.y1}, {dev.x2, dev.y2}};
  for (int side = 0; side < 4; ++side)
    for (int k = 0; k < perSide; ++k) {
      const double t = double(k) / perSide;
      const _FPOINT& a = c[side];
      const _FPOINT& b = c[(side + 1) % 4];
      _FPOINT w, geo, out;
      p.ViewToMap(_FPOINT(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t), w);
      if (world && !world->IsDeg()) {
        if (!world->ToLonLat(w, geo)) continue;
      } else {
        geo = w;
      }
      if (!toSystem(geo, out) || !std::isfinite(out.x) || !std::isfinite(out.y)) continue;
      box.x1 = std::min(box.x1, out.x), box.y1 = std::min(box.y1, out.y);
      box.x2 = std::max(box.x2, out.x), box.y2 = std::max(box.y2, out.y);
    }
  return box;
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
  DrawWms(a, *project, check);
  p.GetTransform();
  if (!p.IsCancelled()) DrawWmts(a, *project, viewBox, check);
  p.GetTransform();
}

void RegisterWmsDrawers(PaintDrawers& table) { table.Register(PaintOp::kWmsLayers, DrawWmsLayers); }
