// GetMap and GetCapabilities of a WMS client: the request, the cache folder
// shared by all clients, the download and the picture.
//
// A picture is downloaded to a new temporary name in the cache folder and
// renamed into place once it has loaded, so two clients asking for one URL
// at the same moment both get it and no reader ever meets half a file.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "coord/EpsgCrs.h"
#include "image/KvtImage.h"
#include "image/PictureBudget.h"
#include "image/RasterHeaderSize.h"
#include <string_view>
#include "util/net/HxRoadFetch.h"
#include "util/HxConf.h"
#include "util/HxFile.h"
#include "util/HxFileTemp.h"
#include "util/HxFormat.h"
#include "util/HxLog.h"
#include "util/HxOpenFile.h"
#include "util/HxOsPath.h"
#include "util/HxWideText.h"
#include "util/net/HxInternetSession.h"
#include "web/cjbk/TileCache.h"
#include "web/wms/KvtWMSclient.h"
#include "web/wms/WmsUrl.h"
#include "util/HxRoad.h"

namespace {

// The length is compared first, so a text shorter than the prefix is false and the comparison sees
// two pieces of equal length.
bool StartsWithNoCase(const std::u16string& text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && HxEqualsNoCase(std::u16string_view(text).substr(0, prefix.size()), prefix);
}

// The error code form of remove does not throw. Its result is dropped because callers have their
// own reason to report, or none, when the file is already gone.
void RemoveFile(const std::u16string& path) {
  std::error_code ec;
  std::filesystem::remove(HxOsPath(path), ec);
}

// The host (and port) of an http or https URL, lower case; empty for anything else.
std::u16string HostOf(const std::u16string& url) {
  size_t start;
  // start is the length of the scheme with its slashes: 7 for http, 8 for https.
  if (StartsWithNoCase(url, u"http://")) start = 7;
  else if (StartsWithNoCase(url, u"https://")) start = 8;
  else return {};
  size_t end = url.find_first_of(u"/?#", start);
  if (end == std::u16string::npos) end = url.size();
  std::u16string host = url.substr(start, end - start);
  const size_t at = host.rfind(u'@');
  if (at != std::u16string::npos) host = host.substr(at + 1);
  HxMakeLowerAscii(host);
  return host;
}

// Control characters become blanks; at most `limit` characters are kept.
std::u16string CleanRemoteText(const std::u16string& text, size_t limit) {
  std::u16string out;
  out.reserve(std::min(text.size(), limit));
  for (char16_t c : text) {
    if (out.size() >= limit) break;
    if (c == 0) break;
    out += (c < 0x20 || c == 0x7F) ? u' ' : c;
  }
  return out;
}

}  // namespace

std::u16string WmsReadableAnswer(const std::string& bytes) {
  // An exception report: its codes and texts ("code: text"), else the
  // answer's words without its markup.
  std::string words;
  // The tag spellings are tried in turn and the first one that yields words ends the search, so
  // one answer is never read under two spellings.
  for (const char* tag : {"<ServiceException", "<ows:Exception", "<Exception"}) {
    for (size_t at = bytes.find(tag); at != std::string::npos; at = bytes.find(tag, at + 1)) {
      const size_t close = bytes.find('>', at);
      if (close == std::string::npos) break;
      const std::string open = bytes.substr(at, close - at);
      // "<ServiceExceptionReport" also begins with "<ServiceException". The enclosing report
      // element is skipped here, otherwise its whole content would be taken for a text.
      if (open.find("Report") != std::string::npos) continue;
      std::string code;
      const size_t c = open.find("code=\"");
      // 6 is the length of code=" and the value runs to the next quote. Without a closing quote,
      // substr stops at the end of the tag.
      if (c != std::string::npos) code = open.substr(c + 6, open.find('"', c + 6) - (c + 6));
      std::string text;
      size_t end = bytes.find("</", close);
      if (end == std::string::npos) end = bytes.size();
      text = bytes.substr(close + 1, end - close - 1);
      // An OWS report keeps its words one element further in.
      const size_t inner = text.find("ExceptionText>");
      // In "<ows:ExceptionText>words</ows:ExceptionText>" the words begin 14 characters after the
      // match, the length of "ExceptionText>". The offset counts from close + 1, because text was
      // cut from bytes there.
      if (inner != std::string::npos) {
        const size_t stop = bytes.find("</", close + 1 + inner + 14);
        text = bytes.substr(close + 1 + inner + 14, (stop == std::string::npos ? bytes.size() : stop) - (close + 1 + inner + 14));
      }
      if (!words.empty()) words += "; ";
      words += code.empty() ? text : code + ": " + text;
    }
    if (!words.empty()) break;
  }
  if (words.empty()) {
    // Markup left out: the text between the tags.
    bool inTag = false;
    // Only the first 16384 bytes are looked at, which bounds the work on a long page.
    for (char ch : bytes.substr(0, 16384)) {
      if (ch == '<') inTag = true;
      else if (ch == '>') {
        inTag = false;
        // A closed tag leaves a blank, so words of neighbouring elements do not run together:
        // "<b>no</b><i>map</i>" gives " no  map ", which the folding below turns into "no map".
        words += ' ';
      } else if (!inTag) words += ch;
    }
  }
  // This first cut leaves four times the final length, since folding blanks can shorten the text a
  // lot. The real limit is applied after the folding.
  std::u16string clean = CleanRemoteText(HxU16FromUtf8(words), KvtWMSclient::kMaxRemoteErrorChars * 4);
  std::u16string out;
  for (char16_t c : clean) {
    // Leading blanks and every blank after another blank are dropped. Line breaks and tabs count
    // too, as CleanRemoteText has already made them blanks.
    if (c == u' ' && (out.empty() || out.back() == u' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == u' ') out.pop_back();
  if (out.size() > KvtWMSclient::kMaxRemoteErrorChars) out.resize(KvtWMSclient::kMaxRemoteErrorChars);
  return out;
}

std::u16string WebUnreadablePicture(const std::string& head, uint64_t total, const std::u16string& path,
                                    int maxSide) {
  auto starts = [&](std::string_view magic) { return head.compare(0, magic.size(), magic) == 0; };
  // The leading bytes decide, not the file's extension, which comes from the format that was asked
  // for and says nothing about what was answered.
  const bool picture = starts("\x89PNG\r\n\x1a\n") || starts("\xFF\xD8\xFF") || starts("GIF8") || starts("BM") ||
                       starts("II*") || starts("MM\0*");
  if (!picture) {
    const std::u16string words = WmsReadableAnswer(head);
    return u"the answer is not a picture" + (words.empty() ? std::u16string() : u": " + words);
  }
  // The texts from here on begin with "the answer is a picture". FetchMap compares exactly these
  // words to keep picture bytes out of the last error, so a change of wording has to be made in
  // both places.
  int w = 0, h = 0;
  if (RasterFileHeaderSize(path.c_str(), &w, &h)) {
    // A maxSide of 0 means that no limit is known. A side equal to maxSide is still within it.
    if (maxSide > 0 && (w > maxSide || h > maxSide))
      return HxFormat(u"the answer is a picture of %d x %d pixels, larger than %d a side", w, h, maxSide);
    return HxFormat(u"the answer is a picture of %d x %d pixels that is damaged or cut short (%I64u bytes)", w, h,
                    static_cast<unsigned long long>(total));
  }
  return HxFormat(u"the answer is a picture that is damaged or cut short (%I64u bytes)",
                  static_cast<unsigned long long>(total));
}

// ---- cache --------------------------------------------------------------------------------------

std::u16string WmsCacheFolder() {
  const std::u16string fallback = PrivateTempFolder(u"KvtWms");
  std::u16string folder = HxConfGetString(u"Wms", u"CacheFolder", u"");
  if (folder.empty()) return fallback;
  // File names are appended to the folder directly, so the slash at its end must be there.
  if (folder.back() != u'/') folder += u'/';
  std::error_code ec;
  std::filesystem::create_directories(HxOsPath(folder), ec);
  // The result of creating the folder is not looked at: this test decides, and a configured folder
  // that cannot be written gives way to the private one.
  return IsFolderWritable(folder) ? folder : fallback;
}

// The name depends on the URL alone, so the same box, size, layers and format find the same file
// again, from whichever client they are asked.
std::u16string WmsCacheFileName(const std::u16string& url, const std::u16string& extension) {
  return WmsCacheFolder() + TileCacheName(url) + extension;
}

int WmsSweepCacheOnStart() {
  // One sweep a minute at most, however many clients start.
  static std::atomic<int64_t> last{0};
  const auto now = std::chrono::system_clock::now();
  // Whole clock minutes are compared, not spans of 60 seconds: starts at 10:00:05 and 10:00:50
  // give one sweep, while starts at 10:00:59 and 10:01:00 give two.
  const int64_t minute = std::chrono::duration_cast<std::chrono::minutes>(now.time_since_epoch()).count();
  int64_t before = last.load();
  // When several threads see the same old minute, the exchange succeeds for one of them. The
  // others return 0 without sweeping.
  if (before == minute || !last.compare_exchange_strong(before, minute)) return 0;
  return WmsSweepCache(HxConfGetInt(u"Wms", u"CacheDays", 7));
}

int WmsSweepCache(int days) {
  if (days <= 0) return 0;
  const std::filesystem::path folder(HxOsPath(WmsCacheFolder()));
  // The file clock is used because last_write_time is measured on it. With 7 days the limit lies
  // 168 hours back. Reading a cached picture does not renew its time, so its age counts from the
  // download.
  const auto limit = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24) * days;
  int removed = 0;
  std::error_code ec;
  // A folder that cannot be opened gives an empty walk and the result 0. Subfolders are not
  // entered.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::error_code e2;
    if (!entry.is_regular_file(e2)) continue;
    const auto written = entry.last_write_time(e2);
    // A failed last_write_time returns the smallest time there is, which would look older than any
    // limit, so the error is tested before the comparison. A file that another process removed
    // first is not counted.
    if (!e2 && written < limit && std::filesystem::remove(entry.path(), e2)) ++removed;
  }
  return removed;
}

// ---- HTTP ---------------------------------------------------------------------------------------

int KvtWMSclient::HttpGet(const std::u16string& url, CFile* target, std::u16string& error, int) {
  // The error is emptied at the start, so a missing target returns 0 with no text.
  error.clear();
  if (!target) return 0;
  const bool https = StartsWithNoCase(url, u"https://");
  if (!https && !StartsWithNoCase(url, u"http://")) {
    error = u"only http and https addresses are asked";
    return 0;
  }
  HxFetchRequest request;
  request.url = HxUtf8FromU16(url);
  request.sessionProxy = true;
  // The proxy is taken from the process-wide name, not from this client's Proxy field.
  request.proxy = HxUtf8FromU16(GetWmsProxy());
  if (!User.empty() || !Pass.empty()) {
    const std::u16string host = HostOf(url);
    // A request that may not carry the login still goes out, just without it. The comparison
    // includes the port, as HostOf keeps it.
    if (host.empty() || host != HostOf(BaseUrl)) {
      HxLogPrint(u"KvtWMSclient: the login is not sent to a host other than the base URL's");
    } else if (!https && HxConfGetInt(u"Wms", u"AllowPlainAuth", 0) != 1) {
      HxLogPrint(u"KvtWMSclient: the login is not sent over plain http (Wms AllowPlainAuth)");
    } else {
      request.user = HxUtf8FromU16(User);
      request.password = HxUtf8FromU16(Pass);
    }
  }
  InetResponse response;
  bool written = true;
  // The start of an answer other than 200: the server's own words on why.
  std::string refused;
  const bool complete = HxRoadFetch(request, response, [&](const char* data, size_t size) {
    // The body of an answer other than 200 never reaches the target file. It is gathered for the
    // error text, and returning true lets the transfer go on.
    if (response.status != 200) {
      // The length is tested before the append, so the text can pass 4096: with 4095 bytes held,
      // one more piece can bring it to 8191.
      if (refused.size() < kMaxRemoteErrorChars * 4) refused.append(data, std::min(size, kMaxRemoteErrorChars * 4));
      return true;
    }
    try {
      target->Write(data, static_cast<unsigned>(size));
    } catch (const CFileException&) {
      written = false;
      return false;
    }
    return true;
  });
  // This is tested before the connection's state, so that a full disk is reported as such and not
  // as a broken transfer.
  if (!written) {
    error = u"the answer could not be written";
    return 0;
  }
  if (!complete || response.error != InetError::none) {
    error = HxU16FromUtf8(response.errorText.substr(0, 4096));
    // Without a text from the connection its number is shown, so the reason is never empty here.
    if (error.empty()) error = HxFormat(u"internet error %d", response.code);
    if (response.error == InetError::timeout) error = u"the server gave no answer in time (" + error + u")";
    return 0;
  }
  // A server may send its exception report with status 200. That counts as success here, and
  // FetchMap notices it when the file does not load as a picture.
  if (response.status == 200) return 1;
  error = HxFormat(u"the server answered HTTP %d", static_cast<int>(response.status));
  const std::u16string words = WmsReadableAnswer(refused);
  if (!words.empty()) error += u": " + words;
  return 0;
}

// Downloads the URL into the file; on failure the file is removed and the reason given.
int KvtWMSclient::Download(const std::u16string& url, const std::u16string& path, std::u16string& error) {
  error.clear();
  int ok = 0;
  {
    // The inner block ends the file's life before RemoveFile below, since Windows may refuse to
    // remove a file that is still open.
    std::unique_ptr<CFile> file(HxOpenWriteFile(path.c_str()));
    if (!file) error = u"the cache file could not be written";
    if (file) {
      ok = HttpGet(url, file.get(), error, 0);
      try {
        // Closing can still write buffered data, so a close that throws turns a finished download
        // into a failure.
        file->Close();
      } catch (const CFileException&) {
        ok = 0;
      }
    }
  }
  if (ok) return 1;
  RemoveFile(path);
  return 0;
}

// ---- maps ----------------------------------------------------------------------------------------

WmsMapRequest KvtWMSclient::MakeRequest(const std::u16string& baseUrl, const std::u16string& version,
                                        const std::u16string& srs, const _FRECT& rect, int width, int height,
                                        const std::vector<std::u16string>& layers, const std::u16string& styles,
                                        const std::u16string& format) {
  WmsMapRequest q;
  q.baseUrl = baseUrl;
  q.version = version;
  q.srs = srs;
  q.rect = rect;
  q.width = width;
  q.height = height;
  q.layers = layers;
  q.styles = styles;
  q.format = format;
  // Any value but 0 counts as 1. The setting shapes the URL, and through it the cache file's name.
  q.axisSwap = HxConfGetInt(u"Wms", u"AxisSwap", 1) != 0 ? 1 : 0;
  q.codePage = WmsUrlCodePage();
  return q;
}

// Built by the same MakeRequest call as a real request, with empty styles, so the address shown
// and the address asked cannot drift apart.
std::u16string KvtWMSclient::MakeMapUrl(const _FRECT& rect, int width, int height) const {
  return MakeGetMapUrl(MakeRequest(BaseUrl, Version, SRS, rect, width, height, m_aLayerNames, u"", Format));
}

std::unique_ptr<KvtImage> KvtWMSclient::GetMap(const _FRECT& rect, int width, int height) {
  return RequestMap(BaseUrl, Version, SRS, rect, width, height, m_aLayerNames, u"", Format);
}

// Calls FetchMap directly and not through RequestMap, which writes the last-error fields without a
// lock. On success reason becomes empty.
std::unique_ptr<KvtImage> KvtWMSclient::GetMap(const _FRECT& rect, int width, int height, std::u16string& reason) {
  WmsFailure failure;
  auto image = FetchMap(BaseUrl, Version, SRS, rect, width, height, m_aLayerNames, u"", Format, failure, &m_aTempFiles);
  reason = failure.readable;
  return image;
}

// Each job holds a reference to its own element of asks and writes nothing else there. The vector
// must therefore not grow, shrink or move while the jobs run. The list of downloaded files is the
// one member they share.
void KvtWMSclient::GetMaps(std::vector<MapAsk>& asks) {
  std::vector<HxFetchJob> jobs;
  jobs.reserve(asks.size());
  for (MapAsk& ask : asks)
    jobs.push_back({HxUtf8FromU16(BaseUrl), [this, &ask] {
                      WmsFailure failure;
                      ask.image = FetchMap(BaseUrl, Version, SRS, ask.rect, ask.width, ask.height, m_aLayerNames, u"",
                                           Format, failure, &m_aTempFiles);
                      ask.reason = failure.readable;
                    }});
  HxRoadFetchAll(jobs, HxFetchBatchDeadline(asks.size()));
}

std::unique_ptr<KvtImage> KvtWMSclient::LoadMapImage(const std::u16string& path, const _FRECT& rect,
                                                     const std::u16string& srs, int width, int height,
                                                     std::u16string* refused) {
  std::error_code ec;
  // The ordinary cache miss: null, with *refused left as it was.
  if (!std::filesystem::is_regular_file(HxOsPath(path), ec)) return nullptr;
  // A picture of another size than the one asked is refused from its header
  // (a small file may say it is huge); a file with no picture header is
  // left to the loader (it is usually the server's report).
  int w = 0, h = 0;
  // With 256 x 256 asked, a file whose header says 60000 x 60000 is turned away here, before
  // memory for its pixels is taken.
  if (RasterFileHeaderSize(path.c_str(), &w, &h) && (w != width || h != height)) {
    if (refused)
      *refused = HxFormat(u"the server answered a picture of %d x %d where %d x %d was asked", w, h, width, height);
    return nullptr;
  }
  auto image = std::make_unique<KvtImage>();
  if (!image->LoadFile(path)) {
    // This text may be empty. FetchMap goes by that: with a reason the file is a picture that was
    // turned down, without one its bytes are examined as a possible report.
    if (refused) *refused = RasterDecodeRefusal();
    return nullptr;
  }
  _COORDINFO& info = image->InfoForEdit();
  // Corners 0 and 2 lie opposite each other and take the two ends of rect. Both sets of corners
  // receive the same numbers, in the units of srs.
  info.RectQP[0].x = info.DegQP[0].x = rect.x1;
  info.RectQP[0].y = info.DegQP[0].y = rect.y1;
  info.RectQP[2].x = info.DegQP[2].x = rect.x2;
  info.RectQP[2].y = info.DegQP[2].y = rect.y2;
  EpsgCrs crs(srs.c_str());
  crs.ApplyTo(info);
  image->Update();
  // The image forgets its file: after a download that is the temporary name, which no longer
  // exists once FetchMap has renamed or removed it.
  image->SetPathName(u"");
  return image;
}

std::unique_ptr<KvtImage> KvtWMSclient::RequestMap(const std::u16string& baseUrl, const std::u16string& version,
                                                   const std::u16string& srs, const _FRECT& rect, int width,
                                                   int height, const std::vector<std::u16string>& layers,
                                                   const std::u16string& styles, const std::u16string& format) {
  WmsFailure failure;
  auto image = FetchMap(baseUrl, version, srs, rect, width, height, layers, styles, format, failure, &m_aTempFiles);
  // A success leaves an earlier last error in place, and so does a failure that did not set
  // failure.set.
  if (!image && failure.set) {
    m_strLastError = failure.text;
    m_bLastErrorRemote = failure.remote;
  }
  return image;
}

std::unique_ptr<KvtImage> KvtWMSclient::FetchMap(const std::u16string& baseUrl, const std::u16string& version,
                                                 const std::u16string& srs, const _FRECT& rect, int width, int height,
                                                 const std::vector<std::u16string>& layers,
                                                 const std::u16string& styles, const std::u16string& format,
                                                 WmsFailure& failure, std::vector<std::u16string>* downloaded) {
  // Returns nullptr so that a caller can record the failure and leave in one statement. text is
  // meant for m_strLastError, readable for the callers that take a reason.
  auto fail = [&](const std::u16string& text, int remote, const std::u16string& readable) {
    failure.set = true;
    failure.text = text;
    failure.remote = remote;
    failure.readable = readable;
    return nullptr;
  };
  if (baseUrl.empty()) {
    // failure.set stays false, so RequestMap does not touch the last error. The reason reaches the
    // callers that read readable.
    failure.readable = u"the client has no server address";
    return nullptr;
  }
  const std::u16string url =
      MakeGetMapUrl(MakeRequest(baseUrl, version, srs, rect, width, height, layers, styles, format));
  const std::u16string extension = WmsCacheExtension(format);
  const std::u16string path = WmsCacheFileName(url, extension);
  // A hit needs no connection and is not added to the list of downloaded files. A cached file that
  // does not load, or has another size, is treated as a miss and downloaded again.
  if (auto cached = LoadMapImage(path, rect, srs, width, height)) return cached;

  // The temporary file lies in the cache folder itself, so the later rename stays on one volume,
  // and a leftover from a broken run is reached by the sweep.
  const std::u16string temp = HxMakeTempFile(u".get-", extension, WmsCacheFolder());
  if (temp.empty()) return fail(u"the cache file could not be created", 0, u"the cache file could not be created");
  std::u16string error;
  // HttpGet reads the client's login and proxy only.
  if (!Download(url, temp, error)) return fail(error, 0, error);
  std::u16string refused;
  auto image = LoadMapImage(temp, rect, srs, width, height, &refused);
  if (!image && !refused.empty()) {
    RemoveFile(temp);
    return fail(refused, 1, refused);
  }
  if (!image) {
    // Not a picture: usually the server's exception report.
    std::string head(8190, '\0');
    // The start of the file is enough to tell a report from a picture. If it cannot be opened, got
    // stays 0 and head becomes empty.
    size_t got = 0;
    if (std::unique_ptr<CFile> file{HxOpenReadFile(temp.c_str())}) got = file->Read(head.data(), 8190);
    head.resize(got);
    std::error_code sizeError;
    const uint64_t total = std::filesystem::file_size(HxOsPath(temp), sizeError);
    std::u16string readable = WmsReadableAnswer(head);
    if (head.find("ServiceException") == std::string::npos && head.find("ExceptionReport") == std::string::npos)
      readable = WebUnreadablePicture(head, sizeError ? head.size() : total, temp);
    RemoveFile(temp);
    // A picture's bytes are never text to show.
    const bool picture = StartsWithNoCase(readable, u"the answer is a picture");
    // The last error keeps the server's raw text, markup included, cut to its limit. The flag 1
    // marks it as the server's, to be escaped where it is shown.
    return fail(picture ? readable : CleanRemoteText(HxU16FromUtf8(head), kMaxRemoteErrorChars), 1, readable);
  }
  // Renamed beneath the folders held without following a link.
  if (HxRoadRenameName(HxOsPath(temp), HxOsPath(path)) != 0) {
    // The picture is already in memory, so a failed rename costs only the cache entry and the call
    // still succeeds.
    RemoveFile(temp);
  } else if (downloaded) {
    std::lock_guard<std::mutex> lock(m_tempLock);
    // One path can be downloaded more than once, for example after a sweep removed it, but it is
    // listed once.
    if (std::find(downloaded->begin(), downloaded->end(), path) == downloaded->end()) downloaded->push_back(path);
  }
  return image;
}

// ---- capabilities --------------------------------------------------------------------------------

int KvtWMSclient::GetCapabilities(std::vector<WmsLayerInfo>& layers, _FRECT& box) {
  // Writes the last error, m_aServerSrs and Title without a lock, unlike the GetMap that returns a
  // reason. m_tempLock covers the list of downloaded files alone.
  const std::u16string url = MakeCapabilitiesUrl(BaseUrl, Version, m_bWmts);
  if (url.empty()) return 0;
  // A new temporary file outside the cache naming, so each call asks the server afresh.
  const std::u16string temp = HxMakeTempFile(u"KVT", u".xml");
  if (temp.empty()) return 0;
  std::u16string error;
  if (!Download(url, temp, error)) {
    m_strLastError = error;
    m_bLastErrorRemote = 0;
    return 0;
  }
  const int result = ParseCapabilities(this, temp, layers, m_aServerSrs, Title, box);
  // The document is removed whether or not it parsed; what was read from it lives in the results.
  RemoveFile(temp);
  return result;
}
