/*
 * Tiles are looked up in the cache folder before the network is asked, and a picture that will not
 * load counts as missing. The address and the cache path come from the same column, row, zoom and
 * kind, so both ways of fetching share their files. A single fetch runs on the caller's thread,
 * records its path and writes a world file; a block fetch spreads the missing tiles over threads
 * and does neither. The grid functions at the end convert between degrees and tile numbers and
 * keep no state.
 */
#include "web/cjbk/GoogleMapsRequest.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <thread>

#include "util/HxConf.h"
#include "util/HxFile.h"
#include "util/HxFormat.h"
#include "util/HxNumber.h"
#include "util/HxOpenFile.h"
#include "util/HxOsPath.h"
#include "web/cjbk/TileCache.h"
#include "web/cjbk/TileDownload.h"

namespace {

// The error code overload keeps a missing or locked file from throwing; callers go on either way.
void Remove(const std::u16string& path) {
  std::error_code ec;
  std::filesystem::remove(HxOsPath(path), ec);
}

// The search resumes behind the inserted value, so a value that contains its own token cannot loop
// forever. The token must not be empty.
void ReplaceAll(std::u16string& text, const std::u16string& token, const std::u16string& value) {
  for (size_t at = text.find(token); at != std::u16string::npos; at = text.find(token, at + value.size()))
    text.replace(at, token.size(), value);
}

const char16_t* Extension(int kind) { return (kind & 1) ? u".jpg" : u".png"; }
const char16_t* WorldExtension(int kind) { return (kind & 1) ? u".jgw" : u".pgw"; }

// One pending tile of a block fetch.
struct TileJob {
  std::u16string url, path;
  int status = 0;  // 0 failed, 1 downloaded, 2 picture loaded
  GoogleMapsRequest::Picture picture;
};

}  // namespace

// The result must end in a separator because TilePath appends the file name directly. A failure to
// create the configured folder is ignored here and shows up later, when a tile file cannot be
// opened.
std::u16string GmCacheFolder() {
  std::u16string folder = HxConfGetString(u"Google", u"CacheFolder", u"");
  if (folder.empty()) return PrivateTempFolder(u"KvtGM");
  if (folder.back() != u'/') folder += u'/';
  std::error_code ec;
  std::filesystem::create_directories(HxOsPath(folder), ec);
  return folder;
}

GoogleMapsRequest::GoogleMapsRequest()
    : VerNum(HxConfGetString(u"Google", u"VerNum", u"34")), VerNum1(HxConfGetString(u"Google", u"VerNum1", u"89")) {}

std::u16string GoogleMapsRequest::BuildTileUrl(int column, int row, int zoom, int kind) const {
  const bool terrain = (kind & 2) != 0, satellite = !terrain && (kind & 1);
  const char16_t* hostKey = terrain ? u"HostTerrain" : satellite ? u"HostSatellite" : u"HostRoad";
  std::u16string host = HxConfGetString(u"Google", hostKey, u"");
  if (host.empty()) return {};
  const std::u16string word = HxConfGetString(u"Google", u"Word", u"");
  // Spreads requests over four server numbers: column 5, row 3 gives 11 & 3 = 3. The 64-bit
  // operands keep the sum from overflowing.
  const int n = static_cast<int>((int64_t{column} + 2 * int64_t{row}) & 3);
  // Length of the leading part of Word, 0 to 7: column 5, row 3 gives 18 % 8 = 2 letters. The
  // added 8 keeps the result from going negative for negative tile numbers.
  const int letters = static_cast<int>(((3 * int64_t{column} + row) % 8 + 8) % 8);
  const std::u16string s = word.substr(0, std::min<size_t>(word.size(), letters));
  std::u16string path;
  if (satellite && zoom >= 1 && (column < 0 || row < 0 || column > std::ldexp(1.0, zoom) || row > std::ldexp(1.0, zoom))) {
    // The placeholder path is used as configured; its tokens are not replaced.
    path = HxConfGetString(u"Google", u"PathPlaceholder", u"");
  } else {
    path = HxConfGetString(u"Google", terrain ? u"PathTerrain" : satellite ? u"PathSatellite" : u"PathRoad", u"");
    ReplaceAll(path, u"{v}", satellite ? VerNum : VerNum1);
    ReplaceAll(path, u"{x}", HxFormat(u"%d", column));
    ReplaceAll(path, u"{y}", HxFormat(u"%d", row));
    ReplaceAll(path, u"{z}", HxFormat(u"%d", zoom));
    ReplaceAll(path, u"{s}", s);
  }
  if (path.empty()) return {};
  ReplaceAll(host, u"{n}", HxFormat(u"%d", n));
  return u"http://" + host + path;
}

std::u16string GoogleMapsRequest::TilePath(int column, int row, int zoom, int kind) {
  return HxFormat(u"%s%d-%d-%d-%d%s", GmCacheFolder().c_str(), column, row, zoom, kind, Extension(kind));
}

// A negative status is a transfer error with its sign turned, a positive one other than 200 an
// HTTP answer. The text is left untouched on success.
int GoogleMapsRequest::HttpRead(const std::u16string& url, HxFile* file, std::u16string* error) {
  const int status = HttpGetFile(url, file);
  if (status == 200) return 1;
  if (error) *error = status < 0 ? HxFormat(u"transfer failed (%d)", -status) : HxFormat(u"HTTP status %d", status);
  return 0;
}

GoogleMapsRequest::Picture GoogleMapsRequest::LoadTile(const std::u16string& path, int kind) {
  return LoadTileDib(path, kind & 1, nullptr);
}

// A cached tile is returned even when the service is not configured, and without touching m_paths
// or its world file. m_strLastError is set only when the transfer fails, so null can come back
// with an older text still in it.
GoogleMapsRequest::Picture GoogleMapsRequest::GetTile(int column, int row, int zoom, int kind) {
  const std::u16string url = BuildTileUrl(column, row, zoom, kind);
  const std::u16string path = TilePath(column, row, zoom, kind);
  if (Picture cached = LoadTile(path, kind)) return cached;
  if (url.empty()) return nullptr;  // not configured: nothing is asked
  Remove(path);
  std::unique_ptr<HxFile> file(HxCreateHxFile(path.c_str(), 0));
  if (!file) return nullptr;
  std::u16string error;
  const int ok = HttpRead(url, file.get(), &error);
  // The file must be closed before LoadTile reads it back by its path.
  file->Close();
  file.reset();
  if (!ok) {
    Remove(path);
    m_strLastError = error;
    return nullptr;
  }
  Picture picture = LoadTile(path, kind);
  // A body that arrived with status 200 but is no picture is deleted, so that it does not stay in
  // the cache.
  if (!picture) {
    Remove(path);
    return nullptr;
  }
  m_paths.push_back(path);
  _FRECT box;
  TileToLonLat(column, row, zoom, box);
  // Both picture extensions are four characters long, which is what the cut relies on.
  std::u16string world = path.substr(0, path.size() - 4) + WorldExtension(kind);
  // The height in a DIB header is negative for top-down rows, hence the absolute value.
  WriteWorldFile(world, picture->biWidth, std::abs(picture->biHeight), box);
  return picture;
}

int GoogleMapsRequest::GetTiles(int column1, int row1, int column2, int row2, int zoom, int kind,
                                std::vector<Picture>& out) {
  out.clear();
  if (column2 < column1 || row2 < row1) return 0;
  const int64_t columns = int64_t{column2} - column1 + 1, rows = int64_t{row2} - row1 + 1;
  // Each side is checked before the product, which therefore cannot overflow. A refused block
  // returns 0 with out empty.
  if (columns > 65536 || rows > 65536 || columns * rows > 65536) return 0;
  const int64_t count = columns * rows;
  std::vector<TileJob> jobs(static_cast<size_t>(count));
  std::vector<size_t> missing;
  size_t i = 0;
  for (int r = row1; r <= row2; ++r)
    for (int c = column1; c <= column2; ++c, ++i) {
      TileJob& j = jobs[i];
      j.url = BuildTileUrl(c, r, zoom, kind);
      j.path = TilePath(c, r, zoom, kind);
      if ((j.picture = LoadTile(j.path, kind))) {
        j.status = 2;
        continue;
      }
      if (j.url.empty()) continue;
      Remove(j.path);
      missing.push_back(i);
    }
  // A bounded pool: each worker takes the next missing tile.
  std::atomic<size_t> next{0};
  // The atomic counter hands each index to one worker, and jobs and missing keep their size while
  // the threads run, so the jobs need no lock. A file that cannot be created leaves status 0.
  auto work = [&] {
    for (size_t k; (k = next.fetch_add(1)) < missing.size();) {
      TileJob& j = jobs[missing[k]];
      std::unique_ptr<HxFile> file(HxCreateHxFile(j.path.c_str(), 0));
      if (!file) continue;
      if (HttpRead(j.url, file.get(), nullptr)) j.status = 1;
      file->Close();
    }
  };
  std::vector<std::thread> workers;
  for (size_t w = 0; w < std::min<size_t>(kWorkers, missing.size()); ++w) workers.emplace_back(work);
  // The statuses may be read only after all workers have been joined.
  for (std::thread& t : workers) t.join();
  // Pictures are loaded here on the calling thread, in row order, with null kept in place of a
  // failure so that positions in out still match the block.
  for (TileJob& j : jobs) {
    if (j.status == 1) {
      j.picture = LoadTile(j.path, kind);
      if (!j.picture) Remove(j.path);
    } else if (j.status == 0 && !j.url.empty()) {
      Remove(j.path);
    }
    out.push_back(j.picture);
  }
  return static_cast<int>(count);
}

int GoogleMapsRequest::WriteWorldFile(const std::u16string& path, int width, int height, const _FRECT& box) {
  if (width <= 0 || height <= 0) return 0;
  // Degrees per pixel. For column 0 at zoom 1 and 256 pixels, a = 180 / 256 = 0.703125, and the
  // fifth line, the centre of the first pixel, is -179.6484375.
  const double a = (box.x2 - box.x1) / width, e = (box.y2 - box.y1) / height;
  const std::u16string lines[6] = {HxFormatNumber(a, 14),          u"0", u"0", HxFormatNumber(-e, 14),
                                   HxFormatNumber(box.x1 + a / 2, 14), HxFormatNumber(box.y2 - e / 2, 14)};
  std::string text;
  for (const std::u16string& line : lines)
    for (char16_t c : line + u"\r\n") text += static_cast<char>(c);
  return WriteFileWhole(path, text.data(), text.size());
}

// Wraps by one turn at most: 190 becomes -170. The whole part of the result is the column, the
// fraction the place inside the tile.
double GoogleMapsRequest::LonToTileX(double lon, int zoom) {
  if (lon > 180) lon -= 360;
  else if (lon < -180) lon += 360;
  return (lon + 180) / 360 * std::ldexp(1.0, zoom);
}

double GoogleMapsRequest::LatToTileY(double lat, int zoom) {
  if (lat > 90) lat -= 180;
  else if (lat < -90) lat += 180;
  const double s = std::sin(lat * std::numbers::pi / 180);
  // Rows count from the north; the equator lies at half the grid, 1.0 at zoom 1.
  return (1 - std::log((1 + s) / (1 - s)) / (2 * std::numbers::pi)) / 2 * std::ldexp(1.0, zoom);
}

int GoogleMapsRequest::LonLatToTile(double lon, double lat, int zoom, double& x, double& y) {
  x = LonToTileX(lon, zoom);
  y = LatToTileY(lat, zoom);
  return 1;
}

int GoogleMapsRequest::TileToLonLat(int column, int row, int zoom, _FRECT& box) {
  const double n = std::ldexp(1.0, zoom), pi = std::numbers::pi;
  box.x1 = column / n * 360 - 180;
  box.x2 = (column + 1) / n * 360 - 180;
  // Inverse of LatToTileY. The row's own edge is the northern one, y2; the next row's edge gives
  // y1.
  box.y2 = (2 * std::atan(std::exp(pi * (1 - 2 * row / n))) - pi / 2) * 180 / pi;
  box.y1 = (2 * std::atan(std::exp(pi * (1 - 2 * (row + 1) / n))) - pi / 2) * 180 / pi;
  return 1;
}

// Picks the lowest zoom whose column count reaches the target. A span of 0.01 degrees over 1024
// pixels makes 4 tiles and a target of about 108000, so zoom 17 (131072 columns). A zero span
// matches no zoom and keeps 21, which becomes 19 when bit 0 of kind is clear.
int GoogleMapsRequest::ZoomForSpan(double span, int pixels, int kind) {
  const int64_t tiles = (std::llabs(int64_t{pixels}) - 1) / 256 + 1;
  const double target = span == 0 ? 1e300 : std::floor(180 / std::fabs(span) * static_cast<double>(tiles) * 1.5);
  int zoom = 21;
  for (int i = 0; i <= 20; ++i)
    if (std::ldexp(1.0, i) >= target) {
      zoom = i;
      break;
    }
  if (!(kind & 1)) zoom = std::clamp(zoom, 1, 19);
  return zoom;
}
