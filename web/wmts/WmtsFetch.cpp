// Tiles of a WMTS client: the tile address (KVP, ResourceURL template or the
// commercial provider's path form), the memory cache of the client, the
// disk cache shared by all clients, and the GET.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "geom/Outcode.h"
#include "image/KvtImage.h"
#include "image/RasterHeaderSize.h"
#include "util/net/HxRoadFetch.h"
#include "util/HxConf.h"
#include "util/HxFile.h"
#include "util/HxFormat.h"
#include "util/HxLog.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"
#include "util/net/HxInternetSession.h"
#include "web/cjbk/TileCache.h"
#include "web/wmts/KvtWMTSclient.h"
#include "web/wms/KvtWMSclient.h"

namespace {

std::u16string Lower(std::u16string s) {
  HxMakeLowerAscii(s);
  return s;
}

bool StartsWithNoCase(const std::u16string& text, const std::u16string& prefix) {
  return !prefix.empty() && text.size() >= prefix.size() && HxEqualsNoCase(text.substr(0, prefix.size()), prefix);
}

std::u16string WithSlash(std::u16string s) {
  if (!s.empty() && s.back() != u'/') s += u'/';
  return s;
}

struct Provider {
  std::u16string httpBase;
  std::u16string loginBase;
};

// The commercial provider's two tile hosts ("WMTS" "ProviderHost" and
// "ProviderHost2", http bases) with their logins ("ProviderLogin",
// "ProviderLogin2"; by default the same host over https).
Provider ProviderHost(int which) {
  const char16_t* hostKey = which == 0 ? u"ProviderHost" : u"ProviderHost2";
  const char16_t* loginKey = which == 0 ? u"ProviderLogin" : u"ProviderLogin2";
  const char16_t* defaultHost = which == 0 ? u"http://wmts.provider.invalid/" : u"http://wmts2.provider.invalid/";
  Provider p;
  p.httpBase = WithSlash(HxConfGetString(u"WMTS", hostKey, defaultHost));
  std::u16string login = p.httpBase;
  if (StartsWithNoCase(login, u"http://")) login = u"https://" + login.substr(7);
  p.loginBase = WithSlash(HxConfGetString(u"WMTS", loginKey, login.c_str()));
  return p;
}

std::u16string PercentSegment(const std::u16string& text) {
  const std::string bytes = HxUtf8FromU16(text);
  std::u16string out;
  // Works on UTF-8 bytes, so a slash in a password becomes %2F and stays inside its path segment,
  // and one non-ASCII letter gives several escapes.
  for (unsigned char c : bytes) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~')
      out += static_cast<char16_t>(c);
    else
      out += HxFormat(u"%%%02X", static_cast<unsigned>(c));
  }
  return out;
}

std::string Os(const std::u16string& path) { return HxUtf8FromU16(path); }

// Loads a tile file; larger than the tile side limit is refused before its
// pixels are allocated.
bool LoadTileImage(KvtImage& image, const std::u16string& path) {
  return RasterFileHeaderWithin(path.c_str(), kMaxTileSide) && image.LoadFile(path) != 0;
}

}  // namespace

int KvtWMTSclient::HttpGet(const std::u16string& url, CFile* target, std::u16string& error, int,
                           const std::u16string& user, const std::u16string& password) const {
  // The body is gathered in memory and reaches target only after a complete answer with status
  // 200, so a failed request writes nothing. A null target or an address that is not http or https
  // returns 0 with an empty error.
  error.clear();
  if (!target) return 0;
  const std::string narrow = HxUtf8FromU16(url);
  const bool https = StartsWithNoCase(url, u"https://");
  if (!https && !StartsWithNoCase(url, u"http://")) return 0;
  HxFetchRequest request;
  request.url = narrow;
  request.sessionProxy = true;
  request.userAgent = "ONDRIVELIA";
  request.proxy = HxUtf8FromU16(GetWmtsProxy());
  request.user = HxUtf8FromU16(user);
  request.password = HxUtf8FromU16(password);
  std::string body;
  InetResponse response;
  const bool complete = HxRoadFetch(request, response, [&](const char* data, size_t size) {
    // Bodies of other answers are dropped, but the callback still returns true so that the status
    // can be reported below.
    if (response.status == 200) body.append(data, size);
    return true;
  });
  if (!complete || response.error != InetError::none) {
    error = HxU16FromUtf8(response.errorText.substr(0, 4096));
    if (error.empty()) error = HxFormat(u"internet error %d", response.code);
    if (response.error == InetError::timeout) error = u"the server gave no answer in time (" + error + u")";
    return 0;
  }
  if (response.status != 200) {
    error = HxFormat(u"the server answered HTTP %d", static_cast<int>(response.status));
    return 0;
  }
  try {
    constexpr size_t kPiece = 65536;
    // Write takes an unsigned count, so the body goes out in pieces: 150000 bytes as 65536, 65536
    // and 18928.
    for (size_t at = 0; at < body.size(); at += kPiece)
      target->Write(body.data() + at, static_cast<unsigned>(std::min(kPiece, body.size() - at)));
  } catch (const CFileException&) {
    error = u"the tile file could not be written";
    return 0;
  }
  return 1;
}

int KvtWMTSclient::ReplacePlaceholder(std::u16string& text, const std::u16string& placeholder,
                                      const std::u16string& value) {
  const size_t at = text.find(placeholder);
  if (at == std::u16string::npos) return 0;
  text = text.substr(0, at) + value + text.substr(at + placeholder.size());
  return 1;
}

int KvtWMTSclient::ExpandTemplate(const std::u16string& tmpl, const std::u16string& matrix, const std::u16string& row,
                                  const std::u16string& column, std::u16string& url) {
  // Works on a copy: when one of the three placeholders is missing, url keeps what the caller put
  // there, and TileAddress relies on that to fall back to its query address.
  std::u16string text = tmpl;
  if (!ReplacePlaceholder(text, u"{TileMatrix}", matrix)) return 0;
  if (!ReplacePlaceholder(text, u"{TileRow}", row)) return 0;
  if (!ReplacePlaceholder(text, u"{TileCol}", column)) return 0;
  url = text;
  return 1;
}

// ---- memory cache -------------------------------------------------------------------------------

KvtImage* KvtWMTSclient::CacheHit(const std::u16string& path) {
  if (path.empty()) return nullptr;
  auto it = m_cacheIndex.find(Lower(path));
  if (it == m_cacheIndex.end()) return nullptr;
  // Moving the node to the young end leaves list iterators valid, so the index needs no update.
  m_tileCache.splice(m_tileCache.end(), m_tileCache, it->second);
  return m_tileCache.back().image.get();
}

KvtImage* KvtWMTSclient::CacheFind(const std::u16string& path) {
  if (path.empty()) return nullptr;
  auto it = m_cacheIndex.find(Lower(path));
  if (it == m_cacheIndex.end()) {
    // Unlike CacheHit, a miss here trims to the budget, which may destroy images whose pointers
    // were handed out before. The shift turns megabytes into bytes: 256 << 20 = 268435456; a
    // negative setting counts as 0.
    m_cacheBytes = CacheTrim(m_cacheBytes, static_cast<uint64_t>(std::max(0, m_nCacheMB)) << 20);
    return nullptr;
  }
  m_tileCache.splice(m_tileCache.end(), m_tileCache, it->second);
  return m_tileCache.back().image.get();
}

void KvtWMTSclient::CacheAdd(std::unique_ptr<KvtImage> image, const std::u16string& path) {
  if (!image) return;
  const std::u16string key = Lower(path);
  auto old = m_cacheIndex.find(key);
  if (old != m_cacheIndex.end()) {
    m_cacheBytes -= old->second->bytes;
    m_tileCache.erase(old->second);
    m_cacheIndex.erase(old);
  }
  CacheEntry entry;
  // The size is read before the image is moved away. Nothing is evicted for the budget here; the
  // excess waits for the next trim.
  entry.bytes = image->GetDibSize();
  entry.image = std::move(image);
  entry.path = path;
  m_cacheBytes += entry.bytes;
  m_tileCache.push_back(std::move(entry));
  m_cacheIndex[key] = std::prev(m_tileCache.end());
}

uint64_t KvtWMTSclient::CacheTrim(uint64_t total, uint64_t budget) {
  // With a total of 300, a budget of 256 and the oldest entries 30 and 20, both go and 250 is
  // returned. The caller must store the result, as m_cacheBytes is not changed here; the min keeps
  // the unsigned total from wrapping below 0.
  while (total > budget && !m_tileCache.empty()) {
    CacheEntry& oldest = m_tileCache.front();
    total -= std::min<uint64_t>(total, oldest.bytes);
    // The index entry goes first, because its key is built from the path inside the node that
    // pop_front destroys.
    m_cacheIndex.erase(Lower(oldest.path));
    m_tileCache.pop_front();
  }
  return total;
}

void KvtWMTSclient::TrimCache() {
  m_cacheBytes = CacheTrim(m_cacheBytes, static_cast<uint64_t>(std::max(0, m_nCacheMB)) << 20);
}

void KvtWMTSclient::ClearCache() {
  m_tileCache.clear();
  m_cacheIndex.clear();
  m_cacheBytes = 0;
}

void KvtWMTSclient::ReleaseTile(KvtImage* image) {
  if (!image) return;
  // A cached image stays with the cache. One not found is taken as the caller's own and destroyed,
  // so a pointer must not be passed after the cache has dropped its tile.
  for (const CacheEntry& e : m_tileCache)
    if (e.image.get() == image) return;
  std::unique_ptr<KvtImage> owned(image);
}

// ---- disk cache ---------------------------------------------------------------------------------------

std::u16string KvtWMTSclient::GetDiskCacheFolder() {
  const std::u16string fallback = PrivateTempFolder(u"KvtWmts");
  std::u16string folder = HxConfGetString(u"WMTS", u"CacheFolder", fallback.c_str());
  if (folder.empty()) folder = fallback;
  folder = WithSlash(folder);
  // A configured folder that cannot be written gives way to the private temp folder. The setting
  // is read on each call, so a change moves the cache at once.
  if (folder != fallback && !IsFolderWritable(folder)) return fallback;
  return folder;
}

std::u16string KvtWMTSclient::GetDiskCachePath(const std::u16string& cacheUrl, const std::u16string& extension) {
  return GetDiskCacheFolder() + TileCacheName(cacheUrl) + extension;
}

void KvtWMTSclient::ClearDiskCache() {
  const std::u16string folder = GetDiskCacheFolder();
  // A folder path of nine characters or fewer is left alone, so a short one such as /tmp/ is not
  // emptied. Subfolders are neither entered nor removed.
  if (folder.size() <= 9) return;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(Os(folder)), ec))
    if (entry.is_regular_file(ec)) std::filesystem::remove(entry.path(), ec);
}

// ---- the tile ------------------------------------------------------------------------------------------

bool KvtWMTSclient::TileAddress(int c, int r, int z, std::u16string& url, std::u16string& path) {
  // False leaves the ask without tile and reason. The method may change the image type and the
  // provider's key, so FetchTiles runs it on the calling thread before the downloads start.
  if (c < 0 || r < 0 || m_layers.empty() || m_tileSets.empty()) return false;
  const WmtsLayer* layer = GetCurLayer();
  if (layer->formats.empty()) return false;
  const WmtsTileMatrixSet* set = GetCurTileSet();
  if (z < 0 || z >= static_cast<int>(set->matrices.size())) return false;
  const WmtsTileMatrix& matrix = set->matrices[static_cast<size_t>(z)];
  // Limits are found by the matrix's identifier, not its index, and both ends are inclusive; a
  // matrix without limits is bounded by the extent test below.
  auto limit = layer->limits.find(matrix.id);
  if (limit != layer->limits.end()) {
    const WmtsLimits& l = limit->second;
    if (c < l[0] || c > l[2] || r < l[1] || r > l[3]) return false;
  }
  _FRECT rect;
  if (!GetTileRect(c, r, z, rect, 0) || RectOutcode(rect, m_rcExtent) != 0) return false;
  std::u16string ext;
  if (m_strCurImgType.find(u"png") != std::u16string::npos) ext = u".png";
  if (m_strCurImgType.find(u"jpeg") != std::u16string::npos) ext = u".jpg";
  if (ext.empty()) {
    // When the chosen type names neither png nor jpeg, the layer's first format that is one of
    // them is taken and stored, so the Format parameter and the file extension agree: image/gif,
    // image/jpeg gives .jpg.
    for (const std::u16string& f : layer->formats) {
      if (f == u"image/png") ext = u".png";
      else if (f == u"image/jpeg") ext = u".jpg";
      if (!ext.empty()) {
        m_strCurImgType = f;
        break;
      }
    }
  }
  if (ext.empty()) return false;
  const std::u16string base = m_strGetTileUrl.empty() ? m_strBaseUrl : m_strGetTileUrl;
  const std::u16string row = HxFormat(u"%d", r);
  const std::u16string column = HxFormat(u"%d", c);
  std::u16string cacheUrl;
  int provider = -1;
  Provider host;
  for (int i = 0; i < 2 && provider < 0; ++i) {
    Provider p = ProviderHost(i);
    if (StartsWithNoCase(base, p.httpBase + u"images/wmts/")) {
      provider = i;
      host = p;
    }
  }
  if (provider >= 0) {
    // The key is kept in the client, so later tiles skip the login; while it is empty, the next
    // tile tries again.
    if (m_strAuthorizeKey.empty()) {
      // The provider takes user and password in the login path; it is asked
      // over https only, and the address is neither logged nor kept.
      const std::u16string login = host.loginBase + u"auth/Validate/" + PercentSegment(m_strUser) + u"/" +
                                   PercentSegment(m_strPass) + u"/";
      CMemFile reply(1024);
      std::u16string error;
      if (StartsWithNoCase(login, u"https://") && HttpGet(login, &reply, error, 0, u"", u"")) {
        const std::string text(reinterpret_cast<const char*>(reply.GetBufferPtr()),
                               static_cast<size_t>(reply.GetLength()));
        const size_t at = text.find("authorizeKey");
        if (at != std::string::npos) {
          std::vector<std::string> pieces;
          std::string piece;
          // Splits at quotes, colons and closing braces and skips empty pieces, so
          // authorizeKey":"abc" gives authorizeKey and abc, and the second piece is the key. A
          // value that runs to the end of the text is added after the loop.
          for (size_t i = at; i < text.size() && pieces.size() < 2; ++i) {
            const char ch = text[i];
            if (ch == '"' || ch == ':' || ch == '}') {
              if (!piece.empty()) pieces.push_back(piece);
              piece.clear();
            } else {
              piece += ch;
            }
          }
          if (pieces.size() < 2 && !piece.empty()) pieces.push_back(piece);
          if (pieces.size() >= 2) m_strAuthorizeKey = HxU16FromUtf8(pieces[1]);
        }
      } else {
        HxLogPrint(u"WMTS: the provider's login failed");
      }
    }
    if (m_strAuthorizeKey.empty()) return false;
    const std::u16string word = m_strCurImgType.find(u"jpeg") != std::u16string::npos ? u"jpg" : u"png";
    url = host.httpBase + HxFormat(u"images/wmts/1.0.0/%s/default/%s/EPSG3857/%d/%d/%d.%s", layer->id.c_str(),
                                   m_strAuthorizeKey.c_str(), z, r, c, word.c_str());
    // The same address without the key, used for the file name only: tiles on disk are found again
    // after a new login, and by other clients too.
    cacheUrl = host.httpBase + HxFormat(u"images/wmts/1.0.0/%s/default/EPSG3857/%d/%d/%d.%s", layer->id.c_str(), z,
                                        r, c, word.c_str());
  } else {
    url = base;
    if (url.empty() || (url.back() != u'?' && url.back() != u'&')) url += url.find(u'?', 1) == std::u16string::npos ? u"?" : u"&";
    url += u"VERSION=" + m_strVersion + u"&REQUEST=GetTile&SERVICE=WMTS&Layer=" + layer->id + u"&Style=" +
           layer->style + u"&Format=" + m_strCurImgType + u"&TileMatrixSet=" + set->id + u"&TileMatrix=" +
           matrix.id + u"&TileRow=" + row + u"&TileCol=" + column;
    // A template replaces the query address only when all three tile placeholders were filled;
    // otherwise the address built above stands.
    if (!layer->tmpl.empty() && ExpandTemplate(layer->tmpl, matrix.id, row, column, url)) {
      // Servers write these two into their templates as well; a URL that
      // kept them would name no tile.
      ReplacePlaceholder(url, u"{TileMatrixSet}", set->id);
      ReplacePlaceholder(url, u"{Style}", layer->style);
    }
  }
  path = GetDiskCachePath(cacheUrl.empty() ? url : cacheUrl, ext);
  return true;
}

KvtImage* KvtWMTSclient::FetchTile(int c, int r, int z, std::u16string* reason) {
  std::vector<TileAsk> asks(1);
  asks[0].column = c;
  asks[0].row = r;
  asks[0].matrix = z;
  FetchTiles(asks);
  // A tile outside the layer has no reason, so the caller's text and m_strLastError stay as they
  // were.
  if (!asks[0].tile && !asks[0].reason.empty()) {
    if (reason) *reason = asks[0].reason;
    else m_strLastError = asks[0].reason;
  }
  return asks[0].tile;
}

void KvtWMTSclient::FetchTiles(std::vector<TileAsk>& asks) {
  // The one trim of a batch comes before any pointer is handed out; tiles from earlier fetches may
  // be destroyed here.
  TrimCache();
  std::vector<HxFetchJob> jobs;
  for (TileAsk& ask : asks) {
    if (!TileAddress(ask.column, ask.row, ask.matrix, ask.url, ask.path)) continue;
    // CacheHit and not CacheFind, whose trim on a miss could destroy a tile already given to an
    // earlier ask.
    if ((ask.tile = CacheHit(ask.path))) continue;
    auto image = std::make_unique<KvtImage>();
    if (::access(Os(ask.path).c_str(), F_OK) == 0) {
      if (LoadTileImage(*image, ask.path)) {
        ask.fetched = std::move(image);
        continue;
      }
      ::unlink(Os(ask.path).c_str());
    }
    // Each job holds a reference into asks and writes to its own element, so the vector must not
    // be resized before the jobs are done.
    jobs.push_back({HxUtf8FromU16(ask.url), [this, &ask] { DownloadTile(ask); }});
  }
  HxRoadFetchAll(jobs, HxFetchBatchDeadline(jobs.size()));
  // The memory cache has no lock, so images are added here, on the calling thread, and not in
  // DownloadTile.
  for (TileAsk& ask : asks) {
    if (!ask.fetched) continue;
    _FRECT lonlat;
    GetTileRect(ask.column, ask.row, ask.matrix, lonlat, 1);
    ask.fetched->SetCoordType(2);
    ask.fetched->SetBounds(lonlat);
    ask.fetched->Update();
    // The pointer is taken before ownership moves to the cache; the image itself stays at the same
    // address.
    ask.tile = ask.fetched.get();
    CacheAdd(std::move(ask.fetched), ask.path);
  }
}

void KvtWMTSclient::DownloadTile(TileAsk& ask) const {
  CMemFile body(65536);
  std::u16string error;
  if (!HttpGet(ask.url, &body, error, 0, m_strUser, m_strPass)) {
    ask.reason = error;
    return;
  }
  // The picture is stored first and decoded from the file, so it passes the same header test as a
  // tile found on disk.
  if (!WriteFileWhole(ask.path, body.GetBufferPtr(), static_cast<size_t>(body.GetLength()))) {
    ask.reason = u"the tile could not be written to the cache";
    return;
  }
  auto image = std::make_unique<KvtImage>();
  if (!LoadTileImage(*image, ask.path)) {
    // Up to 8190 leading bytes go into the making of the reason, since a server may answer 200
    // with text instead of a picture. The file is deleted afterwards, as the next fetch would
    // otherwise try it.
    const std::string head(reinterpret_cast<const char*>(body.GetBufferPtr()),
                           std::min<size_t>(static_cast<size_t>(body.GetLength()), 8190));
    ask.reason = WebUnreadablePicture(head, static_cast<uint64_t>(body.GetLength()), ask.path, kMaxTileSide);
    ::unlink(Os(ask.path).c_str());
    return;
  }
  ask.fetched = std::move(image);
}

