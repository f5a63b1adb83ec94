/*
 * Holds one level's entries in a vector and their path texts in a string pool, each entry naming
 * its path by an offset. Edits such as appending, replacing or clearing entries mark the level
 * modified; sorting and the first entry's scratch fields do not. A comparison mode picks the sort
 * key, and equal keys keep their order. Sorting, copying the first entry and writing its scratch
 * fields take the order lock; the plain accessors do not, so a paint sorts before it reads.
 */
#include "wide/KvtWaiLayer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "coord/CoordInfo.h"
#include "db/StringPool.h"
#include "util/HxWideText.h"

KVT_IMPLEMENT_DYNCREATE(KvtWaiLayer, KvtBase)

KvtWaiLayer::KvtWaiLayer() : m_pPool(std::make_unique<StringPool>()) {}

// Defined here because the header only forward-declares StringPool, and the unique_ptr needs the
// complete type to delete it.
KvtWaiLayer::~KvtWaiLayer() = default;

void KvtWaiLayer::SetMgr(KvtMgr* mgr) { KvtBase::SetMgr(mgr); }

BOOL KvtWaiLayer::IsModified() const { return KvtBase::IsModified(); }

_KvtWaiImage* KvtWaiLayer::GetImage(int i) const {
  if (i < 0 || i >= GetImageCount()) return nullptr;
  // The pointer names a slot of the vector: appending can invalidate it, and a sort can put
  // another entry in that slot.
  return const_cast<_KvtWaiImage*>(&m_Images[static_cast<size_t>(i)]);
}

const char16_t* KvtWaiLayer::GetPoolString(uint64_t offset) const { return m_pPool->At(offset); }

const char16_t* KvtWaiLayer::GetImagePath(const _KvtWaiImage* entry) const {
  // Widening through uint32_t keeps an offset above 0x7FFFFFFF intact; a negative Path would
  // otherwise sign-extend to a huge 64-bit offset.
  return entry ? GetPoolString(static_cast<uint32_t>(entry->Path)) : nullptr;
}

// Offset 0 is the pool's empty string: an empty text takes it, as a reader of
// the string list gives it, so that the records' offsets survive a round trip.
uint32_t KvtWaiLayer::AddPoolString(const char16_t* text) { return text && *text ? m_pPool->Add(text) : 0; }

void KvtWaiLayer::SetImagePath(_KvtWaiImage* entry, const char16_t* text) {
  // The modified mark is left to the caller.
  if (entry) entry->Path = static_cast<int32_t>(AddPoolString(text));
}

int KvtWaiLayer::AppendEntry(const _KvtWaiImage& entry) {
  m_Images.push_back(entry);
  SetModified(TRUE);
  return GetImageCount();
}

int KvtWaiLayer::SetEntry(int i, const _KvtWaiImage& entry) {
  _KvtWaiImage* target = GetImage(i);
  if (!target) return 0;
  // The whole 768 bytes are compared, so a different Image pointer alone also counts as a change.
  if (std::memcmp(target, &entry, sizeof entry) != 0) {
    *target = entry;
    SetModified(TRUE);
  }
  return 1;
}

void KvtWaiLayer::RemoveAllImages() {
  if (m_Images.empty()) return;
  // As removing each entry would: the files held open for their paths are closed.
  for (int i = 0; i < GetImageCount(); ++i) CloseFilesOf(i);
  // Emptied only after the loop, which finds each file through its entry's path.
  m_Images.clear();
  m_pPool->Reset();
  SetModified(TRUE);
}

void KvtWaiLayer::ImagesFrom32(const _KvtWaiImage32* src, _KvtWaiImage* dst, int n) {
  for (int i = 0; i < n; ++i) {
    // Copies 760 bytes: the 756-byte record and the 4 reserved ones. The pointer at offset 760 is
    // not covered, hence the explicit null.
    std::memcpy(&dst[i], &src[i], sizeof src[i]);
    dst[i].Image = nullptr;
  }
}

int KvtWaiLayer::ImagesTo32(const _KvtWaiImage* src, _KvtWaiImage32* dst, int n) {
  for (int i = 0; i < n; ++i) {
    std::memcpy(&dst[i], &src[i], sizeof dst[i]);
    dst[i].Reserved = 0;
  }
  return n;
}

int KvtWaiLayer::GetFirstCoordInfo(_COORDINFO& dst) const {
  if (m_Images.empty()) return 0;
  dst = m_Images.front().Frame;
  return 1;
}

int KvtWaiLayer::GetFirstImageType() const { return m_Images.empty() ? 0 : m_Images.front().Frame.CoordType; }

void KvtWaiLayer::ClearImagePointer(int i) {
  if (_KvtWaiImage* entry = GetImage(i)) entry->Image = nullptr;
}

namespace {

std::atomic<int> g_compareMode{0};

int Order(double a, double b) { return a < b ? -1 : (b < a ? 1 : 0); }

int Order2(double a1, double b1, double a2, double b2) {
  const int first = Order(a1, b1);
  return first ? first : Order(a2, b2);
}

// Frames of one coordinate type, by the corner the mode names.
int CompareFrames(const _COORDINFO& a, const _COORDINFO& b, int mode) {
  // Modes 1 and 2 compare corner 0, modes 3 and 4 corner 2; odd and even modes differ in which
  // axis decides first.
  const int c = (mode == 3 || mode == 4) ? 2 : 0;
  switch (a.CoordType) {
    case 1: {
      const CoordInfoPoint& p = a.RectQP[c];
      const CoordInfoPoint& q = b.RectQP[c];
      return (mode == 1 || mode == 3) ? Order2(p.y, q.y, p.x, q.x) : Order2(p.x, q.x, p.y, q.y);
    }
    case 2: {
      const CoordInfoPoint& p = a.DegQP[c];
      const CoordInfoPoint& q = b.DegQP[c];
      // The axes swap roles against type 1: here modes 1 and 3 test x first.
      return (mode == 1 || mode == 3) ? Order2(p.x, q.x, p.y, q.y) : Order2(p.y, q.y, p.x, q.x);
    }
    case 3: {
      auto key = [mode](const _COORDINFO& f, bool second) {
        const double s = f.PaperScaleDenomi;
        // The origin as the frame's XML lists it: northing first.
        const double a1 = f.PaperOrigin.y, b1 = f.PaperOrigin.x;
        if (mode == 1) return second ? b1 : a1;
        if (mode == 2) return second ? a1 : b1;
        // The far corner is the origin plus the size divided by s: origin 100, size 50 and s 0.01
        // give 5100. Modes 1 and 2 return before this division.
        const double first3 = a1 + f.PaperSize.y / s, second3 = b1 + f.PaperSize.x / s;
        if (mode == 3) return second ? second3 : first3;
        return second ? first3 : second3;
      };
      return Order2(key(a, false), key(b, false), key(a, true), key(b, true));
    }
    default:
      return 0;
  }
}

}  // namespace

int KvtWaiLayer::GetCompareMode() { return g_compareMode.load(); }

int KvtWaiLayer::CompareWaiImages(const _KvtWaiImage& a, const _KvtWaiImage& b) const {
  return CompareWaiImagesBy(GetCompareMode(), a, b);
}

int KvtWaiLayer::CompareWaiImagesBy(int mode, const _KvtWaiImage& a, const _KvtWaiImage& b) const {
  switch (mode) {
    case 0: {
      const char16_t* p = GetImagePath(&a);
      const char16_t* q = GetImagePath(&b);
      return HxCompareNoCase(p ? p : u"", q ? q : u"");
    }
    // Compared rather than subtracted, as the difference of two distant keys could overflow an
    // int.
    case 5: return a.WE < b.WE ? -1 : (b.WE < a.WE ? 1 : 0);
    case 10: return Order(a.Resolution, b.Resolution);
    case 1: case 2: case 3: case 4: {
      // Types must be settled first: CompareFrames chooses the fields of both frames by a's type
      // alone.
      if (a.Frame.CoordType != b.Frame.CoordType) return a.Frame.CoordType < b.Frame.CoordType ? -1 : 1;
      return CompareFrames(a.Frame, b.Frame, mode);
    }
    // An unknown mode makes all entries equal, so a sort leaves them as they are.
    default: return 0;
  }
}

void KvtWaiLayer::SortImages(int mode) {
  g_compareMode.store(mode);
  if (m_Images.size() < 2) return;
  // The sort's own mode, not the process-wide one another level may set meanwhile.
  const auto before = [this, mode](const _KvtWaiImage& a, const _KvtWaiImage& b) {
    return CompareWaiImagesBy(mode, a, b) < 0;
  };
  // Entries already in order are not touched: paints sort before they draw,
  // and after the first one a level's entries are only read.
  {
    std::shared_lock<std::shared_mutex> reading(m_orderLock);
    if (std::is_sorted(m_Images.begin(), m_Images.end(), before)) return;
  }
  std::unique_lock<std::shared_mutex> sorting(m_orderLock);
  // Checked again because a shared lock cannot be upgraded: another paint may have sorted between
  // the two locks.
  if (!std::is_sorted(m_Images.begin(), m_Images.end(), before))
    std::stable_sort(m_Images.begin(), m_Images.end(), before);
}

int KvtWaiLayer::GetFirstEntry(_KvtWaiImage& out) const {
  std::shared_lock<std::shared_mutex> reading(m_orderLock);
  if (m_Images.empty()) return 0;
  out = m_Images.front();
  return 1;
}

void KvtWaiLayer::NoteFirstEntry(int levelNo, double resolution) {
  // Reads the front entry, so each call must follow the test for an empty level, under a lock.
  auto same = [&] {
    const _KvtWaiImage& first = m_Images.front();
    return first.LevelNo == levelNo && first.Resolution == resolution;
  };
  {
    std::shared_lock<std::shared_mutex> reading(m_orderLock);
    if (m_Images.empty() || same()) return;
  }
  std::unique_lock<std::shared_mutex> writing(m_orderLock);
  if (m_Images.empty() || same()) return;
  m_Images.front().LevelNo = levelNo;
  m_Images.front().Resolution = resolution;
}

void KvtWaiLayer::CalcResolution(_KvtWaiImage& entry) { entry.Resolution = ResolutionOf(entry); }

double KvtWaiLayer::ResolutionOf(const _KvtWaiImage& entry) {
  CoordInfo frame;
  frame.SetData(entry.Frame);
  _FRECT bounds{};
  double metres = 1;
  if (!frame.GetBounds(bounds)) return 0;
  // For a degree frame, turns the width from degrees into metres; other frames keep the factor 1.
  if (frame.IsDeg()) frame.DegLengthToMeters(1, &metres, nullptr, nullptr);
  const double width = metres * (bounds.x2 - bounds.x1);
  // An image 1000 pixels wide over 500 metres gives 2. A zero, infinite or NaN width gives 0, as
  // do missing bounds.
  return std::isfinite(width) && width != 0 ? entry.Header.biWidth / width : 0;
}
