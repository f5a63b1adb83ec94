// The version 5 system-environment record (936 bytes) copied into the
// project's settings block field by field; the values it has no field for
// keep theirs. Offset 420 gives CrossHair2 and offset 12 DrawAttrWnd.
#include <cstring>

#include "project/io/KvtPrjLegacy.h"
#include "project/KvtSysEnv.h"

namespace {

// Copied bytewise because the record pointer need not be aligned for the type.
int32_t Int(const uint8_t* r, int at) {
  int32_t v;
  std::memcpy(&v, r + at, sizeof v);
  return v;
}

double Real(const uint8_t* r, int at) {
  double v;
  std::memcpy(&v, r + at, sizeof v);
  return v;
}

std::u16string Text(const uint8_t* r, int at) { return KvtPrjNarrowField(reinterpret_cast<const char*>(r + at), 32); }

}  // namespace

// The caller must supply at least 488 bytes, since the last value read is the double at 480.
// Nothing is checked here, and the unit factors are taken as stored, without the table lookup that
// Read does.
void KvtSysEnvReadV5Record(KvtSysEnv& env, const uint8_t* r) {
  env.CrossHair1 = Int(r, 8);
  env.MinTextSize = Real(r, 16);
  env.MaxTextSize = Real(r, 24);
  env.Separator = Text(r, 32);
  env.AttrInqMode = Int(r, 64);
  env.MinScaleDenomi = Real(r, 72);
  env.MinScaleRate = Real(r, 80);
  env.ApertureMode = Int(r, 88);
  env.DispAperture = Int(r, 92);
  env.ApertureSize = Real(r, 96);
  env.RotSymbol = Int(r, 104);
  env.RotText = Int(r, 108);
  static_assert(sizeof env.SymbolMetric == 128, "the metric block is 128 bytes");
  // Sixteen doubles fill bytes 112 to 239, right up to LengthDecimal at 240; the assertion guards
  // that fit if the array is ever resized.
  std::memcpy(env.SymbolMetric, r + 112, sizeof env.SymbolMetric);
  env.LengthDecimal = Int(r, 240);
  env.AreaDecimal = Int(r, 244);
  env.LengthUnitText = Text(r, 248);
  env.AreaUnitText = Text(r, 280);
  env.LengthUnit = Real(r, 312);
  env.AreaUnit = Real(r, 320);
  env.StatusBar1 = Int(r, 328);
  env.StatusBar2 = Int(r, 332);
  env.StatusBar1_Decimal = Int(r, 336);
  env.StatusBar2_Decimal = Int(r, 340);
  env.SnapFlag = Int(r, 408);
  env.ImageDrawMode = Int(r, 416);
  env.CrossHair2 = Int(r, 420);
  env.LengthRound = Int(r, 424);
  env.AreaRound = Int(r, 428);
  env.DrawAttrWnd = Int(r, 12);
  env.LupeWnd = Int(r, 432);
  env.AttrTip = Int(r, 436);
  env.AttrTipBk = Int(r, 440);
  for (int i = 0; i < 4; ++i) env.Tip[i] = Int(r, 444 + 4 * i);
  // These two are single bytes, unlike the other flags. Int at 464 would also take in the
  // neighbour at 465: two bytes of 1 would give at least 257 instead of 1.
  env.MinTextFix = r[464];
  env.MaxTextFix = r[465];
  env.MinViewScaleDenomi = Real(r, 472);
  env.MaxViewScaleDenomi = Real(r, 480);
}
