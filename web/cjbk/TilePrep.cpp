/*
 * Prepares decoded tiles for drawing in two independent steps, both on copies because a tile DIB
 * may be shared with other threads. ConvertTileDib widens palette images, turns a transparent
 * colour into alpha and can put the result in place of the cache file. AdjustTileImage applies the
 * document's grey, brightness and fade, in that order. When there is nothing to do or a copy
 * cannot be made, the DIB passed in comes back as it was.
 */
#include "web/cjbk/TilePrep.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "image/KvtImage.h"
#include "image/RasterDesc.h"
#include "image/RasterTone.h"
#include "util/HxFileOps.h"
#include "util/HxWideText.h"
#include "web/cjbk/KvtCJBK.h"

namespace {

// RGBQUAD stores blue first while a COLORREF has red in its low byte, so the channels are placed
// one by one. An index past the palette gives 0, which is black.
COLORREF PaletteColour(const BITMAPINFOHEADER* dib, uint32_t index) {
  const auto* palette = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(dib) + dib->biSize);
  if (index >= dib->biClrUsed) return 0;
  const RGBQUAD& q = palette[index];
  return static_cast<COLORREF>(q.rgbRed) | (static_cast<COLORREF>(q.rgbGreen) << 8) |
         (static_cast<COLORREF>(q.rgbBlue) << 16);
}

// The dot must follow the last separator: "a/tile.png" has an extension, "a.b/tile" has none.
bool HasExtension(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"/\\");
  const size_t dot = path.rfind(u'.');
  return dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash);
}

std::unique_ptr<KvtImage> Adopt(KvtImage* image) { return std::unique_ptr<KvtImage>(image); }

}  // namespace

void TileSaveHook(const std::u16string&) {}

TileDib ConvertTileDib(TileDib dib, const char16_t* path, const char16_t* extension, uint32_t key) {
  if (!dib) return nullptr;
  // The top bit says that a key exists, so palette index 0 can be told from no key. The rest is a
  // palette index in the low byte or, for 24 bits, a colour.
  const bool keyed = (key & 0x80000000u) != 0;
  const int bits = dib->biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && !(bits == 24 && keyed)) return dib;
  KvtImage source;
  BITMAPINFOHEADER* copy = CopyTileDib(dib.get());
  if (!copy) return dib;
  std::free(KvtImage::SetDib(&source, copy));
  int error = 0;
  std::unique_ptr<KvtImage> made;
  if (bits == 1) {
    made = keyed ? Adopt(source.ColorKeyToAlpha(PaletteColour(dib.get(), key & 0xFF), 255, &error))
                 : Adopt(KvtImage::Convert1To24(&source, &error, nullptr));
  } else if (bits == 4 || bits == 8) {
    made = Adopt(bits == 4 ? KvtImage::Convert4To24(&source, &error, nullptr)
                           : KvtImage::Convert8To24(&source, &error, nullptr));
    // The key colour comes from the original palette, since the widened image holds plain colours.
    // If the alpha step fails, the opaque 24-bit image is kept.
    if (made && keyed) {
      if (auto alpha = Adopt(made->ColorKeyToAlpha(PaletteColour(dib.get(), key & 0xFF), 255, &error)))
        made = std::move(alpha);
    }
  } else {
    // The reader gives a true-colour key as 0xRRGGBB.
    const uint32_t rgb = key & 0xFFFFFF;
    // COLORREF wants red lowest, so the outer bytes swap: 0x112233 becomes 0x332211.
    const COLORREF colour = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    made = Adopt(source.ColorKeyToAlpha(colour, 255, &error));
  }
  if (!made || !KvtImage::GetDib(made.get())) return dib;
  if (path && *path) {
    const std::u16string original(path);
    std::u16string target = original;
    // Cache names may lack an extension, but Save needs one to pick the format. The image is then
    // saved beside the original and moved over it.
    if (extension && *extension && !HasExtension(original)) target += extension;
    TileSaveHook(original);
    const BOOL saved = made->Save(target);
    if (target != original) {
      // When the save fails the old cache file is removed, and the converted DIB is still
      // returned.
      if (saved) HxMoveFile(target.c_str(), original.c_str());
      else ::unlink(HxUtf8FromU16(original).c_str());
    }
  }
  return MakeTileDib(KvtImage::DetachDib(made.get()));
}

// Moves a channel f percent of the way to 255: c = 100 with f = 40 gives (6000 + 10200) / 100 =
// 162. The result is held to 0..255.
int FadeChannel(int c, int f) {
  const int v = ((100 - f) * c + f * 255) / 100;
  return v < 1 ? 0 : v > 254 ? 255 : v;
}

TileDib KvtCJBK::AdjustTileImage(TileDib dib, int* flags) const {
  if (!dib || (m_nGrayMode == 0 && m_nBrightness == 0 && m_nFade == 0)) return dib;
  BITMAPINFOHEADER* raw = CopyTileDib(dib.get());
  if (!raw) return dib;
  TileDib copy = MakeTileDib(raw);
  int f = flags ? *flags : 0;
  const int bits = raw->biBitCount;
  auto* palette = reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(raw) + raw->biSize);
  BYTE* rows = reinterpret_cast<BYTE*>(palette) + 4ull * raw->biClrUsed;
  const int width = std::max<int32_t>(raw->biWidth, 0);
  const int height = std::abs(raw->biHeight);
  // Rows are padded, so each row start is computed from rowBytes instead of running on from the
  // previous pixel.
  const uint32_t rowBytes = DibRowBytes(static_cast<uint64_t>(width) * bits);
  auto forPixels = [&](auto fn) {
    const int step = bits / 8;
    for (int y = 0; y < height; ++y) {
      BYTE* p = rows + static_cast<size_t>(y) * rowBytes;
      for (int x = 0; x < width; ++x, p += step) fn(p);
    }
  };
  if (m_nGrayMode & 1) {
    // Bytes are in blue, green, red order, weighted 11, 59 and 30 percent: 100, 150, 200 gives
    // 159, and 189 after the 30 added for 8- and 24-bit tiles.
    auto grey = [](const BYTE* p) { return (11 * p[0] + 59 * p[1] + 30 * p[2]) / 100; };
    if (bits == 8) {
      // For 8 bits it is enough to change the palette; the pixel indexes stay.
      for (uint32_t i = 0; i < raw->biClrUsed; ++i) {
        BYTE* q = reinterpret_cast<BYTE*>(&palette[i]);
        const BYTE v = static_cast<BYTE>(std::min(grey(q) + 30, 255));
        q[0] = q[1] = q[2] = v;
      }
      f |= 1;
    } else if (bits == 24 || bits == 32) {
      const int lighten = bits == 24 ? 30 : 0;
      forPixels([&](BYTE* p) {
        const BYTE v = static_cast<BYTE>(std::min(grey(p) + lighten, 255));
        p[0] = p[1] = p[2] = v;
      });
      f |= 1;
    }
  }
  if (m_nBrightness > 0) {
    RASTERDESC desc{};
    if (RasterDescFromDib(raw, &desc) == RASTER_OK) {
      // Source and target are the same raster, so the copy changes in place. A brightness of 20
      // gives the exponent argument 0.8.
      RasterGamma((100.0 - m_nBrightness) / 100.0, &desc, &desc);
      f |= 2;
    }
  }
  if (m_nFade > 0) {
    if (bits == 8) {
      for (uint32_t i = 0; i < raw->biClrUsed; ++i) {
        BYTE* q = reinterpret_cast<BYTE*>(&palette[i]);
        for (int c = 0; c < 3; ++c) q[c] = static_cast<BYTE>(FadeChannel(q[c], m_nFade));
      }
      f |= 4;
    } else if (bits == 24 || bits == 32) {
      forPixels([&](BYTE* p) {
        for (int c = 0; c < 3; ++c) p[c] = static_cast<BYTE>(FadeChannel(p[c], m_nFade));
      });
      f |= 4;
    }
  }
  // Bit 0 stands for grey, bit 1 for brightness and bit 2 for fade, added to the bits the caller
  // passed in. A bit is set when the step ran for this pixel format.
  if (flags) *flags = f;
  return copy;
}
