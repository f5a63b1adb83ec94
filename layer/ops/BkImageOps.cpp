#include "layer/ops/BkImageOps.h"

#include <cstdlib>

#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"
#include "layer/LayerBkImageKvt.h"
#include "layer/io/FileIo.h"
#include "util/HxFileOps.h"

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
  std::free(KvtImage::SetDib(doc, KvtImage::SetDib(made.get(), nullptr)));
  doc->SetData(made->Info());
  layer.SetBkImage(fresh ? fresh.release() : obj, path, embed);
  return 1;
}

int SaveImageReplacing(KvtImage& image, const std::u16string& path) {
  if (path.empty()) return 0;
  // The temporary name keeps the extension, which chooses the format.
  const size_t dot = path.find_last_of(u'.');
  const size_t slash = path.find_last_of(u"/\\");
  const bool hasExt = dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash);
  const std::u16string temp =
      hasExt ? path.substr(0, dot) + u".saving" + path.substr(dot) : path + u".saving";
  if (!image.Save(temp)) {
    HxDeleteFile(temp.c_str(), 0);
    return 0;
  }
  if (!HxMoveFile(temp.c_str(), path.c_str())) {
    HxDeleteFile(temp.c_str(), 0);
    return 0;
  }
  return 1;
}
