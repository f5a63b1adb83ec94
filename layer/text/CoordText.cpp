// Coordinate and height texts of a layer.
#include <cstring>

#include "layer/ElementText.h"
#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"
#include "util/HxAngle.h"
#include "util/HxFormat.h"
#include "util/HxNumber.h"

// Writes a position or a height into the caller's string, through the layer services when the
// layer has a project and with plain number formatting otherwise. FormatCoord first replaces type
// 0 by the layer's own type, and type 2 takes the longitude and latitude form before the project
// is considered.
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
  // Type 1 puts y first: (10, 20) with 2 decimals and `fixed` off gives "20.00 10.00".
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
    // The two switches travel as bits, so both together pass 3.
    out = KvtLayerGetServices().FormatHeight(project, value, (unit ? 1 : 0) | (fixed ? 2 : 0));
    return out;
  }
  out = fixed ? HxFormatFixedTrimmed(value, 3) : HxFormat(u"%.3f", value);
  if (unit) out += u"(m)";
  return out;
}
