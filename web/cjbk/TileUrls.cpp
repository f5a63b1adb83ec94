// Web Mercator zoom tiles: the tile arithmetic, the zoom for a view, and the
// two address layouts of the tile service (legacy keyed folders and z/x/y).
#include <cmath>
#include <numbers>

#include "util/HxConf.h"
#include "util/HxFormat.h"
#include "util/HxRecords.h"
#include "web/cjbk/KvtCJBK.h"

namespace {

// At this latitude the Mercator map becomes a square, so rows run from 0 to 2^zoom. Without the
// limit the logarithm in LatToTileY would grow without bound towards the poles.
constexpr double kMaxMercatorLat = 85.05112877980658;
constexpr double kPiValue = std::numbers::pi;

double Pow2(int zoom) { return std::ldexp(1.0, zoom); }

// The upper limit is n and not n - 1, because rows are also used as edges: n is the lower edge of
// the last row.
double ClampRow(double row, int zoom) {
  const double n = Pow2(zoom);
  return row < 0 ? 0 : row > n ? n : row;
}

}  // namespace

// The result is a fraction and is neither wrapped nor clamped: longitude 135 at zoom 10 gives 315
// / 360 x 1024 = 896, and 180 gives 1024, one past the last column.
double LonToTileX(double lon, int zoom) { return (lon + 180.0) / 360.0 * Pow2(zoom); }

// Rows grow from north to south: the equator lies at half of 2^zoom and the northern limit at row
// 0.
double LatToTileY(double lat, int zoom) {
  if (lat > kMaxMercatorLat) lat = kMaxMercatorLat;
  if (lat < -kMaxMercatorLat) lat = -kMaxMercatorLat;
  const double s = std::sin(lat * kPiValue / 180.0);
  return (1.0 - std::log((1.0 + s) / (1.0 - s)) / (2.0 * kPiValue)) / 2.0 * Pow2(zoom);
}

// The inverse of LatToTileY for rows within the map; a whole row number gives the northern edge of
// that tile.
double TileYToLat(double row, int zoom) {
  return (2.0 * std::atan(std::exp(kPiValue * (1.0 - 2.0 * row / Pow2(zoom)))) - kPiValue / 2.0) * 180.0 / kPiValue;
}

// Column and row keep their fractions, so the caller can find the place within the tile. For a
// zoom outside 0 to 26 they are left as they were.
int LonLatToTile(double lon, double lat, int zoom, double& column, double& row) {
  if (zoom < 0 || zoom > 26) return 0;
  column = LonToTileX(lon, zoom);
  row = LatToTileY(lat, zoom);
  return 1;
}

int TileToLonLatBox(int column, int row, int zoom, _FRECT& box) {
  if (zoom < 0 || zoom > 26) return 0;
  const double n = Pow2(zoom);
  box.x1 = column / n * 360.0 - 180.0;
  box.x2 = (column + 1) / n * 360.0 - 180.0;
  // Row numbers grow southwards, so the tile's own row gives the northern edge y2 and the next row
  // the southern edge y1. Tile 1, 0 at zoom 1 spans longitudes 0 to 180 and latitudes 0 to about
  // 85.05.
  box.y2 = TileYToLat(ClampRow(row, zoom), zoom);
  box.y1 = TileYToLat(ClampRow(row + 1.0, zoom), zoom);
  return 1;
}

// Appends the latitudes at the middle of n equal strips of the tile, southernmost first; what out
// already holds stays.
int TileRowLatitudes(int row, int zoom, int n, std::vector<double>& out) {
  if (zoom < 0 || zoom > 26 || n <= 0) return 0;
  const double r0 = ClampRow(row, zoom);
  const double r1 = ClampRow(row + 1.0, zoom);
  for (int i = n - 1; i >= 0; --i) {
    const double t = (i + 0.5) / n;
    // The interpolation runs over rows and not over latitudes, because equal steps on a Mercator
    // tile are unequal steps in latitude. With n = 2, t is 0.75 and then 0.25.
    out.push_back(TileYToLat((1 - t) * r0 + t * r1, zoom));
  }
  return n;
}

// Estimates how many tiles half the globe would need at this scale, with a factor 1.5, and takes
// the first power of two that reaches it. 512 pixels over 0.5 degrees give about 1080, so zoom 11
// (2048).
int ChooseZoomLevel(double degrees, int pixels, int flags) {
  const double b = std::abs(pixels) / 256.0;
  const double x = 180.0 / std::abs(degrees) * b * 1.5 + 0.5;
  // Written as a negated comparison so that NaN, from zero pixels over zero degrees, is refused
  // along with infinity and values above 2^22.
  if (!(x <= 4194304.0)) return -1;
  const int c = HxRound(x);
  int z = 20;
  for (int i = 0; i < 20; ++i)
    if (Pow2(i) >= c) {
      z = i;
      break;
    }
  // Without bit 0 of flags the zoom is at least 5. With bit 0 alone it is at least 3, and with
  // bits 0 and 1 there is no lower limit.
  if (!(flags & 1)) {
    if (z < 5) z = 5;
  } else if (!(flags & 2)) {
    if (z < 3) z = 3;
  }
  // Everything above 17 becomes 18, including the 20 that stands when no smaller power was enough.
  if (z > 17) z = 18;
  return z;
}

// Kinds 2 and 3 have a setting each and any other kind takes the last one. The default bases end
// in "/", and the tile paths built below start without one.
std::u16string GetTileBaseUrl(int kind) {
  if (kind == 2) return HxConfGetString(u"CJBK", u"UrlBase42", u"https://cyberjapandata2.gsi.go.jp/sqras/all/");
  if (kind == 3) return HxConfGetString(u"CJBK", u"UrlBase43", u"https://cyberjapandata.gsi.go.jp/xyz/");
  return HxConfGetString(u"CJBK", u"UrlBase4", u"https://cyberjapandata.gsi.go.jp/sqras/all/");
}

// A separate table from GetSeriesTitle: codes 7 and 10, for example, have other wording here. A
// code that is not listed gives an empty title.
std::u16string GetWebSeriesTitle(int code) {
  switch (code) {
    case 2: return u"地球地図";
    case 3: return u"基盤地図情報";
    case 4: return u"電子国土基本図（地図情報）";
    case 5: return u"小縮尺地図（200000）";
    case 6: return u"小縮尺地図（1000000）";
    case 7: return u"小縮尺地図（500万分1日本とその周辺）";
    case 8: return u"電子国土基本図（オルソ画像）";
    case 9: return u"東日本大震災被災地オルソ画像（2011年3～4月撮影）";
    case 10: return u"東日本大震災被災地復興オルソ画像（2011年5～2012年4月撮影）";
    case 11: return u"国土画像情報（第1期：1974～1978年）";
    case 12: return u"国土画像情報（第2期：1979～1983年）";
    case 13: return u"国土画像情報（第3期：1984～1986年）";
    case 14: return u"国土画像情報（第4期：1988～1990年）";
    case 17: return u"段彩陰影図";
    default: return {};
  }
}

std::u16string GetWebStyleTitle(int code) {
  switch (code) {
    case 1: return u"白地図";
    case 2: return u"彩色地図";
    case 3: return u"モノトーン地図";
    case 4: return u"彩色地図（緑）";
    case 5: return u"彩色地図（茶）";
    default: return {};
  }
}

namespace {

// The map repeats around the globe, so columns past either edge come back in: at zoom 3, with 8
// columns, -1 becomes 7 and 9 becomes 1. The zoom test also keeps the shift within range.
int WrapColumn(int x, int zoom) {
  if (zoom < 0 || zoom > 30) return x;
  const int64_t n = int64_t{1} << zoom;
  int64_t c = x;
  while (c < 0) c += n;
  while (c >= n) c -= n;
  return static_cast<int>(c);
}

// The result becomes the return value of MakeLegacyTileUrl: 1 for an ordinary series, 2 for one
// chosen by style.
struct LegacyChoice {
  const char16_t* series = u"";
  const char16_t* ext = u".png";
  std::u16string title;
  int result = 1;
};

// Picks the series folder for a zoom. codes holds four bits per zoom band: bits 0-3 for zoom 18,
// bits 4-7 for 15 to 17 and bits 8-11 for 5 to 8; the other bands depend on style or have one
// series. The tests run from high zoom to low, so each needs only its lower bound.
LegacyChoice ChooseLegacySeries(const KvtCJBK& doc, int zoom, int codes, int style) {
  LegacyChoice c;
  auto styled = [&](const char16_t* series) {
    c.series = series;
    c.title = GetWebStyleTitle(style);
    c.result = 2;
  };
  if (!doc.UsesLevelCodes()) {
    // Without level codes the last decimal digit of the kind decides, so 2 and 12 both mean
    // photos. They change the series for zooms 15 to 17 only, and the title stays empty.
    const bool photo = doc.m_nKind % 10 == 2;
    if (zoom <= 8) c.series = u"JAIS";
    else if (zoom <= 11) c.series = u"BAFD1000K";
    else if (zoom <= 14) c.series = u"BAFD200K";
    else if (zoom <= 17) {
      c.series = photo ? u"DJBMO" : u"DJBMM";
      if (photo) c.ext = u".jpg";
    } else {
      c.series = u"FGD";
    }
    return c;
  }
  if (zoom < 0 || zoom > 18) {
    c.series = u"JAIS";
    return c;
  }
  if (zoom == 18) {
    const int g = codes & 0xF;
    if (g == 10) {
      // The order matters at zoom 18: code 10 wins over any style, and a style wins over the
      // photos of code 8.
      c.series = u"TOHO2";
      c.ext = u".jpg";
      c.title = GetWebSeriesTitle(10);
    } else if (style != 0) {
      c.series = u"D2500";
      c.title = GetWebSeriesTitle(3);
    } else if (g == 8) {
      c.series = u"DJBMO";
      c.ext = u".jpg";
    } else {
      c.series = u"FGD";
      c.title = GetWebSeriesTitle(3);
    }
    return c;
  }
  if (zoom >= 15) {
    if (style >= 2 && style <= 6) {
      // Style 4 has its own series at zoom 15 and shares one with style 2 at 16 and 17. A style
      // with no series here leaves the name empty and still gives result 2.
      if (zoom == 15) {
        styled(style == 4 ? u"D25KGR" : style == 5 ? u"D25KBRWN" : u"");
      } else {
        styled(style == 2 || style == 4 ? u"D25K2" : style == 3 ? u"D25KG" : style == 5 ? u"DJBMM" : u"");
      }
      return c;
    }
    // With codes = 0x0A0 the four bits are 10, so index 2 is taken: TOHO2 as JPEG.
    const int g = (codes >> 4) & 0xF;
    static const char16_t* const kPhoto[] = {u"DJBMO", u"TOHO1", u"TOHO2", u"NLII1", u"NLII2", u"NLII3", u"NLII4"};
    if (g >= 8 && g <= 14) {
      c.series = kPhoto[g - 8];
      c.ext = u".jpg";
      c.title = GetWebSeriesTitle(g);
    } else {
      c.series = u"DJBMM";
      c.title = GetWebSeriesTitle(4);
    }
    return c;
  }
  if (zoom >= 12) {
    // This table starts at style 2, so style 1 falls to the ordinary map here, while the two lower
    // bands have a blank map for it.
    static const char16_t* const kStyled[] = {u"BAFD200K2", u"BAFD200KG", u"SUMMER", u"AUTUMN", u"WINTER"};
    if (style >= 2 && style <= 6) styled(kStyled[style - 2]);
    else {
      c.series = u"BAFD200K";
      c.title = GetWebSeriesTitle(5);
    }
    return c;
  }
  if (zoom >= 9) {
    static const char16_t* const kStyled[] = {u"BLANK", u"BAFD1000K2", u"BAFD1000KG", u"SUMMER", u"AUTUMN", u"WINTER"};
    if (style >= 1 && style <= 6) styled(kStyled[style - 1]);
    else {
      c.series = u"BAFD1000K";
      c.title = GetWebSeriesTitle(6);
    }
    return c;
  }
  if (zoom >= 5) {
    static const char16_t* const kStyled[] = {u"BLANK", u"JAIS2", u"JAISG"};
    if (style >= 1 && style <= 3) styled(kStyled[style - 1]);
    else {
      const int h = (codes >> 8) & 0xF;
      // The English map keeps the ordinary title; only the relief map has a title of its own.
      c.series = h == 6 ? u"JAISE" : h == 5 ? u"RELIEF" : u"JAIS";
      c.title = GetWebSeriesTitle(h == 5 ? 17 : 7);
    }
    return c;
  }
  c.series = u"GLMD";
  c.title = GetWebSeriesTitle(2);
  return c;
}

}  // namespace

// Builds a path whose folders interleave the digits of column and row. Column 58211 and row 25806
// at zoom 16 become "0058211" and "0025806", hence 16/00/00/52/85/28/10/ followed by both numbers
// and the extension. The path is relative to a base address.
int KvtCJBK::MakeLegacyTileUrl(int x, int y, int zoom, std::u16string& url, std::u16string& key,
                               std::u16string& series, int codes, int style, TileCreditPick* credit) {
  (credit ? credit->level : m_nLevel) = zoom;
  // Wrapped before the key is made, so a tile reached across the date line has the same name as
  // from the other side.
  x = WrapColumn(x, zoom);
  const LegacyChoice c = ChooseLegacySeries(*this, zoom, codes, style);
  (credit ? credit->title : m_strSeriesTitle) = c.title;
  key = HxFormat(u"%07d%07d%s", x, y, c.ext);
  const std::u16string cx = HxFormat(u"%07d", x);
  const std::u16string cy = HxFormat(u"%07d", y);
  url = HxFormat(u"%s/latest/%d/", c.series, zoom);
  // Six of the seven digits make folders; the last pair appears in the file name alone, so a
  // folder covers 10 x 10 tiles.
  for (int i = 0; i < 6; ++i) {
    url += i < static_cast<int>(cx.size()) ? cx[i] : u'0';
    url += i < static_cast<int>(cy.size()) ? cy[i] : u'0';
    url += u'/';
  }
  url += key;
  series = c.series;
  return c.result;
}

namespace {

// A null layer means that nothing has been chosen yet; the functions below test it to decide on
// the standard map.
struct ZxyChoice {
  const char16_t* layer = nullptr;
  const char16_t* ext = u".png";
  const char16_t* title = u"";
};

// The layer is the same at each zoom from 1 up and only the credit changes. At zoom 0 the layer
// stays null, which the URL builder turns into result 0.
ZxyChoice StdByZoomBand(int zoom) {
  ZxyChoice c;
  if (zoom < 1) return c;
  c.layer = u"std";
  c.title = zoom >= 18   ? u"基盤地図情報"
            : zoom >= 15 ? u"電子国土基本図"
            : zoom >= 12 ? u"小縮尺地図（200000）"
            : zoom >= 9  ? u"小縮尺地図（1000000）"
            : zoom >= 5  ? u"日本とその周辺(海上保安庁許可第222510号)"
                         : u"地球地図)";
  return c;
}

// bands holds four bits per zoom band, lowest for 18 and up, then 15-17, 12-14, 9-11 and 5-8. With
// 0x30080, zoom 16 reads 8 and gets "ort", zoom 6 reads 3 and gets "english", and zoom 18 reads 0
// and gets the standard map.
ZxyChoice ChooseByBand(int zoom, int bands) {
  ZxyChoice c;
  auto set = [&](const char16_t* layer, const char16_t* title, bool jpg = false) {
    c.layer = layer;
    c.title = title;
    if (jpg) c.ext = u".jpg";
  };
  if (zoom >= 18) {
    const int b = bands & 0xF;
    if (b == 10) set(u"toho2", u"東日本大震災被災地オルソ画像（2011年5～2012年4月）", true);
    else if (b == 8) set(u"ort", u"オルソ画像", true);
    else if (b == 6) set(u"pale", u"淡色地図");
  } else if (zoom >= 15) {
    const int b = (bands >> 4) & 0xF;
    static const char16_t* const kGazo[] = {u"gazo1", u"gazo2", u"gazo3", u"gazo4"};
    static const char16_t* const kGazoTitle[] = {u"国土画像情報（1974～1978）", u"国土画像情報（1979～1983）",
                                                 u"国土画像情報（1984～1986）", u"国土画像情報（1988～19908）"};
    if (b == 6) set(u"pale", u"淡色地図");
    else if (b == 8) set(u"ort", u"オルソ画像", true);
    else if (b == 9) set(u"toho1", u"東日本大震災被災地オルソ画像（2011年3月～4月）", true);
    else if (b == 10) set(u"toho2", u"東日本大震災被災地オルソ画像（2011年5月～2012年4月）", true);
    else if (b >= 11 && b <= 14) set(kGazo[b - 11], kGazoTitle[b - 11], true);
  } else if (zoom >= 12) {
    const int b = (bands >> 8) & 0xF;
    if (b == 5) set(u"relief", u"色別標高図");
    else if (b == 6) set(u"pale", u"淡色地図");
    else if (b == 7) set(u"blank", u"白地図");
  } else if (zoom >= 9) {
    const int b = (bands >> 12) & 0xF;
    if (b == 5) set(u"relief", u"色別標高図");
    else if (b == 7) set(u"blank", u"白地図");
  } else if (zoom >= 5) {
    const int b = (bands >> 16) & 0xF;
    if (b == 3) set(u"english", u"English Version");
    else if (b == 5) set(u"relief", u"色別標高図");
    else if (b == 7) set(u"blank", u"白地図");
  }
  // A value that has no layer in its band, and any zoom below 5, ends up with the standard map.
  if (!c.layer) return StdByZoomBand(zoom);
  return c;
}

// false: no layer at this zoom at all (the search ends at once).
bool ChooseByCode(int zoom, int code, ZxyChoice& c) {
  auto set = [&](const char16_t* layer, const char16_t* title, bool jpg = false) {
    c.layer = layer;
    c.title = title;
    if (jpg) c.ext = u".jpg";
  };
  // The low byte names the layer and bit 28 asks for the 2012 set first, so the same low byte can
  // mean one layer in each of the two switches.
  const int low = code & 0xFF;
  if (code & (1 << 28)) {
    switch (low) {
      case 1:
        if (zoom >= 12 && zoom <= 14) set(u"transparent2012", u"在来版彩色地図（20万）");
        else if (zoom >= 9 && zoom <= 11) set(u"transparent2012", u"在来版彩色地図（100万）");
        break;
      case 2:
      case 3: {
        // These two exist for zooms 9 to 14. Elsewhere the function returns false, so no standard
        // map takes their place.
        const char16_t* layer = low == 2 ? u"brownshade2012" : u"greenshade2012";
        if (zoom >= 12 && zoom <= 14) set(layer, u"在来版彩色地図（20万）");
        else if (zoom >= 9 && zoom <= 11) set(layer, u"在来版彩色地図（100万）");
        else return false;
        break;
      }
      case 4:
        if (zoom >= 5 && zoom <= 14) set(u"monotoneshade2012", u"モノトーン地図(陰影段彩)");
        break;
      case 5:
        if (zoom >= 12 && zoom <= 14) set(u"monotone2012", u"在来版モノトーン地図（20万）");
        else if (zoom >= 9 && zoom <= 11) set(u"monotone2012", u"在来版モノトーン地図（100万）");
        else if (zoom >= 5 && zoom <= 8) set(u"monotone2012", u"日本周辺図（500万）");
        break;
      default:
        break;
    }
    // From zoom 12 up a gap in the 2012 set is filled with its own standard map. Below 12 the
    // search goes on in the ordinary layers with the same low byte.
    if (!c.layer && zoom >= 12)
      set(u"std2012", zoom >= 18   ? u"在来版標準地図（2500）"
                      : zoom >= 15 ? u"在来版標準地図（25000）"
                                   : u"在来版標準地図（20万）");
    if (c.layer) return true;
  }
  switch (low) {
    case 1:
      if (zoom >= 15 && zoom <= 17) set(u"pale", u"新版淡色地図（25000）");
      else if (zoom >= 12 && zoom <= 14) set(u"pale", u"新版淡色地図（20万）");
      break;
    case 2:
      if (zoom >= 5 && zoom <= 14) set(u"blank", u"白地図");
      break;
    case 3:
      if (zoom >= 9 && zoom <= 11) set(u"english", u"1:1,000,000 INTERNATIONAL MAP");
      else if (zoom >= 5 && zoom <= 8) set(u"english", u"Japan And Its Surroundings");
      break;
    case 4:
      if (zoom >= 5 && zoom <= 15) set(u"relief", u"色別標高図");
      break;
    case 5:
      if (zoom >= 15 && zoom <= 17) set(u"ort", u"2007年～ 写真", true);
      break;
    case 6:
    case 7:
    case 8:
    case 9: {
      static const char16_t* const kGazo[] = {u"gazo1", u"gazo2", u"gazo3", u"gazo4"};
      // Codes 6 to 9 map to gazo1 to gazo4. The title stays empty, so the credit line does too.
      if (zoom >= 15 && zoom <= 17) set(kGazo[low - 6], u"", true);
      break;
    }
    case 10:
      if (zoom >= 15 && zoom <= 18) set(u"toho2", u"", true);
      break;
    default:
      break;
  }
  // Fills the gap from zoom 1 up. At zoom 0 the function returns true with a null layer, so the
  // caller has to test both.
  if (!c.layer && zoom >= 1)
    set(u"std", zoom >= 18   ? u"新版標準地図（2500）"
                : zoom >= 15 ? u"新版標準地図（25000）"
                : zoom >= 12 ? u"新版標準地図（20万）"
                : zoom >= 9  ? u"新版標準地図（100万）"
                : zoom >= 5  ? u"日本周辺図（500万）"
                             : u"地球地図（標高）");
  return true;
}

}  // namespace

// Layer code 20 reads a layer per zoom band from bandCodes; any other code names one layer for all
// zooms. The path is layer/zoom/x/y, such as "std/10/909/403.png". The result is 3, apart from the
// 1 and 2 of MakeLegacyTileUrl.
int KvtCJBK::MakeZxyTileUrl(int x, int y, int zoom, std::u16string& url, std::u16string& layer, std::u16string& ext,
                            int layerCode, int bandCodes, TileCreditPick* credit) {
  std::u16string& creditTitle = credit ? credit->title : m_strSeriesTitle;
  (credit ? credit->level : m_nLevel) = zoom;
  creditTitle.clear();
  // Columns are wrapped around the globe, but the row is used as given, so the caller must keep it
  // within the map.
  x = WrapColumn(x, zoom);
  ZxyChoice c;
  bool any = true;
  if (layerCode == 20) c = ChooseByBand(zoom, bandCodes);
  else any = ChooseByCode(zoom, layerCode, c);
  // The strings are cleared so that no address of an earlier call is left in them. The credit
  // already has the new level and an empty title by then.
  if (!any || !c.layer) {
    url.clear();
    layer.clear();
    ext.clear();
    return 0;
  }
  layer = c.layer;
  ext = c.ext;
  creditTitle = c.title;
  url = HxFormat(u"%s/%d/%d/%d%s", c.layer, zoom, x, y, c.ext);
  return 3;
}
