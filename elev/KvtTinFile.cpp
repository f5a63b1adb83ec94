// The binary forms: the current one (read and written), the V6 form and the
// legacy form (read only). Every count is checked against its entry's byte
// length and the bytes left in the file before a table is reserved, and
// every corner of a live triangle must name a point.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "doc/BlockFile.h"
#include "doc/LegacyFileHeader.h"
#include "doc/ObjectFileHeader.h"
#include "doc/ObjectFileHeaderV6.h"
#include "elev/KvtTin.h"
#include "elev/TinPredicates.h"
#include "geom/GeomRecords.h"
#include "util/HxEncoding.h"
#include "util/HxFileBase.h"
#include "util/HxNotify.h"
#include "util/HxProgress.h"

namespace {

// Loads and saves a network in its binary forms. ReadBinary tries ReadCurrent, then rewinds and
// tries ReadV6; both hand a block reader to ReadTables, which fills the point and triangle tables,
// while ReadLegacy is called on its own and fills them itself. Slot 0 of each table is stored but
// is not an element, so the conversion between stored counts and m_nPoint or m_nTri matters
// everywhere. The two older forms hold integer units and pass through StoredToMap before the
// triangles are oriented. WriteBinary writes the current form and goes back to fill in its block
// offsets.
void SetError(int* error, int code) {
  if (error) *error = code;
}

// Count of an entry whose block must hold count records of `size` bytes
// within the file; -1 when it does not.
long long CheckedCount(CFile* file, uint64_t base, long long count, long long length, long long offset, int size) {
  // The product is taken in long long, so a large count cannot wrap round to match a small length.
  // Callers ask only when the length is positive, which leaves an empty table with a count of 0
  // rather than -1.
  if (count < 1 || length != count * size || offset < 0) return -1;
  if (!DocSeekBlock(file, base, offset, static_cast<uint64_t>(length))) return -1;
  return count;
}

// Triangles of the short form expanded with geometry from their corners.
void ExpandShort(const _TINTRI_S& s, _TINTRI& t) {
  // The remaining fields keep their initial values here; ReadTables computes the geometry once the
  // corners have been checked against the points.
  t = _TINTRI{};
  t.key = s.key;
  for (int k = 0; k < 3; ++k) {
    t.corner[k] = s.corner[k];
    t.nb[k] = s.nb[k];
  }
}

}  // namespace

// Both counts include slot 0, so a count of 101 yields m_nPoint = 100, and a count of 0 leaves
// that table alone. Form 0 holds full triangle records, form 1 short ones. Returns 1 on success,
// or 0 with the error code set.
int KvtTin::ReadTables(long long points, long long tris, int form, const TinBlockReader& read, int total, int* error,
                       HxProgress* progress) {
  if (points > 0) {
    const int n = static_cast<int>(points);
    // The count stays at zero until the block is read, so a failure or a stop leaves no
    // half-filled points in view.
    m_nPoint = 0;
    if (!ReservePoints(n + 16)) return SetError(error, KvtErrRowsReserve), 0;
    if (!read(m_pPoint, sizeof(_FPOINT), n, 0)) return SetError(error, KvtErrRead), 0;
    if (progress && progress->Step(n, total)) return SetError(error, KvtErrStopped), 0;
    m_nPoint = n - 1;
  }
  if (tris <= 0) return 1;
  const int n = static_cast<int>(tris);
  m_nTri = 0;
  if (form == 0) {
    if (!ReserveTriangles(n + 16)) return SetError(error, KvtErrRowsReserve), 0;
    if (!read(m_pTri, sizeof(_TINTRI), n, 1)) return SetError(error, KvtErrRead), 0;
  } else {
    std::vector<_TINTRI_S> shorts;
    // The callers catch only CFileException, so running out of memory is turned into an error code
    // here.
    try {
      shorts.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
      return SetError(error, KvtErrRowsReserve), 0;
    }
    if (!read(shorts.data(), sizeof(_TINTRI_S), n, 1)) return SetError(error, KvtErrRead), 0;
    if (!ReserveTriangles(n + 16)) return SetError(error, KvtErrRowsReserve), 0;
    m_pTri[0] = _TINTRI{};
    // Record 0 of the short table is passed over; slot 0 was cleared above.
    for (int i = 1; i < n; ++i) ExpandShort(shorts[static_cast<size_t>(i)], m_pTri[i]);
  }
  if (progress && progress->Step(static_cast<int>(points) + n, total)) return SetError(error, KvtErrStopped), 0;
  m_nTri = n - 1;
  // Both element counts must be set by now, since the corners are checked against the points just
  // loaded. On failure the triangle count returns to zero, so no later code follows a bad corner.
  if (!CornersInRange()) {
    m_nTri = 0;
    return SetError(error, KvtErrBadBlock), 0;
  }
  // Short records carry neither geometry nor normal, so both are derived from the points. This has
  // to follow the corner check because the corners are used as indices.
  if (form == 1)
    for (int i = 1; i <= m_nTri; ++i) {
      _TINTRI& t = m_pTri[i];
      if (t.key <= 0) continue;
      SetTriangleGeometry(t);
      TriangleNormal(m_pPoint[t.corner[0]], m_pPoint[t.corner[1]], m_pPoint[t.corner[2]], &t.normal);
    }
  return 1;
}

// Tries the current form first and the V6 form second, from the same starting position. Returns
// TRUE as soon as one of them loads.
BOOL KvtTin::ReadBinary(CFile* file, int* error, HxProgress* progress) {
  NotifyLevelGuard quiet(0);
  if (!file) return FALSE;
  // A failed first attempt can leave the file position anywhere, so the start is kept for the
  // rewind.
  const uint64_t start = file->GetPosition();
  int first = 0;
  if (ReadCurrent(file, &first, progress)) {
    SetLoadTime(NowAsOleDate());
    SetError(error, KvtErrNone);
    return TRUE;
  }
  try {
    file->Seek(static_cast<int64_t>(start), CFile::begin);
  } catch (const CFileException&) {
    SetError(error, KvtErrRead);
    return FALSE;
  }
  // The older reader's code replaces the first one only when the image is
  // one of its own (its header read); otherwise the current form's stands.
  int second = 0;
  if (ReadV6(file, &second, progress)) {
    SetError(error, KvtErrNone);
    return TRUE;
  }
  SetError(error, m_bV6Header ? second : first);
  return FALSE;
}

int KvtTin::ReadCurrent(CFile* file, int* error, HxProgress* progress) {
  try {
    // Offsets in the file entries count from here, not from the start of the file, so the object
    // may sit behind other data.
    const uint64_t base = file->GetPosition();
    ObjectFileHeader header;
    if (!header.Read(file, error)) return 0;
    // Another kind of object or an older version is refused here, which lets ReadBinary go on to
    // the V6 reader.
    if (header.m_nKind != kObjectKindTin || header.m_nVersion < 1792) return SetError(error, KvtErrUnsupported), 0;
    _TINFILEHEAD head{};
    if (!DocReadExact(file, &head, sizeof head)) return SetError(error, KvtErrRead), 0;
    // The stored size must equal the size of the structure; otherwise the fields after it would be
    // read from the wrong places.
    if (head.size != static_cast<int32_t>(sizeof head)) return SetError(error, KvtErrBadBlock), 0;
    m_nDisp = head.disp;
    std::u16string title;
    // The title is optional: if it cannot be read or is empty, loading goes on without it. The
    // path further down is treated the same way.
    if (ReadFilePtrString(file, &head.entry[0], title, base, 0) && !title.empty()) {
      SetTitle(title);
      if (progress) progress->SetText(title);
    }
    if (head.entry[1].length < 1) return SetError(error, KvtErrBadBlock), 0;
    _TINDATA data{};
    if (!ReadFilePtrBlock(file, &head.entry[1], &data, sizeof data, 1, base, 0) ||
        data.size != static_cast<int32_t>(sizeof data))
      return SetError(error, KvtErrBadBlock), 0;
    // The coordinate block is tested before SetData installs it, since later steps rely on that
    // frame.
    if (!IsSaneBlock(data.coord)) return SetError(error, KvtErrBadBlock), 0;
    const _FILEPTR& pe = data.entry[0];
    const _FILEPTR& te = data.entry[1];
    const int form = head.triForm;
    if (form != 0 && form != 1) return 0;
    const int triSize = form == 0 ? sizeof(_TINTRI) : sizeof(_TINTRI_S);
    long long points = 0, tris = 0;
    if (pe.length > 0 && (points = CheckedCount(file, base, pe.count, pe.length, pe.offset, sizeof(_FPOINT))) < 0)
      return SetError(error, KvtErrRead), 0;
    if (te.length > 0 && (tris = CheckedCount(file, base, te.count, te.length, te.offset, triSize)) < 0)
      return SetError(error, KvtErrRead), 0;
    // The limit keeps the casts to int and the spare 16 rows that ReadTables adds within the range
    // of int.
    if (points > 0x7FFFFF00LL || tris > 0x7FFFFF00LL) return SetError(error, KvtErrRead), 0;
    const int total = static_cast<int>(std::min<long long>(points + tris, 0x7FFFFFFF));
    HxProgress::GetStepMask(total);
    SetData(data.coord);
    // Hides the entry type from ReadTables, so the same loader serves both this form and V6; which
    // is 0 for points and 1 for triangles.
    const auto read = [&](void* into, int size, int count, int which) {
      return ReadFilePtrBlock(file, which == 0 ? &pe : &te, into, size, count, base, 0);
    };
    if (!ReadTables(points, tris, form, read, total, error, progress)) return 0;
    std::u16string path;
    if (ReadFilePtrString(file, &head.entry[6], path, base, 0) && !path.empty()) SetPathName(path);
    Update();
    OrientTriangles();
    // When IsDeg holds, the boxes of live triangles are reset to the plain minimum and maximum of
    // their corner coordinates. This comes after OrientTriangles, so these are the values that
    // remain.
    if (IsDeg())
      for (int i = 1; i <= m_nTri; ++i) {
        _TINTRI& t = m_pTri[i];
        if (t.key <= 0) continue;
        const _FPOINT &a = m_pPoint[t.corner[0]], &b = m_pPoint[t.corner[1]], &c = m_pPoint[t.corner[2]];
        t.x1 = std::min({a.x, b.x, c.x});
        t.y1 = std::min({a.y, b.y, c.y});
        t.x2 = std::max({a.x, b.x, c.x});
        t.y2 = std::max({a.y, b.y, c.y});
      }
    // Loading is not an edit, so the modified flag is cleared after the setters and table changes
    // above.
    SetModified(FALSE);
    Clear(4);
    return 1;
  } catch (const CFileException&) {
    return SetError(error, KvtErrRead), 0;
  }
}

int KvtTin::ReadV6(CFile* file, int* error, HxProgress* progress) {
  try {
    const uint64_t base = file->GetPosition();
    ObjectFileHeaderV6 header;
    // Reset before the header is read, so that a failure there makes ReadBinary report the code of
    // the current form.
    m_bV6Header = false;
    const SectionPrologueV6 prologue = ReadSectionPrologueV6(file, kObjectKindTin, &header, error);
    // Unread leaves the error code as the prologue reader set it; only a header of another kind
    // gets a code here.
    if (prologue == SectionPrologueV6::Unread) return 0;
    if (prologue == SectionPrologueV6::OtherKind) return SetError(error, KvtErrUnsupported), 0;
    m_bV6Header = header.m_nVersion < ObjectFileHeader::kVersion;
    _TINFILEHEAD6 head{};
    if (!DocReadExact(file, &head, sizeof head)) return SetError(error, KvtErrRead), 0;
    if (head.size != static_cast<int32_t>(sizeof head)) return SetError(error, KvtErrBadBlock), 0;
    m_nDisp = head.disp;
    std::u16string title;
    if (ReadFilePtrSStringV6(file, &head.entry[0], title, base, 0) && !title.empty()) {
      SetTitle(title);
      if (progress) progress->SetText(title);
    }
    _TINDATA6 data{};
    if (head.entry[1].length < 1 || !ReadBlock(file, &head.entry[1], &data, sizeof data, 1, base, 0) ||
        data.size != static_cast<int32_t>(sizeof data) || !IsSaneBlock(data.coord))
      return SetError(error, KvtErrBadBlock), 0;
    const _FILEPTR_S& pe = data.entry[0];
    const _FILEPTR_S& te = data.entry[1];
    long long points = 0, tris = 0;
    if (pe.length > 0 && (points = CheckedCount(file, base, pe.count, pe.length, pe.offset, sizeof(_FPOINT))) < 0)
      return SetError(error, KvtErrRead), 0;
    // This form has no short triangles, so the length is checked against the full record and
    // ReadTables is called with form 0.
    if (te.length > 0 && (tris = CheckedCount(file, base, te.count, te.length, te.offset, sizeof(_TINTRI))) < 0)
      return SetError(error, KvtErrRead), 0;
    const int total = static_cast<int>(std::min<long long>(points + tris, 0x7FFFFFFF));
    SetData(data.coord);
    const auto read = [&](void* into, int size, int count, int which) {
      return ReadBlock(file, which == 0 ? &pe : &te, into, size, count, base, 0);
    };
    if (!ReadTables(points, tris, 0, read, total, error, progress)) return 0;
    std::u16string path;
    if (ReadFilePtrSStringV6(file, &head.entry[6], path, base, 0) && !path.empty()) SetPathName(path);
    Update();
    // The tables still hold stored units at this point. The conversion must run exactly once, as a
    // second pass would apply the factor and offset again.
    StoredToMap(0);
    OrientTriangles();
    SetModified(FALSE);
    SetFormatVersion(600);
    Clear(4);
    SetError(error, KvtErrNone);
    return 1;
  } catch (const CFileException&) {
    return SetError(error, KvtErrRead), 0;
  }
}

// Stored integer units into map values: each coordinate rounded half away
// from zero (a stored 10.0 stays 10), then through the frame.
void KvtTin::StoredToMap(int addHalf) {
  // With addHalf set, 0.5 is added to each point and centre coordinate before rounding; the
  // triangle boxes and height ranges are not shifted.
  const double half = addHalf ? 0.5 : 0.0;
  auto toMap = [&](_FPOINT& p) {
    int v[3];
    Int3FromDoubles(v, p.x + half, p.y + half, p.z + half);
    _LPOINT l;
    l.x = v[0];
    l.y = v[1];
    l.z = v[2];
    LPointToFPoint(l, p);
  };
  for (int i = 1; i <= m_nPoint; ++i) toMap(m_pPoint[i]);
  const double factor = Info().Factor, offset = Info().Offset;
  for (int i = 1; i <= m_nTri; ++i) {
    _TINTRI& t = m_pTri[i];
    toMap(t.centre);
    // The box takes the same route as the points, rounded to integers and then mapped through the
    // frame, so both end up in the same units.
    const RECT r = RectFromFRect(_FRECT(t.x1, t.y1, t.x2, t.y2));
    _LRECT lr;
    lr.x1 = r.left;
    lr.y1 = r.top;
    lr.x2 = r.right;
    lr.y2 = r.bottom;
    _FRECT box;
    LRectToFRect(lr, box);
    t.x1 = box.x1;
    t.y1 = box.y1;
    t.x2 = box.x2;
    t.y2 = box.y2;
    // Heights are scaled directly, without rounding: with factor 0.1 and offset 100, a stored 250
    // becomes 125.
    t.zmin = t.zmin * factor + offset;
    t.zmax = t.zmax * factor + offset;
  }
}

// Writes the head and data blocks twice: first to hold their places, then again once the offsets
// of the blocks behind them are known. The modified flag is cleared only after everything has been
// written.
BOOL KvtTin::WriteBinary(CFile* file, int* error, HxProgress* progress) {
  if (!file) return FALSE;
  const int total = (m_nPoint + m_nTri) * 2;
  const std::u16string title = GetTitle();
  if (progress) {
    HxProgress::GetStepMask(total);
    progress->SetPos(0);
    progress->SetText(title);
  }
  try {
    const uint64_t base = file->GetPosition();
    ObjectFileHeader header(kObjectKindTin);
    // A refused header is raised as a file exception, so it ends in the same handler as the other
    // write failures.
    if (!header.Write(file)) throw CFileException();
    const uint64_t afterHeader = file->GetPosition();
    // Zeroing leaves triForm at 0, the full triangle form, which matches the records written
    // below.
    _TINFILEHEAD head{};
    head.size = sizeof head;
    head.id = GetId();
    head.disp = m_nDisp;
    DocWriteBytes(file, &head, sizeof head, 0, {});
    WriteFilePtrString(file, &head.entry[0], title, base, 0);
    _TINDATA data{};
    data.size = sizeof data;
    data.coord = GetCoordInfo();
    if (progress) progress->SetText(title);
    WriteFilePtrBlock(file, &head.entry[1], &data, sizeof data, 1, base, 0);
    if (m_nPoint > 0) {
      // One record more than the count, because slot 0 is stored too; ReadTables takes it off
      // again. An empty table is not written, and its zero length tells the reader that there is
      // none.
      WriteFilePtrBlock(file, &data.entry[0], m_pPoint, sizeof(_FPOINT), m_nPoint + 1, base, 0);
      if (progress && progress->Step(m_nPoint, total)) return SetError(error, KvtErrStopped), FALSE;
    }
    if (m_nTri > 0) {
      WriteFilePtrBlock(file, &data.entry[1], m_pTri, sizeof(_TINTRI), m_nTri + 1, base, 0);
      if (progress && progress->Step(m_nPoint + m_nTri, total)) return SetError(error, KvtErrStopped), FALSE;
    }
    WriteFilePtrString(file, &head.entry[6], GetPathNameRaw(), base, 0);
    // The end is remembered so that, after the two blocks are rewritten, the position returns
    // there and whatever the caller writes next follows the object.
    const uint64_t end = file->GetPosition();
    // The entry's offset counts from base, so base is added to get the file position.
    file->Seek(static_cast<int64_t>(base + head.entry[1].offset), CFile::begin);
    DocWriteBytes(file, &data, sizeof data, 0, {});
    file->Seek(static_cast<int64_t>(afterHeader), CFile::begin);
    DocWriteBytes(file, &head, sizeof head, 0, {});
    file->Seek(static_cast<int64_t>(end), CFile::begin);
    if (progress) progress->Finish();
  } catch (const CFileException&) {
    if (progress) progress->Finish();
    SetError(error, KvtErrWriteTable);
    return FALSE;
  }
  SetModified(FALSE);
  SetSaveTime(NowAsOleDate());
  SetError(error, KvtErrNone);
  return TRUE;
}

// Reads the oldest form, whose offsets count from the start of the file, hence the base of 0 in
// each seek. The network is cleared first, so its earlier contents are not kept if the read fails.
BOOL KvtTin::ReadLegacy(CFile* file, int* error, HxProgress* progress) {
  Clear(15);
  try {
    LegacyFileHeader header;
    if (!DocReadExact(file, &header, sizeof header)) return SetError(error, KvtErrRead), FALSE;
    if (!CheckFileHeader(&header, error, nullptr)) return FALSE;
    if (header.nClass != 6) return SetError(error, KvtErrUnsupported), FALSE;
    _TINHEAD5 head{};
    if (!DocReadExact(file, &head, sizeof head)) return SetError(error, KvtErrRead), FALSE;
    if (head.size != static_cast<int32_t>(sizeof head)) return SetError(error, KvtErrBadBlock), FALSE;
    if (head.dispSet) m_nDisp = head.disp;
    // Reads a byte string of at most 4096 bytes. A bad length, offset or read leaves out empty,
    // which the code below takes as no title or path rather than an error.
    auto narrow = [&](int32_t length, int32_t offset, std::u16string& out) {
      out.clear();
      if (length <= 0 || length > 4096 || offset < 0 || !DocSeekBlock(file, 0, offset, length)) return;
      std::string bytes(static_cast<size_t>(length), '\0');
      if (!DocReadExact(file, bytes.data(), length)) return;
      // Cuts the text at its first zero byte, so padding stored behind it does not become part of
      // the string.
      bytes.resize(std::strlen(bytes.c_str()));
      out = HxNarrowToCString(bytes.c_str());
    };
    std::u16string title, path;
    narrow(head.titleLength, head.titleOffset, title);
    narrow(head.pathLength, head.pathOffset, path);
    if (!title.empty()) SetTitle(title);
    if (!path.empty()) SetPathName(path);
    if (progress) progress->SetText(title);
    if (head.hasData == 0) return SetError(error, KvtErrBadBlock), FALSE;
    _TINDATA5 data{};
    if (!DocSeekBlock(file, 0, head.dataOffset, sizeof data) || !DocReadExact(file, &data, sizeof data))
      return SetError(error, KvtErrRead), FALSE;
    if (data.size != static_cast<int32_t>(sizeof data)) return SetError(error, KvtErrBadBlock), FALSE;
    // Starts from the present coordinate block, which the legacy values are then laid over, and is
    // checked before it is installed.
    _COORDINFO block = GetCoordInfo();
    const double pair[2] = {data.zOffset, data.zFactor};
    SetCoordBlockFromLegacy(&block, data.coord, pair);
    if (!IsSaneBlock(block)) return SetError(error, KvtErrBadBlock), FALSE;
    SetData(block);
    if (data.rawLength > 0) {
      if (!DocSeekBlock(file, 0, data.rawOffset, static_cast<uint64_t>(data.rawLength)))
        return SetError(error, KvtErrRead), FALSE;
      // The raw block is kept with 1024 extra elements behind it, and the recorded size includes
      // them: a length of 5000 gives 6024.
      m_LegacyBlob.resize(static_cast<size_t>(data.rawLength) + 1024);
      if (!DocReadExact(file, m_LegacyBlob.data(), data.rawLength)) return SetError(error, KvtErrRead), FALSE;
      m_nLegacyBlobSize = static_cast<int>(m_LegacyBlob.size());
    }
    const _TINSECTION5& ps = data.section[0];
    const _TINSECTION5& ts = data.section[1];
    long long sections = 0;
    for (int k = 0; k < 5; ++k) {
      const int32_t count = data.section[k].count;
      if (count > 0) sections += count;
    }
    const int total = static_cast<int>(std::min<long long>(sections, 0x7FFFFFFF));
    HxProgress::GetStepMask(total);
    // Legacy counts leave out slot 0, unlike those of the current form, so a count of 100 means
    // 101 records to read. Widening before the addition keeps the largest count from overflowing.
    const long long pBytes = (static_cast<long long>(ps.count) + 1) * sizeof(_FPOINT);
    const long long tBytes = (static_cast<long long>(ts.count) + 1) * sizeof(_TINTRI);
    if (ps.count < 0 || ts.count < 0 || !DocSeekBlock(file, 0, ps.offset, pBytes)) return SetError(error, KvtErrRead), FALSE;
    if (!ReservePoints(ps.count + 16)) return SetError(error, KvtErrRowsReserve), FALSE;
    if (!DocReadExact(file, m_pPoint, pBytes)) return SetError(error, KvtErrRead), FALSE;
    if (progress && progress->Step(ps.count, total)) return SetError(error, KvtErrStopped), FALSE;
    // Set only after the points are read, and before CornersInRange, which needs it to judge the
    // triangles.
    m_nPoint = ps.count;
    if (!DocSeekBlock(file, 0, ts.offset, tBytes)) return SetError(error, KvtErrRead), FALSE;
    if (!ReserveTriangles(ts.count + 16)) return SetError(error, KvtErrRowsReserve), FALSE;
    if (!DocReadExact(file, m_pTri, tBytes)) return SetError(error, KvtErrRead), FALSE;
    if (progress && progress->Step(static_cast<int>(std::min<long long>(static_cast<long long>(ps.count) + ts.count,
                                                                        0x7FFFFFFF)),
                                   total))
      return SetError(error, KvtErrStopped), FALSE;
    m_nTri = ts.count;
    if (!CornersInRange()) {
      m_nTri = 0;
      return SetError(error, KvtErrBadBlock), FALSE;
    }
    Update();
    StoredToMap(0);
    OrientTriangles();
    SetModified(FALSE);
    Clear(4);
    SetFormatVersion(500);
    SetError(error, KvtErrNone);
    return TRUE;
  } catch (const CFileException&) {
    return SetError(error, KvtErrRead), FALSE;
  }
}
