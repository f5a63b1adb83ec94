// libFuzzer harness of the furniture's readings of attribute values: a
// stored Circle value (pen, brush, radius) and a chart field's text box with
// the chart it places (values, kind and sizes from the input), drawn on a
// small bitmap and without one.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "db/KvtChartDef.h"
#include "db/KvtDbValueRecords.h"
#include "draw/GdiCanvas.h"
#include "platform/gdi/Gdi.h"
#include "tests/platform/gdi/GdiTestCanvas.h"
#include "render/paint/drawers/MarkDrawer.h"
#include "render/paint/drawers/PaintFeatureChart.h"
#include "style/StyleRecords.h"

namespace {
double Take(const uint8_t*& p, const uint8_t* end) {
  double v = 0;
  if (end - p >= static_cast<ptrdiff_t>(sizeof v)) std::memcpy(&v, p, sizeof v), p += sizeof v;
  return v;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte: bit 0 a Circle value, else a chart: bit 1 bars, bit 2 a
  // fixed radius, bit 3 cylinders, bit 4 stacked.
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 32);
  if (!in.data) return 0;
  if (in.mode & 1) {
    _ARCPEN pen;
    _POLBRUSH brush;
    double radius = 0;
    if (CircleFieldValue(in.data, in.size, pen, brush, radius) && !std::isfinite(radius)) std::abort();
    return 0;
  }
  KvtTextBoxRecord box;
  std::memset(&box, 0, sizeof box);
  std::memcpy(&box, in.data, in.size < sizeof box ? in.size : sizeof box);
  const uint8_t* p = in.data + (in.size < sizeof box ? in.size : sizeof box);
  const uint8_t* end = in.data + in.size;
  KvtChartDef def;
  def.ChartKind = (in.mode & 2) ? KvtChartDef::kBar : KvtChartDef::kPie;
  def.PieOption = (in.mode >> 2) & 1;
  def.BarOption2 = (in.mode >> 3) & 1;
  def.BarOption4 = (in.mode >> 4) & 1;
  def.ValueFactor = Take(p, end);
  def.Size = Take(p, end);
  def.TiltAngle = Take(p, end);
  const int n = static_cast<int>((end - p) / 8) % 9;
  for (int i = 0; i < n; ++i) def.m_strFieldName.Add(u"v"), def.m_Colors.Add(0xFF102030u + i);
  PaintFeatureChart chart;
  if (!chart.Build(&def, 96, 1.0, 1.0, Take(p, end), nullptr)) return 0;
  for (int i = 0; i < n; ++i) chart.SetValue(i, Take(p, end));
  static GdiTestCanvas picture(64, 64);
  RECT r;
  chart.CalcRect(POINT{32, 32}, &box, r);
  chart.Draw(nullptr, POINT{32, 32}, &box, box.Placement);
  GdiCanvas canvas(picture.dc);
  chart.Draw(&canvas, POINT{32, 32}, &box, box.Placement);
  if (chart.LeaderCount() > 10) std::abort();
  return 0;
}
