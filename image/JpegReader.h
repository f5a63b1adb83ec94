// Reading side of the JPEG codec: the marker parser (header pass and scan
// pass), table loading from the recorded segment offsets, and the entropy
// bit reader. One reader serves one call.
#pragma once

#include "image/JpegCodec.h"
#include "image/JpegTables.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

struct JpegComponent {
  int h = 1;
  int v = 1;
  int tq = 0;
  int td = 0;
  int ta = 0;
  int id = 0;
  int16_t pred = 0;
  int blocksW = 0;   // ceil(width * h / (8 * hmax))
  int blocksH = 0;
  int storeW = 0;    // blocks per row of the MCU-padded grid
  // In the decoder's store (which owns them): storeW x (mcuRows * v) blocks
  // of 64, natural order; for progressive frames, for each block, bit k set
  // where the value at zigzag position k (1..63) has been made non-zero.
  int16_t* coef = nullptr;
  uint64_t* nonzero = nullptr;
  const uint16_t* quant = nullptr;
  const JpegHuffTable* dc = nullptr;
  const JpegHuffTable* ac = nullptr;
};

// One scan header: the frame component indices it codes and its spectral and
// successive-approximation parameters.
struct JpegScanHeader {
  int count = 0;
  int comp[4] = {};
  int ss = 0;
  int se = 63;
  int ah = 0;
  int al = 0;
};

class JpegReader {
public:
  JpegReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

  // 0 at the first SOS (header mode) or after a scan header (scan mode); -15
  // at EOI in scan mode; -43 for a stream refused (detail in m_detail).
  // A segment that runs past the data raises JPEG_D_EOD.
  int ParseMarkers(JpegScanHeader* scan, bool headerMode);
  // Header pass from the start: clears the header state first; failures
  // raised inside become -43.
  int ReadHeader();
  // Loads quantisation slots 0..3 up to the first one never defined.
  void LoadQuantTables();
  // Builds the Huffman slots whose definitions were recorded and points the
  // components at them; raises JPEG_D_COMPONENT for an impossible table.
  void LoadHuffTables();
  void ClearHuffOffsets();

  // Entropy bits. Reading stops at markers (zeros are supplied there); at
  // the end of the data, taking a bit that is not there raises JPEG_D_EOD.
  void ResetBits() { m_acc = 0; m_bits = 0; m_padBits = 0; m_atEnd = false; }
  __attribute__((always_inline)) int DecodeSymbol(const JpegHuffTable& t) {
    Need(16);
    const int look = static_cast<int>((m_acc >> (m_bits - 8)) & 0xFF);
    const int len = t.lookLen[look];
    if (len == 0) return DecodeLongSymbol(t);
    m_bits -= len;
    CheckPad();
    return t.lookSym[look];
  }
  // The next kJpegFastBits bits, and dropping bits already peeked (at least
  // that many buffered).
  int PeekFast() const { return static_cast<int>((m_acc >> (m_bits - kJpegFastBits)) & ((1 << kJpegFastBits) - 1)); }
  void Skip(int n) {
    m_bits -= n;
    CheckPad();
  }
  // Makes sure that n bits (up to 57) can be taken without another fill:
  // whole bytes while the next eight hold no 0xFF (a stuffed byte or a
  // marker), else byte by byte.
  __attribute__((always_inline)) void Need(int n) {
    if (m_bits >= n) return;
    BitBuffer b = TakeBits();
    if (RefillWord(b)) {
      PutBits(b);
      return;
    }
    Fill();
  }
  // The bit buffer in a copy, for a decoding loop that keeps it in registers
  // while no marker or end of data has been met (no taking of bits can fail
  // then); it is given back before any other call.
  struct BitBuffer {
    uint64_t acc;
    int bits;
  };
  bool AtMarkerOrEnd() const { return m_atEnd; }
  BitBuffer TakeBits() const { return {m_acc, m_bits}; }
  void PutBits(const BitBuffer& b) {
    m_acc = b.acc;
    m_bits = b.bits;
  }
  // Tops b up with whole bytes while the next eight hold no 0xFF (a stuffed
  // byte or a marker); false (b unchanged) where only Fill will do.
  __attribute__((always_inline)) bool RefillWord(BitBuffer& b) {
    const int room = (64 - b.bits) / 8;
    uint64_t w;
    if (!NextBytes(room, &w)) return false;
    w >>= 64 - 8 * room;
    b.acc = room == 8 ? w : (b.acc << (8 * room)) | w;
    b.bits += 8 * room;
    pos += static_cast<size_t>(room);
    return true;
  }
  // The same for a buffer held the other way round: the next bit to take is
  // the top bit of `top`, which holds `bits` bits (fewer than 32). Taking n
  // bits is then a shift of `top` by n, off the chain of the table looks.
  __attribute__((always_inline)) bool RefillTop(uint64_t& top, int& bits) {
    const int room = (64 - bits) / 8;
    uint64_t w;
    if (!NextBytes(room, &w)) return false;
    top |= w >> bits;
    bits += 8 * room;
    pos += static_cast<size_t>(room);
    return true;
  }
  static uint64_t ToTop(const BitBuffer& b) { return b.bits > 0 ? b.acc << (64 - b.bits) : 0; }
  static BitBuffer FromTop(uint64_t top, int bits) { return {bits > 0 ? top >> (64 - bits) : 0, bits}; }
  __attribute__((always_inline)) int GetBits(int n) {
    if (n == 0) return 0;
    Need(n);
    m_bits -= n;
    CheckPad();
    return static_cast<int>((m_acc >> m_bits) & ((1u << n) - 1));
  }
  int GetBit() { return GetBits(1); }
  static int Extend(int v, int s) { return v < (1 << (s - 1)) ? v - (1 << s) + 1 : v; }
  // Restart marker resynchronisation: drops buffered bits, passes the next RSTn.
  void Resync();

  // Header values.
  JpegInfo info{};
  JpegComponent comp[4];
  int ncomp = 0;
  int adobe = -1;
  int partialScan = 0;
  int densityX = 0;
  int densityY = 0;
  int densityUnit = 0;
  JpegThumbInfo thumb{};
  size_t thumbOffset = 0;
  int restartInterval = 0;
  int progressive = 0;
  int detail = 0;
  int scansDone = 0;

  uint16_t quant[4][64] = {};
  bool quantLoaded[4] = {};
  JpegHuffTable dcTable[4];
  JpegHuffTable acTable[4];

  size_t pos = 0;
  const uint8_t* Data() const { return m_data; }
  size_t Size() const { return m_size; }

private:
  void Fill();
  int DecodeLongSymbol(const JpegHuffTable& t);
  // The next n bytes (1..8) at the top of *w, zeros below; false where they
  // are not all there or hold a 0xFF (a stuffed byte or a marker).
  __attribute__((always_inline)) bool NextBytes(int n, uint64_t* w) const {
    if (m_atEnd || pos + 8 > m_size) return false;
    uint64_t v;
    std::memcpy(&v, m_data + pos, sizeof v);
    v = __builtin_bswap64(v) & (~uint64_t{0} << (64 - 8 * n));
    const uint64_t inv = ~v;  // a 0xFF byte of v is a zero byte here
    if (((inv - 0x0101010101010101ull) & v & 0x8080808080808080ull) != 0) return false;
    *w = v;
    return true;
  }
  void CheckPad() {
    if (m_atEnd && m_bits < m_padBits) throw JpegFailure{JPEG_D_EOD};
  }
  int Byte(size_t at) const { return at < m_size ? m_data[at] : 0; }
  int Word(size_t at) const { return (Byte(at) << 8) | Byte(at + 1); }
  void ReadFrame(int marker, size_t at, int len);
  int ReadScan(JpegScanHeader* scan, size_t at, int len);
  int ReadApp0(size_t at, int len);
  void ReadJfxx(size_t at, int len);
  void ReadAdobe(size_t at, int len);
  int RecordDht(size_t at, int len);
  int RecordDqt(size_t at, int len);

  const uint8_t* m_data;
  size_t m_size;
  uint64_t m_acc = 0;
  int m_bits = 0;
  int m_padBits = 0;
  bool m_atEnd = false;
  bool m_seenApp0 = false;
  size_t m_quantOffset[4] = {};
  int m_quantPrec[4] = {};
  size_t m_dcOffset[4] = {};
  size_t m_acOffset[4] = {};
  int m_dcCount[4] = {};
  int m_acCount[4] = {};
};
