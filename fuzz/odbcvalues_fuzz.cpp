// libFuzzer harness of the values an outside database hands over: a column
// value (its ADO type from the first byte, the field it lands in from the
// second) rendered as the links render it and set into a table field of
// each kind, then read back. Binary columns take the bytes as they come,
// text columns take them as UTF-16.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "db/KvtAdoLink.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int kAdoTypes[] = {adSmallInt, adInteger, adDouble, adBoolean, adNumeric, adDBDate, adDBTime,
                                  adDBTimeStamp, adChar, adWChar, adVarWChar, adLongVarWChar, adGUID, adBinary,
                                  adVarBinary, adLongVarBinary};
  static const int kFieldTypes[] = {kFtString, kFtInteger, kFtIntegerZeroForward, kFtReal, kFtBool, kFtDegree,
                                    kFtDecimal, kFtNumeric, kFtColor, kFtTextSize, kFtRotation, kFtDateTime,
                                    kFtEnum, kFtBlob};
  kvtfuzz::TempDir();
  if (size < 2 || size > (1u << 16)) return 0;
  const int ado = kAdoTypes[data[0] % (sizeof kAdoTypes / sizeof *kAdoTypes)];
  const int field = kFieldTypes[data[1] % (sizeof kFieldTypes / sizeof *kFieldTypes)];
  std::u16string text;
  if (ado == adBinary || ado == adVarBinary || ado == adLongVarBinary) {
    text = KvtAdoBytesText(std::vector<uint8_t>(data + 2, data + size));
  } else {
    for (size_t i = 2; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
    KvtAdoRenderText(ado, text);
  }
  KvtDb table;
  if (table.AddField(field, 0, 64) < 1 || table.AddRecords(1, 0) < 1) return 0;
  table.SetText(0, 1, text.c_str(), 0);
  std::vector<char16_t> back(1024);
  table.GetText(0, 1, back.data(), static_cast<int>(back.size()), 0);
  return 0;
}
