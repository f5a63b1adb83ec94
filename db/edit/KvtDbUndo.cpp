// KvtDb: undo and redo of value changes. Entries save a cell, a whole
// column (-999), an added field (-998) or a removed field with its column
// (-997); the lists and their steps are kept by KvtDbUndoStore.
#include <algorithm>
#include <cstring>

#include "db/KvtDb.h"
#include "db/KvtDbFieldDefs.h"
#include "db/KvtDbRecordStore.h"
#include "db/edit/KvtDbFieldEdit.h"
#include "db/edit/KvtDbSetText.h"
#include "db/edit/KvtDbSetValue.h"
#include "db/edit/KvtDbUndo.h"
#include "util/HxSafeCopy.h"
#include "util/HxWideText.h"

namespace {

constexpr int kUndoTextUnits = 128;

void AppendText(std::vector<uint8_t>& data, const char16_t* text) {
  const size_t units = HxWcsLen(text) + 1;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text ? text : u"");
  if (!text) {
    // A null text is saved as a lone terminator. Every row must add exactly one terminated text,
    // because RestoreColumn matches texts to rows by counting them.
    data.insert(data.end(), 2, 0);
    return;
  }
  data.insert(data.end(), bytes, bytes + units * sizeof(char16_t));
}

// The next terminated text of `data` at `at` (units), or false at the end.
bool NextText(const uint8_t* data, size_t length, size_t& at, std::u16string& text) {
  const size_t units = length / 2;
  if (at >= units) return false;
  text.clear();
  for (; at < units; ++at) {
    char16_t c;
    // Copied by memcpy because the text may start at an odd address: RestoreField passes a pointer
    // just behind an image of arbitrary length.
    std::memcpy(&c, data + at * 2, 2);
    if (c == 0) break;
    text += c;
  }
  // Steps over the terminator to the next text. For the units a b 0 0 c 0, the calls start at 0, 3
  // and 4 and give "ab", an empty text and "c".
  ++at;
  return true;
}

}  // namespace

void ClearUndo(KvtDb& table) { RecordStore(table).undo.Clear(); }

void SaveColumn(const KvtDb& table, std::vector<uint8_t>& data, KvtDbField* f) {
  const int size = f->GetValueSize();
  if (size <= 0) return;
  if (f->Strings) {
    // Texts are saved instead of the handles in the cells, since a handle is of use only with the
    // pool it came from.
    for (int r = 0; r <= RecordStore(table).records; ++r)
      AppendText(data, static_cast<const char16_t*>(f->GetValuePtr(r)));
    return;
  }
  const size_t bytes = static_cast<size_t>(size) * static_cast<size_t>(RecordStore(table).records + 1);
  if (f->Values.size() < bytes) return;
  data.insert(data.end(), f->Values.begin(), f->Values.begin() + static_cast<ptrdiff_t>(bytes));
}

void SaveUndoData(KvtDb& table, KvtDbUndoRecord& entry, KvtDbField* f, int record) {
  if (!f) return;
  if (record == kUndoColumn) {
    SaveColumn(table, entry.data, f);
  } else if (record == kUndoFieldRemoved) {
    const std::vector<uint8_t> image = f->SaveToMemory();
    const int32_t length = static_cast<int32_t>(image.size());
    // The entry holds a 4-byte length, the field image and then the column. With an image of 300
    // bytes, the image fills bytes 4 to 303 and the column starts at 304, where RestoreField looks
    // for it.
    entry.data.resize(4);
    std::memcpy(entry.data.data(), &length, 4);
    entry.data.insert(entry.data.end(), image.begin(), image.end());
    SaveColumn(table, entry.data, f);
  } else if (record != kUndoFieldAdded) {
    const void* value = f->GetValuePtr(record);
    if (f->Type == 0 && f->Strings) {
      // An empty cell is saved as the empty text, so that undo can empty it again.
      AppendText(entry.data, static_cast<const char16_t*>(value));
    } else if (value && f->GetValueSize() > 0) {
      const auto* bytes = static_cast<const uint8_t*>(value);
      entry.data.assign(bytes, bytes + f->GetValueSize());
    }
  }
}

void PushUndo(KvtDb& table, int field, int record, int flags) {
  KvtDbField* f = table.GetField(field);
  // The entry for an added field may be pushed while the field does not exist yet: ApplyUndoEntry
  // does so just before RestoreField. Every other kind has to read its data from the field.
  if (record != kUndoFieldAdded && !f) return;
  KvtDbUndoRecord entry;
  entry.nRecord = record;
  entry.nField = field;
  entry.nType = f ? f->Type : 0;
  SaveUndoData(table, entry, f, record);
  RecordStore(table).undo.Push(std::move(entry), flags);
}

void DropLastUndo(KvtDb& table) { RecordStore(table).undo.DropLast(); }

int BeginUndoStep(KvtDb& table) { return RecordStore(table).undo.BeginStep(); }

int EnableUndo(KvtDb& table, int flag) { return RecordStore(table).undo.SetRecording(flag); }

void AddUndoText(KvtDb& table, const KvtDbUndoRecord& entry, std::vector<std::u16string>* texts) {
  const KvtDbField* f = table.GetField(entry.nField);
  if (entry.nRecord == kUndoColumn || entry.nRecord == kUndoFieldAdded) {
    texts->push_back(std::u16string(f ? f->Name : u"") + (entry.nRecord == kUndoColumn ? u" ALL" : u" ADD"));
    return;
  }
  if (entry.nRecord == kUndoFieldRemoved) {
    // The removed field is no longer in the table, so its name comes from the image saved in the
    // entry.
    KvtDbField saved;
    int32_t length = 0;
    if (entry.data.size() >= 4) std::memcpy(&length, entry.data.data(), 4);
    if (length > 0 && static_cast<size_t>(length) + 4 <= entry.data.size())
      saved.LoadFromMemory(entry.data.data() + 4, static_cast<size_t>(length));
    texts->push_back(std::u16string(saved.Name) + u" DEL");
    return;
  }
  // Saved bytes can be shown only by a field of the type they were saved from; otherwise a row of
  // stars stands in.
  if (!f || f->Type != entry.nType || entry.data.empty()) {
    texts->push_back(u"*******");
    return;
  }
  // The saved bytes may be shorter than the type reads: pad them.
  std::vector<uint8_t> value(entry.data);
  value.resize(std::max<size_t>(value.size() + 2, static_cast<size_t>(f->GetValueSize()) + 2), 0);
  char16_t text[kUndoTextUnits];
  f->ValueToText(value.data(), text, kUndoTextUnits);
  texts->push_back(text);
}

void RestoreColumn(KvtDb& table, int field, const uint8_t* data, size_t length, bool viaRaw) {
  KvtDbField* f = table.GetField(field);
  if (!f || !data || length == 0) return;
  const int size = f->GetValueSize();
  if (size <= 0) return;
  if (f->Strings) {
    size_t at = 0;
    std::u16string text;
    // Ends at whichever runs out first, the rows of the table or the saved texts; rows without a
    // saved text keep their value.
    for (int r = 0; r <= RecordStore(table).records && NextText(data, length, at, text); ++r) {
      if (viaRaw)
        SetRawValue(table, field, r, text.c_str(), 0);
      else
        SetText(table, field, r, text.c_str(), 0);
    }
    return;
  }
  // The smallest of the saved length, the size of the present rows and the column's own size. With
  // 8-byte values saved for 100 records (808 bytes) and 50 records now, 408 bytes are copied.
  const size_t bytes = std::min(
      {length, static_cast<size_t>(size) * static_cast<size_t>(RecordStore(table).records + 1), f->Values.size()});
  std::memcpy(f->Values.data(), data, bytes);
}

void RestoreField(KvtDb& table, const KvtDbUndoRecord& entry) {
  if (entry.data.size() < 16) return;
  int32_t length = 0;
  std::memcpy(&length, entry.data.data(), 4);
  if (length <= 0 || static_cast<size_t>(length) + 4 > entry.data.size()) return;
  KvtDbField saved;
  if (!saved.LoadFromMemory(entry.data.data() + 4, static_cast<size_t>(length))) return;
  if (!AddFieldCopy(table, &saved)) return;
  const int last = table.GetFieldCount() - 1;
  int field = last;
  // AddFieldCopy leaves the field at the last index, and the move brings it back to its former
  // one. If no move is needed or it fails, the column is restored at the last index.
  if (entry.nField >= 0 && entry.nField < last && _MoveField(table, entry.nField, last))
    field = entry.nField;
  const size_t at = 4 + static_cast<size_t>(length);
  RestoreColumn(table, field, entry.data.data() + at, entry.data.size() - at, true);
}

int ApplyUndoEntry(KvtDb& table, const KvtDbUndoRecord& entry, bool redo) {
  const int inverse = redo ? 0x110 : 0x111;
  KvtDbField* f = table.GetField(entry.nField);
  switch (entry.nRecord) {
    case kUndoFieldAdded:
      if (!f) return 0;
      // Pushed before the deletion, as the entry has to save the field and its column while they
      // still exist. The other cases also push their inverse before changing anything.
      PushUndo(table, entry.nField, kUndoFieldRemoved, inverse);
      _DeleteField(table, entry.nField);
      return 1;
    case kUndoFieldRemoved:
      PushUndo(table, entry.nField, kUndoFieldAdded, inverse);
      RestoreField(table, entry);
      return 1;
    case kUndoColumn:
      if (!f) return 0;
      PushUndo(table, entry.nField, kUndoColumn, inverse);
      RestoreColumn(table, entry.nField, entry.data.data(), entry.data.size(), false);
      return 1;
    default:
      if (!f || f->Type != entry.nType) return 0;
      PushUndo(table, entry.nField, entry.nRecord, inverse);
      if (f->Type != 0) {
        // Never read past the saved bytes.
        if (entry.data.size() >= static_cast<size_t>(f->GetValueSize()))
          SetRawValue(table, entry.nField, entry.nRecord, entry.data.data(), 0);
      } else {
        std::u16string text;
        size_t at = 0;
        // With no saved bytes NextText leaves the text empty, so the cell is set to the empty
        // text.
        NextText(entry.data.data(), entry.data.size(), at, text);
        SetText(table, entry.nField, entry.nRecord, text.c_str(), 0);
      }
      return 1;
  }
}

int UndoRedo(KvtDb& table, bool redo, int perform, int* record, int* field,
                             std::vector<std::u16string>* texts) {
  const int step = RecordStore(table).undo.LastStepStart(redo);
  // Without a step to take back, the whole store is cleared, so even a call that only asks has an
  // effect here.
  if (step < 0) {
    ClearUndo(table);
    return 0;
  }
  const size_t start = static_cast<size_t>(step);
  // Opened before the first entry is applied, so that the inverse entries pushed by ApplyUndoEntry
  // have a step to go into.
  if (perform) RecordStore(table).undo.OpenInverseStep(redo);
  // Takes the step back from its newest entry to its oldest. If one step changed a cell from A to
  // B to C, the entries hold A and B; B is put back first, then A, which is the value before the
  // step.
  while (RecordStore(table).undo.Count(redo) > start) {
    // A copy, because applying the entry pushes to the same store while the entry is still being
    // read.
    const KvtDbUndoRecord entry = RecordStore(table).undo.Last(redo);
    if (record) *record = entry.nRecord;
    if (field) *field = entry.nField;
    if (texts) AddUndoText(table, entry, texts);
    // Without perform, only the newest entry of the step is reported and nothing is removed, so
    // texts gains a single line.
    if (!perform) return 1;
    ApplyUndoEntry(table, entry, redo);
    RecordStore(table).undo.PopLast(redo);
  }
  return 1;
}

int Undo(KvtDb& table, int perform, int* record, int* field, std::vector<std::u16string>* texts) {
  return UndoRedo(table, false, perform, record, field, texts);
}

int Redo(KvtDb& table, int perform, int* record, int* field, std::vector<std::u16string>* texts) {
  return UndoRedo(table, true, perform, record, field, texts);
}

int DescribeUndo(KvtDb& table, std::vector<std::u16string>* texts) {
  // An empty list must be caught here, because UndoRedo would answer it by calling ClearUndo, and
  // describing should change nothing.
  if (RecordStore(table).undo.UndoList().empty()) return 0;
  return Undo(table, 0, nullptr, nullptr, texts);
}

int DescribeRedo(KvtDb& table, std::vector<std::u16string>* texts) {
  if (RecordStore(table).undo.RedoList().empty()) return 0;
  return Redo(table, 0, nullptr, nullptr, texts);
}
