// A program outside the tree, built against the installed libraries: it loads
// a project and prints its layers, imports a GeoJSON file and prints what it
// holds, and draws the project's first layer into a PNG file.
//   layers <project> <GeoJSON file> <PNG to write>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "draw/PaintCanvas.h"
#include "image/KvtImage.h"
#include "image/PngCodec.h"
#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"
#include "render/paint/KvtPaint.h"
#include "draw/PictureSurface.h"
#include "server/ServerPicture.h"
#include "shape/json/GeoJsonReader.h"
#include "util/HxWideText.h"

namespace {

int Draw(KvtMgr& project, const char* pngPath) {
  const int width = 360, height = 180;
  const _FRECT device(0, 0, width, height);
  const HxRotRect view(0, 0, 360, 180);
  PictureSurface canvas;
  if (canvas.Create(width, height, {}) != PictureSurface::kCreated) return 0;
  {
    KvtPaint painter;
    const double scale = 360.0 * 111000.0 / (width / 96.0 * 0.0254);
    const std::unique_ptr<PaintCanvas> paintCanvas = MakePaintCanvas(nullptr, canvas.Dc());
    painter.Attach(*paintCanvas, &project, &view, &device, &device, 0, 96, scale);
    painter.Paint(1);
  }
  ServerPicture image(canvas.TakeImage(24));
  if (!image) return 0;
  std::vector<uint8_t> png;
  if (SavePngToBytes(png, KvtImage::GetDib(image.get()), 0, 0, nullptr) != 0) return 0;
  FILE* f = std::fopen(pngPath, "wb");
  const bool written = f && std::fwrite(png.data(), 1, png.size(), f) == png.size();
  if (f) std::fclose(f);
  return written ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  KvtMgr project(1);
  int error = 0;
  if (!project.LoadFile(HxU16FromUtf8(argv[1]), &error)) {
    std::printf("not loaded: %d\n", error);
    return 1;
  }
  for (int i = 0; i < project.GetLayerCount(); ++i)
    std::printf("%s\n", HxUtf8FromU16(project.GetLayerAt(i)->GetTitle()).c_str());

  GeoJsonReader reader;
  if (!reader.Import(HxU16FromUtf8(argv[2]), nullptr)) {
    std::printf("GeoJSON not read\n");
    return 1;
  }
  std::unique_ptr<KvtLayer> layer = reader.TakeLayer();
  if (!layer) {
    std::printf("GeoJSON gave no layer\n");
    return 1;
  }
  std::printf("points %d\n", layer->GetStoredPntCount());

  if (!Draw(project, argv[3])) {
    std::printf("not drawn\n");
    return 1;
  }
  return 0;
}
