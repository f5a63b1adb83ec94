/*
 * Looks the hooks up anew at each call, falling back to one empty set.
 */
#include "image/KvtImagePdf.h"

#include "util/EngineServices.h"

const KvtImagePdfHooks& KvtImageGetPdfHooks() {
  if (const KvtImagePdfHooks* hooks = EngineGetServices().PdfImages) return *hooks;
  EngineServiceMissing("PdfImages");
  static const KvtImagePdfHooks none;
  return none;
}
