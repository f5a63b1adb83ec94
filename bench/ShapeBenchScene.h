// The picture the shape benchmarks draw on: a project whose plane base layer
// covers the 1024 x 768 picture at one map unit a pixel, the painter
// attached to it, and the element drawing of a layer that stands beside the
// shapes' own drawing.
#pragma once

#include "draw/PaintCanvas.h"
#include "BenchCanvas.h"
#include "layer/KvtLayer.h"
#include "layer/LayerDisp.h"
#include "project/KvtMgr.h"
#include "project/KvtProjectServices.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/KvtPaintServices.h"
#include "util/EngineServices.h"
#include "util/HxConf.h"

// The service record as a program's start-up sets it, once.
inline int ShapeBenchServices() {
  static const int installed = [] {
    EngineServices services;
    KvtProjectProvideServices(services);
    services.Paint = &KvtPaintDefaultServices();
    EngineSetServices(services);
    return 1;
  }();
  return installed;
}

struct ShapeBenchScene {
  explicit ShapeBenchScene(double scale) {
    HxConfSetTarget(u"@None");
    base = new KvtLayer;
    base->SetCoordType(1);
    base->SetBounds(_FRECT(0, 0, kW, kH));
    base->SetScaleDenomi(scale);
    project.AddLayer(base);
    project.SetBaseLayer(0, 1);
    const HxRotRect view(kW / 2.0, kH / 2.0, kW, kH);
    const _FRECT device(0, 0, kW, kH);
    paintCanvas = MakePaintCanvas(nullptr, picture.dc);
    painter.Attach(*paintCanvas, &project, &view, &device, &device, 0, 96, scale);
    painter.UpdateTransform();
    painter.BeginLayer(base);
  }
  // Pixels drawn (not white).
  int Inked() const {
    int n = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) n += GetPixel(picture.dc, x, y) != 0xFFFFFF;
    return n;
  }
  // Takes the layer into the project, its points drawn as marks.
  KvtLayer* AddVectorLayer(KvtLayer* layer) {
    layer->GetLayerDisp(KIND_PNT, 0)->LDShape[0] = 1;
    project.AddLayer(layer);
    return layer;
  }
  // The layer's arcs, polygons and points through the element drawing.
  void DrawVectorLayer(KvtLayer* layer) {
    static constexpr BYTE kGroup[4] = {1, 0, 0, 0};
    painter.BeginLayer(layer);
    painter.DrawArcs(kGroup, 0, 101);
    painter.DrawPolygons(kGroup, 0, 301, nullptr);
    painter.DrawPoints(kGroup, 0, 401);
  }
  int services = ShapeBenchServices();  // before the project
  Picture picture;
  KvtMgr project{1};
  KvtLayer* base;
  KvtPaint painter;
  std::unique_ptr<PaintCanvas> paintCanvas;  // the picture's, the painter draws through it
};
