// KvtDb: writing chosen fields and records as a dBASE III file, and the
// narrow text of one value in that file. The file is written beside the
// target with "~" appended and moved into place when complete.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbDate.h"
#include "db/KvtDbFieldType.h"
#include "db/exchange/DbfFormat.h"
#include "db/exchange/KvtDbDbfExport.h"
#include "db/link/KvtDbRefresh.h"
#include "db/exchange/KvtDbExportList.h"
#include "doc/DocError.h"
#include "util/HxCodePage.h"
#include "util/HxEncoding.h"
#include "util/HxFileOps.h"
#include "util/HxFormat.h"
#include "util/HxNudgeDouble.h"
#include "util/HxOpenFile.h"
#include "util/HxPath.h"

namespace {

constexpr int kDbfValueBuffer = 8192;
constexpr unsigned kValueFollow = 0x1;
constexpr unsigned kValueUtf8 = 0x10;

struct DbfColumn {
  int field = 0;
  int base = 0;  // base type of the values
  DbfFieldDescriptor descriptor{};
};

// A time of day without a date.
bool IsTimeOnly(const KvtDbField* f) { return f && f->Type == kFtDateTime && f->DateTimeType == 2; }

// A date, or a date with a time: a 'D' field of the date, as OGR writes both.
bool IsDbfDate(const KvtDbField* f) { return f && f->Type == kFtDateTime && !IsTimeOnly(f); }

// The language driver id of the header for a code page (0: none).
uint8_t LanguageDriverOf(uint32_t page) {
  switch (page) {
    case 437: return 0x01;
    case 850: return 0x02;
    case 1252: return 0x57;
    case 932: return 0x13;
    case 936: return 0x7A;
    case 949: return 0x79;
    case 950: return 0x78;
    case 1250: return 0xC8;
    case 1251: return 0xC9;
    case 1253: return 0xCB;
    case 1254: return 0xCA;
    default: return 0;
  }
}

// Whether the text survives the code page both ways.
bool FitsCodePage(std::u16string_view text, uint32_t page) {
  return HxToWString(HxToString(text, page), page) == text;
}

bool IsRealBase(int base) { return base == kFtReal || base == kFtDegree || base == kFtRotation; }

// The field name in the file's code page, at most 10 bytes, never cut inside a character.
void PutDbfName(DbfFieldDescriptor& d, const char16_t* name, uint32_t page) {
  const std::string narrow = HxToString(name ? name : u"", page);
  size_t n = 0;
  while (n < narrow.size() && narrow[n]) {
    const size_t step = HxIsLeadByte(page, static_cast<unsigned char>(narrow[n])) ? 2 : 1;
    if (n + step > 10 || n + step > narrow.size()) break;
    n += step;
  }
  std::memcpy(d.Name, narrow.data(), n);
}

// The longest formatted value of the column among the records, at least 1,
// raised to Disp1, at most 255.
int MeasureColumn(KvtDb& table, const DbfColumn& c, const std::vector<int>& records, unsigned valueFlags,
                  std::vector<char>& buffer) {
  int longest = 1;
  for (int record : records)
    longest = std::max(longest, FormatDbfValue(table, c.field, record, buffer.data(),
                                                                   kDbfValueBuffer, valueFlags));
  const KvtDbField* f = table.GetField(c.field);
  if (f && f->Disp1 > longest) longest = f->Disp1;
  return std::min(longest, 255);
}

DbfColumn DescribeColumn(KvtDb& table, int field, const std::vector<int>& records, unsigned valueFlags,
                         std::vector<char>& buffer) {
  DbfColumn c;
  c.field = field;
  const KvtDbField* f = table.GetField(field);
  c.base = table.GetFieldType(field, 1, valueFlags ? 10 : 0);
  DbfFieldDescriptor& d = c.descriptor;
  PutDbfName(d, f->Name, (valueFlags & kValueUtf8) ? HX_CP_UTF8 : HxNarrowCodePageInUse());
  const int scale = f->Disp2 >= 1 ? f->Disp2 : 1;
  if ((IsRealBase(c.base) || c.base == kFtDateTime) && IsDbfDate(f)) {
    d.Type = 'D', d.Length = 8, d.Decimals = 8;
  } else if (c.base == kFtInteger || c.base == kFtInteger64) {
    d.Type = 'N', d.Length = static_cast<uint8_t>(MeasureColumn(table, c, records, valueFlags, buffer));
  } else if (IsRealBase(c.base) || c.base == kFtNumeric) {
    d.Type = 'N', d.Decimals = static_cast<uint8_t>(std::min(scale, 255));
    d.Length = static_cast<uint8_t>(MeasureColumn(table, c, records, valueFlags, buffer));
  } else if (c.base == kFtBool) {
    d.Type = 'L', d.Length = 1, d.Decimals = 1;
  } else {
    d.Type = 'C', d.Length = static_cast<uint8_t>(MeasureColumn(table, c, records, valueFlags, buffer));
  }
  return c;
}

bool IsRightAligned(int base) {
  return base == kFtInteger || base == kFtInteger64 || base == kFtReal || base == kFtNumeric || base == kFtRotation;
}

// One cell of exactly the column's length.
void FillCell(const DbfColumn& c, const char* text, int n, char* cell) {
  const int width = c.descriptor.Length;
  std::memset(cell, ' ', static_cast<size_t>(width));
  if (n <= 0) {
    // No date: zeros, as OGR writes it and reads it back as null.
    if (c.descriptor.Type == 'D') std::memset(cell, '0', static_cast<size_t>(width));
    return;
  }
  if (c.descriptor.Type == 'L') {
    cell[0] = text[0] == '1' ? 'T' : 'F';
    return;
  }
  if (IsRightAligned(c.base) && n < width) {
    std::memcpy(cell + (width - n), text, static_cast<size_t>(n));
    return;
  }
  std::memcpy(cell, text, static_cast<size_t>(std::min(n, width)));
}

DbfFileHeader MakeHeader(size_t fields, size_t records, int recordLength, uint32_t page) {
  DbfFileHeader h{};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  h.Version = 3;
  // Years since 1900, as dBASE and GDAL count them.
  h.Year = static_cast<uint8_t>(std::clamp(local.tm_year, 0, 255));
  h.Month = static_cast<uint8_t>(local.tm_mon + 1);
  h.Day = static_cast<uint8_t>(local.tm_mday);
  h.RecordCount = static_cast<uint32_t>(records);
  h.HeaderLength = static_cast<uint16_t>(32 * fields + 33);
  h.RecordLength = static_cast<uint16_t>(recordLength);
  h.Reserved[17] = LanguageDriverOf(page);  // byte 29 of the header
  return h;
}

void WriteRecords(KvtDb& table, CFile& file, const std::vector<DbfColumn>& columns, const std::vector<int>& records,
                  unsigned valueFlags, int recordLength) {
  std::vector<char> value(kDbfValueBuffer);
  std::vector<char> row(static_cast<size_t>(recordLength));
  for (int record : records) {
    row[0] = ' ';
    size_t at = 1;
    for (const DbfColumn& c : columns) {
      const int n =
          FormatDbfValue(table, c.field, record, value.data(), kDbfValueBuffer, valueFlags);
      FillCell(c, value.data(), n, row.data() + at);
      at += c.descriptor.Length;
    }
    file.Write(row.data(), static_cast<unsigned>(row.size()));
  }
}

}  // namespace

namespace {

// Whether a name or a text value of the export cannot be written in the code
// page (it then goes out as UTF-8, as OGR writes such tables, never as "?").
bool NeedsUtf8(KvtDb& table, const std::vector<int>& list, const std::vector<int>& records, unsigned valueFlags,
               uint32_t page) {
  std::vector<char> buffer(kDbfValueBuffer);
  for (int field : list) {
    const KvtDbField* f = table.GetField(field);
    if (f && !FitsCodePage(f->Name, page)) return true;
    for (int record : records) {
      const int n = FormatDbfValue(table, field, record, buffer.data(), kDbfValueBuffer, valueFlags | kValueUtf8);
      if (n > 0 && !FitsCodePage(HxUtf8DecodeString(std::string_view(buffer.data(), static_cast<size_t>(n))), page))
        return true;
    }
  }
  return false;
}

}  // namespace

int ExportDbf(KvtDb& table, const std::u16string& path, unsigned valueFlags, unsigned flags,
                                  const std::vector<int>* fields, int* error, HxProgress* /*progress*/) {
  uint32_t page = (valueFlags & kValueUtf8) ? HX_CP_UTF8 : HxNarrowCodePageInUse();
  const int written = KvtDbWriteReplacing(path, error, [&](CFile& file, int* code) {
    const std::vector<int> list = KvtDbExportFields(table, fields, flags);
    Refresh(table, 0xFFFF);
    const std::vector<int> records = KvtDbExportRecords(table, flags);
    if (page != HX_CP_UTF8 && NeedsUtf8(table, list, records, valueFlags, page)) {
      valueFlags |= kValueUtf8;
      page = HX_CP_UTF8;
    }
    std::vector<char> buffer(kDbfValueBuffer);
    std::vector<DbfColumn> columns;
    int recordLength = 1;
    for (int i : list) {
      columns.push_back(DescribeColumn(table, i, records, valueFlags, buffer));
      recordLength += columns.back().descriptor.Length;
    }
    // Both lengths are 16-bit words of the header.
    if (32 * columns.size() + 33 > 0xFFFF || recordLength > 0xFFFF) {
      *code = KvtErrWriteTable;
      return 0;
    }
    const DbfFileHeader header = MakeHeader(columns.size(), records.size(), recordLength, page);
    file.Write(&header, sizeof header);
    for (const DbfColumn& c : columns) file.Write(&c.descriptor, sizeof c.descriptor);
    const uint8_t end = kDbfDescriptorEnd;
    file.Write(&end, 1);
    WriteRecords(table, file, columns, records, valueFlags, recordLength);
    const uint8_t eof = kDbfFileEnd;
    file.Write(&eof, 1);
    return 1;
  });
  if (!written) return 0;
  // The code page beside the table, as GDAL and other readers look for it.
  const std::string name = page == HX_CP_UTF8 ? std::string("UTF-8") : std::to_string(page);
  HxPathParts parts(path.c_str());
  return KvtDbWriteReplacing(parts.WithExtension(u".cpg"), error, [&](CFile& file, int*) {
    file.Write(name.data(), static_cast<unsigned>(name.size()));
    return 1;
  });
}

int FormatDbfValue(KvtDb& table, int field, int record, char* buffer, int size,
                                       unsigned valueFlags) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  const KvtDbField* exported = table.GetField(field);
  if (!exported) return 0;
  _DBFIELD_DATA data;
  const KvtDbField* holder = nullptr;
  const void* value = nullptr;
  if (valueFlags & kValueFollow) {
    if (table.GetData(field, record, &data, 10) == 2 && !data.byNull) value = data.pValue, holder = data.pField;
  } else {
    KvtDbField* f = nullptr;
    value = table.GetRawValue(field, record, 0, &f);
    holder = f;
    if (f && f->IsNull(record)) value = nullptr;
  }
  if (!value || !holder) return 0;
  std::u16string text;
  switch (holder->Type) {
    case kFtString: text = static_cast<const char16_t*>(value); break;
    case kFtInteger:
    case kFtIntegerZeroForward: text = HxFormat(u"%d", RecGet<int32_t>(value, 0)); break;
    case kFtInteger64: text = HxFormat(u"%I64d", RecGet<int64_t>(value, 0)); break;
    case kFtReal:
    case kFtRotation:
    case kFtDegree: {
      const double x = RecGet<double>(value, 0);
      if (std::isnan(x)) break;
      int precision = holder->Disp2 + (holder->Type == kFtDegree || (holder->Flags & kFieldHex) ? 4 : 0);
      if (precision < 1) precision = 1;
      text = HxFormat(u"%*.*f", exported->Disp1, precision, NudgeDouble(x));
      break;
    }
    default:
      if (IsDbfDate(holder)) {
        DateTimeParts parts;
        const double x = RecGet<double>(value, 0);
        if (x != 0.0 && SplitDateTime(x, parts)) text = HxFormat(u"%04d%02d%02d", parts.year, parts.month, parts.day);
      } else {
        std::vector<char16_t> wide(0x4000, 0);
        holder->ValueToText(value, wide.data(), static_cast<int>(wide.size()));
        text = wide.data();
      }
      break;
  }
  const std::string narrow = HxToString(text, (valueFlags & kValueUtf8) ? HX_CP_UTF8 : HxNarrowCodePageInUse());
  const size_t n = std::min(narrow.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, narrow.data(), n);
  buffer[n] = 0;
  return static_cast<int>(strnlen(buffer, n));
}
