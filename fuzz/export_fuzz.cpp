// libFuzzer harness of the vector export: a project read from the bytes (as
// the project harness reads it) is drawn by the export (the map painter on
// the SVG canvas) onto the SVG device over its whole extent; whatever the
// project holds, the export ends and its output is well-formed XML that the
// program's parser reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzOffline.h"
#include "FuzzSupport.h"
#include "project/KvtMgr.h"
#include "render/export/SvgAuxDev.h"
#include "render/export/SvgMapPaint.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"
#include "util/HxXmlParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool installed = (kvtfuzz::InstallOfflineServices(kvtfuzz::TempDir()), true);
  (void)installed;
  if (size > (4u << 20)) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  HxMemFile file(reinterpret_cast<BYTE*>(bytes.data()), static_cast<unsigned>(bytes.size()), 0, FALSE);
  KvtMgr project(nullptr, 1);
  int error = 0;
  if (!project.ReadFile(&file, &error, nullptr)) return 0;
  HxRotRect view;
  if (!project.GetAllArea(view) || !(view.width > 0) || !(view.height > 0)) view = HxRotRect(0, 0, 1000, 1000);
  CMemFile out;
  SvgAuxDev dev;
  dev.SetFile(&out);
  const _FRECT page(0, 0, 100, 50);
  dev.SetPageSize(1, 100, 50);
  dev.BeginDocument(&page, &page, &project);
  PaintSvgMapView(dev, project, view, page, 0.0, 72, 100000.0);
  dev.SetClipRect(nullptr, 0);
  dev.EndDocument();
  const std::string svg(reinterpret_cast<const char*>(out.GetBufferPtr()), static_cast<size_t>(out.GetLength()));
  HxMemFile errors;
  HxXmlParser parser;
  parser.SetErrorFile(&errors);
  if (!parser.ParseText(HxU16FromUtf8(svg).c_str())) std::abort();
  return 0;
}
