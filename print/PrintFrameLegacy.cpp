/*
 * Turns the two older fixed-size frame records into PrintFrameInfo. Both forms hold the same
 * fields, but their pens differ in size, so a table of offsets per form lets one routine read
 * either. When reading from a file, the leading size picks the form, and a record of the first
 * form is widened to the second before it is converted.
 */
#include "print/PrintFrameLegacy.h"

#include <cstring>
#include <string>

#include "doc/BlockFile.h"
#include "print/PrintFrameInfo.h"
#include "style/StyleFileRecords.h"
#include "util/HxFieldBytes.h"
#include "util/HxFileBase.h"

namespace {

// Where the fields of the two forms lie; the text entries are the same in both.
struct FrameLayout {
  // Byte offsets from the record start, plus the size of a pen slot. The second form's pens are 28
  // bytes longer, so its outer pen lies 28 further on (468 against 440) and everything from
  // inSpace on lies 56 further (664 against 608).
  size_t inPen, outPen, penBytes, inSpace, outSpace, coordSpace, coordFont, mantissa, coordColor, texts, km, f3;
};
constexpr FrameLayout kV1{276, 440, 164, 608, 640, 672, 680, 740, 744, 752, 5072, 5076};
constexpr FrameLayout kV2{276, 468, 192, 664, 696, 728, 736, 796, 800, 808, 5128, 5132};
constexpr size_t kTitle = 4, kTitleBytes = 260, kInFlag = 264, kOutFlag = 268, kCoordFlag = 272;
// Offsets within one text entry. The size part takes the last 32 bytes, 328 up to 360.
constexpr size_t kTextEntry = 360, kTextDisp = 0, kTextText = 8, kTextTextBytes = 256, kTextFont = 264,
                 kTextColor = 324, kTextSize = 328;
constexpr size_t kFontNumbers = 28, kFontFace = 32, kFontBytes = 60;
constexpr size_t kSpaceBytes = 32;

template <typename T>
T At(const uint8_t* p, size_t offset) {
  return HxFieldAt<T>(p, offset);
}

// A narrow text up to its zero byte within its field.
std::u16string Narrow(const uint8_t* p, size_t bytes) { return HxNarrowField(p, bytes); }

// The 28 bytes of numbers match the start of LOGFONTW, but the face is narrow and has to be
// widened. At most 31 characters are copied, so the zero from the cleared structure ends the name.
LOGFONTW FontOf(const uint8_t* p) {
  LOGFONTW lf{};
  std::memcpy(&lf, p, kFontNumbers);
  const std::u16string face = Narrow(p + kFontNumbers, kFontFace);
  std::memcpy(lf.lfFaceName, face.data(), std::min<size_t>(face.size(), 31) * sizeof(char16_t));
  return lf;
}

_FRECT SpaceOf(const uint8_t* p) {
  const double v[4] = {At<double>(p, 0), At<double>(p, 8), At<double>(p, 16), At<double>(p, 24)};
  return _FRECT(v[0], v[1], v[2], v[3]);
}

// A pen of its slot's size: the 164-byte pen up to its dashes, the 192-byte
// pen with its further values; the references stored in either are never taken.
_ARCPEN PenOf(const uint8_t* p, size_t bytes) {
  _ARCPEN pen;
  if (bytes == kLegacyPenBytes2) ArcPenFromLegacy2(p, pen);
  else ArcPenFromLegacy(p, pen);
  return pen;
}

// Sets every setting of out, so nothing it held before remains. The offsets in l must belong to
// the form of r.
void ToInfo(const uint8_t* r, const FrameLayout& l, PrintFrameInfo& out) {
  out.Title = Narrow(r + kTitle, kTitleBytes);
  out.FrameIn.Flag = At<int32_t>(r, kInFlag);
  out.FrameOut.Flag = At<int32_t>(r, kOutFlag);
  out.CoordFlag = At<int32_t>(r, kCoordFlag);
  out.FrameIn.ArcPen = PenOf(r + l.inPen, l.penBytes);
  out.FrameOut.ArcPen = PenOf(r + l.outPen, l.penBytes);
  out.FrameIn.Space = SpaceOf(r + l.inSpace);
  out.FrameOut.Space = SpaceOf(r + l.outSpace);
  out.CoordSpace = At<double>(r, l.coordSpace);
  out.CoordFont = FontOf(r + l.coordFont);
  out.Mantissa = At<int32_t>(r, l.mantissa);
  out.CoordColor = static_cast<COLORREF>(At<int32_t>(r, l.coordColor));
  out.Km = At<int32_t>(r, l.km);
  out.F3 = r[l.f3];
  for (int i = 0; i < PrintFrameInfo::kTextCount; ++i) {
    // In the second form the third text (i = 2) starts at 808 + 720 = 1528, and its font at 1792.
    const uint8_t* t = r + l.texts + kTextEntry * i;
    PrintFrameText& text = out.FrameText[i];
    text.Text = Narrow(t + kTextText, kTextTextBytes);
    text.Color = static_cast<COLORREF>(At<int32_t>(t, kTextColor));
    text.FontEx = FontExInfo{};
    // The older size part is marked with its own length, 32; the current one uses 40. Any other
    // mark becomes 0.
    text.FontEx.SizeMark = At<int32_t>(t, kTextSize) == 32 ? 40 : 0;
    text.FontEx.FontFlag = At<int32_t>(t, kTextSize + 4);
    text.FontEx.FontHeight = At<double>(t, kTextSize + 8);
    text.FontEx.FontWidth = At<double>(t, kTextSize + 16);
    text.FontEx.FontPitch = At<double>(t, kTextSize + 24);
    text.Disp = At<int32_t>(t, kTextDisp);
    text.Font = FontOf(t + kTextFont);
  }
}

// A cleared record that already carries its size in the first four bytes, as ReadRecord expects of
// a stored one.
template <size_t N>
std::array<uint8_t, N> NewRecord() {
  std::array<uint8_t, N> r{};
  const int32_t size = static_cast<int32_t>(N);
  std::memcpy(r.data(), &size, sizeof size);
  return r;
}

template <size_t N>
bool ReadRecord(CFile* file, std::array<uint8_t, N>& r) {
  return DocReadExact(file, r.data(), N) && At<int32_t>(r.data(), 0) == static_cast<int32_t>(N);
}

}  // namespace

LegacyFrameV1 NewLegacyFrameV1() { return NewRecord<kLegacyFrameV1Size>(); }
LegacyFrameV2 NewLegacyFrameV2() { return NewRecord<kLegacyFrameV2Size>(); }

// Copies field by field because the places differ between the forms. What the first form does not
// have stays zero from the new record.
void LegacyFrameV1ToV2(const LegacyFrameV1& in, LegacyFrameV2& out) {
  out = NewLegacyFrameV2();
  const uint8_t* s = in.data();
  uint8_t* d = out.data();
  // The title as a zero-terminated text: nothing after its zero byte comes along.
  const size_t title = strnlen(reinterpret_cast<const char*>(s + kTitle), kTitleBytes - 1);
  std::memcpy(d + kTitle, s + kTitle, title);
  // Twelve bytes cover the three flags at 264, 268 and 272, which lie at the same places in both
  // forms.
  std::memcpy(d + kInFlag, s + kInFlag, 12);
  // Fills the first 164 bytes of the 192-byte slot; the remaining 28 stay zero.
  std::memcpy(d + kV2.inPen, s + kV1.inPen, kV1.penBytes);
  std::memcpy(d + kV2.outPen, s + kV1.outPen, kV1.penBytes);
  std::memcpy(d + kV2.inSpace, s + kV1.inSpace, kSpaceBytes);
  std::memcpy(d + kV2.outSpace, s + kV1.outSpace, kSpaceBytes);
  std::memcpy(d + kV2.coordSpace, s + kV1.coordSpace, sizeof(double));
  std::memcpy(d + kV2.coordFont, s + kV1.coordFont, kFontBytes);
  std::memcpy(d + kV2.mantissa, s + kV1.mantissa, 4);
  std::memcpy(d + kV2.coordColor, s + kV1.coordColor, 4);
  std::memcpy(d + kV2.texts, s + kV1.texts, kTextEntry * PrintFrameInfo::kTextCount);
  std::memcpy(d + kV2.km, s + kV1.km, 4);
  d[kV2.f3] = s[kV1.f3];
}

void LegacyFrameV2ToInfo(const LegacyFrameV2& in, PrintFrameInfo& out) { ToInfo(in.data(), kV2, out); }

void LegacyFrameV1ToInfo(const LegacyFrameV1& in, PrintFrameInfo& out) { ToInfo(in.data(), kV1, out); }

// Returns 1 when out was filled, and 0 with out untouched when there is no file, the size is
// unknown or the record is short.
int ReadLegacyFrame(CFile* file, PrintFrameInfo& out) {
  if (!file) return 0;
  const uint64_t at = file->GetPosition();
  int32_t size = 0;
  const bool lead = DocReadExact(file, &size, sizeof size);
  // The size was only peeked at; the record is read again from its start, size included. After an
  // unknown size the file thus stands where it was, ready for another reader.
  file->Seek(static_cast<int64_t>(at), CFile::begin);
  if (!lead) return 0;
  if (size == kLegacyFrameV2Size) {
    auto r = NewLegacyFrameV2();
    if (!ReadRecord(file, r)) return 0;
    LegacyFrameV2ToInfo(r, out);
    return 1;
  }
  if (size == kLegacyFrameV1Size) {
    auto r = NewLegacyFrameV1();
    if (!ReadRecord(file, r)) return 0;
    auto wide = NewLegacyFrameV2();
    LegacyFrameV1ToV2(r, wide);
    LegacyFrameV2ToInfo(wide, out);
    return 1;
  }
  return 0;
}
