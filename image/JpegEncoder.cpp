#include "image/JpegEncoder.h"

#include "image/JpegDct.h"
#include "image/JpegTables.h"
#include "image/RasterBits.h"
#include "image/RasterCopy.h"
#include "image/RasterResize.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr size_t kWindow = 524280;
constexpr size_t kWindowFlushAt = 524264;
constexpr int kMaxCorrectionBits = 1000;

struct Comp {
  int id = 0, h = 1, v = 1, tq = 0, td = 0, ta = 0;
  int blocksW = 0, blocksH = 0, storeW = 0;
  int pred = 0;
  std::vector<int16_t> coef;
};

// One scan of a script: component indices, spectral band, approximation.
struct Scan {
  int count;
  int comp[3];
  int ss, se, ah, al;
};

const Scan kProgressiveColour[10] = {
    {3, {0, 1, 2}, 0, 0, 0, 1},  {1, {0}, 1, 5, 0, 2},      {1, {2}, 1, 63, 0, 1}, {1, {1}, 1, 63, 0, 1},
    {1, {0}, 6, 63, 0, 2},       {1, {0}, 1, 63, 2, 1},     {3, {0, 1, 2}, 0, 0, 1, 0},
    {1, {2}, 1, 63, 1, 0},       {1, {1}, 1, 63, 1, 0},     {1, {0}, 1, 63, 1, 0}};
const Scan kProgressiveGrey[6] = {{1, {0}, 0, 0, 0, 1}, {1, {0}, 1, 5, 0, 2},  {1, {0}, 6, 63, 0, 2},
                                  {1, {0}, 1, 63, 2, 1}, {1, {0}, 0, 0, 1, 0}, {1, {0}, 1, 63, 1, 0}};

// Bits of a non-negative magnitude (its JPEG category).
inline int BitLength(int v) { return std::bit_width(static_cast<unsigned>(v)); }

class Encoder {
public:
  Encoder(RasterStream& out, RASTERDESC* d, RasterProgress p, const JpegSaveSettings& s)
      : m_out(out), m_desc(d), m_progress(p), m_settings(s), m_win(kWindow) {}
  int Run(int quality, int mode);
  int detail = 0;

private:
  // Output.
  void Byte(int b) {
    if (m_pos >= kWindowFlushAt) Flush();
    m_win[m_pos++] = static_cast<uint8_t>(b);
  }
  void Word(int w) {
    Byte(w >> 8);
    Byte(w & 0xFF);
  }
  void Flush() {
    if (m_out.Write(m_win.data(), static_cast<uint32_t>(m_pos)) != m_pos) throw JpegFailure{JPEG_D_FILEFLUSH};
    m_pos = 0;
  }
  void Bits(uint32_t value, int count) {
    if (count == 0 || m_stats) return;
    m_acc = (m_acc << count) | (value & ((1u << count) - 1));
    m_bits += count;
    while (m_bits >= 8) {
      const int b = static_cast<int>((m_acc >> (m_bits - 8)) & 0xFF);
      m_bits -= 8;
      Byte(b);
      if (b == 0xFF) Byte(0);
    }
  }
  void Symbol(const JpegHuffTable& t, int32_t* freq, int sym) {
    if (m_stats) freq[sym]++;
    else Bits(t.code[sym], t.size[sym]);
  }
  void FinishBits() {
    Bits(0x7F, 7);
    m_acc = 0;
    m_bits = 0;
  }

  // Component layout: id, equal H and V, one number for all three tables.
  void SetComp(int i, int id, int hv, int table) {
    Comp& c = m_comp[i];
    c.id = id;
    c.h = c.v = hv;
    c.tq = c.td = c.ta = table;
  }
  int WriteThumbnail(int kind, int bits, int tw, int th);
  void WriteHeaders(int coding);
  void WriteDht(int cls, int num, const JpegHuffTable& t);
  void WriteSos(const Scan& s, int coding);
  void ReadMcu(int x0, int y0);
  void McuBlocks(int mx, int my, int coding);
  void EncodeImage(int coding);
  void CodeScan(const Scan& s, int coding);
  void VisitScan(const Scan& s, int coding);

  void SequentialBlock(const int16_t* blk, Comp& c);
  void DcFirst(const int16_t* blk, Comp& c, int al);
  void AcFirst(const int16_t* blk, const Comp& c, int ss, int se, int al);
  void AcRefine(const int16_t* blk, const Comp& c, int ss, int se, int al);
  void FlushEobRun(const Comp& c);
  void BufferedBits(int start, int count) {
    for (int i = 0; i < count; ++i) Bits(m_corr[start + i], 1);
  }

  RasterStream& m_out;
  RASTERDESC* m_desc;
  RasterProgress m_progress;
  JpegSaveSettings m_settings;
  std::vector<uint8_t> m_win;
  size_t m_pos = 0;
  uint64_t m_acc = 0;
  int m_bits = 0;
  bool m_stats = false;

  int m_width = 0, m_height = 0, m_bpp = 0, m_colourState = 0, m_ncomp = 0;
  int m_mcuW = 8, m_mcuH = 8, m_mcuCols = 0, m_mcuRows = 0;
  Comp m_comp[3];
  uint16_t m_div[2][64] = {};
  uint64_t m_recip[2][64] = {};
  int m_prec[2] = {};
  JpegHuffTable m_dc[2], m_ac[2];
  int32_t m_dcFreq[2][257] = {}, m_acFreq[2][257] = {};
  uint8_t m_planes[3][256] = {};
  int m_eobrun = 0;
  int m_be = 0;  // correction bits waiting for the EOB run
  uint8_t m_corr[kMaxCorrectionBits] = {};
};

}  // namespace

int JpegQualityTable(int quality, const uint8_t* base, uint16_t divisors[64]) {
  const int q = std::clamp(quality, 1, 100);
  const int scale = q < 50 ? 5000 / q : 200 - 2 * q;
  int wide = 0;
  for (int i = 0; i < 64; ++i) {
    const int v = (scale * base[i] + 50) / 100;
    if (v > 255) wide = 1;
    divisors[i] = static_cast<uint16_t>(std::clamp(8 * v, 8, 32767));
  }
  return wide;
}

namespace {

int Encoder::Run(int quality, int mode) {
  const int coding = (mode & ~JPEG_MODE_THUMBNAIL) == 1 ? 1 : (mode & ~JPEG_MODE_THUMBNAIL) == 2 ? 2 : 0;
  m_width = RasterRegionWidth(m_desc);
  m_height = RasterRegionHeight(m_desc);
  const int bits = RasterBits(m_desc);
  if (bits != 8 && bits != 24) return RASTER_EDEPTH;
  m_bpp = bits / 8;
  m_colourState = bits == 24 ? 0 : (m_desc->nFlags & RASTER_FLAG_GREY) ? 2 : 1;
  m_ncomp = m_colourState == 2 ? 1 : 3;
  m_prec[0] = JpegQualityTable(quality, kJpegBaseLuma, m_div[0]);
  m_prec[1] = JpegQualityTable(quality, kJpegBaseChroma, m_div[1]);
  for (int t = 0; t < 2; ++t)
    for (int i = 0; i < 64; ++i) m_recip[t][i] = ((uint64_t{1} << 32) + m_div[t][i] - 1) / m_div[t][i];
  if (coding == 0) {
    JpegStdHuffTable(&m_dc[0], kJpegDcLumaBits, kJpegDcLumaVals, 12);
    JpegStdHuffTable(&m_ac[0], kJpegAcLumaBits, kJpegAcLumaVals, 162);
    JpegStdHuffTable(&m_dc[1], kJpegDcChromaBits, kJpegDcChromaVals, 12);
    JpegStdHuffTable(&m_ac[1], kJpegAcChromaBits, kJpegAcChromaVals, 162);
  }
  if (m_ncomp == 3) {
    SetComp(0, 1, 2, 0);
    SetComp(1, 2, 1, 1);
    SetComp(2, 3, 1, 1);
    m_mcuW = m_mcuH = 16;
  } else {
    SetComp(0, 1, 1, 0);
  }
  m_mcuCols = (m_width + m_mcuW - 1) / m_mcuW;
  m_mcuRows = (m_height + m_mcuH - 1) / m_mcuH;
  const int hmax = m_comp[0].h, vmax = m_comp[0].v;
  for (int c = 0; c < m_ncomp; ++c) {
    Comp& k = m_comp[c];
    k.blocksW = (m_width * k.h + 8 * hmax - 1) / (8 * hmax);
    k.blocksH = (m_height * k.v + 8 * vmax - 1) / (8 * vmax);
    k.storeW = m_mcuCols * k.h;
    if (coding != 0) {
      const uint64_t bytes = static_cast<uint64_t>(k.storeW) * m_mcuRows * k.v * 128;
      if (bytes > 2 * kRasterMaxImageBytes) return RASTER_ENOMEM;
      k.coef.assign(static_cast<size_t>(bytes / 2), 0);
    }
  }
  // JFIF header, optional thumbnail, tables and frame.
  Word(0xFFD8);
  Word(0xFFE0);
  Word(16);
  for (char ch : {'J', 'F', 'I', 'F', '\0'}) Byte(ch);
  Byte(1);
  Byte(2);
  Byte(m_settings.densityUnit);
  Word(m_settings.densityX);
  Word(m_settings.densityY);
  Byte(0);
  Byte(0);
  if (mode & JPEG_MODE_THUMBNAIL) {
    const int s = m_settings.thumbSize;
    const int tw = m_height < m_width ? s : s * m_width / m_height;
    const int th = m_height < m_width ? s * m_height / m_width : s;
    const int rc = WriteThumbnail(m_colourState == 2 ? 0x11 : 0x13, m_colourState == 2 ? 8 : 24, tw, th);
    if (rc != 0) return rc;
  }
  WriteHeaders(coding);
  EncodeImage(coding);
  Word(0xFFD9);
  Flush();
  return 0;
}

int Encoder::WriteThumbnail(int kind, int bits, int tw, int th) {
  const int b = bits / 8;
  const int palette = kind == 0x11 ? 768 : 0;
  const int64_t length = static_cast<int64_t>(b) * tw * th + palette + 10;
  if (tw <= 0 || th <= 0 || tw > 255 || th > 255 || length >= 65536) return JPEG_ETHUMB;
  Word(0xFFE0);
  Word(static_cast<int>(length));
  for (char ch : {'J', 'F', 'X', 'X', '\0'}) Byte(ch);
  Byte(kind);
  Byte(tw);
  Byte(th);
  if (palette) {
    for (int i = 0; i < 256; ++i) {
      const bool in = m_desc->lpPalette && i < m_desc->nColors;
      const RGBQUAD q = in ? m_desc->lpPalette[i] : RGBQUAD{0, 0, 0, 0};
      Byte(q.rgbRed);
      Byte(q.rgbGreen);
      Byte(q.rgbBlue);
    }
  }
  RASTERDESC tmp{};
  if (RasterCreateImage(&tmp, tw, th, m_bpp * 8) != 0) return RASTER_ENOMEM;
  int rc = RasterResize(m_desc, &tmp, 1, nullptr);
  if (rc == 0) {
    std::vector<uint8_t> row(static_cast<size_t>(tw) * 3);
    for (int y = 0; y < th; ++y) {
      std::memcpy(row.data(), RasterRow(&tmp, y), static_cast<size_t>(tw) * m_bpp);
      if (m_colourState == 1) PaletteExpandRow(row.data(), tw, tmp.lpPalette);
      if (bits == 24) SwapRgb24(row.data(), tw);
      for (int i = 0; i < tw * b; ++i) Byte(row[i]);
    }
  }
  RasterFreeImage(&tmp);
  return rc;
}

void Encoder::WriteHeaders(int coding) {
  for (int t = 0; t < (m_ncomp == 3 ? 2 : 1); ++t) {
    Word(0xFFDB);
    Word(m_prec[t] ? 131 : 67);
    Byte(m_prec[t] * 16 + t);
    for (int i = 0; i < 64; ++i) {
      const int v = m_div[t][kJpegZigzag[i]] / 8;
      if (m_prec[t]) Word(v);
      else Byte(v);
    }
  }
  const bool wide = m_prec[0] || (m_ncomp == 3 && m_prec[1]);
  Word(coding == 1 ? 0xFFC2 : wide ? 0xFFC1 : 0xFFC0);
  Word(8 + 3 * m_ncomp);
  Byte(8);
  Word(m_height);
  Word(m_width);
  Byte(m_ncomp);
  for (int c = 0; c < m_ncomp; ++c) {
    Byte(m_comp[c].id);
    Byte(m_comp[c].h * 16 + m_comp[c].v);
    Byte(m_comp[c].tq);
  }
  if (coding == 0) {
    for (int t = 0; t < (m_ncomp == 3 ? 2 : 1); ++t) {
      WriteDht(0, t, m_dc[t]);
      WriteDht(1, t, m_ac[t]);
    }
    WriteSos(Scan{m_ncomp, {0, 1, 2}, 0, 63, 0, 0}, 0);
  }
}

void Encoder::WriteDht(int cls, int num, const JpegHuffTable& t) {
  Word(0xFFC4);
  Word(19 + t.count);
  Byte(cls * 16 + num);
  for (int l = 1; l <= 16; ++l) Byte(t.bits[l]);
  for (int i = 0; i < t.count; ++i) Byte(t.vals[i]);
}

void Encoder::WriteSos(const Scan& s, int coding) {
  Word(0xFFDA);
  Word(6 + 2 * s.count);
  Byte(s.count);
  for (int i = 0; i < s.count; ++i) {
    const Comp& c = m_comp[s.comp[i]];
    Byte(c.id);
    int tables = c.td * 16 + c.ta;
    if (coding == 1) tables = s.ss == 0 ? (s.ah == 0 ? c.td * 16 : 0) : c.ta;
    Byte(tables);
  }
  Byte(s.ss);
  Byte(s.se);
  Byte(s.ah * 16 + s.al);
}

// Input reader: the MCU's pixels into the planes, padded by repetition, and
// converted to YCbCr.
void Encoder::ReadMcu(int x0, int y0) {
  const int cols = std::min(m_mcuW, m_width - x0);
  const int rows = std::min(m_mcuH, m_height - y0);
  for (int y = 0; y < rows; ++y) {
    const uint8_t* src = RasterRow(m_desc, m_desc->nTop + y0 + y) + static_cast<size_t>(m_desc->nLeft + x0) * m_bpp;
    const int o = y * m_mcuW;
    for (int x = 0; x < cols; ++x) {
      if (m_colourState == 2) {
        m_planes[0][o + x] = src[x];
      } else if (m_colourState == 1) {
        const RGBQUAD q = m_desc->lpPalette[src[x]];
        m_planes[0][o + x] = q.rgbRed;
        m_planes[1][o + x] = q.rgbGreen;
        m_planes[2][o + x] = q.rgbBlue;
      } else {
        m_planes[0][o + x] = src[3 * x + 2];
        m_planes[1][o + x] = src[3 * x + 1];
        m_planes[2][o + x] = src[3 * x];
      }
    }
  }
  const int planes = m_ncomp;
  for (int p = 0; p < planes; ++p) {
    uint8_t* pl = m_planes[p];
    for (int y = 0; y < rows; ++y) std::memset(pl + y * m_mcuW + cols, pl[y * m_mcuW + cols - 1], static_cast<size_t>(m_mcuW - cols));
    for (int y = rows; y < m_mcuH; ++y) std::memcpy(pl + y * m_mcuW, pl + (rows - 1) * m_mcuW, static_cast<size_t>(m_mcuW));
  }
  if (m_ncomp == 3) {
    for (int i = 0; i < m_mcuW * m_mcuH; ++i) {
      const int r = m_planes[0][i], g = m_planes[1][i], b = m_planes[2][i];
      m_planes[0][i] = static_cast<uint8_t>((19595 * r + 38470 * g + 7471 * b + 32768) >> 16);
      m_planes[1][i] = static_cast<uint8_t>((32768 * b - 21709 * g - 11059 * r + 8421375) >> 16);
      m_planes[2][i] = static_cast<uint8_t>((32768 * r - 27439 * g - 5329 * b + 8421375) >> 16);
    }
  }
}

// q = (|c| + d / 2) / d with the sign of c. The division is a multiply by
// ceil(2^32 / d), exact here because (|c| + d / 2) x d stays below 2^32.
void Quantise(const int32_t* dct, const uint16_t* div, const uint64_t* recip, int16_t* out) {
  for (int i = 0; i < 64; ++i) {
    const int c = dct[i];
    const uint64_t a = static_cast<uint64_t>((c < 0 ? -c : c) + div[i] / 2);
    const int q = static_cast<int>((a * recip[i]) >> 32);
    out[i] = static_cast<int16_t>(c < 0 ? -q : q);
  }
}

// Blocks of one MCU: downsampled, transformed and quantised; coded at once
// in baseline, stored otherwise.
void Encoder::McuBlocks(int mx, int my, int coding) {
  int32_t dct[64];
  int16_t blk[64];
  uint8_t small[64];
  for (int ci = 0; ci < m_ncomp; ++ci) {
    Comp& c = m_comp[ci];
    for (int by = 0; by < c.v; ++by) {
      for (int bx = 0; bx < c.h; ++bx) {
        if (c.h == m_comp[0].h && c.v == m_comp[0].v) {
          JpegFdct(m_planes[ci] + by * 8 * m_mcuW + bx * 8, m_mcuW, dct);
        } else {
          // 2 x 2 average with the alternating bias 1, 2 along each row.
          const uint8_t* p = m_planes[ci];
          for (int y = 0; y < 8; ++y) {
            const uint8_t* r0 = p + 2 * y * m_mcuW;
            const uint8_t* r1 = r0 + m_mcuW;
            for (int x = 0; x < 8; ++x)
              small[y * 8 + x] = static_cast<uint8_t>((r0[2 * x] + r0[2 * x + 1] + r1[2 * x] + r1[2 * x + 1] + 1 + (x & 1)) >> 2);
          }
          JpegFdct(small, 8, dct);
        }
        int16_t* out = coding == 0 ? blk
                                   : c.coef.data() + (static_cast<size_t>(my * c.v + by) * c.storeW + mx * c.h + bx) * 64;
        Quantise(dct, m_div[c.tq], m_recip[c.tq], out);
        if (coding == 0) SequentialBlock(blk, c);
      }
    }
  }
}

void Encoder::EncodeImage(int coding) {
  for (int my = 0; my < m_mcuRows; ++my) {
    if (m_progress && m_progress(my * m_mcuH, m_height) != 0) m_progress(-99, 0);
    for (int mx = 0; mx < m_mcuCols; ++mx) {
      ReadMcu(mx * m_mcuW, my * m_mcuH);
      McuBlocks(mx, my, coding);
    }
  }
  if (coding == 0) {
    FinishBits();
    return;
  }
  if (coding == 2) {
    CodeScan(Scan{m_ncomp, {0, 1, 2}, 0, 63, 0, 0}, 2);
    return;
  }
  const Scan* script = m_ncomp == 3 ? kProgressiveColour : kProgressiveGrey;
  const int n = m_ncomp == 3 ? 10 : 6;
  for (int i = 0; i < n; ++i) CodeScan(script[i], 1);
}

void Encoder::VisitScan(const Scan& s, int coding) {
  for (int i = 0; i < s.count; ++i) m_comp[s.comp[i]].pred = 0;
  m_eobrun = 0;
  m_be = 0;
  m_acc = 0;
  m_bits = 0;
  auto block = [&](Comp& c, const int16_t* blk) {
    if (coding == 2) SequentialBlock(blk, c);
    else if (s.ss == 0 && s.ah == 0) DcFirst(blk, c, s.al);
    else if (s.ss == 0) Bits(static_cast<uint32_t>(blk[0] >> s.al) & 1, 1);
    else if (s.ah == 0) AcFirst(blk, c, s.ss, s.se, s.al);
    else AcRefine(blk, c, s.ss, s.se, s.al);
  };
  if (s.count == 1) {
    // A one-component scan has one block per MCU, over its own block grid.
    Comp& c = m_comp[s.comp[0]];
    for (int by = 0; by < c.blocksH; ++by)
      for (int bx = 0; bx < c.blocksW; ++bx) block(c, c.coef.data() + (static_cast<size_t>(by) * c.storeW + bx) * 64);
  } else {
    for (int my = 0; my < m_mcuRows; ++my)
      for (int mx = 0; mx < m_mcuCols; ++mx)
        for (int i = 0; i < s.count; ++i) {
          Comp& c = m_comp[s.comp[i]];
          for (int by = 0; by < c.v; ++by)
            for (int bx = 0; bx < c.h; ++bx)
              block(c, c.coef.data() + (static_cast<size_t>(my * c.v + by) * c.storeW + mx * c.h + bx) * 64);
        }
  }
  if (s.ss > 0) FlushEobRun(m_comp[s.comp[0]]);
}

void Encoder::CodeScan(const Scan& s, int coding) {
  m_stats = true;
  std::memset(m_dcFreq, 0, sizeof m_dcFreq);
  std::memset(m_acFreq, 0, sizeof m_acFreq);
  VisitScan(s, coding);
  m_stats = false;
  const bool needDc = coding == 2 || (s.ss == 0 && s.ah == 0);
  const bool needAc = coding == 2 || s.ss > 0;
  bool doneDc[2] = {}, doneAc[2] = {};
  for (int i = 0; i < s.count; ++i) {
    const Comp& c = m_comp[s.comp[i]];
    if (needDc && !doneDc[c.td]) {
      doneDc[c.td] = true;
      JpegOptimalTable(&m_dc[c.td], m_dcFreq[c.td]);
      WriteDht(0, c.td, m_dc[c.td]);
    }
    if (needAc && !doneAc[c.ta]) {
      doneAc[c.ta] = true;
      JpegOptimalTable(&m_ac[c.ta], m_acFreq[c.ta]);
      WriteDht(1, c.ta, m_ac[c.ta]);
    }
  }
  WriteSos(s, coding);
  VisitScan(s, coding);
  FinishBits();
}

void Encoder::SequentialBlock(const int16_t* blk, Comp& c) {
  const JpegHuffTable& dc = m_dc[c.td];
  const JpegHuffTable& ac = m_ac[c.ta];
  int diff = blk[0] - c.pred;
  c.pred = blk[0];
  int mag = std::abs(diff);
  int nbits = BitLength(mag);
  Symbol(dc, m_dcFreq[c.td], nbits);
  Bits(static_cast<uint32_t>(diff < 0 ? diff - 1 : diff), nbits);
  int run = 0;
  for (int k = 1; k < 64; ++k) {
    const int v = blk[kJpegZigzag[k]];
    if (v == 0) {
      ++run;
      continue;
    }
    while (run > 15) {
      Symbol(ac, m_acFreq[c.ta], 0xF0);
      run -= 16;
    }
    mag = std::abs(v);
    nbits = BitLength(mag);
    Symbol(ac, m_acFreq[c.ta], run * 16 + nbits);
    Bits(static_cast<uint32_t>(v < 0 ? v - 1 : v), nbits);
    run = 0;
  }
  if (run > 0) Symbol(ac, m_acFreq[c.ta], 0);
}

void Encoder::DcFirst(const int16_t* blk, Comp& c, int al) {
  const int v = blk[0] >> al;
  const int diff = v - c.pred;
  c.pred = v;
  const int nbits = BitLength(std::abs(diff));
  Symbol(m_dc[c.td], m_dcFreq[c.td], nbits);
  Bits(static_cast<uint32_t>(diff < 0 ? diff - 1 : diff), nbits);
}

void Encoder::FlushEobRun(const Comp& c) {
  if (m_eobrun > 0) {
    const int nbits = BitLength(m_eobrun) - 1;
    Symbol(m_ac[c.ta], m_acFreq[c.ta], nbits * 16);
    Bits(static_cast<uint32_t>(m_eobrun), nbits);
    m_eobrun = 0;
    BufferedBits(0, m_be);
    m_be = 0;
  }
}

void Encoder::AcFirst(const int16_t* blk, const Comp& c, int ss, int se, int al) {
  int run = 0;
  for (int k = ss; k <= se; ++k) {
    int v = blk[kJpegZigzag[k]];
    int bits;
    if (v < 0) {
      v = -v >> al;
      bits = ~v;
    } else {
      v >>= al;
      bits = v;
    }
    if (v == 0) {
      ++run;
      continue;
    }
    FlushEobRun(c);
    while (run > 15) {
      Symbol(m_ac[c.ta], m_acFreq[c.ta], 0xF0);
      run -= 16;
    }
    const int nbits = BitLength(v);
    Symbol(m_ac[c.ta], m_acFreq[c.ta], run * 16 + nbits);
    Bits(static_cast<uint32_t>(bits), nbits);
    run = 0;
  }
  if (run > 0 && ++m_eobrun == 0x7FFF) FlushEobRun(c);
}

void Encoder::AcRefine(const int16_t* blk, const Comp& c, int ss, int se, int al) {
  int absv[64];
  int eob = 0;
  for (int k = ss; k <= se; ++k) {
    absv[k] = std::abs(static_cast<int>(blk[kJpegZigzag[k]])) >> al;
    if (absv[k] == 1) eob = k;
  }
  int run = 0;
  int br = 0;
  int brStart = m_be;
  for (int k = ss; k <= se; ++k) {
    const int v = absv[k];
    if (v == 0) {
      ++run;
      continue;
    }
    while (run > 15 && k <= eob) {
      FlushEobRun(c);
      Symbol(m_ac[c.ta], m_acFreq[c.ta], 0xF0);
      run -= 16;
      BufferedBits(brStart, br);
      brStart = 0;
      br = 0;
    }
    if (v > 1) {
      // Correction bit of a coefficient already non-zero; in the statistics
      // pass the bits are only counted.
      if (brStart + br < kMaxCorrectionBits) m_corr[brStart + br] = static_cast<uint8_t>(v & 1);
      ++br;
      continue;
    }
    FlushEobRun(c);
    Symbol(m_ac[c.ta], m_acFreq[c.ta], run * 16 + 1);
    Bits(blk[kJpegZigzag[k]] < 0 ? 0 : 1, 1);
    BufferedBits(brStart, br);
    brStart = 0;
    br = 0;
    run = 0;
  }
  if (run > 0 || br > 0) {
    ++m_eobrun;
    m_be += br;
    if (m_eobrun == 0x7FFF || m_be > kMaxCorrectionBits - 64 + 1) FlushEobRun(c);
  }
}

}  // namespace

int JpegEncodeStream(RasterStream& out, RASTERDESC* desc, int quality, int mode, RasterProgress progress,
                     const JpegSaveSettings& settings, int* detail, int* codingMode) {
  const int m = mode & ~JPEG_MODE_THUMBNAIL;
  *codingMode = m == 1 || m == 2 ? m : 0;
  *detail = 0;
  try {
    auto enc = std::make_unique<Encoder>(out, desc, progress, settings);
    return enc->Run(quality, mode);
  } catch (const JpegFailure& f) {
    *detail = f.detail;
    return RASTER_EWRITE;
  } catch (const std::bad_alloc&) {
    return RASTER_ENOMEM;
  }
}
