#include "image/TiffFax.h"

#include "image/RasterBits.h"
#include "util/HxG4Tables.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

constexpr int kRunBits = 13;
constexpr int kModeBits = 7;
constexpr int kPass = 7;
constexpr int kHorizontal = 8;

// Lookups indexed by the next bits of the input: entry index + 1, 0 for none.
struct FaxLookups {
  std::array<uint8_t, 1 << kRunBits> white{}, black{};
  std::array<uint8_t, 1 << kModeBits> modes{};
  FaxLookups() {
    Fill(kHxFaxWhite, 104, white.data(), kRunBits);
    Fill(kHxFaxBlack, 104, black.data(), kRunBits);
    Fill(kHxFaxModes, 9, modes.data(), kModeBits);
  }
  static void Fill(const HxFaxCode* codes, int count, uint8_t* table, int w) {
    for (int i = 0; i < count; ++i) {
      const int shift = w - codes[i].length;
      const uint32_t first = uint32_t(codes[i].code) << shift;
      for (uint32_t k = 0; k < (1u << shift); ++k) table[first + k] = static_cast<uint8_t>(i + 1);
    }
  }
};

const FaxLookups& Lookups() {
  static const FaxLookups lookups;
  return lookups;
}

bool Pixel(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// Colour changes of a row, starting with white, then three sentinels at width.
void RowChanges(const uint8_t* row, int width, std::vector<int>* changes) {
  changes->clear();
  bool white = true;
  for (int x = 0; x < width; ++x) {
    if (Pixel(row, x) != white) {
      changes->push_back(x);
      white = !white;
    }
  }
  for (int i = 0; i < 3; ++i) changes->push_back(width);
}

// First reference change after a0 whose index has the parity of the colour
// (even: to black), and the change after it. a0 only grows along a row, so
// the search starts near where the previous one ended (*hint). a0 is below
// the width, so the three sentinels end the search at an index whose
// successor is still in the line.
void FindB(const std::vector<int>& ref, int a0, bool white, int* b1, int* b2, size_t* hint) {
  const int* r = ref.data();
  size_t i = *hint >= 2 ? *hint - 2 : 0;
  if ((i % 2) != (white ? 0u : 1u)) ++i;
  if (i >= 2 && r[i - 2] > a0) i = white ? 0 : 1;
  while (r[i] <= a0) i += 2;
  *hint = i;
  *b1 = r[i];
  *b2 = r[i + 1];
}

static_assert(std::endian::native == std::endian::little, "BitReader::Peek swaps a little-endian load");

class BitReader {
public:
  BitReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  // The next n (at most 24) bits, zeros past the end.
  uint32_t Peek(int n) const {
    const size_t byte = m_pos >> 3;
    uint32_t window = 0;
    if (byte + 4 <= m_size) {
      std::memcpy(&window, m_data + byte, 4);
      window = __builtin_bswap32(window);  // the code bits run most significant first
    } else {
      for (size_t k = 0; k < 4; ++k) window = window << 8 | (byte + k < m_size ? m_data[byte + k] : 0);
    }
    return (window << (m_pos & 7)) >> (32 - n);
  }
  void Consume(int n) { m_pos += n; }
  bool AtEnd() const { return m_pos >= m_size * 8; }
  void AlignByte() { m_pos = (m_pos + 7) & ~size_t(7); }
  // Skips zero fill and EOL codes.
  void SkipEols() {
    while (!AtEnd()) {
      const uint32_t v = Peek(12);
      if (v == 1) {
        Consume(12);
      } else if (v == 0) {
        Consume(1);
      } else {
        break;
      }
    }
  }

private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

// One run of the colour; -1 for a code that is not in the table.
int DecodeRun(BitReader* in, bool white, int width) {
  const auto& table = white ? Lookups().white : Lookups().black;
  const HxFaxCode* codes = white ? kHxFaxWhite : kHxFaxBlack;
  int run = 0;
  for (;;) {
    const int idx = table[in->Peek(kRunBits)];
    if (idx == 0) return -1;
    in->Consume(codes[idx - 1].length);
    const int k = idx - 1;
    if (k < 64) return run + k;
    run += (k - 63) * 64;
    if (run > width + 2560) return -1;
  }
}

class FaxRowDecoder {
public:
  FaxRowDecoder(BitReader* in, int width) : m_in(in), m_width(width) { ResetReference(); }
  void ResetReference() { m_ref.assign(3, m_width); }

  // One-dimensional row; its changes become the reference line.
  bool Row1d(uint8_t* row) {
    m_cur.clear();
    int x = 0;
    bool white = true;
    while (x < m_width) {
      const int run = DecodeRun(m_in, white, m_width);
      if (run < 0) return false;
      const int end = std::min(m_width, x + run);
      if (white) BitRunSet(x, row, end - x, m_width);
      x = end;
      if (x < m_width) m_cur.push_back(x);
      white = !white;
    }
    Finish();
    return true;
  }

  // Two-dimensional row against the reference line.
  bool Row2d(uint8_t* row) {
    m_cur.clear();
    int a0 = -1;
    bool white = true;
    size_t hint = 0;
    while (a0 < m_width) {
      const uint32_t peek = m_in->Peek(kModeBits);
      if (peek == 0) return true;  // row ends early; reference line kept
      const int idx = Lookups().modes[peek];
      if (idx == 0) return false;
      const int mode = idx - 1;
      m_in->Consume(kHxFaxModes[mode].length);
      const int start = std::max(a0, 0);
      int b1, b2;
      FindB(m_ref, a0, white, &b1, &b2, &hint);
      if (mode == kPass) {
        if (b2 < start) return false;
        if (white) BitRunSet(start, row, b2 - start, m_width);
        a0 = b2;
      } else if (mode == kHorizontal) {
        const int r1 = DecodeRun(m_in, white, m_width);
        const int r2 = r1 < 0 ? -1 : DecodeRun(m_in, !white, m_width);
        if (r2 < 0) return false;
        const int a1 = std::min(m_width, start + r1), a2 = std::min(m_width, a1 + r2);
        BitRunSet(white ? start : a1, row, white ? a1 - start : a2 - a1, m_width);
        m_cur.push_back(a1);
        m_cur.push_back(a2);
        a0 = a2;
      } else {
        const int a1 = b1 + 3 - mode;
        if (a1 < start || a1 > m_width) return false;
        if (white) BitRunSet(start, row, a1 - start, m_width);
        m_cur.push_back(a1);
        a0 = a1;
        white = !white;
      }
      if (m_cur.size() > size_t(m_width) + 2) return false;
    }
    Finish();
    return true;
  }

private:
  void Finish() {
    m_ref.swap(m_cur);
    for (int i = 0; i < 3; ++i) m_ref.push_back(m_width);
  }
  BitReader* m_in;
  int m_width;
  std::vector<int> m_ref, m_cur;
};

class BitWriter {
public:
  explicit BitWriter(std::vector<uint8_t>* out) : m_out(out) {}
  void Put(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) {
      m_acc = static_cast<uint8_t>((m_acc << 1) | ((code >> i) & 1));
      if (++m_count == 8) {
        m_out->push_back(m_acc);
        m_acc = 0;
        m_count = 0;
      }
    }
  }
  void Align() {
    if (m_count > 0) Put(0, 8 - m_count);
  }
  void Run(int run, bool white) {
    const HxFaxCode* codes = white ? kHxFaxWhite : kHxFaxBlack;
    while (run >= 2560) {
      Put(codes[103].code, codes[103].length);
      run -= 2560;
    }
    if (run >= 64) {
      const HxFaxCode& c = codes[63 + run / 64];
      Put(c.code, c.length);
      run %= 64;
    }
    Put(codes[run].code, codes[run].length);
  }
  void Mode(int mode) { Put(kHxFaxModes[mode].code, kHxFaxModes[mode].length); }

private:
  std::vector<uint8_t>* m_out;
  uint8_t m_acc = 0;
  int m_count = 0;
};

void EncodeMhRow(BitWriter* out, const uint8_t* row, int width) {
  int x = 0;
  bool white = true;
  while (x < width) {
    int end = x;
    while (end < width && Pixel(row, end) == white) ++end;
    out->Run(end - x, white);
    x = end;
    white = !white;
  }
  if (width == 0) out->Run(0, true);
  out->Align();
}

void EncodeG4Row(BitWriter* out, const uint8_t* row, int width, std::vector<int>* ref, std::vector<int>* cur) {
  RowChanges(row, width, cur);
  int a0 = -1;
  bool white = true;
  size_t ai = 0;  // index in cur of the first change after a0
  size_t hint = 0;
  while (a0 < width) {
    while (ai < cur->size() && (*cur)[ai] <= a0) ++ai;
    const int a1 = ai < cur->size() ? (*cur)[ai] : width;
    const int a2 = ai + 1 < cur->size() ? (*cur)[ai + 1] : width;
    int b1, b2;
    FindB(*ref, a0, white, &b1, &b2, &hint);
    if (b2 < a1) {
      out->Mode(kPass);
      a0 = b2;
    } else if (a1 - b1 <= 3 && b1 - a1 <= 3) {
      out->Mode(3 - (a1 - b1));
      a0 = a1;
      white = !white;
    } else {
      out->Mode(kHorizontal);
      out->Run(a1 - std::max(a0, 0), white);
      out->Run(a2 - a1, !white);
      a0 = a2;
    }
  }
  ref->swap(*cur);
}

}  // namespace

int FaxDecodeRows(const uint8_t* data, size_t size, int compression, uint32_t t4Options, int width, int rows,
                  uint8_t* out, size_t rowBytes) {
  if (width <= 0 || rows <= 0) return 0;
  BitReader in(data, size);
  FaxRowDecoder rowDecoder(&in, width);
  const bool twoD = compression == 3 && (t4Options & 1) != 0;
  for (int y = 0; y < rows; ++y) {
    uint8_t* row = out + size_t(y) * rowBytes;
    std::memset(row, 0, rowBytes);
    if (in.AtEnd()) continue;
    bool ok;
    if (compression == 4) {
      ok = rowDecoder.Row2d(row);
    } else if (compression == 3) {
      in.SkipEols();
      if (in.AtEnd()) continue;
      if (twoD) {
        const bool oneD = in.Peek(1) == 1;
        in.Consume(1);
        ok = oneD ? rowDecoder.Row1d(row) : rowDecoder.Row2d(row);
      } else {
        ok = rowDecoder.Row1d(row);
      }
    } else {
      ok = rowDecoder.Row1d(row);
      in.AlignByte();
    }
    if (!ok) return -6;
  }
  return 0;
}

void FaxEncodeRows(const uint8_t* rows, size_t rowBytes, int width, int count, int compression,
                   std::vector<uint8_t>* out) {
  BitWriter bits(out);
  std::vector<int> ref(3, width), cur;
  for (int y = 0; y < count; ++y) {
    const uint8_t* row = rows + size_t(y) * rowBytes;
    if (compression == 4) {
      EncodeG4Row(&bits, row, width, &ref, &cur);
    } else {
      EncodeMhRow(&bits, row, width);
    }
  }
  if (compression == 4) {
    bits.Put(1, 12);
    bits.Put(1, 12);
    bits.Align();
  }
}
