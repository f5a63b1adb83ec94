// Field values both map painters read for element labels: a record-typed
// value of a row (font, size, text box, annotation) and the display text of
// a field cut at the label limit.
#pragma once

#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "util/HxRecords.h"
#include "util/HxWideText.h"

inline constexpr int kLabelTextUnits = 3968;

// The raw value of a field for a row when it is a record of the given size.
inline const void* LabelRecordValue(KvtDb* table, int field, int row, int size) {
  if (!table || field < 0 || field >= table->GetFieldCount()) return nullptr;
  KvtDbField* f = nullptr;
  const void* raw = table->GetRawValue(field, row, 1, &f);
  if (!raw || !f || f->GetValueSize() < size || RecGet<int32_t>(raw, 0) != size) return nullptr;
  return raw;
}

// The display text of a field for a row, cut at the label limit, "\n" pairs made line feeds.
inline std::u16string LabelFieldText(KvtDb* table, int field, int row, const char16_t* separator) {
  std::vector<char16_t> buffer(kLabelTextUnits + 1, u'\0');
  if (!table || field < 0 || field >= table->GetFieldCount()) return {};
  table->GetDispText(field, row, buffer.data(), kLabelTextUnits + 1, 1, separator);
  buffer[kLabelTextUnits] = u'\0';
  std::u16string text(buffer.data());
  return HxUnescapeNewlines(text);
}
