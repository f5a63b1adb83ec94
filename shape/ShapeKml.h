// Pieces shared by the two drawing layers' KML forms and storage: the
// coordinates text, the element-name test, element texts, the geodesic
// circle ring and the copy of a member's bytes out of a project stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "util/HxRecords.h"

class CFile;
class HxXmlReader;
class HxXmlWriter;

// The declaration, the kml start tag with its namespaces and "<Document>",
// three raw lines; the writer set to UTF-8 on the file.
void ShapeBeginKml(HxXmlWriter& writer, CFile* file);
// An element holding a text (an empty text: an element without content).
void ShapeTextElement(HxXmlWriter& writer, const std::u16string& name, const std::u16string& text);

// Appends the points of a KML coordinates text: tuples split at blanks, CR
// and LF (a TAB does not split), values at commas; x, y and z (0 when
// absent), each read as a decimal number (text that is no number gives 0); a
// tuple without a second value is skipped. Returns the list's point count.
int ShapeParseKmlCoordinates(std::u16string_view text, std::vector<_FPOINT>& points);

// The leading decimal number of a text (blanks skipped, reading stops at the
// first character that is not part of it); 0 when there is none.
double ShapeLeadingNumber(std::u16string_view text);

// Whether the reader's current element is called `name` (ASCII case
// ignored), by its local or its qualified name.
bool ShapeElementIs(HxXmlReader& reader, const char16_t* name, bool localName);

// The text of the element the reader stands on: its first child when that is
// a text (or, with `cdata`, a CDATA section). False, with nothing consumed,
// for an empty-element tag; false after consuming the child otherwise.
bool ShapeReadElementText(HxXmlReader& reader, std::u16string& out, bool cdata = false);

// Reads up to the end tag named `name` of the current level: `onStart` is
// called for every element start inside it (it may read on). Returns 1 at
// that end tag (at once for an empty-element tag), 0 at the end of the
// input or an error.
template <class OnStart>
int ShapeReadUntilEnd(HxXmlReader& reader, const char16_t* name, bool localName, OnStart&& onStart);

// The ring of a circle around `centre` (longitude x, latitude y) of radius
// `metres`: `count` points at azimuths i * 360 / count on GRS80 and a copy of
// the first as point count. Points kept from the list keep their z.
int MakeGeodesicCircleRing(const _FPOINT& centre, double metres, int count, std::vector<_FPOINT>& ring);

// The box of the points, walked from the last to the first (the first one
// visited sets all four sides); the point count (0: box untouched).
int ShapeBoxOfPoints(const std::vector<_FPOINT>& pts, _FRECT& box);
void ShapeOffsetPoints(std::vector<_FPOINT>& pts, double dx, double dy);
// The same for an element of one point: its box is the point; 1.
inline int ShapeBoxOfPoint(const _FPOINT& p, _FRECT& box) {
  box = _FRECT(p.x, p.y, p.x, p.y);
  return 1;
}
inline void ShapeOffsetPoint(_FPOINT& p, double dx, double dy) {
  p.x += dx;
  p.y += dy;
}

// The member read chunk by chunk: each pass at most this many bytes.
constexpr size_t kShapeCopyChunk = 65536;
// Copies `count` bytes from the file's position into `out`, in chunks of at
// most kShapeCopyChunk (their sizes appended to `chunks` when given). False,
// with nothing read, when the file holds fewer bytes after its position.
bool ShapeReadMemberBytes(CFile* file, uint64_t count, std::vector<uint8_t>& out,
                          std::vector<size_t>* chunks = nullptr);

// "%08x" of a colour.
std::u16string ShapeHex8(uint32_t value);

#include "shape/ShapeKml.inl"
