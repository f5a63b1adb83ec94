// The projects of the print tests: one empty layer over (0, 0)-(1000, 750)
// in a frame of a type (1 plane, 3 paper), titled "Plan"; and a host that
// paints its map black.
#pragma once

#include <memory>

#include "layer/KvtLayer.h"
#include "platform/gdi/GdiObject.h"
#include "platform/gdi/GdiShapes.h"
#include "project/KvtMgr.h"
#include "render/paint/KvtPaint.h"
#include "server/PrintRenderHost.h"

namespace printtest {

inline std::unique_ptr<KvtMgr> Project(int type, int datum, double scale) {
  auto project = std::make_unique<KvtMgr>(1);
  auto* layer = new KvtLayer;
  layer->SetTitle(u"Base");
  layer->SetCoordType(type);
  layer->SetJgd(datum);
  if (type == 1) layer->InfoForEdit().RectKei = 9;
  layer->SetBounds(_FRECT(0, 0, 1000, 750));
  layer->SetScaleDenomi(scale);
  project->AddLayer(layer);
  project->SetBaseLayer(0, 1);
  project->SetTitle(u"Plan");
  return project;
}

// Paints the whole map rectangle black: what the masks and frames leave shows.
class BlackMap final : public PrintRenderHost {
public:
  explicit BlackMap(KvtMgr* p) : project(p) {}
  KvtMgr* GetPrintProject() override { return project; }
  HxRotRect GetPrintView() const override { return HxRotRect(500, 375, 1000, 750); }
  void PrintRender(KvtPaint* painter) override {
    const RECT all{-5000, -5000, 5000, 5000};
    FillRect(painter->Canvas().Dc(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  void PrintLog(int, const std::u16string&) override {}
  KvtMgr* project;
};

}  // namespace printtest
