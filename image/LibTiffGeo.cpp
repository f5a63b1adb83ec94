/*
 * Reads and writes the georeference of a TIFF directory through libtiff. Both directions first
 * make sure the handle knows the GeoTIFF fields, then work on whichever directory is current, so
 * the caller selects the directory beforehand. Reading fetches each array with its element count
 * and takes it over only when the count fits. The key directory is handled in two steps: integer
 * keys are stored at once, while double keys are remembered as references and filled in when the
 * array of double parameters has been fetched. Writing hands a prepared list of tags to libtiff
 * one by one.
 */
#include "image/LibTiffGeo.h"

#include "coord/CoordInfo.h"
#include "image/LibTiffMessages.h"
#include "image/TiffGeoTags.h"
#include "util/HxEncoding.h"

#include <tiffio.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kPixelScale = 33550, kTransformation = 34264, kTiePoints = 33922, kKeyDirectory = 34735,
                   kDoubleParams = 34736, kAsciiParams = 34737;

// The names sit in writable arrays because libtiff's field description holds a plain char pointer.
// They are static, so they outlast every handle that refers to them.
char kNames[7][32] = {"GeoPixelScale",   "GeoTransformationMatrix", "GeoTiePoints",   "GeoKeyDirectory",
                      "GeoDoubleParams", "GeoASCIIParams",          "GDALNoDataValue"};

// The last number in each row says whether a count is passed along with the values. The numeric
// fields have 1 and take a count and a pointer; the text fields have 0 and take just a string. The
// calls in GetArray and WriteGeoTiffKeys must agree with this, since variable arguments are not
// checked.
const TIFFFieldInfo kGeoFields[] = {
    {kPixelScale, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, kNames[0]},
    {kTransformation, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, kNames[1]},
    {kTiePoints, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, kNames[2]},
    {kKeyDirectory, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_SHORT, FIELD_CUSTOM, 1, 1, kNames[3]},
    {kDoubleParams, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, kNames[4]},
    {kAsciiParams, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0, kNames[5]},
    // GDAL's no-data value (libtiff knows it too; registered for one that does not).
    {TIFFTAG_GDAL_NODATA, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0, kNames[6]},
};

// An array field of the current directory as (count, values). A tag libtiff
// met before the fields were merged is known to it as an anonymous field
// (32-bit count) of the type the file gave; any other type than `type` is
// passed over.
const void* GetArray(TIFF* tif, uint32_t tag, TIFFDataType type, uint32_t* count) {
  *count = 0;
  const TIFFField* field = TIFFFindField(tif, tag, TIFF_ANY);
  // The callers cast the result to the element type they asked for, so a field of another type
  // must not get through.
  if (!field || TIFFFieldDataType(field) != type) return nullptr;
  void* values = nullptr;
  // Without a passed count libtiff returns just the pointer. For text the count is then the length
  // with its terminator: "-9999" gives 6.
  if (!TIFFFieldPassCount(field)) {
    if (!TIFFGetField(tif, tag, &values) || !values) return nullptr;
    *count = type == TIFF_ASCII ? static_cast<uint32_t>(std::strlen(static_cast<const char*>(values)) + 1) : 1;
    return values;
  }
  // libtiff stores the count through the pointer it is given, 32 bits wide for TIFF_VARIABLE2 and
  // 16 bits otherwise, so the variable must have the matching width.
  if (TIFFFieldReadCount(field) == TIFF_VARIABLE2) {
    uint32_t n = 0;
    if (!TIFFGetField(tif, tag, &n, &values) || !values) return nullptr;
    *count = n;
  } else {
    uint16_t n = 0;
    if (!TIFFGetField(tif, tag, &n, &values) || !values) return nullptr;
    *count = n;
  }
  // The values still belong to the handle. They must be used or copied before the directory
  // changes or the handle is closed, and must not be freed.
  return values;
}

// A text tag's value copied out of the directory; nothing when it is absent.
std::optional<std::string> GetText(TIFF* tif, uint32_t tag) {
  char* text = nullptr;
  if (!TIFFGetField(tif, tag, &text) || !text) return std::nullopt;
  return std::string(text);
}

// A key whose value lies in a parameter array: where to store it, the tag of that array and the
// index in it. `target` points into the caller's GeoRefInfo, which must outlive the reference.
struct DoubleKeyRef {
  double* target;
  int location;
  int offset;
};

// Walks the directory in groups of four 16-bit words. Group 0 is the header, so keys start at
// group 1, and an incomplete last group is dropped: 14 words give groups 1 and 2. With duplicate
// integer keys the later one wins.
void ReadKeys(const uint16_t* keys, uint32_t n, GeoRefInfo* r, std::vector<DoubleKeyRef>* doubles) {
  for (uint32_t i = 1; i < n / 4; ++i) {
    const uint16_t* e = keys + 4 * i;
    const int key = e[0], location = e[1], value = e[3];
    int* asInt = nullptr;
    double* asDouble = nullptr;
    switch (key) {
      case 1024: asInt = &r->modelType; break;
      case 1025: asInt = &r->rasterType; break;
      case 2048: asInt = &r->geographicType; break;
      case 2050: asInt = &r->geodeticDatum; break;
      case 2052: asInt = &r->geogLinearUnits; break;
      case 2053: asDouble = &r->geogLinearUnitSize; break;
      case 2054: asInt = &r->geogAngularUnits; break;
      case 2055: asDouble = &r->geogAngularUnitSize; break;
      case 2056: asInt = &r->ellipsoid; break;
      case 2057: asDouble = &r->semiMajor; break;
      case 2058: asDouble = &r->semiMinor; break;
      case 3072: asInt = &r->projectedCsType; break;
      case 3074: asInt = &r->projection; break;
      case 3075: asInt = &r->coordTransform; break;
      case 3076: asInt = &r->linearUnits; break;
      case 3080: asDouble = &r->natOriginLon; break;
      case 3081: asDouble = &r->natOriginLat; break;
      case 3082: asDouble = &r->falseEasting; break;
      case 3083: asDouble = &r->falseNorthing; break;
      case 3092: asDouble = &r->scaleAtNatOrigin; break;
      default: break;
    }
    if (asInt) *asInt = value;
    // For a double key the fourth word is an index, not the value. It can be resolved only once
    // the parameter array and its length are known.
    if (asDouble) doubles->push_back(DoubleKeyRef{asDouble, location, value});
  }
}

// Tells whether a key really supplied `target`. The test must stay the same as in the loop of
// ReadGeoTiffInfo that stores the doubles, or a default could replace a value that was read.
bool Refers(const std::vector<DoubleKeyRef>& refs, const double* target, uint32_t count) {
  for (const DoubleKeyRef& ref : refs)
    if (ref.target == target && ref.location == static_cast<int>(kDoubleParams) &&
        static_cast<uint32_t>(ref.offset) < count)
      return true;
  return false;
}

}  // namespace

// Merges just the tags the handle does not know yet, so repeated calls add nothing and a
// definition that libtiff already has stays in force.
void RegisterGeoTiffTags(TIFF* tif) {
  if (!tif) return;
  for (const TIFFFieldInfo& info : kGeoFields)
    if (!TIFFFindField(tif, info.field_tag, TIFF_ANY)) TIFFMergeFieldInfo(tif, &info, 1);
}

TIFF* OpenTiffFile(const char16_t* path, const char* mode) {
  TIFF* tif = LibTiffOpen(path, mode);
  RegisterGeoTiffTags(tif);
  return tif;
}

int ReadGeoTiffInfo(TIFF* tif, GeoRefInfo* r) {
  if (!tif || !r) return 0;
  // Clearing comes first, so that a tag that is absent or has an unexpected count leaves no value
  // from an earlier read.
  r->Clear();
  RegisterGeoTiffTags(tif);
  if (const auto page = GetText(tif, TIFFTAG_PAGENAME)) r->pageText = HxNarrowToCString(page->c_str());
  uint32_t noDataCount = 0;
  if (const auto* noData = static_cast<const char*>(GetArray(tif, TIFFTAG_GDAL_NODATA, TIFF_ASCII, &noDataCount)))
    r->noData = GeoTiffNoDataText(std::string_view(noData, strnlen(noData, noDataCount)));
  if (const auto software = GetText(tif, TIFFTAG_SOFTWARE)) {
    // The number after the first parenthesis is the scale: "KVT(5000)" gives 5000, as atoi stops
    // at the closing one. Text without a parenthesis leaves the field as cleared.
    if (const size_t open = software->find('('); open != std::string::npos)
      r->scaleDenominator = std::atoi(software->c_str() + open + 1);
  }
  uint32_t n = 0;
  if (const auto* m = static_cast<const double*>(GetArray(tif, kTransformation, TIFF_DOUBLE, &n)); m && n == 16) {
    std::memcpy(r->transform, m, sizeof r->transform);
    r->hasTransform = 1;
  }
  // Six values are a single tie point: raster x, y, z, then model x, y, z. The two z values are
  // left out, and a list of several points is not taken.
  if (const auto* t = static_cast<const double*>(GetArray(tif, kTiePoints, TIFF_DOUBLE, &n)); t && n == 6) {
    r->rasterPoint = _FPOINT(t[0], t[1]);
    r->modelPoint = _FPOINT(t[3], t[4]);
    r->hasTiePoint = 1;
  }
  if (const auto* s = static_cast<const double*>(GetArray(tif, kPixelScale, TIFF_DOUBLE, &n)); s && n == 3) {
    r->pixelScale = _FPOINT(s[0], s[1], s[2]);
    r->hasPixelScale = 1;
  }
  std::vector<DoubleKeyRef> refs;
  if (const auto* keys = static_cast<const uint16_t*>(GetArray(tif, kKeyDirectory, TIFF_SHORT, &n)))
    ReadKeys(keys, n, r, &refs);
  uint32_t doubleCount = 0, asciiCount = 0;
  const auto* doubles = static_cast<const double*>(GetArray(tif, kDoubleParams, TIFF_DOUBLE, &doubleCount));
  const auto* ascii = static_cast<const char*>(GetArray(tif, kAsciiParams, TIFF_ASCII, &asciiCount));
  if (ascii && asciiCount > 0 && ascii[0] != 0) {
    const std::string text(ascii, strnlen(ascii, asciiCount));
    r->SetCrsText(text.c_str());
  }
  if (doubles && doubleCount > 0) {
    // An index past the end of the array is skipped, leaving that field as it was.
    for (const DoubleKeyRef& ref : refs)
      if (ref.location == static_cast<int>(kDoubleParams) && static_cast<uint32_t>(ref.offset) < doubleCount)
        *ref.target = doubles[ref.offset];
    // Without a usable key for the origin, the first two parameters stand in for it: {9.0, 51.0}
    // gives longitude 9 and latitude 51. This has to follow the loop above, because values found
    // through keys take precedence.
    if (!Refers(refs, &r->natOriginLon, doubleCount)) r->natOriginLon = doubles[0];
    if (!Refers(refs, &r->natOriginLat, doubleCount) && doubleCount >= 2) r->natOriginLat = doubles[1];
  }
  // Success means that the directory was looked at, not that it held a georeference; the has...
  // flags tell which parts were found.
  return 1;
}

int WriteGeoTiffKeys(TIFF* tif, const GeoTiffCrsInfo* description, int width, int height) {
  if (!tif || !description || !description->HasFrame() || width <= 0 || height <= 0) return 0;
  RegisterGeoTiffTags(tif);
  std::string software;
  std::vector<TiffGeoTag> tags;
  TiffGeoBuildTags(*description, width, height, &software, &tags);
  TIFFSetField(tif, TIFFTAG_SOFTWARE, software.substr(0, 1023).c_str());
  char page[1024];
  HxToNarrowZ(description->description.c_str(), page, sizeof page);
  TIFFSetField(tif, TIFFTAG_PAGENAME, page);
  for (const TiffGeoTag& tag : tags) {
    // Type 2 is TIFF's ASCII. Those fields take no count, so the bytes are copied into a string
    // that is sure to be terminated.
    if (tag.type == 2) {
      const std::string text(tag.bytes.begin(), tag.bytes.end());
      TIFFSetField(tif, tag.tag, text.c_str());
    } else {
      // The count is in elements, not bytes, and goes as an int, the type libtiff takes from the
      // argument list for these fields.
      TIFFSetField(tif, tag.tag, static_cast<int>(tag.count), tag.bytes.data());
    }
  }
  return 1;
}
