// The labelled report text of a fit.
#include <cmath>

#include "geom/FitParam.h"
#include "util/HxAngle.h"
#include "util/HxFormat.h"
#include "util/HxNumber.h"

namespace {

// Removes every occurrence of label with the rest of its line and the CR
// and LF after it, then appends label, value and CR LF.
void SetLine(std::u16string& text, const std::u16string& label, const std::u16string& value) {
  if (label.empty()) return;
  for (size_t at; (at = text.find(label)) != std::u16string::npos;) {
    size_t end = text.find_first_of(u"\r\n", at);
    if (end == std::u16string::npos) end = text.size();
    while (end < text.size() && (text[end] == u'\r' || text[end] == u'\n')) ++end;
    text.erase(at, end - at);
  }
  text += label + value + u"\r\n";
}

void SetNumber(std::u16string& text, const char16_t* label, double v, int decimals) {
  SetLine(text, label, HxFormatNumber(v, decimals));
}

}  // namespace

std::u16string FitParam::Report(int style) const {
  std::u16string text;
  static const char16_t* const kSimilarity[] = {u"a=", u"b=", u"x0=", u"y0="};
  static const char16_t* const kAffine[] = {u"a=", u"b=", u"c=", u"d=", u"e=", u"f="};
  if (type == 1) {
    const int order[4] = {style == 1 ? 1 : 0, style == 1 ? 0 : 1, style == 1 ? 5 : 2, style == 1 ? 2 : 5};
    for (int i = 0; i < 4; ++i) SetNumber(text, kSimilarity[i], coef[order[i]], 20);
  } else if (type == 2) {
    for (int i = 0; i < 6; ++i) SetNumber(text, kAffine[i], coef[style == 1 ? (i + 3) % 6 : i], 20);
  } else {
    return text;
  }
  SetLine(text, u"n=", HxFormat(u"%d", count));
  if (nWeight != count) SetNumber(text, u"nWeight=", nWeight, 20);
  SetNumber(text, u"sqrt(残差平方和/n)=", rms, 3);
  text += u"\r\n'残差標準偏差\r\n";
  SetLine(text, u"s=", style == 2 ? HxDmsText(sigma, 3) : HxFormatNumber(sigma, 3));
  text += u"\r\n";
  return text;
}
