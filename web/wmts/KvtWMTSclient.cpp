#include "web/wmts/KvtWMTSclient.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <numbers>

#include "coord/EpsgCrs.h"
#include "geom/Outcode.h"
#include "image/KvtImage.h"
#include "util/HxBlobText.h"
#include "util/HxConf.h"
#include "util/HxFile.h"
#include "util/HxFileOps.h"
#include "util/HxFileTemp.h"
#include "util/HxFormat.h"
#include "util/HxMemFile.h"
#include "util/HxOpenFile.h"
#include "util/HxWideText.h"
#include "util/HxXmlParser.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"
#include "web/WebClientXml.h"
#include "web/wmts/WMTSParser.h"

namespace {

constexpr double kMercatorHalf = 20037508.34278925;
constexpr double kMaxLat = 85.05112877980658;

std::mutex& ProxyLock() {
  static std::mutex lock;
  return lock;
}
std::u16string& ProxyName() {
  static std::u16string name;
  return name;
}

bool Positive(const _FRECT& r) { return r.x2 - r.x1 > 0 && r.y2 - r.y1 > 0; }

bool Named(const COXParserObject* o, std::u16string_view name) {
  return o && o->IsElement() && HxEqualsNoCase(o->GetName(), name);
}

template <class Fn>
void ForChildren(const COXParserObject* o, Fn fn) {
  const auto* e = static_cast<const COXParserElement*>(o);
  for (int i = 0; i < e->NumObjects(); ++i) {
    const COXParserObject* c = e->GetObject(i);
    if (c->IsElement()) fn(c);
  }
}

void ReadRectAttributes(const COXParserObject* o, _FRECT& r) {
  const auto* e = static_cast<const COXParserElement*>(o);
  for (int i = 0; i < e->NumAttributes(); ++i) {
    const COXAttribute* a = e->GetAttribute(i);
    const std::u16string& n = a->GetName();
    if (HxEqualsNoCase(n, u"x0")) r.x1 = HxXmlAttrDouble(a);
    else if (HxEqualsNoCase(n, u"y0")) r.y1 = HxXmlAttrDouble(a);
    else if (HxEqualsNoCase(n, u"x1")) r.x2 = HxXmlAttrDouble(a);
    else if (HxEqualsNoCase(n, u"y1")) r.y2 = HxXmlAttrDouble(a);
  }
}

std::u16string E(const std::u16string& text) { return WebXmlElementText(text); }

void WriteRect(HxXmlWriter& w, int depth, const char16_t* name, const _FRECT& r) {
  if (!(r.x2 - r.x1 > 0)) return;
  w.WriteLine(depth, u"<%s x0=\"%.13f\" y0=\"%.13f\" x1=\"%.13f\" y1=\"%.13f\"/>", name, r.x1, r.y1, r.x2, r.y2);
}

std::u16string ColourText(COLORREF c) {
  const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF, top = (c >> 24) & 0xFF;
  return top ? HxFormat(u"%d,%d,%d,%d", r, g, b, top) : HxFormat(u"%d,%d,%d", r, g, b);
}

// The query separator a base URL needs before its parameters.
std::u16string WithQuery(const std::u16string& base) {
  if (!base.empty() && (base.back() == u'?' || base.back() == u'&')) return base;
  const size_t q = base.find(u'?', 1);
  return base + (q == std::u16string::npos ? u"?" : u"&");
}

}  // namespace

std::u16string WmtsPassKey() { return HxConfGetString(u"WMTS", u"PassKey", u"QdvRanoxTelup"); }

std::u16string GetWmtsProxy() {
  std::lock_guard<std::mutex> lock(ProxyLock());
  return ProxyName();
}

KvtWMTSclient::KvtWMTSclient() {
  m_nCacheMB = HxConfGetInt(u"WMTS", u"CacheMB", 256);
  {
    std::u16string proxy = HxConfGetString(u"Proxy", u"Name", u"");
    if (proxy.size() > 255) proxy.resize(255);
    std::lock_guard<std::mutex> lock(ProxyLock());
    ProxyName() = std::move(proxy);
  }
  double scale = 1.0;
  m_mercator.Set(6378137.0, 6378137.0, 0.0, 0.0, 0.0, 0.0, &scale);
}

KvtWMTSclient::~KvtWMTSclient() = default;

// ---- stored form ----------------------------------------------------------------------

int KvtWMTSclient::Write(CFile* file) const {
  if (!file) return 0;
  HxXmlWriter w;
  w.SetFile(file);
  w.SetEncoding(2);
  w.SetIndentChar(u' ');
  w.WriteHeader();
  w.WriteLine(0, u"<KvtWMTSclient>");
  w.WriteLine(1, u"<Title>%s</Title>", E(m_strTitle).c_str());
  w.WriteLine(1, u"<BaseUrl>%s</BaseUrl>", E(m_strBaseUrl).c_str());
  w.WriteLine(1, u"<GetTileUrl>%s</GetTileUrl>", E(m_strGetTileUrl).c_str());
  w.WriteLine(1, u"<Version>%s</Version>", E(m_strVersion).c_str());
  w.WriteLine(1, u"<Options display=\"%d\" alpha=\"%d\" alphalevel=\"%d\" transparent=\"%d\" tpcolor=\"%s\" useGdiP=\"%d\"/>",
              m_bDisplay, m_bAlpha, static_cast<int>(m_nAlphaLevel), m_bTransparent, ColourText(m_crTpColor).c_str(),
              m_bUseGdiP);
  w.WriteLine(1, u"<ScaleDispControl ctrl=\"%d\" MinDenomi=\"%s\" MaxDenomi=\"%s\"/>", m_scaleCtrl.Ctrl,
              HxDoubleText(m_scaleCtrl.MinDenomi).c_str(), HxDoubleText(m_scaleCtrl.MaxDenomi).c_str());
  for (const WmtsLayer& l : m_layers) {
    w.WriteLine(1, u"<Layer>");
    w.WriteLine(2, u"<Title>%s</Title>", E(l.title).c_str());
    w.WriteLine(2, u"<id>%s</id>", E(l.id).c_str());
    w.WriteLine(2, u"<style>%s</style>", E(l.style).c_str());
    for (const std::u16string& f : l.formats) w.WriteLine(2, u"<Image>%s</Image>", E(f).c_str());
    WriteRect(w, 2, u"Rect", l.rect);
    WriteRect(w, 2, u"RectWgs84", l.rectWgs84);
    for (const std::u16string& s : l.tileSetIds) w.WriteLine(2, u"<sid>%s</sid>", E(s).c_str());
    w.WriteLine(2, u"<template>%s</template>", E(l.tmpl).c_str());
    w.WriteLine(1, u"</Layer>");
  }
  w.WriteLine(1, u"<User>%s</User>", E(m_strUser).c_str());
  const std::u16string pass = WebXmlEncodePass(m_strPass, WmtsPassKey(), 0);
  w.WriteLine(1, u"<Pass>%s</Pass>", pass.c_str());
  for (const WmtsTileMatrixSet& s : m_tileSets) {
    w.WriteLine(1, u"<TileSet>");
    w.WriteLine(2, u"<sid>%s</sid>", E(s.id).c_str());
    for (const WmtsTileMatrix& m : s.matrices) {
      w.WriteLine(2, u"<Tile>");
      w.WriteLine(3, u"<sid>%s</sid>", E(m.id).c_str());
      w.WriteLine(3, u"<wx>%d</wx>", m.tileWidth);
      w.WriteLine(3, u"<wy>%d</wy>", m.tileHeight);
      w.WriteLine(3, u"<nx>%d</nx>", m.matrixWidth);
      w.WriteLine(3, u"<ny>%d</ny>", m.matrixHeight);
      w.WriteLine(3, u"<topLeftCorner.x>%.13f</topLeftCorner.x>", m.topLeft.x);
      w.WriteLine(3, u"<topLeftCorner.y>%.13f</topLeftCorner.y>", m.topLeft.y);
      w.WriteLine(3, u"<ScaleDenominator>%.13f</ScaleDenominator>", m.scaleDenominator);
      w.WriteLine(2, u"</Tile>");
    }
    w.WriteLine(2, u"<crs>%s</crs>", E(s.crs).c_str());
    w.WriteLine(2, u"<scaleSet>%s</scaleSet>", E(s.scaleSet).c_str());
    WriteRect(w, 2, u"Rect", s.rect);
    w.WriteLine(1, u"</TileSet>");
  }
  w.WriteLine(1, u"<CurLayer>%d</CurLayer>", m_nCurLayer);
  w.WriteLine(1, u"<CurTileSet>%d</CurTileSet>", m_nCurTileSet);
  w.WriteLine(1, u"<CurImgType>%s</CurImgType>", E(m_strCurImgType).c_str());
  w.WriteLine(0, u"</KvtWMTSclient>");
  return 1;
}

int KvtWMTSclient::Read(CFile* file, uint64_t byteCount) {
  m_strVersion = u"1.0.0";
  m_layers.clear();
  m_tileSets.clear();
  if (!file) return 0;
  const uint64_t position = file->GetPosition();
  const uint64_t length = file->GetLength();
  if (position > length || byteCount > length - position || byteCount == 0 || byteCount > WmtsMaxDocumentBytes())
    return 0;
  std::string bytes(static_cast<size_t>(byteCount), '\0');
  if (file->Read(bytes.data(), static_cast<unsigned>(bytes.size())) != bytes.size()) return 0;
  if (WmtsHasDoctype(bytes.data(), bytes.size())) return 0;
  HxXmlParser parser;
  const int ok = HxXmlLoadBuffer(&parser, bytes.data(), bytes.size());
  if (ok) ReadXml(parser.GetRoot());
  if (!m_layers.empty()) {
    m_rcExtent = m_layers.front().rect;
    SetupFrame();
  }
  return ok;
}

int KvtWMTSclient::ReadXml(const COXParserObject* o) {
  if (!o || !o->IsElement()) return 0;
  const auto* e = static_cast<const COXParserElement*>(o);
  const std::u16string& name = o->GetName();
  auto text = [&] { return HxXmlElementText(o); };
  if (name == u"[Root]" || HxEqualsNoCase(name, u"KvtWMTSclient")) {
    ForChildren(o, [&](const COXParserObject* c) { ReadXml(c); });
    return 1;
  }
  if (HxEqualsNoCase(name, u"Title")) m_strTitle = text();
  else if (HxEqualsNoCase(name, u"BaseUrl")) m_strBaseUrl = text();
  else if (HxEqualsNoCase(name, u"GetTileUrl")) m_strGetTileUrl = text();
  else if (HxEqualsNoCase(name, u"Version")) m_strVersion = text();
  else if (HxEqualsNoCase(name, u"User")) m_strUser = text();
  else if (HxEqualsNoCase(name, u"Pass")) {
    if (e->NumObjects() > 0) m_strPass = WebXmlDecodePass(o, WmtsPassKey());
  } else if (HxEqualsNoCase(name, u"CurLayer")) m_nCurLayer = HxXmlElementInt(o);
  else if (HxEqualsNoCase(name, u"CurTileSet")) m_nCurTileSet = HxXmlElementInt(o);
  else if (HxEqualsNoCase(name, u"CurImgType")) m_strCurImgType = text();
  else if (HxEqualsNoCase(name, u"Options")) {
    m_bDisplay = HxXmlElementInt(o);
    for (int i = 0; i < e->NumAttributes(); ++i) {
      const COXAttribute* a = e->GetAttribute(i);
      const std::u16string& n = a->GetName();
      if (HxEqualsNoCase(n, u"display")) m_bDisplay = HxXmlAttrInt(a);
      else if (HxEqualsNoCase(n, u"alpha")) m_bAlpha = HxXmlAttrInt(a);
      else if (HxEqualsNoCase(n, u"alphalevel")) m_nAlphaLevel = static_cast<uint8_t>(HxXmlAttrInt(a));
      else if (HxEqualsNoCase(n, u"transparent")) m_bTransparent = HxXmlAttrInt(a);
      else if (HxEqualsNoCase(n, u"useGdiP")) m_bUseGdiP = HxXmlAttrInt(a);
      else if (HxEqualsNoCase(n, u"tpcolor")) m_crTpColor = HxXmlAttrColor(a);
    }
  } else if (HxEqualsNoCase(name, u"ScaleDispControl")) {
    WebXmlReadScaleCtrl(o, m_scaleCtrl);
  } else if (HxEqualsNoCase(name, u"TileSet")) {
    WmtsTileMatrixSet set;
    ForChildren(o, [&](const COXParserObject* c) {
      if (Named(c, u"sid")) set.id = HxXmlElementText(c);
      else if (Named(c, u"crs")) set.crs = HxXmlElementText(c);
      else if (Named(c, u"scaleSet")) set.scaleSet = HxXmlElementText(c);
      else if (Named(c, u"Rect")) ReadRectAttributes(c, set.rect);
      else if (Named(c, u"Tile")) {
        WmtsTileMatrix m;
        ForChildren(c, [&](const COXParserObject* t) {
          if (Named(t, u"sid")) m.id = HxXmlElementText(t);
          else if (Named(t, u"wx")) m.tileWidth = HxXmlElementInt(t);
          else if (Named(t, u"wy")) m.tileHeight = HxXmlElementInt(t);
          else if (Named(t, u"nx")) m.matrixWidth = HxXmlElementInt(t);
          else if (Named(t, u"ny")) m.matrixHeight = HxXmlElementInt(t);
          else if (Named(t, u"topLeftCorner.x")) m.topLeft.x = HxXmlElementDouble(t);
          else if (Named(t, u"topLeftCorner.y")) m.topLeft.y = HxXmlElementDouble(t);
          else if (Named(t, u"ScaleDenominator")) m.scaleDenominator = HxXmlElementDouble(t);
        });
        set.matrices.push_back(std::move(m));
      }
    });
    m_tileSets.push_back(std::move(set));
  } else if (HxEqualsNoCase(name, u"Layer")) {
    WmtsLayer layer;
    ForChildren(o, [&](const COXParserObject* c) {
      if (Named(c, u"Title")) layer.title = HxXmlElementText(c);
      else if (Named(c, u"id")) layer.id = HxXmlElementText(c);
      else if (Named(c, u"style")) layer.style = HxXmlElementText(c);
      else if (Named(c, u"template")) layer.tmpl = HxXmlElementText(c);
      else if (Named(c, u"Image")) layer.formats.push_back(HxXmlElementText(c));
      else if (Named(c, u"sid")) layer.tileSetIds.push_back(HxXmlElementText(c));
      else if (Named(c, u"Rect")) ReadRectAttributes(c, layer.rect);
      else if (Named(c, u"RectWgs84")) ReadRectAttributes(c, layer.rectWgs84);
    });
    m_layers.push_back(std::move(layer));
  } else {
    return 0;
  }
  return 1;
}

int KvtWMTSclient::ReadFile(const std::u16string& path) { return ReadXmlDocFile(*this, path); }

int KvtWMTSclient::WriteFile(const std::u16string& path) const { return WriteXmlDocFile(*this, path); }

std::unique_ptr<KvtWMTSclient> KvtWMTSclient::Clone() const { return CloneXmlDoc(*this); }

// ---- choice and frame --------------------------------------------------------------------

std::u16string KvtWMTSclient::DisplayName() const {
  if (!m_strTitle.empty()) return m_strTitle;
  if (!m_layers.empty()) {
    const WmtsLayer* layer = GetCurLayer();
    if (!layer->title.empty()) return layer->title;
    if (!layer->id.empty()) return layer->id;
  }
  if (!m_strBaseUrl.empty()) return m_strBaseUrl;
  if (!m_strGetTileUrl.empty()) return m_strGetTileUrl;
  if (!m_layers.empty() && !GetCurLayer()->tmpl.empty()) return GetCurLayer()->tmpl;
  return u"(no address)";
}

const WmtsLayer* KvtWMTSclient::GetCurLayer() const {
  if (m_layers.empty()) return nullptr;
  const int n = static_cast<int>(m_layers.size());
  return &m_layers[static_cast<size_t>(std::clamp(m_nCurLayer, 0, n - 1))];
}

const WmtsTileMatrixSet* KvtWMTSclient::GetCurTileSet() const {
  if (m_tileSets.empty()) return nullptr;
  const int n = static_cast<int>(m_tileSets.size());
  return &m_tileSets[static_cast<size_t>(std::clamp(m_nCurTileSet, 0, n - 1))];
}

int KvtWMTSclient::SetupFrame() {
  if (m_layers.empty() || m_tileSets.empty()) return 0;
  WmtsLayer& layer = const_cast<WmtsLayer&>(*GetCurLayer());
  WmtsTileMatrixSet& set = const_cast<WmtsTileMatrixSet&>(*GetCurTileSet());
  m_coordInfo = CoordInfo();
  m_coordInfo.SetCoordType(2);
  EpsgCrs crs(set.crs.c_str());
  if (crs.Status == 1) crs.ApplyToFrame(m_coordInfo);
  m_rcExtent = layer.rect;
  m_bWebMercator = m_coordInfo.IsWebMercator() ? 1 : 0;
  _FRECT frame;
  bool applied = false;
  if (m_coordInfo.IsDeg() && Positive(layer.rectWgs84)) {
    frame = layer.rectWgs84;
    applied = true;
  } else if (Positive(layer.rect)) {
    frame = layer.rect;
    applied = true;
  } else if (Positive(set.rect)) {
    frame = set.rect;
    m_rcExtent = set.rect;
    applied = true;
  }
  const bool mercatorCrs = crs.Status == 1 && crs.Mercator == 1;
  if ((!applied || !(m_rcExtent.x2 - m_rcExtent.x1 > 0)) && (m_coordInfo.IsWebMercator() || mercatorCrs)) {
    m_rcExtent = _FRECT(-kMercatorHalf, -kMercatorHalf, kMercatorHalf, kMercatorHalf);
    layer.rect = m_rcExtent;
    set.rect = m_rcExtent;
    m_bWebMercator = 1;
    frame = m_rcExtent;
    applied = true;
  }
  if (!applied) return 0;
  if (mercatorCrs) {
    const _FRECT& r = m_rcExtent;
    if (r.x1 <= -kMercatorHalf + 1 && r.y1 <= -kMercatorHalf + 1 && r.x2 >= kMercatorHalf - 1 &&
        r.y2 >= kMercatorHalf - 1) {
      frame = _FRECT(-180.0, -kMaxLat, 180.0, kMaxLat);
    } else {
      _FPOINT a, b;
      m_mercator.Inverse(_FPOINT(r.x1, r.y1), a);
      m_mercator.Inverse(_FPOINT(r.x2, r.y2), b);
      frame = _FRECT(a.x, a.y, b.x, b.y);
    }
  }
  m_coordInfo.SetBounds(frame);
  m_coordInfo.Update();
  if (!(m_rcExtent.x2 - m_rcExtent.x1 > 0)) m_coordInfo.GetBounds(m_rcExtent);
  return 1;
}

int KvtWMTSclient::TestView(const _FRECT& view) const {
  if (m_layers.empty()) return -1;
  _FRECT bounds;
  m_coordInfo.GetBounds(bounds);
  return static_cast<int>(RectOutcode(bounds, view));
}

int KvtWMTSclient::ChooseMatrix(double viewWidth, int pixels) const {
  const WmtsTileMatrixSet* set = GetCurTileSet();
  if (!set || set->matrices.empty() || pixels == 0) return -1;
  const double r = viewWidth / pixels;
  double full = 360.0;
  if (!m_bWebMercator) {
    _FRECT bounds;
    m_coordInfo.GetBounds(bounds);
    full = bounds.x2 - bounds.x1;
  }
  int best = 0;
  double bestMisfit = 1e10;
  for (size_t i = 0; i < set->matrices.size(); ++i) {
    const WmtsTileMatrix& m = set->matrices[i];
    const double across = static_cast<double>(m.matrixWidth) * m.tileWidth;
    if (across <= 0) continue;
    const double resolution = (m.topLeft.x <= -180 ? 360.0 : full) / across;
    const double misfit = std::abs(1.0 - resolution / r);
    if (misfit < bestMisfit) {
      bestMisfit = misfit;
      best = static_cast<int>(i);
    }
  }
  return best;
}

namespace {

bool TileSpan(const KvtWMTSclient& c, const WmtsTileMatrix& m, double& sx, double& sy) {
  if (m.matrixWidth <= 0 || m.matrixHeight <= 0) return false;
  sx = (c.m_rcExtent.x2 - c.m_rcExtent.x1) / m.matrixWidth;
  sy = (c.m_rcExtent.y2 - c.m_rcExtent.y1) / m.matrixHeight;
  if (c.m_bWebMercator) {
    sx = 2 * kMercatorHalf / m.matrixWidth;
    sy = 2 * kMercatorHalf / m.matrixHeight;
  } else if (m.topLeft.x <= -180) {
    sx = 360.0 / m.matrixWidth;
    sy = 180.0 / m.matrixHeight;
  }
  return sx != 0 && sy != 0;
}

}  // namespace

int KvtWMTSclient::LonLatToTile(double lon, double lat, int i, double& column, double& row) const {
  const WmtsTileMatrixSet* set = GetCurTileSet();
  if (!set || i < 0 || i >= static_cast<int>(set->matrices.size())) return 0;
  const WmtsTileMatrix& m = set->matrices[static_cast<size_t>(i)];
  lon = std::clamp(lon, -180.0, 180.0);
  lat = std::clamp(lat, -kMaxLat, kMaxLat);
  double sx, sy;
  if (!TileSpan(*this, m, sx, sy)) return 0;
  _FPOINT p(lon, lat);
  if (m_bWebMercator) m_mercator.Forward(_FPOINT(lon, lat), p);
  column = (p.x - m.topLeft.x) / sx;
  row = (m.topLeft.y - p.y) / sy;
  return 1;
}

int KvtWMTSclient::GetTileRect(int column, int row, int i, _FRECT& out, int flags) const {
  const WmtsTileMatrixSet* set = GetCurTileSet();
  if (!set || i < 0 || i >= static_cast<int>(set->matrices.size())) return 0;
  const WmtsTileMatrix& m = set->matrices[static_cast<size_t>(i)];
  double sx, sy;
  if (!TileSpan(*this, m, sx, sy)) return 0;
  const double left = m.topLeft.x + column * sx;
  const double top = m.topLeft.y - row * sy;
  out = _FRECT(left, top - sy, left + sx, top);
  if ((flags & 1) && m_bWebMercator) {
    _FPOINT a, b;
    m_mercator.Inverse(_FPOINT(out.x1, out.y1), a);
    m_mercator.Inverse(_FPOINT(out.x2, out.y2), b);
    out = _FRECT(a.x, a.y, b.x, b.y);
  }
  return 1;
}

// ---- capabilities -----------------------------------------------------------------------------

int KvtWMTSclient::LoadCapabilitiesFile(const std::u16string& path, std::vector<WmtsLayer>& layers,
                                        std::vector<WmtsTileMatrixSet>& sets, std::u16string& title) {
  WMTSParser parser;
  const int ok = parser.ParsePath(path);
  layers = parser.m_layers;
  sets = parser.m_tileSets;
  title = parser.m_strTitle;
  m_strGetTileUrl = parser.m_strGetTileUrl;
  if (layers.empty() || sets.empty()) return 0;
  m_layers = layers;
  m_tileSets = sets;
  m_nCurLayer = m_nCurTileSet = 0;
  m_rcExtent = m_layers.front().rect;
  for (const std::u16string& f : m_layers.front().formats)
    if (f.find(u"png") != std::u16string::npos || f.find(u"jpeg") != std::u16string::npos) {
      m_strCurImgType = f;
      break;
    }
  SetupFrame();
  return ok;
}

int KvtWMTSclient::LoadCapabilities(std::vector<WmtsLayer>& layers, std::vector<WmtsTileMatrixSet>& sets,
                                    std::u16string& title) {
  const std::u16string url = WithQuery(m_strBaseUrl) + u"VERSION=" + m_strVersion +
                             u"&REQUEST=GetCapabilities&SERVICE=WMTS";
  const std::u16string path = HxMakeTempFile(u"KVT", u".xml");
  if (path.empty()) return 0;
  int ok = 0;
  {
    std::unique_ptr<HxFile> file(HxCreateHxFile(path.c_str(), 0));
    std::u16string error;
    if (file && HttpGet(url, file.get(), error, 0, m_strUser, m_strPass)) ok = 1;
    else m_strLastError = error;
    if (file) {
      try {
        file->Close();
      } catch (const CFileException&) {
        ok = 0;
      }
    }
  }
  if (ok) ok = LoadCapabilitiesFile(path, layers, sets, title);
  HxDeleteFile(path.c_str(), 0);
  return ok;
}

// ---- Web Mercator arithmetic ------------------------------------------------------------------------

namespace {
constexpr double kHalf = 20037508.34;
}

_FPOINT WebMercatorFromLonLat(double lon, double lat) {
  const double y = std::log(std::tan((90.0 + lat) * std::numbers::pi / 360.0)) / (std::numbers::pi / 180.0);
  return _FPOINT(lon * kHalf / 180.0, y * kHalf / 180.0);
}

_FPOINT LonLatFromWebMercator(double x, double y) {
  return _FPOINT(x / kHalf * 180.0,
                 180.0 / std::numbers::pi * (2.0 * std::atan(std::exp(y / kHalf * std::numbers::pi)) - std::numbers::pi / 2));
}

double WmtsLonToTileX(double lon, int z) {
  if (lon > 180) lon -= 360;
  else if (lon < -180) lon += 360;
  return (lon + 180.0) / 360.0 * std::ldexp(1.0, z);
}

double WmtsLatToTileY(double lat, int z) {
  if (lat > 90) lat -= 180;
  else if (lat < -90) lat += 180;
  const double s = std::sin(lat * std::numbers::pi / 180.0);
  return (1.0 - std::log((1.0 + s) / (1.0 - s)) / (2.0 * std::numbers::pi)) / 2.0 * std::ldexp(1.0, z);
}

int LonLatToTileXY(double lon, double lat, int z, double& x, double& y) {
  if (z < 0) return 0;
  const _FPOINT m = WebMercatorFromLonLat(lon, lat);
  const double n = std::ldexp(1.0, z);
  x = (1 + m.x / kHalf) * n / 2;
  y = (1 - m.y / kHalf) * n / 2;
  return 1;
}

double MercatorYToLat(double v) {
  return 180.0 / std::numbers::pi * (2.0 * std::atan(std::exp(std::numbers::pi * v)) - std::numbers::pi / 2);
}

int TileToLonLatRect(int x, int y, int z, _FRECT& out) {
  if (z < 0) return 0;
  const double n = std::ldexp(1.0, z);
  const double west = x / n * 360.0 - 180.0;
  const double east = (x + 1) / n * 360.0 - 180.0;
  const double north = MercatorYToLat(1.0 - 2.0 * y / n);
  const double south = MercatorYToLat(1.0 - 2.0 * (y + 1) / n);
  out = _FRECT(west, south, east, north);
  return 1;
}
