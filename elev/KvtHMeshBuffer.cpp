/*
 * Allocates, streams and measures the cell grid of an elevation buffer. Init or Read has to supply
 * the cells first; without them the count, range and point methods answer 0. A stored integer
 * becomes a height when it is read, by multiplying it with m_fHeightFactor, and cells holding one
 * of the three marker values are left out. The range and extreme queries, with or without a
 * polygon, go through ForValidCells, so they agree on which cells count. Dup is Write followed by
 * Read on a memory file, so what the binary form does not carry does not reach the copy.
 */
#include "elev/KvtHMeshBuffer.h"

#include <algorithm>
#include <new>

#include "db/KvtDb.h"
#include "doc/FilePtr.h"
#include "elev/KvtHMesh.h"
#include "geom/GeomArrays.h"
#include "geom/Outcode.h"
#include "util/HxMemFile.h"

// Both are defined here because the header only forward-declares KvtDb, and the unique_ptr member
// needs the complete type to destroy it.
KvtHMeshBuffer::KvtHMeshBuffer() = default;
KvtHMeshBuffer::~KvtHMeshBuffer() = default;

// Counts elements, not bytes: 10 x 5 gives 4 x (12 x 7 + 16) = 400. The casts come before the
// additions so the product is formed in 64 bits. A negative size would wrap to a huge value, which
// is why Init and Read refuse one first.
uint64_t KvtHMeshBuffer::CellCapacity(int width, int height) {
  return 4ull * ((static_cast<uint64_t>(width) + 2) * (static_cast<uint64_t>(height) + 2) + 16);
}

int KvtHMeshBuffer::Init(int width, int height, const _FRECT& area, double heightFactor, KvtDb* table) {
  // The fields are set before the checks, so a failed Init leaves the new size with no cells; test
  // m_pCells as well as the size.
  m_nWidth = width;
  m_nHeight = height;
  m_Area = area;
  m_fHeightFactor = heightFactor;
  m_pCells.reset();
  m_pDb.reset();
  if (width < 0 || height < 0) return 0;
  const uint64_t n = CellCapacity(width, height);
  if (n > kHMeshMaxCells) return 0;
  m_pCells.reset(new (std::nothrow) int32_t[n]);
  if (!m_pCells) return 0;
  std::fill(m_pCells.get(), m_pCells.get() + n, kHMeshNotSet);
  if (table) {
    m_pDb.reset(table->Dup(KvtDb::kDupStructure));  // the fields; the records come with the cells
    // One record per element, slack included, so record e + 1 exists for element e wherever a copy
    // lands. A table that cannot be duplicated leaves m_pDb null and Init still succeeds.
    if (m_pDb) m_pDb->SetRecordCount(static_cast<int>(n));
  }
  return 1;
}

// ---- cells -------------------------------------------------------------------------------

namespace {

// The three markers are not heights and have to be filtered out before a value is multiplied by
// the height factor.
bool IsBufferValue(int32_t v) { return v != kHMeshAbsent && v != kHMeshNoData && v != kHMeshNotSet; }

// The head of the binary form, 80 bytes.
#pragma pack(push, 4)
struct HMeshBufferHead {
  // Read refuses a head whose size is not 80.
  int32_t size = 80;
  int32_t width = 0;
  int32_t height = 0;
  int32_t reserved = 0;
  _FRECT area;
  // The count stays 0 when no table follows. The offset is measured from the head.
  _FILEPTR_S table = {0, 0, 0};
  uint8_t tail[16] = {};
};
#pragma pack(pop)
static_assert(sizeof(HMeshBufferHead) == 80, "the buffer head is stored as 80 bytes");

// Admits the cells whose centre lies in the polygon's box and inside or on it.
class PolygonFilter {
public:
  // Keeps a pointer to the polygon, not a copy, so the polygon must outlive the filter. Null
  // admits every point, and the box is then not consulted.
  explicit PolygonFilter(const HxArray<_FPOINT>* polygon) : m_pPolygon(polygon) {
    if (polygon) GetPointsBounds(*polygon, m_Box);
  }
  // The box test is the cheap one and goes first, so the polygon is walked just for points inside
  // its box.
  bool Admits(const _FPOINT& p) const {
    return !m_pPolygon || (PointOutcode(p, m_Box) == 0 && ClassifyPointInPolygon(p, *m_pPolygon) >= 0);
  }

private:
  const HxArray<_FPOINT>* m_pPolygon;
  _FRECT m_Box;
};

HxArray<_FPOINT> PolygonArray(const std::vector<_FPOINT>& points) {
  HxArray<_FPOINT> out;
  out.SetSize(static_cast<int64_t>(points.size()));
  for (size_t i = 0; i < points.size(); ++i) out[static_cast<int64_t>(i)] = points[i];
  return out;
}

}  // namespace

_FPOINT KvtHMeshBuffer::CellCentre(int i, int j) const {
  // Divides by both sizes, so they must be positive. With x from 0 to 100 and 10 columns the
  // centres run 5, 15 up to 95. The z is left to the caller.
  const double cw = (m_Area.x2 - m_Area.x1) / m_nWidth, ch = (m_Area.y2 - m_Area.y1) / m_nHeight;
  return _FPOINT(m_Area.x1 + (i + 0.5) * cw, m_Area.y1 + (j + 0.5) * ch);
}

// ---- binary form -------------------------------------------------------------------------

void KvtHMeshBuffer::Write(CFile* file) const {
  HMeshBufferHead head;
  head.width = m_nWidth;
  head.height = m_nHeight;
  head.area = m_Area;
  // Holds the place of the head; it is written again below once the table's position is known.
  file->Write(&head, sizeof head);
  const uint64_t n = m_pCells && m_nWidth > 0 && m_nHeight > 0 ? uint64_t(m_nWidth) * uint64_t(m_nHeight) : 0;
  const int32_t* cells = m_pCells.get();
  for (uint64_t done = 0; done < n;) {
    // Parts of at most 2^28 cells are 2^30 bytes, which keeps the byte count within an unsigned.
    const uint64_t part = std::min<uint64_t>(n - done, 1u << 28);
    file->Write(cells + done, static_cast<unsigned>(part * 4));
    done += part;
  }
  if (m_pDb && m_pDb->GetInfo(0) > 0) {
    const uint64_t at = file->GetPosition();
    head.table.count = 1;
    // An absolute position, equal to the distance from the head because the head sits at 0.
    head.table.offset = static_cast<int64_t>(at);
    int error = 0;
    m_pDb->WriteBinary(file, &error, nullptr);
    head.table.length = static_cast<int32_t>(std::min<uint64_t>(file->GetPosition() - at, INT32_MAX));
  }
  const uint64_t end = file->GetPosition();
  file->SeekToBegin();
  file->Write(&head, sizeof head);
  // Back to the end, so that a caller who goes on writing does not overwrite the cells behind the
  // head.
  file->Seek(static_cast<int64_t>(end), CFile::begin);
}

BOOL KvtHMeshBuffer::Read(CFile* file) {
  try {
    HMeshBufferHead head;
    // Offsets in the head count from here, so the form may be read from the middle of a stream.
    const uint64_t start = file->GetPosition();
    if (file->Read(&head, sizeof head) != sizeof head || head.size != 80) return FALSE;
    // The cells the stream can supply bound the grid: a head that names more
    // than the bytes after it is refused before anything is allocated.
    const uint64_t length = file->GetLength(), at = file->GetPosition();
    const uint64_t available = length > at ? (length - at) / 4 : 0;
    // Both sizes positive, or both 0 (an empty buffer): the slack beyond the
    // grid then stays within a small multiple of the cells supplied.
    if (head.width < 0 || head.height < 0 || (head.width == 0) != (head.height == 0)) return FALSE;
    const uint64_t n = uint64_t(head.width) * uint64_t(head.height);
    if (n > available || n > kHMeshMaxCells) return FALSE;
    const uint64_t capacity = CellCapacity(head.width, head.height);
    // The cells are read into a local array first; a failure up to the last part leaves the buffer
    // as it was.
    std::unique_ptr<int32_t[]> cells(new (std::nothrow) int32_t[capacity]);
    if (!cells) return FALSE;
    std::fill(cells.get(), cells.get() + n, 0);
    // The slack is not stored, so it is set again just as Init does.
    std::fill(cells.get() + n, cells.get() + capacity, kHMeshNotSet);
    for (uint64_t done = 0; done < n;) {
      const uint64_t part = std::min<uint64_t>(n - done, 1u << 28);
      if (file->Read(cells.get() + done, static_cast<unsigned>(part * 4)) != part * 4) return FALSE;
      done += part;
    }
    // From here on the buffer is changed, and nothing below turns the result into FALSE.
    m_nWidth = head.width;
    m_nHeight = head.height;
    m_Area = head.area;
    m_pCells = std::move(cells);
    m_pDb.reset();
    if (head.table.count > 0 && head.table.offset >= 0 &&
        uint64_t(head.table.offset) < length - std::min(length, start)) {
      file->Seek(static_cast<int64_t>(start) + head.table.offset, CFile::begin);
      // A table that cannot be read is left out; the cells stand.
      auto db = std::make_unique<KvtDb>();
      int error = 0;
      // Caught here and not by the outer handlers, which would report FALSE after the cells had
      // already been replaced.
      try {
        if (db->ReadBinary(file, &error, nullptr)) m_pDb = std::move(db);
      } catch (const CFileException&) {
      } catch (const CMemoryException&) {
      }
    }
    return TRUE;
  } catch (const CFileException&) {
    return FALSE;
  } catch (const CMemoryException&) {
    return FALSE;
  }
}

// Values in the slack are lost, as Write stops at width x height. A 0 x 0 buffer gives a copy with
// just its 80 slack elements; null means that memory ran out or the form was refused.
std::unique_ptr<KvtHMeshBuffer> KvtHMeshBuffer::Dup() const {
  auto copy = std::make_unique<KvtHMeshBuffer>();
  HxMemFile file;
  try {
    Write(&file);
  } catch (const CMemoryException&) {
    return nullptr;
  }
  file.SeekToBegin();
  if (!copy->Read(&file)) return nullptr;
  return copy;
}

// ---- counts and ranges -------------------------------------------------------------------

int64_t KvtHMeshBuffer::CountValid() const {
  if (!m_pCells || m_nWidth <= 0 || m_nHeight <= 0) return 0;
  // The slack beyond width x height is not counted.
  const size_t n = size_t(m_nWidth) * size_t(m_nHeight);
  return std::count_if(m_pCells.get(), m_pCells.get() + n, IsBufferValue);
}

int64_t KvtHMeshBuffer::ToPoints(std::vector<_FPOINT>& points) const {
  const int64_t n = CountValid();
  if (n == 0) return 0;
  try {
    points.reserve(points.size() + static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    // Points the caller already had in the vector are dropped too.
    points.clear();
    return 0;
  }
  for (int j = 0; j < m_nHeight; ++j)
    for (int i = 0; i < m_nWidth; ++i) {
      const int32_t v = m_pCells[size_t(j) * m_nWidth + i];
      if (!IsBufferValue(v)) continue;
      _FPOINT p = CellCentre(i, j);
      p.z = v * m_fHeightFactor;
      points.push_back(p);
    }
  // The size of the whole vector, so points it held before the call are included.
  return static_cast<int64_t>(points.size());
}

namespace {

// Walks the valid cells the filter admits, rows and columns from 0.
template <class Visit>
int64_t ForValidCells(const KvtHMeshBuffer& b, const HxArray<_FPOINT>* polygon, Visit visit) {
  // The visitor gets the centre with its height, and a running index from 0 that counts admitted
  // cells only.
  if (!b.m_pCells || b.m_nWidth <= 0 || b.m_nHeight <= 0) return 0;
  const PolygonFilter filter(polygon);
  int64_t count = 0;
  for (int j = 0; j < b.m_nHeight; ++j)
    for (int i = 0; i < b.m_nWidth; ++i) {
      const int32_t v = b.m_pCells[size_t(j) * b.m_nWidth + i];
      if (!IsBufferValue(v)) continue;
      _FPOINT p = b.CellCentre(i, j);
      if (polygon && !filter.Admits(p)) continue;
      p.z = v * b.m_fHeightFactor;
      visit(p, count++);
    }
  return count;
}

int64_t BufferRangeOf(const KvtHMeshBuffer& b, const HxArray<_FPOINT>* polygon, double* low, double* high) {
  double lo = 0, hi = 0;
  const int64_t n = ForValidCells(b, polygon, [&](const _FPOINT& p, int64_t k) {
    // The first cell seeds both ends; otherwise heights of -5 and -2 would report 0 as the
    // highest. With no cell admitted, low and high are not written.
    if (k == 0) lo = hi = p.z;
    lo = std::min(lo, p.z);
    hi = std::max(hi, p.z);
  });
  if (n > 0) {
    if (low) *low = lo;
    if (high) *high = hi;
  }
  return n;
}

int64_t BufferExtremesOf(const KvtHMeshBuffer& b, const HxArray<_FPOINT>* polygon, _FPOINT* lowest, _FPOINT* highest) {
  _FPOINT lo, hi;
  const int64_t n = ForValidCells(b, polygon, [&](const _FPOINT& p, int64_t k) {
    if (k == 0) {
      lo = hi = p;
    } else if (p.z < lo.z) {
      lo = p;
    } else if (p.z > hi.z) {
      hi = p;
    }
  });
  if (n > 0) {
    if (lowest) *lowest = lo;
    if (highest) *highest = hi;
  }
  return n;
}

}  // namespace

int64_t KvtHMeshBuffer::GetRange(double* low, double* high) const { return BufferRangeOf(*this, nullptr, low, high); }
int64_t KvtHMeshBuffer::GetRangeInPolygon(const HxArray<_FPOINT>& polygon, double* low, double* high) const {
  return BufferRangeOf(*this, &polygon, low, high);
}
int64_t KvtHMeshBuffer::GetRangeInPolygon(const std::vector<_FPOINT>& polygon, double* low, double* high) const {
  // The ring must stay a named local, since the filter inside holds just its address.
  const HxArray<_FPOINT> ring = PolygonArray(polygon);
  return BufferRangeOf(*this, &ring, low, high);
}
int64_t KvtHMeshBuffer::GetExtremes(_FPOINT* lowest, _FPOINT* highest) const {
  return BufferExtremesOf(*this, nullptr, lowest, highest);
}
int64_t KvtHMeshBuffer::GetExtremesInPolygon(const HxArray<_FPOINT>& polygon, _FPOINT* lowest,
                                             _FPOINT* highest) const {
  return BufferExtremesOf(*this, &polygon, lowest, highest);
}
int64_t KvtHMeshBuffer::GetExtremesInPolygon(const std::vector<_FPOINT>& polygon, _FPOINT* lowest,
                                             _FPOINT* highest) const {
  const HxArray<_FPOINT> ring = PolygonArray(polygon);
  return BufferExtremesOf(*this, &ring, lowest, highest);
}
