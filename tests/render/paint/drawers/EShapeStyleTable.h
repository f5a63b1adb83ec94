// The style table the editing-shape overlay draws with in its tests and
// benchmarks: titled "EShape", a 0.3 mm pen, a solid brush and a plain
// point pattern, each of render key 1.
#pragma once

#include <memory>

#include "style/RenderParams.h"
#include "style/StyleRecords.h"

inline std::unique_ptr<RenderParams> EShapeStyleTable() {
  auto rp = std::make_unique<RenderParams>();
  rp->SetTitle(u"EShape");
  _ARCPEN pen;
  pen.Range0 = pen.Range1 = 1;
  pen.Width = 0.3f;
  rp->AddArcPens(&pen, 1, 1);
  _POLBRUSH brush;
  brush.Range0 = brush.Range1 = 1;
  brush.Pattern = 0;  // solid
  rp->AddPolBrushes(&brush, 1, 1);
  _PNTPAT plain;
  plain.Range0 = plain.Range1 = 1;
  rp->AddPntPats(&plain, 1, 1);
  return rp;
}
