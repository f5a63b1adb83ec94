/*
 * Keeps spline shapes by arc ID and moves them between the map, files and memory images. A shape
 * carries a time stamp that is compared with its arc's, so a shape left behind by a later arc edit
 * can be recognised, skipped or dropped. On disk a block head is followed by records, each a fixed
 * head and its points; the memory image of one record has the same layout. The map owns its
 * records, and the pointers that lookups return end when a record is removed or replaced.
 */
#include "layer/SplineFitMap.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>

#include "doc/BlockFile.h"
#include "layer/KvtLayer.h"
#include "util/HxFileBase.h"
#include "util/HxMemFile.h"

SplineFit* SplineFitMap::Lookup(int arc) const {
  auto it = m_map.find(arc);
  return it == m_map.end() ? nullptr : it->second.get();
}

// Stores without a validity test and overwrites the record's own arc, so that it agrees with the
// key.
void SplineFitMap::Set(int arc, std::unique_ptr<SplineFit> fit) {
  if (!fit) return;
  fit->arc = arc;
  m_map[arc] = std::move(fit);
}

BOOL SplineFitMap::Remove(int arc) { return m_map.erase(arc) ? TRUE : FALSE; }

void SplineFitMap::SetAllTimes(int32_t time) {
  for (auto& entry : m_map) entry.second->TM = time;
}

// A record goes when its arc is not live, its shape is not valid or its stamp does not match the
// arc's. Without an owner no arc is found, and the map is emptied.
void SplineFitMap::PurgeStale() {
  for (auto it = m_map.begin(); it != m_map.end();) {
    const _ARC* arc = m_pOwner ? m_pOwner->GetArc(it->first, 0) : nullptr;
    if (!arc || !it->second->IsValid() || !it->second->IsCurrentFor(arc->TM))
      it = m_map.erase(it);
    else
      ++it;
  }
}

namespace {

#pragma pack(push, 4)
// Written and read as raw bytes, so the order, widths and packing of the fields are the stored
// format.
struct SplineFitHead {
  int32_t tag;
  int32_t arc;
  int32_t type;
  int32_t TM;
  int32_t count;
  int32_t reversed;
  int32_t reserved[2];
};
struct SplineFitBlockHead {
  int32_t nSize;
  int32_t reserved0[3];
  int32_t nCount;
  int32_t nFirst;
  uint8_t reserved1[72];
};
#pragma pack(pop)
static_assert(sizeof(SplineFitHead) == 32 && sizeof(SplineFitBlockHead) == 96);

const std::string kNoKey;

// Bytes from the file position to the file's end.
int64_t BytesLeft(CFile* file) {
  // A position at or past the end gives 0, which keeps the unsigned subtraction from wrapping.
  const uint64_t at = file->GetPosition();
  const uint64_t length = file->GetLength();
  return length > at ? static_cast<int64_t>(length - at) : 0;
}

}  // namespace

int64_t SplineFit::Write(CFile* file) const {
  SplineFitHead head{};
  head.tag = kTag;
  head.arc = arc;
  head.type = type;
  head.TM = TM;
  head.count = static_cast<int32_t>(points.size());
  head.reversed = reversed ? 1 : 0;
  DocWriteBytes(file, &head, sizeof head, 0, kNoKey);
  if (!points.empty()) DocWriteBytes(file, points.data(), points.size() * sizeof(_FPOINT), 0, kNoKey);
  return GetImageSize();
}

// The count is checked against the room left before memory is taken for the points, so a damaged
// count cannot ask for more than the block holds. The fields are set only once everything is read;
// a failed read leaves the record as it was.
bool SplineFit::Read(CFile* file, int64_t room) {
  SplineFitHead head;
  if (room < static_cast<int64_t>(sizeof head) || !DocReadExact(file, &head, sizeof head)) return false;
  if (head.tag != kTag || head.count < 0) return false;
  const int64_t bytes = static_cast<int64_t>(head.count) * static_cast<int64_t>(sizeof(_FPOINT));
  if (bytes > room - static_cast<int64_t>(sizeof head)) return false;
  std::vector<_FPOINT> read(static_cast<size_t>(head.count));
  if (bytes > 0 && !DocReadExact(file, read.data(), static_cast<uint64_t>(bytes))) return false;
  points = std::move(read);
  arc = head.arc;
  type = head.type;
  TM = head.TM;
  reversed = (head.reversed & 0xFF) != 0;
  return true;
}

// Records beyond the end of ids keep their own arc, so an empty list writes them all as they are.
BOOL SplineFitMap::WriteRenumbered(CFile* file, const std::vector<const SplineFit*>& fits, const std::vector<int>& ids) {
  SplineFitBlockHead head{};
  head.nSize = kBlockHead;
  head.nCount = static_cast<int32_t>(fits.size());
  head.nFirst = kBlockHead;
  DocWriteBytes(file, &head, sizeof head, 0, kNoKey);
  for (size_t i = 0; i < fits.size(); ++i) {
    if (i < ids.size()) {
      // The new ID goes into a copy, since the record still belongs to a map under its old ID.
      SplineFit stored = *fits[i];
      stored.arc = ids[i];
      stored.Write(file);
    } else {
      fits[i]->Write(file);
    }
  }
  return TRUE;
}

BOOL SplineFitMap::Write(CFile* file) const {
  std::vector<const SplineFit*> fits;
  fits.reserve(m_map.size());
  for (const auto& entry : m_map) fits.push_back(entry.second.get());
  return WriteRenumbered(file, fits, {});
}

// The map is emptied first, so a refused block leaves it empty. A sound head without records is
// still a success.
BOOL SplineFitMap::Read(CFile* file, int64_t length) {
  RemoveAll();
  const uint64_t start = file->GetPosition();
  const int64_t room = std::min(length, BytesLeft(file));
  SplineFitBlockHead head;
  if (room < kBlockHead || !DocReadExact(file, &head, sizeof head) || head.nSize != kBlockHead) return FALSE;
  if (head.nFirst < 0 || head.nFirst > room || head.nCount <= 0) return TRUE;
  // nFirst counts from the start of the block, which need not be the start of the file.
  file->Seek(static_cast<int64_t>(start) + head.nFirst, CFile::begin);
  // Every record takes at least its 32-byte head: a count beyond that is cut.
  int64_t left = room - head.nFirst;
  // With 100 bytes left, at most 3 records are tried, whatever the head says.
  const int64_t count = std::min<int64_t>(head.nCount, left / 32);
  for (int64_t i = 0; i < count && left >= 32; ++i) {
    const uint64_t at = file->GetPosition();
    auto fit = std::make_unique<SplineFit>();
    const bool ok = fit->Read(file, left);
    left -= static_cast<int64_t>(file->GetPosition() - at);
    // When an arc comes twice, the later record replaces the earlier one.
    if (ok) m_map[fit->arc] = std::move(fit);
  }
  return TRUE;
}

BOOL SplineFitMap::ReadOld(CFile* file, int64_t length, const KvtLayer& layer) {
  if (!Read(file, length)) return FALSE;
  for (auto& entry : m_map) {
    for (_FPOINT& p : entry.second->points) {
      // The point is copied first because the conversion writes its result over p.
      const _LPOINT step(p);
      layer.LPointToFPoint(step, p);
    }
  }
  return TRUE;
}

// ---- one record ----------------------------------------------------------------------------------

namespace {

// Time 0 stands for the current time.
uint32_t StampOrNow(uint32_t time) { return time ? time : static_cast<uint32_t>(std::time(nullptr)); }

// Minimum point count per shape type; 0 for types that are never valid.
int MinimumPoints(int type) {
  switch (type) {
    case 1: case 2: case 3: case 12: case 20: return 4;
    case 10: return 2;
    case 11: case 13: return 3;
    case 21: return 6;
    default: return 0;
  }
}

}  // namespace

_FPOINT* SplineFit::GetPoint(int i) {
  return (i >= 0 && i < GetCount()) ? &points[static_cast<size_t>(i)] : nullptr;
}

BOOL SplineFit::GetPointCopy(int i, _FPOINT& out) const {
  if (i < 0 || i >= GetCount()) return FALSE;
  out = points[static_cast<size_t>(i)];
  return TRUE;
}

BOOL SplineFit::SetPoint(int i, const _FPOINT& p) {
  if (i < 0 || i >= GetCount()) return FALSE;
  points[static_cast<size_t>(i)] = p;
  return TRUE;
}

BOOL SplineFit::IsValid() const {
  const int need = MinimumPoints(type);
  return need > 0 && GetCount() >= need ? TRUE : FALSE;
}

// The buffer must hold GetImageSize() bytes; nothing here checks it.
int64_t SplineFit::ToImage(BYTE* buffer) const {
  SplineFitHead head{};
  head.tag = kTag;
  head.arc = arc;
  head.type = type;
  head.TM = TM;
  head.count = static_cast<int32_t>(points.size());
  head.reversed = reversed ? 1 : 0;
  std::memcpy(buffer, &head, sizeof head);
  if (!points.empty()) std::memcpy(buffer + sizeof head, points.data(), points.size() * sizeof(_FPOINT));
  return GetImageSize();
}

BOOL SplineFit::FromImage(const BYTE* buffer, int64_t size) {
  SplineFitHead head;
  if (!buffer || size < static_cast<int64_t>(sizeof head)) return FALSE;
  std::memcpy(&head, buffer, sizeof head);
  // The size must match exactly: 3 points need 3 x 24 + 32 = 104 bytes. The tests come before the
  // first change, so a refused image leaves the record untouched.
  if (head.tag != kTag || head.count < 0 || size != 24 * static_cast<int64_t>(head.count) + 32) return FALSE;
  points.resize(static_cast<size_t>(head.count));
  if (head.count > 0) std::memcpy(points.data(), buffer + sizeof head, points.size() * sizeof(_FPOINT));
  arc = head.arc;
  type = head.type;
  TM = head.TM;
  reversed = (head.reversed & 0xFF) != 0;
  return TRUE;
}

// Copies by way of the image, so a field that the image does not carry would not reach the clone.
std::unique_ptr<SplineFit> SplineFit::Clone() const {
  std::vector<BYTE> image(static_cast<size_t>(GetImageSize()));
  ToImage(image.data());
  auto copy = std::make_unique<SplineFit>();
  copy->FromImage(image.data(), static_cast<int64_t>(image.size()));
  return copy;
}

// Types below 10 reverse their whole point list. From 10 on, the points have fixed roles: at most
// one pair is swapped, and the reversed flag records the direction. For type 11, points A, B, C
// become C, B, A.
BOOL SplineFit::Reverse(uint32_t time) {
  auto swapPoints = [this](size_t a, size_t b) {
    // A list too short for the pair is left alone.
    if (a < points.size() && b < points.size()) std::swap(points[a], points[b]);
  };
  switch (type) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9:
      std::reverse(points.begin(), points.end());
      break;
    case 10: case 20: break;
    case 11: case 13: swapPoints(0, 2); break;
    case 12: swapPoints(1, 2); break;
    case 21: swapPoints(3, 4); break;
    // Leaves before the flag and the stamp change.
    default: return FALSE;
  }
  if (type >= 10) reversed = !reversed;
  TM = static_cast<int32_t>(StampOrNow(time));
  return TRUE;
}

BOOL SplineFit::Translate(double dx, double dy, uint32_t time) {
  for (_FPOINT& p : points) {
    p.x += dx;
    p.y += dy;
  }
  TM = static_cast<int32_t>(StampOrNow(time));
  return TRUE;
}

// ---- the map ---------------------------------------------------------------------------------------

BOOL SplineFitMap::Set(std::unique_ptr<SplineFit> fit) {
  // A refused shape does not disturb the record already stored for the arc.
  if (!fit || !fit->IsValid()) return FALSE;
  const int arc = fit->arc;
  m_map[arc] = std::move(fit);
  return TRUE;
}

// On failure the arc ends up with no shape at all, because the old one no longer describes it.
BOOL SplineFitMap::SetShape(int arc, const std::vector<_FPOINT>& points, int type, uint32_t time) {
  auto fit = std::make_unique<SplineFit>();
  fit->arc = arc;
  fit->type = type;
  fit->TM = static_cast<int32_t>(StampOrNow(time));
  fit->points = points;
  // Must be read before Set, which destroys the old record.
  if (SplineFit* old = Lookup(arc)) fit->reversed = old->reversed;
  if (Set(std::move(fit))) return TRUE;
  Remove(arc);
  return FALSE;
}

BOOL SplineFitMap::Translate(int arc, double dx, double dy, uint32_t time) {
  SplineFit* fit = Lookup(arc);
  return fit ? fit->Translate(dx, dy, time) : FALSE;
}

BOOL SplineFitMap::Reverse(int arc, uint32_t time) {
  SplineFit* fit = Lookup(arc);
  return fit ? fit->Reverse(time) : FALSE;
}

BOOL SplineFitMap::SetTime(int arc, uint32_t time) {
  SplineFit* fit = Lookup(arc);
  if (!fit) return FALSE;
  // Stored as given: 0 stays 0 here and is not turned into the current time.
  fit->TM = static_cast<int32_t>(time);
  return TRUE;
}

SplineFit* SplineFitMap::LookupCurrent(int arc, uint32_t time) const {
  SplineFit* fit = Lookup(arc);
  return fit && fit->IsCurrentFor(static_cast<int32_t>(time)) ? fit : nullptr;
}

// FALSE means that the arc has no shape now, whether it had none or lost an outdated one; a
// pointer looked up earlier is then dead.
BOOL SplineFitMap::DropIfOlder(int arc, uint32_t time) {
  SplineFit* fit = Lookup(arc);
  if (!fit) return FALSE;
  if (fit->IsCurrentFor(static_cast<int32_t>(time))) return TRUE;
  Remove(arc);
  return FALSE;
}

// out receives the points of an outdated shape too; the returned 0 tells that they are not
// current. Without a record out is not touched.
int SplineFitMap::GetPoints(int arc, std::vector<_FPOINT>& out, uint32_t time) const {
  const SplineFit* fit = Lookup(arc);
  if (!fit) return 0;
  out = fit->points;
  return fit->IsCurrentFor(static_cast<int32_t>(time)) ? fit->type : 0;
}

BOOL SplineFitMap::CopyOut(int arc, SplineFit& dest, uint32_t time) const {
  const SplineFit* fit = LookupCurrent(arc, time);
  if (!fit) return FALSE;
  dest = *fit->Clone();
  return TRUE;
}

// Builds a second map, so that exchanged IDs such as 1 to 2 and 2 to 1 do not overwrite each
// other. An arc outside the table, or with a new ID of 0 or less, loses its shape. If two arcs get
// the same new ID, the one with the higher old key stays.
void SplineFitMap::Renumber(const std::vector<int>& newId) {
  if (!m_pOwner || m_map.empty()) return;
  // The table is indexed by old arc ID: its size gives the old arc count.
  std::map<int, std::unique_ptr<SplineFit>> fresh;
  for (auto& [key, fit] : m_map) {
    const int arc = fit->arc;
    if (arc < 1 || static_cast<size_t>(arc) >= newId.size()) continue;
    const int to = newId[static_cast<size_t>(arc)];
    if (to <= 0) continue;
    fit->arc = to;
    fresh[to] = std::move(fit);
  }
  m_map = std::move(fresh);
}

// Copies through the file format in memory, so the copy holds what a stored block would. It is
// made with a null owner.
std::unique_ptr<SplineFitMap> SplineFitMap::Dup() const {
  HxMemFile memory;
  Write(&memory);
  const int64_t length = static_cast<int64_t>(memory.GetLength());
  // Read starts at the file position, which the writing left at the end.
  memory.SeekToBegin();
  auto copy = std::make_unique<SplineFitMap>(nullptr);
  copy->Read(&memory, length);
  return copy;
}

namespace {
// A position is the key of the record it stands at, moved up so that no key
// gives 0.
int64_t FitPosition(int key) { return static_cast<int64_t>(key) - INT32_MIN + 1; }
// Undoes FitPosition: key 5 has position 2147483654 and comes back as 5, and the lowest int stands
// at position 1.
int FitKey(int64_t position) { return static_cast<int>(position - 1 + INT32_MIN); }
}  // namespace

int64_t SplineFitMap::GetStartPosition() const { return m_map.empty() ? 0 : FitPosition(m_map.begin()->first); }

// The position is a key and not an iterator, so the record just returned may be removed before the
// next call. Position 0 ends the walk.
void SplineFitMap::GetNext(int64_t& position, int& arc, SplineFit*& fit) const {
  arc = 0;
  fit = nullptr;
  if (position <= 0) return;
  // If the record at the position has gone, the search takes the next higher key.
  auto it = m_map.lower_bound(FitKey(position));
  if (it == m_map.end()) {
    position = 0;
    return;
  }
  arc = it->first;
  fit = it->second.get();
  ++it;
  position = it == m_map.end() ? 0 : FitPosition(it->first);
}
