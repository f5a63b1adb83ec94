// Coordinate and height texts of a layer, and line feeds in value texts.
#include <cstring>

#include "layer/ElementText.h"
#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"
#include "util/HxAngle.h"
#include "util/HxFormat.h"
#include "util/HxNumber.h"

char16_t* UnescapeNewlines(char16_t* text) {
  if (!text) return text;
  char16_t* out = text;
  for (const char16_t* in = text; *in; ++in) {
    if (in[0] == u'\\' && in[1] == u'n') {
      *out++ = u'\n';
      ++in;
    } else {
      *out++ = *in;
    }
  }
  *out = 0;
  return text;
}

std::u16string& UnescapeNewlines(std::u16string& text) {
  size_t out = 0;
  for (size_t in = 0; in < text.size(); ++in) {
    if (text[in] == u'\\' && in + 1 < text.size() && text[in + 1] == u'n') {
      text[out++] = u'\n';
      ++in;
    } else {
      text[out++] = text[in];
    }
  }
  text.resize(out);
  return text;
}

std::u16string& FormatCoord(const KvtLayer& layer, std::u16string& out, const _FPOINT& p, int type, int decimals,
                            int unit, int fixed) {
  if (type == 0) type = layer.GetType();
  if (type == 2) {
    char16_t buffer[kHxPairBufferSize];
    out = HxFormatLonLat(p, decimals, buffer, kHxPairBufferSize);
    return out;
  }
  KvtMgr* project = layer.GetMgr();
  if (project || type == 3) {
    out = KvtLayerGetServices().FormatCoord(project, p, type, decimals, unit, fixed);
    return out;
  }
  const double first = type == 1 ? p.y : p.x;
  const double second = type == 1 ? p.x : p.y;
  if (fixed) {
    out = HxFormatFixedTrimmed(first, decimals) + u" " + HxFormatFixedTrimmed(second, decimals);
  } else {
    const int d = std::max(0, std::min(decimals, 30));
    out = HxFormat(u"%.*f %.*f", d, first, d, second);
  }
  return out;
}

std::u16string& FormatHeight(const KvtLayer& layer, std::u16string& out, double value, int unit, int fixed) {
  if (KvtMgr* project = layer.GetMgr()) {
    out = KvtLayerGetServices().FormatHeight(project, value, (unit ? 1 : 0) | (fixed ? 2 : 0));
    return out;
  }
  out = fixed ? HxFormatFixedTrimmed(value, 3) : HxFormat(u"%.3f", value);
  if (unit) out += u"(m)";
  return out;
}
