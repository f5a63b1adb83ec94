// The style vocabulary of the HTML label drawer: declaration lists
// ("name: value; ...") read into a style record, and the readers of single
// values (keywords, sizes with units, colours, flag letters) that tags and
// table attributes call directly.
#pragma once

#include <string>
#include <string_view>

#include "draw/html/HtmlColorNames.h"
#include "draw/html/HtmlStyle.h"

namespace html {

// What sizes with units are measured against: the resolution for in, cm,
// mm, pt and pc, the height of "x" in the selected font (ex) and its
// character height (em).
struct HtmlUnits {
  int dpi = 96;
  int exHeight = 0;
  int emHeight = 0;
};

// The readers' context: units and the colour names.
struct HtmlValueContext {
  HtmlUnits units;
  const HtmlColorNames* colors = &HtmlColorNames::Standard();
};

// Sizes. flags bit 0 allows the font-size steps 1 to 7 (8, 10, 12, 14, 18,
// 24, 36). A leading sign is removed from `value` (the caller's string) and
// has no further effect. A percentage answers the bare fraction.
constexpr int kSizeFontSteps = 1;
double ParseSize(std::u16string& value, double current, int flags, const HtmlUnits& units);
// The same on a copy of the value.
double ParseSizeOf(std::u16string_view value, double current, int flags, const HtmlUnits& units);
bool IsPercent(std::u16string_view value);
// A double truncated toward zero and held within the int range (NaN gives 0).
int TruncSize(double value);

COLORREF ParseColor(std::u16string_view value, COLORREF current, const HtmlColorNames& names);

// Keyword readers; "current" comes back where the value is not recognised.
int ParseFontStyle(std::u16string_view value, int current);
int ParseFontWeight(std::u16string_view value);
int ParseTextAlign(std::u16string_view value, int current);
int ParseVerticalAlign(std::u16string_view value, int current);
int ParseTextTransform(std::u16string_view value, int current);
int ParseBorderStyle(std::u16string_view value, int current);
int ParseBorderWidth(std::u16string_view value, int current, const HtmlUnits& units);
int ParseFillEffect(std::u16string_view value, int current, const HtmlUnits& units);
void ParseTextDecoration(std::u16string_view value, HtmlStyle& style);

// A background colour: "transparent" or empty clears the background, any other value fills it opaque.
void ParseBackground(std::u16string_view value, HtmlStyle& style, const HtmlColorNames& names);

// The letter codes of the font tag's "style" attribute (b, i, u, s, o; '-' switches off).
void ParseFontFlags(std::u16string_view value, HtmlStyle& style);
// The effect letters of images (g, d, l, s); a shadow only when an offset is set.
int ParseImageEffects(std::u16string_view value, int shadowDx, int shadowDy, bool shadowGradient);

// Reads a declaration list (lower-cased first) into the record.
void ParseDeclarations(std::u16string_view text, HtmlStyle& style, const HtmlValueContext& context);

// The face name of a font record (bounded by its field).
std::u16string FaceName(const LOGFONTW& font);

// The defaults of a text's style, with the font of the base font.
void ResetDefaultStyle(HtmlStyle& style, const LOGFONTW& base);

}  // namespace html
