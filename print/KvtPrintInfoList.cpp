// The file of a list of print layouts.
#include "print/KvtPrintInfoList.h"

#include <cstring>
#include <string_view>

#include "doc/BlockFile.h"
#include "doc/FilePtr.h"
#include "platform/fs/FsSafeSave.h"
#include "print/KvtPrintInfo.h"
#include "util/HxFile.h"
#include "util/HxFileBase.h"
#include "util/HxMemFile.h"
#include "util/HxOpenFile.h"
#include "util/HxWideText.h"

namespace {

// Also the lowest offset an entry may hold: offsets count from the header's first byte, so a
// smaller one would point into the header.
constexpr int32_t kListHeaderSize = 128;
// More layouts than any project holds: a table claiming more is no list.
constexpr int32_t kMaxListedLayouts = 100000;

#pragma pack(push, 4)
// The defaults make a fresh header pass the reader's Size check. The fields before Table take 32
// bytes, so the four _FILEPTR share the other 96, 24 bytes each.
struct PrintLayoutListHeader {
  int32_t Size = kListHeaderSize;
  uint8_t Reserved[28] = {};
  _FILEPTR Table{};
  _FILEPTR Spare[3] = {};
};
#pragma pack(pop)
static_assert(sizeof(PrintLayoutListHeader) == kListHeaderSize, "the list header is stored as 128 bytes");

}  // namespace

// Lengths and offsets are known once the layouts are out, so a blank header and table hold the
// space first and are written over at the end. A failure midway returns 0 and leaves the bytes
// written so far in the file.
int WritePrintInfoList(CFile* file, const std::vector<KvtPrintInfo*>& layouts) {
  if (!file || layouts.size() > static_cast<size_t>(kMaxListedLayouts)) return 0;
  try {
    const uint64_t start = file->GetPosition();
    PrintLayoutListHeader head;
    std::vector<_FILEPTR> table(layouts.size(), _FILEPTR{});
    file->Write(&head, sizeof head);
    if (!table.empty()) file->Write(table.data(), static_cast<unsigned>(table.size() * sizeof(_FILEPTR)));
    for (size_t i = 0; i < layouts.size(); ++i) {
      if (!layouts[i]) return 0;
      const uint64_t at = file->GetPosition();
      if (!layouts[i]->WriteBinary(file, nullptr, nullptr)) return 0;
      table[i].count = 1;
      table[i].length = static_cast<int64_t>(file->GetPosition() - at);
      // Counted from the header, so the list may start anywhere in a file. For two layouts of 500
      // and 300 bytes the table ends at 128 + 2 * 24 = 176, and the offsets are 176 and 676.
      table[i].offset = static_cast<int64_t>(at - start);
    }
    const uint64_t end = file->GetPosition();
    head.Table.count = static_cast<int32_t>(layouts.size());
    head.Table.offset = kListHeaderSize;
    head.Table.length = static_cast<int64_t>(end - start) - kListHeaderSize;
    file->Seek(static_cast<int64_t>(start), CFile::begin);
    file->Write(&head, sizeof head);
    if (!table.empty()) file->Write(table.data(), static_cast<unsigned>(table.size() * sizeof(_FILEPTR)));
    file->Seek(static_cast<int64_t>(end), CFile::begin);
  } catch (const CFileException&) {
    return 0;
  }
  return 1;
}

int ReadPrintInfoList(CFile* file, std::vector<std::unique_ptr<KvtPrintInfo>>& layouts) {
  if (!file) return 0;
  int read = 0;
  try {
    const uint64_t start = file->GetPosition();
    const uint64_t size = file->GetLength();
    PrintLayoutListHeader head;
    if (!DocReadExact(file, &head, sizeof head) || head.Size != kListHeaderSize) return 0;
    const int32_t n = head.Table.count;
    // A list written with no layouts has count 0 and ends here, so it loads as 0.
    if (n <= 0 || n > kMaxListedLayouts || head.Table.offset < kListHeaderSize) return 0;
    const uint64_t tableAt = start + static_cast<uint64_t>(head.Table.offset);
    const uint64_t tableBytes = static_cast<uint64_t>(n) * sizeof(_FILEPTR);
    // Subtracting from size, once tableAt is known to lie within it, keeps the unsigned arithmetic
    // from wrapping.
    if (tableAt > size || tableBytes > size - tableAt) return 0;
    std::vector<_FILEPTR> table(static_cast<size_t>(n));
    file->Seek(static_cast<int64_t>(tableAt), CFile::begin);
    if (!DocReadExact(file, table.data(), tableBytes)) return 0;
    for (const _FILEPTR& entry : table) {
      if (entry.count != 1 || entry.offset < kListHeaderSize || entry.length <= 0) continue;
      const uint64_t at = start + static_cast<uint64_t>(entry.offset);
      if (at > size || static_cast<uint64_t>(entry.length) > size - at) continue;
      // Each layout is sought by its own offset, so one that fails to read does not shift the
      // next.
      file->Seek(static_cast<int64_t>(at), CFile::begin);
      auto layout = std::make_unique<KvtPrintInfo>();
      if (!layout->ReadBinary(file, nullptr, nullptr)) continue;
      layouts.push_back(std::move(layout));
      ++read;
    }
  } catch (const CFileException&) {
    // Layouts read before the exception stay in the vector and count as success.
    return read > 0 ? 1 : 0;
  }
  return read > 0 ? 1 : 0;
}

int SavePrintInfoList(const std::u16string& path, const std::vector<KvtPrintInfo*>& layouts) {
  if (path.empty()) return 0;
  HxMemFile memory;
  if (!WritePrintInfoList(&memory, layouts)) return 0;
  // A view into memory's buffer, not a copy; memory has to live until the save returns.
  const std::string_view bytes(reinterpret_cast<const char*>(memory.GetBufferPtr()),
                               static_cast<size_t>(memory.GetLength()));
  return FsSaveFile(HxUtf8FromU16(path), bytes) ? 1 : 0;
}

int LoadPrintInfoList(const std::u16string& path, std::vector<std::unique_ptr<KvtPrintInfo>>& layouts) {
  std::unique_ptr<HxFile> file(HxOpenReadHxFile(path.c_str(), 0));
  if (!file) return 0;
  return ReadPrintInfoList(file.get(), layouts);
}
