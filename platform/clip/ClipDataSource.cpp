/*
 * Owns one memory block per format until SetClipboard passes them all to the clipboard.
 */
#include "platform/clip/ClipDataSource.h"

COleDataSource::~COleDataSource() {
  for (auto& [format, h] : m_cache) GlobalFree(h);
}

void COleDataSource::CacheGlobalData(UINT format, HGLOBAL data) {
  if (!data) return;
  auto it = m_cache.find(format);
  // Caching the same block again must not free it, since it stays in use.
  if (it != m_cache.end() && it->second != data) GlobalFree(it->second);
  m_cache[format] = data;
}

HGLOBAL COleDataSource::GetCachedData(UINT format) const {
  auto it = m_cache.find(format);
  return it == m_cache.end() ? nullptr : it->second;
}

BOOL COleDataSource::SetClipboard() {
  if (!OpenClipboard(nullptr)) return FALSE;
  EmptyClipboard();
  for (auto& [format, h] : m_cache) SetClipboardData(format, h);
  // Cleared without freeing, because the clipboard owns the blocks now.
  m_cache.clear();
  CloseClipboard();
  return TRUE;
}
