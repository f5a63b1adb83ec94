#include "web/cjbk/Elevation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "coord/CoordInfo.h"
#include "platform/win/WinTime.h"
#include "util/HxConf.h"
#include "util/HxEncoding.h"
#include "util/HxCodePage.h"
#include "util/HxFormat.h"
#include "util/HxMemFile.h"
#include "util/HxProgress.h"
#include "util/HxWideText.h"
#include "web/cjbk/KvtCJBK.h"
#include "web/cjbk/TileCache.h"
#include "util/HxRoad.h"

namespace {

struct QueryState {
  std::mutex lock;
  std::u16string lastQuery;
  double lastElevation = 0;
  uint64_t lastFailure = 0;  // tick count; 0 after a success
  _FPOINT point;
  ElevationCallback callback;
  std::unique_ptr<std::thread> thread;
  std::string source;
};

QueryState& State() {
  static QueryState state;
  return state;
}

bool InJapan(double lon, double lat) { return lon >= 120 && lon <= 160 && lat >= 20 && lat <= 60; }

std::string Body(const CMemFile& file) {
  return std::string(reinterpret_cast<const char*>(file.GetBufferPtr()), static_cast<size_t>(file.GetLength()));
}

// The value after "elevation": in the answer; dash: the answer had none.
bool ReadElevation(const std::string& body, double& value, bool& dash) {
  static const char kKey[] = "\"elevation\":";
  const size_t at = body.find(kKey);
  if (at == std::string::npos) return false;
  const size_t v = at + sizeof kKey - 1;
  const std::string rest = body.substr(v, 64);
  value = std::atof(rest.c_str());
  dash = rest.size() >= 3 && rest[1] == '-' && rest[2] == '-';
  return true;
}

std::u16string QueryText(double lon, double lat) { return HxFormat(u"?lon=%.6f&lat=%.6f&outtype=JSON", lon, lat); }

}  // namespace

std::u16string GetElevationApiUrl() {
  return HxConfGetString(u"CJBK", u"UrlBaseH",
                         u"https://cyberjapandata2.gsi.go.jp/general/dem/scripts/getelevation.php");
}

int QueryElevation(const _FPOINT& point, double* elevation) {
  if (!InJapan(point.x, point.y)) {
    if (elevation) *elevation = 0;
    return 0;
  }
  const std::u16string query = QueryText(point.x, point.y);
  QueryState& s = State();
  {
    std::lock_guard<std::mutex> lock(s.lock);
    if (point.z == 0 && query == s.lastQuery) {
      if (elevation) *elevation = s.lastElevation;
      return 2;
    }
    if (s.lastFailure && GetTickCount64() - s.lastFailure < 1000) return 0;
  }
  CMemFile body;
  const int status = HttpGetFile(GetElevationApiUrl() + query, &body);
  double value = 0;
  bool dash = false;
  std::lock_guard<std::mutex> lock(s.lock);
  if (status == 200 && ReadElevation(Body(body), value, dash)) {
    if (elevation) *elevation = value;
    s.lastQuery = query;
    s.lastElevation = value;
    s.lastFailure = 0;
    return dash ? 0 : 1;
  }
  s.lastFailure = GetTickCount64();
  if (!s.lastFailure) s.lastFailure = 1;
  return 0;
}

int GetElevationProfile(const CoordInfo& frame, const _FPOINT* points, int count, double* step, int maxSamples,
                        std::vector<_FPOINT>& out, HxProgress* progress) {
  if (!points || count < 2 || !step || !(*step > 0)) return 0;
  if (maxSamples > 1000) maxSamples = 1000;
  if (maxSamples < 2) maxSamples = 2;
  std::vector<double> cum(static_cast<size_t>(count), 0.0);
  _FPOINT prev;
  frame.DegToMetric(points[0], prev, nullptr);
  for (int i = 1; i < count; ++i) {
    _FPOINT m;
    frame.DegToMetric(points[i], m, nullptr);
    cum[static_cast<size_t>(i)] = cum[static_cast<size_t>(i - 1)] + std::hypot(m.x - prev.x, m.y - prev.y);
    prev = m;
  }
  const double length = cum.back();
  if (!std::isfinite(length)) return 0;
  // The sample count is taken in doubles first: a step far below the line's
  // length asks for more samples than an int holds, and is held to the maximum.
  const double wanted = std::floor(length / *step) + 2;
  int n = wanted > maxSamples ? maxSamples + 1 : static_cast<int>(wanted);
  if (n < 3) {
    n = 3;
    *step = length / 2;
  } else if (n > maxSamples) {
    n = maxSamples;
    *step = length / (maxSamples - 1);
  }
  auto ask = [&](double lon, double lat) {
    _FPOINT p(lon, lat);
    double z = 0;
    if (!QueryElevation(p, &z)) return false;
    p.z = z;
    out.push_back(p);
    return true;
  };
  for (int j = 0; j < n; ++j) {
    if (progress && progress->Step(j, n)) return 0;
    const double d = *step * j;
    if (d > length) {
      if (ask(points[count - 1].x, points[count - 1].y)) break;
      return 0;
    }
    if (j == 0) {
      if (!ask(points[0].x, points[0].y)) return 0;
      continue;
    }
    int p = 1;
    while (p < count - 1 && cum[static_cast<size_t>(p)] < d) ++p;
    const double span = cum[static_cast<size_t>(p)] - cum[static_cast<size_t>(p - 1)];
    const double f = span > 0 ? (d - cum[static_cast<size_t>(p - 1)]) / span : 0;
    const _FPOINT& a = points[p - 1];
    const _FPOINT& b = points[p];
    if (!ask(a.x + f * (b.x - a.x), a.y + f * (b.y - a.y))) return 0;
  }
  return out.size() >= 2 ? 1 : 0;
}

int DownloadDem10Tile(const std::u16string& url, CFile* out) {
  if (!out) return 0;
  const std::u16string folder = GetCj4CacheFolder() + u"dem10/";
  IsFolderWritable(folder);  // creates the folder
  const std::u16string path = folder + TileCacheName(url);
  const std::string cached = [&] {
    std::string bytes;
    HxRoadReadName(HxUtf8FromU16(path), bytes);  // the tile cache's own file; empty when missing
    return bytes;
  }();
  if (!cached.empty()) {
    out->Write(cached.data(), static_cast<unsigned>(cached.size()));
    out->SeekToBegin();
    return 1;
  }
  CMemFile body;
  if (HttpGetFile(url, &body) != 200) return 0;
  WriteFileWhole(path, body.GetBufferPtr(), static_cast<size_t>(body.GetLength()));
  out->Write(body.GetBufferPtr(), static_cast<unsigned>(body.GetLength()));
  out->SeekToBegin();
  return 1;
}

int LoadCocoTiles(double lon, double lat, int zFirst, int zLast, int, std::map<int, std::vector<std::u16string>>& out) {
  // Tiles exist at zooms 0 to 26 only, and a place outside the world (or no
  // number) has no tile to ask for.
  for (int z = std::max(zFirst, 0); z <= std::min(zLast, 26); ++z) {
    double cx, cy;
    if (!LonLatToTile(lon, lat, z, cx, cy)) continue;
    const double tiles = std::ldexp(1.0, z);
    if (!(cx >= 0 && cx < tiles && cy >= 0 && cy < tiles)) continue;
    const int column = static_cast<int>(std::floor(cx + 1e-10));
    const int row = static_cast<int>(std::floor(cy + 1e-10));
    CMemFile body;
    if (HttpGetFile(GetTileBaseUrl(3) + HxFormat(u"cocotile/%d/%d/%d.csv", z, column, row), &body) != 200) continue;
    const std::string text = Body(body);
    std::vector<std::u16string> pieces;
    size_t at = 0;
    while (at <= text.size()) {
      size_t end = text.find(',', at);
      if (end == std::string::npos) end = text.size();
      pieces.push_back(HxToWString(std::string_view(text).substr(at, end - at), HX_CP_OEMCP));
      at = end + 1;
    }
    if (!text.empty() && !pieces.empty()) out[z] = std::move(pieces);
  }
  return static_cast<int>(out.size());
}

int RunElevationQuery() {
  QueryState& s = State();
  _FPOINT point;
  {
    std::lock_guard<std::mutex> lock(s.lock);
    point = s.point;
    const std::u16string query = QueryText(point.x, point.y);
    if (point.z == 0 && query == s.lastQuery) {
      s.point.z = s.lastElevation;
      return 1;
    }
  }
  const std::u16string query = QueryText(point.x, point.y);
  CMemFile body;
  const int status = HttpGetFile(GetElevationApiUrl() + query, &body);
  if (status != 200) return -1;
  const std::string text = Body(body);
  std::lock_guard<std::mutex> lock(s.lock);
  static const char kSource[] = "\"hsrc\":";
  const size_t at = text.find(kSource);
  if (at != std::string::npos) {
    size_t i = at + sizeof kSource - 1;
    if (i < text.size() && text[i] == '"') ++i;
    std::string source;
    while (i < text.size() && text[i] != '"' && text[i] != '\\' && source.size() < 63) source += text[i++];
    s.source = source;
  }
  double value = 0;
  bool dash = false;
  if (!ReadElevation(text, value, dash)) return -1;
  s.point.z = value;
  s.lastQuery = query;
  s.lastElevation = value;
  return dash ? 0 : 1;
}

int StartElevationQuery(KvtCJBK* doc, ElevationCallback callback, double lon, double lat, double z) {
  if (!InJapan(lon, lat)) return 0;
  QueryState& s = State();
  std::lock_guard<std::mutex> lock(s.lock);
  if (s.thread) return 0;
  s.callback = std::move(callback);
  s.point = _FPOINT(lon, lat);
  s.point.z = z;
  if (doc) SetTileProxySettings(doc->m_strProxy, doc->m_strProxyUser, doc->m_strProxyPassword);
  s.thread = std::make_unique<std::thread>([] {
    const int result = RunElevationQuery();
    ElevationCallback notify;
    _FPOINT p;
    {
      std::lock_guard<std::mutex> guard(State().lock);
      notify = State().callback;
      p = State().point;
    }
    if (notify) notify(result, p);
  });
  return 1;
}

std::u16string GetElevationSource() {
  std::lock_guard<std::mutex> lock(State().lock);
  return HxToWString(State().source, HX_CP_OEMCP);
}

void CloseElevationQuery() {
  std::unique_ptr<std::thread> thread;
  {
    std::lock_guard<std::mutex> lock(State().lock);
    thread = std::move(State().thread);
  }
  if (thread && thread->joinable()) thread->join();
}

int DownloadLayerList(int n, std::string& out) {
  std::u16string base = HxConfGetString(u"CJBK", u"UrlBaseLayers", u"https://cyberjapandata.gsi.go.jp/");
  if (!base.empty() && base.back() != u'/') base += u'/';
  CMemFile body;
  if (HttpGetFile(base + HxFormat(u"layers_txt/layers%d.txt", n), &body) != 200 || body.GetLength() == 0) return 0;
  out = Body(body);
  return static_cast<int>(out.size());
}

int DownloadLayerListText(int n, std::u16string& out) {
  std::string bytes;
  const int r = DownloadLayerList(n, bytes);
  if (r <= 0) return r;
  out = HxToWString(bytes, HX_CP_UTF8);
  return static_cast<int>(out.size());
}
