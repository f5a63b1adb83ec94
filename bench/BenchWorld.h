// The world maps of the render benchmarks drawn as the server draws a page:
// 1024 x 768 of the whole world, countries filled and outlined, each
// labelled with its name, then encoded as PNG.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "draw/PaintCanvas.h"
#include "bench/WorldLabels.h"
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
#include "draw/PictureSurface.h"
#include "server/ServerPicture.h"
#include "util/HxWideText.h"

constexpr int kWorldW = 1024, kWorldH = 768;

#ifdef KVT_SOURCE_DIR
// The project of a level of detail of the world: 110, the bundled sample;
// 50 and 10, made by scripts/make-bench-data.sh into $KVT_BENCH_DATA (by
// default build/bench-data).
inline std::string WorldLevelPath(int level) {
  if (level == 110) return std::string(KVT_SOURCE_DIR) + "/samples/world/world.kvt";
  const char* dir = std::getenv("KVT_BENCH_DATA");
  return (dir && *dir ? std::string(dir) : std::string(KVT_SOURCE_DIR) + "/build/bench-data") + "/world" +
         std::to_string(level) + "m.kvt";
}

// Loads the bundled world sample, or the project KVT_WORLD_SAMPLE names.
inline bool LoadWorldSample(KvtMgr& project) {
  const char* named = std::getenv("KVT_WORLD_SAMPLE");
  const std::string path = named ? named : std::string(KVT_SOURCE_DIR) + "/samples/world/world.kvt";
  return project.LoadFile(HxU16FromUtf8(path)) != 0;
}
#endif

// Turns on the polygon label of the "name" field in the layer and in every
// display mode of the project, its only label (the projects label by "label").
inline void LabelCountries(KvtMgr& project) { LabelCountriesBy(project, u"name"); }

// The canvas encoded as PNG as the server encodes a 24-bit picture (straight
// from the canvas's words; taken as a 24-bit image first where the canvas
// holds other pixels): its size (0 on failure), its bytes written to
// `writeTo` when named.
inline size_t EncodeWorldPng(PictureSurface& canvas, const char* writeTo) {
  std::vector<uint8_t> bytes;
  uint8_t* top = nullptr;
  size_t stride = 0;
  if (canvas.FinishedWords(top, stride)) {
    if (SavePngXrgbToBytes(bytes, top, canvas.Width(), canvas.Height(), stride, 0) != 0) return 0;
  } else {
    ServerPicture image(canvas.TakeImage(24));
    if (!image || SavePngToBytes(bytes, KvtImage::GetDib(image.get()), 0, 0, nullptr) != 0) return 0;
  }
  if (writeTo && !bytes.empty()) {
    if (FILE* f = std::fopen(writeTo, "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  return bytes.size();
}

// One picture of width x height of a view of the world (its middle and
// sides in degrees) as the server's pictures are made: painted on the white
// picture's own canvas (anti-aliased through the GDI+ layer where the
// settings turn drawing objects on), then encoded; the PNG's size (0 on
// failure), its bytes written to `writeTo` when named.
inline size_t RenderWorldPngView(KvtMgr& project, KvtDispMode* mode, int width, int height, const HxRotRect& view,
                                 const char* writeTo) {
  const _FRECT device(0, 0, width, height);
  PictureSurface canvas;
  if (canvas.Create(width, height, {}) != PictureSurface::kCreated) return 0;
  {
    KvtPaint painter;
    // The view's width over the picture's at 96 dpi, a degree taken as 111 km.
    const double scale = view.width * 111000.0 / (width / 96.0 * 0.0254);
    painter.Attach(canvas.Canvas(), &project, &view, &device, &device, 0, 96, scale);
    if (mode) painter.SetDispMode(mode);
    painter.Paint(1);
  }
  return EncodeWorldPng(canvas, writeTo);
}

// The same over the world's view, 360 degrees wide and viewHeight high.
inline size_t RenderWorldPngSized(KvtMgr& project, KvtDispMode* mode, int width, int height, double viewHeight,
                                  const char* writeTo) {
  return RenderWorldPngView(project, mode, width, height, HxRotRect(0, 0, 360, viewHeight), writeTo);
}

// The same at 1024 x 768 of the whole world, 4:3.
inline size_t RenderWorldPng(KvtMgr& project, KvtDispMode* mode, const char* writeTo) {
  return RenderWorldPngSized(project, mode, kWorldW, kWorldH, 270, writeTo);
}
