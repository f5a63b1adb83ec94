// kvtexport: draws a view of a project into an SVG file (".svgz": gzipped).
//
//   kvtexport PROJECT OUTPUT CX CY DX DY WIDTH_MM HEIGHT_MM [ROTATION_DEG]
//
// Exit status 0 when the file was written, 1 on a failed export (the reason
// on standard error), 2 on wrong arguments.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "server/ServerStartupHooks.h"
#include "server/VectorExport.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"

namespace {
bool Number(const char* text, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end && end != text && *end == 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 9 || argc > 10) {
    std::fprintf(stderr, "usage: kvtexport PROJECT OUTPUT CX CY DX DY WIDTH_MM HEIGHT_MM [ROTATION_DEG]\n");
    return 2;
  }
  VectorExportRequest r;
  r.projectPath = HxU16FromUtf8(argv[1]);
  r.outputPath = HxU16FromUtf8(argv[2]);
  double* values[] = {&r.cx, &r.cy, &r.dx, &r.dy, &r.widthMm, &r.heightMm, &r.rotation};
  for (int i = 3; i < argc; ++i) {
    if (!Number(argv[i], *values[i - 3])) {
      std::fprintf(stderr, "kvtexport: not a number: %s\n", argv[i]);
      return 2;
    }
  }
  HxConfSetTarget(u"@None");
  ServerInstallStartupHooks();
  std::u16string error;
  if (!ExportVectorView(r, &error)) {
    std::fprintf(stderr, "kvtexport: %s\n", HxUtf8FromU16(error).c_str());
    return 1;
  }
  return 0;
}
