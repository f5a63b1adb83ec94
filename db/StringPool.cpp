#include "db/StringPool.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "doc/BlockFile.h"
#include "platform/crypt/CryptDigest.h"
#include "util/HxEncoding.h"
#include "util/HxFileBase.h"
#include "util/HxScrambler.h"
#include "util/HxTextFile.h"

namespace {

constexpr size_t kStageBytes = 0x10000;
constexpr size_t kWorkUnits = 0x11000;  // more than any 16-bit length
// Input of plain UTF-16 pool files is read in pieces growing from the first
// to the bulk size.
constexpr uint64_t kFirstPiece = 0x1000, kBulkPiece = 0x100000;

size_t UnitLength(const char16_t* text) { return std::char_traits<char16_t>::length(text); }

// SHA-1 of the password's bytes; false for a null or empty password.
bool PasswordDigest(const char* password, uint8_t digest[20]) {
  if (!password || !*password) return false;
  const std::vector<uint8_t> d = CryptDigest::Of(CryptDigest::Sha1, password, std::strlen(password));
  if (d.size() != 20) return false;
  std::memcpy(digest, d.data(), 20);
  return true;
}

std::unique_ptr<HxScrambler> MakeScrambler(const char* password, int direction) {
  return std::make_unique<HxScrambler>(password, static_cast<int>(std::strlen(password)), direction, 0);
}

// Collects bytes and writes them in pieces of at most kStageBytes. The
// buffer grows with what is put (an empty table's text field, written for
// every empty copy of a layer, takes none).
class Stage {
public:
  explicit Stage(CFile* file) : m_file(file) {}
  void Put(const void* bytes, size_t count, HxScrambler* scrambler) {
    if (m_bytes.size() + count > kStageBytes) Flush();
    const size_t at = m_bytes.size();
    m_bytes.insert(m_bytes.end(), static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + count);
    if (scrambler) scrambler->Run(m_bytes.data() + at, static_cast<int64_t>(count));
  }
  void Flush() {
    if (!m_bytes.empty()) m_file->Write(m_bytes.data(), static_cast<unsigned>(m_bytes.size()));
    m_bytes.clear();
  }

private:
  CFile* m_file;
  std::vector<uint8_t> m_bytes;
};

struct Placed {
  uint64_t read, used;
  int records;
};

// Places the records complete in the input buf[read, end) as ReadWideRecords
// describes, from record `records` on and before record `wanted`; where the
// input, the used size and the record count are then. Everything the loop
// carries stays in registers (out of line: inside the caller the record count
// would live in memory).
[[gnu::noinline]] Placed PlaceRecords(uint8_t* buf, uint64_t read, uint64_t end, uint64_t used, int records, int wanted,
                    uint32_t* offsets) {
  // The next record is found from a pointer (one add after the load of its
  // length): the walk from record to record is the loop's critical path.
  int j = records;
  uint8_t* at = buf + read;
  const uint8_t* const stop = buf + end;
  while (j < wanted && stop - at >= 2) {
    uint16_t length;
    std::memcpy(&length, at, 2);
    const uint64_t bytes = static_cast<uint64_t>(length) * 2;
    if (static_cast<uint64_t>(stop - at) - 2 < bytes) break;
    at[0] = at[1] = 0;  // a terminator, or input already read
    if (length != 0) {
      if (at + 2 != buf + used) {
        std::memmove(buf + used, at + 2, bytes);
        buf[used + bytes] = buf[used + bytes + 1] = 0;
      }
      offsets[j] = static_cast<uint32_t>(used);
      used += bytes + 2;
    }
    at += bytes + 2;
    ++j;
  }
  return {static_cast<uint64_t>(at - buf), used, j};
}

// Detaches the reader from the caller's file on every way out, so that the
// reader never closes it.
struct ReaderGuard {
  HxTextReader& reader;
  ~ReaderGuard() { reader.Detach(); }
};

}  // namespace

StringPool::StringPool() { Reset(); }
StringPool::~StringPool() = default;

void StringPool::Reset() {
  ResetBuffer(16, 4);
  m_nFileCount = 0;
}

const char16_t* StringPool::At(uint64_t offset) const {
  if (!m_pBuf || offset >= m_nUsed || (offset & 1)) return nullptr;
  return reinterpret_cast<const char16_t*>(m_pBuf + offset);
}

uint32_t StringPool::Add(const char16_t* text) { return text ? Add(text, UnitLength(text)) : 0; }

uint32_t StringPool::Add(const char16_t* text, size_t units) {
  if (!text || units > kMaxUnits) return 0;
  const uint64_t n = (static_cast<uint64_t>(units) + 1) * 2;
  if (!m_pBuf || m_nUsed + n >= m_nSize) {
    // Growing may move the buffer: copy a text that lies in it first.
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    std::u16string copy;
    if (m_pBuf && p >= m_pBuf && p <= m_pBuf + m_nSize) {
      copy.assign(text, units);
      text = copy.data();
    }
    if (!Reserve(n)) return 0;
    return Add(text, units);
  }
  const uint64_t at = m_nUsed;
  std::memmove(m_pBuf + at, text, units * 2);
  std::memset(m_pBuf + at + units * 2, 0, 2);
  m_nUsed += n;
  return static_cast<uint32_t>(at);
}

uint32_t StringPool::Set(uint32_t, const char16_t* text) { return Add(text); }

int StringPool::WriteFile(CFile* file, const uint32_t* offsets, int count, const char* password) const {
  if (!file) return 0;
  if (count < 0 || (count > 0 && !offsets)) count = 0;
  for (int i = 0; i < count; ++i) {
    const char16_t* s = At(offsets[i]);
    if (s && UnitLength(s) > kMaxUnits) return 0;
  }
  uint8_t head[kHeadSize] = {};
  const int32_t fields[4] = {kHeadSize, 1, count, 0};
  std::memcpy(head, fields, sizeof fields);
  std::unique_ptr<HxScrambler> scrambler;
  if (PasswordDigest(password, head + 16)) {
    head[12] = 1;
    scrambler = MakeScrambler(password, 0);
  }
  file->Write(head, sizeof head);

  Stage stage(file);
  for (int i = 0; i < count; ++i) {
    const char16_t* s = At(offsets[i]);
    const uint16_t length = s ? static_cast<uint16_t>(UnitLength(s)) : 0;
    stage.Put(&length, 2, nullptr);
    if (length) stage.Put(s, static_cast<size_t>(length) * 2, scrambler.get());
  }
  stage.Flush();
  return 1;
}

int StringPool::ReadFile(CFile* file, uint32_t* offsets, int count, const char* password) {
  uint8_t head[kHeadSize];
  const int32_t recordCount = ReadHead(file, head);
  if (recordCount <= 0) return 0;
  if (!offsets || count < 1) return recordCount;
  std::memset(offsets, 0, static_cast<size_t>(count) * sizeof *offsets);

  int32_t form, scrambledWord;
  std::memcpy(&form, head + 4, 4);
  std::memcpy(&scrambledWord, head + 12, 4);
  bool right = true;
  std::unique_ptr<HxScrambler> scrambler;
  if (scrambledWord == 1) {
    uint8_t digest[20];
    right = PasswordDigest(password, digest) && std::memcmp(digest, head + 16, 20) == 0;
    if (right) scrambler = MakeScrambler(password, 1);
  }
  if (form == 1 && right && !scrambler) ReadWideRecords(file, offsets, count, recordCount);
  else ReadRecords(file, offsets, count, recordCount, form == 1, scrambler.get(), right);
  return right ? recordCount : -1;
}

int StringPool::ReadRecords(CFile* file, uint32_t* offsets, int count, int recordCount, int wide,
                            HxScrambler* scrambler, bool passwordRight) {
  HxTextReader reader(file);
  ReaderGuard guard{reader};
  std::vector<char16_t> units(kWorkUnits);
  std::vector<char> bytes(kWorkUnits);
  int j = 0;
  for (; j < recordCount && j < count; ++j) {
    uint16_t length;
    if (!reader.ReadBytes(&length, 2)) break;
    if (length == 0) continue;
    const int byteCount = wide ? length * 2 : length;
    if (wide && passwordRight && !scrambler) {
      const int stored = ReadWideInPlace(reader, length);
      if (stored < 0) break;
      offsets[j] = static_cast<uint32_t>(stored);
      continue;
    }
    void* target = wide ? static_cast<void*>(units.data()) : static_cast<void*>(bytes.data());
    if (!reader.ReadBytes(target, byteCount)) break;
    size_t textUnits = 0;
    if (passwordRight) {
      if (scrambler) scrambler->Run(target, byteCount);
      textUnits = wide ? length : static_cast<size_t>(HxToWide(bytes.data(), length, units.data(), static_cast<int>(kWorkUnits)));
    }
    offsets[j] = Add(units.data(), textUnits);
  }
  const uint64_t position = reader.GetPosition();
  reader.Detach();
  file->Seek(static_cast<int64_t>(position), CFile::begin);
  return j;
}

// Plain UTF-16 records read in large pieces straight into the free part of
// the pool, then put in place: a record [n][n units] becomes [n units][0] in
// the same bytes, which is where Add would have placed it. The input starts
// over the terminator before the used end, so that each record's units land
// in place and its length word where the previous terminator goes (cleared
// once read): only records after an empty one (which takes no pool bytes)
// move down, until the next piece is read. The same offsets, pool bytes and
// file position as reading record by record; the pieces grow with what has
// been read, up to kBulkPiece, and the pool gives back what it grew beyond
// its strings.
int StringPool::ReadWideRecords(CFile* file, uint32_t* offsets, int count, int recordCount) {
  const int wanted = std::min(count, recordCount);
  uint64_t remaining = DocRemaining(file);
  if (remaining == 0 || !m_pBuf) return ReadRecords(file, offsets, count, recordCount, 1, nullptr, true);
  // The input overlaps the last 2 used bytes only when they are a terminator.
  const uint64_t lead = m_nUsed >= 2 && m_pBuf[m_nUsed - 2] == 0 && m_pBuf[m_nUsed - 1] == 0 ? 2 : 0;
  const uint64_t first = m_nUsed - lead;
  uint64_t read = first, end = first;  // unplaced input lies in [read, end)
  // The terminator under the input (the last placed text's, or the one
  // there before) is cleared on every way out.
  const auto finish = [&] {
    if (lead) m_pBuf[m_nUsed - 2] = m_pBuf[m_nUsed - 1] = 0;
    TrimAndClearFree();
  };
  int j = 0;
  bool ended = false, sized = false;
  try {
    while (j < wanted) {
      const Placed placed = PlaceRecords(m_pBuf, read, end, m_nUsed, j, wanted, offsets);
      read = placed.read;
      m_nUsed = placed.used;
      j = placed.records;
      if (j >= wanted) break;
      if (!sized && j > 0) {
        sized = true;
        PresizeFor(m_nUsed - first, j, wanted - j, end - read + remaining + 2);
      }
      // The partial record moves down to the start of the input again, then
      // more input follows it.
      const uint64_t partial = end - read;
      std::memmove(m_pBuf + m_nUsed - lead, m_pBuf + read, partial);
      read = m_nUsed - lead;
      end = read + partial;
      const uint64_t piece = std::min(remaining, std::clamp<uint64_t>(end - first, kFirstPiece, kBulkPiece));
      if (piece == 0) {
        ended = true;
        break;
      }
      if (!ReserveUncleared(partial + piece + 2)) {
        // No room for the piece: what is left goes record by record, the
        // partial record read again.
        finish();
        file->Seek(-static_cast<int64_t>(partial), CFile::current);
        return j + ReadRecords(file, offsets + j, count - j, recordCount - j, 1, nullptr, true);
      }
      const unsigned got = file->Read(m_pBuf + end, static_cast<unsigned>(piece));
      if (got == 0) {
        ended = true;
        break;
      }
      end += got;
      remaining -= std::min<uint64_t>(remaining, got);
    }
  } catch (const CFileException&) {
    finish();
    throw;
  }
  // The free part of the pool stays cleared; the file stays after the last
  // record placed, or at the end of the input when it ended inside a record.
  finish();
  if (!ended && end > read) file->Seek(-static_cast<int64_t>(end - read), CFile::current);
  return j;
}

// Grows the pool once to what `more` records take at the mean size of the
// `done` records that took `placed` bytes (half as much again, as later
// records may be longer, and room for a piece of input), at most `most`
// bytes, so that it is not moved again and again while it fills: memory
// reserved and never touched costs nothing, and the pool gives back what is
// left over when it is read. Nothing happens when that memory cannot be had:
// the pool then grows as it goes.
void StringPool::PresizeFor(uint64_t placed, int done, int more, uint64_t most) {
  const double expected = static_cast<double>(placed) / done * more * 1.5 + static_cast<double>(kBulkPiece);
  const uint64_t n = std::min(most, static_cast<uint64_t>(std::min(expected, static_cast<double>(kMaxBytes))));
  ReserveUncleared(n);
}

// A stored UTF-16 text read straight into the pool, as Add would place it:
// its offset, 0 when the pool cannot grow (the bytes are passed over), -1
// when the input ends.
int64_t StringPool::ReadWideInPlace(HxTextReader& reader, uint16_t length) {
  const uint64_t n = (static_cast<uint64_t>(length) + 1) * 2;
  const int byteCount = length * 2;
  if ((!m_pBuf || m_nUsed + n >= m_nSize) && !Reserve(n)) {
    std::vector<uint8_t> skipped(static_cast<size_t>(byteCount));
    return reader.ReadBytes(skipped.data(), byteCount) ? 0 : -1;
  }
  uint8_t* at = m_pBuf + m_nUsed;
  if (!reader.ReadBytes(at, byteCount)) {
    std::memset(at, 0, static_cast<size_t>(byteCount));  // the free part of the pool stays cleared
    return -1;
  }
  at[byteCount] = at[byteCount + 1] = 0;
  const uint64_t offset = m_nUsed;
  m_nUsed += n;
  return static_cast<int64_t>(offset);
}

bool StringPool::AcceptHead(const uint8_t* head) const {
  int32_t form, scrambled;
  std::memcpy(&form, head + 4, 4);
  std::memcpy(&scrambled, head + 12, 4);
  return form == 1 && scrambled != 1;
}

uint32_t StringPool::ReadOne(CFile* file, int n) {
  uint32_t length;
  if (!LocateRecord(file, n, 2, 2, length) || length == 0) return 0;
  const uint64_t bytes = static_cast<uint64_t>(length) * 2;
  if (bytes > DocRemaining(file)) return 0;
  std::u16string text(length, u'\0');
  if (!DocReadExact(file, text.data(), bytes)) return 0;
  m_nLast = static_cast<int32_t>(Set(static_cast<uint32_t>(m_nLast), text.c_str()));
  return static_cast<uint32_t>(m_nLast);
}
