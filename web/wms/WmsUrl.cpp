#include "web/wms/WmsUrl.h"

#include <cstdlib>

#include "util/HxConf.h"
#include "util/HxEncoding.h"
#include "util/HxFormat.h"
#include "util/HxNumber.h"
#include "util/HxWideText.h"
#include "util/HxXmlValues.h"

namespace {

std::u16string Upper(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return s;
}

bool IsLeadByte932(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

bool Plain(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '*' || c == '-' ||
         c == '.' || c == '_';
}

void Escape(std::string& out, unsigned char c) {
  static const char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

std::u16string Number(double v) { return HxFormatNumber(v, 8); }

}  // namespace

std::u16string WmsWithQuery(const std::u16string& base) {
  if (!base.empty() && (base.back() == u'?' || base.back() == u'&')) return base;
  return base + (base.find(u'?', 1) == std::u16string::npos ? u"?" : u"&");
}

int WmsIsLatFirstCrs(const std::u16string& crs) {
  std::u16string code = Upper(crs);
  static constexpr std::u16string_view kUrn = u"URN:OGC:DEF:CRS:EPSG:";
  if (code.compare(0, kUrn.size(), kUrn) == 0) {
    code = code.substr(kUrn.size());
    // The version between the two colons may be empty or a number.
    const size_t colon = code.find(u':');
    if (colon == std::u16string::npos) return 0;
    code = code.substr(colon + 1);
  } else if (code.compare(0, 5, u"EPSG:") == 0) {
    code = code.substr(5);
  } else {
    return 0;
  }
  return code == u"4326" || code == u"4612" || code == u"6668" ? 1 : 0;
}

int WmsUrlCodePage() { return HxConfGetInt(u"Wms", u"UrlCodePage", 65001) == 932 ? 932 : 65001; }

std::string UrlEscapeBytes(const std::string& bytes, int codePage) {
  std::string out;
  out.reserve(bytes.size() * 3);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (Plain(c)) {
      out += static_cast<char>(c);
    } else if (codePage == 932 && IsLeadByte932(c) && i + 1 < bytes.size()) {
      Escape(out, c);
      Escape(out, static_cast<unsigned char>(bytes[++i]));
    } else {
      Escape(out, c);
    }
  }
  return out;
}

std::u16string UrlEscape(const std::u16string& text, int codePage) {
  if (text.empty()) return {};
  const std::string narrow = HxToString(std::u16string_view(text), static_cast<uint32_t>(codePage));
  const std::string escaped = UrlEscapeBytes(narrow, codePage);
  return std::u16string(escaped.begin(), escaped.end());  // ASCII only
}

std::u16string UrlEscape(const std::u16string& text) { return UrlEscape(text, WmsUrlCodePage()); }

std::u16string MakeGetMapUrl(const WmsMapRequest& q) {
  if (q.baseUrl.empty()) return {};
  std::u16string url = WmsWithQuery(q.baseUrl);
  url += u"VERSION=" + UrlEscape(q.version, q.codePage) + u"&REQUEST=GetMap";
  const _FRECT& r = q.rect;
  const double version = HxXmlToDouble(q.version);
  if (version >= 1.3 - 1e-9) {
    url += u"&CRS=" + UrlEscape(q.srs, q.codePage);
    const bool swap = q.axisSwap && WmsIsLatFirstCrs(q.srs);
    if (swap)
      url += u"&BBOX=" + Number(r.y1) + u"," + Number(r.x1) + u"," + Number(r.y2) + u"," + Number(r.x2);
    else
      url += u"&BBOX=" + Number(r.x1) + u"," + Number(r.y1) + u"," + Number(r.x2) + u"," + Number(r.y2);
  } else {
    url += u"&SRS=" + UrlEscape(q.srs, q.codePage);
    url += u"&BBOX=" + Number(r.x1) + u"," + Number(r.y1) + u"," + Number(r.x2) + u"," + Number(r.y2);
  }
  url += HxFormat(u"&WIDTH=%d&HEIGHT=%d", q.width, q.height);
  url += u"&LAYERS=";
  for (size_t i = 0; i < q.layers.size(); ++i) {
    if (i) url += u",";
    url += UrlEscape(q.layers[i], q.codePage);
  }
  url += u"&STYLES=" + UrlEscape(q.styles, q.codePage);
  url += u"&FORMAT=" + UrlEscape(q.format, q.codePage);
  return url;
}

std::u16string MakeCapabilitiesUrl(const std::u16string& baseUrl, const std::u16string& version, int wmts) {
  if (baseUrl.empty()) return {};
  return WmsWithQuery(baseUrl) + u"VERSION=" + UrlEscape(version) + u"&REQUEST=GetCapabilities" +
         (wmts ? u"&SERVICE=WMTS" : u"&SERVICE=WMS");
}

std::u16string WmsCacheExtension(const std::u16string& format) {
  const std::u16string f = Upper(format);
  if (f.find(u"JPEG") != std::u16string::npos || f.find(u"JPG") != std::u16string::npos) return u".jpg";
  if (f.find(u"GIF") != std::u16string::npos) return u".gif";
  if (f.find(u"TIF") != std::u16string::npos) return u".tif";
  return u".png";
}
