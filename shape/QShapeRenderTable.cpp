// The built-in style table of quick shapes, which sets without a table of
// their own in the project draw with and the layer form starts from.
#include <cstring>
#include <vector>

#include "shape/QShape.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"

namespace {

// A small square symbol of one colour (8 x 8, 24 bits).
std::vector<uint8_t> SquareDib(COLORREF colour) {
  constexpr int kSide = 8, kStride = 24;
  std::vector<uint8_t> dib(40 + kStride * kSide, 0);
  const int32_t head[] = {40, kSide, kSide};
  std::memcpy(dib.data(), head, sizeof head);
  const uint16_t planes = 1, bits = 24;
  std::memcpy(dib.data() + 12, &planes, 2);
  std::memcpy(dib.data() + 14, &bits, 2);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      uint8_t* p = dib.data() + 40 + y * kStride + x * 3;
      p[0] = GetBValue(colour), p[1] = GetGValue(colour), p[2] = GetRValue(colour);
    }
  return dib;
}

}  // namespace

std::unique_ptr<RenderParams> QShapeBuiltInRenderParams(const char16_t* name) {
  auto rp = std::make_unique<RenderParams>();
  rp->SetTitle(std::u16string(name) == u"QShapeLocal" ? u"QuickShapeLocal" : u"クイックシェイプ");
  for (int style = 1; style <= 5; ++style) {
    _ARCPEN pen;
    pen.Range0 = pen.Range1 = style;
    pen.Style = kPenGeometric | kPenCapSquare | static_cast<uint32_t>(style);
    pen.Width = 0.5f;
    rp->AddArcPens(&pen, 1, 1);
  }
  const COLORREF colours[4] = {0x0000FF, 0xFF0000, 0x00C000, 0x00C0FF};
  for (int k = 0; k < 4; ++k) {
    _PNTPAT pat;
    pat.Range0 = pat.Range1 = k + 1;
    const std::vector<uint8_t> dib = SquareDib(colours[k]);
    pat.Image = StyleBlock::FromBytes(dib.data(), dib.size());
    pat.ImageSize = static_cast<int32_t>(dib.size());
    pat.Spot[0] = pat.Spot[1] = 4;
    rp->AddPntPats(&pat, 1, 1);
  }
  rp->SetModified(FALSE);
  return rp;
}

std::unique_ptr<RenderParams> LoadQShapeRenderParams() { return QShapeBuiltInRenderParams(u"QShape"); }
