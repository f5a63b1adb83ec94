/*
 * Parses the marker segments of a JPEG held in memory and feeds its entropy-coded bits to a
 * decoder. One parser serves two passes that share pos: the header pass stops on the first scan
 * marker, and each scan pass continues from there through one scan header. Table segments are only
 * recorded as offsets while parsing; the Load methods read them afterwards, and the Huffman tables
 * must be loaded after the scan header has chosen each component's slots. Refusals travel either
 * as a return code with detail set or as a thrown JpegFailure, which ReadHeader turns into a code.
 */
#include "image/JpegReader.h"

#include <algorithm>
#include <cstring>

#include "platform/win/WinAsciiCase.h"

namespace {
bool SameNoCase(const uint8_t* p, const char* s, size_t n) {
  return WinAsciiEqualsNoCase(std::string_view(reinterpret_cast<const char*>(p), n), std::string_view(s, n));
}
}  // namespace

int JpegReader::ReadHeader() {
  info = JpegInfo{};
  info.frameType = -1;
  for (auto& c : comp) c = JpegComponent{};
  ncomp = 0;
  progressive = 0;
  densityX = densityY = densityUnit = 0;
  thumb = JpegThumbInfo{};
  thumbOffset = 0;
  restartInterval = 0;
  detail = 0;
  scansDone = 0;
  pos = 0;
  // Offset 0 stands for "not defined". No recorded table can have it, as a marker, a length and a
  // table byte come before its data.
  std::memset(m_quantOffset, 0, sizeof m_quantOffset);
  ClearHuffOffsets();
  m_seenApp0 = false;
  JpegScanHeader scan;
  try {
    return ParseMarkers(&scan, true);
  } catch (const JpegFailure& f) {
    detail = f.detail;
    return JPEG_EBADSTREAM;
  }
}

void JpegReader::ClearHuffOffsets() {
  std::memset(m_dcOffset, 0, sizeof m_dcOffset);
  std::memset(m_acOffset, 0, sizeof m_acOffset);
}

int JpegReader::ParseMarkers(JpegScanHeader* scan, bool headerMode) {
  // The scan pass keeps the Adobe value found by the header pass; a later Adobe segment can still
  // replace it.
  adobe = headerMode ? -1 : adobe;
  partialScan = 1;
  bool seenSoi = !headerMode;
  for (;;) {
    if (pos >= m_size) throw JpegFailure{JPEG_D_EOD};
    // Bytes outside segments are passed over, which also carries the scan pass across
    // entropy-coded data left unread.
    if (m_data[pos] != 0xFF) {
      ++pos;
      continue;
    }
    if (pos + 1 >= m_size) throw JpegFailure{JPEG_D_EOD};
    const int m = m_data[pos + 1];
    if (!seenSoi) {
      if (m != 0xD8) return JPEG_EBADSTREAM;
      seenSoi = true;
    }
    if (m == 0xFF) {
      ++pos;
      continue;
    }
    // These have no length field: a stuffed zero, TEM, the restart markers and a repeated SOI.
    if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD8)) {
      pos += 2;
      continue;
    }
    // EOI before any scan is a bad stream in the header pass, but the ordinary end in the scan
    // pass, so the codes differ.
    if (m == 0xD9) return headerMode ? JPEG_EBADSTREAM : JPEG_ENOTHUMB;
    // Every other marker has a segment, which must lie inside the data.
    if (pos + 4 > m_size) throw JpegFailure{JPEG_D_EOD};
    const size_t at = pos;
    const int len = Word(at + 2);
    if (len < 2) {
      detail = JPEG_D_EOD;
      return JPEG_EBADSTREAM;
    }
    if (at + 2 + static_cast<size_t>(len) > m_size) throw JpegFailure{JPEG_D_EOD};
    // pos moves past the segment before it is handled; the handlers work from at. With at 2 and
    // len 16 the next marker is looked for at 20.
    pos = at + 2 + static_cast<size_t>(len);
    int rc = 0;
    switch (m) {
      case 0xC0: case 0xC1: case 0xC2: case 0xC3: case 0xC9: case 0xCA: case 0xCB:
        // A frame header after the first scan would change the geometry under
        // the decoder: only the header pass reads it.
        if (headerMode) {
          if (len < 8) {
            detail = JPEG_D_COMPONENT;
            return JPEG_EBADSTREAM;
          }
          ReadFrame(m, at, len);
          // ReadFrame returns nothing, so detail is its only sign of a refusal.
          if (detail == JPEG_D_COMPONENT) return JPEG_EBADSTREAM;
        }
        break;
      case 0xDA:
        if (headerMode) {
          // Steps back onto the marker, so that the first scan pass reads this scan header again.
          pos = at;
          return 0;
        }
        return ReadScan(scan, at, len);
      case 0xE0:
        if (headerMode) rc = ReadApp0(at, len);
        break;
      case 0xEE:
        ReadAdobe(at, len);
        break;
      // Tables and the restart interval may change between scans, so both passes take them; a
      // later definition of a slot replaces the earlier one.
      case 0xC4:
        rc = RecordDht(at, len);
        break;
      case 0xDB:
        rc = RecordDqt(at, len);
        break;
      case 0xDD:
        if (len >= 4) restartInterval = Word(at + 4);
        break;
      default:
        break;
    }
    if (rc != 0) return rc;
  }
}

void JpegReader::ReadFrame(int marker, size_t at, int len) {
  info.frameType = marker & 15;
  info.precision = Byte(at + 4);
  info.height = Word(at + 5);
  info.width = Word(at + 7);
  info.components = Byte(at + 9);
  // Checked before the loops below, since comp and sampling have four entries. The fixed part
  // takes 8 bytes and each component 3, so three components need a length of at least 17.
  if (info.components > 4 || len < 8 + 3 * info.components) {
    detail = JPEG_D_COMPONENT;
    return;
  }
  info.bitCount = info.components == 1 ? 8 : 24;
  ncomp = info.components;
  for (int i = 0; i < 4; ++i) {
    info.sampling[i] = 0;
    comp[i] = JpegComponent{};
  }
  for (int i = 0; i < ncomp; ++i) {
    // One byte holds both factors: 0x21 gives h = 2 and v = 1.
    const int s = Byte(at + 11 + 3 * i);
    info.sampling[i] = s;
    comp[i].h = s >> 4;
    comp[i].v = s & 15;
    comp[i].tq = Byte(at + 12 + 3 * i);
    comp[i].id = Byte(at + 10 + 3 * i);
  }
  if (marker == 0xC2) progressive = 1;
}

int JpegReader::ReadScan(JpegScanHeader* scan, size_t at, int len) {
  int ns = Byte(at + 4);
  // The length covers 6 fixed bytes and 2 per component, so three components need 12. The stated
  // count is tested before it is limited to the four entries of scan->comp.
  if (ns < 1 || len < 6 + 2 * ns) {
    detail = JPEG_D_SCAN;
    return JPEG_EBADSTREAM;
  }
  ns = std::min(ns, 4);
  scan->count = ns;
  // Marks a sequential scan that codes only some components, such as one of three. Progressive
  // scans are not marked, as splitting components is normal there.
  partialScan = (!progressive && ns < ncomp) ? 1 : 0;
  for (int i = 0; i < ns; ++i) {
    const int sel = Byte(at + 5 + 2 * i);
    const int tables = Byte(at + 6 + 2 * i);
    int c = ncomp - 1;
    while (c > 0 && comp[c].id != sel) --c;
    // A component named twice would leave another without its blocks.
    for (int j = 0; j < i; ++j) {
      if (scan->comp[j] == c) {
        detail = JPEG_D_SCAN;
        return JPEG_EBADSTREAM;
      }
    }
    scan->comp[i] = c;
    // There are four slots of each kind; a larger number would point LoadHuffTables outside its
    // arrays.
    if ((tables >> 4) > 3 || (tables & 15) > 3) {
      detail = JPEG_D_COMPONENT;
      return JPEG_EBADSTREAM;
    }
    comp[c].td = tables >> 4;
    comp[c].ta = tables & 15;
  }
  // The last three bytes are found from the segment's end, so limiting ns does not shift them. A
  // final byte of 0x21 gives ah = 2 and al = 1.
  const size_t end = at + 2 + static_cast<size_t>(len);
  scan->ss = Byte(end - 3);
  scan->se = Byte(end - 2);
  scan->ah = Byte(end - 1) >> 4;
  scan->al = Byte(end - 1) & 15;
  return 0;
}

// The first APP0 must be JFIF or JFXX, else the stream is refused; after it, only JFXX segments
// have an effect.
int JpegReader::ReadApp0(size_t at, int len) {
  const uint8_t* p = m_data + at;
  const bool jfxx = len >= 8 && std::memcmp(p + 4, "JFXX", 5) == 0;
  if (!m_seenApp0) {
    m_seenApp0 = true;
    // A length of 16 is the least that reaches the thumbnail size in p[16] and p[17].
    if (len >= 16 && std::memcmp(p + 4, "JFIF", 4) == 0) {
      if (p[11] <= 2) {
        densityX = Word(at + 12);
        densityY = Word(at + 14);
        densityUnit = p[11];
      }
      const int w = p[16];
      const int h = p[17];
      // The pixels start 18 bytes after the marker and must end within the segment: 10 x 10 needs
      // 300 bytes, thus a length of at least 316.
      if (w * h * 3 < len && 18 + static_cast<size_t>(w * h * 3) <= static_cast<size_t>(len) + 2) {
        thumb.width = static_cast<uint8_t>(w);
        thumb.height = static_cast<uint8_t>(h);
        if (w && h) {
          thumb.present = 1;
          thumb.kind = 0x13;
          thumb.bits = 24;
          thumbOffset = at + 18;
        }
      }
      return 0;
    }
    if (!jfxx) return JPEG_EBADSTREAM;
  }
  if (jfxx) ReadJfxx(at, len);
  return 0;
}

void JpegReader::ReadJfxx(size_t at, int len) {
  if (len < 8) return;
  const uint8_t* p = m_data + at;
  thumbOffset = 0;
  const size_t end = at + 2 + static_cast<size_t>(len);
  auto fits = [&](size_t offset, size_t bytes) { return offset + bytes <= end; };
  switch (p[9]) {
    case 0x10:
      thumb.kind = 0x10;
      thumb.bits = 24;
      if (thumb.width && thumb.height) thumbOffset = at + 10;
      break;
    case 0x11:
    case 0x13: {
      if (len < 10) return;
      const bool palette = p[9] == 0x11;
      thumb.kind = p[9];
      thumb.bits = palette ? 8 : 24;
      thumb.width = p[10];
      thumb.height = p[11];
      const size_t pixels = static_cast<size_t>(thumb.width) * thumb.height * (palette ? 1 : 3);
      // In the palette form 768 bytes (256 colours of 3) come before the pixels, so thumbOffset
      // points behind the palette. For 80 x 60 that is at + 780, with 4800 bytes to follow.
      const size_t offset = at + 12 + (palette ? 768 : 0);
      // A thumbnail whose pixels would run past its segment is not offered.
      if (thumb.width && thumb.height && fits(offset, pixels)) {
        thumb.present = 1;
        thumbOffset = offset;
      } else {
        thumb.present = 0;
      }
      break;
    }
    default:
      break;
  }
}

void JpegReader::ReadAdobe(size_t at, int len) {
  if (len < 14) return;
  const uint8_t* p = m_data + at;
  if (!SameNoCase(p + 4, "adobe", 5)) return;
  // The version is put together low byte first, so the limits are byte-swapped too: the stored
  // bytes 00 64 (version 100) give 0x6400 = 25600, the lowest accepted.
  const int version = p[9] | (p[10] << 8);
  if (version >= 25600 && version <= 32768) adobe = p[15];
}

int JpegReader::RecordDht(size_t at, int len) {
  size_t p = at + 4;
  const size_t end = at + 2 + static_cast<size_t>(len);
  while (p < end) {
    if (p + 17 > end) {
      detail = JPEG_D_EOD;
      return JPEG_EBADSTREAM;
    }
    const int tc = m_data[p];
    int sum = 0;
    for (int i = 1; i <= 16; ++i) sum += m_data[p + i];
    const int n = tc & 15;
    // The limit of 256 also bounds the copy into vals that LoadHuffTables makes later without a
    // check of its own.
    if (n > 3 || (tc >> 4) > 1 || sum > 256 || p + 17 + static_cast<size_t>(sum) > end) {
      detail = JPEG_D_COMPONENT;
      return JPEG_EBADSTREAM;
    }
    if (tc > 15) {
      m_acOffset[n] = p + 1;
      m_acCount[n] = sum;
    } else {
      m_dcOffset[n] = p + 1;
      m_dcCount[n] = sum;
    }
    // One segment may hold several tables: a class and slot byte, 16 counts and the values, so 12
    // values take 29 bytes.
    p += 17 + static_cast<size_t>(sum);
  }
  return 0;
}

int JpegReader::RecordDqt(size_t at, int len) {
  size_t p = at + 4;
  const size_t end = at + 2 + static_cast<size_t>(len);
  while (p < end) {
    const int pq = m_data[p] >> 4;
    const int tq = m_data[p] & 15;
    // 65 bytes for 8-bit entries, 129 for 16-bit ones, the leading precision and slot byte
    // included.
    const size_t bytes = 1 + static_cast<size_t>(pq + 1) * 64;
    if (tq > 3 || pq > 1 || p + bytes > end) {
      detail = JPEG_D_COMPONENT;
      return JPEG_EBADSTREAM;
    }
    m_quantOffset[tq] = p + 1;
    m_quantPrec[tq] = pq;
    p += bytes;
  }
  return 0;
}

void JpegReader::LoadQuantTables() {
  for (int s = 0; s < 4; ++s) {
    if (m_quantOffset[s] == 0) break;
    const size_t o = m_quantOffset[s];
    for (int i = 0; i < 64; ++i) {
      int v = m_quantPrec[s] ? Word(o + 2 * static_cast<size_t>(i)) : Byte(o + static_cast<size_t>(i));
      // Keeps zero out of the loaded tables.
      if (v == 0) v = 1;
      quant[s][kJpegZigzag[i]] = static_cast<uint16_t>(v);
    }
    quantLoaded[s] = true;
  }
}

void JpegReader::LoadHuffTables() {
  // Drops bits left from the previous scan, so that the first code is read at pos.
  ResetBits();
  auto load = [&](JpegHuffTable& t, size_t offset, int count) {
    // A slot without a recorded definition keeps the table it already has.
    if (offset == 0) return;
    std::memset(t.bits, 0, sizeof t.bits);
    std::memcpy(t.bits + 1, m_data + offset, 16);
    std::memcpy(t.vals, m_data + offset + 16, static_cast<size_t>(count));
    t.defined = JpegBuildHuffTable(&t);
    if (!t.defined) throw JpegFailure{JPEG_D_COMPONENT};
  };
  for (int s = 0; s < 4; ++s) load(dcTable[s], m_dcOffset[s], m_dcCount[s]);
  for (int s = 0; s < 4; ++s) load(acTable[s], m_acOffset[s], m_acCount[s]);
  for (int c = 0; c < ncomp; ++c) {
    comp[c].dc = &dcTable[comp[c].td];
    comp[c].ac = &acTable[comp[c].ta];
  }
}

// Byte by byte, for data with 0xFF bytes near and the end of the data.
void JpegReader::Fill() {
  // Whole bytes are added until 57 to 64 bits are held; one more would push unread bits out of the
  // accumulator.
  while (m_bits <= 56) {
    if (!m_atEnd && pos < m_size) {
      const int b = m_data[pos];
      if (b == 0xFF) {
        const int next = pos + 1 < m_size ? m_data[pos + 1] : -1;
        // FF 00 stands for a data byte 0xFF: both bytes are consumed and one is stored. At a
        // marker pos stays put, so each later round pads again.
        if (next == 0) {
          pos += 2;
        } else {
          // A marker (or the data's end): from here on only zeros.
          m_atEnd = next < 0;
          if (next < 0) ++pos;
          goto pad;
        }
      } else {
        ++pos;
      }
      m_acc = (m_acc << 8) | static_cast<uint64_t>(b);
      m_bits += 8;
      continue;
    }
    if (pos >= m_size) m_atEnd = true;
  pad:
    m_acc <<= 8;
    m_bits += 8;
    // Padding always lies below the real bits, so m_bits < m_padBits means that some of it was
    // taken. With 5 real and 56 padding bits, taking 6 leaves 55, and CheckPad throws if the data
    // has ended; at a marker the zeros may be used.
    m_padBits += 8;
  }
}

// Takes over when the 8-bit lookup finds no code. It widens the code bit by bit until it is no
// larger than the greatest code of that length; the Need(16) in DecodeSymbol has already buffered
// enough bits for the longest.
int JpegReader::DecodeLongSymbol(const JpegHuffTable& t) {
  int l = 9;
  int code = static_cast<int>((m_acc >> (m_bits - 9)) & 0x1FF);
  while (code > t.maxcode[l]) {
    if (++l > 16) throw JpegFailure{JPEG_D_HUFFCODE};
    code = static_cast<int>((m_acc >> (m_bits - l)) & ((1u << l) - 1));
  }
  m_bits -= l;
  CheckPad();
  return t.vals[(code + t.valoff[l]) & 0xFF];
}

void JpegReader::Resync() {
  ResetBits();
  for (;;) {
    while (pos < m_size && m_data[pos] != 0xFF) ++pos;
    while (pos < m_size && m_data[pos] == 0xFF) ++pos;
    if (pos >= m_size) throw JpegFailure{JPEG_D_EOD};
    // FF 00 is coded data, so the search goes on; otherwise pos is left just behind the marker. In
    // 12 FF 00 34 FF D1 it ends after D1.
    if (m_data[pos++] != 0) return;
  }
}
