// A project of the export tests: a display mode made the project's own, its
// flags set by the caller.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "project/KvtDispMode.h"
#include "project/KvtDispModeRecords.h"
#include "project/KvtMgr.h"
#include "render/export/KvtAuxPaint.h"
#include "render/export/RecordingDev.h"
#include "render/paint/KvtPaint.h"

// set(_DISPFLAGS&) is called for the foreground and the background flags.
template <class SetFlags>
void UseTestDispMode(KvtMgr& project, const char16_t* title, SetFlags set) {
  auto mode = std::make_unique<KvtDispMode>();
  mode->SetTitle(title);
  for (_DISPFLAGS* f : {&mode->GetModeRecord()->Foreground, &mode->GetModeRecord()->Background}) set(*f);
  KvtDispMode* m = mode.get();
  project.AddDispMode(mode.release(), 1);
  project.SetDispMode(m);
}

// set(_DISPMODE&) is called for the mode record of a display mode made the project's own.
template <class SetMode>
void UseTestModeRecord(KvtMgr& project, const char16_t* title, SetMode set) {
  auto mode = std::make_unique<KvtDispMode>();
  mode->SetTitle(title);
  set(*mode->GetModeRecord());
  KvtDispMode* m = mode.get();
  project.AddDispMode(mode.release(), 1);
  project.SetDispMode(m);
}

// A paint of the project onto the device along the codes: a 100 x 100 mm page, a map unit a millimetre.
// The painter is the caller's (a painter made for the call in the overload below).
inline void PaintCodesOnTestPage(KvtMgr& project, KvtAuxDev& dev, const std::vector<uint16_t>& codes,
                                 KvtAuxPaint& paint) {
  const HxRotRect view(50, 50, 100, 100);
  const _FRECT page(0, 0, 100, 100);
  ASSERT_TRUE(paint.Attach(&dev, &project, &view, &page, &page, 0.0, 72, 25000, 0.0));
  std::vector<_KvtPaintDrawOrder> order;
  for (uint16_t code : codes) {
    _KvtPaintDrawOrder e{};
    e.ID = code;
    order.push_back(e);
  }
  paint.SetDrawOrder(order);
  EXPECT_EQ(paint.Paint(), 1);
}

inline void PaintCodesOnTestPage(KvtMgr& project, KvtAuxDev& dev, const std::vector<uint16_t>& codes) {
  KvtAuxPaint paint;
  PaintCodesOnTestPage(project, dev, codes, paint);
}

// Every device call of a paint of the project onto a 100 x 100 mm page, a map unit a millimetre,
// at the scale 1:scaleDenomi.
inline std::vector<RecordedCall> PaintOnTestPage(KvtMgr& project, double scaleDenomi = 25000) {
  RecordingDev dev;
  const HxRotRect view(50, 50, 100, 100);
  const _FRECT page(0, 0, 100, 100);
  KvtAuxPaint paint;
  EXPECT_TRUE(paint.Attach(&dev, &project, &view, &page, &page, 0.0, 72, scaleDenomi, 0.0));
  EXPECT_EQ(paint.Paint(), 1);
  return dev.calls;
}
