// A layer's background image object over a KvtImage document: loading,
// saving, and the image's own binary and XML forms inside the layer files.
#include "layer/LayerBkImageKvt.h"

#include <cstdlib>
#include <cstring>

#include "image/KvtImage.h"
#include "layer/KvtLayerServices.h"

namespace {

class LayerBkKvtImage final : public LayerBkImageObject {
public:
  KvtImage image;

  int LoadFile(const std::u16string& path) override { return image.LoadFile(path) ? 1 : 0; }
  int HasPixels() const override { return KvtImage::GetDib(&image) ? 1 : 0; }
  void SetFrame(const _COORDINFO& frame) override {
    // Each paint hands the layer's frame again: the same frame writes nothing,
    // so paints that share the loaded image only read it.
    if (std::memcmp(&image.Info(), &frame, sizeof frame) == 0) return;
    const BOOL modified = image.IsModified();
    image.SetData(frame);
    image.SetModified(modified);
  }
  void ClearModified() override { image.SetModified(FALSE); }
  int IsModified() const override { return image.IsModified() ? 1 : 0; }
  const BITMAPINFOHEADER* GetDib() const override { return KvtImage::GetDib(&image); }
  int Save(const std::u16string& path) override { return image.Save(path) ? 1 : 0; }
  int ReadBinary(CFile* file) override {
    int error = 0;
    if (image.ReadBinary(file, &error, nullptr)) return 1;
    std::free(KvtImage::SetDib(&image, nullptr));
    return 0;
  }
  int WriteBinary(CFile* file) override {
    int error = 0;
    return image.WriteBinary(file, &error, nullptr) ? 1 : 0;
  }
  int WriteXml(HxXmlWriter* writer, int depth) override { return image.WriteXmlBody(writer, depth, nullptr) ? 1 : 0; }
  int ReadXml(COXParserElement* element, KvtBaseParser* parser) override {
    image.OnXmlElement(element, parser);
    return image.GetXmlReadState() == 1 ? 1 : 0;
  }
  void AdoptPath(const std::u16string& path) override {
    if (path.empty() || !image.GetPathName().empty() || !image.GetPathNameRaw().empty()) return;
    image.SetPathName(path);
    image.SetUntitled(TRUE);
  }
};

}  // namespace

std::unique_ptr<LayerBkImageObject> KvtLayerNewImageBk() { return std::make_unique<LayerBkKvtImage>(); }

KvtImage* LayerBkImageDocument(LayerBkImageObject* object) {
  auto* own = dynamic_cast<LayerBkKvtImage*>(object);
  return own ? &own->image : nullptr;
}
