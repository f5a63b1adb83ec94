/*
 * Keeps decoded images in one vector ordered by use, the most recent at the end: Find moves a hit
 * there, Add appends there, and Evict removes from the front. The usual round is Find, decode,
 * Add; trimming happens in a missed Find, not in Add. WaiReduceSamples stands apart and prepares a
 * DIB before it is added.
 */
#include "wide/KvtWaiCache.h"

#include <cmath>
#include <cstring>

#include "image/DibSampleDepth.h"
#include "util/HxWideText.h"

uint64_t WaiImageCache::DibBytes(const BITMAPINFOHEADER* dib) {
  if (!dib) return 0;
  const uint64_t width = static_cast<uint64_t>(std::llabs(static_cast<long long>(dib->biWidth)));
  const uint64_t height = static_cast<uint64_t>(std::llabs(static_cast<long long>(dib->biHeight)));
  // Rows are padded to four bytes: 10 pixels of 24 bits are 240 bits, which gives 32 bytes.
  const uint64_t rowBytes = ((width * dib->biBitCount + 31) / 32) * 4;
  return 40 + 4ull * dib->biClrUsed + rowBytes * height;
}

WaiShare WaiImageCache::Find(const std::u16string& path, double factor, WaiRect* rect, uint64_t limit) {
  uint64_t passed = 0;
  for (size_t i = 0; i < m_Items.size(); ++i) {
    WaiCacheItem& item = m_Items[i];
    // The factor must match exactly, so whole images (0) and regions don't answer for each other.
    const bool hit = HxEqualsNoCase(item.path, path) && item.factor == factor &&
                     (!rect || WaiRectCovers(item.rect, *rect));
    if (!hit) {
      // On a miss the loop has passed every record, so `passed` is then the cache's full size.
      passed += DibBytes(item.dib.get());
      continue;
    }
    if (rect) *rect = item.rect;
    WaiCacheItem moved = std::move(item);
    m_Items.erase(m_Items.begin() + static_cast<long>(i));
    m_Items.push_back(std::move(moved));
    return m_Items.back().dib;
  }
  // A miss: room is made before anything is loaded, so the cache may hold
  // the new image beyond the limit until the next miss.
  Evict(passed, limit);
  return nullptr;
}

WaiShare WaiImageCache::Add(WaiDib dib, const std::u16string& path, const WaiRect* rect, double factor) {
  if (!dib) return nullptr;
  WaiCacheItem item;
  item.dib = std::move(dib);
  item.path = path;
  item.factor = factor;
  if (rect) item.rect = *rect;
  m_Items.push_back(std::move(item));
  return m_Items.back().dib;
}

uint64_t WaiImageCache::Evict(uint64_t total, uint64_t limit) {
  size_t n = 0;
  while (total > limit && n < m_Items.size()) {
    const uint64_t bytes = DibBytes(m_Items[n].dib.get());
    total = bytes < total ? total - bytes : 0;
    ++n;
  }
  // The records are counted first and erased in one go, so the rest shift only once.
  m_Items.erase(m_Items.begin(), m_Items.begin() + static_cast<long>(n));
  return total;
}

uint64_t WaiImageCache::Bytes() const {
  uint64_t total = 0;
  for (const WaiCacheItem& item : m_Items) total += DibBytes(item.dib.get());
  return total;
}

int WaiImageCache::Remove(const char16_t* path) {
  if (!path) {
    m_Items.clear();
    return 1;
  }
  for (size_t i = 0; i < m_Items.size(); ++i) {
    if (!HxEqualsNoCase(m_Items[i].path, path)) continue;
    m_Items.erase(m_Items.begin() + static_cast<long>(i));
    return 1;
  }
  return 0;
}

WaiDib WaiReduceSamples(WaiDib dib) {
  if (!dib || dib->biSize != sizeof(BITMAPINFOHEADER) ||
      (dib->biBitCount != 16 && dib->biBitCount != 48 && dib->biBitCount != 64))
    return dib;
  int converted = 0;
  BITMAPINFOHEADER* reduced = ReduceDibSampleDepth(dib.get(), 8, 1, nullptr, &converted);
  // `converted` tells who owns the block: at 0 it still belongs to `dib`.
  if (!converted) return dib;
  // The reducer took the block (freed or reused): the result is what remains.
  static_cast<void>(dib.release());
  return WaiDib(reduced);
}
