/*
 * Walks a TIFF file from its header along the chain of directories and turns each directory's
 * entries into image values and working state. TiffSeekPageIn drives the walk: the header check
 * sets the byte order and leaves the file at the first directory, each directory is read from the
 * current position, and its next offset leads on. Reads and byte swaps depend on the file size and
 * byte order already held in the state. Strip tables and colour maps are only located during the
 * walk; separate calls load them afterwards from the same state, which describes the last
 * directory read.
 */
#include "image/TiffDirectory.h"

#include "util/HxCodePage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>

namespace {

// Types the reader tells apart. ValueSize counts a type other than LONG and DOUBLE as two bytes
// per value.
constexpr int kTypeAscii = 2;
constexpr int kTypeShort = 3;
constexpr int kTypeLong = 4;
constexpr int kTypeUndefined = 7;
constexpr int kTypeDouble = 12;

// Bytes of one value as the codec reads them.
int ValueSize(int type) {
  if (type == kTypeLong) return 4;
  if (type == kTypeDouble) return 8;
  return 2;
}

// One 12-byte directory entry. tag, type and count are already in host order, but value keeps the
// four raw file bytes, because type and count decide whether they are a LONG, two SHORTs or an
// offset.
struct Entry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  int64_t pos;  // of the entry in the file
  uint8_t value[4];
};

// Where the entry's values lie: inline when they fit the value field.
int64_t ValuePos(TiffState* s, const Entry& e) {
  const int inlineSize = e.type == kTypeLong ? 4 : e.type == kTypeDouble ? 8 : 2;
  // The value field starts 8 bytes into the entry. Two SHORTs take 4 bytes and are read from
  // there; three take 6, so the field holds their offset instead. The product is 64-bit so that a
  // huge count cannot wrap round to a small size.
  if (uint64_t(inlineSize) * e.count <= 4) return e.pos + 8;
  uint32_t off;
  std::memcpy(&off, e.value, 4);
  return TiffSwap32(s, off);
}

// A SHORT or LONG single value; false for other types.
bool Scalar(TiffState* s, const Entry& e, uint32_t* out) {
  if (e.type == kTypeShort) {
    uint16_t v;
    // A SHORT sits in the first two bytes of the field in either byte order, so only those are
    // copied: 00 03 00 00 in a big-endian file gives 3.
    std::memcpy(&v, e.value, 2);
    *out = TiffSwap16(s, v);
    return true;
  }
  if (e.type == kTypeLong) {
    uint32_t v;
    std::memcpy(&v, e.value, 4);
    *out = TiffSwap32(s, v);
    return true;
  }
  return false;
}

// Reads the value field as a 32-bit number whatever the entry's type, for callers that know it
// holds an offset.
uint32_t RawLong(TiffState* s, const Entry& e) {
  uint32_t v;
  std::memcpy(&v, e.value, 4);
  return TiffSwap32(s, v);
}

// Text of an ASCII entry, at most limit bytes, up to its first zero.
bool Ascii(TiffState* s, const Entry& e, uint32_t limit, std::string* out) {
  if (e.type != kTypeAscii) return false;
  const uint32_t n = std::min(e.count, limit);
  int64_t pos = e.pos + 8;
  // The count in the file, not the shortened n, tells where the text lies. ASCII takes one byte
  // per character, so the test is made here and not by ValuePos, which would count two.
  if (e.count > 4) pos = RawLong(s, e);
  std::string text(n, '\0');
  if (n > 0 && !TiffReadAt(s, pos, text.data(), n)) return false;
  // Text without a zero byte keeps all n characters, since the string's own terminator stops
  // strlen.
  text.resize(std::strlen(text.c_str()));
  *out = text;
  return true;
}

std::u16string FromCodePage(const std::string& text) {
  if (text.empty()) return {};
  std::u16string wide(text.size() + 1, u'\0');
  const int n = HxMultiByteToWide(HxGetSystemCodePage(), text.data(), text.size(), wide.data(), wide.size());
  // The converter's result sets the final length; zero or a negative result gives an empty string.
  wide.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return wide;
}

// Puts the per-directory values back to their defaults, so that a tag missing from one page does
// not inherit the value of the page before. The file, its size and bigEndian stay, as they hold
// for the whole walk.
void ResetDirectory(TiffState* s, TiffImageInfo* info) {
  const int32_t order = info->byteOrder;
  *info = TiffImageInfo{};
  info->byteOrder = order;
  s->pixelBits = 1;
  s->stripPos = s->stripType = s->stripCount = 0;
  s->countsPos = s->countsType = 0;
  s->hasCounts = false;
  s->stripOffsets.clear();
  s->stripCounts.clear();
  s->rowsPerStrip = 0;
  s->tiled = false;
  s->tileWidth = s->tileLength = 0;
  s->tileOffsets.clear();
  s->tileCounts.clear();
  s->colorMapPos = s->colorMapCount = 0;
  s->xResolution = s->yResolution = 72;
  s->resolutionUnit = 2;
  s->predictor = s->fillOrder = 1;
  s->t4Options = s->t6Options = 0;
  s->photometricPresent = false;
  s->pageNumberPos = 0;
  s->pageNumber = 0;
  s->hasPageNumber = false;
  s->jpegOffset = s->jpegTablesOffset = s->jpegTablesCount = 0;
  s->pageName.clear();
  s->software.clear();
  s->geo = GeoRefInfo{};
  s->geoKeys.clear();
  s->geoDoubles.clear();
}

// The RATIONAL at the entry: numerator / denominator, or the numerator alone.
uint32_t Rational(TiffState* s, const Entry& e) {
  uint32_t v[2] = {0, 0};
  // Eight bytes never fit the value field, so it is always taken as an offset. An unreadable pair
  // gives 0, and the division truncates: 3001/10 becomes 300.
  if (!TiffReadAt(s, RawLong(s, e), v, 8)) return 0;
  const uint32_t num = TiffSwap32(s, v[0]), den = TiffSwap32(s, v[1]);
  return den > 0 ? num / den : num;
}

// The GeoTIFF tags and GDAL's nodata tag of the directory; others are passed over.
int HandleGeoEntry(TiffState* s, const Entry& e) {
  // Each path returns 0: a geo tag of the wrong type or with unreadable values leaves its fields
  // as they were and does not fail the directory.
  switch (e.tag) {
    case 33550: {
      std::vector<double> v;
      if (e.type == kTypeDouble && e.count >= 2 && TiffReadDoubles(s, ValuePos(s, e), 2, &v)) {
        s->geo.pixelScale = _FPOINT(v[0], v[1], 1.0);
        s->geo.hasPixelScale = 1;
      }
      return 0;
    }
    case 33922: {
      std::vector<double> v;
      if (e.type == kTypeDouble && e.count >= 6 && TiffReadDoubles(s, ValuePos(s, e), 6, &v)) {
        // The six doubles are raster I, J, K followed by model X, Y, Z. Both heights are dropped,
        // which is why the model point starts at index 3.
        s->geo.rasterPoint = _FPOINT(v[0], v[1], 0.0);
        s->geo.modelPoint = _FPOINT(v[3], v[4], 0.0);
        s->geo.hasTiePoint = 1;
      }
      return 0;
    }
    case 33920:
    case 34264: {
      std::vector<double> v;
      // At most 16 values, a 4 by 4 matrix, are copied; a shorter tag fills only the leading
      // elements.
      const uint32_t n = std::min<uint32_t>(e.count, 16);
      if (e.type == kTypeDouble && n > 0 && TiffReadDoubles(s, ValuePos(s, e), n, &v)) {
        std::copy(v.begin(), v.end(), s->geo.transform);
        s->geo.hasTransform = 1;
      }
      return 0;
    }
    case 34735: {
      std::vector<uint32_t> keys;
      if (e.type == kTypeShort && TiffReadValues(s, ValuePos(s, e), e.type, e.count, &keys)) s->geoKeys = keys;
      return 0;
    }
    case 34736: {
      std::vector<double> v;
      // Only the first 256 doubles are kept. A key that points past them finds no value in
      // ApplyGeoKeys, which checks the index.
      const uint32_t n = std::min<uint32_t>(e.count, 256);
      if (e.type == kTypeDouble && TiffReadDoubles(s, ValuePos(s, e), n, &v)) s->geoDoubles = v;
      return 0;
    }
    case 34737: {
      std::string text;
      if (Ascii(s, e, 2047, &text)) s->geo.paramText = FromCodePage(text);
      return 0;
    }
    case 42113: {
      std::string text;
      if (Ascii(s, e, 64, &text)) s->geo.noData = GeoTiffNoDataText(text);
      return 0;
    }
    default: return 0;
  }
}

// Stores one entry in info or in the state. A non-zero result makes TiffReadDirectory give up the
// whole directory, so it is kept for tags such as the image size, while text, resolution and page
// number entries that cannot be read are tolerated.
int HandleEntry(TiffState* s, TiffImageInfo* info, const Entry& e) {
  uint32_t v = 0;
  auto scalar = [&](int32_t* field) {
    // Values above the signed range are cut to its maximum, so 0xFFFFFFFF is stored as 2147483647
    // and not as -1.
    if (!Scalar(s, e, &v)) return kTiffEFormat;
    *field = static_cast<int32_t>(std::min<uint32_t>(v, 0x7fffffff));
    return 0;
  };
  auto state = [&](uint32_t* field) {
    if (!Scalar(s, e, &v)) return kTiffEFormat;
    *field = v;
    return 0;
  };
  switch (e.tag) {
    case 256: return scalar(&info->width);
    case 257: {
      const int rc = scalar(&info->height);
      info->height = std::min<int32_t>(info->height, kRasterMaxCoord);
      return rc;
    }
    case 259: return scalar(&info->compression);
    // The presence flag lets TiffReadDirectory tell a photometric value given in the file from the
    // default.
    case 262: s->photometricPresent = true; return scalar(&info->photometric);
    case 277: return scalar(&info->samples);
    case 284: return scalar(&info->planar);
    case 338: return scalar(&info->extraSamples);
    case 339: return scalar(&info->sampleFormat);
    case 258: {
      // Between one and four values are accepted. Values 8, 8, 8 give bitsPerSample 8 and
      // pixelBits 24; four values of 8 give 32; a single 8 leaves both at 8. The count is tested
      // before bits[2] is touched, because shorter lists have no third value.
      if (e.count == 0 || e.count > 4) return kTiffEFormat;
      std::vector<uint32_t> bits;
      if (!TiffReadValues(s, ValuePos(s, e), e.type, e.count, &bits)) return kTiffEFormat;
      info->bitsPerSample = static_cast<int32_t>(std::min<uint32_t>(bits[0], 64));
      s->pixelBits = info->bitsPerSample;
      if (e.count == 3 && bits[2] == 8) s->pixelBits = 24;
      if (e.count == 4 && bits[2] == 8) s->pixelBits = 32;
      return 0;
    }
    case 266: return state(&s->fillOrder);
    case 278: return state(&s->rowsPerStrip);
    case 292: return state(&s->t4Options);
    case 293: return state(&s->t6Options);
    case 296: return state(&s->resolutionUnit);
    case 317: return state(&s->predictor);
    case 273:
      // Only the place, type and count of the offsets are noted, so walking over pages does not
      // load their strip tables; TiffLoadStripTable does that for the page wanted. A tile size
      // entry that comes later in the directory sets tiled again.
      s->stripPos = static_cast<uint32_t>(ValuePos(s, e));
      s->stripType = e.type;
      s->stripCount = e.count;
      s->tiled = false;
      return 0;
    case 279:
      s->countsPos = static_cast<uint32_t>(ValuePos(s, e));
      s->countsType = e.type;
      s->hasCounts = true;
      return 0;
    case 282: s->xResolution = Rational(s, e); return 0;
    case 283: s->yResolution = Rational(s, e); return 0;
    case 285: {
      std::string text;
      if (Ascii(s, e, 1023, &text)) s->pageName = FromCodePage(text);
      s->geo.pageText = s->pageName;
      return 0;
    }
    case 297: {
      std::vector<uint32_t> values;
      s->pageNumberPos = e.pos;
      // Of the page number and the total that may follow it, only the first is stored.
      // hasPageNumber is set below even when the values cannot be read.
      if (e.count > 0 && TiffReadValues(s, ValuePos(s, e), e.type, std::min<uint32_t>(e.count, 2), &values))
        s->pageNumber = values[0];
      s->hasPageNumber = true;
      return 0;
    }
    case 305: {
      std::string text;
      if (Ascii(s, e, 99, &text)) {
        s->software = text;
        const size_t open = text.find('(');
        // A number straight after the first parenthesis is taken as the scale: a text like "Name
        // (25000)" gives 25000, and one without digits there gives 0.
        if (open != std::string::npos) s->geo.scaleDenominator = std::atoi(text.c_str() + open + 1);
      }
      return 0;
    }
    case 320:
      s->colorMapPos = static_cast<uint32_t>(ValuePos(s, e));
      s->colorMapCount = e.count;
      return 0;
    case 322:
    case 323: {
      if (!Scalar(s, e, &v)) return kTiffEFormat;
      s->tiled = true;
      (e.tag == 322 ? s->tileWidth : s->tileLength) = v;
      return 0;
    }
    case 324:
    case 325: {
      std::vector<uint32_t>* dst = e.tag == 324 ? &s->tileOffsets : &s->tileCounts;
      // Unlike strip tables, tile tables are loaded at once. One that cannot be read ends up empty
      // and the directory still succeeds.
      if (!TiffReadValues(s, ValuePos(s, e), e.type, e.count, dst)) dst->clear();
      return 0;
    }
    case 347:
      if (e.type != kTypeUndefined) return kTiffEFormat;
      // UNDEFINED data is one byte per value, so up to four bytes lie inline. ValuePos would count
      // two bytes each and take four inline bytes for an offset.
      s->jpegTablesOffset = e.count > 4 ? RawLong(s, e) : static_cast<uint32_t>(e.pos + 8);
      s->jpegTablesCount = e.count;
      return 0;
    case 513: {
      if (!Scalar(s, e, &v)) return kTiffEFormat;
      s->jpegOffset = v;
      return 0;
    }
    case 514: return state(&s->jpegTablesCount);
    default: return HandleGeoEntry(s, e);
  }
}

// The GeoKey directory's entries as far as the tag's count covers them, the
// doubles they point at, and the natural origin from the first two doubles
// when its keys are missing.
void ApplyGeoKeys(TiffState* s) {
  GeoRefInfo& g = s->geo;
  bool haveLon = false, haveLat = false;
  // The first four SHORTs are the key directory's header, then each key takes four: id, location,
  // count and value. With 12 SHORTs the loop visits 4 and 8; an incomplete group at the end is
  // ignored.
  for (size_t i = 4; i + 3 < s->geoKeys.size(); i += 4) {
    const uint32_t key = s->geoKeys[i], location = s->geoKeys[i + 1], value = s->geoKeys[i + 3];
    const int v = static_cast<int>(value);
    // For keys stored in the doubles tag, value is an index into geoDoubles. The result is false,
    // and the field untouched, when the key points elsewhere or past the end.
    auto dbl = [&](double* field) {
      if (location == 34736 && value < s->geoDoubles.size()) {
        *field = s->geoDoubles[value];
        return true;
      }
      return false;
    };
    switch (key) {
      case 1024: g.modelType = v; break;
      case 1025: g.rasterType = v; break;
      case 2048: g.geographicType = v; break;
      case 2050: g.geodeticDatum = v; break;
      case 2052: g.geogLinearUnits = v; break;
      case 2054: g.geogAngularUnits = v; break;
      case 2056: g.ellipsoid = v; break;
      case 3072: g.projectedCsType = v; break;
      case 3074: g.projection = v; break;
      case 3075: g.coordTransform = v; break;
      case 3076: g.linearUnits = v; break;
      case 2053: dbl(&g.geogLinearUnitSize); break;
      case 2055: dbl(&g.geogAngularUnitSize); break;
      case 2057: dbl(&g.semiMajor); break;
      case 2058: dbl(&g.semiMinor); break;
      case 3080: haveLon = dbl(&g.natOriginLon); break;
      case 3081: haveLat = dbl(&g.natOriginLat); break;
      case 3082: dbl(&g.falseEasting); break;
      case 3083: dbl(&g.falseNorthing); break;
      case 3092: dbl(&g.scaleAtNatOrigin); break;
      default: break;
    }
  }
  if (!haveLon && !s->geoDoubles.empty()) g.natOriginLon = s->geoDoubles[0];
  if (!haveLat && s->geoDoubles.size() > 1) g.natOriginLat = s->geoDoubles[1];
}

}  // namespace

uint16_t TiffSwap16(TiffState* state, uint16_t v) {
  // The operands are promoted to int, so the cast has to drop the upper bits: 0x0102 becomes
  // 0x10201 and then 0x0201.
  return state->bigEndian ? static_cast<uint16_t>((v >> 8) | (v << 8)) : v;
}

uint32_t TiffSwap32(TiffState* state, uint32_t v) {
  return state->bigEndian ? __builtin_bswap32(v) : v;
}

bool TiffReadAt(TiffState* state, int64_t pos, void* buffer, uint32_t n) {
  // Testing pos against the size first keeps the subtraction from going negative, and subtracting
  // instead of adding n to pos cannot overflow.
  if (pos < 0 || pos > state->fileSize || int64_t(n) > state->fileSize - pos) return false;
  if (state->file->Seek(pos, RASTER_SEEK_SET) != pos) return false;
  return state->file->ReadAll(buffer, n);
}

bool TiffReadValues(TiffState* state, int64_t pos, int type, uint32_t count, std::vector<uint32_t>* out) {
  const int size = ValueSize(type);
  const uint64_t bytes = uint64_t(count) * size;
  // Checked before the allocation, so a count of 0xFFFFFFFF in a small file is refused without
  // asking for gigabytes. The max with 0 covers a pos beyond the end, where the negative
  // difference would turn into a huge unsigned number.
  if (pos < 0 || bytes > uint64_t(std::max<int64_t>(0, state->fileSize - pos))) return false;
  std::vector<uint8_t> raw(static_cast<size_t>(bytes));
  if (bytes > 0 && !TiffReadAt(state, pos, raw.data(), static_cast<uint32_t>(bytes))) return false;
  // out is first changed here, after the read has succeeded, so a failed call leaves the caller's
  // vector alone.
  out->resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (size == 4) {
      uint32_t v;
      std::memcpy(&v, &raw[size_t(i) * 4], 4);
      (*out)[i] = TiffSwap32(state, v);
    } else if (size == 2) {
      uint16_t v;
      std::memcpy(&v, &raw[size_t(i) * 2], 2);
      (*out)[i] = TiffSwap16(state, v);
    } else {
      uint32_t v;
      std::memcpy(&v, &raw[size_t(i) * 8], 4);
      (*out)[i] = TiffSwap32(state, v);
    }
  }
  return true;
}

bool TiffReadDoubles(TiffState* state, int64_t pos, uint32_t count, std::vector<double>* out) {
  const uint64_t bytes = uint64_t(count) * 8;
  if (pos < 0 || bytes > uint64_t(std::max<int64_t>(0, state->fileSize - pos))) return false;
  std::vector<uint8_t> raw(static_cast<size_t>(bytes));
  if (bytes > 0 && !TiffReadAt(state, pos, raw.data(), static_cast<uint32_t>(bytes))) return false;
  out->resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t v;
    std::memcpy(&v, &raw[size_t(i) * 8], 8);
    // The bytes are swapped as an integer, so the double only ever receives its bits in host
    // order.
    if (state->bigEndian) v = __builtin_bswap64(v);
    std::memcpy(&(*out)[i], &v, 8);
  }
  return true;
}

int TiffReadHeader(TiffState* state, uint32_t* firstIfd) {
  uint8_t h[8];
  if (!TiffReadAt(state, 0, h, 8)) return kTiffEFormat;
  if (h[0] == 'I' && h[1] == 'I') {
    state->bigEndian = false;
  } else if (h[0] == 'M' && h[1] == 'M') {
    state->bigEndian = true;
  } else {
    return kTiffEFormat;
  }
  uint16_t version;
  uint32_t first;
  std::memcpy(&version, h + 2, 2);
  std::memcpy(&first, h + 4, 4);
  // bigEndian must be set before this test, since the version is itself stored in the file's
  // order: 2A 00 after II and 00 2A after MM both give 42.
  if (TiffSwap16(state, version) != 42) return kTiffEFormat;
  first = TiffSwap32(state, first);
  // The first directory cannot start inside the 8-byte header, and its 2-byte entry count must lie
  // within the file.
  if (int64_t(first) + 2 > state->fileSize || first < 8) return kTiffEFormat;
  if (state->file->Seek(first, RASTER_SEEK_SET) != int64_t(first)) return kTiffEFormat;
  *firstIfd = first;
  return 0;
}

int TiffReadDirectory(TiffState* state, TiffImageInfo* info) {
  ResetDirectory(state, info);
  info->byteOrder = state->bigEndian ? 0x4D4D : 0x4949;
  // The caller must have positioned the file at the directory's entry count, as TiffReadHeader and
  // the seek in TiffSeekPageIn do.
  const int64_t at = state->file->Tell();
  uint16_t n16;
  if (at < 0 || !TiffReadAt(state, at, &n16, 2)) return kTiffEFormat;
  const uint32_t entries = TiffSwap16(state, n16);
  // Twelve bytes per entry plus the 4-byte offset of the next directory: 3 entries make 40 bytes.
  // The 16-bit entry count keeps the block below 800 KB.
  const uint64_t blockSize = uint64_t(entries) * 12 + 4;
  if (int64_t(blockSize) > state->fileSize - (at + 2)) return kTiffEFormat;
  std::vector<uint8_t> block;
  try {
    block.resize(static_cast<size_t>(blockSize));
  } catch (const std::bad_alloc&) {
    return RASTER_ENOMEM;
  }
  // Continues right behind the entry count just read. The whole block is fetched before any entry
  // is handled, because HandleEntry moves the file position when it reads values stored elsewhere.
  if (!state->file->ReadAll(block.data(), static_cast<uint32_t>(blockSize))) return kTiffEFormat;
  state->nextFieldPos = at + 2 + int64_t(entries) * 12;
  uint32_t next;
  std::memcpy(&next, &block[size_t(entries) * 12], 4);
  state->nextIfd = TiffSwap32(state, next);
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t* p = &block[size_t(i) * 12];
    Entry e;
    uint16_t tag, type;
    uint32_t count;
    std::memcpy(&tag, p, 2);
    std::memcpy(&type, p + 2, 2);
    std::memcpy(&count, p + 4, 4);
    e.tag = TiffSwap16(state, tag);
    e.type = TiffSwap16(state, type);
    e.count = TiffSwap32(state, count);
    e.pos = at + 2 + int64_t(i) * 12;
    std::memcpy(e.value, p + 8, 4);
    const int rc = HandleEntry(state, info, e);
    if (rc != 0) return rc;
  }
  // Runs after the loop because the keys refer to doubles that come from a separate entry.
  ApplyGeoKeys(state);
  // Fax-coded images without a photometric tag are taken as white-is-zero, in place of the default
  // of 1 set by the reset.
  if ((info->compression == 2 || info->compression == 3 || info->compression == 4) && !state->photometricPresent)
    info->photometric = 0;
  // The first match wins: 4-bit samples give 4 whatever their number, one 32-bit sample gives 32,
  // three 8-bit samples give 24.
  if (info->bitsPerSample == 4) {
    info->pixelSize = 4;
  } else if (info->samples == 1 && info->bitsPerSample > 23) {
    info->pixelSize = info->bitsPerSample;
  } else if (info->bitsPerSample == 1) {
    info->pixelSize = 1;
  } else if (info->samples == 3 && info->bitsPerSample == 8) {
    info->pixelSize = 24;
  } else {
    info->pixelSize = 8;
  }
  return 0;
}

// page 0 never equals count, which is at least 1 after a directory is read, so it walks the whole
// chain and ends with kTiffENoPage; TiffCountPagesIn builds on this. Asking for page 3 of a
// two-page file ends the same way with count at 2.
int TiffSeekPageIn(TiffState* state, TiffImageInfo* info, int page, int* pagesSeen) {
  uint32_t ifd = 0;
  int rc = TiffReadHeader(state, &ifd);
  if (rc != 0) return rc;
  std::set<uint32_t> seen;
  int count = 0;
  for (;;) {
    // Offsets already visited are remembered, as a chain that points back to itself would
    // otherwise never end.
    if (!seen.insert(ifd).second) {
      rc = kTiffEFormat;
      break;
    }
    rc = TiffReadDirectory(state, info);
    if (rc != 0) break;
    ++count;
    if (state->nextIfd == 0 || page == -1 || count == page) break;
    ifd = state->nextIfd;
    if (int64_t(ifd) + 2 > state->fileSize || state->file->Seek(ifd, RASTER_SEEK_SET) != int64_t(ifd)) {
      rc = kTiffEFormat;
      break;
    }
  }
  if (pagesSeen) *pagesSeen = count;
  if (rc == 0 && page != -1 && page != count) rc = kTiffENoPage;
  return rc;
}

int TiffSeekPage(const char16_t* path, TiffImageInfo* info, int page) {
  return RasterDecodeFromFile(path, [&](RasterFile& file) {
    TiffState state;
    state.file = &file;
    state.fileSize = file.Size();
    return TiffSeekPageIn(&state, info, page);
  });
}

int TiffCountPagesIn(RasterStream* file, int* count) {
  TiffState state;
  state.file = file;
  state.fileSize = file->Seek(0, RASTER_SEEK_END);
  TiffImageInfo info;
  int seen = 0;
  // Reaching the end without finding page 0 is the success case here, so that code becomes 0.
  // After another error, count still tells how many directories were read.
  const int rc = TiffSeekPageIn(&state, &info, 0, &seen);
  *count = seen;
  return rc == kTiffENoPage ? 0 : rc;
}

int GetTiffPageCount(const char16_t* path, int* count) {
  *count = 0;
  return RasterDecodeFromFile(path, [&](RasterFile& file) { return TiffCountPagesIn(&file, count); });
}

int ReadTiffColorMapIn(TiffState* state, const TiffImageInfo& info, RGBQUAD* palette, int capacity) {
  const uint32_t n = state->colorMapCount;
  // Only single-sample palette images qualify, and 768 words are 256 colours of three components
  // each.
  if (info.photometric != 3 || info.samples != 1 || n == 0 || n > 768) return 0;
  std::vector<uint16_t> words(n);
  if (!TiffReadAt(state, state->colorMapPos, words.data(), n * 2)) return 0;
  const int colours = std::min<int>(static_cast<int>(n / 3), capacity);
  for (int i = 0; i < colours; ++i) {
    // The map holds all reds, then all greens, then all blues: with 768 words, colour 5 uses words
    // 5, 261 and 517. The high byte of each 16-bit word is kept, so 0xFF00 gives 255.
    auto high = [&](uint32_t k) { return static_cast<BYTE>(TiffSwap16(state, words[k]) >> 8); };
    palette[i].rgbRed = high(i);
    palette[i].rgbGreen = high(n / 3 + i);
    palette[i].rgbBlue = high(2 * (n / 3) + i);
    palette[i].rgbReserved = 0;
  }
  return colours;
}

int ReadTiffColorMapFirst(const char16_t* path, RGBQUAD* palette) { return ReadTiffColorMap(path, palette, -1); }

int ReadTiffColorMap(const char16_t* path, RGBQUAD* palette, int page, int capacity) {
  int colours = 0;
  const int rc = RasterDecodeFromFile(path, [&](RasterFile& file) {
    TiffState state;
    state.file = &file;
    state.fileSize = file.Size();
    TiffImageInfo info;
    const int walk = TiffSeekPageIn(&state, &info, page);
    // A failed walk leaves colours at 0, so the caller sees an unreadable page as one without a
    // palette; only a file that cannot be opened is reported as an error.
    if (walk == 0) colours = ReadTiffColorMapIn(&state, info, palette, capacity);
    return 0;
  });
  return rc == RASTER_EOPEN ? rc : colours;
}

int TiffLoadStripTable(TiffState* state) {
  const uint32_t count = state->stripCount;
  // Refuses a table larger than the file before memory is taken for it.
  if (uint64_t(count) * ValueSize(state->stripType) > uint64_t(state->fileSize)) return kTiffEFormat;
  try {
    if (!TiffReadValues(state, state->stripPos, state->stripType, count, &state->stripOffsets))
      return kTiffEFormat;
    std::vector<uint32_t> counts;
    const bool haveCounts = state->hasCounts &&
                            TiffReadValues(state, state->countsPos, state->countsType, count, &counts);
    // The stored counts are used only for several strips and when the first is no larger than the
    // file; a single strip runs to the end of the file instead.
    if (count > 1 && haveCounts && counts[0] <= state->fileSize) {
      state->stripCounts = std::move(counts);
    } else {
      state->stripCounts.assign(count, 0);
      for (uint32_t i = 0; i < count; ++i) {
        // Each strip is taken to reach to the next one's offset and the last to the end of the
        // file: offsets 8 and 1008 in a 2500-byte file give 1000 and 1492. An offset lower than
        // its predecessor gives that predecessor a length of 0.
        const int64_t end = i + 1 < count ? int64_t(state->stripOffsets[i + 1]) : state->fileSize;
        state->stripCounts[i] = static_cast<uint32_t>(std::max<int64_t>(0, end - state->stripOffsets[i]));
      }
    }
  } catch (const std::bad_alloc&) {
    return RASTER_ENOMEM;
  }
  return 0;
}
