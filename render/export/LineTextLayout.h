// A line-aligned text on the export device: the characters spread evenly
// over the whole polyline, each turned to the direction of its segment.
// Device points in page millimetres, y upwards.
#pragma once

#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "util/HxRecords.h"

class KvtAuxDev;

struct LineTextLayout {
  const char16_t* pszText = nullptr;
  KvtAuxDev* pDev = nullptr;
  LOGFONTW lfBase{};
  LOGFONTW lfWork{};
  double fAngle = 0.0;  // degrees
  int nMode = 1;        // 1, 2: the reference point on the line; 3: each character centred on it

  void Clear() { pszText = nullptr, pDev = nullptr; }
  void Init(KvtAuxDev* dev, const LOGFONTW& lf, double angle, int mode);
  // The text spread along a polyline of device points.
  void Draw(const _FPOINT* points, int count);
  void DrawChar(double x, double y, char16_t ch);
  static double Distance(double dx, double dy);

  // One character's place: device point and angle in tenths of degrees.
  struct Placement {
    double x = 0, y = 0;
    int angle = 0;
    int index = 0;
  };
  // The places Draw puts the characters at.
  std::vector<Placement> Place(const _FPOINT* points, int count) const;
};
