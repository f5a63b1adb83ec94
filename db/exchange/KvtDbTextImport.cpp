// KvtDb: reading comma-separated text into an empty table. The first line
// names the fields (or only counts them), every further line is a record;
// column types come from the type file beside the data file ("<path>t").
// Lines are decoded as the text reader decodes them: by a byte-order mark,
// else the OEM code page with lines that are valid UTF-8 read as UTF-8.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "db/edit/KvtDbFieldEdit.h"
#include "db/edit/KvtDbRecords.h"
#include "db/edit/KvtDbSetText.h"
#include "db/edit/KvtDbSetValue.h"
#include "db/exchange/KvtDbTextImport.h"
#include "db/exchange/DbfFormat.h"
#include "db/exchange/KvtDbTextTypes.h"
#include "doc/DocError.h"
#include "util/HxFileOps.h"
#include "util/HxFormat.h"
#include "util/HxOpenFile.h"
#include "util/HxPath.h"
#include "util/HxRoad.h"
#include "util/HxProgress.h"
#include "util/HxTextFile.h"
#include "util/HxTokenizer.h"

namespace {

// A data line holds at most kTextLineBuffer - 1 characters; the rest of a longer line is dropped.
constexpr int kTextLineBuffer = 0x400000;
// A header joined across physical lines stops growing at this length.
constexpr size_t kHeaderJoinLimit = 2097150;
// The longest text a String cell stores.
constexpr size_t kStoredTextLimit = 0xFFFF;

// Reads one line into `line`, dropping what does not fit; 0 at the end.
int ReadCutLine(HxTextReader& reader, KvtDbLineBuffer& line) {
  if (!reader.ReadLineW(line.data(), line.size())) return 0;
  if (reader.IsLineCut()) reader.SkipLine();
  return 1;
}

size_t CountQuotes(const char16_t* text) {
  size_t n = 0;
  for (; *text; ++text) n += *text == u'"';
  return n;
}

// The first line, joined with the following lines while a quoted cell is
// open; 0 when a line cannot be read.
int ReadHeaderLine(HxTextReader& reader, KvtDbLineBuffer& line, std::u16string& header) {
  if (!ReadCutLine(reader, line)) return 0;
  header = line.data();
  size_t quotes = CountQuotes(header.c_str());
  while (quotes % 2 == 1 && header.size() < kHeaderJoinLimit) {
    if (!ReadCutLine(reader, line)) return 0;
    const std::u16string more(line.data());
    const size_t take = std::min(more.size(), kHeaderJoinLimit - header.size());
    header.append(more, 0, take);
    quotes += CountQuotes(more.substr(0, take).c_str());
  }
  return 1;
}

// Splits a line (with "\n" appended) into its cells, in place.
void SplitCells(std::u16string& line, std::vector<char16_t*>& cells) {
  line.push_back(u'\n');
  cells.clear();
  char16_t* cursor = nullptr;
  for (char16_t* c = HxCsvTokenize(line.data(), &cursor); c; c = HxCsvTokenize(nullptr, &cursor)) cells.push_back(c);
  // A quoted cell left open at the end of the line ends at the line's end.
  if (!cells.empty()) {
    char16_t* last = cells.back();
    const size_t n = std::char_traits<char16_t>::length(last);
    if (n > 0 && last[n - 1] == u'\n') last[n - 1] = 0;
  }
}

// A text cell longer than a stored text may be keeps its first part.
void CutToStoredLength(char16_t* cell) {
  const size_t n = std::char_traits<char16_t>::length(cell);
  if (n <= kStoredTextLimit) return;
  size_t cut = kStoredTextLimit;
  if (cell[cut - 1] >= 0xD800 && cell[cut - 1] <= 0xDBFF) --cut;
  cell[cut] = 0;
}

// ="text" (the form that keeps leading zeros in spreadsheet programs) becomes text.
char16_t* UnwrapFormula(char16_t* cell) {
  if (cell[0] != u'=' || cell[1] != u'"') return cell;
  cell += 2;
  const size_t n = std::char_traits<char16_t>::length(cell);
  if (n > 0 && cell[n - 1] == u'"') cell[n - 1] = 0;
  return cell;
}

}  // namespace

int ImportText(KvtDb& table, const std::u16string& name, int header, int* error, HxProgress* progress) {
  // The caller's name as the road takes it: a relative one against the
  // current folder, as the exports take theirs.
  const std::u16string path = HxRoadCallerName(name);
  if (error) *error = 0;
  std::unique_ptr<CFile> file(HxOpenReadFile(path.c_str()));
  if (!file) {
    if (error) *error = KvtErrOpen;
    return 0;
  }
  const std::u16string typePath = path + u"t";
  std::unique_ptr<CFile> types(HxFileExists(typePath.c_str()) ? HxOpenReadFile(typePath.c_str()) : nullptr);
  const int ok = ImportTextStream(table, file.get(), types.get(), header, error, progress);
  HxPathParts parts(path.c_str());
  table.SetTitle(parts.Name());
  return ok;
}

int ImportTextFromFile(KvtDb& table, CFile* file, int header, int* error, HxProgress* progress) {
  return ImportTextStream(table, file, nullptr, header, error, progress);
}

int ImportTextStream(KvtDb& table, CFile* file, CFile* typeFile, int header, int* error,
                                         HxProgress* progress) {
  if (error) *error = 0;
  if (!file) {
    if (error) *error = KvtErrRead;
    return 0;
  }
  std::vector<KvtDbTextType> types;
  if (typeFile) KvtDbReadTextTypes(typeFile, types);
  HxTextReader reader(file);
  const KvtDbReaderGuard guard(reader);
  KvtDbLineBuffer line(kTextLineBuffer);
  std::vector<char16_t*> cells;
  int ok = 0;
  try {
    const uint64_t start = reader.GetPosition();
    std::u16string text;
    if (!ReadHeaderLine(reader, line, text)) {
      if (error) *error = KvtErrRead;
      return 0;
    }
    SplitCells(text, cells);
    if (cells.empty() || cells.size() > static_cast<size_t>(DbfImportMaxFields())) {
      if (error) *error = cells.empty() ? KvtErrNoFields : KvtErrRead;
      return 0;
    }
    std::vector<int> typed(cells.size(), 0);
    for (size_t i = 0; i < cells.size(); ++i) {
      const KvtDbTextType t = i < types.size() ? types[i] : KvtDbTextType{};
      AddField(table, t.type, 0, 1);
      const int index = table.GetFieldCount() - 1;
      KvtDbTextTypeApply(table.GetField(index), t);
      if (KvtDbField* f = table.GetField(index); f && f->IsNullable()) f->ReserveRows(table.GetCapacity());
      typed[i] = t.type != kFtString;
      const std::u16string name = header ? std::u16string(cells[i]) : HxFormat(u"Field%02d", static_cast<int>(i) + 1);
      table.SetFieldName(index, name.c_str());
    }
    if (!header) reader.Seek(static_cast<int64_t>(start), CFile::begin);
    if (progress) progress->SetOption(1);
    const unsigned mask = progress ? 255u : 0u;
    const uint64_t length = file->GetLength();
    const int fields = table.GetFieldCount();
    for (unsigned n = 1; ReadCutLine(reader, line); ++n) {
      if ((n & mask) && progress->Step(static_cast<int>(reader.GetPosition() >> 10), static_cast<int>(length >> 10)))
        break;
      if (!AddRecords(table, 1, 0)) break;
      const int record = table.GetInfo(0);
      text = line.data();
      SplitCells(text, cells);
      for (int i = 0; i < fields && static_cast<size_t>(i) < cells.size(); ++i) {
        char16_t* cell = UnwrapFormula(cells[static_cast<size_t>(i)]);
        if (typed[static_cast<size_t>(i)]) {
          // An empty cell of a typed column is no value, as GDAL reads it.
          KvtDbField* f = table.GetField(i);
          if (cell[0] == 0 && f && f->IsNullable()) {
            f->SetNull(record, 1);
            continue;
          }
          SetText(table, i, record, cell);
          if (f && f->IsNullable()) f->SetNull(record, 0);
        } else {
          CutToStoredLength(cell);
          SetRawValue(table, i, record, cell);
        }
      }
    }
    ok = 1;
  } catch (const CFileException&) {
    if (error) *error = KvtErrRead;
    ok = table.GetFieldCount() > 0 ? 1 : 0;
  }
  ClearRecord(table, 0);
  return ok;
}

int ApplyTextTypes(KvtDb& table, const std::u16string& path, HxProgress* progress) {
  std::unique_ptr<CFile> file(HxOpenReadFile(path.c_str()));
  if (!file) return 0;
  return ApplyTextTypesFromFile(table, file.get(), progress);
}

int ApplyTextTypesFromFile(KvtDb& table, CFile* typeFile, HxProgress* progress) {
  if (!typeFile) return 0;
  std::vector<KvtDbTextType> types;
  KvtDbReadTextTypes(typeFile, types);
  int changed = 0;
  for (int i = 0; i < table.GetFieldCount() && static_cast<size_t>(i) < types.size(); ++i) {
    const KvtDbTextType& t = types[static_cast<size_t>(i)];
    if (!t.known) continue;
    KvtDbField* f = table.GetField(i);
    std::unique_ptr<KvtDbField> copy(f->Clone());
    if (t.type != kFtString) copy->Type = t.type;
    KvtDbTextTypeApply(copy.get(), t);
    if (copy->Type != f->Type && ChangeField(table, i, copy.get(), progress)) ++changed;
  }
  return changed;
}
