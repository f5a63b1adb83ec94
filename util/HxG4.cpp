/*
 * Codes 1-bit images as Group 4 fax data into a file and decodes them back. Rows pass one at a
 * time through the row coder of HxFaxRows.h, with m_ref carrying the changes of the row above. The
 * bit fields and m_buffer serve both directions: PutBits fills them for FlushOut to write, while
 * Peek refills them from the file for Consume to drain. The free functions wrap a codec around one
 * image, some adding the DIB header and palette, and return a byte count that is 0 unless the
 * result is 1.
 */
#include "util/HxG4.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "util/HxFaxRows.h"

namespace {

constexpr size_t kOutChunk = 1048560;
constexpr size_t kInChunk = 65536;

// Step is called only on rows whose masked number is 1: a mask of 15 would give rows 1, 17, 33 and
// so on, never row 0.
bool Stop(HxProgress* progress, unsigned mask, int row, int height) {
  return progress && (static_cast<unsigned>(row) & mask) == 1 && progress->Step(row, height) != 0;
}

}  // namespace

// At most 7 bits wait between calls, so a code of up to 25 bits fits the 32-bit store. With 101
// waiting, the 7-bit code 0000011 makes 1010000011: the byte 10100000 leaves and 11 waits.
void HxFaxCodec::PutBits(uint32_t code, int length) {
  m_bits = (m_bits << length) | (code & ((1u << length) - 1));
  m_nBits += length;
  while (m_nBits >= 8) {
    m_buffer.push_back(static_cast<BYTE>(m_bits >> (m_nBits - 8)));
    m_nBits -= 8;
  }
  m_bits &= (1u << m_nBits) - 1;
  // Flushing 16 bytes early keeps the buffer within its reserved room, as one call adds only a few
  // bytes.
  if (m_buffer.size() >= kOutChunk - 16) FlushOut(false);
}

bool HxFaxCodec::FlushOut(bool) {
  if (m_buffer.empty()) return true;
  m_pFile->Write(m_buffer.data(), static_cast<unsigned>(m_buffer.size()));
  // The count is not reset by EncodeRows, so it runs on over the images of one codec.
  m_written += m_buffer.size();
  m_buffer.clear();
  return true;
}

void HxFaxCodec::EncodeRow(const BYTE* row) {
  HxFaxEncodeRow2d([this](uint32_t code, int length) { PutBits(code, length); }, row, m_width, &m_ref, &m_cur);
}

int HxFaxCodec::EncodeRows(const BYTE* bits, int width, int height, int flags, HxProgress* progress) {
  if (!bits || !m_pFile || width <= 0 || height <= 0) return 0;
  uint64_t stride = Stride(width);
  // A stride is at most 2^28 bytes and a height below 2^31, so the 64-bit product cannot wrap
  // before this test.
  if (stride * static_cast<uint64_t>(height) > kMaxBytes) return 0;
  try {
    m_buffer.clear();
    m_buffer.reserve(kOutChunk);
    // The line above the first is all white: it has no change before its end, so the entries are
    // the width.
    m_ref.assign(3, width);
    // Room for a change at every pixel is taken now, so that a lack of memory shows before any row
    // is coded.
    m_cur.reserve(static_cast<size_t>(width) + 5);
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
    // With bit 0 set and 10 rows, the first row coded is row 9.
    int r = (flags & 1) ? height - 1 - i : i;
    EncodeRow(bits + stride * static_cast<uint64_t>(r));
  }
  // A stopped run comes here too, so the rows already coded are still closed and written.
  PutBits(0x001001, 24);  // end of facsimile block: two end-of-line codes
  // With 3 bits waiting, 5 zeros complete the byte and 2 are left unwritten; with none waiting, 7
  // zeros make no extra byte.
  PutBits(0, 7);          // pushes out the last partial byte
  FlushOut(true);
  return result;
}

// Shows the next n bits without taking them. Filling stops above 24 bits, so a further byte always
// fits and up to 25 bits can be asked for. Past the end, 101 peeked as 8 bits reads 10100000.
uint32_t HxFaxCodec::Peek(int n) {
  while (m_nBits <= 24) {
    if (m_pos >= m_valid && !m_eof) {
      m_buffer.resize(kInChunk);
      // Input is read ahead by the chunk, so the file position does not tell how far decoding has
      // come.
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
  // Counts the bits asked for, even those past the end of the input; DecodeRows compares it to see
  // whether a row took any.
  m_consumed += static_cast<uint64_t>(n);
  m_nBits = std::max(0, m_nBits - n);
  m_bits &= m_nBits ? (1u << m_nBits) - 1 : 0;
}

// The codec's bit input as the row decoder reads it.
struct HxFaxCodec::Input {
  // Being nested lets this reach the private Peek and Consume; it holds no bits itself, so each
  // call moves the codec's own state.
  HxFaxCodec* codec;
  uint32_t Peek(int n) { return codec->Peek(n); }
  void Consume(int n) { codec->Consume(n); }
};

bool HxFaxCodec::DecodeRow(BYTE* row) {
  Input in{this};
  return HxFaxDecodeRow2d(in, row, m_width, HxFaxDamage::Mend, &m_ref, &m_cur);
}

int HxFaxCodec::DecodeRows(BYTE* bits, int width, int height, HxProgress* progress) {
  if (!bits || width <= 0 || height <= 0) return 0;
  uint64_t stride = Stride(width);
  if (stride * static_cast<uint64_t>(height) > kMaxBytes) return 0;
  try {
    m_ref.assign(3, width);
    m_cur.reserve(static_cast<size_t>(width) + 5);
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
  // Zero bits are black, which is what rows never decoded keep.
  std::memset(bits, 0, stride * static_cast<uint64_t>(height));
  bool ended = false;
  for (int i = 0; i < height; ++i) {
    if (Stop(progress, mask, i, height)) return 0;
    // Missing or undecodable input ends the remaining rows at once: they stay
    // black. A row that fails before taking a bit leaves the input and the
    // reference as they were, so every row after it would fail the same way.
    if (ended) continue;
    // The count runs on between images, so only its change over this row matters.
    const uint64_t before = m_consumed;
    if (!DecodeRow(bits + stride * static_cast<uint64_t>(i)) && ((m_eof && m_nBits == 0) || m_consumed == before))
      ended = true;
  }
  // Short or damaged input still gives 1; the other results mean a stop, bad arguments or no
  // memory.
  return 1;
}

void HxFaxCodec::SkipEndOfBlock() {
  // The 12-bit end-of-line code 000000000001 twice over is 0x001001; other input is not taken
  // here.
  if (Peek(24) == 0x001001) Consume(24);
  Consume(m_nBits & 7);
  while (Peek(8) == 0 && !(m_eof && m_nBits == 0)) Consume(8);
  m_ref.assign(3, m_width);
}

namespace {
struct DibView {
  const BITMAPINFOHEADER* header;
  uint64_t paletteBytes;
  int width, height;
};
// Fills v only when it returns true. A colour count of 0 stands for the 2 colours of a 1-bit
// image, giving an 8-byte palette.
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
  // With a 2-colour palette the pixels start at byte 48.
  return EncodeRows(dib + 40 + v.paletteBytes, v.width, v.height, flags, progress);
}

// The header and palette must already be in place, as they give the size and the start of the
// pixels; only the pixels are written.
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
  // A stopped run returns 0 although coded bytes may already be in the file.
  return r == 1 ? codec.BytesWritten() : 0;
}

uint64_t HxG4WriteDib(const BYTE* dib, CFile* file, HxProgress* progress, int* result) {
  DibView v;
  // Checked before the first write, so a DIB that View refuses leaves the file as it was.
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
  // Cleared first, so the caller holds null after every failure.
  if (dib) *dib = nullptr;
  BITMAPINFOHEADER h{};
  if (!file || !dib || file->Read(&h, 40) < 40) return *result = -1, 0;
  if (h.biSize != 40) return *result = -2, 0;
  uint32_t colours = h.biClrUsed ? h.biClrUsed : 2;
  int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (h.biBitCount != 1 || h.biWidth <= 0 || height == 0 || colours > 256) return *result = 0, 0;
  uint64_t pixels = HxFaxCodec::Stride(h.biWidth) * static_cast<uint64_t>(height);
  if (pixels > HxFaxCodec::kMaxBytes) return *result = -3, 0;
  // Every coded row takes at least one bit: a height the rest of the file
  // cannot hold is refused before its pixels are made.
  const uint64_t length = file->GetLength(), at = file->GetPosition() + 4ull * colours;
  // With 100 bytes left after the palette, more than 800 rows are refused; a palette reaching past
  // the end counts as 0 bytes left.
  if (static_cast<uint64_t>(height) > 8 * (length > at ? length - at : 0)) return *result = -3, 0;
  uint64_t size = 40 + 4ull * colours + pixels;
  BYTE* block = static_cast<BYTE*>(std::calloc(size, 1));
  if (!block) return *result = -3, 0;
  // DecodeDib takes the dimensions from the block, so the header goes in before it runs.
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

// The caller's buffer must hold Stride(width) times height bytes. That size is what is returned,
// not the number of coded bytes read.
uint64_t HxG4DecodeBits(CFile* file, BYTE* bits, int width, int height, HxProgress* progress, int* result) {
  HxFaxCodec codec;
  codec.SetFile(file);
  int r = file ? codec.DecodeRows(bits, width, height, progress) : 0;
  if (result) *result = r;
  return r == 1 ? HxFaxCodec::Stride(width) * static_cast<uint64_t>(height) : 0;
}
