// KvtImage's XML form (".naiex", and the <KvtImage> element other documents
// embed): the description as attributes of <KvtImage>, the title and the
// frame as child elements, the four reference points, and the palette,
// control points, mask and pixel rows as blob text (the rows compressed).
// A damaged element leaves the image as it was and marks the read refused.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/KvtImage.h"
#include "image/RasterDesc.h"
#include "util/HxFormat.h"
#include "util/HxWideText.h"
#include "util/HxXmlKit.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

namespace {

// Writes an image as one KvtImage element and reads it back. WriteXmlBody emits the attributes and
// then the child elements, and OnXmlElement looks up the same names, so both must change together.
// Reading decodes the blobs into vectors, checks their sizes against the attributes and builds a
// new bitmap before it replaces the image's own data. m_nXmlState is -1 from the start of a read
// and becomes 1 at its end, which tells a refused element from one that was read.
constexpr int kXmlLayout = 1;

// The decoded bytes of the element's first text or CDATA child; empty when
// there is none or it does not decode.
std::vector<BYTE> ImageXmlBlob(const COXParserElement* e, int compressed) {
  std::vector<BYTE> out;
  if (!e) return out;
  for (int i = 0; i < e->NumObjects(); ++i) {
    const COXParserObject* o = e->GetObject(i);
    if (!o || (o->GetType() != COXParserObject::TEXT && o->GetType() != COXParserObject::CDATA)) continue;
    int count = 0;
    BYTE* bytes = HxXmlBlobDecode(o, compressed, nullptr, count);
    if (bytes && count > 0) out.assign(bytes, bytes + count);
    // The decoder's buffer is freed here. An empty result looks the same as a missing element; for
    // Pixels the size check later refuses it.
    std::free(bytes);
    break;
  }
  return out;
}

int ImageXmlInt(const COXParserElement* e, const char16_t* name, int fallback) {
  const COXAttribute* a = e->FindAttribute(name);
  return a ? HxXmlAttrInt(a) : fallback;
}

// Length is the byte count handed to WriteBlob, and Compress tells the reader how to decode the
// text.
void WriteBlobElement(HxXmlWriter* writer, int depth, const char16_t* name, const void* bytes, int64_t count,
                      int compress) {
  writer->WriteLine(depth, u"<%s Length=\"%lld\" Compress=\"%d\">", name, static_cast<long long>(count), compress);
  writer->WriteBlob(bytes, count, compress, nullptr, 76);
  writer->WriteLine(depth, u"</%s>", name);
}

// Must be asked before the depth is used in a shift and in row sizes.
bool ValidDepth(int bits) {
  switch (bits) {
    case 1: case 4: case 8: case 16: case 24: case 32: case 48: case 64: return true;
    default: return false;
  }
}

}  // namespace

BOOL KvtImage::WriteXmlBody(HxXmlWriter* writer, int depth, HxProgress*) {
  if (!writer) return FALSE;
  const BITMAPINFOHEADER* dib = m_pDib;
  // Without a bitmap the sizes go out as 0, which the reader takes as no picture.
  const int width = dib ? dib->biWidth : 0, height = dib ? std::abs(dib->biHeight) : 0;
  writer->WriteLine(depth,
                    u"<KvtImage Layout=\"%d\" Width=\"%d\" Height=\"%d\" Bits=\"%d\" XPels=\"%d\" YPels=\"%d\" "
                    u"Resolution=\"%d\" JpegQuality=\"%d\" JpegMode=\"%d\" TiffCompress=\"%d\" BigTiff=\"%d\" "
                    u"UserTm=\"%d\" Rotation=\"%s\" Transparent=\"%d\" TransparentColour=\"%u\" Cmyk=\"%d\" "
                    u"Compress=\"%d\" SourceFormat=\"%d\" ExtraPages=\"%d\">",
                    kXmlLayout, width, height, dib ? dib->biBitCount : 0, dib ? dib->biXPelsPerMeter : 0,
                    dib ? dib->biYPelsPerMeter : 0, m_nResolution, m_nJpegQuality, m_nJpegMode, m_nTiffCompress,
                    m_bBigTiff, m_bGeoTiffUserTm, HxDoubleText(m_dRotation).c_str(), m_bTransparent,
                    static_cast<unsigned>(m_crTransparent), m_bCmyk, m_nCompress, m_nSourceFormat, m_nExtraPages);
  writer->WriteLine(depth + 1, u"<Title>%s</Title>", HxXmlEscape(GetTitle(), 1).c_str());
  CoordInfo::WriteXml(*writer, depth + 1);
  for (int i = 0; i < 4; ++i)
    writer->WriteLine(depth + 1, u"<RefPoint Index=\"%d\" Set=\"%d\" POS=\"%s,%s,%s\" />", i, m_RefSet[i],
                      HxDoubleText(m_RefPoint[i].x).c_str(), HxDoubleText(m_RefPoint[i].y).c_str(),
                      HxDoubleText(m_RefPoint[i].z).c_str());
  // The records go out as raw memory, so the blob is a whole number of 76-byte records, which the
  // reader checks.
  if (!m_ControlPoints.empty())
    WriteBlobElement(writer, depth + 1, u"ControlPoints", m_ControlPoints.data(),
                     static_cast<int64_t>(m_ControlPoints.size() * sizeof(_BPOS)), 0);
  if (dib) {
    // A palette blob has 4 bytes per colour in use; with biClrUsed 0 no element is written and the
    // reader sets up the full table for a depth up to 8.
    if (dib->biClrUsed > 0)
      WriteBlobElement(writer, depth + 1, u"Palette", GetPalette(), static_cast<int64_t>(dib->biClrUsed) * 4, 0);
    if (m_pMask)
      WriteBlobElement(writer, depth + 1, u"Mask", m_pMask, static_cast<int64_t>(MaskBytes(width, height)), 1);
    WriteBlobElement(writer, depth + 1, u"Pixels", GetBits(this),
                     static_cast<int64_t>(GetRowBytes(this)) * height, 1);
  }
  writer->WriteLine(depth, u"</KvtImage>");
  return TRUE;
}

// Nothing to do at these points: OnXmlElement gets the element with its children and does the
// reading.
void KvtImage::OnXmlStart(COXParserElement*, KvtBaseParser*) {}
void KvtImage::OnXmlEnd(COXParserElement*, KvtBaseParser*) {}
void KvtImage::OnXmlClose(KvtBaseParser*) {}

// Returns 0 for an element that is not its own and 1 for a KvtImage element, even a refused one;
// the outcome is in m_nXmlState.
int KvtImage::OnXmlElement(COXParserElement* element, KvtBaseParser*) {
  if (!element || element->GetName() != u"KvtImage") return 0;
  m_nXmlState = -1;
  const int width = ImageXmlInt(element, u"Width", 0), height = ImageXmlInt(element, u"Height", 0);
  const int bits = ImageXmlInt(element, u"Bits", 0);
  // One non-zero side is enough to count as a picture, so Width 10 with Height 0 is refused and
  // not taken as empty.
  const bool picture = width != 0 || height != 0;
  // A missing Layout reads as 0 and is refused; layouts above 1 are accepted.
  if (ImageXmlInt(element, u"Layout", 0) < 1) return 1;
  if (picture && (width < 1 || height < 1 || width > kKvtImageMaxSide || height > kKvtImageMaxSide ||
                  !ValidDepth(bits)))
    return 1;

  // Everything is read and checked before the image changes.
  std::vector<BYTE> palette, pixels, mask, control;
  const COXParserElement* title = element->FindElement(u"Title");
  const COXParserElement* frame = element->FindElement(u"CoordInfo");
  for (int i = 0; i < element->NumObjects(); ++i) {
    const COXParserObject* o = element->GetObject(i);
    if (!o || !o->IsElement()) continue;
    const auto* e = static_cast<const COXParserElement*>(o);
    const std::u16string& name = e->GetName();
    // Blob elements may come in any order; if a name is repeated, the last one counts.
    const int compressed = ImageXmlInt(e, u"Compress", 0);
    if (name == u"Palette") palette = ImageXmlBlob(e, compressed);
    else if (name == u"Pixels") pixels = ImageXmlBlob(e, compressed);
    else if (name == u"Mask") mask = ImageXmlBlob(e, compressed);
    else if (name == u"ControlPoints") control = ImageXmlBlob(e, compressed);
  }
  if (control.size() % sizeof(_BPOS) != 0) return 1;
  BITMAPINFOHEADER* dib = nullptr;
  if (picture) {
    const uint64_t rowBytes = DibRowBytes(static_cast<uint64_t>(width) * static_cast<uint64_t>(bits));
    // A palette counts up to 8 bits: 1024 bytes give 256 colours at 8 bits and 0 at 24.
    const uint64_t colours = bits <= 8 ? palette.size() / 4 : 0;
    // Sizes must match exactly, since the rows are copied as one block and the mask is later read
    // by the picture's width and height. A palette may not exceed what the depth can address, 16
    // colours at 4 bits.
    if (pixels.size() != rowBytes * static_cast<uint64_t>(height) || palette.size() % 4 != 0 ||
        colours > (bits <= 8 ? (1u << bits) : 0u) || (!mask.empty() && mask.size() != MaskBytes(width, height)))
      return 1;
    // The stored palette as it is (a palette image without one gets the
    // full table), the rows and the 8 spare rows every image has.
    const uint64_t slots = colours ? colours : (bits <= 8 ? (1u << bits) : 0u);
    // An 8-bit 100 x 50 picture with 256 colours takes 40 + 1024 + 100 * 58 = 6864 bytes. The
    // 64-bit sum is checked before it is cast to size_t.
    const uint64_t total = sizeof(BITMAPINFOHEADER) + 4 * slots + rowBytes * (static_cast<uint64_t>(height) + 8);
    if (total - sizeof(BITMAPINFOHEADER) > kRasterMaxImageBytes) return 1;
    dib = static_cast<BITMAPINFOHEADER*>(std::calloc(1, static_cast<size_t>(total)));
    if (!dib) return 1;
    DibInitHeader(dib, width, height, bits, static_cast<uint32_t>(slots));
    auto* table = reinterpret_cast<BYTE*>(dib + 1);
    if (colours) std::memcpy(table, palette.data(), palette.size());
    else if (slots) std::memset(table, 0, 4 * slots);
    std::memcpy(table + 4 * slots, pixels.data(), pixels.size());
    dib->biXPelsPerMeter = ImageXmlInt(element, u"XPels", 0);
    dib->biYPelsPerMeter = ImageXmlInt(element, u"YPels", 0);
  }

  // First change to the image's content: the returns above leave it alone. SetDib gives back the
  // old bitmap to free, and a null dib removes the picture.
  std::free(SetDib(this, dib));
  BYTE* maskCopy = nullptr;
  if (!mask.empty()) {
    maskCopy = static_cast<BYTE*>(std::malloc(mask.size()));
    if (maskCopy) std::memcpy(maskCopy, mask.data(), mask.size());
  }
  SetMask(this, maskCopy);
  // Missing attributes reset these fields to defaults, while Rotation, TransparentColour and the
  // title keep their present values.
  m_nResolution = ImageXmlInt(element, u"Resolution", 0);
  m_nJpegQuality = ImageXmlInt(element, u"JpegQuality", 75);
  m_nJpegMode = ImageXmlInt(element, u"JpegMode", 0);
  m_nTiffCompress = ImageXmlInt(element, u"TiffCompress", 0);
  m_bBigTiff = ImageXmlInt(element, u"BigTiff", 0) ? 1 : 0;
  m_bGeoTiffUserTm = ImageXmlInt(element, u"UserTm", 0) ? 1 : 0;
  if (const COXAttribute* a = element->FindAttribute(u"Rotation")) m_dRotation = HxXmlAttrDouble(a);
  m_bTransparent = ImageXmlInt(element, u"Transparent", 0) ? 1 : 0;
  // Written as unsigned, so a value such as 4294967295 would not fit an int.
  if (const COXAttribute* a = element->FindAttribute(u"TransparentColour"))
    m_crTransparent = static_cast<COLORREF>(std::strtoul(HxUtf8FromU16(HxXmlAttrText(a)).c_str(), nullptr, 10));
  m_bCmyk = ImageXmlInt(element, u"Cmyk", 0) ? 1 : 0;
  m_nCompress = ImageXmlInt(element, u"Compress", 6);
  m_nSourceFormat = ImageXmlInt(element, u"SourceFormat", 0);
  m_nExtraPages = ImageXmlInt(element, u"ExtraPages", 0);
  if (title) m_strTitle = HxXmlElementText(title);
  if (frame && CoordInfo::ReadXml(frame)) Update();
  for (int i = 0; i < element->NumObjects(); ++i) {
    const COXParserObject* o = element->GetObject(i);
    if (!o || !o->IsElement() || o->GetName() != u"RefPoint") continue;
    const auto* e = static_cast<const COXParserElement*>(o);
    const int index = ImageXmlInt(e, u"Index", -1);
    double v[3] = {};
    // A missing Index reads as -1 and is skipped, as is one past the fourth point; without POS the
    // point becomes 0, 0, 0.
    if (index < 0 || index > 3) continue;
    if (const COXAttribute* a = e->FindAttribute(u"POS")) HxXmlAttrDouble3(a, v);
    m_RefPoint[index] = _FPOINT(v[0], v[1], v[2]);
    m_RefSet[index] = ImageXmlInt(e, u"Set", 0);
  }
  // No control point data means none, so points from before must go. Otherwise the size check
  // above ensures whole records.
  if (control.empty())
    m_ControlPoints.clear();
  else
    SetControlPoints(std::vector<_BPOS>(reinterpret_cast<const _BPOS*>(control.data()),
                                        reinterpret_cast<const _BPOS*>(control.data() + control.size())));
  m_nXmlState = 1;
  return 1;
}
