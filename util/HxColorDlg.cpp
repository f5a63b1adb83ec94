#include "util/HxColorDlg.h"

#include "util/HxConf.h"

#include <cstring>

namespace {

// Black, blue, red, magenta, lime, cyan, yellow, white, gray, navy, maroon,
// purple, green, teal, olive, silver.
const COLORREF kDefaultCustomColors[16] = {
    RGB(0, 0, 0),       RGB(0, 0, 255),   RGB(255, 0, 0),   RGB(255, 0, 255), RGB(0, 255, 0),   RGB(0, 255, 255),
    RGB(255, 255, 0),   RGB(255, 255, 255), RGB(128, 128, 128), RGB(0, 0, 128), RGB(128, 0, 0), RGB(128, 0, 128),
    RGB(0, 128, 0),     RGB(0, 128, 128), RGB(128, 128, 0), RGB(192, 192, 192)};

constexpr const char16_t* kSection = u"HxColorDlg";
constexpr const char16_t* kKey = u"CustumColors";
static_assert(sizeof(kDefaultCustomColors) == 64);

}  // namespace

HxColorDlg::HxColorDlg(COLORREF initial, DWORD flags, void* /*parent*/) : m_color(initial), m_flags(flags) {
  std::memcpy(m_custColors, kDefaultCustomColors, sizeof m_custColors);
  SetCustomColors(nullptr);
}

void HxColorDlg::SetCustomColors(const COLORREF* colors) {
  if (colors) {
    std::memcpy(m_custColors, colors, sizeof m_custColors);
    return;
  }
  BYTE stored[sizeof m_custColors];
  if (HxConfGetBinary(kSection, kKey, stored, sizeof stored) == static_cast<int>(sizeof stored))
    std::memcpy(m_custColors, stored, sizeof m_custColors);
}

int HxColorDlg::SaveCustomColors() const {
  return HxConfWriteBinary(kSection, kKey, reinterpret_cast<const BYTE*>(m_custColors), sizeof m_custColors) ? 1 : 0;
}

void HxColorDlg::GetCustomColors(COLORREF* destination) const {
  if (destination) std::memcpy(destination, m_custColors, sizeof m_custColors);
}
