#include "layer/SplineFitMap.h"

#include <algorithm>
#include <string>

#include "doc/BlockFile.h"
#include "layer/KvtLayer.h"
#include "util/HxFileBase.h"

SplineFit* SplineFitMap::Lookup(int arc) const {
  auto it = m_map.find(arc);
  return it == m_map.end() ? nullptr : it->second.get();
}

void SplineFitMap::Set(int arc, std::unique_ptr<SplineFit> fit) {
  if (!fit) return;
  fit->arc = arc;
  m_map[arc] = std::move(fit);
}

void SplineFitMap::Remove(int arc) { m_map.erase(arc); }

void SplineFitMap::SetAllTimes(int32_t time) {
  for (auto& entry : m_map) entry.second->TM = time;
}

void SplineFitMap::PurgeStale() {
  for (auto it = m_map.begin(); it != m_map.end();) {
    const _ARC* arc = m_pOwner ? m_pOwner->GetArc(it->first, 0) : nullptr;
    if (!arc || it->second->TM < arc->TM)
      it = m_map.erase(it);
    else
      ++it;
  }
}

namespace {

#pragma pack(push, 4)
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

BOOL SplineFitMap::WriteRenumbered(CFile* file, const std::vector<const SplineFit*>& fits, const std::vector<int>& ids) {
  SplineFitBlockHead head{};
  head.nSize = kBlockHead;
  head.nCount = static_cast<int32_t>(fits.size());
  head.nFirst = kBlockHead;
  DocWriteBytes(file, &head, sizeof head, 0, kNoKey);
  for (size_t i = 0; i < fits.size(); ++i) {
    if (i < ids.size()) {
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

BOOL SplineFitMap::Read(CFile* file, int64_t length) {
  RemoveAll();
  const uint64_t start = file->GetPosition();
  const int64_t room = std::min(length, BytesLeft(file));
  SplineFitBlockHead head;
  if (room < kBlockHead || !DocReadExact(file, &head, sizeof head) || head.nSize != kBlockHead) return FALSE;
  if (head.nFirst < 0 || head.nFirst > room || head.nCount <= 0) return TRUE;
  file->Seek(static_cast<int64_t>(start) + head.nFirst, CFile::begin);
  // Every record takes at least its 32-byte head: a count beyond that is cut.
  int64_t left = room - head.nFirst;
  const int64_t count = std::min<int64_t>(head.nCount, left / 32);
  for (int64_t i = 0; i < count && left >= 32; ++i) {
    const uint64_t at = file->GetPosition();
    auto fit = std::make_unique<SplineFit>();
    const bool ok = fit->Read(file, left);
    left -= static_cast<int64_t>(file->GetPosition() - at);
    if (ok) m_map[fit->arc] = std::move(fit);
  }
  return TRUE;
}

BOOL SplineFitMap::ReadOld(CFile* file, int64_t length, const KvtLayer& layer) {
  if (!Read(file, length)) return FALSE;
  for (auto& entry : m_map) {
    for (_FPOINT& p : entry.second->points) {
      const _LPOINT step(p);
      layer.LPointToFPoint(step, p);
    }
  }
  return TRUE;
}
