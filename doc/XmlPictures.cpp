// Picture files beside an XML document: style entries' DIBs and image
// documents' pictures go to "<name>.Images" as PNG (TIFF for 1 bit per
// pixel), numbered per base name within one writer.
#include <cstring>

#include "doc/KvtBase.h"
#include "doc/XmlPictures.h"
#include "doc/XmlPictureNames.h"
#include "util/EngineServices.h"
#include "util/HxFormat.h"
#include "util/HxPath.h"
#include "util/HxXmlWriter.h"

namespace {

constexpr size_t kMaxSafeName = 1022;

// The writer's picture counters share its name map with the options
// ("NoData", ...): the key's prefix holds a colon, which no safe name and no
// option name contains, so the two never meet.
std::u16string CounterKey(const std::u16string& safe) { return u"Picture:" + safe; }

int NextPictureNumber(HxXmlWriter* writer, const std::u16string& safe) {
  const std::u16string key = CounterKey(safe);
  const int n = writer->GetMappedId(key) + 1;
  writer->SetMappedId(key, n);
  return n;
}

bool IsPrintable(char16_t c) { return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0); }

uint16_t DibBitCount(const StyleBlock& dib) {
  uint16_t bits = 0;
  if (dib.Size() >= sizeof(BITMAPINFOHEADER)) std::memcpy(&bits, dib.Data() + 14, sizeof bits);
  return bits;
}

}  // namespace

KvtPictureHooks KvtGetPictureHooks() {
  if (const KvtPictureHooks* hooks = EngineGetServices().Pictures) return *hooks;
  EngineServiceMissing("Pictures");
  return {};
}

int MakeSafeFileName(const std::u16string& text, std::u16string& out) {
  out.clear();
  int replaced = 0;
  for (size_t i = 0; i < text.size() && out.size() < kMaxSafeName; ++i) {
    char16_t c = text[i];
    if (!IsPrintable(c) || c == u':' || c == u'/' || c == u'\\' || c == u'.') {
      c = u'_';
      replaced = 1;
    }
    out.push_back(c);
  }
  return replaced;
}

std::u16string SavePictureBesideXml(HxXmlWriter* writer, const StyleBlock& dib, const std::u16string& name) {
  const auto save = KvtGetPictureHooks().save;
  if (!writer || !save || !dib.IsDib() || dib.Size() < sizeof(BITMAPINFOHEADER) || name.empty()) return {};
  const std::u16string folder = writer->GetImagesFolder();
  if (folder.empty()) return {};
  const std::u16string path = folder + name + (DibBitCount(dib) == 1 ? u".tif" : u".png");
  // A BitmapFile element must not name a file that was not written.
  return save(dib.Data(), dib.Size(), path) ? path : std::u16string();
}

std::u16string WriteStylePicture(HxXmlWriter* writer, const StyleBlock& dib, const std::u16string& baseName) {
  if (!writer || !dib.IsDib()) return {};
  HxPathParts parts(baseName.c_str());
  std::u16string safe;
  MakeSafeFileName(parts.Name(), safe);
  const int n = NextPictureNumber(writer, safe);
  return SavePictureBesideXml(writer, dib, HxFormat(u"%s-%d%s", safe.c_str(), n, parts.Extension()));
}

std::u16string DocumentPictureName(HxXmlWriter* writer, const KvtBase& document, size_t maxTitle) {
  if (!writer) return {};
  std::u16string base;
  std::u16string path = document.GetPathName();
  if (path.empty()) path = document.GetPathNameRaw();
  if (!path.empty()) {
    HxPathParts parts(path.c_str());
    base = parts.Name();
  } else {
    base = document.GetTitle().substr(0, maxTitle);
  }
  std::u16string safe;
  MakeSafeFileName(base, safe);
  const int n = NextPictureNumber(writer, safe);
  return n > 1 ? HxFormat(u"%s-%d", safe.c_str(), n) : safe;
}

std::u16string WriteImagePicture(HxXmlWriter* writer, const KvtBase& document, const StyleBlock& dib) {
  if (!writer || !dib.IsDib()) return {};
  return SavePictureBesideXml(writer, dib, DocumentPictureName(writer, document, kMaxImageTitle));
}
