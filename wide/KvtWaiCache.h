// The catalogue's cache of decoded images: whole images and decoded regions,
// bounded in bytes, least recently used first out.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

struct WaiDibFree {
  void operator()(BITMAPINFOHEADER* dib) const { std::free(dib); }
};
using WaiDib = std::unique_ptr<BITMAPINFOHEADER, WaiDibFree>;
// A share of a decoded image: its pixels stay while the holder draws them,
// whatever the cache drops meanwhile.
using WaiShare = std::shared_ptr<const BITMAPINFOHEADER>;

// A pixel rectangle: left, top, right, bottom.
struct WaiRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// 1 when `outer` holds `inner` whole.
inline int WaiRectCovers(const WaiRect& outer, const WaiRect& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && inner.right <= outer.right &&
                 inner.bottom <= outer.bottom
             ? 1
             : 0;
}

struct WaiCacheItem {
  // Shared with the paints drawing it: a record dropped from the cache stays
  // alive until the last of them lets go.
  std::shared_ptr<BITMAPINFOHEADER> dib;
  std::u16string path;
  double factor = 0;  // 0 for a whole image
  WaiRect rect;       // all 0 for a whole image
};

// Not locked itself: the catalogue that owns it guards it.
class WaiImageCache {
public:
  // Bytes of a packed DIB: header, palette and rows (0 for null).
  static uint64_t DibBytes(const BITMAPINFOHEADER* dib);

  // The DIB of a path (without regard to case) at a factor, moved to the
  // most recent place; for regions (`rect` given) a record whose rectangle
  // holds the requested one, whose rectangle then replaces the caller's. On
  // a miss the cache is first trimmed to `limit` bytes. Null on a miss.
  WaiShare Find(const std::u16string& path, double factor, WaiRect* rect, uint64_t limit);
  // Appends a record as the most recent one and hands out a share of it.
  WaiShare Add(WaiDib dib, const std::u16string& path, const WaiRect* rect, double factor);
  // Frees the oldest records while `total` exceeds `limit`; the remaining total.
  uint64_t Evict(uint64_t total, uint64_t limit);
  uint64_t Bytes() const;
  // The first record of the path; 0 when there is none. Without a path: all, 1.
  int Remove(const char16_t* path);
  size_t Count() const { return m_Items.size(); }

private:
  std::vector<WaiCacheItem> m_Items;  // least recently used first
};

// A DIB with 16-bit samples (16-bit grey, 48- and 64-bit colour) reduced to
// 8 bits, stretched by the image's largest sample; another DIB comes back
// as it is. The painter draws at most 8 bits a sample.
WaiDib WaiReduceSamples(WaiDib dib);

class KvtMgr;
// The whole image of a network-linked project's path, from its data source
// (JPEG and PNG decoded from the stream, every other kind through a
// temporary file); null when it cannot be had. Names beginning with "@" are
// never asked for.
WaiDib WaiLoadNetImage(KvtMgr* mgr, const std::u16string& path);
