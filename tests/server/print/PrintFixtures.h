// The projects of the print tests: one empty layer over (0, 0)-(1000, 750)
// in a frame of a type (1 plane, 3 paper), titled "Plan"; and a host that
// paints its map black.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerDisp.h"
#include "platform/gdi/GdiObject.h"
#include "platform/gdi/GdiShapes.h"
#include "project/KvtMgr.h"
#include "project/PrintTemplateTestLayers.h"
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

// A black 5 x 5 square on the painter's device at each of the map points.
inline void DrawMarks(KvtPaint& painter, const std::vector<_FPOINT>& marks) {
  for (const _FPOINT& m : marks) {
    _FPOINT d;
    painter.MapToViewF(m, d);
    const int x = static_cast<int>(std::floor(d.x)), y = static_cast<int>(std::floor(d.y));
    const RECT square{x - 2, y - 2, x + 3, y + 3};
    FillRect(painter.Canvas().Dc(), &square, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
}

// A print template that draws, saved at path: a sheet of 200 x 150 mm of
// paper whose layer holds a cross of two lines through its middle, 160 and
// 110 mm long.
inline bool SaveCrossSheet(const std::u16string& path) {
  KvtMgr sheet(1);
  KvtLayer* layer = NewPaperSheetLayer(u"Sheet", 200, 150, 1);
  LayerBuilder b(*layer);
  b.Arc({_FPOINT(20, 75), _FPOINT(100, 75), _FPOINT(180, 75)});
  b.Arc({_FPOINT(100, 20), _FPOINT(100, 75), _FPOINT(100, 130)});
  for (int bk = 0; bk < 2; ++bk) layer->GetLayerDisp(KIND_ARC, bk)->LDShape[0] = 1;
  sheet.AddLayer(layer);
  sheet.SetBaseLayer(0, 1);
  return sheet.SaveFile(path, nullptr, 0);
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
