// kvtlinesymbol: writes a copy of a project whose default arc pen (key 100 of
// the project's own set) names a line symbol of the library "kvt.sym".
//   kvtlinesymbol INPUT.kvt OUTPUT.kvt SYMBOL-ID [LAYER-SCALE]
// SYMBOL-ID is the style id (e.g. 0x10100001); LAYER-SCALE, when given, is
// the scale denominator of the first layer, the scale at which the symbol's
// millimetres are drawn at their size (it is drawn up to twice that).
// `make demo` uses it for the page of the world sample's boundaries.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"
#include "project/KvtProjectServices.h"
#include "style/RenderParams.h"
#include "util/HxWideText.h"

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    fprintf(stderr, "usage: kvtlinesymbol INPUT.kvt OUTPUT.kvt SYMBOL-ID [LAYER-SCALE]\n");
    return 2;
  }
  char* end = nullptr;
  const unsigned long id = strtoul(argv[3], &end, 0);
  if (!end || *end || id == 0 || id > 0x7FFFFFFFul || !(id & 0x70000000ul)) {
    fprintf(stderr, "kvtlinesymbol: %s is not a symbol's style id\n", argv[3]);
    return 2;
  }
  const double scale = argc == 5 ? atof(argv[4]) : 0;
  if (argc == 5 && !(scale > 0)) {
    fprintf(stderr, "kvtlinesymbol: %s is not a scale denominator\n", argv[4]);
    return 2;
  }
  KvtProjectInstallServices();
  KvtMgr project(1);
  int code = 0;
  if (!project.LoadFile(HxU16FromUtf8(argv[1]), &code)) {
    fprintf(stderr, "kvtlinesymbol: cannot read %s (error %d)\n", argv[1], code);
    return 1;
  }
  if (scale > 0 && project.GetLayerCount() > 0) project.GetLayerAt(0)->SetScaleDenomi(scale);
  RenderParams* rp = project.GetRenderParams();
  if (!rp) {
    fprintf(stderr, "kvtlinesymbol: %s has no render parameters\n", argv[1]);
    return 1;
  }
  if (_ARCPEN* pen = RenderParams::FindArcPen(rp, 100, 1)) {
    pen->Line2D = static_cast<int>(id);
  } else {
    _ARCPEN added;
    added.Range0 = added.Range1 = 100;
    added.Width = 0.2f;
    added.Line2D = static_cast<int>(id);
    rp->AddArcPens(&added, 1, 0);
  }
  if (!project.Save(HxU16FromUtf8(argv[2]), &code)) {
    fprintf(stderr, "kvtlinesymbol: cannot write %s (error %d)\n", argv[2], code);
    return 1;
  }
  return 0;
}
