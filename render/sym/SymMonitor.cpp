/*
 * Works out pixels per millimetre either from an EDID block and a pixel size or from a setting's
 * text. The process-wide value uses the text alone and is computed once, then shared by all
 * callers.
 */
#include "render/sym/SymMonitor.h"

#include <cmath>
#include <mutex>
#include <string>

#include "util/HxConf.h"
#include "util/HxXmlValues.h"

int EdidSizeCm(const uint8_t* edid, size_t size, int& widthCm, int& heightCm) {
  static const uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  // The lower bound makes bytes 21 and 22 readable.
  if (!edid || size < 23 || size > 256) return 0;
  for (int i = 0; i < 8; ++i)
    if (edid[i] != kHeader[i]) return 0;
  if (edid[21] == 0 || edid[22] == 0) return 0;
  widthCm = edid[21];
  heightCm = edid[22];
  return 1;
}

int EdidPixelsPerMm(int widthPx, int heightPx, const uint8_t* edid, size_t size, double& x, double& y) {
  int w = 0, h = 0;
  if (widthPx <= 0 || heightPx <= 0 || !EdidSizeCm(edid, size, w, h)) return 0;
  // Centimetres times 10 are millimetres: 1920 pixels over 48 cm give 4 per mm.
  x = widthPx / (w * 10.0);
  y = heightPx / (h * 10.0);
  return 1;
}

int MonitorPixelsPerMmFromText(const std::u16string& text, double& x, double& y) {
  double v[2] = {0, 0};
  if (text.empty() || HxParseDouble2(text, v) != 1) return 0;
  // Writing the negated form also rejects zero and negative values.
  if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !(v[0] > 0) || !(v[1] > 0)) return 0;
  x = v[0];
  y = v[1];
  return 1;
}

int GetMonitorPixelsPerMm(double& x, double& y) {
  static std::once_flag once;
  static int measured = 0;
  static double mx = 0, my = 0;
  // Concurrent first callers wait here until the three statics are set.
  std::call_once(once, [] {
    measured = MonitorPixelsPerMmFromText(HxConfGetString(u"LineSymbol", u"MonitorPixelsPerMm", u""), mx, my);
  });
  x = measured ? mx : 0;
  y = measured ? my : 0;
  return measured;
}
