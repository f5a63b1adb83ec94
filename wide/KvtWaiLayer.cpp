#include "wide/KvtWaiLayer.h"

#include <cstring>

#include "db/StringPool.h"

KVT_IMPLEMENT_DYNCREATE(KvtWaiLayer, KvtBase)

KvtWaiLayer::KvtWaiLayer() : m_pPool(std::make_unique<StringPool>()) {}

KvtWaiLayer::~KvtWaiLayer() = default;

void KvtWaiLayer::SetMgr(KvtMgr* mgr) { KvtBase::SetMgr(mgr); }

BOOL KvtWaiLayer::IsModified() const { return KvtBase::IsModified(); }

_KvtWaiImage* KvtWaiLayer::GetImage(int i) const {
  if (i < 0 || i >= GetImageCount()) return nullptr;
  return const_cast<_KvtWaiImage*>(&m_Images[static_cast<size_t>(i)]);
}

const char16_t* KvtWaiLayer::GetPoolString(uint64_t offset) const { return m_pPool->At(offset); }

const char16_t* KvtWaiLayer::GetImagePath(const _KvtWaiImage* entry) const {
  return entry ? GetPoolString(static_cast<uint32_t>(entry->Path)) : nullptr;
}

// Offset 0 is the pool's empty string: an empty text takes it, as a reader of
// the string list gives it, so that the records' offsets survive a round trip.
uint32_t KvtWaiLayer::AddPoolString(const char16_t* text) { return text && *text ? m_pPool->Add(text) : 0; }

void KvtWaiLayer::SetImagePath(_KvtWaiImage* entry, const char16_t* text) {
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
  if (std::memcmp(target, &entry, sizeof entry) != 0) {
    *target = entry;
    SetModified(TRUE);
  }
  return 1;
}

void KvtWaiLayer::RemoveAllImages() {
  if (m_Images.empty()) return;
  m_Images.clear();
  m_pPool->Reset();
  SetModified(TRUE);
}

void KvtWaiLayer::ImagesFrom32(const _KvtWaiImage32* src, _KvtWaiImage* dst, int n) {
  for (int i = 0; i < n; ++i) {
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
