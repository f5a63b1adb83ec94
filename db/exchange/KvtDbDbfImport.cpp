// KvtDb: reading a dBASE file into an empty table. Field i of the file
// becomes field i of the table; 'N' fields without decimals start as Integer
// and are widened while the records are read. Names and values are in the
// legacy code page, or UTF-8 when the ".cpg" companion says so.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "db/edit/KvtDbFieldEdit.h"
#include "db/edit/KvtDbRecords.h"
#include "db/edit/KvtDbSetText.h"
#include "db/edit/KvtDbSetValue.h"
#include "db/exchange/KvtDbDbfImport.h"
#include "db/exchange/DbfFormat.h"
#include "db/exchange/KvtDbFontMetrics.h"
#include "doc/DocError.h"
#include "util/HxCodePage.h"
#include "util/HxConf.h"
#include "util/HxEncoding.h"
#include "util/HxFileOps.h"
#include "util/HxOpenFile.h"
#include "util/HxPath.h"
#include "util/HxRoad.h"
#include "util/HxWideText.h"

int DbfImportLongCharacterFields() { return HxConfGetInt(u"DbfImport", u"C254", 0); }

int DbfImportMaxFields() {
  const int n = HxConfGetInt(u"DbfImport", u"MaxFields", kDbfDefaultMaxFields);
  return n > 0 ? n : kDbfDefaultMaxFields;
}

namespace {


// The code page the ".cpg" file beside the data file names: "UTF-8" (or
// "UTF8", "65001") or a code page number ("932", "1252"); 0 when there is no
// such file or it names neither.
uint32_t DbfCompanionCodePage(const std::u16string& path) {
  HxPathParts parts(path.c_str());
  const std::u16string cpg = parts.WithExtension(u".cpg");
  if (!HxFileExists(cpg.c_str())) return 0;
  std::unique_ptr<CFile> file(HxOpenReadFile(cpg.c_str()));
  if (!file) return 0;
  char text[256] = {};
  unsigned n = 0;
  try {
    n = file->Read(text, 255);
  } catch (const CFileException&) {
    return 0;
  }
  std::u16string content = HxToWString(std::string_view(text, n), HX_CP_ACP);
  while (!content.empty() && (content.back() == u'\r' || content.back() == u'\n' || content.back() == u' '))
    content.pop_back();
  if (HxEqualsNoCase(content, u"UTF-8") || HxEqualsNoCase(content, u"UTF8") || content == u"65001") return HX_CP_UTF8;
  if (content.empty() || content.size() > 5) return 0;
  uint32_t page = 0;
  for (char16_t c : content) {
    if (c < u'0' || c > u'9') return 0;
    page = page * 10 + static_cast<uint32_t>(c - u'0');
  }
  return page == 932 || page == 936 || page == 949 || page == 950 || (page >= 1250 && page <= 1258) ? page : 0;
}

// The code page of a header's language driver id, 0 for one not known here.
uint32_t LanguageDriverCodePage(uint8_t ldid) {
  switch (ldid) {
    case 0x13: return 932;
    case 0x57: return 1252;
    case 0x7A: return 936;
    case 0x79: return 949;
    case 0x78: return 950;
    case 0xC8: return 1250;
    case 0xC9: return 1251;
    case 0xCB: return 1253;
    case 0xCA: return 1254;
    default: return 0;
  }
}

// Reads up to `count` bytes; the number read (exceptions count as the end).
unsigned ReadSome(CFile& file, void* buffer, unsigned count) {
  try {
    return file.Read(buffer, count);
  } catch (const CFileException&) {
    return 0;
  }
}

// The records are read a block of the file at a time; a record longer than a
// block is read whole.
constexpr size_t kDbfReadBlock = 1 << 20;

// Bytes of the file from a position, through one block read ahead.
class DbfBlockReader {
public:
  DbfBlockReader(CFile& file, uint64_t length) : m_file(file), m_length(length) {}
  // The bytes at `at` (at most `want`, fewer where the file ends); `got` says how many.
  const char* Bytes(uint64_t at, size_t want, size_t& got) {
    if (at < m_start || at + want > m_start + m_bytes.size()) Fill(at, want);
    const uint64_t offset = at - m_start;
    got = offset < m_bytes.size() ? std::min<size_t>(want, m_bytes.size() - static_cast<size_t>(offset)) : 0;
    return m_bytes.data() + offset;
  }

private:
  void Fill(uint64_t at, size_t want) {
    m_start = at;
    m_bytes.clear();
    if (at >= m_length) return;
    const size_t size = static_cast<size_t>(std::min<uint64_t>(std::max(want, kDbfReadBlock), m_length - at));
    m_bytes.resize(size);
    size_t done = 0;
    if (m_file.Seek(static_cast<int64_t>(at), CFile::begin) == at) {
      while (done < size) {
        const unsigned n = ReadSome(m_file, m_bytes.data() + done, static_cast<unsigned>(size - done));
        if (n == 0) break;
        done += n;
      }
    }
    m_bytes.resize(done);  // a file cut while read ends where the bytes end
  }

  CFile& m_file;
  uint64_t m_length;
  uint64_t m_start = 0;
  std::vector<char> m_bytes;
};

struct DbfImportState {
  KvtDb& table;
  CFile& file;
  uint32_t codePage;
  std::vector<DbfFieldDescriptor> descriptors;
  int surplus = 0;
  std::vector<char> buffer;
  std::vector<uint8_t> widened;  // per field: no longer examined

  std::u16string Decode(const char* bytes, size_t n) const {
    return HxToWString(std::string_view(bytes, strnlen(bytes, n)), codePage);
  }
};

// One record's bytes as read from the file: `available` of them (fewer than
// its length where the file ends), read from `cursor` on.
struct DbfRecordBytes {
  const char* bytes;
  uint64_t available;
  uint64_t length;
  uint64_t cursor;
};

int DbfFieldType(const DbfFieldDescriptor& d) {
  switch (d.Type) {
    case 'D': return kFtDateTime;
    case 'F': return kFtReal;
    case 'L': return kFtBool;
    case 'N': return d.Decimals > 0 ? kFtReal : kFtInteger;
    default: return kFtString;
  }
}

// Reads the descriptor list; 0 with the error code on a bad list.
int ReadDescriptors(DbfImportState& s, int* error) {
  const size_t limit = static_cast<size_t>(DbfImportMaxFields());
  for (;;) {
    uint8_t first = 0;
    if (ReadSome(s.file, &first, 1) != 1) {
      *error = KvtErrRead;  // the list runs into the end of the file
      return 0;
    }
    if (first == kDbfDescriptorEnd) return 1;
    if (s.descriptors.size() >= limit) {
      *error = KvtErrRead;
      return 0;
    }
    DbfFieldDescriptor d{};
    auto* bytes = reinterpret_cast<uint8_t*>(&d);
    bytes[0] = first;
    if (ReadSome(s.file, bytes + 1, sizeof d - 1) != sizeof d - 1) {
      *error = KvtErrRead;
      return 0;
    }
    s.descriptors.push_back(d);
  }
}

void CreateFields(DbfImportState& s) {
  const int unit = KvtDbAveCharWidth(s.table.GetFont());
  for (const DbfFieldDescriptor& d : s.descriptors) {
    AddField(s.table, DbfFieldType(d), 0, 1);
    const int index = s.table.GetFieldCount() - 1;
    s.table.SetFieldName(index, s.Decode(d.Name, sizeof d.Name).c_str());
    KvtDbField* f = s.table.GetField(index);
    if (!f) continue;
    f->CharSize = d.Length;
    f->FieldSize = d.Length * unit;
    f->Disp1 = d.Length;
    f->Disp2 = d.Decimals;
    f->DateTimeType = 0x10;
    // A blank number or date is no value (null), as OGR reads it.
    f->Nullable = 1;
    f->ReserveRows(s.table.GetCapacity());
  }
  s.widened.assign(s.descriptors.size(), 0);
}

// Surplus bytes of each 254-byte character field ("C254").
int LongFieldSurplus(const DbfImportState& s, int recordLength) {
  if (!DbfImportLongCharacterFields()) return 0;
  int k = 0, sum = 0;
  for (size_t i = 0; i < s.descriptors.size(); ++i) {
    sum += s.descriptors[i].Length;
    const KvtDbField* f = s.table.GetField(static_cast<int>(i));
    if (f && f->Type == kFtString && s.descriptors[i].Length == 254) ++k;
  }
  if (k == 0) return 0;
  const int surplus = (recordLength - sum) / k;
  return surplus > 0 ? surplus : 0;
}

// Takes a field's bytes into the buffer (at most the buffer, never past the
// record's end); the bytes kept, -1 when the record or the file ends first.
int ReadFieldBytes(DbfImportState& s, int length, DbfRecordBytes& record) {
  const uint64_t room = record.cursor < record.length ? record.length - record.cursor : 0;
  const int want = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(length), room));
  const int keep = std::min(want, kDbfFieldBuffer - 1);
  std::memset(s.buffer.data(), 0, static_cast<size_t>(std::max(keep + 1, 16)));
  const uint64_t left = record.cursor < record.available ? record.available - record.cursor : 0;
  const int got = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(keep), left));
  if (got > 0) std::memcpy(s.buffer.data(), record.bytes + record.cursor, static_cast<size_t>(got));
  record.cursor += static_cast<uint64_t>(got);
  if (got < keep) return -1;
  record.cursor += static_cast<uint64_t>(want - keep);
  return want < length ? -1 : keep;
}

// The value of a number text, or NaN.
double NumberOfText(const char* text, int n) {
  const char* p = text;
  const char* end = text + n;
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  if (p < end && *p == '+') ++p;
  double value = NAN;
  std::from_chars(p, end, value);
  return value;
}

// Widens an Integer field whose value needs more (see the type rules).
void WidenNumberField(DbfImportState& s, int field, const char* text, int n) {
  KvtDbField* f = s.table.GetField(field);
  if (!f || s.widened[static_cast<size_t>(field)] || f->Type != kFtInteger) return;
  const double x = NumberOfText(text, n);
  if (std::isnan(x)) return;
  int type = kFtInteger;
  if (x != std::trunc(x)) type = kFtReal;
  else if (x < -2147483648.0 || x > 2147483647.0)
    type = (x >= -9.223372036854776e18 && x <= 9.223372036854776e18) ? kFtInteger64 : kFtReal;
  if (type == kFtInteger) return;
  std::unique_ptr<KvtDbField> copy(f->Clone());
  copy->Type = type;
  ChangeField(s.table, field, copy.get(), nullptr);
  s.widened[static_cast<size_t>(field)] = 1;
}

// Whether a number or date cell holds no value: only blanks (and NULs), or
// only "*" (a number too wide for its field), or a date of zeros.
bool IsBlankValue(const char* b, int n, bool date) {
  bool blank = true, stars = n > 0, zeros = n > 0;
  for (int i = 0; i < n; ++i) {
    blank = blank && (b[i] == ' ' || b[i] == 0);
    stars = stars && b[i] == '*';
    zeros = zeros && b[i] == '0';
  }
  return blank || stars || (date && zeros);
}

// "YYYY/MM/DD" from the bytes YYYYMMDD, each part cut at a NUL and padded with blanks.
std::string DateText(const char* b) {
  auto part = [b](int offset, int width) {
    std::string out(b + offset, strnlen(b + offset, static_cast<size_t>(width)));
    out.resize(static_cast<size_t>(width), ' ');
    return out;
  };
  return part(0, 4) + "/" + part(4, 2) + "/" + part(6, 2);
}

void ReadField(DbfImportState& s, int field, int record, DbfRecordBytes& bytes, int* error) {
  const DbfFieldDescriptor& d = s.descriptors[static_cast<size_t>(field)];
  int length = d.Length;
  const bool plain = d.Type != 'D' && d.Type != 'F' && d.Type != 'N';
  if (plain && (length == 254 || length == 255)) length += s.surplus;
  const int n = ReadFieldBytes(s, length, bytes);
  if (n < 0) {
    *error = KvtErrRead;
    return;
  }
  const char* b = s.buffer.data();
  if ((d.Type == 'D' || d.Type == 'F' || d.Type == 'N') && IsBlankValue(b, n, d.Type == 'D')) {
    if (KvtDbField* f = s.table.GetField(field)) f->SetNull(record, 1);
    return;
  }
  if (KvtDbField* f = s.table.GetField(field)) f->SetNull(record, 0);
  switch (d.Type) {
    case 'D': {
      const std::string text = DateText(b);
      SetText(s.table, field, record, s.Decode(text.data(), text.size()).c_str());
      return;
    }
    case 'F':
    case 'N':
      WidenNumberField(s, field, b, n);
      SetText(s.table, field, record, s.Decode(b, static_cast<size_t>(n)).c_str());
      return;
    case 'L': {
      const char c = static_cast<char>(n > 0 ? b[0] | 0x20 : 0);
      SetInt(s.table, field, record, c == 'y' || c == 't' || c == '1' ? 1 : 0);
      return;
    }
    default: {
      int first = 0, last = n;
      while (first < last && b[first] == 0) ++first;
      while (last > first && b[last - 1] == ' ') --last;
      SetText(s.table, field, record, s.Decode(b + first, static_cast<size_t>(last - first)).c_str());
      return;
    }
  }
}

// The records follow the descriptor list (an end mark right after it is
// passed over); a record that starts with the end mark ends them. A record
// whose first byte is not the blank of a live record is read from that byte.
void ReadRecords(DbfImportState& s, int recordLength, int* error) {
  if (recordLength <= 0) return;
  uint8_t mark = 0;
  if (ReadSome(s.file, &mark, 1) == 1 && mark != kDbfFileEnd) s.file.Seek(-1, CFile::current);
  const uint64_t start = s.file.GetPosition();
  const uint64_t length = s.file.GetLength();
  DbfBlockReader reader(s.file, length);
  const int fields = static_cast<int>(s.descriptors.size());
  for (uint64_t n = 0;; ++n) {
    const uint64_t at = start + n * static_cast<uint64_t>(recordLength);
    if (at >= length) break;
    size_t got = 0;
    const char* bytes = reader.Bytes(at, static_cast<size_t>(recordLength), got);
    if (got == 0 || static_cast<uint8_t>(bytes[0]) == kDbfFileEnd) break;
    DbfRecordBytes record{bytes, got, static_cast<uint64_t>(recordLength), bytes[0] == ' ' ? 1u : 0u};
    if (!AddRecords(s.table, 1, 0)) break;
    const int number = s.table.GetInfo(0);
    for (int i = 0; i < fields; ++i) ReadField(s, i, number, record, error);
  }
}

}  // namespace

int ImportDbf(KvtDb& table, const std::u16string& name, int* error, HxProgress* /*progress*/) {
  // The caller's name as the road takes it: a relative one against the
  // current folder, as the exports take theirs.
  const std::u16string path = HxRoadCallerName(name);
  int code = 0;
  if (error) *error = 0;
  std::unique_ptr<CFile> file(HxOpenReadFile(path.c_str()));
  if (!file) {
    if (error) *error = KvtErrOpen;
    return 0;
  }
  DbfImportState s{table, *file, HxNarrowCodePageInUse(), {}, 0, {}, {}};
  DbfFileHeader header{};
  if (ReadSome(*file, &header, sizeof header) != sizeof header) return 0;
  // The ".cpg" beside the file, else the header's language driver, else the
  // legacy code page.
  if (const uint32_t page = DbfCompanionCodePage(path)) s.codePage = page;
  else if (const uint32_t ldid = LanguageDriverCodePage(header.Reserved[17])) s.codePage = ldid;
  if ((header.Version & 3) != 3) {
    if (error) *error = KvtErrRead;
    return 0;
  }
  if (!ReadDescriptors(s, &code)) {
    if (error) *error = code;
    return 0;
  }
  if (s.descriptors.empty()) {
    if (error) *error = KvtErrNoFields;
    return 0;
  }
  s.buffer.assign(kDbfFieldBuffer, 0);
  CreateFields(s);
  s.surplus = LongFieldSurplus(s, header.RecordLength);
  try {
    ReadRecords(s, header.RecordLength, &code);
  } catch (const CFileException&) {
    code = KvtErrRead;
  }
  if (error) *error = code;
  ClearRecord(table, 0);
  HxPathParts parts(path.c_str());
  table.SetTitle(parts.Name());
  file->Close();
  return 1;
}
