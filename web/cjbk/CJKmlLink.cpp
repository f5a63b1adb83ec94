#include "web/cjbk/CJKmlLink.h"

#include <algorithm>

#include "doc/BlockFile.h"
#include "doc/FilePtr.h"
#include "util/HxMemFile.h"

namespace {

void WriteInt(CFile* f, int32_t v) { f->Write(&v, 4); }

bool ReadInt(CFile* f, int32_t& v) { return DocReadExact(f, &v, 4); }

void WriteText(CFile* f, const std::u16string& s) {
  const int32_t n = static_cast<int32_t>(std::min<size_t>(s.size(), CJKmlLink::kMaxChars));
  WriteInt(f, n);
  if (n > 0) f->Write(s.data(), static_cast<unsigned>(2 * n));
}

// A count outside 1..4094 reads nothing more of the string: the record's
// following fields are then read from where the count ended.
bool ReadText(CFile* f, std::u16string& s) {
  int32_t n = 0;
  if (!ReadInt(f, n)) return false;
  s.clear();
  if (n <= 0 || n > CJKmlLink::kMaxChars) return true;
  if (DocRemaining(f) < 2 * static_cast<uint64_t>(n)) return false;
  s.resize(static_cast<size_t>(n));
  return DocReadExact(f, s.data(), 2 * static_cast<uint64_t>(n));
}

}  // namespace

CJKmlLink::CJKmlLink(const CJKmlLink& other) { *this = other; }

CJKmlLink& CJKmlLink::operator=(const CJKmlLink& other) {
  if (this == &other) return *this;
  nVisible = other.nVisible;
  nType = other.nType;
  nAlpha = other.nAlpha;
  strName = other.strName;
  strUrl = other.strUrl;
  nMinLodPixels = other.nMinLodPixels;
  nMaxLodPixels = other.nMaxLodPixels;
  rcRegion = other.rcRegion;
  Overlays.clear();
  for (const auto& o : other.Overlays) Overlays.push_back(std::make_unique<KvtScreenOverlay>(*o));
  return *this;
}

void CJKmlLink::Write(CFile* file) const {
  WriteInt(file, 2);
  WriteInt(file, nVisible);
  WriteInt(file, nAlpha);
  WriteText(file, strName);
  WriteText(file, strUrl);
  WriteInt(file, nType);
  WriteInt(file, nMinLodPixels);
  WriteInt(file, nMaxLodPixels);
  const double region[4] = {rcRegion.x1, rcRegion.y1, rcRegion.x2, rcRegion.y2};
  file->Write(region, sizeof region);
  const int32_t n = static_cast<int32_t>(std::min<size_t>(Overlays.size(), kMaxOverlays));
  WriteInt(file, n);
  if (n <= 0) return;
  const uint64_t table = file->GetPosition();
  std::vector<_FILEPTR_S> entries(static_cast<size_t>(n));
  file->Write(entries.data(), static_cast<unsigned>(entries.size() * sizeof(_FILEPTR_S)));
  for (int32_t i = 0; i < n; ++i) {
    const uint64_t at = file->GetPosition();
    Overlays[static_cast<size_t>(i)]->WriteBlock(file);
    entries[static_cast<size_t>(i)] = {static_cast<int32_t>(file->GetPosition() - at), 1, static_cast<int64_t>(at - table)};
  }
  const uint64_t end = file->GetPosition();
  file->Seek(static_cast<int64_t>(table), CFile::begin);
  file->Write(entries.data(), static_cast<unsigned>(entries.size() * sizeof(_FILEPTR_S)));
  file->Seek(static_cast<int64_t>(end), CFile::begin);
}

int CJKmlLink::Read(CFile* file) {
  int32_t version = 0;
  if (!ReadInt(file, version) || version < 1) return 0;
  if (!ReadInt(file, nVisible) || !ReadInt(file, nAlpha) || !ReadText(file, strName) || !ReadText(file, strUrl))
    return 0;
  if (version < 2) return 1;
  double region[4] = {};
  int32_t n = 0;
  if (!ReadInt(file, nType) || !ReadInt(file, nMinLodPixels) || !ReadInt(file, nMaxLodPixels) ||
      !DocReadExact(file, region, sizeof region) || !ReadInt(file, n))
    return 0;
  rcRegion = _FRECT{region[0], region[1], region[2], region[3]};
  if (n <= 0) return 1;
  const uint64_t table = file->GetPosition();
  const uint64_t fileEnd = file->GetLength();
  if (n > 0x10000 || DocRemaining(file) < static_cast<uint64_t>(n) * sizeof(_FILEPTR_S)) return 0;
  std::vector<_FILEPTR_S> entries(static_cast<size_t>(n));
  if (!DocReadExact(file, entries.data(), entries.size() * sizeof(_FILEPTR_S))) return 0;
  // Where the records end: the next record of the list starts there.
  uint64_t end = file->GetPosition();
  for (const _FILEPTR_S& e : entries) {
    if (e.offset <= 0 || e.length <= 0) continue;
    const uint64_t at = table + static_cast<uint64_t>(e.offset);
    if (at > fileEnd || static_cast<uint64_t>(e.length) > fileEnd - at) continue;
    end = std::max(end, at + static_cast<uint64_t>(e.length));
    if (n > kMaxOverlays) continue;
    file->Seek(static_cast<int64_t>(at), CFile::begin);
    auto overlay = std::make_unique<KvtScreenOverlay>();
    if (overlay->Read(file, e.length)) Overlays.push_back(std::move(overlay));
  }
  file->Seek(static_cast<int64_t>(end), CFile::begin);
  return 1;
}

int CJKmlLinksRead(const std::vector<uint8_t>& bytes, int count, std::vector<CJKmlLink>& out) {
  if (bytes.empty() || count <= 0) return 0;
  std::vector<uint8_t> copy = bytes;
  CMemFile file(copy.data(), static_cast<unsigned>(copy.size()));
  int read = 0;
  for (int i = 0; i < count; ++i) {
    CJKmlLink link;
    if (!link.Read(&file)) break;
    if (!link.strUrl.empty()) out.push_back(std::move(link));  // a link without an address is dropped
    ++read;
  }
  return read;
}

std::vector<uint8_t> CJKmlLinksWrite(const std::vector<CJKmlLink>& links) {
  CMemFile file;
  for (const CJKmlLink& link : links) link.Write(&file);
  return std::vector<uint8_t>(file.GetBufferPtr(), file.GetBufferPtr() + file.GetLength());
}
