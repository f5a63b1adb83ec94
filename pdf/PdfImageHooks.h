// Installs the PDF writer and the rasteriser as the image library's ".pdf"
// hooks (image/KvtImagePdf.h); start-up calls it once.
#pragma once

void PdfInstallImageHooks();
