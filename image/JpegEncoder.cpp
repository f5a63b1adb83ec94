#include "image/JpegEncoder.h"

#include "image/JpegColourRow.h"
#include "image/JpegDct.h"
#include "image/JpegSimd.h"
#include "image/JpegTables.h"
#include "image/RasterBits.h"
#include "image/RasterCopy.h"
#include "image/RasterResize.h"

#include <algorithm>
#include <array>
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
      : m_out(out), m_desc(d), m_progress(p), m_settings(s), m_win(new uint8_t[kWindow]) {}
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
    if (m_out.Write(m_win.get(), static_cast<uint32_t>(m_pos)) != m_pos) throw JpegFailure{JPEG_D_FILEFLUSH};
    m_pos = 0;
  }
  // Entropy bits, up to 32 at a time, gather in a 64-bit buffer (acc holds
  // `bits` bits, fewer than 64, at its low end); each full 64-bit word goes
  // out at once. The state is passed in so that a block can keep it in locals.
  void Bits(uint32_t value, int count) {
    if (count == 0 || m_stats) return;
    Put(m_acc, m_bits, value & static_cast<uint32_t>((uint64_t{1} << count) - 1), count, m_win.get(), m_pos);
  }
  inline __attribute__((always_inline)) void Put(uint64_t& acc, int& bits, uint32_t x, int count, uint8_t* win,
                                                size_t& pos) {
    if (bits + count < 64) {
      acc = (acc << count) | x;
      bits += count;
      return;
    }
    const int first = 64 - bits;  // 1..32: count is at most 32
    const int rest = count - first;
    PutWord((acc << first) | (x >> rest), win, pos);
    acc = x;
    bits = rest;
  }
  // A code followed by the nbits value bits of v (v - 1 when negative, the
  // format's one's complement), in one add: the borrow of a negative value
  // is made up by code + 1.
  static uint32_t CodeAndValue(uint32_t code, int v, int nbits) {
    const int32_t sign = v >> 31;
    return ((code - static_cast<uint32_t>(sign)) << nbits) + static_cast<uint32_t>(v + sign);
  }
  // Writes w at pos; a word with a 0xFF byte (which takes a stuffed zero) or
  // close to a window flush goes byte by byte.
  void PutWord(uint64_t w, uint8_t* win, size_t& pos) {
    const uint64_t inv = ~w;  // a 0xFF byte of w is a zero byte here
    if (pos + 8 <= kWindowFlushAt && ((inv - 0x0101010101010101ull) & w & 0x8080808080808080ull) == 0) {
      const uint64_t be = __builtin_bswap64(w);
      std::memcpy(win + pos, &be, 8);
      pos += 8;
      return;
    }
    m_pos = pos;
    for (int shift = 56; shift >= 0; shift -= 8) PutByte(static_cast<int>((w >> shift) & 0xFF));
    pos = m_pos;
  }
  void PutByte(int b) {
    Byte(b);
    if (b == 0xFF) Byte(0);
  }
  // A Huffman code followed by nbits bits of value, in one go.
  void Code(const JpegHuffTable& t, int32_t* freq, int sym, int value, int nbits) {
    if (m_stats) {
      freq[sym]++;
      return;
    }
    const uint32_t v = static_cast<uint32_t>(value) & ((1u << nbits) - 1);
    Bits((static_cast<uint32_t>(t.code[sym]) << nbits) | v, t.size[sym] + nbits);
  }
  void Symbol(const JpegHuffTable& t, int32_t* freq, int sym) { Code(t, freq, sym, 0, 0); }
  void FinishBits() {
    Bits(0x7F, 7);
    while (m_bits >= 8) {
      m_bits -= 8;
      PutByte(static_cast<int>((m_acc >> m_bits) & 0xFF));
    }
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
  void ReadRows(int my);
  void McuBlocks(int mx, int my, int coding);
  uint64_t Transform(const uint8_t* in, int stride, int table, int16_t* out);
  void EncodeImage(int coding);
  void CodeScan(const Scan& s, int coding);
  // The visit of a scan's blocks, built for each code path (the block
  // procedures inlined into it).
  void VisitScan(const Scan& s, int coding);
  JPEG_INLINE void VisitBlocks(const Scan& s, int coding);
  void VisitBlocksPortable(const Scan& s, int coding);
#if JPEG_HAS_AVX2_PATH
  JPEG_TARGET_AVX2_BITS void VisitBlocksAvx2(const Scan& s, int coding);
#endif

  void SequentialBlock(const int16_t* blk, Comp& c, uint64_t nonzero);
  // The writing of SequentialBlock, built for each code path.
  inline __attribute__((always_inline)) void WriteBlock(const int16_t* blk, Comp& c, uint64_t nonzero);
  void WriteBlockPortable(const int16_t* blk, Comp& c, uint64_t nonzero);
#if JPEG_HAS_AVX2_PATH
  JPEG_TARGET_AVX2_BITS void WriteBlockAvx2(const int16_t* blk, Comp& c, uint64_t nonzero);
#endif
  // Inlined into each caller, so that the writer's state stays in registers.
  template <class Emit>
  inline __attribute__((always_inline)) void SequentialCodes(const int16_t* blk, Comp& c, uint64_t nonzero,
                                                             Emit emit);
  void DcFirst(const int16_t* blk, Comp& c, int al);
  void AcFirst(const int16_t* blk, const Comp& c, int ss, int se, int al);
  void AcRefine(const int16_t* blk, const Comp& c, int ss, int se, int al);
  void FlushEobRun(const Comp& c);
  // The correction bits waiting in m_corr, up to 24 in one write.
  void BufferedBits(int start, int count) {
    if (m_stats) return;
    for (int i = 0; i < count;) {
      const int n = std::min(24, count - i);
      uint32_t word = 0;
      for (int j = 0; j < n; ++j) word = (word << 1) | m_corr[start + i + j];
      Bits(word, n);
      i += n;
    }
  }

  RasterStream& m_out;
  RASTERDESC* m_desc;
  RasterProgress m_progress;
  JpegSaveSettings m_settings;
  std::unique_ptr<uint8_t[]> m_win;  // written before it is read: not cleared
  size_t m_pos = 0;
  uint64_t m_acc = 0;
  int m_bits = 0;
  bool m_stats = false;
  const JpegPath m_path = JpegStreamPath();  // the code path of the whole stream

  int m_width = 0, m_height = 0, m_bpp = 0, m_colourState = 0, m_ncomp = 0;
  int m_mcuW = 8, m_mcuH = 8, m_mcuCols = 0, m_mcuRows = 0;
  Comp m_comp[3];
  uint16_t m_div[2][64] = {};
  JpegQuantiser m_quant[2] = {};
  int m_prec[2] = {};
  JpegHuffTable m_dc[2], m_ac[2];
  int32_t m_dcFreq[2][257] = {}, m_acFreq[2][257] = {};
  // The transform of a flat block (64 equal samples) by table and sample,
  // found at its first meeting: its non-zero mask and DC, and whether the DC
  // is all it holds (else the block is transformed each time).
  struct FlatBlock {
    int16_t dc = 0;
    bool known = false, dcOnly = false;
    uint64_t mask = 0;
  };
  FlatBlock m_flat[2][256];
  int m_rowW = 0, m_subW = 0;
  std::vector<uint8_t> m_rows[3];  // one MCU row of Y, Cb and Cr, padded to whole MCUs
  std::vector<uint8_t> m_sub[3];   // Cb and Cr of the MCU row downsampled 2 x 2
  std::vector<uint8_t> m_bgr;      // one palette row expanded
  int m_eobrun = 0;
  int m_be = 0;  // correction bits waiting for the EOB run
  uint8_t m_corr[kMaxCorrectionBits] = {};
};

}  // namespace

namespace {

uint64_t MagnitudesPortable(const int16_t* blk, int al, uint16_t absv[64]) {
  uint64_t nonzero = 0;
  for (int k = 0; k < 64; ++k) {
    const int v = blk[k];
    const int a = (v < 0 ? -v : v) >> al;
    absv[k] = static_cast<uint16_t>(a);
    nonzero |= static_cast<uint64_t>(a != 0) << k;
  }
  return nonzero;
}

#if JPEG_HAS_AVX2_PATH
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
// Sixteen values at a time; the mask from the low byte of each lane.
JPEG_TARGET_AVX2 uint64_t MagnitudesAvx2(const int16_t* blk, int al, uint16_t absv[64]) {
  using V16u16 = uint16_t __attribute__((vector_size(32)));
  uint64_t nonzero = 0;
  for (int i = 0; i < 4; ++i) {
    JpegV16s16 v;
    std::memcpy(&v, blk + 16 * i, sizeof v);
    const JpegV16s16 sign = v >> 15;
    const V16u16 a = reinterpret_cast<V16u16>((v ^ sign) - sign) >> static_cast<uint16_t>(al);
    std::memcpy(absv + 16 * i, &a, sizeof a);
    const JpegV32u8 lanes = reinterpret_cast<JpegV32u8>(a != 0);
    const JpegV16u8 low = __builtin_shufflevector(lanes, lanes, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const auto bits = static_cast<uint32_t>(__builtin_ia32_pmovmskb128(reinterpret_cast<JpegV16s8>(low))) & 0xFFFF;
    nonzero |= static_cast<uint64_t>(bits) << (16 * i);
  }
  return nonzero;
}
#pragma GCC diagnostic pop
#endif

}  // namespace

uint64_t JpegMagnitudesOn(JpegPath path, const int16_t* blk, int al, uint16_t absv[64]) {
#if JPEG_HAS_AVX2_PATH
  if (path == JPEG_PATH_AVX2) return MagnitudesAvx2(blk, al, absv);
#endif
  (void)path;
  return MagnitudesPortable(blk, al, absv);
}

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
    JpegQuantiserInit(&m_quant[t], m_div[t]);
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
  m_rowW = m_mcuCols * m_mcuW;
  m_subW = m_rowW / 2;
  for (int c = 0; c < m_ncomp; ++c) m_rows[c].assign(static_cast<size_t>(m_rowW) * m_mcuH, 0);
  if (m_ncomp == 3) {
    for (int c = 1; c < 3; ++c) m_sub[c].assign(static_cast<size_t>(m_subW) * 8, 0);
    if (m_colourState == 1) m_bgr.assign(static_cast<size_t>(m_width) * 3, 0);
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

// Input reader: the rows of one MCU row converted to YCbCr, padded to whole
// MCUs by repeating the last column and the last row, and the chroma
// downsampled.
void Encoder::ReadRows(int my) {
  const int y0 = my * m_mcuH;
  for (int y = 0; y < m_mcuH; ++y) {
    const int sy = std::min(y0 + y, m_height - 1);
    const uint8_t* src = RasterRow(m_desc, m_desc->nTop + sy) + static_cast<size_t>(m_desc->nLeft) * m_bpp;
    // The rows run downwards in memory, which the processor's own prefetch
    // meets late at the start of each: the next row is asked for ahead.
    if (sy + 1 < m_height) {
      const uint8_t* next = RasterRow(m_desc, m_desc->nTop + sy + 1) + static_cast<size_t>(m_desc->nLeft) * m_bpp;
      for (size_t k = 0; k < static_cast<size_t>(m_width) * m_bpp; k += 64) __builtin_prefetch(next + k);
    }
    uint8_t* out[3] = {};
    for (int c = 0; c < m_ncomp; ++c) out[c] = m_rows[c].data() + static_cast<size_t>(y) * m_rowW;
    if (m_colourState == 2) {
      std::memcpy(out[0], src, static_cast<size_t>(m_width));
    } else {
      if (m_colourState == 1) {
        for (int x = 0; x < m_width; ++x) {
          const RGBQUAD q = m_desc->lpPalette[src[x]];
          m_bgr[3 * x] = q.rgbBlue;
          m_bgr[3 * x + 1] = q.rgbGreen;
          m_bgr[3 * x + 2] = q.rgbRed;
        }
        src = m_bgr.data();
      }
      JpegBgrToYccRow(m_path, src, m_width, out[0], out[1], out[2]);
    }
    for (int c = 0; c < m_ncomp; ++c)
      std::memset(out[c] + m_width, out[c][m_width - 1], static_cast<size_t>(m_rowW - m_width));
  }
  if (m_ncomp == 1) return;
  for (int c = 1; c < 3; ++c) {
    for (int y = 0; y < 8; ++y) {
      const uint8_t* r0 = m_rows[c].data() + static_cast<size_t>(2 * y) * m_rowW;
      const uint8_t* r1 = r0 + m_rowW;
      JpegDownsampleRow(m_path, r0, r1, m_subW, m_sub[c].data() + static_cast<size_t>(y) * m_subW);
    }
  }
}

// Blocks of one MCU: downsampled, transformed and quantised; coded at once
// in baseline, stored otherwise.
void Encoder::McuBlocks(int mx, int my, int coding) {
  int16_t blk[64];
  for (int ci = 0; ci < m_ncomp; ++ci) {
    Comp& c = m_comp[ci];
    for (int by = 0; by < c.v; ++by) {
      for (int bx = 0; bx < c.h; ++bx) {
        const bool full = c.h == m_comp[0].h && c.v == m_comp[0].v;
        const uint8_t* in = full ? m_rows[ci].data() + by * 8 * m_rowW + mx * m_mcuW + bx * 8 : m_sub[ci].data() + mx * 8;
        int16_t* out = coding == 0 ? blk
                                   : c.coef.data() + (static_cast<size_t>(my * c.v + by) * c.storeW + mx * c.h + bx) * 64;
        if (coding == 1) {
          // The progressive scans take the values in zigzag order.
          Transform(in, full ? m_rowW : m_subW, c.tq, blk);
          for (int k = 0; k < 64; ++k) out[k] = blk[kJpegZigzag[k]];
          continue;
        }
        const uint64_t nonzero = Transform(in, full ? m_rowW : m_subW, c.tq, out);
        if (coding == 0) SequentialBlock(blk, c, nonzero);
      }
    }
  }
}

// JpegFdctQuantise, with the result of a flat block (the areas of one colour
// that map pictures are made of) taken from the one of its first meeting.
uint64_t Encoder::Transform(const uint8_t* in, int stride, int table, int16_t* out) {
  const uint64_t row = JpegLoad64(in);
  if (row == (row & 0xFF) * 0x0101010101010101ull) {
    bool flat = true;
    for (int r = 1; r < 8 && flat; ++r) flat = JpegLoad64(in + static_cast<ptrdiff_t>(r) * stride) == row;
    if (flat) {
      FlatBlock& f = m_flat[table][row & 0xFF];
      if (!f.known) {
        f.known = true;
        f.mask = JpegFdctQuantise(m_path, in, stride, m_quant[table], out);
        f.dc = out[0];
        f.dcOnly = f.mask <= 1;
        return f.mask;
      }
      if (f.dcOnly) {
        // A copy of zeros: the compiler's fill of 128 bytes is a string
        // instruction, slow to start, where this is a few vector moves.
        static constexpr int16_t kZeros[64] = {};
        std::memcpy(out, kZeros, sizeof kZeros);
        out[0] = f.dc;
        return f.mask;
      }
    }
  }
  return JpegFdctQuantise(m_path, in, stride, m_quant[table], out);
}

void Encoder::EncodeImage(int coding) {
  for (int my = 0; my < m_mcuRows; ++my) {
    if (m_progress && m_progress(my * m_mcuH, m_height) != 0) m_progress(-99, 0);
    ReadRows(my);
    for (int mx = 0; mx < m_mcuCols; ++mx) McuBlocks(mx, my, coding);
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
#if JPEG_HAS_AVX2_PATH
  if (m_path == JPEG_PATH_AVX2) {
    VisitBlocksAvx2(s, coding);
    return;
  }
#endif
  VisitBlocksPortable(s, coding);
}

void Encoder::VisitBlocksPortable(const Scan& s, int coding) { VisitBlocks(s, coding); }
#if JPEG_HAS_AVX2_PATH
JPEG_TARGET_AVX2_BITS void Encoder::VisitBlocksAvx2(const Scan& s, int coding) { VisitBlocks(s, coding); }
#endif

JPEG_INLINE void Encoder::VisitBlocks(const Scan& s, int coding) {
  for (int i = 0; i < s.count; ++i) m_comp[s.comp[i]].pred = 0;
  m_eobrun = 0;
  m_be = 0;
  m_acc = 0;
  m_bits = 0;
  auto block = [&](Comp& c, const int16_t* blk) __attribute__((always_inline)) {
    if (coding == 2) SequentialBlock(blk, c, JpegNonZeroMask(blk));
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

// nonzero: bit i set for a non-zero value at natural index i. Counting
// symbols, or writing them with the writer's state in locals (the byte stores
// into the window would make the compiler reload the members after each).
void Encoder::SequentialBlock(const int16_t* blk, Comp& c, uint64_t nonzero) {
  if (m_stats) {
    int32_t* freq[2] = {m_dcFreq[c.td], m_acFreq[c.ta]};
    SequentialCodes(blk, c, nonzero, [&](int ac, int sym, int, int) { freq[ac][sym]++; });
    return;
  }
#if JPEG_HAS_AVX2_PATH
  if (m_path == JPEG_PATH_AVX2) {
    WriteBlockAvx2(blk, c, nonzero);
    return;
  }
#endif
  WriteBlockPortable(blk, c, nonzero);
}

void Encoder::WriteBlockPortable(const int16_t* blk, Comp& c, uint64_t nonzero) { WriteBlock(blk, c, nonzero); }

#if JPEG_HAS_AVX2_PATH
JPEG_TARGET_AVX2_BITS void Encoder::WriteBlockAvx2(const int16_t* blk, Comp& c, uint64_t nonzero) {
  WriteBlock(blk, c, nonzero);
}
#endif

inline __attribute__((always_inline)) void Encoder::WriteBlock(const int16_t* blk, Comp& c, uint64_t nonzero) {
  const JpegHuffTable& dc = m_dc[c.td];
  const JpegHuffTable& ac = m_ac[c.ta];
  uint64_t acc = m_acc;
  int bits = m_bits;
  size_t pos = m_pos;
  uint8_t* const win = m_win.get();
  const int diff = blk[0] - c.pred;
  c.pred = blk[0];
  const int dcBits = BitLength(std::abs(diff));
  Put(acc, bits, CodeAndValue(dc.code[dcBits], diff, dcBits), dc.size[dcBits] + dcBits, win, pos);
  unsigned next = 1;  // the zigzag index after the last non-zero value
  if (nonzero > 1) {
    uint64_t zigzag = JpegZigzagOrder(nonzero) & ~uint64_t{1};
    const uint16_t* const code = ac.code;
    const uint8_t* const size = ac.size;
    do {
      const unsigned k = static_cast<unsigned>(std::countr_zero(zigzag));
      zigzag &= zigzag - 1;
      unsigned run = k - next;
      next = k + 1;
      for (; run > 15; run -= 16) Put(acc, bits, code[0xF0], size[0xF0], win, pos);
      const int v = blk[kJpegZigzag[k]];
      // The value bits (v - 1 when negative) and the magnitude from them.
      const int32_t sign = v >> 31;
      const uint32_t valueBits = static_cast<uint32_t>(v + sign);
      const unsigned nbits = 32 - static_cast<unsigned>(__builtin_clz(valueBits ^ static_cast<uint32_t>(sign)));
      const unsigned sym = run * 16 + nbits;
      Put(acc, bits, CodeAndValue(code[sym], v, static_cast<int>(nbits)), size[sym] + nbits, win, pos);
    } while (zigzag);
  }
  if (next < 64) Put(acc, bits, ac.code[0], ac.size[0], win, pos);
  m_acc = acc;
  m_bits = bits;
  m_pos = pos;
}

// The symbols of one block in order: emit(ac, symbol, value, value bits).
template <class Emit>
inline __attribute__((always_inline)) void Encoder::SequentialCodes(const int16_t* blk, Comp& c, uint64_t nonzero, Emit emit) {
  const int diff = blk[0] - c.pred;
  c.pred = blk[0];
  const int dcBits = BitLength(std::abs(diff));
  emit(0, dcBits, diff < 0 ? diff - 1 : diff, dcBits);
  uint64_t zigzag = JpegZigzagOrder(nonzero) & ~uint64_t{1};
  int last = 0;
  while (zigzag) {
    const int k = std::countr_zero(zigzag);
    zigzag &= zigzag - 1;
    int run = k - last - 1;
    last = k;
    for (; run > 15; run -= 16) emit(1, 0xF0, 0, 0);
    const int v = blk[kJpegZigzag[k]];
    const int nbits = 32 - __builtin_clz(static_cast<unsigned>(std::abs(v)));  // v is not zero here
    emit(1, run * 16 + nbits, v < 0 ? v - 1 : v, nbits);
  }
  if (last < 63) emit(1, 0, 0, 0);
}

JPEG_INLINE void Encoder::DcFirst(const int16_t* blk, Comp& c, int al) {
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

// The magnitudes (shifted right by al) of a block stored in zigzag order,
// and the mask of the non-zero ones among positions ss..se.
inline uint64_t ShiftedMagnitudes(JpegPath path, const int16_t* blk, int ss, int se, int al, uint16_t absv[64]) {
  const uint64_t nonzero = JpegMagnitudesOn(path, blk, al, absv);
  const uint64_t band = (se == 63 ? ~uint64_t{0} : (uint64_t{1} << (se + 1)) - 1) & ~((uint64_t{1} << ss) - 1);
  return nonzero & band;
}

JPEG_INLINE void Encoder::AcFirst(const int16_t* blk, const Comp& c, int ss, int se, int al) {
  uint16_t absv[64];
  uint64_t nonzero = ShiftedMagnitudes(m_path, blk, ss, se, al, absv);
  const JpegHuffTable& t = m_ac[c.ta];
  int32_t* const freq = m_acFreq[c.ta];
  int next = ss;  // the position after the last non-zero value
  while (nonzero) {
    const int k = std::countr_zero(nonzero);
    nonzero &= nonzero - 1;
    int run = k - next;
    next = k + 1;
    FlushEobRun(c);
    for (; run > 15; run -= 16) Symbol(t, freq, 0xF0);
    const int a = absv[k];
    const int nbits = BitLength(a);
    Code(t, freq, run * 16 + nbits, blk[k] < 0 ? ~a : a, nbits);
  }
  if (next <= se && ++m_eobrun == 0x7FFF) FlushEobRun(c);
}

JPEG_INLINE void Encoder::AcRefine(const int16_t* blk, const Comp& c, int ss, int se, int al) {
  uint16_t absv[64];
  uint64_t nonzero = ShiftedMagnitudes(m_path, blk, ss, se, al, absv);
  // The last position whose value becomes non-zero in this scan.
  int eob = 0;
  for (uint64_t m = nonzero; m;) {
    const int k = 63 - std::countl_zero(m);
    if (absv[k] == 1) {
      eob = k;
      break;
    }
    m &= ~(uint64_t{1} << k);
  }
  const JpegHuffTable& t = m_ac[c.ta];
  int32_t* const freq = m_acFreq[c.ta];
  int run = 0;
  int br = 0;
  int brStart = m_be;
  int next = ss;
  while (nonzero) {
    const int k = std::countr_zero(nonzero);
    nonzero &= nonzero - 1;
    run += k - next;
    next = k + 1;
    const int v = absv[k];
    while (run > 15 && k <= eob) {
      FlushEobRun(c);
      Symbol(t, freq, 0xF0);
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
    Code(t, freq, run * 16 + 1, blk[k] < 0 ? 0 : 1, 1);
    BufferedBits(brStart, br);
    brStart = 0;
    br = 0;
    run = 0;
  }
  run += se + 1 - next;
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
