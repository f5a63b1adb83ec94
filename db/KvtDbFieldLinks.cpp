// The field's calls into the chart and note definitions, the pools, the date
// texts and the memo summaries. Until those classes are part of the library
// the field holds no chart, note or pool (nothing can create one), writes
// none and reads none back, and shows dates in the plain numeric form.
#include "db/KvtDbFieldLinks.h"

#include <cmath>

#include "db/KvtDbField.h"
#include "util/HxFormat.h"

void KvtChartDefDeleter::operator()(KvtChartDef*) const {}
void KvtNoteDefDeleter::operator()(KvtNoteDef*) const {}
void StringPoolDeleter::operator()(StringPool*) const {}
void BlobPoolDeleter::operator()(BlobPool*) const {}

bool FieldChartIsValid(const KvtChartDef*) { return false; }
void FieldChartWrite(const KvtChartDef*, CFile*) {}
KvtChartDef* FieldChartRead(const uint8_t*, int) { return nullptr; }
KvtChartDef* FieldChartCopy(const KvtChartDef*) { return nullptr; }
bool FieldNoteIsValid(const KvtNoteDef*) { return false; }
void FieldNoteWrite(const KvtNoteDef*, CFile*) {}
KvtNoteDef* FieldNoteRead(const uint8_t*, int) { return nullptr; }
KvtNoteDef* FieldNoteCopy(const KvtNoteDef*) { return nullptr; }

StringPool* FieldNewStringPool() { return nullptr; }
const char16_t* FieldStringAt(const StringPool*, uint32_t) { return nullptr; }
uint32_t FieldStringSet(StringPool*, uint32_t, const char16_t*) { return 0; }
BlobPool* FieldNewBlobPool() { return nullptr; }
const void* FieldBlobGet(const BlobPool*, uint32_t, int* length) {
  if (length) *length = 0;
  return nullptr;
}
uint32_t FieldBlobSet(BlobPool*, uint32_t, const void*, int) { return 0; }

std::u16string FieldDateText(double value, int, int) {
  if (value == 0.0 || !std::isfinite(value) || value < -657434.0 || value >= 2958466.0) return {};
  // Days since 1899-12-30 to a civil date (proleptic Gregorian), seconds rounded.
  double whole = std::floor(value);
  long long seconds = std::llround((value - whole) * 86400.0);
  if (seconds >= 86400) whole += 1, seconds -= 86400;
  const long long z = static_cast<long long>(whole) + 693899;  // days since 0000-03-01
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int year = static_cast<int>(yoe + era * 400 + (month <= 2));
  return HxFormat(u"%04d/%02d/%02d %02d:%02d:%02d", year, month, day, static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
}

std::u16string FieldMemoSummary(const void*, int, bool dbInDb) { return dbInDb ? u"db??" : u"blob??"; }
