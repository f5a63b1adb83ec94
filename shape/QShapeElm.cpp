// Quick-shape elements: construction, boxes and the binary element record.
//
// The record (little-endian, no padding, texts as UTF-16 units without a
// terminator): Type 4, uID 8, uTm 8, Fix 1, memo Type 4, memo length 4, memo
// text; then the class's fields; then a trailer that keeps what the fields
// leave out: Hide (1 byte, every class) and, for a marker, Open (4 bytes). A
// record that ends before its trailer reads Hide 0 and Open 0.
#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>

#include "shape/QShape.h"
#include "util/HxFileBase.h"
#include "util/HxUid.h"

namespace {

// Null selects the system time. Atomic, so one thread may replace the clock while another reads
// it.
std::atomic<QShapeClock> g_clock{nullptr};

template <class T>
void Put(std::vector<uint8_t>& out, T value) {
  // The bytes go out in the host's own order, so the little-endian layout rests on a little-endian
  // host.
  uint8_t raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof(T));
  out.insert(out.end(), raw, raw + sizeof(T));
}

template <class T>
bool Get(const uint8_t* bytes, size_t count, size_t& at, T& value) {
  // `at > count` comes first because the unsigned difference would wrap. On failure neither `at`
  // nor `value` changes, which ReadTrailer relies on for its default.
  if (at > count || count - at < sizeof(T)) return false;
  std::memcpy(&value, bytes + at, sizeof(T));
  at += sizeof(T);
  return true;
}

void PutText(std::vector<uint8_t>& out, const std::u16string& text) {
  // The length counts UTF-16 units, not bytes: "abc" takes 4 + 6 = 10 bytes.
  Put<int32_t>(out, static_cast<int32_t>(text.size()));
  for (char16_t c : text) Put<uint16_t>(out, static_cast<uint16_t>(c));
}

// Lengths of 0 to kQShapeMaxText; a length that runs past the bytes fails.
bool GetText(const uint8_t* bytes, size_t count, size_t& at, std::u16string& text) {
  int32_t n = 0;
  if (!Get(bytes, count, at, n) || n < 0 || n > kQShapeMaxText) return false;
  // Checked before the resize, so a false length allocates nothing. A length of 5 with 8 bytes
  // left fails, as it needs 10.
  if (count - at < static_cast<size_t>(n) * 2) return false;
  text.resize(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) {
    uint16_t u;
    // Copied bytewise because the units may lie at an odd offset: the memo text begins at 4 + 8 +
    // 8 + 1 + 4 + 4 = 29.
    std::memcpy(&u, bytes + at + 2 * static_cast<size_t>(k), 2);
    text[static_cast<size_t>(k)] = static_cast<char16_t>(u);
  }
  at += static_cast<size_t>(n) * 2;
  return true;
}

void PutPoint(std::vector<uint8_t>& out, const _FPOINT& p) {
  Put(out, p.x);
  Put(out, p.y);
  Put(out, p.z);
}

bool GetPoint(const uint8_t* bytes, size_t count, size_t& at, _FPOINT& p) {
  return Get(bytes, count, at, p.x) && Get(bytes, count, at, p.y) && Get(bytes, count, at, p.z);
}

void PointBox(const _FPOINT& p, _FRECT& out) {
  out.x1 = out.x2 = p.x;
  out.y1 = out.y2 = p.y;
}

}  // namespace

void QShapeSetClock(QShapeClock clock) { g_clock.store(clock); }

int64_t QShapeNow() {
  // Loaded once, so the pointer tested is the one called even if the clock is replaced in between.
  if (QShapeClock clock = g_clock.load()) return clock();
  return static_cast<int64_t>(std::time(nullptr));
}

void QShapeNormalizeLineBreaks(std::u16string& text) {
  if (text.find(u'\n') == std::u16string::npos) return;
  std::u16string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    // A carriage return is added just where the line feed has none before it: "a\nb\r\nc" becomes
    // "a\r\nb\r\nc". A second pass changes nothing, and a lone carriage return stays as it is.
    if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) out.push_back(u'\r');
    out.push_back(text[i]);
  }
  text.swap(out);
}

// ---- the base -------------------------------------------------------------------------------

QShapeElm::QShapeElm() : uID(HxNewUid()), uTm(QShapeNow()) {}

// A copy is a new element: it gets its own uID and is shown, but keeps the time, Type, Fix and
// memo. Clone differs, since it carries uID and Hide over through the record.
QShapeElm::QShapeElm(const QShapeElm& other)
    : uID(HxNewUid()), uTm(other.uTm), Type(other.Type), Fix(other.Fix), Hide(0), Memo(other.Memo) {}

// An element without an extent returns 0 and leaves the box unwritten, so callers must check the
// result first.
int QShapeElm::GetBounds(_FRECT&) const { return 0; }

// The order of these calls is the format, and ReadRecord must mirror it step by step. The class's
// own part comes from the virtual AppendFields and AppendTrailer.
void QShapeElm::AppendRecord(std::vector<uint8_t>& out) const {
  Put(out, Type);
  Put(out, uID);
  Put(out, uTm);
  Put(out, Fix);
  Put(out, Memo.Type);
  PutText(out, Memo.Text);
  AppendFields(out);
  Put(out, Hide);
  AppendTrailer(out);
}

// Values go straight into the element, so a read that returns 0 may have replaced some of them
// already. Clone drops its copy in that case.
int QShapeElm::ReadRecord(const uint8_t* bytes, size_t count) {
  if (!bytes) return 0;
  size_t at = 0;
  if (!Get(bytes, count, at, Type) || !Get(bytes, count, at, uID) || !Get(bytes, count, at, uTm) ||
      !Get(bytes, count, at, Fix) || !Get(bytes, count, at, Memo.Type) || !GetText(bytes, count, at, Memo.Text) ||
      !ReadFields(bytes, count, at))
    return 0;
  Hide = 0;
  // Whatever precedes this byte must have been consumed exactly, or a leftover field byte would be
  // taken for Hide.
  if (at < count) Hide = bytes[at++];
  ReadTrailer(bytes, count, at);
  return 1;
}

int QShapeElm::Write(CFile* file) const {
  if (!file) return 0;
  std::vector<uint8_t> bytes;
  AppendRecord(bytes);
  file->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  return 1;
}

int QShapeElm::Read(CFile* file) {
  if (!file) return 0;
  const uint64_t length = file->GetLength(), at = file->GetPosition();
  // The record is taken to be the rest of the file, up to 64 MiB. All of it is read, so the
  // position ends at the end of the file even when the record is shorter. `at >= length` is tested
  // first to keep the subtraction from wrapping.
  if (at >= length || length - at > (64u << 20)) return 0;
  std::vector<uint8_t> bytes(static_cast<size_t>(length - at));
  if (file->Read(bytes.data(), static_cast<unsigned>(bytes.size())) != bytes.size()) return 0;
  return ReadRecord(bytes.data(), bytes.size());
}

std::unique_ptr<QShapeElm> QShapeElm::Clone(const QShapeElm* element) {
  if (!element) return nullptr;
  std::vector<uint8_t> bytes;
  element->AppendRecord(bytes);
  // NewSame supplies the same class, so its ReadFields matches the AppendFields that wrote the
  // bytes. Null comes back when the record does not read, for instance with a text longer than
  // kQShapeMaxText.
  std::unique_ptr<QShapeElm> copy = element->NewSame();
  if (!copy->ReadRecord(bytes.data(), bytes.size())) return nullptr;
  return copy;
}

// ---- vector shapes ---------------------------------------------------------------------------

int QShapeV::GetBounds(_FRECT& out) const {
  if (Points.size() < 2) return 0;
  // Type 3 is a circle given by its centre and a rim point, so the points' own box would be too
  // small. Centre (10, 20) and rim (13, 24) give r = 5 and the box 5, 15 to 15, 25.
  if (Type == 3) {
    const _FPOINT& c = Points[0];
    const double r = std::hypot(Points[1].x - c.x, Points[1].y - c.y);
    out.x1 = c.x - r;
    out.y1 = c.y - r;
    out.x2 = c.x + r;
    out.y2 = c.y + r;
    return 1;
  }
  // Starting from a real point spares an artificial extreme as the first value.
  PointBox(Points[0], out);
  for (const _FPOINT& p : Points) {
    out.x1 = std::min(out.x1, p.x);
    out.y1 = std::min(out.y1, p.y);
    out.x2 = std::max(out.x2, p.x);
    out.y2 = std::max(out.y2, p.y);
  }
  return 1;
}

void QShapeV::AppendFields(std::vector<uint8_t>& out) const {
  Put(out, LineType);
  Put(out, Width);
  Put(out, Color);
  Put(out, Arrow);
  Put(out, ArrowFlag);
  Put(out, FillType);
  Put(out, FillColor);
  Put(out, Alpha);
  Put<int32_t>(out, static_cast<int32_t>(Points.size()));
  for (const _FPOINT& p : Points) PutPoint(out, p);
}

bool QShapeV::ReadFields(const uint8_t* bytes, size_t count, size_t& at) {
  int32_t n = 0;
  if (!Get(bytes, count, at, LineType) || !Get(bytes, count, at, Width) || !Get(bytes, count, at, Color) ||
      !Get(bytes, count, at, Arrow) || !Get(bytes, count, at, ArrowFlag) || !Get(bytes, count, at, FillType) ||
      !Get(bytes, count, at, FillColor) || !Get(bytes, count, at, Alpha) || !Get(bytes, count, at, n))
    return false;
  // A negative count reads as no points rather than as a failure.
  if (n < 0) n = 0;
  // A point takes 24 bytes, three values of 8. Dividing the bytes left, instead of multiplying the
  // count, cannot overflow: 100 bytes hold at most 4 points.
  if (n > kQShapeMaxPoints || (count - at) / 24 < static_cast<size_t>(n)) return false;
  Points.assign(static_cast<size_t>(n), _FPOINT());
  for (_FPOINT& p : Points)
    if (!GetPoint(bytes, count, at, p)) return false;
  return true;
}

// ---- markers, texts, patterns ----------------------------------------------------------------

int QShapeS::GetBounds(_FRECT& out) const {
  // The box is the bare position, without width or height. Size does not widen it.
  PointBox(Pos, out);
  return 1;
}

void QShapeS::AppendFields(std::vector<uint8_t>& out) const {
  Put(out, Size);
  Put(out, Color);
  PutPoint(out, Pos);
}

bool QShapeS::ReadFields(const uint8_t* bytes, size_t count, size_t& at) {
  return Get(bytes, count, at, Size) && Get(bytes, count, at, Color) && GetPoint(bytes, count, at, Pos);
}

void QShapeS::AppendTrailer(std::vector<uint8_t>& out) const { Put(out, Open); }

void QShapeS::ReadTrailer(const uint8_t* bytes, size_t count, size_t& at) {
  // Reset first, because Get leaves the value alone when the bytes have run out.
  Open = 0;
  Get(bytes, count, at, Open);
}

int QShapeT::GetBounds(_FRECT& out) const {
  // The anchor alone counts; the extent of the lettering is not part of the box.
  PointBox(Pos, out);
  return 1;
}

void QShapeT::AppendFields(std::vector<uint8_t>& out) const {
  PutPoint(out, Pos);
  Put(out, Height);
  Put(out, Color);
  Put(out, BkMode);
  Put(out, ColorBk);
  Put(out, Align);
  // The one part of variable length; its own length prefix tells the reader where the trailer
  // begins.
  PutText(out, Text);
}

bool QShapeT::ReadFields(const uint8_t* bytes, size_t count, size_t& at) {
  return GetPoint(bytes, count, at, Pos) && Get(bytes, count, at, Height) && Get(bytes, count, at, Color) &&
         Get(bytes, count, at, BkMode) && Get(bytes, count, at, ColorBk) && Get(bytes, count, at, Align) &&
         GetText(bytes, count, at, Text);
}

int QShapePat::GetBounds(_FRECT& out) const {
  PointBox(Pos, out);
  return 1;
}

// The order must match ReadFields below, as the record holds no field names or tags.
void QShapePat::AppendFields(std::vector<uint8_t>& out) const {
  Put(out, RenderID);
  Put(out, Size);
  PutPoint(out, Pos);
}

bool QShapePat::ReadFields(const uint8_t* bytes, size_t count, size_t& at) {
  return Get(bytes, count, at, RenderID) && Get(bytes, count, at, Size) && GetPoint(bytes, count, at, Pos);
}
