/*
 * Joins the PDF writer, the rasteriser and the georeference reader to the image library through a
 * table of three function pointers. PdfImageHooks fills the table on its first call and returns
 * the same one afterwards; the functions behind it keep no state between calls.
 */
#include "pdf/PdfImageHooks.h"

#include <memory>

#include "image/KvtImage.h"
#include "image/KvtImagePdf.h"
#include "pdf/KvtPdfWriter.h"
#include "pdf/PdfGeoImport.h"
#include "pdf/PdfRasterize.h"

namespace {

// One page of the image: its title, the control points in use, JPEG data
// for a JPEG source, its transparent colour, DIB, resolution and frame.
int WriteImagePdf(const KvtImage& image, const std::u16string& path) {
  KvtPdfWriter writer;
  writer.SetTitle(image.GetTitle());
  std::vector<_BPOS> points;
  const _BPOS* records = image.ControlPointData();
  for (int i = 0; i < image.GetControlPointCount(); ++i)
    if (records[i].Used) points.push_back(records[i]);
  const int quality = image.GetSourceFormat() == 1 ? image.GetJpegQuality() : 0;
  // The added bit keeps the value nonzero even for colour 0, so black differs from no transparent
  // colour.
  const uint32_t transparent = image.HasTransparentColor() ? (image.GetTransparentColor() | 0x10000000u) : 0;
  const _COORDINFO frame = image.GetCoordInfo();
  writer.AddDib(KvtImage::GetDib(&image), nullptr, image.GetResolution(), &frame, image.GetTitle(), transparent,
                quality, points);
  return writer.Save(path, nullptr);
}

KvtImage* RasterizePdf(const std::u16string& path, int* georeferenced) {
  KvtImage* image = PdfRasterize(path, 0, 0);
  // The null test comes first, so a failed rendering reports 0 instead of touching the image.
  if (georeferenced) *georeferenced = image && !image->IsPaper() && image->GetType() != 0 ? 1 : 0;
  return image;
}

// Reads the PDF's own bytes, without running the converter.
int ReadPdfGeoref(const std::u16string& path, _FPOINT corners[4], int* zone) {
  return PdfGetGeoInfo(path, corners, zone, nullptr);
}

}  // namespace

const KvtImagePdfHooks& PdfImageHooks() {
  static const KvtImagePdfHooks hooks = [] {
    KvtImagePdfHooks h;
    h.write = &WriteImagePdf;
    h.rasterize = &RasterizePdf;
    h.georef = &ReadPdfGeoref;
    return h;
  }();
  return hooks;
}
