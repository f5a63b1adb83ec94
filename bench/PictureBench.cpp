// A page of picture elements as a print layout holds them: 200 image
// pictures and 10 views of another project (each showing 20 pictures of its
// own), drawn at 1024 x 768 for the screen and at A4 300 dpi for print.
// There is no outside peer: the A4 page against the screen page is the
// figure to watch (it should stay near the ratio of their pixel counts, 11).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "draw/PaintCanvas.h"
#include "bench/BenchCanvas.h"
#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "print/KvtPicture.h"
#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "project/KvtProjectServices.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/KvtPaintServices.h"
#include "render/paint/drawers/FurnitureDrawers.h"
#include "render/paint/drawers/PictureDrawer.h"
#include "util/EngineServices.h"
#include "util/HxConf.h"

namespace {

KvtLayer* SheetLayer() {
  auto* layer = new KvtLayer;
  layer->SetTitle(u"sheet");
  layer->SetCoordType(1);
  layer->SetBounds(_FRECT(0, 0, 1000, 1000));
  layer->SetScaleDenomi(10000);
  return layer;
}

KvtPicture* ImagePicture(std::mt19937& random, int level) {
  std::uniform_real_distribution<double> at(50, 950), side(20, 120);
  auto image = std::make_unique<KvtImage>();
  KvtImage::CreateEx(image.get(), 64, 64, 24, 0, nullptr, 1, RGB(random() % 256, random() % 256, random() % 256));
  auto* p = new KvtPicture;
  p->SetImage(std::move(image), kPicReleaseOld);
  p->SetCoordType(1);
  const double s = side(random);
  p->SetRotRect(HxRotRect(at(random), at(random), s, s));
  p->SetLevel(level);
  return p;
}

std::unique_ptr<KvtMgr> Project(std::mt19937& random, int images) {
  auto project = std::make_unique<KvtMgr>(1);
  project->AddLayer(SheetLayer());
  project->SetBaseLayer(0, 1);
  if (KvtDispMode* mode = project->GetDispMode()) mode->GetModeRecord()->BkPicture = 1;
  for (int i = 0; i < images; ++i) project->AddPicture(ImagePicture(random, 0));
  return project;
}

std::unique_ptr<KvtMgr> Page() {
  std::mt19937 random(7);
  auto page = Project(random, 200);
  for (int i = 0; i < 10; ++i) {
    auto* view = new KvtPicture;
    view->SetProject(Project(random, 20), kPicReleaseOld);
    view->SetCoordType(1);
    view->SetRotRect(HxRotRect(100 + 80 * i, 500, 150, 150));
    view->SetViewRect(HxRotRect(500, 500, 1000, 1000));
    view->SetClearBackground(1);
    page->AddPicture(view);
  }
  return page;
}

void Draw(benchmark::State& state, int w, int h, int dpi) {
  HxConfSetTarget(u"@None");
  EngineServices services;
  KvtProjectProvideServices(services);
  services.Paint = &KvtPaintDefaultServices();
  EngineServicesScope scope;
  EngineSetServices(services);
  RegisterFurnitureDefaults();
  std::unique_ptr<KvtMgr> page = Page();
  Picture sheet(w, h);
  PaintDispMode mode;
  mode.BkPicture = 1;
  const HxRotRect view(500, 500, 1000, 1000);
  const _FRECT device(0, 0, w, h);
  const double scale = 1000 / (w / static_cast<double>(dpi) * 0.0254);
  for (auto _ : state) {
    PatBlt(sheet.dc, 0, 0, w, h, WHITENESS);
    KvtPaint painter;
    const std::unique_ptr<PaintCanvas> paintCanvas = MakePaintCanvas(nullptr, sheet.dc);
    painter.Attach(*paintCanvas, page.get(), &view, &device, &device, 0.0, dpi, scale);
    painter.UpdateTransform();
    painter.SetDispMode(&mode);
    DrawPicturesOfKind(painter, 0);
  }
  // The share of the page the pictures cover (every 8th pixel both ways).
  int inked = 0, sampled = 0;
  for (int y = 0; y < h; y += 8)
    for (int x = 0; x < w; x += 8, ++sampled) inked += GetPixel(sheet.dc, x, y) != RGB(255, 255, 255);
  state.counters["covered"] = sampled ? static_cast<double>(inked) / sampled : 0;
  state.counters["pictures"] = page->GetPictureCount();
  state.counters["pixels"] = static_cast<double>(w) * h;
}

void BM_PicturePageScreen(benchmark::State& state) { Draw(state, 1024, 768, 96); }
void BM_PicturePageA4At300(benchmark::State& state) { Draw(state, 2480, 3508, 300); }
BENCHMARK(BM_PicturePageScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PicturePageA4At300)->Unit(benchmark::kMillisecond);

}  // namespace
