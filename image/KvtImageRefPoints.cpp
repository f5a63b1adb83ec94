// The image's mask as a picture of its own, and the four reference points
// kept in the image record.
#include <memory>
#include <cstring>

#include "image/DibPixels.h"
#include "image/KvtImage.h"

// Mask rows hold one bit per pixel, padded to 16 bits: a width of 17 takes 4 bytes.
int KvtImage::GetMaskRowBytes() const { return m_pMask ? ((GetWidth() + 15) >> 4) * 2 : 0; }

KvtImage* KvtImage::MaskToImage() const {
  if (!m_pMask || !m_pDib) return nullptr;
  static const RGBQUAD kBlackWhite[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  auto out = std::make_unique<KvtImage>();
  const int w = GetWidth(), h = GetHeight(this);
  if (!Create(out.get(), w, h, 1, 2, kBlackWhite, 1)) return nullptr;
  const size_t maskRow = static_cast<size_t>(GetMaskRowBytes());
  // Mask rows and bitmap rows may differ in length, and the smaller count keeps the copy inside
  // both.
  const size_t copy = std::min(maskRow, DibPixelRowBytes(out->m_pDib));
  for (int y = 0; y < h; ++y)
    std::memcpy(DibTopDownRow(GetBits(out.get()), out->m_pDib, y), m_pMask + maskRow * y, copy);
  return out.release();
}

int KvtImage::GetRefPointFlag(int index) const { return index >= 0 && index < 4 ? m_RefSet[index] : 0; }

int KvtImage::SetRefPointFlag(int index, int flag) {
  if (index < 0 || index >= 4) return 0;
  m_RefSet[index] = flag;
  return 1;
}

// An index outside 0 to 3 yields (0, 0, 0) rather than leaving out as it was.
_LPOINT KvtImage::GetRefPoint(int index, _LPOINT& out) const {
  out = index >= 0 && index < 4 ? _LPOINT(m_RefPoint[index]) : _LPOINT(0, 0, 0);
  return out;
}

int KvtImage::SetRefPoint(int index, const _LPOINT& point) {
  if (index < 0 || index >= 4) return 0;
  m_RefPoint[index] = _FPOINT(point);
  // Storing a point also marks it as set, so no separate SetRefPointFlag call is needed.
  m_RefSet[index] = 1;
  return 1;
}

int KvtImage::ClearRefPoints() {
  // Only the flags are cleared; the coordinates stay, and GetRefPoint still returns them.
  for (int& flag : m_RefSet) flag = 0;
  return 1;
}
