// The labelled report text of a fit.
#include <cmath>

#include "geom/FitParam.h"
#include "util/HxAngle.h"
#include "util/HxNumber.h"
#include "util/HxPropertyLine.h"

namespace {

void SetNumber(std::u16string& text, const char16_t* label, double v, int decimals) {
  HxTextSetString(label, HxFormatNumber(v, decimals).c_str(), text);
}

}  // namespace

std::u16string FitParam::Report(int style) const {
  std::u16string text;
  static const char16_t* const kSimilarity[] = {u"a=", u"b=", u"x0=", u"y0="};
  static const char16_t* const kAffine[] = {u"a=", u"b=", u"c=", u"d=", u"e=", u"f="};
  if (type == 1) {
    // Style 1 prints coef[1] as a, coef[0] as b, coef[5] as x0 and coef[2] as y0.
    const int order[4] = {style == 1 ? 1 : 0, style == 1 ? 0 : 1, style == 1 ? 5 : 2, style == 1 ? 2 : 5};
    for (int i = 0; i < 4; ++i) SetNumber(text, kSimilarity[i], coef[order[i]], 20);
  } else if (type == 2) {
    // Style 1 starts from the second row: a, b, c show coef[3] to coef[5], and d, e, f show
    // coef[0] to coef[2].
    for (int i = 0; i < 6; ++i) SetNumber(text, kAffine[i], coef[style == 1 ? (i + 3) % 6 : i], 20);
  } else {
    // Without a fit the text is empty, with no count or statistics.
    return text;
  }
  HxTextSetInt(u"n=", count, text);
  // Equal when every weight is 1, so an unweighted fit gets no such entry.
  if (nWeight != count) SetNumber(text, u"nWeight=", nWeight, 20);
  SetNumber(text, u"sqrt(残差平方和/n)=", rms, 3);
  text += u"\r\n'残差標準偏差\r\n";
  HxTextSetString(u"s=", (style == 2 ? HxDmsText(sigma, 3) : HxFormatNumber(sigma, 3)).c_str(), text);
  text += u"\r\n";
  return text;
}
