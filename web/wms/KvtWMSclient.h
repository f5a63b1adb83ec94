// KvtWMSclient: one OGC WMS layer of a project: the server's address, the
// protocol version, the coordinate system and image format to ask for, the
// layers to request, display options read by the map drawing and optional
// login data. GetMap builds the request, keeps the downloaded picture in the
// cache folder shared by all clients and gives it back as a georeferenced
// image (WmsFetch.cpp); GetCapabilities reads what the server offers
// (WMSReader).
//
// Settings, section "Wms": AxisSwap (1: a 1.3.0 request sends the box
// latitude first for EPSG:4326, 4612 and 6668), AllowPlainAuth (1: the login
// goes over plain http too), CacheDays (7: older cache files are removed when
// a client starts), CacheFolder (empty: the private "KvtWms" folder under
// the temporary folder), UrlCodePage (65001 or 932) and PassKey (the key word of
// the stored password's scrambling: obfuscation, not secrecy).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"
#include "style/ScaleDispControl.h"
#include "util/HxRecords.h"
#include "web/wms/WmsTypes.h"
#include "web/wms/WmsUrl.h"

class CFile;
class COXParserObject;
class KvtImage;

class KvtWMSclient {
public:
  // Longest last-error text kept from a server's answer.
  static constexpr size_t kMaxRemoteErrorChars = 1024;

  KvtWMSclient();
  virtual ~KvtWMSclient();
  KvtWMSclient(const KvtWMSclient&) = delete;
  KvtWMSclient& operator=(const KvtWMSclient&) = delete;

  // ---- stored form: one XML document ---------------------------------------------------
  // Reads byteCount bytes from the stream's position; 1 when they parsed.
  int Read(CFile* file, uint64_t byteCount);
  int Write(CFile* file) const;
  int ReadElement(const COXParserObject* element);
  int ReadFile(const std::u16string& path);
  int WriteFile(const std::u16string& path) const;
  std::unique_ptr<KvtWMSclient> Clone() const;

  // ---- maps --------------------------------------------------------------------------------
  const std::u16string& GetSrs() const { return SRS; }
  // The picture of rect (in the coordinates of SRS) at width x height pixels,
  // or null with the reason in m_strLastError.
  std::unique_ptr<KvtImage> GetMap(const _FRECT& rect, int width, int height);
  // The same for one request of a paint: the reason of a failure goes to
  // `reason` as readable text (an exception report's codes and texts, the
  // HTTP status, the connection's error) and no member is written but the
  // list of downloaded files, under its lock; paints of one project may ask at once.
  std::unique_ptr<KvtImage> GetMap(const _FRECT& rect, int width, int height, std::u16string& reason);
  // The pictures of one view asked side by side (at most four at once) under
  // one deadline (HxFetchBatchDeadline): each ask gets its picture or the
  // reason it has none, as GetMap's.
  struct MapAsk {
    _FRECT rect;
    int width = 0, height = 0;
    std::unique_ptr<KvtImage> image;
    std::u16string reason;
  };
  void GetMaps(std::vector<MapAsk>& asks);
  std::unique_ptr<KvtImage> RequestMap(const std::u16string& baseUrl, const std::u16string& version,
                                       const std::u16string& srs, const _FRECT& rect, int width, int height,
                                       const std::vector<std::u16string>& layers, const std::u16string& styles,
                                       const std::u16string& format);
  // The GetMap address GetMap would ask for.
  std::u16string MakeMapUrl(const _FRECT& rect, int width, int height) const;
  // The map picture of a file, placed on the rect; null when it is no
  // picture, or when its header gives another size than width x height (it
  // is then not decoded) or its decode finds no room in the picture budget,
  // with the reason in *refused.
  static std::unique_ptr<KvtImage> LoadMapImage(const std::u16string& path, const _FRECT& rect,
                                                const std::u16string& srs, int width, int height,
                                                std::u16string* refused = nullptr);

  // ---- capabilities ------------------------------------------------------------------------
  // 1 when the capabilities were fetched and hold at least one named layer.
  int GetCapabilities(std::vector<WmsLayerInfo>& layers, _FRECT& box);
  static int ParseCapabilities(KvtWMSclient* client, const std::u16string& path, std::vector<WmsLayerInfo>& layers,
                               std::vector<std::u16string>& srsList, std::u16string& title, _FRECT& box);
  // The same over a document in memory (the fuzz harness and tests).
  static int ParseCapabilitiesBytes(KvtWMSclient* client, const void* bytes, size_t count,
                                    std::vector<WmsLayerInfo>& layers, std::vector<std::u16string>& srsList,
                                    std::u16string& title, _FRECT& box);

  // ---- HTTP ----------------------------------------------------------------------------------
  // GET into target: 1 when the server answered 200 and the whole body was
  // written. The login goes only to the host of BaseUrl, and only over https
  // unless "Wms" "AllowPlainAuth" is 1; a redirect to another host never gets it.
  int HttpGet(const std::u16string& url, CFile* target, std::u16string& error, int flags);

  // ---- fields, in their stored order ------------------------------------------------------------
  std::u16string Version = u"1.1.1";
  std::u16string BaseUrl;
  std::u16string SRS = u"EPSG:4326";
  std::u16string Format = u"image/png";
  std::u16string Title;
  std::vector<std::u16string> m_aLayerNames;
  std::vector<std::u16string> m_aServerSrs;
  std::vector<std::u16string> m_aServerFormats;
  int32_t display = 1;
  int32_t Aspect = 0;
  ScaleDispControl m_scaleCtrl{};
  int32_t alpha = 0;
  uint8_t alphalevel = 255;
  int32_t Tp = 0;
  COLORREF TpCol = 0xFFFFFF;
  std::u16string m_strLastError;
  // 1 when m_strLastError holds text of the server's answer (to be escaped where shown).
  int32_t m_bLastErrorRemote = 0;
  std::u16string User;
  std::u16string Pass;
  std::u16string Proxy;
  int32_t m_bWmts = 0;
  std::vector<std::u16string> m_aTempFiles;

private:
  struct WmsFailure {
    bool set = false;
    std::u16string text;      // as m_strLastError keeps it
    int remote = 0;
    std::u16string readable;  // as a page is told
  };
  std::unique_ptr<KvtImage> FetchMap(const std::u16string& baseUrl, const std::u16string& version,
                                     const std::u16string& srs, const _FRECT& rect, int width, int height,
                                     const std::vector<std::u16string>& layers, const std::u16string& styles,
                                     const std::u16string& format, WmsFailure& failure,
                                     std::vector<std::u16string>* downloaded);
  static WmsMapRequest MakeRequest(const std::u16string& baseUrl, const std::u16string& version,
                                   const std::u16string& srs, const _FRECT& rect, int width, int height,
                                   const std::vector<std::u16string>& layers, const std::u16string& styles,
                                   const std::u16string& format);
  int Download(const std::u16string& url, const std::u16string& path, std::u16string& error);
  std::mutex m_tempLock;  // m_aTempFiles, written by paints
};

// The readable words of a server's answer: an exception report's codes and
// texts ("LayerNotDefined: ..."), else its text without markup; control
// characters blanked, blank runs folded, at most kMaxRemoteErrorChars.
std::u16string WmsReadableAnswer(const std::string& bytes);
// Why an answer that should have been a picture could not be read, in words
// ("the answer is not a picture: <its words>"); an answer that starts as a
// picture is told by its size, never by its bytes. `head` is its
// start, `total` its length, `path` the file that holds it.
std::u16string WebUnreadablePicture(const std::string& head, uint64_t total, const std::u16string& path,
                                    int maxSide = 0);

// The process-wide proxy name ("Proxy" "Name", at most 255 characters), set by every constructor.
std::u16string GetWmsProxy();
// "Wms" "PassKey".
std::u16string WmsPassKey();
// The cache folder ("Wms" "CacheFolder", else "KvtWms" private to this user
// under the temporary folder; ends in "/").
std::u16string WmsCacheFolder();
// Folder, the SHA-1 of the URL's UTF-16LE bytes in 40 hex digits, and the extension.
std::u16string WmsCacheFileName(const std::u16string& url, const std::u16string& extension);
// Removes the cache files older than `days` (0 or less: none); returns how many.
int WmsSweepCache(int days);
// WmsSweepCache with "Wms" "CacheDays" (default 7), at most once a minute:
// what every client constructor does.
int WmsSweepCacheOnStart();
