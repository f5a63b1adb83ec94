#include "web/cjbk/CJMapSet.h"

#include <cstring>

#include "doc/BlockFile.h"
#include "doc/FilePtr.h"
#include "util/HxFileBase.h"

static_assert(sizeof(char16_t) == 2, "strings are stored as UTF-16LE");

namespace {

constexpr int kEntries = 32;

#pragma pack(push, 4)
struct MapSetHeader {
  int32_t size;
  int32_t version;
  int32_t reserved[2];
  _FILEPTR_S fp[kEntries];
};
#pragma pack(pop)
static_assert(sizeof(MapSetHeader) == CJMapSet::kHeaderBytes);

void WriteStringRecord(CFile* file, uint64_t start, const std::u16string& text, _FILEPTR_S& fp) {
  fp = _FILEPTR_S{};
  if (text.empty()) return;
  fp.offset = static_cast<int64_t>(file->GetPosition() - start);
  fp.count = static_cast<int32_t>(text.size());
  fp.length = 4 + 2 * fp.count;
  const int32_t n = fp.count;
  file->Write(&n, 4);
  file->Write(text.data(), static_cast<unsigned>(2 * text.size()));
}

// The string a short entry describes, read within [start, limit); empty when
// the entry is empty or does not lie there. The bytes there bound its length,
// as they bound the sids of a level: what Write stores reads back whole.
std::u16string ReadStringRecord(CFile* file, uint64_t start, uint64_t limit, const _FILEPTR_S& fp) {
  if (fp.count <= 0 || fp.length <= 0 || fp.offset < 0) return {};
  const uint64_t at = start + static_cast<uint64_t>(fp.offset);
  if (at < start || at + 4 > limit) return {};
  file->Seek(static_cast<int64_t>(at), CFile::begin);
  int32_t n = 0;
  if (!DocReadExact(file, &n, 4)) return {};
  if (n <= 0 || at + 4 + 2 * static_cast<uint64_t>(n) > limit) return {};
  std::u16string text(static_cast<size_t>(n), u'\0');
  if (!DocReadExact(file, text.data(), 2 * static_cast<uint64_t>(n))) return {};
  return text;
}

}  // namespace

void CJMapSet::Write(CFile* file) const {
  const uint64_t start = file->GetPosition();
  MapSetHeader header{};
  header.size = kHeaderBytes;
  header.version = 2;
  file->Write(&header, sizeof header);
  WriteStringRecord(file, start, strSetName, header.fp[0]);
  for (int z = 0; z < kLevels; ++z) {
    const std::vector<std::u16string>& sids = Levels[z];
    const uint64_t p = file->GetPosition();
    _FILEPTR_S& entry = header.fp[z + 1];
    entry.offset = static_cast<int64_t>(p - start);
    entry.count = static_cast<int32_t>(sids.size());
    if (sids.empty()) continue;
    std::vector<_FILEPTR_S> table(sids.size());
    file->Write(table.data(), static_cast<unsigned>(table.size() * sizeof(_FILEPTR_S)));
    for (size_t i = 0; i < sids.size(); ++i) WriteStringRecord(file, start, sids[i], table[i]);
    const uint64_t end = file->GetPosition();
    entry.length = static_cast<int32_t>(end - p);
    file->Seek(static_cast<int64_t>(p), CFile::begin);
    file->Write(table.data(), static_cast<unsigned>(table.size() * sizeof(_FILEPTR_S)));
    file->Seek(static_cast<int64_t>(end), CFile::begin);
  }
  const uint64_t end = file->GetPosition();
  file->Seek(static_cast<int64_t>(start), CFile::begin);
  file->Write(&header, sizeof header);
  file->Seek(static_cast<int64_t>(end), CFile::begin);
}

int CJMapSet::Read(CFile* file, uint64_t limit) {
  const uint64_t start = file->GetPosition();
  if (start > limit || limit - start < sizeof(MapSetHeader)) return 0;
  MapSetHeader header;
  if (!DocReadExact(file, &header, sizeof header) || header.size != kHeaderBytes) return 0;
  strSetName = ReadStringRecord(file, start, limit, header.fp[0]);
  for (int z = 0; z < kLevels; ++z) {
    const _FILEPTR_S& entry = header.fp[z + 1];
    std::vector<std::u16string>& list = Levels[z];
    if (header.version < 2) {
      list.push_back(ReadStringRecord(file, start, limit, entry));
      continue;
    }
    list.clear();
    if (entry.count <= 0) continue;
    const int n = entry.count;
    if (entry.offset < 0) continue;
    const uint64_t at = start + static_cast<uint64_t>(entry.offset);
    const uint64_t bytes = static_cast<uint64_t>(n) * sizeof(_FILEPTR_S);
    if (at < start || at > limit || limit - at < bytes) continue;
    std::vector<_FILEPTR_S> table(static_cast<size_t>(n));
    file->Seek(static_cast<int64_t>(at), CFile::begin);
    if (!DocReadExact(file, table.data(), bytes)) continue;
    for (const _FILEPTR_S& fp : table) list.push_back(ReadStringRecord(file, start, limit, fp));
  }
  return 1;
}

void CJMapSet::MakeStandard() {
  strSetName = u"標準";
  for (int z = 0; z < kLevels; ++z) {
    const char16_t* sid = z <= 1 || z == 19 ? u""
                          : z <= 4          ? u"std-6"
                          : z <= 8          ? u"std-5"
                          : z <= 11         ? u"std-4"
                          : z <= 14         ? u"std-3"
                          : z <= 17         ? u"std-2"
                                            : u"std-1";
    Levels[z] = {sid};
  }
}
