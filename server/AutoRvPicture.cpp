// CKvtSvAutoRv GetMap: the picture of a map rectangle stretched to a pixel
// size, on a background colour that can be made transparent, as PNG or JPEG
// bytes written to a handle the page host opened for the page.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>

#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "platform/asp/AspHandles.h"
#include "project/KvtDispMode.h"
#include "project/KvtDispModeLayer.h"
#include "project/KvtMgr.h"
#include "style/RenderParams.h"
#include "style/StyleEntryImages.h"
#include "style/StyleRecords.h"
#include "server/AlphaPng.h"
#include "server/AutoEncode.h"
#include "server/BaseLayerSwitch.h"
#include "server/CKvtSvAutoRv.h"
#include "server/PictureRoad.h"
#include "util/HxFormat.h"
#include "util/HxNumber.h"
#include "util/HxSysInfo.h"

namespace {

// Both limits are inclusive: 33 and 16000 are drawn, while 32 or 16001 makes GetMap answer 0.
constexpr int kRvMinSide = 33;
constexpr int kRvMaxSide = 16000;
constexpr int kRvJpegQuality = 92;

// The first display mode of the project with exactly that title.
KvtDispMode* RvModeTitled(KvtMgr& project, const char16_t* title) {
  for (int i = 0; i < project.GetDispModeCount(); ++i)
    if (KvtDispMode* mode = project.GetDispModeAt(i); mode && mode->GetTitle() == title) return mode;
  return nullptr;
}

}  // namespace

// Returns the number of bytes written to the handle, 0 when nothing was drawn, encoded or written.
// The view and output rectangle are stored in the object and stay set after the call.
int64_t CKvtSvAutoRv::GetMap(int64_t handle, double x1, double y1, double x2, double y2, double scale, int width,
                             int height, BOOL noBackground, const std::u16string& colour, double rotation,
                             const std::u16string& format) {
  if (!m_pMgr) return 0;
  if (width < kRvMinSide || height < kRvMinSide || width > kRvMaxSide || height > kRvMaxSide) return 0;
  // An infinite or NaN corner would spread through the view's centre and size, so it is refused
  // before m_View changes.
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return 0;
  // Corners become centre and size: (0, 0) to (200, 100) gives centre (100, 50), width 200 and
  // height 100. Both rectangles must be set before UpdateTransformAndScale runs.
  m_View = HxRotRect((x1 + x2) / 2, (y1 + y2) / 2, x2 - x1, y2 - y1);
  m_rcOut = _FRECT(0, 0, width, height);
  if (!UpdateTransformAndScale()) return 0;
  // A scale below 1, such as 0, asks for the view's own scale; 2500 is used as given.
  const double denomi = scale < 1 ? m_fScaleDenomi : scale;

  PictureRequest request;
  request.project = m_pMgr;
  request.view = m_View;
  request.device = m_rcOut;
  // Pages give degrees and the request takes radians: 90 becomes pi / 2.
  request.angle = rotation / 180.0 * std::numbers::pi;
  request.scaleDenomi = denomi;
  request.featureCharts = false;
  // Set whatever the noBackground argument says; the argument takes effect through PickMode and
  // the choice of encoding.
  request.noBackground = 1;
  request.fillBackground = true;
  // Takes at least eight characters and skips the first two: "0xFF8000" gives red 255, green 128,
  // blue 0. A seven-character "#FF8000" is too short and leaves the request's default background.
  if (colour.size() > 7) {
    const uint32_t rgb = HxParseHexW(colour.c_str() + 2, static_cast<int>(colour.size() - 2));
    request.background = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
  }
  // Passed by address, so switches that PickMode writes into m_LayerState are seen through the
  // request.
  request.layerShow = &m_LayerState;
  request.log = [this](const std::u16string& line) { ObjectLog(0, line); };
  // The project lock spans the paint call and is dropped when the callback returns.
  request.hold = [this](const std::function<void()>& paint) {
    MgrProjectLock lock = Lock();
    paint();
  };
  // Without a display mode the picture holds the background alone.
  request.pickMode = [this, noBackground] { return PickMode(noBackground); };
  PictureEncoding encoding;
  // A case-sensitive search for "jpeg": "image/jpeg" matches, "image/jpg" does not. JPEG is tested
  // first because it cannot carry transparency, so noBackground then affects only the display
  // mode.
  if (format.find(u"jpeg") != std::u16string::npos) {
    encoding.format = PictureEncoding::kJpeg;
    encoding.quality = kRvJpegQuality;
    encoding.jpegMode = 1;
  } else if (noBackground) {
    encoding.format = PictureEncoding::kKeyedPng;
    // The key is the very colour the picture is filled with, so the two must stay equal.
    encoding.key = request.background;
  }
  std::vector<BYTE> bytes;
  // The request keeps pointers to these locals, which therefore have to outlive MakeServerPicture.
  request.encodeStraight = &encoding;
  request.encoded = &bytes;
  PictureMade made = MakeServerPicture(request);
  if (made.canvas == PictureSurface::kNoDc) ObjectLog(0, u"CreateCompatibleDC failed. " + HxLastErrorText(0));
  else if (made.canvas != PictureSurface::kCreated)
    ObjectLog(1, HxFormat(u"CreateCompatibleBitmap(%d,%d) failed.", width, height));
  if (!made.image && !made.straight) return 0;
  // A straight picture has already left its encoded bytes in `bytes`; otherwise the image is
  // encoded here.
  const bool encoded = made.straight ? !bytes.empty() : EncodeServerPicture(*made.image, encoding, bytes);
  const int64_t written = encoded ? AspHandleWrite(handle, bytes.data(), bytes.size()) : 0;
  ObjectLog(0, HxFormat(u"_WriteImage %d X %d  : %u byte", width, height, static_cast<unsigned>(written)));
  return written;
}

// The display mode of a picture: the project's "without background" one, or
// the object's own unless the project has one "with background"; a
// project's mode brings its layer switches along.
KvtDispMode* CKvtSvAutoRv::PickMode(BOOL noBackground) {
  // Without a background there is no fallback: if the project lacks the titled mode, the result is
  // null. With one, the object's own mode stands in.
  KvtDispMode* mode = nullptr;
  if (noBackground) {
    mode = RvModeTitled(*m_pMgr, u"背景なし");
  } else {
    mode = m_pDispMode.get();
    if (KvtDispMode* with = RvModeTitled(*m_pMgr, u"背景あり")) mode = with;
  }
  // The object's own mode leaves the layer switches alone. A project mode writes into
  // m_LayerState, and those switches remain for later pictures.
  if (mode && mode != m_pDispMode.get()) ApplyModeLayerSwitches(*m_pMgr, *mode, m_LayerState);
  return mode;
}

// Writes one point pattern's bitmap as PNG and returns the bytes written. Kinds other than 3 give
// 0, and an empty name takes the project's first render parameters. Width and height stay
// untouched when it gives up before the bitmap is copied.
int64_t CKvtSvAutoRv::GetLegendImage(int64_t handle, const std::u16string& renderName, int kind, int key, int* width,
                                     int* height) {
  MgrProjectLock lock = Lock();
  if (!m_pMgr) return 0;
  RenderParams* rp = renderName.empty() ? m_pMgr->GetRenderParamsAt(0) : m_pMgr->FindRenderParams(renderName.c_str());
  if (!rp || kind != 3) return 0;
  const _PNTPAT* pattern = RenderParams::FindPntPat(rp, key, 1);
  if (!pattern || (PntPatImageKind(pattern) & 3) != 1) return 0;
  const StyleBlock& block = pattern->Image;
  // The block must hold a whole header before one is copied out of it.
  if (block.Size() < sizeof(BITMAPINFOHEADER)) return 0;
  BITMAPINFOHEADER head;
  std::memcpy(&head, block.Data(), sizeof head);
  // 40 is the size of a plain BITMAPINFOHEADER; bitmaps with another header form are refused.
  if (head.biSize != 40) return 0;
  // A copy of the pattern's bitmap becomes the picture.
  auto* dib = static_cast<BITMAPINFOHEADER*>(std::malloc(block.Size()));
  if (!dib) return 0;
  std::memcpy(dib, block.Data(), block.Size());
  auto image = std::make_unique<KvtImage>();
  // SetDib takes over the new block and hands back the one it replaces, which is freed here;
  // freeing null does nothing.
  std::free(KvtImage::SetDib(image.get(), dib));
  if (!KvtImage::GetDib(image.get())) return 0;
  lock = MgrProjectLock();
  const int w = image->GetWidth(), h = KvtImage::GetHeight(image.get());
  if (width) *width = w;
  if (height) *height = h;
  // The transparent copy reads 24-bit pixels: other depths are turned into 24 bits first.
  std::unique_ptr<KvtImage> rgb;
  const int bits = KvtImage::GetDib(image.get())->biBitCount;
  if (bits == 8) rgb.reset(KvtImage::Convert8To24(image.get(), nullptr, nullptr));
  else if (bits == 4) rgb.reset(KvtImage::Convert4To24(image.get(), nullptr, nullptr));
  else if (bits == 1) rgb.reset(KvtImage::Convert1To24(image.get(), nullptr, nullptr));
  // If no conversion was needed or it failed, the picture is the original bitmap.
  const KvtImage* picture = rgb ? rgb.get() : image.get();
  int64_t written = 0;
  // Transparency needs both a pattern that asks for it and 24-bit pixels; otherwise the bitmap is
  // written without a colour key.
  if (pattern->tpMode != 0 && KvtImage::GetDib(picture)->biBitCount == 24) {
    const std::vector<uint8_t> alpha = MakeAlphaDib(KvtImage::GetDib(picture), pattern->ColorTP & 0xFFFFFF);
    // An empty result writes nothing and leaves the answer 0; there is no second attempt without
    // transparency.
    if (!alpha.empty()) written = WriteAlphaPng(handle, reinterpret_cast<const BITMAPINFOHEADER*>(alpha.data()));
  } else {
    written = WriteAlphaPng(handle, KvtImage::GetDib(picture));
  }
  ObjectLog(0, HxFormat(u"_WriteLegendImage %d X %d  : %u byte", w, h, static_cast<unsigned>(written)));
  return written;
}
