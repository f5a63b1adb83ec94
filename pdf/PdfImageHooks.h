// The PDF writer and the rasteriser as the image library's ".pdf" hooks
// (image/KvtImagePdf.h), for the service record (EngineServices::PdfImages).
#pragma once

struct KvtImagePdfHooks;

// They live as long as the process.
const KvtImagePdfHooks& PdfImageHooks();
