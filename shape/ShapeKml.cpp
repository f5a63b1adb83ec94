/*
 * Reads and writes pieces of KML and copies stored bytes out of a stream; no state is kept between
 * calls. Coordinates text is cut into tuples whose values pass through one lenient number parser,
 * so bad text becomes 0 instead of an error. When writing, ShapeBeginKml comes first, since it
 * binds the writer to the file, and it leaves the kml and Document tags open. ShapeWriteMember
 * collects a callback's output in memory, so the target stays untouched if the callback fails.
 */
#include "shape/ShapeKml.h"

#include <charconv>

#include "coord/Geodesic.h"
#include "shape/ShapeList.h"
#include "util/HxFileBase.h"
#include "util/HxMemFile.h"
#include "util/HxXmlReader.h"
#include "util/HxXmlWriter.h"
#include "util/HxWideText.h"

namespace {

bool IsTupleBreak(char16_t c) { return c == u' ' || c == u'\r' || c == u'\n'; }

}  // namespace

double ShapeLeadingNumber(std::u16string_view v) {
  size_t i = 0;
  while (i < v.size() && (v[i] == u' ' || v[i] == u'\t')) ++i;
  char buffer[64];
  size_t n = 0;
  // from_chars takes no leading plus sign, so it is dropped here.
  if (i < v.size() && v[i] == u'+') ++i;
  for (; i < v.size() && n + 1 < sizeof buffer; ++i) {
    const char16_t c = v[i];
    // A loose filter: from_chars decides where the number really ends, so "1-2" gives 1. If it
    // finds no number, value keeps its 0.
    if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'e' || c == u'E' || c == u'+')) break;
    buffer[n++] = static_cast<char>(c);
  }
  double value = 0;
  std::from_chars(buffer, buffer + n, value);
  return value;
}

int ShapeParseKmlCoordinates(std::u16string_view text, std::vector<_FPOINT>& points) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsTupleBreak(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !IsTupleBreak(text[i])) ++i;
    // Reached when only separators were left, which would otherwise give an empty tuple.
    if (i == start) break;
    const std::u16string_view tuple = text.substr(start, i - start);
    double v[3] = {0, 0, 0};
    int values = 0;
    size_t from = 0;
    // A fourth value is ignored. An empty one still counts: "10,,5" gives (10, 0, 5), while "10"
    // alone adds no point.
    while (values < 3) {
      const size_t comma = tuple.find(u',', from);
      v[values++] = ShapeLeadingNumber(tuple.substr(from, comma == std::u16string_view::npos ? tuple.npos : comma - from));
      if (comma == std::u16string_view::npos) break;
      from = comma + 1;
    }
    if (values >= 2) points.emplace_back(v[0], v[1], v[2]);
  }
  return static_cast<int>(points.size());
}

bool ShapeElementIs(HxXmlReader& reader, const char16_t* name, bool localName) {
  const char16_t* n = localName ? reader.GetLocalName() : reader.GetQualifiedName();
  if (!n) return false;
  for (; *n && *name; ++n, ++name)
    if (HxToLowerAscii(*n) != HxToLowerAscii(*name)) return false;
  // Both names must end together, or a mere prefix would match.
  return *n == 0 && *name == 0;
}

bool ShapeReadElementText(HxXmlReader& reader, std::u16string& out, bool cdata) {
  if (reader.IsEmptyElement()) return false;
  return cdata ? reader.ReadTextOrCData(out) != 0 : reader.ReadText(out) != 0;
}

int MakeGeodesicCircleRing(const _FPOINT& centre, double metres, int count, std::vector<_FPOINT>& ring) {
  if (count < 1) {
    ring.clear();
    return 0;
  }
  // One slot more than count, for the closing point: count 4 gives azimuths 0, 90, 180 and 270 and
  // five points. Resizing, not clearing, is what keeps the old z values.
  ring.resize(static_cast<size_t>(count) + 1);
  for (int i = 0; i < count; ++i) {
    double lat = 0, lon = 0;
    GeodesicDestination(centre.y, centre.x, metres, i * 360.0 / count, &lat, &lon, 1);
    ring[static_cast<size_t>(i)].x = lon;
    ring[static_cast<size_t>(i)].y = lat;
  }
  ring[static_cast<size_t>(count)] = ring[0];
  return static_cast<int>(ring.size());
}

bool ShapeReadMemberBytes(CFile* file, uint64_t count, std::vector<uint8_t>& out, std::vector<size_t>* chunks) {
  out.clear();
  if (!file) return false;
  const uint64_t position = file->GetPosition();
  const uint64_t length = file->GetLength();
  // Position is tested first so that the unsigned subtraction cannot wrap. With length 100 and
  // position 40, a count up to 60 passes.
  if (position > length || count > length - position || count > 0x7FFFFFFFu) return false;
  out.resize(static_cast<size_t>(count));
  size_t done = 0;
  while (done < out.size()) {
    // 150000 bytes are read as 65536, 65536 and 18928.
    const size_t chunk = std::min(kShapeCopyChunk, out.size() - done);
    if (file->Read(out.data() + done, static_cast<unsigned>(chunk)) != chunk) {
      // A short read leaves no partial data in out, though sizes already appended to chunks
      // remain.
      out.clear();
      return false;
    }
    if (chunks) chunks->push_back(chunk);
    done += chunk;
  }
  return true;
}

std::u16string ShapeHex8(uint32_t value) {
  static const char16_t digits[] = u"0123456789abcdef";
  std::u16string s(8, u'0');
  // Filled from the right, four bits a digit, so leading zeros stay: 0x1A2B gives "00001a2b".
  for (int i = 7; i >= 0; --i, value >>= 4) s[static_cast<size_t>(i)] = digits[value & 15];
  return s;
}

void ShapeBeginKml(HxXmlWriter& writer, CFile* file) {
  writer.SetFile(file);
  writer.SetEncoding(2);
  writer.RawLineText(u"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>");
  writer.RawLineText(
      u"<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\" "
      u"xmlns:atom=\"http://www.w3.org/2005/Atom\" xmlns:xal=\"urn:oasis:names:tc:ciq:xsdschema:xAL:2.0\">");
  writer.RawLineText(u"<Document>");
}

void ShapeTextElement(HxXmlWriter& writer, const std::u16string& name, const std::u16string& text) {
  writer.StartElement(name);
  if (!text.empty()) writer.SetTextText(text);
  writer.EndElement();
}

int ShapeBoxOfPoints(const std::vector<_FPOINT>& pts, _FRECT& box) {
  for (size_t k = pts.size(); k-- > 0;) {
    const _FPOINT& p = pts[k];
    if (k + 1 == pts.size()) {
      box = _FRECT(p.x, p.y, p.x, p.y);
      continue;
    }
    if (p.x < box.x1) box.x1 = p.x;
    if (p.y < box.y1) box.y1 = p.y;
    if (p.x > box.x2) box.x2 = p.x;
    if (p.y > box.y2) box.y2 = p.y;
  }
  return static_cast<int>(pts.size());
}

void ShapeOffsetPoints(std::vector<_FPOINT>& pts, double dx, double dy) {
  for (size_t k = pts.size(); k-- > 0;) {
    pts[k].x += dx;
    pts[k].y += dy;
  }
}


int ShapeWriteMember(CFile* target, const std::function<int(CFile*)>& writeKml) {
  if (!target) return 0;
  HxMemFile memory;
  if (!writeKml(&memory)) return 0;
  const uint64_t n = memory.GetLength();
  // Empty output skips the write but still counts as success.
  if (n) target->Write(memory.GetBufferPtr(), static_cast<unsigned>(n));
  return 1;
}
