#include "doc/ObjectFileHeader.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "doc/BlockFile.h"
#include "doc/DocError.h"
#include "doc/DocKeys.h"
#include "util/HxConf.h"
#include "util/HxMemFile.h"

namespace {

constexpr int kDirectoryEntries = ObjectFileHeader::kEntryCount;
constexpr int32_t kUnsetValues = static_cast<int32_t>(0xCCCCCCCCu);

const ObjectFileHeader::Form& CurrentForm() {
  static const ObjectFileHeader::Form form{ObjectFileHeader::kVersion, sizeof(_FILEPTR), &DocKeyBlock1792,
                                           &HxConfGetApplication};
  return form;
}

// Texts 4 (the password) and 7 are stored scrambled.
int TextFlags(int text) {
  int entry = ObjectFileHeader::kEntryText0 + text;
  return entry == ObjectFileHeader::kEntryPassword || entry == ObjectFileHeader::kEntryText7 ? kBlockScrambled : 0;
}

void EncodeDirectory(const _FILEPTR* dir, int entrySize, std::vector<BYTE>& out) {
  out.assign(static_cast<size_t>(kDirectoryEntries * entrySize), 0);
  for (int i = 0; i < kDirectoryEntries; ++i) {
    if (entrySize == sizeof(_FILEPTR)) {
      std::memcpy(out.data() + i * entrySize, &dir[i], sizeof(_FILEPTR));
    } else {
      _FILEPTR_S s{};
      s.count = dir[i].count;
      s.length = static_cast<int32_t>(dir[i].length);
      s.offset = dir[i].offset;
      std::memcpy(out.data() + i * entrySize, &s, sizeof s);
    }
  }
}

void DecodeDirectory(const std::vector<BYTE>& in, int entrySize, _FILEPTR* dir) {
  for (int i = 0; i < kDirectoryEntries; ++i) {
    if (entrySize == sizeof(_FILEPTR)) {
      std::memcpy(&dir[i], in.data() + i * entrySize, sizeof(_FILEPTR));
    } else {
      _FILEPTR_S s{};
      std::memcpy(&s, in.data() + i * entrySize, sizeof s);
      ConvertFilePtrS(&s, &dir[i]);
    }
  }
}

}  // namespace

uint64_t ObjectFileChecksum(const void* data, uint64_t bytes) {
  const auto* b = static_cast<const BYTE*>(data);
  uint64_t sum = 0;
  for (uint64_t i = 0; i < bytes; ++i) sum += b[i] & 0xE7u;
  return sum;
}

ObjectFileHeader::ObjectFileHeader(int32_t kind) : ObjectFileHeader(CurrentForm(), kind) {}

ObjectFileHeader::ObjectFileHeader(const Form& form, int32_t kind) : m_form(&form) {
  Reset();
  m_nKind = kind;
}

void ObjectFileHeader::Reset() {
  m_nKind = 0;
  m_nVersion = m_form->version;
  std::fill(std::begin(m_nValues), std::end(m_nValues), 0);
  std::fill(std::begin(m_bytes), std::end(m_bytes), BYTE{0});
  for (std::u16string& t : m_texts) t.clear();
  m_texts[0] = m_form->application();
  std::fill(std::begin(m_times), std::end(m_times), int64_t{0});
  m_nSumError = 0;
}

void ObjectFileHeader::SetPassword(const char16_t* text) { m_texts[kEntryPassword - kEntryText0] = text ? text : u""; }

int ObjectFileHeader::Serialize(CFile* file) {
  if (!file) return 0;
  const std::string& key = m_form->key();
  try {
    int32_t head[kHeadSize / 4] = {};
    head[0] = kHeadSize;
    head[1] = m_nKind;
    head[2] = m_nVersion;
    head[3] = kEntryCount;
    uint64_t start = file->GetPosition();
    file->Write(head, sizeof head);
    std::vector<BYTE> directory(static_cast<size_t>(kEntryCount * m_form->entrySize), 0);
    file->Write(directory.data(), static_cast<unsigned>(directory.size()));

    _FILEPTR dir[kEntryCount] = {};
    WriteFilePtrBlock(file, &dir[kEntryValues], m_nValues, 4, 16, start, 0, key);
    WriteFilePtrBlock(file, &dir[kEntryBytes], m_bytes, 8, 1, start, 0, key);
    for (int i = 0; i < 8; ++i)
      WriteFilePtrString(file, &dir[kEntryText0 + i], m_texts[i], start, TextFlags(i), key);
    m_times[1] = m_pinnedTime ? *m_pinnedTime : static_cast<int64_t>(std::time(nullptr));
    WriteFilePtrBlock(file, &dir[kEntryTimes], m_times, 8, 4, start, kBlockScrambled, key);

    uint64_t end = file->GetPosition();
    if (end - start > UINT32_MAX) return 0;
    head[4] = static_cast<int32_t>(end - start);
    EncodeDirectory(dir, m_form->entrySize, directory);
    file->Seek(static_cast<int64_t>(start), CFile::begin);
    file->Write(head, sizeof head);
    file->Write(directory.data(), static_cast<unsigned>(directory.size()));
    file->Seek(static_cast<int64_t>(end), CFile::begin);
    return 1;
  } catch (const CFileException&) {
    return 0;
  } catch (const CMemoryException&) {
    return 0;
  }
}

int ObjectFileHeader::Parse(CFile* file, int* error) {
  auto malformed = [&] {
    Reset();
    if (error) *error = KvtErrBadBlock;
    return 0;
  };
  if (!file) return malformed();
  const std::string& key = m_form->key();
  uint64_t start = file->GetPosition();
  int32_t head[kHeadSize / 4] = {};
  if (!DocReadExact(file, head, sizeof head) || head[0] != kHeadSize || head[3] != kEntryCount) return malformed();
  std::vector<BYTE> directory(static_cast<size_t>(kEntryCount * m_form->entrySize));
  if (!DocReadExact(file, directory.data(), directory.size())) return malformed();
  _FILEPTR dir[kEntryCount] = {};
  DecodeDirectory(directory, m_form->entrySize, dir);

  m_nKind = head[1];
  m_nVersion = head[2];
  std::fill(std::begin(m_nValues), std::end(m_nValues), 0);
  ReadFilePtrBlock(file, &dir[kEntryValues], m_nValues, 4, 16, start, 0, key);
  // An image whose values were never set holds the fill pattern of
  // uninitialised memory: all sixteen count as zero.
  if (m_nValues[0] == kUnsetValues) std::fill(std::begin(m_nValues), std::end(m_nValues), 0);
  std::fill(std::begin(m_bytes), std::end(m_bytes), BYTE{0});
  ReadFilePtrBlock(file, &dir[kEntryBytes], m_bytes, 8, 1, start, 0, key);
  for (int i = 0; i < 8; ++i) ReadFilePtrString(file, &dir[kEntryText0 + i], m_texts[i], start, TextFlags(i), key);
  std::fill(std::begin(m_times), std::end(m_times), int64_t{0});
  ReadFilePtrBlock(file, &dir[kEntryTimes], m_times, 8, 4, start, kBlockScrambled, key);

  // Leave the file at the end of the image when it is there.
  uint32_t total = static_cast<uint32_t>(head[4]);
  if (!DocSeekBlock(file, start, total, 0)) DocSeekBlock(file, start, 0, 0);
  return 1;
}

int ObjectFileHeader::Write(CFile* file) {
  if (!file) return 0;
  HxMemFile image(TRUE);
  if (!Serialize(&image)) return 0;
  uint64_t sum = ObjectFileChecksum(image.GetBufferPtr(), image.GetLength());
  try {
    DocWriteBytes(file, image.GetBufferPtr(), image.GetLength(), 0, std::string());
    file->Write(&sum, sizeof sum);
    return 1;
  } catch (const CFileException&) {
    return 0;
  }
}

int ObjectFileHeader::Read(CFile* file, int* error) {
  Reset();
  auto fail = [&](int code) {
    if (error) *error = code;
    return 0;
  };
  int32_t head[kHeadSize / 4] = {};
  if (!file || !DocReadExact(file, head, sizeof head)) return fail(KvtErrRead);
  uint32_t total = static_cast<uint32_t>(head[4]);
  if (head[0] != kHeadSize || total <= static_cast<uint32_t>(kHeadSize)) return fail(KvtErrBadBlock);
  // The body and the checksum must be there before any memory is taken.
  if (static_cast<uint64_t>(total) - kHeadSize + sizeof(uint64_t) > DocRemaining(file)) return fail(KvtErrRead);
  std::vector<BYTE> image;
  try {
    image.resize(total);
  } catch (const std::bad_alloc&) {
    return fail(KvtErrRead);
  }
  std::memcpy(image.data(), head, sizeof head);
  uint64_t stored = 0;
  if (!DocReadExact(file, image.data() + kHeadSize, total - kHeadSize) || !DocReadExact(file, &stored, sizeof stored))
    return fail(KvtErrRead);
  if (stored != ObjectFileChecksum(image.data(), image.size())) {
    m_nSumError = 1;
    return fail(KvtErrChecksum);
  }
  HxMemFile view(image.data(), total, 0, FALSE);
  return Parse(&view, error);
}
