// The bundled world sample (177 countries at 1:110m) drawn as the server
// draws a page: 1024 x 768 of the whole world, countries filled and
// outlined, each labelled with its name, then encoded as PNG.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "image/KvtImage.h"
#include "image/PngCodec.h"
#include "image/RasterIo.h"
#include "layer/KvtLayer.h"
#include "platform/win/WinGlobal.h"
#include "project/KvtDispMode.h"
#include "project/KvtDispModeLayer.h"
#include "project/KvtDispModeRecords.h"
#include "project/KvtMgr.h"
#include "render/paint/KvtPaint.h"
#include "server/ServerCanvas.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"

namespace {

constexpr int kWorldW = 1024, kWorldH = 768;

std::string WorldSamplePath() {
  if (const char* p = std::getenv("KVT_WORLD_SAMPLE")) return p;
  return std::string(KVT_SOURCE_DIR) + "/samples/world/world.kvt";
}

// Turns on the polygon label of the "name" field in the layer and in every
// display mode of the project (the sample ships without labels).
void LabelCountries(KvtMgr& project) {
  const int pol = KindToIndex(KIND_POL);
  if (KvtDispMode* own = project.GetDispMode()) {
    own->GetModeRecord()->Foreground.PolAttrib = 1;
    own->GetModeRecord()->Background.PolAttrib = 1;
  }
  for (int i = 0; i < project.GetLayerCount(); ++i) {
    KvtLayer* layer = project.GetLayer(i, 1);
    KvtDb* table = layer ? layer->GetDb(KIND_POL) : nullptr;
    const int name = table ? table->FindField(u"name") : -1;
    if (name < 0) continue;
    table->GetField(name)->DispKeyF = table->GetField(name)->DispKeyB = 1;
    for (int m = 0; m < project.GetDispModeCount(); ++m) {
      KvtDispMode* mode = project.GetDispModeItem(m, 1);
      LayerDispMode* entry = mode ? mode->FindLayerDispMode(layer->GetTitle().c_str()) : nullptr;
      if (!entry || static_cast<int>(entry->m_Fields[pol].size()) <= name) continue;
      entry->m_Fields[pol][name].DispKeyF = entry->m_Fields[pol][name].DispKeyB = 1;
    }
  }
}

// One picture: paint into a white canvas, take it as a 24-bit image, encode.
size_t RenderWorldPng(KvtMgr& project, KvtDispMode* mode, const char* writeTo) {
  const _FRECT device(0, 0, kWorldW, kWorldH);
  const HxRotRect view(0, 0, 360, 270);  // the whole world, 4:3
  ServerCanvas canvas;
  if (canvas.Create(kWorldW, kWorldH, {}) != ServerCanvas::kCreated) return 0;
  {
    KvtPaint painter;
    // 360 degrees over 1024 pixels at 96 dpi, a degree taken as 111 km.
    const double scale = 360.0 * 111000.0 / (kWorldW / 96.0 * 0.0254);
    painter.Attach(nullptr, canvas.Dc(), &project, &view, &device, &device, 0, 96, scale);
    if (mode) painter.SetDispMode(mode);
    painter.Paint(1);
  }
  std::unique_ptr<KvtImage> image(canvas.TakeImage(24));
  if (!image) return 0;
  void* block = nullptr;
  const int rc = SavePngToMemory(&block, KvtImage::GetDib(image.get()), 0, 0, nullptr);
  const size_t size = rc == 0 ? RasterGlobalSize(block) : 0;
  if (writeTo && size) {
    if (FILE* f = std::fopen(writeTo, "wb")) {
      std::fwrite(GlobalLock(block), 1, size, f);
      GlobalUnlock(block);
      std::fclose(f);
    }
  }
  RasterGlobalFree(block);
  return size;
}

void BM_WorldRender1024(benchmark::State& state) {
  HxConfSetTarget(u"@None");
  KvtMgr project(1);
  if (!project.LoadFile(HxU16FromUtf8(WorldSamplePath()))) {
    state.SkipWithError("world sample not loaded");
    return;
  }
  LabelCountries(project);
  KvtDispMode* mode = nullptr;  // the project's own display mode
  // KVT_WORLD_PNG names a file for one picture to look at.
  RenderWorldPng(project, mode, std::getenv("KVT_WORLD_PNG"));
  size_t bytes = 0;
  for (auto _ : state) bytes = RenderWorldPng(project, mode, nullptr);
  if (!bytes) state.SkipWithError("no picture");
  state.counters["pngBytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WorldRender1024)->Unit(benchmark::kMillisecond);

}  // namespace
