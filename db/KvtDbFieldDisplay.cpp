// Display texts of values: what lists, inquiry windows, labels and element
// texts show. The value field gives the type, the display field the look
// (they differ when a value is reached through a link).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "db/KvtDbColorSyntax.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldLinks.h"
#include "db/KvtDbFieldText.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbValueRecords.h"
#include "geom/DecimalRounding.h"
#include "util/HxNudgeDouble.h"
#include "util/HxAngle.h"
#include "util/HxFormat.h"
#include "util/HxNumber.h"
#include "util/HxWideText.h"

namespace {

// Counted in UTF-16 units of the bare value, before prefix or suffix. StringDisplay tests it
// together with the caller's buffer size, so whichever limit is smaller decides.
constexpr size_t kLongTextUnits = 412;  // texts this long are shown without affixes

// The look of a display: prefix, suffix and width.
struct Look {
  // Held by reference: a Look is a short-lived view of the display field and must not outlive it.
  const KvtDbField& f;
  std::u16string_view Prefix() const { return f.HeadHide ? std::u16string_view() : HxView(f.Head); }
  std::u16string_view Suffix() const { return f.TailHide ? std::u16string_view() : HxView(f.Tail); }
  // prefix + x + suffix
  std::u16string Affixed(std::u16string_view x) const {
    std::u16string s(Prefix());
    s += x;
    s += Suffix();
    return s;
  }
  // prefix + x right-aligned in Disp1 characters + suffix
  std::u16string InWidth(std::u16string_view x) const {
    // Disp1 goes into the format text itself, so only the body is padded and the affixes stay
    // outside the width. The views are copied to strings first because the format call takes
    // pointers without lengths.
    char16_t format[32];
    const std::u16string pre(Prefix()), body(x), post(Suffix());
    return HxFormat(HxRuntimeFormat(MakeAffixFormat(f.Disp1, format)), pre.c_str(), body.c_str(), post.c_str());
  }
};

std::u16string TypeName(int type) { return std::u16string(HxView(FindFieldTypeEntry(type).Name)); }

// Rounding of reals before display (ModeEx bits 0-1 with Disp2 decimals).
double RoundForDisplay(const KvtDbField& f, double r) {
  // Modes 0 and 3 leave the value alone, and the later formatting rounds it: with Disp2 at 2,
  // 2.349 then prints as 2.35.
  switch (f.ModeEx & 3) {
    case 1: return FloorDigits(r, f.Disp2);
    case 2: return CeilDigits(r, f.Disp2);
    default: return r;
  }
}

// Trimming comes before InWidth, so the padding to Disp1 is worked out on the text that is really
// shown.
std::u16string ExponentDisplay(const Look& look, double r) {
  std::u16string e = ExponentText(r, look.f.Disp1, look.f.Disp2);
  TrimExponent(e);
  return look.InWidth(e);
}

std::u16string FixedDisplay(const Look& look, double r) {
  const std::u16string pre(look.Prefix()), post(look.Suffix());
  // By printf rules a negative precision counts as left out and gives six decimals, so a negative
  // Disp2 is raised to 0.
  return HxFormat(u"%s%*.*f%s", pre.c_str(), look.f.Disp1, std::max(look.f.Disp2, 0), r, post.c_str());
}

// `size` is the capacity of the caller's buffer in UTF-16 units, terminator included, not the
// length of the value. `value` comes without a length, so it must be terminated.
std::u16string StringDisplay(const Look& look, const char16_t* value, int size, bool inWidth) {
  std::u16string text(HxView(value));
  const KvtDbField& f = look.f;
  // Only the bare text is measured here. The affixed result may still exceed `size`; FormatDisplay
  // passes the limit on when it copies.
  if (text.size() < static_cast<size_t>(size) && text.size() < kLongTextUnits) {
    if (text.empty() && !f.ShowEmptyAffix) return {};
    // Blanks are replaced before the affixes and padding are added, so blanks in those remain
    // blanks.
    if (f.SpaceReplace == 1) ReplaceBlanks(text, static_cast<char16_t>(f.SpaceChar & 0xFFFF));
    return inWidth ? look.InWidth(text) : look.Affixed(text);
  }
  // Long texts lose affixes and width. With size 256 a text of 300 units is cut to 255; with size
  // 1000 a text of 412 units stays whole but bare.
  text.resize(std::min(text.size(), static_cast<size_t>(std::max(size - 1, 0))));
  if (f.SpaceReplace == 1) ReplaceBlanks(text, static_cast<char16_t>(f.SpaceChar & 0xFFFF));
  return text;
}

std::u16string IntegerDisplay(const Look& look, int64_t v, bool wide, bool zeroForward) {
  const KvtDbField& f = look.f;
  // With ZeroNul 2 the smallest value of the stored width stands for null, so a 32-bit field
  // compares with -2147483648 and a 64-bit one with INT64_MIN.
  const int64_t nullMarker = wide ? INT64_MIN : INT32_MIN;
  if ((f.ZeroNul == 1 && v == 0) || (f.ZeroNul == 2 && v == nullMarker)) return {};
  const std::u16string pre(look.Prefix()), post(look.Suffix());
  // Tested before the currency flag, which therefore has no effect on this type. With Disp1 at 5,
  // 42 gives 00042 here and three blanks plus 42 in the plain case below.
  if (zeroForward) return HxFormat(u"%s%0*d%s", pre.c_str(), f.Disp1, static_cast<int32_t>(v), post.c_str());
  if (f.Flags & kFieldCurrency) return look.InWidth(HxFormatFixedText(static_cast<double>(v), 0));
  if (wide) return HxFormat(u"%s%*I64d%s", pre.c_str(), f.Disp1, v, post.c_str());
  return HxFormat(u"%s%*d%s", pre.c_str(), f.Disp1, static_cast<int32_t>(v), post.c_str());
}

std::u16string RealDisplay(const Look& look, double stored) {
  const KvtDbField& f = look.f;
  // The zero test uses the stored value, so a small number that rounds to zero is still shown.
  // Infinities and NaN give an empty text without affixes.
  if ((f.ZeroNul == 1 && stored == 0.0) || !std::isfinite(stored)) return {};
  // Modes 1 and 2 round the stored value directly; the nudge applies only in the other modes.
  // RotationDisplay nudges first in every mode.
  const double r = (f.ModeEx & 3) == 1 || (f.ModeEx & 3) == 2 ? RoundForDisplay(f, stored) : NudgeDouble(stored);
  if (f.Flags & kFieldCurrency) return look.InWidth(HxFormatFixedText(r, f.Disp2));
  // The order of tests sets the priority: currency, exponent, then the degree-minute-second form.
  // Beyond 1e20 either way the exponent form replaces a very long row of digits, except for
  // currency, which has already returned.
  if ((f.Flags & kFieldExponent) || r > 1e20 || r < -1e20) return ExponentDisplay(look, r);
  if (f.Flags & kFieldHex) return look.InWidth(HxDmsText(r, f.Disp2));
  return FixedDisplay(look, r);
}

std::u16string RotationDisplay(const Look& look, double stored, bool degree) {
  const KvtDbField& f = look.f;
  if ((f.ZeroNul == 1 && stored == 0.0) || !std::isfinite(stored)) return {};
  const double r = RoundForDisplay(f, NudgeDouble(stored));
  // Degrees ignore Disp1 and the exponent and hex flags; only Disp2 and the affixes shape them.
  if (degree) return look.Affixed(HxDmsText(r, f.Disp2));
  if (f.Flags & kFieldExponent) return ExponentDisplay(look, r);
  if (f.Flags & kFieldHex) return look.InWidth(HxDmsText(r, f.Disp2));
  return FixedDisplay(look, r);
}

std::u16string DecimalDisplay(const Look& look, const void* v) {
  // Zero means that bytes 4 to 15 are all clear; the first four bytes are not looked at. Any
  // nonzero ZeroNul blanks it, unlike integers, where 2 hides only the null marker.
  const bool zero = RecGet<uint32_t>(v, 4) == 0 && RecGet<uint64_t>(v, 8) == 0;
  if (zero && look.f.ZeroNul != 0) return {};
  std::u16string text;
  return DecimalValueText(v, &text) ? look.Affixed(text) : std::u16string();
}

std::u16string FontDisplay(const void* v, int type) {
  if (RecGet<int32_t>(v, 0) != kFontFaceSize) return TypeName(type) + u":??";
  const std::u16string face = FontFaceName(v);
  const auto font = ValueRecordAt<KvtFontFaceRecord>(v);
  const int32_t height = font.Font.lfHeight;
  // Negated as a double, because negating the smallest int32 would overflow.
  const double absHeight = height < 0 ? -static_cast<double>(height) : height;
  // Pixels at 96 per inch to whole points, rounding halves up: a height of -13 gives 9.75, plus
  // 0.5 is 10.25, cut to 10.
  const double points = std::trunc(absHeight * 72.0 / 96.0 + 0.5);
  return HxFormat(u"%s %.1f pt %s%s%s", face.c_str(), points, (font.Color & 0x80000000u) ? u" F" : u"",
                  (font.Color & 0x07000000u) ? u" S" : u"", font.Mark ? u" N" : u"");
}

// "H:.. W:.. P:.. F:.." of a TextSize, after `prefix`.
std::u16string TextSizeDisplay(const KvtTextSizeRecord& size, const std::u16string& prefix) {
  return prefix + HxFormat(u"H:%5.1f W:%5.1f P:%5.1f F:%d", size.H, size.W, size.P, size.F);
}

std::u16string SizedName(const void* v, int type, int size) {
  return RecGet<int32_t>(v, 0) == size ? TypeName(type) : TypeName(type) + u"??";
}

std::u16string EnumDisplay(const Look& look, int32_t value) {
  const KvtDbEnumDef* def = look.f.EnumDef.get();
  if (!def) return {};
  // The first entry with the value wins if there are duplicates. A value without an entry shows
  // nothing, not even the affixes.
  for (const KvtDbEnumItem& item : def->Items)
    if (item.Value == value) return look.Affixed(HxView(item.Text));
  return {};
}

// `d` supplies the look, including the BOOL texts, the enumeration and the date format; `vf`
// supplies the type, the blobs and the note definition. Swapping them goes unnoticed until a value
// is shown through a link. `v` must point to a full value of the type of `vf`.
std::u16string Display(const KvtDbField& d, const KvtDbField& vf, const void* v, int size) {
  const Look look{d};
  const int type = vf.Type;
  switch (type) {
    case kFtString:
      return StringDisplay(look, static_cast<const char16_t*>(v), size, false);
    case kFtNumeric:
      return StringDisplay(look, static_cast<const char16_t*>(v), size, true);
    case kFtInteger:
      return IntegerDisplay(look, RecGet<int32_t>(v, 0), false, false);
    case kFtIntegerZeroForward:
      return IntegerDisplay(look, RecGet<int32_t>(v, 0), false, true);
    case kFtInteger64:
      return IntegerDisplay(look, RecGet<int64_t>(v, 0), true, false);
    case kFtReal:
      return RealDisplay(look, RecGet<double>(v, 0));
    case kFtRotation:
      return RotationDisplay(look, RecGet<double>(v, 0), false);
    case kFtDegree:
      return RotationDisplay(look, RecGet<double>(v, 0), true);
    case kFtBool:
      return look.Affixed(HxView(RecGet<uint8_t>(v, 0) ? d.BoolStrOn : d.BoolStrOff));
    case kFtFraction: {
      const int32_t den = RecGet<int32_t>(v, 4);
      // Denominators are kept positive, so zero or less marks a value that is no fraction and
      // shows as empty.
      if (den <= 0) return {};
      const std::u16string pre(look.Prefix()), post(look.Suffix());
      return HxFormat(u"%s%d/%d%s", pre.c_str(), RecGet<int32_t>(v, 0), den, post.c_str());
    }
    case kFtDecimal:
      return DecimalDisplay(look, v);
    case kFtFontFace:
      return FontDisplay(v, type);
    case kFtColor:
      return ColorValueText(RecGet<uint32_t>(v, 0), d.Cmyk == 1);
    case kFtTextSize:
      if (RecGet<int32_t>(v, 0) != kTextSizeSize) return TypeName(type) + u":??";
      return TextSizeDisplay(ValueRecordAt<KvtTextSizeRecord>(v), u"");
    case kFtMask:
      return RecGet<uint8_t>(v, 0) ? u"Mask On" : u"Mask Off";
    case kFtTextAlign:
      return std::u16string(HxView(TextAlignName(RecGet<uint8_t>(v, 0))));
    case kFtCircle:
      // The size word is checked before the members at offsets 464 and 472 are read from the
      // 492-byte record.
      if (RecGet<int32_t>(v, 0) != kCircleSize) return TypeName(type) + u":??";
      return HxFormat(u"%s:%5.1f (%d)", TypeName(type).c_str(), RecGet<double>(v, 464), RecGet<int32_t>(v, 472));
    case kFtArcArrow:
      return SizedName(v, type, kArcArrowSize);
    case kFtTextBox:
    case kFtChart:
      return SizedName(v, type, kTextBoxSize);
    case kFtDateTime: {
      const std::u16string t = FieldDateText(RecGet<double>(v, 0), d.DateTimeType, d.DateTimeTypeEx);
      // With ShowEmptyAffix set, an empty date still shows its prefix and suffix.
      if (t.empty() && !d.ShowEmptyAffix) return {};
      return look.Affixed(t);
    }
    case kFtScaleCtrl: {
      const auto scale = ValueRecordAt<ScaleDispControl>(v);
      // This record has no size word to check, so a zero Ctrl takes the place of that test.
      if (scale.Ctrl == 0) return TypeName(type) + u":??";
      return HxFormat(u"%s:%5.1f %5.1f", TypeName(type).c_str(), static_cast<double>(scale.MinDenomi),
                      static_cast<double>(scale.MaxDenomi));
    }
    case kFtTextAttrib: {
      if (RecGet<int32_t>(v, 0) != kTextAttribSize) return TypeName(type) + u"??";
      const auto a = ValueRecordAt<KvtTextAttribRecord>(v);
      const std::u16string face = FontFaceName(&a.Font);
      return TextSizeDisplay(a.TextSize, HxFormat(u"%s:%s ", TypeName(type).c_str(), face.c_str()));
    }
    case kFtTextAttribB:
      // The value bytes are not read: the text depends on the note definition of the value field
      // and is the same for every row.
      return FieldNoteIsValid(vf.GetNoteDef()) ? TypeName(type) : TypeName(type) + u"??";
    case kFtBlob:
    case kFtDbInDb:
      return FieldMemoSummary(v, FieldBlobLengthAt(vf.Blobs.get(), v), type == kFtDbInDb);
    case kFtEnum:
      return EnumDisplay(look, RecGet<int32_t>(v, 0));
    default:
      return {};
  }
}

}  // namespace

void KvtDbField::FormatDisplay(const KvtDbField* display, const KvtDbField* valueField, const void* value,
                               char16_t* buffer, int size) {
  if (!buffer || size <= 0) return;
  // Cleared before the other checks, so every later return leaves a terminated, empty text.
  buffer[0] = 0;
  if (!valueField) return;
  if (!value) {
    // A blob column without a blob for the row still says so.
    if (valueField->Type == kFtBlob || valueField->Type == kFtDbInDb)
      KvtCopyToBuffer(FieldMemoSummary(nullptr, 0, valueField->Type == kFtDbInDb), buffer, size);
    return;
  }
  // Without a display field the value field serves as its own look.
  KvtCopyToBuffer(Display(display ? *display : *valueField, *valueField, value, size), buffer, size);
}
