#include "image/JpegDecoder.h"

#include "image/JpegColourRow.h"
#include "image/JpegDct.h"
#include "image/JpegSimd.h"
#include "platform/win/WinBlockPool.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr uint64_t kMaxCoefficientBytes = 2 * kRasterMaxImageBytes;

// Coefficient stores kept between pictures: up to 4 blocks of at most 8 MB
// each, 32 MB in all, whichever thread decodes.
KeptBlockPool& StorePool() {
  static KeptBlockPool& pool = *new KeptBlockPool({0, size_t{8} << 20, 4, size_t{32} << 20});
  return pool;
}

// The stores of one decoding: every component's blocks, then their masks.
class CoefficientStore {
public:
  CoefficientStore() = default;
  CoefficientStore(const CoefficientStore&) = delete;
  CoefficientStore& operator=(const CoefficientStore&) = delete;
  ~CoefficientStore() {
    if (m_block) StorePool().Give(m_block, m_capacity);
  }
  bool Allocate(size_t bytes) {
    m_block = StorePool().TakeZeroed(bytes, &m_capacity);
    return m_block != nullptr;
  }
  uint8_t* Data() const { return static_cast<uint8_t*>(m_block); }

private:
  void* m_block = nullptr;
  size_t m_capacity = 0;
};

// out[x] = in[x / 2] for x < n, sixteen at a time (out has room for whole MCUs).
void UpsampleTwice(const uint8_t* in, int n, uint8_t* out) {
  for (int x = 0; x < n; x += 16) {
    const JpegV2u64 w = {JpegLoad64(in + x / 2), 0};
    const JpegV16u8 v = reinterpret_cast<JpegV16u8>(w);
    const JpegV16u8 d = __builtin_shufflevector(v, v, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
    std::memcpy(out + x, &d, sizeof d);
  }
}

// The 64 coefficients of a block set to zero by sixteen-byte stores written
// out (a call of memset would be a string instruction, slow to start, here).
JPEG_INLINE void ClearBlock(int16_t* blk) {
  const JpegV2u64 z = {0, 0};
  auto* b = reinterpret_cast<uint8_t*>(blk);
  std::memcpy(b, &z, 16);
  std::memcpy(b + 16, &z, 16);
  std::memcpy(b + 32, &z, 16);
  std::memcpy(b + 48, &z, 16);
  std::memcpy(b + 64, &z, 16);
  std::memcpy(b + 80, &z, 16);
  std::memcpy(b + 96, &z, 16);
  std::memcpy(b + 112, &z, 16);
}

class Decoder {
public:
  Decoder(JpegReader& r, RASTERDESC* d, RasterProgress p) : m_r(r), m_desc(d), m_progress(p) {}
  int Run();

private:
  int CheckFrame();
  int SetUpGeometry();
  int Decode();
  int DecodeProgressive();
  int DecodeMultiScan(JpegScanHeader scan);
  void DecodeStreaming(const JpegScanHeader& scan);
  // The decoder of scans into the stores, built for each code path (the
  // progressive block procedures inlined into it).
  void DecodeScanIntoStores(const JpegScanHeader& scan);
  JPEG_INLINE void ScanIntoStores(const JpegScanHeader& scan);
  void ScanIntoStoresPortable(const JpegScanHeader& scan);
#if JPEG_HAS_AVX2_PATH
  JPEG_TARGET_AVX2_BITS void ScanIntoStoresAvx2(const JpegScanHeader& scan);
#endif
  void RestartCheck();
  void ResetPredictors();
  void CheckTables(const JpegScanHeader& scan, bool sequential);
  // Block procedures (T.81 F.2.2 and G.1.2).
  // True when the block holds its DC coefficient alone.
  bool SequentialBlock(JpegComponent& c, int16_t* blk);
  bool FastAc(const JpegHuffTable& t, int16_t* blk, int* k);
  bool FastDc(JpegComponent& c, int16_t* blk);
  void DcFirst(JpegComponent& c, int16_t* blk, int al);
  void DcRefine(int16_t* blk, int al);
  // nz: the block's mask of non-zero AC values (zigzag positions), kept up to date.
  void AcFirst(const JpegComponent& c, int16_t* blk, uint64_t& nz, int ss, int se, int al);
  void AcRefine(const JpegComponent& c, int16_t* blk, uint64_t& nz, int ss, int se, int al);
  void CorrectBits(int16_t* blk, uint64_t values, int p1);
  static size_t StoreIndex(const JpegComponent& c, int bx, int by) { return static_cast<size_t>(by) * c.storeW + bx; }
  int16_t* StoreBlock(JpegComponent& c, int bx, int by) { return c.coef + StoreIndex(c, bx, by) * 64; }
  // Inverse transform of one MCU, whose blocks are found by
  // blockOf(component, h, v), into the MCU row's planes.
  // dcKnown: every block outside dcOnly is known to hold AC coefficients.
  template <class BlockOf>
  void EmitMcu(int mx, BlockOf blockOf, uint64_t dcOnly = 0, bool dcKnown = false);
  // Upsampling and colour conversion of columns x0..x1 of an MCU row.
  void WriteRows(int my, int x0, int x1);
  void ConvertRow(const uint8_t* const* p, int n, uint8_t* out) const;
  void WriteHalfChromaRows(int y0, int h, int n);
  void ReportRow(int y);
  int OutputFromStores();

  JpegReader& m_r;
  RASTERDESC* m_desc;
  RasterProgress m_progress;
  const JpegPath m_path = JpegStreamPath();  // the code path of the whole stream
  int m_width = 0, m_height = 0, m_hmax = 1, m_vmax = 1, m_mcuW = 8, m_mcuH = 8, m_mcuCols = 0, m_mcuRows = 0;
  int m_restartLeft = 0;
  int m_eobrun = 0;
  std::vector<uint8_t> m_planes[4];  // one MCU row of each component at its own resolution
  int m_planeW[4] = {};
  std::vector<uint8_t> m_wide[4];    // one upsampled row of a subsampled component
  std::vector<int32_t> m_offsets[3]; // colour offsets of one chroma row at half width
  bool m_dcPlain[4] = {};             // the component's DC table holds sizes only (no symbol of 16 or more)
  CoefficientStore m_store;
};

int Decoder::CheckFrame() {
  const JpegInfo& i = m_r.info;
  auto refuse = [&](int detail) {
    m_r.detail = detail;
    return JPEG_EBADSTREAM;
  };
  if (i.frameType < 0 || i.frameType > 2) return refuse(JPEG_D_FRAMETYPE);
  if (static_cast<uint32_t>(i.width) >= kRasterMaxCoord || static_cast<uint32_t>(i.height) >= kRasterMaxCoord ||
      i.height == 0 || i.width == 0)
    return RASTER_EBADDESC;
  if (i.components != 1 && i.components != 3 && i.components != 4) return refuse(JPEG_D_NCOMP);
  if (i.precision != 8) return refuse(JPEG_D_PRECISION);
  for (int c = 0; c < m_r.ncomp; ++c) {
    const JpegComponent& k = m_r.comp[c];
    if (k.h < 1 || k.h > 4 || k.v < 1 || k.v > 4 || k.tq > 3 || !m_r.quantLoaded[k.tq]) return refuse(JPEG_D_COMPONENT);
  }
  return 0;
}

int Decoder::SetUpGeometry() {
  m_width = m_r.info.width;
  m_height = m_r.info.height;
  // A lone component is never subsampled against itself: its blocks are its MCUs.
  if (m_r.ncomp == 1) m_r.comp[0].h = m_r.comp[0].v = 1;
  int blocks = 0;
  for (int c = 0; c < m_r.ncomp; ++c) {
    m_hmax = std::max(m_hmax, m_r.comp[c].h);
    m_vmax = std::max(m_vmax, m_r.comp[c].v);
    blocks += m_r.comp[c].h * m_r.comp[c].v;
  }
  if (blocks > 10) {
    m_r.detail = JPEG_D_BLOCKS;
    return JPEG_EBADSTREAM;
  }
  for (int c = 0; c < m_r.ncomp; ++c) {
    // Fractional ratios (3 against 4) are not whole-number replications.
    if (m_hmax % m_r.comp[c].h || m_vmax % m_r.comp[c].v) {
      m_r.detail = JPEG_D_COMPONENT;
      return JPEG_EBADSTREAM;
    }
  }
  m_mcuW = 8 * m_hmax;
  m_mcuH = 8 * m_vmax;
  m_mcuCols = (m_width + m_mcuW - 1) / m_mcuW;
  m_mcuRows = (m_height + m_mcuH - 1) / m_mcuH;
  for (int c = 0; c < m_r.ncomp; ++c) {
    JpegComponent& k = m_r.comp[c];
    k.quant = m_r.quant[k.tq];
    k.blocksW = static_cast<int>((static_cast<int64_t>(m_width) * k.h + 8 * m_hmax - 1) / (8 * m_hmax));
    k.blocksH = static_cast<int>((static_cast<int64_t>(m_height) * k.v + 8 * m_vmax - 1) / (8 * m_vmax));
    k.storeW = m_mcuCols * k.h;
    m_planeW[c] = m_mcuCols * k.h * 8;
    m_planes[c].assign(static_cast<size_t>(m_planeW[c]) * k.v * 8, 0);
    if (k.h != m_hmax) m_wide[c].assign(static_cast<size_t>(m_mcuCols) * m_mcuW, 0);
    if (c < 3) m_offsets[c].assign(static_cast<size_t>(m_mcuCols) * m_mcuW / 2 + 8, 0);
  }
  return 0;
}

int Decoder::Run() {
  m_r.LoadQuantTables();
  int rc = CheckFrame();
  if (rc == 0) rc = SetUpGeometry();
  if (rc != 0) return rc;
  const int bits = m_r.ncomp == 1 ? 8 : 24;
  // The header's size is believed only up to the library's image limit.
  if (static_cast<uint64_t>(DibRowBytes(static_cast<uint64_t>(m_width) * bits)) * m_height > kRasterMaxImageBytes)
    return RASTER_ENOMEM;
  // Every block takes at least one bit of coded data (no Huffman code is
  // empty, and every component's DC values are coded): a frame claiming more
  // blocks than the data has bits would only decode padding, so it is
  // refused before its picture and coefficients are allocated.
  uint64_t blocks = 0;
  for (int c = 0; c < m_r.ncomp; ++c)
    blocks += static_cast<uint64_t>(m_r.comp[c].blocksW) * static_cast<uint64_t>(m_r.comp[c].blocksH);
  if (blocks > 8 * static_cast<uint64_t>(m_r.Size())) {
    m_r.detail = JPEG_D_EOD;
    return JPEG_EDECODE;
  }
  rc = RasterCreateImage(m_desc, m_width, m_height, bits);
  if (rc != 0) return rc;
  if (m_progress) m_progress(-1, m_height);
  try {
    rc = Decode();
  } catch (const JpegFailure& f) {
    m_r.detail = f.detail;
    return JPEG_EDECODE;
  } catch (const std::bad_alloc&) {
    return RASTER_ENOMEM;
  }
  if (rc == 0 && bits == 8) RasterSetGreyPalette(m_desc);
  return rc;
}

void Decoder::ReportRow(int y) {
  if (m_progress && m_progress(y, m_height) != 0) m_progress(-99, 0);
}

void Decoder::ResetPredictors() {
  for (int c = 0; c < m_r.ncomp; ++c) m_r.comp[c].pred = 0;
  m_eobrun = 0;
}

void Decoder::RestartCheck() {
  if (m_r.restartInterval == 0) return;
  if (m_restartLeft == 0) {
    m_r.Resync();
    ResetPredictors();
    m_restartLeft = m_r.restartInterval;
  }
  --m_restartLeft;
}

void Decoder::CheckTables(const JpegScanHeader& scan, bool sequential) {
  for (int i = 0; i < scan.count; ++i) {
    const JpegComponent& c = m_r.comp[scan.comp[i]];
    const bool needDc = sequential || (scan.ss == 0 && scan.ah == 0);
    const bool needAc = sequential || scan.ss > 0;
    if ((needDc && !c.dc->defined) || (needAc && !c.ac->defined)) throw JpegFailure{JPEG_D_HUFFCODE};
    if (sequential) {
      const JpegHuffTable& dc = *c.dc;
      m_dcPlain[scan.comp[i]] = std::all_of(dc.vals, dc.vals + dc.count, [](uint8_t v) { return v < 16; });
    }
  }
}

int Decoder::Decode() {
  if (m_r.progressive) {
    const int rc = DecodeProgressive();
    return rc != 0 ? rc : OutputFromStores();
  }
  m_r.pos = 0;
  JpegScanHeader scan;
  const int rc = m_r.ParseMarkers(&scan, false);
  if (rc != 0) {
    if (rc == JPEG_ENOTHUMB) throw JpegFailure{JPEG_D_EOD};
    return rc;
  }
  m_r.LoadHuffTables();
  if (m_r.partialScan) {
    const int mrc = DecodeMultiScan(scan);
    return mrc != 0 ? mrc : OutputFromStores();
  }
  DecodeStreaming(scan);
  return 0;
}

void Decoder::DecodeScanIntoStores(const JpegScanHeader& scan) {
#if JPEG_HAS_AVX2_PATH
  if (m_path == JPEG_PATH_AVX2) {
    ScanIntoStoresAvx2(scan);
    return;
  }
#endif
  ScanIntoStoresPortable(scan);
}

void Decoder::ScanIntoStoresPortable(const JpegScanHeader& scan) { ScanIntoStores(scan); }
#if JPEG_HAS_AVX2_PATH
JPEG_TARGET_AVX2_BITS void Decoder::ScanIntoStoresAvx2(const JpegScanHeader& scan) { ScanIntoStores(scan); }
#endif

// A sequential frame whose one scan holds every component: each MCU is
// decoded and written at once.
void Decoder::DecodeStreaming(const JpegScanHeader& scan) {
  CheckTables(scan, true);
  ResetPredictors();
  m_restartLeft = m_r.restartInterval;
  std::vector<int16_t> mcu(static_cast<size_t>(10) * 64);
  int16_t* start[4] = {};
  for (int my = 0; my < m_mcuRows; ++my) {
    ReportRow(my * m_mcuH);
    int mx = 0;
    try {
      for (; mx < m_mcuCols; ++mx) {
        RestartCheck();
        int16_t* p = mcu.data();
        uint64_t dcOnly = 0;
        for (int i = 0; i < scan.count; ++i) {
          const int ci = scan.comp[i];
          JpegComponent& c = m_r.comp[ci];
          start[ci] = p;
          for (int b = 0; b < c.h * c.v; ++b, p += 64)
            if (SequentialBlock(c, p)) dcOnly |= uint64_t{1} << (ci * 16 + b);
        }
        EmitMcu(
            mx, [&](int ci, int bx, int by) -> const int16_t* { return start[ci] + (by * m_r.comp[ci].h + bx) * 64; },
            dcOnly, true);
        // Each block cleared for the next MCU: a block of DC alone holds nothing else.
        p = mcu.data();
        for (int i = 0; i < scan.count; ++i) {
          const int ci = scan.comp[i];
          const JpegComponent& c = m_r.comp[ci];
          for (int b = 0; b < c.h * c.v; ++b, p += 64) {
            if ((dcOnly >> (ci * 16 + b)) & 1) p[0] = 0;
            else ClearBlock(p);
          }
        }
      }
    } catch (const JpegFailure&) {
      // The MCUs decoded before the failure stay in the picture.
      WriteRows(my, 0, std::min(m_width, mx * m_mcuW));
      throw;
    }
    WriteRows(my, 0, m_width);
  }
}

// dcOnly: bit ci * 16 + block of the blocks known to hold their DC alone
// (flat areas), whose samples are one value.
template <class BlockOf>
void Decoder::EmitMcu(int mx, BlockOf blockOf, uint64_t dcOnly, bool dcKnown) {
  const JpegIdctFunction idct = JpegIdctOf(m_path, dcKnown);
  for (int ci = 0; ci < m_r.ncomp; ++ci) {
    const JpegComponent& c = m_r.comp[ci];
    const int stride = m_planeW[ci];
    uint8_t* at = m_planes[ci].data() + static_cast<size_t>(mx) * c.h * 8;
    for (int by = 0; by < c.v; ++by)
      for (int bx = 0; bx < c.h; ++bx) {
        const int16_t* blk = blockOf(ci, bx, by);
        uint8_t* out = at + (by * 8 * stride + bx * 8);
        if ((dcOnly >> (ci * 16 + by * c.h + bx)) & 1) JpegIdctDc(blk[0], c.quant[0], out, stride);
        else idct(blk, c.quant, out, stride);
      }
  }
}

// Upsampling by replication, colour conversion and the writers: the MCU row's
// planes go to the descriptor rows they cover, cut at the right and bottom edges.
void Decoder::WriteRows(int my, int x0, int x1) {
  const int y0 = my * m_mcuH;
  const int h = std::min(m_mcuH, m_height - y0);
  const int n = x1 - x0;
  if (n <= 0) return;
  const int bpp = m_r.ncomp == 1 ? 1 : 3;
  const JpegComponent* k = m_r.comp;
  if (m_r.ncomp == 3 && m_r.adobe != 0 && x0 == 0 && k[0].h == m_hmax && k[1].h * 2 == m_hmax &&
      k[2].h * 2 == m_hmax && k[1].v == k[2].v) {
    WriteHalfChromaRows(y0, h, x1);
    return;
  }
  for (int y = 0; y < h; ++y) {
    const uint8_t* p[4] = {};
    for (int ci = 0; ci < m_r.ncomp; ++ci) {
      const JpegComponent& c = m_r.comp[ci];
      const uint8_t* src = m_planes[ci].data() + static_cast<size_t>(y / (m_vmax / c.v)) * m_planeW[ci];
      const int fh = m_hmax / c.h;
      if (fh > 1) {
        uint8_t* wide = m_wide[ci].data();
        if (fh == 2 && x0 == 0) {
          UpsampleTwice(src, x1, wide);
        } else {
          for (int x = x0; x < x1; ++x) wide[x] = src[x / fh];
        }
        src = wide;
      }
      p[ci] = src + x0;
    }
    uint8_t* out = RasterRow(m_desc, y0 + y) + static_cast<size_t>(x0) * bpp;
    if (bpp == 1) std::memcpy(out, p[0], static_cast<size_t>(n));
    else ConvertRow(p, n, out);
  }
}

// YCbCr with chroma at half the width (4:2:0, 4:2:2): the chroma part of the
// conversion once per chroma sample and row, shared by the pixels it covers.
void Decoder::WriteHalfChromaRows(int y0, int h, int n) {
  const JpegComponent* k = m_r.comp;
  int chromaRow = -1;
  for (int y = 0; y < h; ++y) {
    const int cy = y / (m_vmax / k[1].v);
    if (cy != chromaRow) {
      chromaRow = cy;
      const uint8_t* cb = m_planes[1].data() + static_cast<size_t>(cy) * m_planeW[1];
      const uint8_t* cr = m_planes[2].data() + static_cast<size_t>(cy) * m_planeW[2];
      JpegChromaOffsets(m_path, cb, cr, (n + 1) / 2, m_offsets[0].data(), m_offsets[1].data(), m_offsets[2].data());
    }
    const uint8_t* luma = m_planes[0].data() + static_cast<size_t>(y / (m_vmax / k[0].v)) * m_planeW[0];
    JpegYPlusHalfOffsetsRow(m_path, luma, m_offsets[0].data(), m_offsets[1].data(), m_offsets[2].data(), n,
                            RasterRow(m_desc, y0 + y));
  }
}

// One row of n pixels from the component rows p to B, G, R.
void Decoder::ConvertRow(const uint8_t* const* p, int n, uint8_t* out) const {
  const JpegColourTables& t = JpegColour();
  const uint8_t* p0 = p[0];
  const uint8_t* p1 = p[1];
  const uint8_t* p2 = p[2];
  const uint8_t* p3 = p[3];
  auto put = [&](int x, int r, int g, int b) {
    out[3 * x] = static_cast<uint8_t>(b);
    out[3 * x + 1] = static_cast<uint8_t>(g);
    out[3 * x + 2] = static_cast<uint8_t>(r);
  };
  const int adobe = m_r.adobe;
  if (adobe == 0) {
    for (int x = 0; x < n; ++x) put(x, p0[x], p1[x], p2[x]);
    return;
  }
  if (m_r.ncomp == 3) {
    JpegYccToBgrRow(m_path, p0, p1, p2, n, out);
    return;
  }
  if (adobe == 2) {
    // YCCK: YCbCr of the inverted CMY, then K minus each.
    for (int x = 0; x < n; ++x) {
      const int yy = p0[x], cb = p1[x], cr = p2[x], k = p3[x];
      const int r = yy + t.crToRed[cr];
      const int g = yy + ((t.cbToGreen[cb] + t.crToGreen[cr]) >> 16);
      const int b = yy + t.cbToBlue[cb];
      put(x, std::clamp(k - r, 0, 255), std::clamp(k - g, 0, 255), std::clamp(k - b, 0, 255));
    }
    return;
  }
  for (int x = 0; x < n; ++x) {
    const int tk = (75 * p3[x]) / 100;
    put(x, std::min(255, 255 - p0[x] + tk), std::min(255, 255 - p1[x] + tk), std::min(255, 255 - p2[x] + tk));
  }
}

int Decoder::OutputFromStores() {
  for (int my = 0; my < m_mcuRows; ++my) {
    ReportRow(my * m_mcuH);
    for (int mx = 0; mx < m_mcuCols; ++mx) {
      EmitMcu(mx, [&](int ci, int bx, int by) -> const int16_t* {
        JpegComponent& c = m_r.comp[ci];
        return StoreBlock(c, mx * c.h + bx, my * c.v + by);
      });
    }
    WriteRows(my, 0, m_width);
  }
  return 0;
}

// Each coefficient takes at most 32 bits (a code of 16 and 16 value bits):
// one fill check per coefficient.
bool Decoder::SequentialBlock(JpegComponent& c, int16_t* blk) {
  if (m_r.AtMarkerOrEnd() || !m_dcPlain[&c - m_r.comp] || !FastDc(c, blk)) {
    m_r.Need(32);
    const int s = std::min(m_r.DecodeSymbol(*c.dc), 16);
    const int diff = s ? JpegReader::Extend(m_r.GetBits(s), s) : 0;
    c.pred = static_cast<int16_t>(c.pred + diff);
    blk[0] = c.pred;
  }
  const int32_t* fast = c.ac->fastAc;
  // The runs of short codes in FastAc; each code it stops at (a long code or
  // value, a byte that needs the byte-by-byte fill) alone here, then back.
  for (int k = 1; k < 64; ++k) {
    if (!m_r.AtMarkerOrEnd() && FastAc(*c.ac, blk, &k)) return k == 1;
    m_r.Need(32);
    // A short code with a small value (or none): both from one table look.
    const int32_t f = fast[m_r.PeekFast()];
    if (f & kJpegFastEob) {
      m_r.Skip(f & 31);
      return k == 1;
    }
    const int run = (f >> 6) & 15;
    if (f != 0 && !(f & kJpegFastCode) && k + run <= 63) {
      m_r.Skip(f & 31);
      k += run;
      blk[kJpegZigzag[k]] = static_cast<int16_t>(f >> 16);
      continue;
    }
    const int rs = m_r.DecodeSymbol(*c.ac);
    const int r = rs >> 4;
    const int s = rs & 15;
    if (s) {
      k += r;
      if (k > 63) return false;
      blk[kJpegZigzag[k]] = static_cast<int16_t>(JpegReader::Extend(m_r.GetBits(s), s));
    } else {
      if (r != 15) return k == 1;
      k += 15;
    }
  }
  return false;
}

// The DC difference of a block from the ten-bit table of its DC table (one
// whose symbols are all sizes, so that no entry is a run), the bit buffer in
// registers; false (the buffer perhaps topped up, nothing taken) where the
// table does not hold the code or only a byte-by-byte fill will do.
bool Decoder::FastDc(JpegComponent& c, int16_t* blk) {
  JpegReader::BitBuffer b = m_r.TakeBits();
  bool done = false;
  if (b.bits >= 32 || m_r.RefillWord(b)) {
    const int32_t f = c.dc->fastAc[(b.acc >> (b.bits - kJpegFastBits)) & ((1 << kJpegFastBits) - 1)];
    if (f != 0) {
      // An end-of-block entry here is size 0: a difference of 0.
      int diff = f & kJpegFastEob ? 0 : f >> 16;
      b.bits -= f & 31;
      if (f & kJpegFastCode) {
        // A large difference: its bits follow the code (at most 15 after at
        // most 10, within the 32 buffered).
        const int size = (f >> 12) & 15;
        b.bits -= size;
        diff = JpegReader::Extend(static_cast<int>((b.acc >> b.bits) & ((1u << size) - 1)), size);
      }
      c.pred = static_cast<int16_t>(c.pred + diff);
      blk[0] = c.pred;
      done = true;
    }
  }
  m_r.PutBits(b);
  return done;
}

// The run of short codes with small values at the start of a block's AC
// coefficients, the bit buffer in registers: stops at the first code the
// table does not hold or where only a byte-by-byte fill will do, with *k the
// next coefficient; true when the block ended.
bool Decoder::FastAc(const JpegHuffTable& t, int16_t* blk, int* k) {
  const int32_t* fast = t.fastAc;
  // The buffer held from the top: a look is its top bits and taking a code
  // a shift, so that each look waits only on the shift before it.
  const JpegReader::BitBuffer start = m_r.TakeBits();
  uint64_t top = JpegReader::ToTop(start);
  int bits = start.bits;
  bool ended = false;
  int i = *k;
  for (; i < 64; ++i) {
    if (bits < 32 && !m_r.RefillTop(top, bits)) break;
    const int32_t f = fast[top >> (64 - kJpegFastBits)];
    if (f & kJpegFastEob) {
      top <<= f & 63;
      bits -= f & 31;
      ended = true;
      break;
    }
    if (f == 0) {
      // A code longer than the look: its length found by the last code of
      // each length, its value bits after it (at most 16 and 15, within the
      // 32 buffered). An end of block or a run of zeros is left to the
      // slower path, like a bit pattern that is no code.
      int l = kJpegFastBits + 1;
      while (l <= 16 && static_cast<int64_t>(top >> (64 - l)) > t.maxcode[l]) ++l;
      if (l > 16) break;
      const int rs = t.vals[(static_cast<int>(top >> (64 - l)) + t.valoff[l]) & 0xFF];
      const int r = rs >> 4, size = rs & 15;
      if (size == 0 || i + r > 63) break;
      top <<= l;
      i += r;
      const int v = static_cast<int>(top >> (64 - size));
      top <<= size;
      bits -= l + size;
      blk[kJpegZigzag[i]] = static_cast<int16_t>(JpegReader::Extend(v, size));
      continue;
    }
    const int run = (f >> 6) & 15;
    if (i + run > 63) break;
    top <<= f & 63;
    bits -= f & 31;
    i += run;
    if (f & kJpegFastCode) {
      // The code alone was in the look: its value bits are the next ones
      // (at most 15 after at most 10, within the 32 buffered).
      const int size = (f >> 12) & 15;
      const int v = static_cast<int>(top >> (64 - size));
      top <<= size;
      bits -= size;
      blk[kJpegZigzag[i]] = static_cast<int16_t>(JpegReader::Extend(v, size));
      continue;
    }
    blk[kJpegZigzag[i]] = static_cast<int16_t>(f >> 16);
  }
  m_r.PutBits(JpegReader::FromTop(top, bits));
  *k = i;
  return ended || i >= 64;
}

JPEG_INLINE void Decoder::DcFirst(JpegComponent& c, int16_t* blk, int al) {
  const int s = std::min(m_r.DecodeSymbol(*c.dc), 16);
  const int diff = s ? JpegReader::Extend(m_r.GetBits(s), s) : 0;
  c.pred = static_cast<int16_t>(c.pred + diff);
  blk[0] = static_cast<int16_t>(c.pred * (1 << al));
}

JPEG_INLINE void Decoder::DcRefine(int16_t* blk, int al) {
  if (m_r.GetBit()) blk[0] = static_cast<int16_t>(blk[0] | (1 << al));
}

JPEG_INLINE void Decoder::AcFirst(const JpegComponent& c, int16_t* blk, uint64_t& nz, int ss, int se, int al) {
  if (m_eobrun > 0) {
    --m_eobrun;
    return;
  }
  int k = ss;
  if (!m_r.AtMarkerOrEnd()) {
    // Short codes with their value bits (or a run of sixteen zeros) from one
    // look of the buffer held from the top; anything else, an end-of-band
    // run above all, is left to the symbol loop below.
    const int32_t* fast = c.ac->fastAc;
    const JpegReader::BitBuffer start = m_r.TakeBits();
    uint64_t top = JpegReader::ToTop(start);
    int bits = start.bits;
    for (; k <= se; ++k) {
      if (bits < 32 && !m_r.RefillTop(top, bits)) break;
      const int32_t f = fast[top >> (64 - kJpegFastBits)];
      if (f == 0 || (f & (kJpegFastEob | kJpegFastCode)) != 0) break;
      const int run = (f >> 6) & 15;
      if (k + run > se) break;
      top <<= f & 63;
      bits -= f & 31;
      k += run;
      const int value = f >> 16;
      if (value != 0) {
        blk[kJpegZigzag[k]] = static_cast<int16_t>(value * (1 << al));
        nz |= uint64_t{1} << k;
      }
    }
    m_r.PutBits(JpegReader::FromTop(top, bits));
  }
  for (; k <= se; ++k) {
    const int rs = m_r.DecodeSymbol(*c.ac);
    const int r = rs >> 4;
    const int s = rs & 15;
    if (s) {
      k += r;
      if (k > 63) break;
      blk[kJpegZigzag[k]] = static_cast<int16_t>(JpegReader::Extend(m_r.GetBits(s), s) * (1 << al));
      nz |= uint64_t{1} << k;
    } else if (r == 15) {
      k += 15;
    } else {
      m_eobrun = (1 << r) - 1;
      if (r) m_eobrun += m_r.GetBits(r);
      break;
    }
  }
}

// One correction bit for each value of the mask (zigzag positions), in
// order: taken up to sixteen at a time, and one at a time once the data's
// end is in the bit buffer (so that a cut stream stops at the same bit).
JPEG_INLINE void Decoder::CorrectBits(int16_t* blk, uint64_t values, int p1) {
  // Without a branch: p1 away from zero when the bit is set and v lacks it.
  auto correct = [p1](int16_t& v, unsigned bit) {
    const int value = v, sign = value >> 31;
    const int apply = -static_cast<int>(bit & static_cast<unsigned>((value & p1) == 0));
    v = static_cast<int16_t>(value + (((p1 ^ sign) - sign) & apply));
  };
  while (values) {
    const int n = std::min(std::popcount(values), 16);
    m_r.Need(n);
    if (m_r.AtMarkerOrEnd()) {
      for (; values; values &= values - 1)
        correct(blk[kJpegZigzag[std::countr_zero(values)]], static_cast<unsigned>(m_r.GetBit()));
      return;
    }
    unsigned bits = static_cast<unsigned>(m_r.GetBits(n)) << (32 - n);
    for (int i = 0; i < n; ++i, bits <<= 1, values &= values - 1)
      correct(blk[kJpegZigzag[std::countr_zero(values)]], bits >> 31);
  }
}

// The values already non-zero are found from a mask of them (in zigzag
// order), so that passing them takes no branch per value: the (r + 1)-th
// zero from k on is where a new value goes, and the non-zero values before
// it take their correction bits together.
JPEG_INLINE void Decoder::AcRefine(const JpegComponent& c, int16_t* blk, uint64_t& nz, int ss, int se, int al) {
  const int p1 = 1 << al;
  const uint64_t range = (~uint64_t{0} >> (63 - se)) & (~uint64_t{0} << ss);
  const uint64_t nonzero = nz & range;
  int k = ss;
  if (m_eobrun == 0) {
    while (k <= se) {
      const int rs = m_r.DecodeSymbol(*c.ac);
      const int r = rs >> 4;
      int s = rs & 15;
      if (s) {
        s = m_r.GetBit() ? p1 : -p1;
      } else if (r != 15) {
        m_eobrun = 1 << r;
        if (r) m_eobrun += m_r.GetBits(r);
        break;
      }
      const uint64_t from = range & (~uint64_t{0} << k);
      uint64_t zeros = from & ~nonzero;
      for (int i = 0; i < r; ++i) zeros &= zeros - 1;
      // Without that many zeros the run ends past the range, as the format's
      // decoder would leave it.
      const int at = zeros ? std::countr_zero(zeros) : se + 1;
      CorrectBits(blk, nonzero & (at >= 64 ? from : from & ((uint64_t{1} << at) - 1)), p1);
      if (s) {
        // Past the band's end the value lands where the zigzag table's
        // padding puts it, at the last position.
        blk[kJpegZigzag[at]] = static_cast<int16_t>(s);
        nz |= uint64_t{1} << std::min(at, 63);
      }
      k = at + 1;
    }
  }
  if (m_eobrun > 0) {
    if (k <= se) CorrectBits(blk, nonzero & range & (~uint64_t{0} << k), p1);
    --m_eobrun;
  }
}

// Decodes one scan into the coefficient stores in the visiting order of
// T.81 A.2: a one-component scan goes over that component's own block grid.
JPEG_INLINE void Decoder::ScanIntoStores(const JpegScanHeader& scan) {
  const bool prog = m_r.progressive != 0;
  CheckTables(scan, !prog);
  ResetPredictors();
  m_restartLeft = m_r.restartInterval;
  auto block = [&](JpegComponent& c, size_t index) __attribute__((always_inline)) {
    int16_t* blk = c.coef + index * 64;
    if (!prog) {
      std::memset(blk, 0, 64 * sizeof(int16_t));
      SequentialBlock(c, blk);
    } else if (scan.ss == 0) {
      if (scan.ah == 0) DcFirst(c, blk, scan.al);
      else DcRefine(blk, scan.al);
    } else if (scan.ah == 0) {
      AcFirst(c, blk, c.nonzero[index], scan.ss, scan.se, scan.al);
    } else {
      AcRefine(c, blk, c.nonzero[index], scan.ss, scan.se, scan.al);
    }
  };
  if (scan.count == 1) {
    JpegComponent& c = m_r.comp[scan.comp[0]];
    for (int by = 0; by < c.blocksH; ++by) {
      for (int bx = 0; bx < c.blocksW; ++bx) {
        RestartCheck();
        block(c, StoreIndex(c, bx, by));
      }
    }
    return;
  }
  for (int my = 0; my < m_mcuRows; ++my) {
    for (int mx = 0; mx < m_mcuCols; ++mx) {
      RestartCheck();
      for (int i = 0; i < scan.count; ++i) {
        JpegComponent& c = m_r.comp[scan.comp[i]];
        for (int by = 0; by < c.v; ++by)
          for (int bx = 0; bx < c.h; ++bx) block(c, StoreIndex(c, mx * c.h + bx, my * c.v + by));
      }
    }
  }
}

int AllocateStores(JpegReader& r, int mcuRows, CoefficientStore& store) {
  // Each block's 64 values and its mask of non-zero values.
  uint64_t total = 0;
  for (int c = 0; c < r.ncomp; ++c) total += static_cast<uint64_t>(r.comp[c].storeW) * mcuRows * r.comp[c].v * (128 + 8);
  if (total > kMaxCoefficientBytes) return RASTER_ENOMEM;
  if (!store.Allocate(static_cast<size_t>(total))) return RASTER_ENOMEM;
  size_t blocks = 0;
  for (int c = 0; c < r.ncomp; ++c) blocks += static_cast<size_t>(r.comp[c].storeW) * mcuRows * r.comp[c].v;
  auto* values = reinterpret_cast<int16_t*>(store.Data());
  auto* masks = reinterpret_cast<uint64_t*>(store.Data() + blocks * 128);
  for (int c = 0; c < r.ncomp; ++c) {
    const size_t n = static_cast<size_t>(r.comp[c].storeW) * mcuRows * r.comp[c].v;
    r.comp[c].coef = values;
    r.comp[c].nonzero = masks;
    values += n * 64;
    masks += n;
  }
  return 0;
}

int Decoder::DecodeMultiScan(JpegScanHeader scan) {
  int rc = AllocateStores(m_r, m_mcuRows, m_store);
  if (rc != 0) return rc;
  int decoded = 0;
  for (;;) {
    DecodeScanIntoStores(scan);
    decoded += scan.count;
    if (decoded >= m_r.ncomp) return 0;
    m_r.ResetBits();
    try {
      rc = m_r.ParseMarkers(&scan, false);
    } catch (const JpegFailure& f) {
      if (f.detail == JPEG_D_EOD) return 0;
      throw;
    }
    if (rc == JPEG_ENOTHUMB) return 0;
    if (rc != 0) return rc;
    m_r.LoadHuffTables();
  }
}

int Decoder::DecodeProgressive() {
  int rc = AllocateStores(m_r, m_mcuRows, m_store);
  if (rc != 0) return rc;
  m_r.pos = 0;
  for (;;) {
    m_r.ClearHuffOffsets();
    JpegScanHeader scan;
    try {
      rc = m_r.ParseMarkers(&scan, false);
    } catch (const JpegFailure& f) {
      if (f.detail != JPEG_D_EOD || m_r.scansDone == 0) throw;
      m_r.detail = JPEG_D_EOD;
      break;
    }
    if (rc == JPEG_ENOTHUMB) break;
    if (rc != 0) return rc;
    const bool dc = scan.ss == 0;
    if ((dc && scan.se != 0) || (!dc && (scan.se < scan.ss || scan.se > 63)) ||
        (scan.ah != 0 && scan.ah != scan.al + 1) || scan.al >= 14 || (!dc && scan.count != 1)) {
      m_r.detail = JPEG_D_SCAN;
      return JPEG_EBADSTREAM;
    }
    m_r.LoadHuffTables();
    try {
      DecodeScanIntoStores(scan);
    } catch (const JpegFailure& f) {
      // Data that ends after a complete scan still makes a picture.
      if (f.detail != JPEG_D_EOD || m_r.scansDone == 0) throw;
      m_r.detail = JPEG_D_EOD;
      break;
    }
    ++m_r.scansDone;
  }
  m_r.restartInterval = 0;
  return 0;
}

}  // namespace

size_t JpegKeptBytes() { return StorePool().Bytes(); }
void ReleaseJpegKeptStores() { StorePool().Release(); }

int JpegDecodeStream(JpegReader& reader, RASTERDESC* desc, RasterProgress progress) {
  Decoder d(reader, desc, progress);
  return d.Run();
}
