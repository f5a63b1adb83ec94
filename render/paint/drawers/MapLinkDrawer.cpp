// A layer's background image and the map-link image layer. The record's
// level chooses the code: 0 draws at 511, any other value at 512. A layer
// whose keys hold both "@MappleK1" and "@MappleK2" asks the map-image
// service (setting "MapLink" "Host") for a picture of the view instead.
// The access keys are sent percent-encoded and never written to the log.
#include "render/paint/drawers/MapLinkDrawer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <vector>

#include "coord/CoordInfo.h"
#include "doc/Block180Record.h"
#include "image/PngCodec.h"
#include "image/RasterDesc.h"
#include "draw/FeatureSource.h"
#include "net/http/HxUrlEncode.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintDrawers.h"
#include "render/paint/PaintSession.h"
#include "render/paint/drawers/ImageEnlarge.h"
#include "util/HxConf.h"
#include "util/HxLog.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"
#include "web/cjbk/TileDownload.h"

namespace {
constexpr int kCmykImage = 0x200;
constexpr int kCode512 = 512;
// The largest side of a map-link answer that is decoded.
constexpr uint32_t kMaxAnswerSide = 8192;

// The result is returned by value and DrawOf keeps only a pointer to it, so a caller must hold it
// in a local that lives until the drawing call has returned.
Block180Record MaskOf(const LayerBkImage& record) {
  return ImageMaskRecord(record.BitMaskBlock.BitMask, record.BitMaskBlock.Second, record.BitMaskBlock.Data);
}

// The record's settings as the image drawing takes them.
PaintImageArgs DrawOf(const LayerBkImage& record, const Block180Record* mask, int cmyk) {
  PaintImageArgs d;
  d.color = static_cast<uint32_t>(record.Color);
  d.block = mask;
  d.transparency = record.bColorTP ? 1 : 0;
  // With a mode set, its low six bits are kept under two marker bits: mode 5 gives 0xC5. Mode 0
  // leaves the plain 1 from the line above, and without bColorTP the value stays 0 whatever the
  // mode says.
  if (record.bColorTP && record.nTPMode) d.transparency = (record.nTPMode & 0x3F) | 0xC0;
  d.transparentColor = static_cast<COLORREF>(record.ColorTP);
  d.alphaMode = record.bAlpha;
  d.alpha = record.Alpha;
  d.flags = cmyk ? kCmykImage : 0;
  return d;
}

// Big-endian, as PNG stores its integers: 00 00 04 00 gives 1024. The casts before the shifts keep
// a high top byte out of the sign bit of an int.
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The PNG answer as a packed DIB (malloc'ed), or null.
OwnedDib DecodeAnswer(const std::vector<uint8_t>& bytes) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // 33 bytes are the signature (8) and a whole IHDR chunk: length 4, name 4, data 13, checksum 4.
  // The fixed offsets read below therefore stay inside the buffer.
  if (bytes.size() < 33 || std::memcmp(bytes.data(), kSignature, 8) != 0 ||
      std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
    return nullptr;
  // The sides are taken from the header before decoding, so an answer with a zero or oversized
  // side is refused without its pixels being unpacked.
  const uint32_t w = Be32(bytes.data() + 16), h = Be32(bytes.data() + 20);
  if (w == 0 || h == 0 || w > kMaxAnswerSide || h > kMaxAnswerSide) return nullptr;
  RASTERDESC desc{};
  uint32_t transparency = 0;
  const int rc = LoadPngFromMemory(bytes.data(), bytes.size(), &desc, &transparency, nullptr);
  OwnedDib out;
  if (rc == RASTER_OK && desc.lpHeader) {
    const size_t size = PackedDibSize(desc.lpHeader);
    if (size >= sizeof(BITMAPINFOHEADER)) {
      out.reset(static_cast<BITMAPINFOHEADER*>(std::malloc(size)));
      if (out) {
        // The pixels may not follow the table in the decoder's image.
        const size_t head = size - static_cast<size_t>(desc.nRowBytes) * std::abs(desc.lpHeader->biHeight);
        // The head is the header with its colour table, found as the total less the pixel bytes:
        // at 100 x 50 in 24 bits the rows take 300 bytes each, so 15040 - 15000 leaves 40.
        std::memcpy(out.get(), desc.lpHeader, head);
        std::memcpy(reinterpret_cast<BYTE*>(out.get()) + head, desc.lpBits, size - head);
      }
    }
  }
  // Reached after a failed load or allocation as well, so a header the decoder left behind is
  // released on those ways too. The result owns its own copy of the bytes and outlives this.
  if (desc.lpHeader) RasterFreeImage(&desc);
  return out;
}

std::u16string Encoded(const std::u16string& text) {
  std::u16string out;
  return HxUrlEncodeUtf8(out, text.c_str());
}

// The map-link picture of the painter's view over its current layer.
void DrawMapLinkImage(KvtPaint& painter, const LayerFeatureSource& layer, const CoordInfo& frame) {
  MapLinkQuery q;
  q.k1 = layer.SettingString(u"@MappleK1", u"");
  q.k2 = layer.SettingString(u"@MappleK2", u"");
  q.tab = layer.SettingString(u"@MappleTAB", u"");
  q.cmp = layer.SettingString(u"@MappleCMP", u"");
  q.maxSize = layer.SettingInt(u"@MappleMAXSIZE", 1024);
  const std::u16string host = HxConfGetString(u"MapLink", u"Host", u"");
  if (host.empty()) {
    static std::atomic<bool> told{false};
    // The exchange returns the earlier value, so the message is logged once per process even when
    // several threads paint.
    if (!told.exchange(true)) HxLogPrint(u"MapLink: no \"MapLink\" \"Host\" set; map-link layers draw nothing");
    return;
  }
  CoordInfo degrees;
  degrees.SetCoordType(2);
  // The frame's JGD flag is set here and sent in the query as well, so the corners and the
  // requested picture refer to the same datum.
  degrees.SetJgd(frame.IsJgd() ? 1 : 0);
  _FPOINT corners[4];
  const int set = painter.SetLayerCoord(&degrees, 1, corners);
  // Runs GetTransform on every way out from here, the failed SetLayerCoord included. At the end it
  // comes after DrawImage, whose corners are in degrees and rely on the coordinates set above.
  struct Restore {
    KvtPaint& p;
    ~Restore() { p.GetTransform(); }
  } restore{painter};
  if (set < 0) return;
  HxRotRect view;
  HxRotRect::SetFromCorners(corners, view);
  const PaintView& pv = painter.View();
  q.centreLon = view.cx, q.centreLat = view.cy;
  q.deviceWidth = static_cast<int>(pv.DeviceView().x2 - pv.DeviceView().x1);
  q.deviceHeight = static_cast<int>(pv.DeviceView().y2 - pv.DeviceView().y1);
  double mx = 0, my = 0;
  const _FPOINT centre(view.cx, view.cy);
  // The length of a degree of longitude depends on the latitude, so the width is converted at the
  // view's centre. Only the first result is used.
  frame.DegLengthToMeters(view.width, &mx, &my, &centre);
  q.widthMeters = mx;
  q.jgd = frame.IsJgd();
  q.rotation = pv.RotView().angle + pv.Rotation();
  const std::u16string url = host + u"/" + MapLinkQueryText(q);
  HxMemFile answer;
  if (HttpGetFile(url, &answer) != 200) return;
  std::vector<uint8_t> bytes(static_cast<size_t>(answer.GetLength()));
  answer.SeekToBegin();
  // An empty answer skips the read and is turned down by DecodeAnswer for its length; a short read
  // draws nothing.
  if (!bytes.empty() && answer.Read(bytes.data(), static_cast<unsigned>(bytes.size())) != bytes.size()) return;
  OwnedDib image = DecodeAnswer(bytes);
  if (!image) return;
  // The picture is drawn on the unrotated view, its rectangle turned in metres when the view is turned.
  HxRotRect flat = view;
  flat.angle = 0;
  _FPOINT quad[4];
  flat.GetCorners(quad);
  // Brought into -pi to pi, so a full turn counts as none. The limit of 1e-4 radians is the one
  // MapLinkQueryText uses, so the rectangle is turned exactly when the query asks for a turned
  // picture.
  double turn = std::remainder(q.rotation, 2 * std::numbers::pi);
  if (std::fabs(turn) >= 1e-4) {
    _FPOINT metric[4];
    // Degrees of longitude and latitude differ in length, so turning the corners in degrees would
    // skew the rectangle. Both conversions take the same reference longitude, which the way back
    // needs.
    for (int i = 0; i < 4; ++i) degrees.DegToMetric(quad[i], metric[i], &view.cx);
    _FRECT box(metric[0].x, metric[0].y, metric[0].x, metric[0].y);
    for (const _FPOINT& m : metric)
      box.x1 = std::min(box.x1, m.x), box.y1 = std::min(box.y1, m.y), box.x2 = std::max(box.x2, m.x),
      box.y2 = std::max(box.y2, m.y);
    HxRotRect turned(box);
    turned.angle = view.angle;
    turned.GetCorners(metric);
    for (int i = 0; i < 4; ++i) degrees.MetricToDeg(metric[i], quad[i], &view.cx);
  }
  const LayerBkImage& record = layer.BackgroundImageRecord();
  const Block180Record mask = MaskOf(record);
  const PaintImageArgs d = DrawOf(record, &mask, 0);
  painter.DrawImage(image.get(), quad, d.color, d.block, d.transparency, d.transparentColor, d.alphaMode, d.alpha,
                    d.flags);
}

void DrawMapLinkLayer(const PaintDrawArgs& a) {
  KvtPaint& painter = a.painter;
  const LayerFeatureSource& layer = a.session.Source();
  const CoordInfo* frame = layer.Frame();
  if (painter.IsCancelled() || !a.session.Layer() || !frame || !a.group || !a.group[1]) return;
  BYTE display = 0, level = 0;
  painter.GetLayerImageDisp(a.session.Layer(), &display, &level);
  // Only the last three digits of the code count: 3512 is taken as 512.
  const int code512 = a.elementCode % 1000 == kCode512;
  // Equal sides mean the wrong pass: level 0 is skipped at 512 and level 3 at any other code. A
  // layer is thus drawn in one of its two passes, not in both.
  if (!display || (level == 0) == code512) return;
  // Both keys must be filled; with only one the layer falls through to its stored image.
  if (!layer.SettingString(u"@MappleK1", u"").empty() && !layer.SettingString(u"@MappleK2", u"").empty()) {
    DrawMapLinkImage(painter, layer, *frame);
    return;
  }
  const FeatureSourceImage image = layer.BackgroundImage(0);
  if (!image.dib) return;
  const LayerBkImage& record = layer.BackgroundImageRecord();
  if (record.bNoClip) painter.PushGraphics();
  DrawLayerBkImage(painter, *frame, image, record);
  if (record.bNoClip) painter.PopGraphics();
}
}  // namespace

int DrawLayerBkImage(KvtPaint& painter, const CoordInfo& frame, const FeatureSourceImage& image,
                     const LayerBkImage& record) {
  const BITMAPINFOHEADER* dib = image.dib;
  // Only a DIB with the plain 40-byte BITMAPINFOHEADER is drawn.
  if (!dib || dib->biSize != 40) return 0;
  HxRotRect extent;
  if (!frame.GetRotRect(extent) || extent.width <= 0 || extent.height <= 0) return 0;
  _FPOINT quad[4];
  if (!frame.GetCorners(quad)) return 0;
  // A top-down DIB has a negative height, hence the absolute value.
  const int W = dib->biWidth, H = std::abs(dib->biHeight);
  _FRECT visible;
  double r = 0;
  if (!painter.GetProjectedRect(quad, _FRECT(0, 0, W, H), visible, &r)) return 0;
  // Widened by two pixels, so that the enlarged crop leaves no seam at the view's edges.
  visible.x1 = std::max(visible.x1 - 2, 0.0), visible.y1 = std::max(visible.y1 - 2, 0.0);
  // Clamped to the image after the widening: with a width of 1000, a right edge of 999 becomes
  // 1000, not 1001.
  visible.x2 = std::min(visible.x2 + 2, double(W)), visible.y2 = std::min(visible.y2 + 2, double(H));
  const Block180Record mask = MaskOf(record);
  const int enlarge = record.bReduce || painter.m_nImageUltraFine;
  DrawImageEnlarged(painter, dib, quad, visible, r, enlarge, DrawOf(record, &mask, image.cmyk ? 1 : 0));
  return 1;
}

void MapLinkImageSize(int width, int height, int maxSize, int* w, int* h) {
  *w = std::max(0, width), *h = std::max(0, height);
  // A limit of zero or less means no limit.
  if (maxSize <= 0) return;
  // The longer side becomes maxSize and the other follows in proportion, rounded down: 2000 x 1000
  // at 1024 gives 1024 x 512. The shorter side is computed first because it divides by the longer
  // one's old value; the 64-bit product cannot overflow.
  if (*w >= *h && *w > maxSize) {
    *h = static_cast<int>(int64_t(*h) * maxSize / *w);
    *w = maxSize;
  } else if (*h > *w && *h > maxSize) {
    *w = static_cast<int>(int64_t(*w) * maxSize / *h);
    *h = maxSize;
  }
}

std::u16string MapLinkQueryText(const MapLinkQuery& q) {
  int w = 0, h = 0;
  MapLinkImageSize(q.deviceWidth, q.deviceHeight, q.maxSize, &w, &h);
  double turn = std::remainder(q.rotation, 2 * std::numbers::pi);
  // Sent in degrees with the sign reversed: a quarter turn of pi/2 becomes -90.000. Tiny turns are
  // sent as a plain zero.
  const double rot = std::fabs(turn) < 1e-4 ? 0.0 : -turn * 180.0 / std::numbers::pi;
  char numbers[256];
  // The centre goes out in seconds of arc: 135.5 degrees is written as 487800.00000000.
  std::snprintf(numbers, sizeof numbers, "&D=PC&X=%.8f&Y=%.8f&W=%d&H=%d&SCL=%.0f&CS=%d&ROT=%.3f", q.centreLon * 3600.0,
                q.centreLat * 3600.0, w, h, q.widthMeters, q.jgd ? 1 : 0, rot);
  // Texts are encoded one by one, so an ampersand or equals sign inside a key cannot split the
  // query. The two keys are written even when empty, TAB and CMP only when set.
  std::u16string out = u"MK1=" + Encoded(q.k1) + u"&K2=" + Encoded(q.k2) + HxU16FromUtf8(numbers);
  if (!q.tab.empty()) out += u"&TAB=" + Encoded(q.tab);
  if (!q.cmp.empty()) out += u"&CMP=" + Encoded(q.cmp);
  return out;
}

void RegisterMapLinkDrawers(PaintDrawers& table) { table.Register(PaintOp::kMapLinkLayer, DrawMapLinkLayer); }

void RegisterMapLinkDefaults() { PaintDrawers::RegisterDefault(PaintOp::kMapLinkLayer, DrawMapLinkLayer); }
