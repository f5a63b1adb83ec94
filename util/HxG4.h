// ITU-T T.6 (Group 4 fax, MMR) coding of 1-bit rows, with the T.4 run-length
// code tables. A 1 bit is white, a 0 bit black; each row starts with a white
// run; the row above the first is all white. Rows are (width + 31) / 32 * 4
// bytes apart. Sizes are computed in 64 bits and bounded; rows with any number
// of changes are coded in full.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/WinTypes.h"
#include "util/HxFileBase.h"
#include "util/HxMemFile.h"
#include "util/HxProgress.h"

class HxFaxCodec {
public:
  HxFaxCodec() = default;
  void SetFile(CFile* file) { m_pFile = file; }

  // 1 all rows coded; 0 stopped by the progress object, no bits or a bad size;
  // -1 no memory. Flag bit 0 takes the rows from the last in memory to the first.
  int EncodeRows(const BYTE* bits, int width, int height, int flags, HxProgress* progress);
  int DecodeRows(BYTE* bits, int width, int height, HxProgress* progress);
  // Packed DIBs (40-byte header, palette, pixels); 0 unless 1 bit per pixel.
  int EncodeDib(const BYTE* dib, int flags, HxProgress* progress);
  int DecodeDib(BYTE* dib, HxProgress* progress);
  // Between images: skips an end-of-block code and the padding after it.
  void SkipEndOfBlock();

  uint64_t BytesWritten() const { return m_written; }
  static uint64_t Stride(int width) { return (static_cast<uint64_t>(width) + 31) / 32 * 4; }
  // Images larger than this many pixel bytes are refused.
  static constexpr uint64_t kMaxBytes = 1ull << 30;

private:
  struct Input;
  void PutBits(uint32_t code, int length);
  bool FlushOut(bool all);
  uint32_t Peek(int n);
  void Consume(int n);
  void EncodeRow(const BYTE* row);
  bool DecodeRow(BYTE* row);

  CFile* m_pFile = nullptr;
  uint32_t m_bits = 0;
  int m_nBits = 0;
  std::vector<BYTE> m_buffer;
  size_t m_pos = 0;
  size_t m_valid = 0;
  bool m_eof = false;
  uint64_t m_consumed = 0;  // bits taken by the decoder
  uint64_t m_written = 0;
  int m_width = 0;
  std::vector<int> m_ref, m_cur;  // changes of the reference and current lines
};

uint64_t HxG4EncodeDib(const BYTE* dib, CFile* file, int flags, int* result);
uint64_t HxG4WriteDib(const BYTE* dib, CFile* file, HxProgress* progress, int* result);
uint64_t HxG4EncodeBits(const BYTE* bits, int width, int height, HxMemFile* file, HxProgress* progress, int* result);
// A new packed DIB (free it with free()) read from the header, palette and
// coded rows of HxG4WriteDib; result -1 short header, -2 header size not 40,
// -3 no memory, too large, or more rows than the coded bytes left in the file
// can hold (a row takes at least one bit).
uint64_t HxG4ReadDib(CFile* file, BYTE** dib, HxProgress* progress, int* result);
uint64_t HxG4DecodeBits(CFile* file, BYTE* bits, int width, int height, HxProgress* progress, int* result);
