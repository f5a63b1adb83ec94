// CKvtSvAutoEx button images: shaded faces with a picture (a file or a
// plain colour) and a caption, or with the symbol of a quick-shape point
// pattern, in the states a page asks for, stacked top to bottom in one PNG
// strip written to a handle the page host opened.
#include <algorithm>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "draw/ButtonShade.h"
#include "image/KvtImage.h"
#include "image/PictureBudget.h"
#include "image/RasterHeaderSize.h"
#include "platform/asp/AspHandles.h"
#include "project/KvtMgr.h"
#include "server/AutoEncode.h"
#include "server/AutoExButtons.h"
#include "server/CKvtSvAutoEx.h"
#include "server/QSCache.h"
#include "shape/QShape.h"
#include "style/RenderParams.h"
#include "util/HxConf.h"
#include "util/HxFileOps.h"
#include "util/HxFormat.h"
#include "util/HxNumber.h"
#include "util/HxPath.h"
#include "util/HxRoad.h"
#include "util/HxWideText.h"

namespace {

// Interlaced, no row filtering.
constexpr int kButtonPngOption = 3;
constexpr int kButtonMaxSide = 1024;

struct FaceSwitches {
  int bit;  // state bit choosing the face (-1: the normal face's rule)
  BOOL disabled, pressed, hot;
};

// The faces in strip order: orders 1-4, then with bit 4 the latched ones.
constexpr FaceSwitches kFaces[] = {{-1, 0, 0, 0}, {2, 0, 0, 1}, {1, 0, 1, 0}, {3, 1, 0, 0}};
constexpr FaceSwitches kLatched[] = {{-1, 0, 1, 0}, {2, 0, 1, 1}, {1, 0, 1, 0}, {3, 1, 1, 0}};

bool FaceChosen(int states, int bit) {
  if (bit >= 0) return (states >> bit) & 1;
  return (states & 1) || (states & 0xF) == 0;
}

// A button picture larger than "SvApp" "ButtonPictureMaxSide" (2048) on
// either side is refused from its header, before it is decoded (a face is
// at most kButtonMaxSide, and a small file may say it is huge), with the
// reason in `refused`.
std::unique_ptr<KvtImage> LoadButtonPicture(const std::u16string& path, std::u16string& refused) {
  if (!HxFileExists(path.c_str())) return nullptr;
  const int maxSide = std::max(1, HxConfGetInt(u"SvApp", u"ButtonPictureMaxSide", 2048));
  int w = 0, h = 0;
  if (RasterFileHeaderSize(path.c_str(), &w, &h) && (w > maxSide || h > maxSide)) {
    refused = HxFormat(u"Button picture refused: %s is %d x %d, larger than %d on a side (SvApp ButtonPictureMaxSide)",
                       path.c_str(), w, h, maxSide);
    return nullptr;
  }
  auto image = std::make_unique<KvtImage>();
  if (!image->LoadFile(path) || !KvtImage::GetDib(image.get())) {
    refused = RasterDecodeRefusal();
    if (!refused.empty()) refused = u"Button picture refused: " + refused;
    return nullptr;
  }
  return image;
}

}  // namespace

std::unique_ptr<KvtImage> JoinButtonImages(std::unique_ptr<KvtImage> strip, std::unique_ptr<KvtImage> face) {
  if (!strip) return face;
  if (!face) return strip;
  return std::unique_ptr<KvtImage>(strip->Join(face.get(), 3, 0));
}

ButtonPictures CKvtSvAutoEx::LoadButtonPictures(const std::u16string& picture) {
  ButtonPictures out;
  if (picture.empty()) return out;
  const HxPathParts parts(picture.c_str());
  std::u16string name = parts.Name();
  HxMakeLowerAscii(name);
  if (name.rfind(u"col-", 0) == 0) {
    // col-R-G-B: a plain face of that colour.
    std::vector<int> rgb;
    size_t at = 4;
    while (at <= name.size() && rgb.size() < 3) {
      const size_t dash = name.find(u'-', at);
      const std::u16string field = name.substr(at, dash == std::u16string::npos ? std::u16string::npos : dash - at);
      if (field.empty()) break;
      rgb.push_back(HxParseIntW(field.c_str(), static_cast<int>(field.size())) & 0xFF);
      if (dash == std::u16string::npos) break;
      at = dash + 1;
    }
    if (rgb.size() == 3) {
      const COLORREF colour = RGB(rgb[0], rgb[1], rgb[2]);
      out.picture.reset(MakePlainButtonImage(16, 16, colour, 0));
      out.latched.reset(MakePlainButtonImage(16, 16, colour, 1));
      if (out.picture) return out;
    }
  }
  // A file: the extension given, else .bmp, .png, .gif.
  // A picture file the page names is read only inside the project's folder
  // tree, a data folder, the module's folder or the temporary folder (the
  // road's picture purpose), and as the very file the road checked and holds
  // open (never through a link, never a file of several hard links).
  const HxRoadPlace place{m_pMgr ? m_pMgr->GetPathName() : std::u16string(), m_strTempFolder};
  auto open = [&place](const std::u16string& name) { return HxRoadOpen(name, HxRoadPurpose::kReadPicture, place); };
  const std::u16string stem = HxFormat(u"%s%s%s", parts.Drive(), parts.Folder(), parts.Name());
  std::u16string ext = parts.Extension();
  HxRoadFile file;
  if (ext.empty()) {
    for (const char16_t* candidate : {u".bmp", u".png", u".gif"}) {
      ext = candidate;
      if ((file = open(stem + ext))) break;
    }
  } else {
    file = open(stem + ext);
  }
  if (!file) return out;
  std::u16string refused;
  out.picture = LoadButtonPicture(file.WidePath(), refused);
  if (out.picture)
    if (const HxRoadFile latched = open(stem + u"_On" + ext)) out.latched = LoadButtonPicture(latched.WidePath(), refused);
  if (!refused.empty()) ObjectLog(0, refused);
  return out;
}

int64_t CKvtSvAutoEx::WriteButtonStrip(int64_t handle, BtnShade& shade, const ButtonPictures& pictures, int width,
                                       int height, const std::u16string& caption, int states, COLORREF key,
                                       const char16_t* logName) {
  if (width < 1 || height < 1 || width > kButtonMaxSide || height > kButtonMaxSide) return 0;
  if (pictures.picture) BlendButtonImage(shade, pictures.picture.get(), key);
  std::unique_ptr<KvtImage> strip;
  auto faces = [&](const FaceSwitches* list) {
    for (int i = 0; i < 4; ++i)
      if (FaceChosen(states, list[i].bit))
        strip = JoinButtonImages(std::move(strip),
                                 std::unique_ptr<KvtImage>(shade.MakeImage(width, height, caption.c_str(),
                                                                           list[i].disabled, list[i].pressed,
                                                                           list[i].hot)));
  };
  faces(kFaces);
  if (states & 0x10) {
    if (pictures.latched) BlendButtonImage(shade, pictures.latched.get(), key);
    faces(kLatched);
  }
  shade.Free();
  std::vector<BYTE> bytes;
  if (!strip || !AutoEncodeDib(KvtImage::GetDib(strip.get()), false, kButtonPngOption, 0, 0, bytes)) return 0;
  const int64_t written = AspHandleWrite(handle, bytes.data(), bytes.size());
  ObjectLog(30, HxFormat(u"%s (%d:%d)  : %u byte", logName, width, height, static_cast<unsigned>(written)));
  return written;
}

int64_t CKvtSvAutoEx::MakeButtonImage(int64_t handle, const std::u16string& picture, int width, int height,
                                      const std::u16string& caption, int states, int options) {
  BtnShade shade;
  const int keyBits = options & 3;
  const COLORREF key = keyBits == 1 ? RGB(192, 192, 192) : keyBits == 2 ? RGB(255, 255, 255) : RGB(255, 0, 255);
  const int t = (options >> 2) & 7;
  if (t != 0) shade.SetShadeType(t == 1 ? -1 : t);
  shade.SetGranularity((options >> 5) & 1);
  const ButtonPictures pictures = LoadButtonPictures(picture);
  return WriteButtonStrip(handle, shade, pictures, width, height, caption, states, key, u"MakeButtonImage");
}

int64_t CKvtSvAutoEx::MakeButtonImage2(int64_t handle, const std::u16string& picture, int width, int height,
                                       const std::u16string& caption, const ButtonShaderSettings& s, int states) {
  BtnShade shade;
  shade.SetShadeType(s.shadeType);
  shade.SetGranularity(s.granularity);
  shade.SetHighlight(s.highlight);
  shade.SetColoring(s.coloring);
  shade.SetEffect(s.effect);
  shade.SetColors(static_cast<COLORREF>(s.colour1), static_cast<COLORREF>(s.colour2));
  const ButtonPictures pictures = LoadButtonPictures(picture);
  return WriteButtonStrip(handle, shade, pictures, width, height, caption, states, static_cast<COLORREF>(s.key),
                          u"MakeButtonImage");
}

int64_t CKvtSvAutoEx::MakeQShapePatButtonImage(int64_t handle, int renderKey, int width, int height, int states) {
  AutoExLock lock = LockMgr();
  KvtQShape* set = m_QShape.set;
  if (!set) return 0;
  QSCache* entry = QShapeEntry(m_QShape);
  std::shared_lock<std::shared_mutex> reading;
  if (entry) reading = std::shared_lock<std::shared_mutex>(entry->UseLock());
  RenderParams* rp = set->FindRenderParams();
  if (!rp && m_pMgr) rp = m_pMgr->FindRenderParams(set->GetTitle().c_str());
  const _PNTPAT* pattern = rp ? RenderParams::FindPntPat(rp, renderKey, 1) : nullptr;
  if (!pattern || width < 5 || height < 5) return 0;
  const int side = std::min(width - 4, height - 4);
  ButtonPictures pictures;
  pictures.picture.reset(MakePntPatButtonImage(pattern, side, side));
  const std::u16string caption(pattern->Caption);
  BtnShade shade;
  shade.SetGranularity((states >> 8) & 1);
  return WriteButtonStrip(handle, shade, pictures, width, height, caption, states, RGB(192, 192, 192),
                          u"MakeQShapePatButtonImage");
}
