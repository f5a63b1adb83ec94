#include "db/exchange/KvtDbFontMetrics.h"

#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiFont.h"
#include "platform/gdi/GdiObject.h"
#include "platform/text/TextGdi.h"

int KvtDbAveCharWidth(const LOGFONTW& font) {
  HDC dc = GetDC(nullptr);
  if (!dc) return 1;
  HFONT handle = CreateFontIndirectW(&font);
  HGDIOBJ old = handle ? SelectObject(dc, handle) : nullptr;
  TEXTMETRICW tm{};
  const int width = GetTextMetricsW(dc, &tm) && tm.tmAveCharWidth > 0 ? static_cast<int>(tm.tmAveCharWidth) : 1;
  if (old) SelectObject(dc, old);
  if (handle) DeleteObject(handle);
  ReleaseDC(nullptr, dc);
  return width;
}
