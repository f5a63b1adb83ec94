// The drawing half of the compiled-in resources: bitmaps made from bitmap
// resources and image lists cut from them, over the GDI layer. The loaders
// of util/HxResource.h that answer bitmaps and image lists (HxResModuleList::
// LoadBitmap, LoadImageList, and the always-null LoadCursor, LoadMenu,
// LoadAccelerators, LoadIcon) are defined here, in kvt_util_gdi.
#pragma once

#include <cstddef>

#include "platform/gdi/GdiTypes.h"
#include "platform/win/WinTypes.h"
#include "util/HxResource.h"

// Image-list creation flags.
constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR4 = 0x0004;
constexpr UINT ILC_COLOR8 = 0x0008;
constexpr UINT ILC_COLOR16 = 0x0010;
constexpr UINT ILC_COLOR24 = 0x0018;
constexpr UINT ILC_COLOR32 = 0x0020;
constexpr COLORREF CLR_NONE = 0xFFFFFFFFu;

// Equal-width images cut from one strip bitmap, with the colour that marks
// their transparent pixels. It holds the images for drawing code that wants
// them as pixels; nothing here draws to a screen.
class HxImageList {
public:
  HxImageList() = default;
  ~HxImageList();
  HxImageList(const HxImageList&) = delete;
  HxImageList& operator=(const HxImageList&) = delete;

  // 0 when the list exists already or the image size is not positive.
  int Create(int cx, int cy, UINT flags, int initial, int grow);
  // Appends the images of a strip (a copy of it is kept); index of the first
  // one, or -1 when the list is not created, the bitmap is null or has
  // another height, or it is narrower than one image.
  int Add(HBITMAP strip, COLORREF mask);
  int GetImageCount() const { return m_count; }
  int GetImageWidth() const { return m_cx; }
  int GetImageHeight() const { return m_cy; }
  UINT GetFlags() const { return m_flags; }
  COLORREF GetMaskColor() const { return m_mask; }
  // The images side by side, left to right; null while empty.
  HBITMAP GetStrip() const { return m_strip; }

private:
  int m_cx = 0;
  int m_cy = 0;
  UINT m_flags = 0;
  int m_count = 0;
  COLORREF m_mask = CLR_NONE;
  HBITMAP m_strip = nullptr;
};

// A bitmap (a DIB section of the data's own depth and colour table) from a
// packed DIB or a BMP file in memory; null for a truncated or bad header or
// pixels that do not fit in the bytes. The caller deletes it (DeleteObject).
HBITMAP HxBitmapFromDib(const BYTE* data, size_t size);
