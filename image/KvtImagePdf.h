// The PDF side of image files: saving ".pdf" through the PDF writer and
// loading ".pdf" by rasterising its first page. The image library does not
// link the PDF library: start-up puts its hooks on the service record
// (EngineServices::PdfImages, served by pdf/PdfImageHooks.h). With null
// members ".pdf" is an extension nothing reads or writes (error 1002); an
// unset record member is reported and reads as that.
#pragma once

#include <string>

#include "util/HxRecords.h"

class KvtImage;

struct KvtImagePdfHooks {
  // 1 when the image was written as a one-page PDF.
  int (*write)(const KvtImage& image, const std::u16string& path) = nullptr;
  // A new image of the first page (null on failure); `georeferenced` 1 when
  // its frame came from the PDF.
  KvtImage* (*rasterize)(const std::u16string& path, int* georeferenced) = nullptr;
  // 1 and the corners (degrees: lower left, upper left, upper right, lower
  // right) and plane-rectangular zone of the georeference; 0 when none.
  int (*georef)(const std::u16string& path, _FPOINT corners[4], int* zone) = nullptr;
};

// The hooks of the service record; hooks with null members, after the
// missing service is reported, while it has none.
const KvtImagePdfHooks& KvtImageGetPdfHooks();
