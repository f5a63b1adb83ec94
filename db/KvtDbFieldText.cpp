// Canonical texts of values (the exchange form that the parsers read back)
// and the helpers the display texts share.
#include "db/KvtDbFieldText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "db/KvtDbColorSyntax.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldLinks.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbValueRecords.h"
#include "platform/com/OleDecimal.h"
#include "util/HxAngle.h"
#include "util/HxFormat.h"
#include "util/HxNumber.h"
#include "util/HxWideText.h"

namespace {
constexpr LCID kSystemDefaultLocale = 0x0800;
}

// ---- helpers ----------------------------------------------------------------------------

void KvtCopyToBuffer(const std::u16string& text, char16_t* buffer, int size) {
  // Nothing is written without room for the terminator.
  if (!buffer || size <= 0) return;
  // Longer text is cut without notice: a buffer of 8 units receives 7 and the terminator.
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::copy_n(text.begin(), n, buffer);
  buffer[n] = 0;
}

char16_t* MakeAffixFormat(int width, char16_t* buffer) {
  // Builds a format for prefix, value and suffix in which only the value is padded: width 8 gives
  // "%s%8s%s", and a negative width aligns left. The caller's buffer must hold 32 units.
  HxFormatBuffer(buffer, 32, u"%%s%%%ds%%s", width);
  return buffer;
}

void ReplaceBlanks(char16_t* text, char16_t c) {
  // Both the ASCII blank and the ideographic space U+3000 are replaced, in place and without
  // changing the length. A null text is ignored.
  for (; text && *text; ++text)
    if (*text == u' ' || *text == u'\u3000') *text = c;
}

void ReplaceBlanks(std::u16string& text, char16_t c) {
  for (char16_t& u : text)
    if (u == u' ' || u == u'\u3000') u = c;
}

double FractionToDouble(const KvtFraction& f) {
  if (f.Denominator <= 0) return 0.0;
  if (f.Numerator == std::numeric_limits<int32_t>::min() && f.Denominator == 1) return f.Numerator;
  return static_cast<double>(f.Numerator / f.Denominator);
}

KvtFraction FractionFromInt(int n) { return {n, 1}; }

KvtFraction FractionFromDouble(double x) {
  const double scaled = std::round(x * 1000.0);
  int32_t n = 0;
  // Infinity and NaN give 0/1000. The clamp comes before the cast because converting an
  // out-of-range double to an integer is undefined, so results stop near 2147483.647 on either
  // side.
  if (std::isfinite(scaled))
    n = static_cast<int32_t>(std::clamp(scaled, -2147483648.0, 2147483647.0));
  // Fixed thousandths, not reduced: 2.5 becomes 2500/1000.
  return {n, 1000};
}

void SetFraction(KvtFraction* f, int numerator, int denominator) {
  if (!f) return;
  // Moves the sign to the numerator, so 3/-4 is stored as -3/4. The unsigned subtraction avoids
  // signed overflow; the smallest int stays as it is. A zero denominator is stored unchanged.
  if (denominator < 0) {  // negated in two's complement, as the stored ints wrap
    numerator = static_cast<int>(0u - static_cast<unsigned>(numerator));
    denominator = static_cast<int>(0u - static_cast<unsigned>(denominator));
  }
  f->Numerator = numerator;
  f->Denominator = denominator;
}

std::u16string ExponentText(double x, int width, int decimals) {
  std::u16string text = HxFormat(u"%.*E", std::max(decimals, 0), x);
  // Pads the exponent to at least three digits: "1.5E+07" becomes "1.5E+007". The offset of 2
  // skips the E and its sign.
  const size_t e = text.find(u'E');
  if (e != std::u16string::npos && e + 2 < text.size()) {
    const size_t digits = text.size() - (e + 2);
    if (digits < 3) text.insert(e + 2, 3 - digits, u'0');
  }
  const size_t w = static_cast<size_t>(std::clamp(width, 0, 1 << 20));  // as the formatter bounds widths
  // The width is applied after the exponent has grown, otherwise the text could come out wider
  // than asked.
  if (text.size() < w) text.insert(0, w - text.size(), u' ');
  return text;
}

void TrimExponent(std::u16string& text) {
  // Turns "1.5E+007" into "1.5E+07" and leaves "1.5E+123" alone. It does not look for an E, so it
  // may only be given texts that end in a three-digit exponent; "1000" would become "100".
  if (text.size() >= 3 && text[text.size() - 3] == u'0') text.erase(text.size() - 3, 1);
}

std::u16string FontCanonicalText(const void* r, bool withColour) {
  // The record starts with its own size; a mismatch gives an empty text, which TextAttribText
  // relies on to choose its placeholder.
  if (RecGet<int32_t>(r, 0) != kFontFaceSize) return {};
  const auto font = ValueRecordAt<KvtFontFaceRecord>(r);
  const LOGFONTW& lf = font.Font;
  const std::u16string face = FontFaceName(r);
  std::u16string text = HxFormat(u"%d:%d:%d:%d:%d:%d:%d:%d:%d:%d:%d:%d:%d:%s", lf.lfHeight, lf.lfWidth,
                                 lf.lfEscapement, lf.lfOrientation, lf.lfWeight, int{lf.lfItalic},
                                 int{lf.lfUnderline}, int{lf.lfStrikeOut}, int{lf.lfCharSet}, int{lf.lfOutPrecision},
                                 int{lf.lfClipPrecision}, int{lf.lfQuality}, int{lf.lfPitchAndFamily}, face.c_str());
  // The colour is left out inside a text attribute, which writes a colour of its own.
  if (withColour) HxAppendFormat(text, u":%08x", font.Color);
  return text;
}

std::u16string TextSizeCanonicalText(const void* r) {
  if (RecGet<int32_t>(r, 0) != kTextSizeSize) return {};
  const auto size = ValueRecordAt<KvtTextSizeRecord>(r);
  // The three sizes are padded to five places, so 3.5 is written with two leading blanks.
  return HxFormat(u"%5.1f:%5.1f:%5.1f:%d", size.H, size.W, size.P, size.F);
}

std::u16string TextBoxCanonicalText(const void* r) {
  if (RecGet<int32_t>(r, 0) != kTextBoxSize) return {};
  const auto b = ValueRecordAt<KvtTextBoxRecord>(r);
  auto f = [](float v) { return static_cast<double>(v); };
  auto u = [](uint8_t v) { return static_cast<uint32_t>(v); };
  // The arguments must match the format one by one. The top bit of FrameSwitch is written first as
  // an inverted flag, 0 when set and 1 when clear, and then the whole word follows. The first
  // point stands before the leader values, the other three after the point count.
  return HxFormat(
      u"%d,%u,%u,%.2f,%u,%u,%.2f,%.2f,%.2f,%u,%u,%.2f,%u,%d,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%u,%u,%u,%.2f,%u",
      b.FrameKind, b.Frame8, b.Frame12, f(b.Frame16), (b.FrameSwitch & 0x80000000u) ? 0u : 1u, b.FrameSwitch,
      f(b.Frame24), f(b.X[0]), f(b.Y[0]), b.LeaderStyle, b.LeaderColor, f(b.LeaderWidth),
      u(static_cast<uint8_t>(b.NotScaled)), b.PointCount, f(b.X[1]), f(b.Y[1]), f(b.X[2]), f(b.Y[2]), f(b.X[3]),
      f(b.Y[3]), f(b.Margin), u(b.Flag84), u(b.ArrowType), u(b.ArrowAtAnchor), f(b.ArrowSize), u(b.Placement));
}

std::u16string ScaleCtrlCanonicalText(const void* r) {
  // There is no size check here, so this text is never empty and needs no placeholder in
  // TextAttribText.
  const auto scale = ValueRecordAt<ScaleDispControl>(r);
  return HxFormat(u"%d,%.2f,%.2f", scale.Ctrl, static_cast<double>(scale.MinDenomi),
                  static_cast<double>(scale.MaxDenomi));
}

std::u16string ColorValueText(uint32_t word, bool cmyk) {
  if (cmyk)
    return HxFormat(u"%3d: %3d: %3d: %3d", CmykCyan(word), CmykMagenta(word), CmykYellow(word), CmykBlack(word));
  // The lowest byte comes first: 0x00FF8040 gives " 64: 128: 255". The top byte is not shown.
  return HxFormat(u"%3d: %3d: %3d", static_cast<int>(word & 0xFF), static_cast<int>((word >> 8) & 0xFF),
                  static_cast<int>((word >> 16) & 0xFF));
}

bool DecimalValueText(const void* value, std::u16string* text) {
  DECIMAL d;
  // Copied into a local DECIMAL, so the value may lie at any address in a record.
  std::memcpy(&d, value, sizeof(d));
  text->clear();
  // A failed conversion returns false, so the caller must test the result before using the text.
  return SUCCEEDED(VarBstrFromDec(&d, kSystemDefaultLocale, 0, text));
}

std::u16string FontFaceName(const void* record) {
  // One unit more than the record holds, all zero, so a face name that fills its array is still
  // terminated.
  char16_t face[LF_FACESIZE + 1] = {};
  std::memcpy(face, ValueRecordAt<KvtFontFaceRecord>(record).Font.lfFaceName, LF_FACESIZE * 2);
  return std::u16string(HxView(face));
}

// ---- canonical text -------------------------------------------------------------------------

namespace {

// One token of a Circle or ArcArrow text: the value at `place` (moved by
// `base`) in `format`.
void AppendToken(std::u16string& text, const void* r, const KvtTokenPlace& place, int base, const char16_t* format) {
  const int at = base + place.offset;
  switch (place.kind) {
    case KvtTokenPlace::kInt:
      // The format decides how the same four bytes are read: all bits set print as 4294967295 with
      // "u" and as -1 without it. Reading and format thus stay in agreement.
      if (std::u16string_view(format).find(u'u') != std::u16string_view::npos)
        HxAppendFormat(text, HxRuntimeFormat(format), RecGet<uint32_t>(r, at));
      else
        HxAppendFormat(text, HxRuntimeFormat(format), RecGet<int32_t>(r, at));
      break;
    case KvtTokenPlace::kFloat: HxAppendFormat(text, HxRuntimeFormat(format), static_cast<double>(RecGet<float>(r, at))); break;
    case KvtTokenPlace::kByte: HxAppendFormat(text, HxRuntimeFormat(format), int{RecGet<uint8_t>(r, at)}); break;
    case KvtTokenPlace::kDouble: HxAppendFormat(text, HxRuntimeFormat(format), RecGet<double>(r, at)); break;
  }
}

std::u16string CircleText(const void* r) {
  if (RecGet<int32_t>(r, 0) != kCircleSize) return {};
  // In the order of kCircleTokenPlaces.
  static constexpr const char16_t* kFormats[17] = {u"%u",  u",%u",  u",%u", u",%.1f", u",%u", u",%u",
                                                   u",%u", u",%u",  u",%.2f", u",%d",  u", %d", u",%d",
                                                   u",%d", u",%d",  u",%d", u",%d",   u",%.1f"};
  std::u16string text;
  // Formats and places are paired by index, so a token added to one table needs its partner in the
  // other. The commas belong to the formats; the first has none.
  for (int i = 0; i < 17; ++i) AppendToken(text, r, kCircleTokenPlaces[i], 0, kFormats[i]);
  return text;
}

std::u16string ArcArrowText(const void* r) {
  if (RecGet<int32_t>(r, 0) != kArcArrowSize) return {};
  // In the order of kArcArrowTokenPlaces.
  static constexpr const char16_t* kFormats[6] = {u"%d,", u"%u,", u"%.1f,", u"%d,", u"%.1f,", u"%.2f,"};
  std::u16string text;
  // Writes six tokens for each of the three parts, stepping through the record by the part stride.
  // Each token ends in a comma, so the byte list after it can start without one.
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 6; ++i) AppendToken(text, r, kArcArrowTokenPlaces[i], kArcArrowPartStride * k, kFormats[i]);
  // The part bytes come together at the end, not with their parts; the first uses the format
  // without a comma.
  for (int k = 0; k < 3; ++k)
    HxAppendFormat(text, {k != 0, u",%d", u"%d"}, int{RecGet<uint8_t>(r, kArcArrowPartByte + kArcArrowPartStride * k)});
  return text;
}

std::u16string TextAttribText(const void* r) {
  if (RecGet<int32_t>(r, 0) != kTextAttribSize) return {};
  const auto* p = static_cast<const uint8_t*>(r);
  const auto a = ValueRecordAt<KvtTextAttribRecord>(r);
  // Nested records check their own sizes, so one can fail alone. A placeholder then takes its
  // place and the text keeps its nine parts between semicolons.
  std::u16string font = FontCanonicalText(p + offsetof(KvtTextAttribRecord, Font), false);
  if (font.empty()) font = u"FontFace()";
  std::u16string size = TextSizeCanonicalText(p + offsetof(KvtTextAttribRecord, TextSize));
  if (size.empty()) size = u"FontSize()";
  std::u16string box = TextBoxCanonicalText(p + offsetof(KvtTextAttribRecord, TextBox));
  if (box.empty()) box = u"TextBox()";
  return HxFormat(u"%d;%s;%u;%s;%s;%s;%.2f;%d;%d", a.FieldIndex, font.c_str(), a.Color, size.c_str(), box.c_str(),
                  ScaleCtrlCanonicalText(p + offsetof(KvtTextAttribRecord, ScaleCtrl)).c_str(), a.Rotation,
                  int{a.Mask}, a.TextAlign);
}

std::u16string RealCanonicalText(const KvtDbField& f, double v) {
  // Infinity and NaN have no canonical text.
  if (!std::isfinite(v)) return {};
  const int compat = KvtFieldGetDefaults().CompatCurrency;
  // The flags are tested in order, so currency wins over exponent and exponent over the DMS form.
  // Bit 1 of CompatCurrency switches the currency form off for reals, and the later tests then
  // apply.
  if ((f.Flags & kFieldCurrency) && !(compat & 1)) return HxFormatFixedText(v, f.Disp2);
  if (f.Flags & kFieldExponent) {
    // At least 15 decimals are written whatever the display setting: Disp2 of 2 and Disp1 of 10
    // give 15 decimals in a width of 19.
    const int d = std::max(f.Disp2, 15);
    return ExponentText(v, std::max(f.Disp1, d + 4), d);
  }
  if (f.Flags & kFieldHex) return HxDmsText(v, f.Disp2);
  // The digit count also never falls below 15: Disp2 of 2 gives 15, Disp2 of 14 gives 18.
  return HxFormatNumber(v, std::max(f.Disp2 + 4, 15));
}

std::u16string CanonicalText(const KvtDbField& f, const void* v) {
  switch (f.Type) {
    case kFtString:
    case kFtNumeric:
      return std::u16string(HxView(static_cast<const char16_t*>(v)));
    case kFtInteger: {
      const int32_t n = RecGet<int32_t>(v, 0);
      // Bit 2 works the other way round from bit 1 for reals: integers get the currency form only
      // when it is set.
      if ((KvtFieldGetDefaults().CompatCurrency & 2) && (f.Flags & kFieldCurrency))
        return HxFormatFixedText(n, f.Disp2);
      return HxFormat(u"%d", n);
    }
    case kFtIntegerZeroForward:
      // Disp1 is the zero-padded width: 42 with Disp1 of 6 gives "000042".
      return HxFormat(u"%0*d", f.Disp1, RecGet<int32_t>(v, 0));
    case kFtInteger64:
      return HxFormat(u"%I64d", RecGet<int64_t>(v, 0));
    case kFtReal:
    case kFtRotation:
      return RealCanonicalText(f, RecGet<double>(v, 0));
    case kFtBool:
    case kFtMask:
    case kFtTextAlign:
      // These types occupy a single byte, so reading an int here would take in bytes that are not
      // theirs.
      return HxFormat(u"%d", static_cast<int>(RecGet<uint8_t>(v, 0)));
    case kFtDegree:
      return HxDmsText(RecGet<double>(v, 0), kDegreeTextDecimals);
    case kFtFraction:
      // Written as stored, without reducing: 2500/1000 stays 2500/1000.
      return HxFormat(u"%d/%d", RecGet<int32_t>(v, 0), RecGet<int32_t>(v, 4));
    case kFtDecimal: {
      std::u16string text;
      return DecimalValueText(v, &text) ? text : std::u16string();
    }
    case kFtFontFace:
      return FontCanonicalText(v, true);
    case kFtColor:
      return ColorValueText(RecGet<uint32_t>(v, 0), f.Cmyk != 0);
    case kFtTextSize:
      return TextSizeCanonicalText(v);
    case kFtCircle:
      return CircleText(v);
    case kFtArcArrow:
      return ArcArrowText(v);
    case kFtTextBox:
    case kFtChart:
      // A chart value is read through the text box record and gives an empty text when its size
      // word differs.
      return TextBoxCanonicalText(v);
    case kFtDateTime:
      return FieldDateText(RecGet<double>(v, 0), f.DateTimeType, f.DateTimeTypeEx);
    case kFtScaleCtrl:
      return ScaleCtrlCanonicalText(v);
    case kFtTextAttrib:
      return TextAttribText(v);
    case kFtEnum:
      return HxFormat(u"%d", RecGet<int32_t>(v, 0));
    default:
      // A type without a canonical form gives an empty text and no error.
      return {};
  }
}

}  // namespace

void KvtDbField::ValueToText(const void* value, char16_t* buffer, int size) const {
  // A null value still writes the buffer, as an empty string, so callers never see old contents.
  KvtCopyToBuffer(value ? CanonicalText(*this, value) : std::u16string(), buffer, size);
}

void KvtDbField::ValueToShortText(const void* value, char16_t* buffer, int size) const {
  std::u16string text;
  if (value) {
    const int t = Type;
    if (t == kFtFontFace) {
      if (RecGet<int32_t>(value, 0) == kFontFaceSize) {
        const auto font = ValueRecordAt<KvtFontFaceRecord>(value);
        const LOGFONTW& lf = font.Font;
        // Keeps five numbers, the face name and the colour, leaving out the style, character set
        // and quality values of the canonical form.
        text = HxFormat(u"%d:%d:%d:%d:%d:%s:%08x", lf.lfHeight, lf.lfWidth, lf.lfEscapement, lf.lfOrientation,
                        lf.lfWeight, FontFaceName(value).c_str(), font.Color);
      }
    } else if ((t >= 0 && t <= 9) || (t >= 12 && t <= 18) || (t >= 22 && t <= 26) || t == kFtEnum) {
      // Types outside these ranges, other than kFtEnum, leave the text empty, even where
      // ValueToText would give one.
      text = CanonicalText(*this, value);
    }
  }
  KvtCopyToBuffer(text, buffer, size);
}
