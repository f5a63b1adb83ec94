// Second-unit tiles: 3 seconds at level 0 and 7.5 x level seconds above,
// each tile 300 pixels across.
#include <cmath>

#include "util/HxFormat.h"
#include "web/cjbk/KvtCJBK.h"

// Finds the first level r (1, 2, 4 ...) whose tiles at full size cover at least the view, then
// decides between r and the finer r / 2. For 600 pixels and 36 seconds, r = 4 covers 60: the
// excess 24 is more than 72 - 60 = 12, so level 2 is taken. For 45 seconds the excess is 15
// against 30 and level 4 stays.
int KvtCJBK::ChooseSecondLevel(int pixels, double degrees) const {
  const double b = std::abs(pixels) / 300.0;
  const double c = std::abs(degrees * 3600.0);
  // Stays in force when even level 4096 does not cover the view.
  int level = 4096;
  for (int r = 1; 7.5 * r < 61440.0; r *= 2) {
    const double e = b * 7.5 * r;
    if (e >= c) {
      level = (e - c <= 2 * c - e) ? r : r / 2;
      break;
    }
  }
  // Level 0, reached as 1 / 2, exists only for documents with level codes; others are raised to 1.
  const int low = UsesLevelCodes() ? 0 : 1;
  return level < low ? low : level;
}

namespace {

const char16_t* DisasterEdition(int code) { return code == 9 ? u"0311" : u"0601"; }

void SetImg(std::u16string& type, std::u16string& extension) {
  type = u"img";
  extension = u".png";
}

void SetOrt(std::u16string& type, std::u16string& extension) {
  type = u"ort";
  extension = u".jpg";
}

}  // namespace

int KvtCJBK::GetTileSeries(int level, std::u16string& product, std::u16string& edition, std::u16string& type,
                           std::u16string& extension, TileCreditPick* credit) {
  // With a credit the title and level go there and the document is left alone; with null they go
  // into the document's own fields.
  std::u16string& creditTitle = credit ? credit->title : m_strSeriesTitle;
  product.clear();
  edition.clear();
  (credit ? credit->level : m_nLevel) = level;
  creditTitle.clear();
  // The tile width in seconds, 7.5 x level in whole numbers: level 8 gives 60 and so "60nti".
  // Level 1 would give 0, which is why the 7.5 names are written out.
  const int n = (level / 2) * 15;
  if (!UsesLevelCodes()) {
    switch (m_nKind) {
      case 1:
        edition = u"new";
        SetImg(type, extension);
        if (level <= 1) product = u"7.5fgd";
        else if (level <= 8) product = HxFormat(u"%dnti", n);
        else if (level <= 512) product = HxFormat(u"%dbafd", n);
        else if (level <= 4096) product = HxFormat(u"%d", n);
        else return 0;
        return 1;
      case 2:
        SetOrt(type, extension);
        if (level <= 1) product = u"7.5ort";
        else if (level == 2) product = u"15ort";
        else if (level <= 8) product = u"30ort";
        else return 0;
        return 1;
      case 3:
      case 4:
        edition = m_nKind == 3 ? u"0311" : u"0601";
        SetOrt(type, extension);
        if (level <= 1) product = u"7.5toh";
        else if (level == 2) product = u"15toh";
        else if (level <= 8) product = u"30toh";
        else return 0;
        return 1;
      // Another kind still returns 1, with product and edition empty and the caller's type and
      // extension untouched.
      default:
        return 1;
    }
  }
  // Each of levels 0, 1, 2 and 4 has its own four bits in m_nLevelSeries, from the lowest up.
  // Other levels have no choice and take the fixed series below.
  int shift = -1;
  switch (level) {
    case 0: shift = 0; break;
    case 1: shift = 4; break;
    case 2: shift = 8; break;
    case 4: shift = 12; break;
    default: break;
  }
  if (shift < 0) {
    edition = u"new";
    SetImg(type, extension);
    int titleCode;
    if (level <= 8) {
      product = HxFormat(u"%dnti", n);
      titleCode = 4;
    } else if (level <= 64) {
      product = HxFormat(u"%dbafd", n);
      titleCode = 5;
    } else if (level <= 512) {
      // The folder name follows the same pattern as up to level 64; only the title code differs.
      product = HxFormat(u"%dbafd", n);
      titleCode = 7;
    } else if (level <= 4096) {
      product = HxFormat(u"%d", n);
      titleCode = 7;
    } else {
      return 0;
    }
    creditTitle = GetSeriesTitle(titleCode, m_nPartnerMapNo, m_nErosionMapNo);
    return 1;
  }
  // With m_nLevelSeries = 0x8430, level 0 gets code 0 ("3dm"), level 1 code 3 ("7.5fgd"), level 2
  // code 4 ("15nti") and level 4 code 8 ("30ort").
  const int code = (m_nLevelSeries >> shift) & 0xF;
  creditTitle = GetSeriesTitle(code, m_nPartnerMapNo, m_nErosionMapNo);
  const char16_t* prefix = level == 0 ? u"3" : level == 1 ? u"7.5" : level == 2 ? u"15" : u"30";
  // The map numbers are padded with zeros: partner map 123 gives "00123dm", erosion map 7 gives
  // "07sabo".
  auto partnerEdition = [&](int c) {
    if (c == 0) edition = u"rcvr1";
    else if (c == 1) edition = HxFormat(u"%05ddm", m_nPartnerMapNo);
    else edition = HxFormat(u"%02dsabo", m_nErosionMapNo);
  };
  // Each branch also checks the level, because a series exists for some levels only. A pair that
  // fits no branch, such as code 4 at level 0, leaves the product empty while the result is still
  // 1.
  if (code <= 2 && level <= 1) {
    product = std::u16string(prefix) + u"dm";
    partnerEdition(code);
    SetImg(type, extension);
  } else if (code == 3 && level == 1) {
    product = u"7.5fgd";
    edition = u"new";
    SetImg(type, extension);
  } else if (code == 4 && level >= 2) {
    product = std::u16string(prefix) + u"nti";
    edition = u"new";
    SetImg(type, extension);
  } else if (code == 8) {
    product = std::u16string(prefix) + u"ort";
    SetOrt(type, extension);
  } else if (code == 9 || code == 10) {
    product = std::u16string(prefix) + u"toh";
    edition = DisasterEdition(code);
    SetOrt(type, extension);
  } else if (code >= 11 && code <= 14 && level >= 1) {
    product = std::u16string(prefix) + u"nlii";
    // Codes 11 to 14 are the four survey periods, so code 12 gives edition "2".
    edition = HxFormat(u"%d", code - 10);
    SetOrt(type, extension);
  }
  return 1;
}

// Codes 0 to 14 match the four-bit values in m_nLevelSeries; any other code gives an empty title.
std::u16string GetSeriesTitle(int code, int partnerNo, int erosionNo) {
  switch (code) {
    case 0: return u"災害復興計画基図";
    case 1: return HxFormat(u"代理発信地図:%05d", partnerNo);
    case 2: return HxFormat(u"砂防基盤図:%02d", erosionNo);
    case 3: return u"2500レベル基盤地図情報";
    case 4: return u"電子国土基本図（地図情報）";
    case 5: return u"小縮尺地図（200000）";
    case 6: return u"小縮尺地図（1000000）";
    case 7: return u"小縮尺地図（日本全図）";
    case 8: return u"電子国土基本図（オルソ画像）";
    case 9: return u"東日本大震災被災地オルソ画像（2011年3～4月撮影）";
    case 10: return u"東日本大震災被災地復興オルソ画像（2011年5～9月撮影）";
    case 11: return u"国土画像情報（第1期：1974～1978年）";
    case 12: return u"国土画像情報（第2期：1979～1983年）";
    case 13: return u"国土画像情報（第3期：1984～1986年）";
    case 14: return u"国土画像情報（第4期：1988～1990年）";
    default: return {};
  }
}

// Pixels become millimetres at the given dpi. Both sides may reach 420 mm, but the area limit
// leaves 297 mm for the other side then. 3000 x 2000 pixels at 200 dpi are 381 x 254 mm, or 96,774
// square mm, and pass.
int IsImageSizeAllowed(int dpi, double width, double height) {
  if (dpi <= 0) return 0;
  const double w = width * 25.4 / dpi;
  const double h = height * 25.4 / dpi;
  return (w <= 420 && h <= 420 && w * h <= 124740) ? 1 : 0;
}
