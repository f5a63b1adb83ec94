#include "image/KvtImagePdf.h"

namespace {

// Set once by start-up before documents load; read-only afterwards.
KvtImagePdfHooks g_pdfHooks;

}  // namespace

void KvtImageSetPdfHooks(const KvtImagePdfHooks& hooks) { g_pdfHooks = hooks; }

const KvtImagePdfHooks& KvtImageGetPdfHooks() { return g_pdfHooks; }
