// A small writer of enhanced metafiles for tests: records laid out as the
// EMF format stores them, the header patched with the byte and record
// counts. The picture frame is width x height reference pixels of 0.254 mm
// (100 per inch), so that a logical unit of MM_TEXT is one frame pixel.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/win/WinEnhMetaFile.h"

class EmfTestWriter {
public:
  EmfTestWriter(int width, int height, int handles = 8) : m_width(width), m_height(height), m_handles(handles) {
    m_bytes.resize(sizeof(ENHMETAHEADER));
    m_records = 1;
  }

  // A record of 32-bit words after its type and size.
  void Words(uint32_t type, std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> payload(words.size() * 4);
    size_t i = 0;
    for (uint32_t w : words) std::memcpy(&payload[4 * i++], &w, 4);
    Raw(type, payload);
  }
  // A record of the payload after its type and size, padded to 4 bytes.
  void Raw(uint32_t type, std::vector<uint8_t> payload) {
    payload.resize((payload.size() + 3) / 4 * 4);
    const uint32_t size = uint32_t(8 + payload.size());
    Append(type), Append(size);
    m_bytes.insert(m_bytes.end(), payload.begin(), payload.end());
    ++m_records;
  }

  static uint32_t U(int v) { return static_cast<uint32_t>(v); }
  void Pen(int index, int style, int width, uint32_t colour) { Words(38, {U(index), U(style), U(width), 0, colour}); }
  void Brush(int index, uint32_t colour) { Words(39, {U(index), 0 /* BS_SOLID */, colour, 0}); }
  void Select(uint32_t index) { Words(37, {index}); }
  void Delete(int index) { Words(40, {U(index)}); }
  void MoveTo(int x, int y) { Words(27, {U(x), U(y)}); }
  void LineTo(int x, int y) { Words(54, {U(x), U(y)}); }
  void TextColour(uint32_t c) { Words(24, {c}); }
  void BkMode(int mode) { Words(18, {U(mode)}); }
  void Rectangle(int l, int t, int r, int b) { Words(43, {U(l), U(t), U(r), U(b)}); }
  void Ellipse(int l, int t, int r, int b) { Words(42, {U(l), U(t), U(r), U(b)}); }
  void SaveDc() { Words(33, {}); }
  void RestoreDc(int rel) { Words(34, {U(rel)}); }
  // Polyline16 (87), Polygon16 (86), PolyBezier16 (85) and the 32-bit forms (4, 3, 2).
  void Points(uint32_t type, const std::vector<std::pair<int, int>>& pts) {
    const bool small = type >= 85;
    std::vector<uint8_t> p(20);
    const uint32_t n = uint32_t(pts.size());
    std::memcpy(&p[16], &n, 4);
    for (auto [x, y] : pts) {
      if (small) {
        const int16_t xy[2] = {int16_t(x), int16_t(y)};
        p.insert(p.end(), reinterpret_cast<const uint8_t*>(xy), reinterpret_cast<const uint8_t*>(xy) + 4);
      } else {
        const int32_t xy[2] = {x, y};
        p.insert(p.end(), reinterpret_cast<const uint8_t*>(xy), reinterpret_cast<const uint8_t*>(xy) + 8);
      }
    }
    Raw(type, p);
  }
  void Font(int index, int height, const std::u16string& face) {
    std::vector<uint8_t> p(4 + 92, 0);
    std::memcpy(&p[0], &index, 4);
    const int32_t h = height;
    std::memcpy(&p[4], &h, 4);
    const int32_t weight = 400;
    std::memcpy(&p[4 + 16], &weight, 4);
    std::memcpy(&p[4 + 28], face.data(), std::min<size_t>(face.size(), 31) * 2);
    Raw(82, p);
  }
  void Text(int x, int y, const std::u16string& text) {
    std::vector<uint8_t> p(68, 0);  // bounds, graphics mode, scales, then the 40-byte text record
    const float one = 1.0f;
    const uint32_t gm = 1;
    std::memcpy(&p[16], &gm, 4);
    std::memcpy(&p[20], &one, 4);
    std::memcpy(&p[24], &one, 4);
    const int32_t at[2] = {x, y};
    std::memcpy(&p[28], at, 8);
    const uint32_t n = uint32_t(text.size()), off = 76;
    std::memcpy(&p[36], &n, 4);
    std::memcpy(&p[40], &off, 4);
    const uint8_t* t = reinterpret_cast<const uint8_t*>(text.data());
    p.insert(p.end(), t, t + 2 * text.size());
    Raw(84, p);
  }
  // A 24-bit DIB of w x h colours (0xRRGGBB, rows from the top) stretched to (x, y, cx, cy).
  void StretchDib(int x, int y, int cx, int cy, int w, int h, const std::vector<uint32_t>& colours) {
    const uint32_t stride = (uint32_t(w) * 3 + 3) / 4 * 4;
    std::vector<uint8_t> p(72, 0);
    const int32_t head[6] = {x, y, 0, 0, w, h};
    std::memcpy(&p[16], head, 24);
    const uint32_t offBmi = 80, cbBmi = 40, offBits = 120, cbBits = stride * h, usage = 0, rop = 0x00CC0020;
    const uint32_t tail[6] = {offBmi, cbBmi, offBits, cbBits, usage, rop};
    std::memcpy(&p[40], tail, 24);
    const int32_t dest[2] = {cx, cy};
    std::memcpy(&p[64], dest, 8);
    BITMAPINFOHEADER bih{};
    bih.biSize = 40, bih.biWidth = w, bih.biHeight = h, bih.biPlanes = 1, bih.biBitCount = 24;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&bih);
    p.insert(p.end(), b, b + 40);
    std::vector<uint8_t> bits(size_t(stride) * h, 0);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        const uint32_t v = colours[size_t(r) * w + c];
        uint8_t* px = &bits[size_t(h - 1 - r) * stride + 3 * c];
        px[0] = uint8_t(v), px[1] = uint8_t(v >> 8), px[2] = uint8_t(v >> 16);
      }
    p.insert(p.end(), bits.begin(), bits.end());
    Raw(81, p);
  }
  // A GDI comment holding an EMF+ record (a header record of EMF+).
  void EmfPlusComment() { Words(70, {16, 0x2B464D45, 0x00004001, 12, 0}); }

  std::vector<uint8_t> Bytes() {
    std::vector<uint8_t> out = m_bytes;
    Words(14, {0, 16, 20});  // the end record
    out = m_bytes;
    m_bytes.resize(m_bytes.size() - 20);
    --m_records;
    ENHMETAHEADER h{};
    h.iType = EMR_HEADER;
    h.nSize = sizeof h;
    h.rclBounds = RECT{0, 0, m_width - 1, m_height - 1};
    // 0.254 mm a pixel: the frame in 0.01 mm.
    h.rclFrame = RECT{0, 0, int(m_width * 25.4), int(m_height * 25.4)};
    h.dSignature = ENHMETA_SIGNATURE;
    h.nVersion = 0x10000;
    h.nBytes = uint32_t(out.size());
    h.nRecords = m_records + 1;
    h.nHandles = uint16_t(m_handles);
    h.szlDevice = SIZE{1000, 1000};
    h.szlMillimeters = SIZE{254, 254};
    std::memcpy(out.data(), &h, sizeof h);
    return out;
  }
  HENHMETAFILE Handle() {
    const std::vector<uint8_t> b = Bytes();
    return SetEnhMetaFileBits(UINT(b.size()), b.data());
  }

private:
  void Append(uint32_t v) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
    m_bytes.insert(m_bytes.end(), p, p + 4);
  }
  std::vector<uint8_t> m_bytes;
  int m_width, m_height, m_handles;
  uint32_t m_records = 0;
};
