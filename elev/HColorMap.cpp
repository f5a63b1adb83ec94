// The colour map: stops with cached HSV, the colour of a height by mode, the
// sample table of two-stop maps and the 320-byte binary record.
#include "elev/HColorMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "doc/BlockFile.h"
#include "image/DibColour.h"
#include "util/HxFileBase.h"
#include "util/HxMemFile.h"

namespace {

constexpr int kTableSamples = 1000;

void CacheHsv(__HCOLORMAP& e) {
  const double r = (e.Color & 0xFF) / 255.0, g = ((e.Color >> 8) & 0xFF) / 255.0,
               b = ((e.Color >> 16) & 0xFF) / 255.0;
  RgbToHsv(r, g, b, &e.Hue, &e.Saturation, &e.Value);
}

void SplitColor(uint32_t colour, BYTE* red, BYTE* green, BYTE* blue) {
  *red = static_cast<BYTE>(colour & 0xFF);
  *green = static_cast<BYTE>((colour >> 8) & 0xFF);
  *blue = static_cast<BYTE>((colour >> 16) & 0xFF);
}

// (64-bit int)(x x 255 + 0.5) kept in 8 bits; a value that is no number is 0.
BYTE ComponentByte(double x) {
  const double v = x * 255.0 + 0.5;
  if (!std::isfinite(v) || std::fabs(v) > 9.0e18) return 0;
  return static_cast<BYTE>(static_cast<int64_t>(v) & 0xFF);
}

template <class T>
void MapPut(uint8_t* record, int offset, const T& value) {
  std::memcpy(record + offset, &value, sizeof value);
}

template <class T>
T MapTake(const uint8_t* record, int offset) {
  T value;
  std::memcpy(&value, record + offset, sizeof value);
  return value;
}

}  // namespace

__HCOLORMAP HColorMapEntry(COLORREF colour, double height) {
  __HCOLORMAP e{};
  e.Color = colour;
  e.Height = height;
  return e;
}

HColorMap::HColorMap() {
  const __HCOLORMAP stops[2] = {HColorMapEntry(ColorStep0, 0.0), HColorMapEntry(ColorStep1, 1000.0)};
  SetColorMap(stops, 2);
}

HColorMap::~HColorMap() = default;

const __HCOLORMAP* HColorMap::GetEntry(int index) const {
  return index >= 0 && index < GetEntryCount() ? &m_Entries[static_cast<size_t>(index)] : nullptr;
}

void HColorMap::SetColorMap(const __HCOLORMAP* entries, int count) {
  if (count < 0 || (count > 0 && !entries)) count = 0;
  m_Entries.assign(entries, entries + count);
  for (__HCOLORMAP& e : m_Entries) CacheHsv(e);
  m_bReady = 1;
  MakeColorTable();
}

int HColorMap::AddEntry(const __HCOLORMAP& entry) {
  __HCOLORMAP e = entry;
  CacheHsv(e);
  auto at = std::find_if(m_Entries.begin(), m_Entries.end(), [&](const __HCOLORMAP& x) { return x.Height >= e.Height; });
  m_Entries.insert(at, e);
  return 1;
}

int HColorMap::DeleteEntry(int index) {
  if (index < 0 || index >= GetEntryCount()) return 0;
  m_Entries.erase(m_Entries.begin() + index);
  return 1;
}

void HColorMap::SortEntries() {
  if (m_Entries.empty()) return;
  std::stable_sort(m_Entries.begin(), m_Entries.end(),
                   [](const __HCOLORMAP& a, const __HCOLORMAP& b) { return a.Height < b.Height; });
  for (__HCOLORMAP& e : m_Entries) CacheHsv(e);
  m_bReady = 1;
  MakeColorTable();
}

void HColorMap::MakeColorTable() {
  m_Table.clear();
  if (m_Entries.size() != 2) return;
  const double h0 = m_Entries[0].Height, h1 = m_Entries[1].Height;
  m_Table.resize(kTableSamples);
  for (int i = 0; i < kTableSamples; ++i) {
    const double s = i / static_cast<double>(kTableSamples - 1);
    Sample& sample = m_Table[static_cast<size_t>(i)];
    sample.Height = h0 * (1 - s) + h1 * s;
    sample.Red = sample.Green = sample.Blue = 0;
    CalcColor(sample.Height, &sample.Red, &sample.Green, &sample.Blue);
  }
}

// Bands of ten height units repeating every hundred; heights of -10 and
// below (and heights beyond the int range) take band 0.
void HColorMap::BandColor(double height, BYTE* red, BYTE* green, BYTE* blue) const {
  const double f = std::floor(height);
  int index = 0;
  if (f > std::numeric_limits<int>::min() && f < std::numeric_limits<int>::max()) {
    const int k = static_cast<int>(f);
    index = (k / 10) % 10;
    if (index < 0) index = 0;
  }
  SplitColor(m_BandColors[index], red, green, blue);
}

int HColorMap::StepColor(double height, BYTE* red, BYTE* green, BYTE* blue) const {
  const int n = GetEntryCount();
  if (n == 0) {
    SplitColor(ColorNone, red, green, blue);
    return 1;
  }
  for (int i = 1; i < n; ++i) {
    if (m_Entries[static_cast<size_t>(i)].Height > height) {
      const __HCOLORMAP& lower = m_Entries[static_cast<size_t>(i - 1)];
      if (lower.Mode != 0) return 0;
      SplitColor(lower.Color, red, green, blue);
      return 1;
    }
  }
  SplitColor(m_Entries.back().Color, red, green, blue);
  return 1;
}

void HColorMap::Interpolate(double height, BYTE* red, BYTE* green, BYTE* blue) const {
  const int n = GetEntryCount();
  if (n == 1) {
    SplitColor(m_Entries[0].Color, red, green, blue);
    return;
  }
  int i = n - 1;
  for (int k = 1; k <= n - 2; ++k)
    if (m_Entries[static_cast<size_t>(k)].Height > height) {
      i = k;
      break;
    }
  const __HCOLORMAP& lo = m_Entries[static_cast<size_t>(i - 1)];
  const __HCOLORMAP& hi = m_Entries[static_cast<size_t>(i)];
  // Two stops at one height: the band is the lower stop's.
  if (hi.Height == lo.Height) {
    SplitColor(lo.Color, red, green, blue);
    return;
  }
  const double t = (height - lo.Height) / (hi.Height - lo.Height), u = 1 - t;
  double hue;
  if (lo.Saturation <= 0) {
    hue = hi.Hue;
  } else if (hi.Saturation <= 0) {
    hue = lo.Hue;
  } else if (lo.Revers) {
    double a = lo.Hue, b = hi.Hue, w = t;
    if (a > b) {
      std::swap(a, b);
      w = 1 - t;
    }
    const double d = 1 - b + a;
    const double k = d > 0 ? a / d : 0;
    if (k > w) {
      const double m = (k - w) / k;
      hue = a * m;
    } else {
      const double m = k < 1 ? (w - k) / (1 - k) : 0;
      hue = (1 - m) + b * m;
    }
  } else {
    hue = lo.Hue * u + hi.Hue * t;
  }
  const double sat = lo.Saturation * u + hi.Saturation * t;
  const double val = lo.Value * u + hi.Value * t;
  double r = 0, g = 0, b = 0;
  HsvToRgb(hue, sat, val, &r, &g, &b);
  *red = ComponentByte(r);
  *green = ComponentByte(g);
  *blue = ComponentByte(b);
}

void HColorMap::CalcColor(double height, BYTE* red, BYTE* green, BYTE* blue) const {
  if (!m_bReady) return;
  if (m_nExMode == 1) return BandColor(height, red, green, blue);
  if (m_Entries.empty()) return SplitColor(ColorNone, red, green, blue);
  if (m_nExMode == 2) {
    if (StepColor(height, red, green, blue)) return;
  } else {
    if (height < m_Entries.front().Height) return SplitColor(m_Entries.front().Color, red, green, blue);
    if (height > m_Entries.back().Height) return SplitColor(m_Entries.back().Color, red, green, blue);
  }
  Interpolate(height, red, green, blue);
}

void HColorMap::GetColor(double height, BYTE* red, BYTE* green, BYTE* blue) const {
  switch (m_nExMode) {
    case 1: return BandColor(height, red, green, blue);
    case 2:
      if (StepColor(height, red, green, blue)) return;
      return CalcColor(height, red, green, blue);
    case 3: return CalcColor(height, red, green, blue);
    default: break;
  }
  const size_t n = m_Table.size();
  if (n <= 1) return CalcColor(height, red, green, blue);
  const Sample* s;
  if (m_Table.front().Height >= height) {
    s = &m_Table.front();
  } else if (height >= m_Table.back().Height) {
    s = &m_Table.back();
  } else {
    const double first = m_Table.front().Height, last = m_Table.back().Height;
    const double at = (height - first) / (last - first) * static_cast<double>(n - 1);
    // Infinite table ends give NaN here: the first sample then, as below the table.
    const double top = static_cast<double>(n - 1);
    const size_t index = at > 0.0 ? static_cast<size_t>(at < top ? at : top) : 0;
    s = &m_Table[index];
  }
  *red = s->Red;
  *green = s->Green;
  *blue = s->Blue;
}

// ---- binary record ---------------------------------------------------------------

int HColorMap::Write(CFile* file) const {
  uint8_t record[kHColorMapRecordSize] = {};
  MapPut<int32_t>(record, 0, kHColorMapRecordSize);
  MapPut<int32_t>(record, 4, GetEntryCount());
  MapPut<int32_t>(record, 8, m_nExMode);
  MapPut<int32_t>(record, 12, m_nUserData);
  MapPut<uint32_t>(record, 16, ColorSea);
  MapPut<uint32_t>(record, 20, ColorNone);
  MapPut<uint32_t>(record, 24, ColorTop);
  MapPut<uint32_t>(record, 28, ColorBottom);
  MapPut(record, 32, LightAzimuth);
  MapPut(record, 40, LightElevation);
  MapPut(record, 48, ScatterLevel);
  MapPut(record, 56, ShadowLevel);
  MapPut<uint32_t>(record, 64, ColorLight);
  MapPut<uint32_t>(record, 68, ColorShadow);
  MapPut(record, 72, ShadowCutHeight + 9999.0);
  MapPut(record, 80, ViewAzimuth);
  MapPut(record, 88, ViewElevation);
  MapPut(record, 96, HeightFactor);
  MapPut<uint32_t>(record, 104, ColorStep0);
  MapPut<uint32_t>(record, 108, ColorStep1);
  file->Write(record, sizeof record);
  if (!m_Entries.empty())
    file->Write(m_Entries.data(), static_cast<unsigned>(m_Entries.size() * sizeof(__HCOLORMAP)));
  return 1;
}

int HColorMap::Read(CFile* file) {
  if (!file) return 0;
  uint8_t record[kHColorMapRecordSize];
  if (!DocReadExact(file, record, sizeof record) || MapTake<int32_t>(record, 0) != kHColorMapRecordSize) return 0;
  const int32_t n = MapTake<int32_t>(record, 4);
  // The stops must be there before anything is taken.
  std::vector<__HCOLORMAP> entries;
  if (n > 0) {
    if (n > kHColorMapMaxEntries || static_cast<uint64_t>(n) * sizeof(__HCOLORMAP) > DocRemaining(file)) return 0;
    entries.resize(static_cast<size_t>(n));
    if (!DocReadExact(file, entries.data(), entries.size() * sizeof(__HCOLORMAP))) return 0;
  }
  m_nExMode = MapTake<int32_t>(record, 8);
  m_nUserData = MapTake<int32_t>(record, 12);
  ColorSea = MapTake<uint32_t>(record, 16);
  ColorNone = MapTake<uint32_t>(record, 20);
  ColorTop = MapTake<uint32_t>(record, 24);
  ColorBottom = MapTake<uint32_t>(record, 28);
  LightAzimuth = MapTake<double>(record, 32);
  LightElevation = MapTake<double>(record, 40);
  ScatterLevel = MapTake<double>(record, 48);
  ShadowLevel = MapTake<double>(record, 56);
  ColorLight = MapTake<uint32_t>(record, 64);
  ColorShadow = MapTake<uint32_t>(record, 68);
  ShadowCutHeight = MapTake<double>(record, 72) - 9999.0;
  ViewAzimuth = MapTake<double>(record, 80);
  ViewElevation = MapTake<double>(record, 88);
  HeightFactor = MapTake<double>(record, 96);
  ColorStep0 = MapTake<uint32_t>(record, 104);
  ColorStep1 = MapTake<uint32_t>(record, 108);
  if (ViewAzimuth == 0 && ViewElevation == 0) {
    ViewAzimuth = 180.0;
    ViewElevation = 45.0;
  }
  if (HeightFactor == 0) HeightFactor = 2.0;
  if (n < 1) {
    m_Entries.clear();
    return 1;
  }
  SetColorMap(entries.data(), n);
  return 1;
}

std::unique_ptr<HColorMap> HColorMap::Dup() const {
  HxMemFile image;
  try {
    Write(&image);
    image.SeekToBegin();
  } catch (const CFileException&) {
    return nullptr;
  }
  auto copy = std::make_unique<HColorMap>();
  if (!copy->Read(&image)) return nullptr;
  return copy;
}
