/*
 * Turns the words, sizes and colours written in label tags and class declarations into the numbers
 * and flags of an HtmlStyle. ParseDeclarations walks a list of "name: value" pairs and sends each
 * value to the parser for its kind, while the tag handlers call the same parsers for single
 * attributes. Sizes go through ParseSize, which needs the units of the current font and device.
 * The parsers compare with lower-case words, so the text must be lowered before it gets here.
 * Nothing is kept between calls: results are returned or written into the style passed in.
 */
#include "draw/html/HtmlValues.h"

#include <cmath>
#include <limits>

#include "draw/html/HtmlScan.h"
#include "util/HxWideText.h"

namespace html {

namespace {

constexpr int kFontSteps[7] = {8, 10, 12, 14, 18, 24, 36};

int Rounded(double x) { return RoundHalfAway(x); }

}  // namespace

// A name that fills the whole array has no closing zero, so the count also stops at LF_FACESIZE.
std::u16string FaceName(const LOGFONTW& font) {
  size_t n = 0;
  while (n < LF_FACESIZE && font.lfFaceName[n]) ++n;
  return std::u16string(font.lfFaceName, n);
}

namespace {

}  // namespace

// Cuts towards zero, so 3.7 gives 3 and -3.7 gives -3. Not-a-number becomes 0 and values beyond
// the int range stop at its ends, because converting such a double directly is undefined in C++.
int TruncSize(double value) {
  if (std::isnan(value)) return 0;
  if (value >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

bool IsPercent(std::u16string_view value) { return !value.empty() && value.back() == u'%'; }

// A percentage comes back as a fraction ("50%" as 0.5), anything else as a length, so callers that
// accept both ask IsPercent as well. An empty value gives the current one. The text is passed by
// reference and loses a leading sign in the process.
double ParseSize(std::u16string& value, double current, int flags, const HtmlUnits& units) {
  if (value.empty()) return current;
  if (IsPercent(value)) {
    const double number = HxStrToD(std::u16string_view(value).substr(0, value.size() - 1));
    // Zero and negative percentages count as not given and yield the current value.
    return number > 0 ? number / 100.0 : current;
  }
  // The sign is dropped, not applied: "+3" and "-3" both read as 3.
  if (value[0] == u'+' || value[0] == u'-') value.erase(0, 1);
  const std::u16string_view all(value);
  const std::u16string_view number = all.size() > 2 ? all.substr(0, all.size() - 2) : std::u16string_view();
  // The unit is the last two characters and the number is what stands before them. "12pt" splits
  // into 12 and "pt"; a bare "em" has no number and gives 0.
  const std::u16string_view unit = all.size() >= 2 ? all.substr(all.size() - 2) : all;
  const double n = number.empty() ? 0.0 : HxStrToD(number);
  if (unit == u"px") return n;
  if (unit == u"ex") return n * units.exHeight;
  if (unit == u"em") return n * units.emHeight;
  // Physical units go by way of inches. At 96 dots an inch "12pt" is 12 * 96 / 72 = 16, and "10mm"
  // is 960 / 25.4, cut to 37. Only cm and mm are cut here; the others keep their fraction.
  const double r = n * units.dpi;
  if (unit == u"in") return r;
  if (unit == u"cm") return TruncSize(r / 2.54);
  if (unit == u"mm") return TruncSize(r / 25.4);
  if (unit == u"pt") return r / 72.0;
  if (unit == u"pc") return r / 6.0;
  // Without a known unit the whole text is read as a number. If the caller asks for font steps, 1
  // to 7 pick from the table, so 3 means 12; 0 and numbers from 8 up stand for themselves.
  const uint32_t k = HxStrToUL(all, nullptr, 0);
  if ((flags & kSizeFontSteps) && k > 0 && k < 8) return kFontSteps[k - 1];
  return k;
}

// For callers whose text must stay untouched, as ParseSize may remove a sign from it.
double ParseSizeOf(std::u16string_view value, double current, int flags, const HtmlUnits& units) {
  std::u16string copy(value);
  return ParseSize(copy, current, flags, units);
}

// Accepts '#' with 6 or 8 digits, a plain number or a colour name; an empty value, another digit
// count or an unknown name leaves the current colour.
COLORREF ParseColor(std::u16string_view value, COLORREF current, const HtmlColorNames& names) {
  if (value.empty()) return current;
  if (value[0] == u'#') {
    std::u16string digits;
    if (value.size() == 7) {
      // A COLORREF holds red in its lowest byte, so the pairs are put in reverse: "#FF8000" is
      // read as 0080FF. With 8 digits the first pair stays on top and the other three are
      // reversed.
      digits = {value[5], value[6], value[3], value[4], value[1], value[2]};
    } else if (value.size() == 9) {
      digits = {value[1], value[2], value[7], value[8], value[5], value[6], value[3], value[4]};
    } else {
      return current;
    }
    // Read as far as the digits are hexadecimal; no sign or prefix is taken.
    uint32_t n = 0;
    for (char16_t c : digits) {
      int d;
      if (c >= u'0' && c <= u'9') d = c - u'0';
      else if (c >= u'a' && c <= u'f') d = c - u'a' + 10;
      else if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
      else break;
      n = n * 16 + static_cast<uint32_t>(d);
    }
    return n;
  }
  // A plain number is taken as a finished COLORREF, without swapping bytes.
  if (HxIsDigit(value[0])) return HxStrToUL(value, nullptr, 0);
  if (const auto found = names.Find(value)) return *found;
  return current;
}

// As in the keyword parsers below, an empty value means the default, and a word that is not known
// leaves the current setting.
int ParseFontStyle(std::u16string_view value, int current) {
  if (value.empty() || value == u"normal") return 0;
  if (value == u"italic" || value == u"oblique") return 1;
  return current;
}

// Has no current value to fall back on: "bolder" and "lighter" are the fixed weights 900 and 100,
// whatever the text around has, and other text is read as a number.
int ParseFontWeight(std::u16string_view value) {
  if (value.empty() || value == u"normal") return 400;
  if (value == u"bold") return 700;
  if (value == u"bolder") return 900;
  if (value == u"lighter") return 100;
  return HxStrToL(value);
}

int ParseTextAlign(std::u16string_view value, int current) {
  if (value.empty() || value == u"left") return kAlignLeft;
  if (value == u"center") return kAlignCenter;
  if (value == u"right") return kAlignRight;
  return current;
}

int ParseVerticalAlign(std::u16string_view value, int current) {
  if (value.empty() || value == u"baseline") return kVAlignBaseline;
  if (value == u"middle" || value == u"vcenter") return kVAlignMiddle;
  if (value == u"top") return kVAlignTop;
  if (value == u"bottom") return kVAlignBottom;
  return current;
}

// TransformRun in the tag loop acts on these numbers, so the two must be changed together.
int ParseTextTransform(std::u16string_view value, int current) {
  if (value.empty() || value == u"none") return 0;
  if (value == u"uppercase") return 1;
  if (value == u"lowercase") return 2;
  if (value == u"capitalize") return 3;
  return current;
}

int ParseBorderStyle(std::u16string_view value, int current) {
  if (value.empty() || value == u"none") return kBorderNone;
  if (value == u"solid") return kBorderSolid;
  if (value == u"dotted") return kBorderDotted;
  if (value == u"dashed") return kBorderDashed;
  if (value == u"double") return kBorderDouble;
  return current;
}

// "thin" and "thick" are relative to the current width: from 4 they give 3 and 5. From 2 they give
// 2 and 3, since halves are rounded away from zero.
int ParseBorderWidth(std::u16string_view value, int current, const HtmlUnits& units) {
  if (value == u"thin") return Rounded(current * 75.0 / 100.0);
  if (value == u"thick") return Rounded(current * 125.0 / 100.0);
  if (value == u"medium") return current;
  return TruncSize(ParseSizeOf(value, current, 0, units));
}

// A name's position in the table is the number of its effect, from "solid" as 0 to "metal" as 15,
// so the order must not change and the loop's bound has to follow the table's length.
// "transparent" is -1; text that is not a name is read as a size.
int ParseFillEffect(std::u16string_view value, int current, const HtmlUnits& units) {
  static constexpr const char16_t* kEffects[] = {u"solid",      u"hgradient", u"vgradient", u"hcgradient",
                                                 u"vcgradient", u"3hgradient", u"3vgradient", u"noise",
                                                 u"diagshade",  u"hshade",    u"vshade",    u"hbump",
                                                 u"vbump",      u"softbump",  u"hardbump",  u"metal"};
  if (value.empty()) return current;
  if (value == u"transparent") return -1;
  for (int i = 0; i < 16; ++i)
    if (value == kEffects[i]) return i;
  return TruncSize(ParseSizeOf(value, current, 0, units));
}

// Words add up from left to right on top of what the style already has: "underline overline" sets
// both and leaves a strikeout alone, while "none underline" clears all three first. An empty value
// acts as "none".
void ParseTextDecoration(std::u16string_view value, HtmlStyle& style) {
  if (value.empty()) value = u"none";
  size_t pos = 0;
  while (SkipToToken(value, pos, false)) {
    const size_t start = pos;
    while (pos < value.size() && value[pos] != u' ' && value[pos] != u',') ++pos;
    const std::u16string_view word = value.substr(start, pos - start);
    if (word == u"none") {
      style.bUnderline = style.bStrikeOut = style.bOverline = 0;
    } else if (word == u"underline") {
      style.bUnderline = 1;
    } else if (word == u"line-through") {
      style.bStrikeOut = 1;
    } else if (word == u"overline") {
      style.bOverline = 1;
    }
  }
}

void ParseBackground(std::u16string_view value, HtmlStyle& style, const HtmlColorNames& names) {
  if (value.empty() || value == u"transparent") {
    style.nBackMode = kBackTransparent;
  } else {
    // A value that ParseColor cannot read still makes the background opaque, in the colour the
    // style had before.
    style.nBackMode = kBackOpaque;
    style.crBack = ParseColor(value, style.crBack, names);
  }
}

// A sign counts for the next known letter only, after which the default is on again: "b-iu" sets
// bold, clears italic and sets underline. Other characters are skipped and do not use up the sign.
void ParseFontFlags(std::u16string_view value, HtmlStyle& style) {
  bool on = true;
  for (char16_t c : value) {
    switch (c) {
      case u'+': on = true; break;
      case u'-': on = false; break;
      case u'b': style.nFontWeight = on ? 700 : 400; on = true; break;
      case u'i': style.bItalic = on; on = true; break;
      case u'u': style.bUnderline = on; on = true; break;
      case u's': style.bStrikeOut = on; on = true; break;
      case u'o': style.bOverline = on; on = true; break;
      default: break;
    }
  }
}

int ParseImageEffects(std::u16string_view value, int shadowDx, int shadowDy, bool shadowGradient) {
  int flags = 0;
  for (char16_t c : value) {
    if (c == u'g') flags |= kEffectGrey;
    else if (c == u'd') flags |= kEffectDarken;
    else if (c == u'l') flags |= kEffectLighten;
    else if (c == u's' && (shadowDx != 0 || shadowDy != 0))
      flags |= shadowGradient ? kEffectSoftShadow : kEffectHardShadow;
  }
  return flags;
}

// Each declaration is written into the style as soon as it is read, so a later one wins over an
// earlier one and relative values build on what came before. Lowering the whole text also lowers
// font names.
void ParseDeclarations(std::u16string_view source, HtmlStyle& style, const HtmlValueContext& context) {
  if (source.empty()) return;
  const std::u16string text = Lowered(source);
  const HtmlUnits& units = context.units;
  size_t pos = 0;
  while (SkipToToken(text, pos, false)) {
    const size_t start = pos;
    // A zero here ends the whole list; declarations read so far stay in force.
    if (ScanToAny(text, pos, u" :") == 0) return;
    const std::u16string name = text.substr(start, pos - start);
    std::u16string value = ReadValueAfter(text, pos, u':', u";");
    if (name == u"font-size") {
      // A percentage scales the size in force: "150%" of 12 gives 18. The fallback of 1.0 makes a
      // percentage that is not positive leave the size unchanged.
      if (IsPercent(value))
        style.nFontSize = TruncSize(style.nFontSize * ParseSize(value, 1.0, kSizeFontSteps, units));
      else
        style.nFontSize = TruncSize(ParseSize(value, style.nFontSize, kSizeFontSteps, units));
    } else if (name == u"font-family") {
      if (!value.empty()) style.strFontFace = value;
    } else if (name == u"font-style") {
      style.bItalic = ParseFontStyle(value, style.bItalic);
    } else if (name == u"font-weight") {
      style.nFontWeight = ParseFontWeight(value);
    } else if (name == u"text-align") {
      style.nAlign = ParseTextAlign(value, style.nAlign);
    } else if (name == u"text-transform") {
      style.nTextTransform = ParseTextTransform(value, style.nTextTransform);
    } else if (name == u"color") {
      style.crText = ParseColor(value, style.crText, *context.colors);
    } else if (name == u"background-color") {
      ParseBackground(value, style, *context.colors);
    } else if (name == u"text-decoration") {
      ParseTextDecoration(value, style);
    } else if (name == u"vertical-align") {
      style.nVAlign = ParseVerticalAlign(value, style.nVAlign);
    } else if (name == u"border-color") {
      // One colour serves both sides of the border; if it cannot be read, both take the light
      // side's colour.
      style.crBorderLight = style.crBorderDark = ParseColor(value, style.crBorderLight, *context.colors);
    } else if (name == u"border-width" || name == u"size") {
      style.nBorderWidth = ParseBorderWidth(value, style.nBorderWidth, units);
    } else if (name == u"border-style") {
      style.nBorderStyle = ParseBorderStyle(value, style.nBorderStyle);
    } else if (name == u"margin-left") {  // the margins are the inner spacings of a cell ...
      style.nPaddingLeft = TruncSize(ParseSize(value, style.nPaddingLeft, 0, units));
    } else if (name == u"margin-top") {
      style.nPaddingTop = TruncSize(ParseSize(value, style.nPaddingTop, 0, units));
    } else if (name == u"margin-right") {
      style.nPaddingRight = TruncSize(ParseSize(value, style.nPaddingRight, 0, units));
    } else if (name == u"margin-bottom") {
      style.nPaddingBottom = TruncSize(ParseSize(value, style.nPaddingBottom, 0, units));
    } else if (name == u"padding-left") {  // ... and the paddings the outer ones, as stored labels expect
      style.nMarginLeft = TruncSize(ParseSize(value, style.nMarginLeft, 0, units));
    } else if (name == u"padding-top") {
      style.nMarginTop = TruncSize(ParseSize(value, style.nMarginTop, 0, units));
    } else if (name == u"padding-right") {
      style.nMarginRight = TruncSize(ParseSize(value, style.nMarginRight, 0, units));
    } else if (name == u"padding-bottom") {
      style.nMarginBottom = TruncSize(ParseSize(value, style.nMarginBottom, 0, units));
    }
  }
}

// Puts all fields back to their defaults except the background mode and the height, which are
// saved first because the assignment overwrites the whole style. From the base font only height,
// width and face are taken over.
void ResetDefaultStyle(HtmlStyle& style, const LOGFONTW& base) {
  const int backMode = style.nBackMode;
  const int height = style.nHeight;
  style = HtmlStyle();
  style.nBackMode = backMode;
  style.nHeight = height;
  style.nFontSize = base.lfHeight;
  style.nFontWidth = base.lfWidth;
  style.strFontFace = FaceName(base);
}

}  // namespace html
