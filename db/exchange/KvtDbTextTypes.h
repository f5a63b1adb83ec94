// Column types of delimited text: the type file beside a data file holds one
// line whose quoted cells name the type of each column ("Integer",
// "Real(10,3)", "Date", "Time", "DateTime", "String").
#pragma once

#include <memory>
#include <string>
#include <vector>

class CFile;
class KvtDbField;
class HxTextReader;

struct KvtDbTextType {
  int type = 0;       // field type code; String for unknown words
  int known = 0;      // the word named a type other than String
  int hasSize = 0;    // Real with a width and decimals that are not both 0
  int disp1 = 0, disp2 = 0;
  int dateTimeEx = -1;  // DateTimeTypeEx of a DateTime column
};

// The type named by one cell of a type file.
KvtDbTextType KvtDbParseTextType(const char16_t* cell);
// Reads the first line of a type file (at most 2,097,151 characters) into
// one type per cell; the file stays open and attached to nothing.
void KvtDbReadTextTypes(CFile* file, std::vector<KvtDbTextType>& types);
// Sets the display sizes and date kind of a field from its type.
void KvtDbTextTypeApply(KvtDbField* field, const KvtDbTextType& type);
// The type word the export writes for a field, in GDAL's words ("Integer",
// "Integer64", "Real(w,p)", "Date", "Time", "DateTime", "String"); a Real
// field's width and precision are those given when width is above 0, else
// its display sizes.
std::u16string KvtDbTextTypeWord(const KvtDbField* field, int width = 0, int precision = 0);

// A line buffer of a text reader, left uninitialised (the reader ends what it reads with NUL).
class KvtDbLineBuffer {
public:
  explicit KvtDbLineBuffer(int size) : m_data(new char16_t[static_cast<size_t>(size)]), m_size(size) { m_data[0] = 0; }
  char16_t* data() { return m_data.get(); }
  int size() const { return m_size; }

private:
  std::unique_ptr<char16_t[]> m_data;
  int m_size;
};

// Detaches a text reader from a caller's file when it goes out of scope,
// so that the reader never closes it.
class KvtDbReaderGuard {
public:
  explicit KvtDbReaderGuard(HxTextReader& reader) : m_reader(reader) {}
  ~KvtDbReaderGuard();
  KvtDbReaderGuard(const KvtDbReaderGuard&) = delete;
  KvtDbReaderGuard& operator=(const KvtDbReaderGuard&) = delete;

private:
  HxTextReader& m_reader;
};
