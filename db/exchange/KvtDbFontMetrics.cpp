/*
 * Measures a font's average character width on the screen's device context and keeps the last font
 * and width per thread, so repeated calls with an identical LOGFONTW skip GDI.
 */
#include "db/exchange/KvtDbFontMetrics.h"

#include <cstring>

#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiFont.h"
#include "platform/gdi/GdiObject.h"
#include "platform/text/TextGdi.h"

namespace {

int MeasureAveCharWidth(const LOGFONTW& font) {
  HDC dc = GetDC(nullptr);
  if (!dc) return 1;
  HFONT handle = CreateFontIndirectW(&font);
  HGDIOBJ old = handle ? SelectObject(dc, handle) : nullptr;
  TEXTMETRICW tm{};
  const int width = GetTextMetricsW(dc, &tm) && tm.tmAveCharWidth > 0 ? static_cast<int>(tm.tmAveCharWidth) : 1;
  // The former font goes back before the delete, since a font still selected into a device context
  // must not be deleted.
  if (old) SelectObject(dc, old);
  if (handle) DeleteObject(handle);
  ReleaseDC(nullptr, dc);
  return width;
}

}  // namespace

int KvtDbAveCharWidth(const LOGFONTW& font) {
  // The last font measured on this thread: tables are imported one after another.
  thread_local LOGFONTW last{};
  thread_local int lastWidth = 0;
  if (lastWidth > 0 && std::memcmp(&last, &font, sizeof font) == 0) return lastWidth;
  lastWidth = MeasureAveCharWidth(font);
  last = font;
  return lastWidth;
}
