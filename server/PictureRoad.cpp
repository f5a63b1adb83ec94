#include "server/PictureRoad.h"

#include <memory>

#include "image/DibTransparent.h"
#include "image/JpegCodec.h"
#include "image/KvtImage.h"
#include "image/PngCodec.h"
#include "project/KvtDispMode.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintSession.h"
#include "render/paint/drawers/PaintFeatureChart.h"
#include "server/AlphaPng.h"
#include "server/AutoEncode.h"

namespace {

// What each page thread keeps of the paint's working surfaces once its
// picture is painted: the next picture at a small size finds them warm, and
// sixteen page threads keep no more than a few tens of megabytes in all.
constexpr uint64_t kKeptThreadSurfaces = uint64_t{4} << 20;

void Log(const PictureRequest& request, const std::u16string& line) {
  if (request.log) request.log(line);
}

// The painter on the canvas with the request's view and switches, painted
// with the project held; the web layers that did not draw are logged.
void PaintRequest(const PictureRequest& request, PaintCanvas& canvas, std::u16string& webNotes) {
  KvtDispMode* mode = request.pickMode ? request.pickMode() : request.mode;
  if (!mode) return;  // the background alone
  auto painter = std::make_unique<KvtPaint>();
  PaintFeatureChart chart;
  if (request.featureCharts) painter->SetFeatureChart(&chart);
  painter->Attach(canvas, request.project, &request.view, &request.device, &request.device, request.angle, 96,
                  request.scaleDenomi);
  painter->SetDispMode(mode);
  if (request.layerShow) painter->SetLayerShowMap(*request.layerShow);
  if (request.slotShow) painter->SetLayerShowIdMap(*request.slotShow);
  if (request.levelShow) painter->SetWaiLevelShowMap(*request.levelShow);
  if (request.noBackground) painter->SetNoBackground(request.noBackground);
  if (request.marks) painter->Drawers().Register(PaintOp::kPageMarks, request.marks);
  if (request.setUp) request.setUp(*painter);
  painter->Paint(1);
  if (request.finish) request.finish(*painter);
  const PaintWebNotes& notes = painter->Session().WebNotes();
  for (const PaintWebNote& note : notes.All()) Log(request, u"Web layer not drawn: " + note.who + u": " + note.reason);
  webNotes = notes.Text();
}

// Whether the request's encoding reads the canvas's colours as they are.
bool EncodesStraight(const PictureRequest& request) {
  const PictureEncoding* encoding = request.encodeStraight;
  return encoding && request.encoded && request.bits == 24 && encoding->format == PictureEncoding::kPng &&
         encoding->colourMode == 0;
}

}  // namespace

PictureMade MakeServerPicture(const PictureRequest& request) {
  PictureMade made;
  const int width = static_cast<int>(request.device.x2), height = static_cast<int>(request.device.y2);
  PictureMemoryHold memory;
  if (!ReservePictureMemory(width, height, request.bits, &memory, &made.refused)) {
    Log(request, u"Picture refused: " + made.refused);
    return made;
  }
  PictureSurface surface;
  made.canvas = surface.Create(width, height, request.log);
  if (made.canvas != PictureSurface::kCreated) return made;
  if (request.fillBackground) surface.Fill(request.background);
  auto paint = [&] { PaintRequest(request, surface.Canvas(), made.webNotes); };
  if (request.hold) request.hold(paint);
  else paint();
  TrimKeptDibSections(kKeptThreadSurfaces);
  if (EncodesStraight(request)) {
    uint8_t* top = nullptr;
    size_t stride = 0;
    if (surface.FinishedWords(top, stride)) {
      made.straight = true;
      // The surface goes with this call: its pixels, once read, hold the
      // deflated stream.
      if (SavePngXrgbToBytesSpending(*request.encoded, top, width, height, stride,
                                     request.encodeStraight->pngOption) != 0)
        request.encoded->clear();
      return made;
    }
  }
  made.image = ServerPicture(surface.TakeImage(request.bits), ServerPictureDrop{std::move(memory)});
  if (!made.image) Log(request, u"CreateFromBitmap failed.");
  return made;
}

bool AutoEncodeDib(const BITMAPINFOHEADER* dib, bool jpeg, int pngOption, int quality, int mode,
                   std::vector<BYTE>& out) {
  const int rc = jpeg ? SaveJpegToBytes(out, dib, quality, mode, nullptr) : SavePngToBytes(out, dib, pngOption, 0, nullptr);
  if (rc != 0) out.clear();
  return rc == 0 && !out.empty();
}

bool EncodeServerPicture(const KvtImage& image, const PictureEncoding& encoding, std::vector<BYTE>& out) {
  out.clear();
  switch (encoding.format) {
    case PictureEncoding::kJpeg:
      return AutoEncodeDib(KvtImage::GetDib(&image), true, 0, encoding.quality, encoding.jpegMode, out);
    case PictureEncoding::kKeyedPng: {
      const std::vector<uint8_t> alpha = MakeAlphaDib(KvtImage::GetDib(&image), encoding.key);
      return !alpha.empty() &&
             AutoEncodeDib(reinterpret_cast<const BITMAPINFOHEADER*>(alpha.data()), false, encoding.pngOption, 0, 0, out);
    }
    case PictureEncoding::kPng: break;
  }
  std::unique_ptr<KvtImage> reduced;
  if (encoding.colourMode == 1) reduced.reset(image.ConvertTo8Bit());
  else if (encoding.colourMode == 2) reduced.reset(image.ConvertTo4Bit());
  const KvtImage& picture = reduced ? *reduced : image;  // a reduction that fails keeps the colours
  return AutoEncodeDib(KvtImage::GetDib(&picture), false, encoding.pngOption, 0, 0, out);
}
