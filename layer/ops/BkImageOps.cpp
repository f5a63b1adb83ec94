/*
 * Loads a layer's background image, swaps in a newly made one, and saves images by way of a
 * temporary file that is removed again when saving or placing it fails.
 */
#include "layer/ops/BkImageOps.h"

#include <cstdlib>

#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"
#include "layer/LayerBkImageKvt.h"
#include "doc/KvtFileReplace.h"
#include "layer/io/FileIo.h"

KvtImage* LoadBkImageDocument(KvtLayer& layer) {
  LayerBkImageObject* obj = KvtLayerFileIo::LoadBkImage(layer, 0);
  if (!obj || !obj->HasPixels()) return nullptr;
  return LayerBkImageDocument(obj);
}

int AdoptBkImage(KvtLayer& layer, std::unique_ptr<KvtImage> made, const std::u16string& path, int embed) {
  if (!made) return 0;
  LayerBkImageObject* obj = layer.GetBkImageObject();
  KvtImage* doc = obj ? LayerBkImageDocument(obj) : nullptr;
  std::unique_ptr<LayerBkImageObject> fresh;
  if (!doc) {
    fresh = KvtLayerNewImageBk();
    obj = fresh.get();
    doc = LayerBkImageDocument(obj);
    if (!doc) return 0;
  }
  // The inner call takes the pixels out of made, the outer one puts them in doc and returns the
  // old ones, which are freed here; made then dies without pixels.
  std::free(KvtImage::SetDib(doc, KvtImage::SetDib(made.get(), nullptr)));
  doc->SetData(made->Info());
  // fresh gives up ownership only here, so the early return above still frees it.
  layer.SetBkImage(fresh ? fresh.release() : obj, path, embed);
  return 1;
}

int SaveImageReplacing(KvtImage& image, const std::u16string& path) {
  if (path.empty()) return 0;
  // The system's save name beside the target keeps the extension, which
  // chooses the format; no user's file beside it is ever written.
  const std::u16string temp = KvtMakeTempFileFor(path, false);
  if (temp.empty()) return 0;
  if (!image.Save(temp)) {
    KvtRemoveFile(temp);
    return 0;
  }
  KvtKeepFileAccess(path, temp);
  if (!KvtPlaceFile(temp, path)) {
    KvtRemoveFile(temp);
    return 0;
  }
  return 1;
}
