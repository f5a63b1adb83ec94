/*
 * Builds the display records a layer starts with from the settings and manages the switch from
 * shared to private records. A new layer points at one constant array that SharedDefaults hands
 * out; reads use it until Edit copies it and publishes the copy through an atomic pointer. Set and
 * Read compare before they call Edit, so an equal record never causes a copy.
 */
#include "layer/LayerDispRecords.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/win/WinTypes.h"
#include "util/HxConf.h"

namespace {

// LDShape bytes 0..2 of a new layer's records, by table index and background.
constexpr BYTE kDefaultShape[5][2][3] = {
    {{1, 1, 0}, {0, 0, 0}},  // node
    {{1, 1, 1}, {1, 0, 1}},  // arc
    {{1, 0, 0}, {1, 0, 0}},  // polygon
    {{1, 1, 0}, {1, 1, 0}},  // point
    {{1, 0, 0}, {1, 0, 0}},  // mesh cell
};

LayerDispRecords::Array DefaultRecords() {
  LayerDisp base;
  const int size = HxConfGetInt(u"SystemEnvMgr", u"LayerFontSize", 0);
  if (size != 0) {
    // Points become pixels at 96 per inch in integer arithmetic: 12 gives 16, 10 gives 960 / 72 =
    // 13. Size 0 keeps the height LayerDisp starts with.
    base.Font.lfHeight = size * 96 / 72;
    base.Font.lfWidth = 0;
  }
  const std::u16string face = HxConfGetString(u"SystemEnvMgr", u"LayerFontFace", u"");
  if (!face.empty()) {
    std::memset(base.Font.lfFaceName, 0, sizeof base.Font.lfFaceName);
    // Copies UTF-16 units, two bytes each, and stops one short of the buffer so that the zero fill
    // above ends the name.
    std::memcpy(base.Font.lfFaceName, face.data(), std::min<size_t>(face.size(), LF_FACESIZE - 1) * 2);
  }
  LayerDispRecords::Array records;
  for (int index = 0; index < 5; ++index) {
    for (int bk = 0; bk < 2; ++bk) {
      LayerDisp& d = records[static_cast<size_t>(index * 2 + bk)];
      d = base;
      std::memcpy(d.LDShape, kDefaultShape[index][bk], 3);
      d.LDAttrib[6] = 1;
      d.SizeFix = 1;
    }
  }
  return records;
}

bool SameRecords(const LayerDispRecords::Array& a, const LayerDispRecords::Array& b) {
  return std::equal(a.begin(), a.end(), b.begin(), [](const LayerDisp& x, const LayerDisp& y) { return x.Equals(y); });
}

// The records of the settings as they are now, shared with the layers made
// before while the settings give the same ones.
std::shared_ptr<const LayerDispRecords::Array> SharedDefaults() {
  static std::mutex lock;
  static std::shared_ptr<const LayerDispRecords::Array> last;
  LayerDispRecords::Array now = DefaultRecords();
  std::lock_guard<std::mutex> guard(lock);
  // Layers holding the replaced array keep it alive through their own pointers.
  if (!last || !SameRecords(*last, now)) last = std::make_shared<const LayerDispRecords::Array>(now);
  return last;
}

// Taken only while a layer makes its own records.
std::mutex& OwnLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

LayerDispRecords::LayerDispRecords() : m_shared(SharedDefaults()) {}

LayerDisp& LayerDispRecords::Edit(size_t index) {
  Array* own = m_published.load(std::memory_order_acquire);
  if (!own) {
    std::lock_guard<std::mutex> guard(OwnLock());
    // Another thread may have published a copy while this one waited for the lock; without this
    // second look its records would be replaced.
    own = m_published.load(std::memory_order_relaxed);
    if (!own) {
      m_own = std::make_unique<Array>(*m_shared);
      own = m_own.get();
      // Published only once the copy is complete; the release pairs with the acquire loads of the
      // readers.
      m_published.store(own, std::memory_order_release);
    }
  }
  return (*own)[index];
}

bool LayerDispRecords::Set(size_t index, const LayerDisp& record) {
  if ((*this)[index].Equals(record)) return false;
  Edit(index).Copy(record);
  return true;
}

int LayerDispRecords::Read(size_t index, CFile* file) {
  LayerDisp record = (*this)[index];
  const int result = record.Read(file);
  Set(index, record);
  return result;
}

void LayerDispRecords::CopyFrom(const LayerDispRecords& other) {
  // Copying from itself would drop the layer's own records before they could be copied.
  if (&other == this) return;
  m_shared = other.m_shared;
  m_published.store(nullptr, std::memory_order_release);
  m_own.reset();
  if (const Array* theirs = other.m_published.load(std::memory_order_acquire)) {
    m_own = std::make_unique<Array>(*theirs);
    m_published.store(m_own.get(), std::memory_order_release);
  }
}
