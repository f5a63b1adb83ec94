#include "util/HxG4.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "util/HxG4Tables.h"

namespace {

constexpr size_t kOutChunk = 1048560;
constexpr size_t kInChunk = 65536;
constexpr int kRunBits = 13;
constexpr int kModeBits = 7;
constexpr int16_t kInvalid = -1;
enum Mode { VR3, VR2, VR1, V0, VL1, VL2, VL3, Pass, Horizontal };

// Lookup tables: the entry number of the code that the next bits start with.
struct Lookup {
  int16_t white[1 << kRunBits];
  int16_t black[1 << kRunBits];
  int16_t modes[1 << kModeBits];
};

void Fill(int16_t* table, int bits, const HxFaxCode* codes, int count) {
  std::fill(table, table + (1 << bits), kInvalid);
  for (int i = 0; i < count; ++i) {
    int shift = bits - codes[i].length;
    int first = codes[i].code << shift;
    std::fill(table + first, table + first + (1 << shift), static_cast<int16_t>(i));
  }
}

const Lookup& Tables() {
  static Lookup lookup;
  static std::once_flag once;
  std::call_once(once, [] {
    Fill(lookup.white, kRunBits, kHxFaxWhite, 104);
    Fill(lookup.black, kRunBits, kHxFaxBlack, 104);
    Fill(lookup.modes, kModeBits, kHxFaxModes, 9);
  });
  return lookup;
}

inline bool Bit(const BYTE* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// Sets the bits [from, to) of a row to white.
void SetWhite(BYTE* row, int from, int to) {
  int x = std::max(from, 0);
  // The bits up to a byte boundary, whole bytes at once, then the bits left.
  for (; x < to && (x & 7); ++x) row[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
  if (to - x >= 8) {
    const int bytes = (to - x) >> 3;
    std::memset(row + (x >> 3), 0xFF, static_cast<size_t>(bytes));
    x += bytes << 3;
  }
  for (; x < to; ++x) row[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
}

// The changing elements of a row: the end of each run, starting with white,
// ending with the width.
void Changes(const BYTE* row, int width, std::vector<int>& list) {
  list.clear();
  bool white = true;
  int x = 0;
  while (x < width) {
    // Whole bytes of the run's colour are skipped eight bits at a time.
    BYTE full = white ? 0xFF : 0x00;
    while ((x & 7) == 0 && x + 8 <= width && row[x >> 3] == full) x += 8;
    if (x >= width) break;
    if (Bit(row, x) != white) {
      list.push_back(x);
      white = !white;
    }
    ++x;
  }
  list.push_back(width);
}

// The first element right of a0 whose parity suits the colour (even ends a
// white run), and the element after it; the width when there is none.
void Find(const std::vector<int>& list, int a0, bool white, int width, int& b1, int& b2) {
  size_t k = white ? 0 : 1;
  while (k < list.size() && list[k] <= a0) k += 2;
  b1 = k < list.size() ? list[k] : width;
  b2 = k + 1 < list.size() ? list[k + 1] : width;
}

bool Stop(HxProgress* progress, unsigned mask, int row, int height) {
  return progress && (static_cast<unsigned>(row) & mask) == 1 && progress->Step(row, height) != 0;
}

}  // namespace

void HxFaxCodec::PutBits(uint32_t code, int length) {
  m_bits = (m_bits << length) | (code & ((1u << length) - 1));
  m_nBits += length;
  while (m_nBits >= 8) {
    m_buffer.push_back(static_cast<BYTE>(m_bits >> (m_nBits - 8)));
    m_nBits -= 8;
  }
  m_bits &= (1u << m_nBits) - 1;
  if (m_buffer.size() >= kOutChunk - 16) FlushOut(false);
}

bool HxFaxCodec::FlushOut(bool) {
  if (m_buffer.empty()) return true;
  m_pFile->Write(m_buffer.data(), static_cast<unsigned>(m_buffer.size()));
  m_written += m_buffer.size();
  m_buffer.clear();
  return true;
}

void HxFaxCodec::PutRun(int run, bool white) {
  const HxFaxCode* t = white ? kHxFaxWhite : kHxFaxBlack;
  while (run >= 2560) {
    PutBits(t[103].code, t[103].length);
    run -= 2560;
  }
  if (run >= 64) {
    int m = run / 64;  // make-up codes 64..1728 are entries 64..90, 1792.. are 91..
    const HxFaxCode& c = t[m <= 27 ? 63 + m : 91 + (m - 28)];
    PutBits(c.code, c.length);
    run -= m * 64;
  }
  PutBits(t[run].code, t[run].length);
}

void HxFaxCodec::EncodeRow(const BYTE* row) {
  Changes(row, m_width, m_cur);
  int a0 = -1;
  bool white = true;
  while (a0 < m_width) {
    int b1, b2, a1, a2;
    Find(m_ref, a0, white, m_width, b1, b2);
    Find(m_cur, a0, white, m_width, a1, a2);
    if (b2 < a1) {
      PutBits(kHxFaxModes[Pass].code, kHxFaxModes[Pass].length);
      a0 = b2;
    } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
      const HxFaxCode& m = kHxFaxModes[V0 - (a1 - b1)];
      PutBits(m.code, m.length);
      a0 = a1;
      white = !white;
    } else {
      PutBits(kHxFaxModes[Horizontal].code, kHxFaxModes[Horizontal].length);
      PutRun(a0 < 0 ? a1 : a1 - a0, white);
      PutRun(a2 - a1, !white);
      a0 = a2;
    }
  }
  m_ref.swap(m_cur);
}

int HxFaxCodec::EncodeRows(const BYTE* bits, int width, int height, int flags, HxProgress* progress) {
  if (!bits || !m_pFile || width <= 0 || height <= 0) return 0;
  uint64_t stride = Stride(width);
  if (stride * static_cast<uint64_t>(height) > kMaxBytes) return 0;
  try {
    m_buffer.clear();
    m_buffer.reserve(kOutChunk);
    m_ref.assign(1, width);
    m_cur.reserve(static_cast<size_t>(width) + 2);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  m_width = width;
  m_bits = 0;
  m_nBits = 0;
  unsigned mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(height)) : 0;
  int result = 1;
  for (int i = 0; i < height; ++i) {
    if (Stop(progress, mask, i, height)) {
      result = 0;
      break;
    }
    int r = (flags & 1) ? height - 1 - i : i;
    EncodeRow(bits + stride * static_cast<uint64_t>(r));
  }
  PutBits(0x001001, 24);  // end of facsimile block: two end-of-line codes
  PutBits(0, 7);          // pushes out the last partial byte
  FlushOut(true);
  return result;
}

uint32_t HxFaxCodec::Peek(int n) {
  while (m_nBits <= 24) {
    if (m_pos >= m_valid && !m_eof) {
      m_buffer.resize(kInChunk);
      m_valid = m_pFile ? m_pFile->Read(m_buffer.data(), static_cast<unsigned>(kInChunk)) : 0;
      m_pos = 0;
      if (m_valid == 0) m_eof = true;
    }
    if (m_pos >= m_valid) break;
    m_bits = (m_bits << 8) | m_buffer[m_pos++];
    m_nBits += 8;
  }
  if (m_nBits >= n) return (m_bits >> (m_nBits - n)) & ((1u << n) - 1);
  return (m_bits << (n - m_nBits)) & ((1u << n) - 1);  // zeros after the end
}

void HxFaxCodec::Consume(int n) {
  m_nBits = std::max(0, m_nBits - n);
  m_bits &= m_nBits ? (1u << m_nBits) - 1 : 0;
}

int HxFaxCodec::DecodeRun(bool white) {
  const Lookup& t = Tables();
  const HxFaxCode* codes = white ? kHxFaxWhite : kHxFaxBlack;
  int run = 0;
  for (;;) {
    int16_t e = (white ? t.white : t.black)[Peek(kRunBits)];
    if (e == kInvalid) return -1;
    Consume(codes[e].length);
    run += codes[e].run;
    if (e < 64) return run;
    if (run > m_width + 2560) return -1;  // more make-up codes than any row needs
  }
}

bool HxFaxCodec::DecodeRow(BYTE* row) {
  const Lookup& t = Tables();
  m_cur.clear();
  int a0 = -1, fill = 0;
  bool white = true;
  const size_t capacity = static_cast<size_t>(m_width) + 2;
  // Records a changing element (clamped to the row) and answers it.
  auto record = [&](int x) {
    x = std::clamp(x, 0, m_width);
    m_cur.push_back(x);
    return x;
  };
  bool ok = true;
  while (a0 < m_width && m_cur.size() < capacity) {
    if (Peek(kModeBits) == 0) {  // an end-of-line or end-of-block code, or no input
      ok = false;
      break;
    }
    int16_t mode = t.modes[Peek(kModeBits)];
    if (mode == kInvalid) {
      ok = false;
      break;
    }
    Consume(kHxFaxModes[mode].length);
    int b1, b2;
    Find(m_ref, a0, white, m_width, b1, b2);
    if (mode == Pass) {
      if (white) SetWhite(row, fill, std::min(b2, m_width));
      fill = a0 = std::max(b2, a0 + 1);
    } else if (mode == Horizontal) {
      int start = std::max(a0, 0);
      int r1 = DecodeRun(white);
      int r2 = r1 < 0 ? -1 : DecodeRun(!white);
      if (r2 < 0) {
        ok = false;
        break;
      }
      int a1 = record(start + r1);
      if (white) SetWhite(row, start, a1);
      int a2 = record(a1 + r2);
      if (!white) SetWhite(row, a1, a2);
      fill = a0 = std::max(a2, a0 + 1);
    } else {
      int a1 = b1 + (V0 - mode);
      a1 = std::max(a1, a0 < 0 ? 0 : a0);  // never backwards, even in a bad stream
      if (white) SetWhite(row, fill, std::min(a1, m_width));
      fill = a0 = record(a1);
      white = !white;
    }
  }
  if (m_cur.empty() || m_cur.back() < m_width) m_cur.push_back(m_width);
  m_ref.swap(m_cur);
  return ok;
}

int HxFaxCodec::DecodeRows(BYTE* bits, int width, int height, HxProgress* progress) {
  if (!bits || width <= 0 || height <= 0) return 0;
  uint64_t stride = Stride(width);
  if (stride * static_cast<uint64_t>(height) > kMaxBytes) return 0;
  try {
    m_ref.assign(1, width);
    m_cur.reserve(static_cast<size_t>(width) + 2);
    m_buffer.reserve(kInChunk);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  m_width = width;
  m_bits = 0;
  m_nBits = 0;
  m_pos = m_valid = 0;
  m_eof = false;
  unsigned mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(height)) : 0;
  std::memset(bits, 0, stride * static_cast<uint64_t>(height));
  bool ended = false;
  for (int i = 0; i < height; ++i) {
    if (Stop(progress, mask, i, height)) return 0;
    // Missing input ends the remaining rows at once: they stay black.
    if (!ended && !DecodeRow(bits + stride * static_cast<uint64_t>(i)) && m_eof && m_nBits == 0) ended = true;
  }
  return 1;
}

void HxFaxCodec::SkipEndOfBlock() {
  if (Peek(24) == 0x001001) Consume(24);
  Consume(m_nBits & 7);
  while (Peek(8) == 0 && !(m_eof && m_nBits == 0)) Consume(8);
  m_ref.assign(1, m_width);
}

namespace {
struct DibView {
  const BITMAPINFOHEADER* header;
  uint64_t paletteBytes;
  int width, height;
};
bool View(const BYTE* dib, DibView& v) {
  if (!dib) return false;
  v.header = reinterpret_cast<const BITMAPINFOHEADER*>(dib);
  if (v.header->biBitCount != 1 || v.header->biWidth <= 0 || v.header->biHeight == 0) return false;
  uint32_t colours = v.header->biClrUsed ? v.header->biClrUsed : 2;
  if (colours > 256) return false;
  v.paletteBytes = 4ull * colours;
  v.width = v.header->biWidth;
  v.height = v.header->biHeight < 0 ? -v.header->biHeight : v.header->biHeight;
  return true;
}
}  // namespace

int HxFaxCodec::EncodeDib(const BYTE* dib, int flags, HxProgress* progress) {
  DibView v;
  if (!View(dib, v)) return 0;
  return EncodeRows(dib + 40 + v.paletteBytes, v.width, v.height, flags, progress);
}

int HxFaxCodec::DecodeDib(BYTE* dib, HxProgress* progress) {
  DibView v;
  if (!View(dib, v)) return 0;
  return DecodeRows(dib + 40 + v.paletteBytes, v.width, v.height, progress);
}

uint64_t HxG4EncodeDib(const BYTE* dib, CFile* file, int flags, int* result) {
  HxFaxCodec codec;
  codec.SetFile(file);
  int r = file ? codec.EncodeDib(dib, flags, nullptr) : 0;
  if (result) *result = r;
  return r == 1 ? codec.BytesWritten() : 0;
}

uint64_t HxG4WriteDib(const BYTE* dib, CFile* file, HxProgress* progress, int* result) {
  DibView v;
  if (!file || !View(dib, v)) {
    if (result) *result = 0;
    return 0;
  }
  file->Write(dib, static_cast<unsigned>(40 + v.paletteBytes));
  HxFaxCodec codec;
  codec.SetFile(file);
  int r = codec.EncodeDib(dib, 0, progress);
  if (result) *result = r;
  return r == 1 ? 40 + v.paletteBytes + codec.BytesWritten() : 0;
}

uint64_t HxG4EncodeBits(const BYTE* bits, int width, int height, HxMemFile* file, HxProgress* progress, int* result) {
  HxFaxCodec codec;
  codec.SetFile(file);
  int r = file ? codec.EncodeRows(bits, width, height, 0, progress) : 0;
  if (result) *result = r;
  return r == 1 ? codec.BytesWritten() : 0;
}

uint64_t HxG4ReadDib(CFile* file, BYTE** dib, HxProgress* progress, int* result) {
  int dummy;
  if (!result) result = &dummy;
  if (dib) *dib = nullptr;
  BITMAPINFOHEADER h{};
  if (!file || !dib || file->Read(&h, 40) < 40) return *result = -1, 0;
  if (h.biSize != 40) return *result = -2, 0;
  uint32_t colours = h.biClrUsed ? h.biClrUsed : 2;
  int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (h.biBitCount != 1 || h.biWidth <= 0 || height == 0 || colours > 256) return *result = 0, 0;
  uint64_t pixels = HxFaxCodec::Stride(h.biWidth) * static_cast<uint64_t>(height);
  if (pixels > HxFaxCodec::kMaxBytes) return *result = -3, 0;
  uint64_t size = 40 + 4ull * colours + pixels;
  BYTE* block = static_cast<BYTE*>(std::calloc(size, 1));
  if (!block) return *result = -3, 0;
  std::memcpy(block, &h, 40);
  if (file->Read(block + 40, 4 * colours) < 4 * colours) {
    std::free(block);
    return *result = 0, 0;
  }
  HxFaxCodec codec;
  codec.SetFile(file);
  *result = codec.DecodeDib(block, progress);
  if (*result != 1) {
    std::free(block);
    return 0;
  }
  *dib = block;
  return size;
}

uint64_t HxG4DecodeBits(CFile* file, BYTE* bits, int width, int height, HxProgress* progress, int* result) {
  HxFaxCodec codec;
  codec.SetFile(file);
  int r = file ? codec.DecodeRows(bits, width, height, progress) : 0;
  if (result) *result = r;
  return r == 1 ? HxFaxCodec::Stride(width) * static_cast<uint64_t>(height) : 0;
}
