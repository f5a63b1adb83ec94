/*
 * Decodes and encodes bilevel rows as alternating white and black runs, one strip or tile per
 * call. Decoding passes from a bit reader to a row decoder that keeps the colour changes of the
 * previous row, since two-dimensional rows are coded against them. Encoding passes through a bit
 * writer that appends finished bytes to the caller's vector. Readers, writers and reference lines
 * live for one call only, so nothing carries over between strips.
 */
#include "image/TiffFax.h"

#include "image/RasterBits.h"
#include "util/HxFaxRows.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

bool Pixel(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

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
    // Shifting out up to 7 used bits leaves at least 25 valid ones, enough for the limit of 24. n
    // must be at least 1, as a shift by 32 is undefined.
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
        // Twelve zero bits may be fill before an EOL, so one bit is dropped and the test repeated:
        // 15 zeros and a one lose four bits, then match as an EOL.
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
      const int run = HxFaxDecodeRun(*m_in, white, m_width);
      if (run < 0) return false;
      const int end = std::min(m_width, x + run);
      if (white) BitRunSet(x, row, end - x, m_width);
      x = end;
      // Records where the colour changes. Width 8 with runs of 3, 2 and 3 stores 3 and 5, and
      // Finish appends the width three times as end marks. A leading white run of 0 stores 0, so
      // even positions stay changes to black.
      if (x < m_width) m_cur.push_back(x);
      white = !white;
    }
    Finish();
    return true;
  }

  // Two-dimensional row against the reference line.
  bool Row2d(uint8_t* row) { return HxFaxDecodeRow2d(*m_in, row, m_width, HxFaxDamage::Fail, &m_ref, &m_cur); }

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
    // Bits short of a full byte stay in m_acc until this pads them with zeros; without it the last
    // code would be lost.
    if (m_count > 0) Put(0, 8 - m_count);
  }
  void Run(int run, bool white) {
    HxFaxPutRun([this](uint32_t code, int length) { Put(code, length); }, run, white);
  }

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
    // A row always opens with a white run, of length 0 when its first pixel is black, because the
    // decoder starts each row in white.
    out->Run(end - x, white);
    x = end;
    white = !white;
  }
  if (width == 0) out->Run(0, true);
  out->Align();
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
    // Cleared bits are black; the row decoder then sets the white runs.
    std::memset(row, 0, rowBytes);
    if (in.AtEnd()) continue;
    bool ok;
    if (compression == 4) {
      ok = rowDecoder.Row2d(row);
    } else if (compression == 3) {
      in.SkipEols();
      if (in.AtEnd()) continue;
      if (twoD) {
        // In two-dimensional T.4 data the bit after the EOL tells how the row is coded: 1 for
        // one-dimensional, 0 for against the reference line.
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
      HxFaxEncodeRow2d([&bits](uint32_t code, int length) { bits.Put(code, length); }, row, width, &ref, &cur);
    } else {
      EncodeMhRow(&bits, row, width);
    }
  }
  if (compression == 4) {
    // Two EOL codes in a row form the EOFB that closes T.6 data.
    bits.Put(1, 12);
    bits.Put(1, 12);
    bits.Align();
  }
}
