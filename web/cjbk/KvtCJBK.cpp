/*
 * Sets up a new document from the proxy settings and the default catalogue, and answers the
 * questions that decide which tiles are requested. The predicates derive their answers from the
 * kind and the series codes on each call, so a changed member takes effect at once. Level and zoom
 * overrides are limited relative to the value passed in. The two sets of missing addresses are
 * each read under a lock of their own.
 */
#include "web/cjbk/KvtCJBK.h"

#include <algorithm>
#include <cstring>

#include "util/HxConf.h"
#include "web/cjbk/CJCatalogue.h"

KvtCJBK::KvtCJBK() {
  m_tCreated = static_cast<int64_t>(std::time(nullptr));
  m_strProxy = HxConfGetString(u"Proxy", u"Name", u"");
  const std::u16string user = HxConfGetString(u"Proxy", u"User", u"");
  const std::u16string password = HxConfGetString(u"Proxy", u"Passwd", u"");
  m_strProxyUser = HxConfGetScrambled(u"Proxy", u"UserE", 1, user.c_str());
  m_strProxyPassword = HxConfGetScrambled(u"Proxy", u"PasswdE", 1, password.c_str());
  BuildDefaultCatalogue();
}

// The screen overlays of the link records belong to the link layers, which
// release them; the records are kept here as bytes only. Downloads a paint
// left behind are waited for and released, so no worker outlives its request.
KvtCJBK::~KvtCJBK() { ClearDownloads(0); }

// An empty path only switches the local mode off; the folder set earlier stays stored.
void KvtCJBK::SetLocalFolder(const char16_t* path, int mode) {
  if (!path || !*path) {
    m_nLocalMode = 0;
    return;
  }
  m_nLocalMode = mode;
  m_strLocalFolder = path;
  if (m_strLocalFolder.back() != u'\\' && m_strLocalFolder.back() != u'/') m_strLocalFolder += u'\\';
}

int KvtCJBK::IsXyzLayer(int n) const {
  if (m_nKind != 20 || IsXyzByZoom()) return 0;
  const bool edition2012 = (m_nXyzLayer & (1 << 28)) != 0;
  // The low byte names the layer and bit 28 selects the range: with it n must equal the byte (0 to
  // 9), without it the byte plus 10. The default 0x410 has low byte 16 and so matches n = 26.
  const int low = m_nXyzLayer & 0xFF;
  if (n <= 9) return edition2012 && n == low;
  return !edition2012 && n == low + 10;
}

int KvtCJBK::UsesLevelCodes() const {
  if (m_nKind == 10) return (m_nWebLevelSeries != 0 || m_nWebStyle != 0) ? 1 : 0;
  return m_nLevelSeries != 0 ? 1 : 0;
}

// An override outside the valid range leaves the level alone; otherwise it is held between half
// and twice the level. For level 5000, an override of 20000 gives 10000 and one of 1000 gives
// 2500.
int KvtCJBK::ApplyLevelOverride(int level) const {
  const int low = UsesLevelCodes() ? 0 : 1;
  const int c = m_nLevelOverride;
  if (c <= low || c > 30720) return level;
  const int upper = std::min(2 * level, 30720);
  const int lower = std::max(low, level / 2);
  if (c > upper) return upper;
  if (c < lower) return lower;
  return c;
}

int KvtCJBK::ApplyMaxZoom(int zoom) const {
  if (m_nMaxZoom < 1 || m_nMaxZoom > 18) return zoom;
  // The zoom may rise by four steps, up to 18, but not beyond the set maximum: zoom 10 gives 14
  // with a maximum of 18, and 8 with a maximum of 8.
  const int z = zoom >= 14 ? 18 : zoom + 4;
  return std::min(z, m_nMaxZoom);
}

int KvtCJBK::IsMissingUrl(const std::u16string& url) const {
  // Filled by the paints' pool collections (under the same lock).
  std::lock_guard<std::mutex> lock(m_downloadLock);
  return m_MissingUrls.count(url) ? 1 : 0;
}

int KvtCJBK::IsMissingVectorTile(const std::u16string& url) const {
  std::lock_guard<std::mutex> hold(m_missingVectorLock);
  return m_MissingVectorTiles.count(url) ? 1 : 0;
}
void KvtCJBK::AddMissingVectorTile(const std::u16string& url) {
  std::lock_guard<std::mutex> hold(m_missingVectorLock);
  m_MissingVectorTiles.insert(url);
}
void KvtCJBK::ClearMissingVectorTiles() {
  std::lock_guard<std::mutex> hold(m_missingVectorLock);
  m_MissingVectorTiles.clear();
}

void KvtCJBK::SetKindAndSeries(uint8_t kind, int levelSeries, int webLevelSeries, int webStyle) {
  m_nKind = kind;
  m_nLevelSeries = levelSeries;
  m_nWebLevelSeries = webLevelSeries;
  m_nWebStyle = webStyle;
}

void KvtCJBK::SetMapNumbers(int partnerMapNo, int erosionMapNo) {
  m_nPartnerMapNo = partnerMapNo;
  m_nErosionMapNo = erosionMapNo;
}

// A null record is passed through, so the call can be nested in an expression.
void* ClearRecord24(void* record) {
  if (record) std::memset(record, 0, 24);
  return record;
}

void* ClearRecord16(void* record) {
  struct Record16 {
    int32_t a;
    int32_t b;
    void* p;
  };
  // The 16 bytes assume 8-byte pointers; a 32-bit build stops here.
  static_assert(sizeof(Record16) == 16);
  if (record) {
    auto* r = static_cast<Record16*>(record);
    r->a = 0;
    r->b = 0;
    r->p = nullptr;
  }
  return record;
}
