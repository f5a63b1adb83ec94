// The calculation functions that reach beyond the record's own fields:
// values of linked records, lookups in other tables, the element records a
// layer table's element links to, key lists and allowed environment
// variables, and the text variables naming the table, its layer and its
// project.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "db/calc/KvtCalcValue.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbOwner.h"
#include "db/KvtDbServices.h"
#include "util/HxNumber.h"
#include "util/HxOptionalApi.h"
#include "util/HxPath.h"
#include "util/HxWideText.h"

namespace {

// Lookups begun while others are still running on the same thread may stack eleven deep; a twelfth
// finds nothing, which ends lookups that lead back to themselves.
constexpr int kMaxLookupNesting = 11;
// Limits the record's text in a comparison, not the key, so a longer key matches no text field.
constexpr int kLookupKeyUnits = 4000;
// Link depth for reads where the calculation names none: value lists and the values picked by
// ordinal.
constexpr int kMultiLinkDepth = 10;
// Characters of each value's text that are read when a list is summed.
constexpr int kSumUnits = 100;

// Counted per thread, so lookups on one thread do not use up the nesting allowance of another.
thread_local int t_lookupNesting = 0;

using CalcStr = std::u16string;

KvtBase* LayerDocument(const KvtDb& table) {
  return table.GetLayer() ? table.GetLayer()->GetOwnerDocument() : nullptr;
}

// The table's own project wins; the layer's is asked only when the table has none. Null when
// neither has one, which callers must check.
KvtMgr* ProjectOf(const KvtDb& table) {
  if (table.GetMgr()) return table.GetMgr();
  KvtBase* layer = LayerDocument(table);
  return layer ? layer->GetMgr() : nullptr;
}

// The number of a value read through the table's value access.
double FieldDataNumber(const _DBFIELD_DATA& data, const char16_t* text) {
  // The base type decides how the untyped value pointer is read, so field and value must belong
  // together. With either missing, the number comes from the text.
  const KvtDbField* f = data.pField;
  const void* v = data.pValue;
  if (!f || !v) return HxToDouble(text);
  switch (f->GetBaseType()) {
    case kFtInteger:
    case kFtColor: return *static_cast<const int32_t*>(v);
    // Integers beyond 2^53 in magnitude may lose their last digits in the conversion to double.
    case kFtInteger64: return CalcCanonicalNumber(static_cast<double>(*static_cast<const int64_t*>(v)));
    case kFtReal:
    case kFtDateTime: return CalcCanonicalNumber(*static_cast<const double*>(v));
    case kFtFraction: {
      const auto* pair = static_cast<const int32_t*>(v);
      return CalcCanonicalNumber(pair[1] > 0 ? pair[0] / pair[1] : 0);
    }
    case kFtDecimal: {
      double d = 0;
      // A decimal that cannot be converted counts as 0.
      if (HxVarR8FromDec(HxOptionalApi::Instance(), static_cast<const DECIMAL*>(v), &d) < 0) d = 0;
      return CalcCanonicalNumber(d);
    }
    default: return HxToDouble(text);
  }
}

void SetEmpty(CalcValue& out) {
  out.number = 0;
  out.text[0] = 0;
}

// A value's canonical text and number into `out`.
int TakeValue(const _DBFIELD_DATA& data, CalcValue& out, int capacity) {
  // Cleared first, so a missing field or value leaves an empty text instead of the argument's old
  // one.
  SetEmpty(out);
  if (data.pField && data.pValue) data.pField->ValueToText(data.pValue, out.text, capacity);
  // Ends the text inside the buffer whatever the conversion wrote; capacity must be at least 1.
  out.text[capacity - 1] = 0;
  // Must follow the text conversion, because types without a numeric reading are parsed from
  // out.text.
  out.number = FieldDataNumber(data, out.text);
  return 1;
}

// The table an element link function reads and the record in it; null when none.
KvtDb* LinkedRecord(const KvtCalcContext& c, int code, int arriving, int* record) {
  KvtDbOwner* owner = c.table.GetLayer();
  if (!owner) return nullptr;
  int kind = 0;
  *record = owner->GetLinkedElement(c.table.GetKind(), c.record, code, arriving, &kind);
  // Records count from 1, so zero or less means no linked element, as does a kind of 0.
  if (*record <= 0 || !kind) return nullptr;
  KvtDb* target = owner->GetDb(kind);
  if (!target) return nullptr;
  // Codes 73 and 74 also require the linked record to be valid; the other codes pass it on
  // unchecked.
  if ((code == 73 || code == 74) && !target->IsRecordValid(*record)) return nullptr;
  return target;
}

// "ArcNode1", "ArcNode2", "RPolAttr", "LPolAttr" and "NodeArc": field f of
// the linked element's record, read with link depth d.
int ElementLink(const KvtCalcContext& c, int code, CalcValue* args) {
  // Code 153 carries a leading direction argument, which moves the field name and the depth one
  // place up: args[1] and args[2] instead of args[0] and args[1].
  const bool nodeArc = code == 153;
  const CalcValue& name = args[nodeArc ? 1 : 0];
  const double depth = args[nodeArc ? 2 : 1].number;
  const int arriving = nodeArc && HxRound64(args[0].number) != 0 ? 1 : 0;
  int record = 0;
  KvtDb* target = LinkedRecord(c, code, arriving, &record);
  // The name may lie in args[0], the value the answer overwrites, so it has to be resolved to an
  // index before anything is written there.
  const int field = target ? target->FindField(name.text) : -1;
  if (field < 0) {
    SetEmpty(args[0]);
    return 1;
  }
  // The result can be ignored: a failed read has already left args[0] empty, and an empty answer
  // is no evaluation error.
  CalcGetFieldValue(*target, field, record, args[0], c.capacity, CalcRound32(depth), 1);
  return 1;
}

// The lookup core: the value field's text of the first valid record whose key
// field matches the key; 0 when none.
int LookupRecord(KvtDb* table, const CalcStr& keyField, const CalcStr& valueField, const CalcStr& key,
                 CalcStr& out) {
  if (t_lookupNesting >= kMaxLookupNesting || !table) return 0;
  // A table not loaded yet is loaded before its fields and record count are asked for.
  if (table->GetLoadState() == KvtLoadDeferred) table->LoadDeferred(0, nullptr);
  const int keyIndex = table->FindField(keyField.c_str());
  const int valueIndex = table->FindField(valueField.c_str());
  const KvtDbField* keyDef = keyIndex >= 0 ? table->GetField(keyIndex) : nullptr;
  if (valueIndex < 0 || !keyDef || keyDef->GetBaseType() < 0) return 0;
  // Raised only after the last early return, so every increase meets the decrease below. A return
  // added in between would use up the thread's allowance for good.
  ++t_lookupNesting;
  const bool integer = keyDef->GetBaseType() == kFtInteger;
  // Integer key fields compare as numbers, so the key is parsed once before the scan; other types
  // compare by their exact text.
  const int wanted = integer ? HxParseIntW(key.c_str(), static_cast<int>(key.size())) : 0;
  const int count = table->GetInfo(0);
  int found = 0;
  // A linear scan from record 1 that stops at the first match, so among duplicate keys the lowest
  // valid record wins. The cost grows with the table.
  for (int r = 1; r <= count && !found; ++r) {
    if (!table->IsRecordValid(r)) continue;
    if (integer) {
      if (table->GetInt(keyIndex, r, 10) == wanted) found = r;
    } else if (table->GetTextString(keyIndex, r, 10).substr(0, kLookupKeyUnits) == key) {
      found = r;
    }
  }
  if (found) out = table->GetTextString(valueIndex, found, 10);
  --t_lookupNesting;
  return found ? 1 : 0;
}

// An element kind written as a number, truncated toward zero (0 outside 1..5).
int KindOf(double v) { return v >= 1 && v < 6 ? static_cast<int>(v) : 0; }

// The three codes differ only in how they find the table: by name in the project (260), by layer
// and element kind (261), or by those in another project of the tree (264). After that come key
// field, value field and key, starting at args[first]. For code 261 these are args[2], args[3] and
// args[4].
int Lookup(const KvtCalcContext& c, int code, CalcValue* args) {
  KvtDbServices& services = KvtDbGetServices();
  KvtMgr* project = ProjectOf(c.table);
  KvtDb* table = nullptr;
  int first = 0;
  if (code == 260) {
    table = project ? services.FindDbInProject(project, args[0].text) : nullptr;
    first = 1;
  } else if (code == 261) {
    table = project ? services.FindLayerDbInProject(project, args[0].text, KindOf(args[1].number)) : nullptr;
    first = 2;
  } else {
    KvtMgr* other = project ? services.FindProjectInTree(project, args[0].text) : nullptr;
    table = other ? services.FindLayerDbInProject(other, args[1].text, KindOf(args[2].number)) : nullptr;
    first = 3;
  }
  CalcStr result;
  // A table that was not found arrives as null and is refused there, so each kind of miss ends as
  // an empty text.
  if (!LookupRecord(table, args[first].text, args[first + 1].text, args[first + 2].text, result)) result.clear();
  CalcSetText(args[0], result, c.capacity);
  args[0].number = HxToDouble(args[0].text);
  return 1;
}

// "EnvStr": every %NAME% of an allowed, set variable replaced; anything else
// stays as written.
CalcStr ExpandAllowed(const CalcStr& text) {
  // The scan takes percent signs in pairs and copies the text between them. Inserted values are
  // not scanned again, so a percent sign inside one stays literal.
  CalcStr out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t open = text.find(u'%', i);
    if (open == CalcStr::npos) break;
    const size_t close = text.find(u'%', open + 1);
    if (close == CalcStr::npos) break;
    CalcStr value;
    out.append(text, i, open - i);
    if (KvtCalcEnvValue(std::u16string_view(text).substr(open + 1, close - open - 1), &value)) {
      out += value;
      i = close + 1;
    } else {
      out += u'%';
      // Only the opening sign is consumed, so the closing one can open the next name. In "%A%B%"
      // with only B allowed, "%A" is copied and "%B%" is then replaced.
      i = open + 1;
    }
  }
  // Copies the tail, including a last percent sign without a partner.
  out.append(text, std::min(i, text.size()), CalcStr::npos);
  return out;
}

// The key's value replaces the argument, from the table (58), its layer (59) or its project (75).
// Without the layer or project the argument stays as it came.
int KeyPair(const KvtCalcContext& c, int code, CalcValue& arg) {
  const CalcStr key(arg.text);
  CalcStr value;
  if (code == 58) {
    value = c.table.GetKeyString(key.c_str());
  } else if (code == 59) {
    KvtBase* layer = LayerDocument(c.table);
    if (!layer) return 1;
    value = layer->GetKeyString(key.c_str());
  } else {
    KvtMgr* project = ProjectOf(c.table);
    if (!project) return 1;
    value = KvtDbGetServices().GetProjectKeyString(project, key);
  }
  CalcSetText(arg, value, c.capacity);
  arg.number = HxParseIntW(arg.text, c.capacity);
  return 1;
}

// The values of a field of the current record with link depth 10; -1 when
// the read fails, else its answer with the list.
int ValueList(const KvtCalcContext& c, int field, KvtDbDataList& list) {
  // The index may come straight from a calculation, so it is checked before the read. An answer of
  // 0 is turned into -1, leaving callers only positive answers for success.
  if (field < 0 || field >= c.table.GetFieldCount()) return -1;
  const int r = c.table.GetDataList(field, c.record, &list, kMultiLinkDepth);
  return r ? r : -1;
}

int MultiLinkByName(const KvtCalcContext& c, int code, CalcValue& arg) {
  const int field = c.table.FindField(arg.text);
  KvtDbDataList list;
  double result = 0;
  // Only the answer 2 from the read is counted or summed; an unknown field or any other answer
  // gives 0.
  if (field >= 0 && ValueList(c, field, list) == 2) {
    if (code == 262) {
      result = static_cast<double>(list.size());
    } else {
      // One unit longer than the length passed to the conversion, so the terminator written at
      // index kSumUnits stays inside the array.
      char16_t text[kSumUnits + 1];
      for (const _DBFIELD_DATA& d : list) {
        // Cleared for each value, so an entry without a field or value cannot add the previous one
        // again.
        text[0] = 0;
        if (d.pField && d.pValue) d.pField->ValueToText(d.pValue, text, kSumUnits);
        text[kSumUnits] = 0;
        result += HxParseNumber(text);
      }
    }
  }
  // Only the number is answered; the text still holds the field name.
  arg.number = result;
  return 1;
}

}  // namespace

// The depth a calculation names counts the links followed (at least one);
// the table's reads count the cell itself as well.
int CalcGetFieldValue(KvtDb& table, int field, int record, CalcValue& out, int capacity, int depth, int ordinal) {
  // Done before any check, so every failing return leaves an empty value. Callers that ignore the
  // result depend on this.
  SetEmpty(out);
  if (field < 0 || field >= table.GetFieldCount()) return 0;
  // Depths 0 and 1 both read with 2, and 500 is held to 100 and reads with 101.
  const int readDepth = std::clamp(depth, 1, 100) + 1;
  // An ordinal of 1 or less takes the single-value read; higher ones need the whole list.
  if (ordinal <= 1) {
    _DBFIELD_DATA data;
    if (!table.GetData(field, record, &data, readDepth)) return 0;
    return TakeValue(data, out, capacity);
  }
  KvtDbDataList list;
  // Ordinals count from 1: asking for the third of two values returns 0 and leaves the value
  // empty.
  if (!table.GetDataList(field, record, &list, readDepth) || list.size() < static_cast<size_t>(ordinal)) return 0;
  return TakeValue(list[static_cast<size_t>(ordinal - 1)], out, capacity);
}

// Returns -1 only for codes that belong to another family. Missing fields, layers or records still
// return 1, with an empty or zero answer where the function defines one.
int KvtCalcLinkFunction(const KvtCalcContext& c, int code, CalcValue* args) {
  CalcValue& out = args[0];
  switch (code) {
    case 40: out.number = c.table.FindField(out.text); return 1;
    case 41: {
      const int field = CalcRound32(out.number);
      const bool follow = args[1].number != 0;
      CalcStr text;
      // An index outside the table's fields gives an empty text. Without following links the field
      // is read with depth 1, otherwise with 10.
      if (field >= 0 && field < c.table.GetFieldCount()) text = c.table.GetTextString(field, c.record, follow ? 10 : 1);
      CalcSetText(out, text, c.capacity);
      out.number = HxToDouble(out.text);
      return 1;
    }
    case 55: {
      const int field = CalcRound32(out.number);
      // The field index is passed by value, so clearing `out` inside the call does not disturb it.
      CalcGetFieldValue(c.table, field, c.record, out, c.capacity, kMultiLinkDepth, CalcRound32(args[1].number));
      return 1;
    }
    case 42: {
      KvtDbDataList list;
      // A failed read counts as 0 values.
      out.number = ValueList(c, CalcRound32(out.number), list) > 0 ? static_cast<double>(list.size()) : 0;
      return 1;
    }
    case 262:
    case 263: return MultiLinkByName(c, code, out);
    case 260:
    case 261:
    case 264: return Lookup(c, code, args);
    case 58:
    case 59:
    case 75: return KeyPair(c, code, out);
    case 56: CalcSetText(out, ExpandAllowed(out.text), c.capacity); return 1;
    case 150: {
      double value = 0;
      KvtDbOwner* owner = c.table.GetLayer();
      const double position[2] = {args[0].number, args[1].number};
      // Without a layer, or when the element function fails, the answer is 0 whatever was written
      // to value.
      if (!owner || !owner->GetElementFunction(c.table.GetKind(), c.record, code, position, &value)) value = 0;
      out.number = value;
      return 1;
    }
    case 151:
    case 152:
    case 153:
    case 73:
    case 74: return ElementLink(c, code, args);
    default: return -1;
  }
}

// Returns 1 for every code it knows, even when the layer or project is missing and the text stays
// empty; 0 means the code is no text variable.
int KvtCalcTextVariable(KvtDb& table, int record, int code, std::u16string& text) {
  KvtDbServices& services = KvtDbGetServices();
  KvtBase* layer = LayerDocument(table);
  KvtMgr* project = ProjectOf(table);
  text.clear();
  switch (code) {
    case 30: text = table.GetTitle(); return 1;
    case 31: if (layer) text = layer->GetTitle(); return 1;
    case 32: if (project) text = services.GetProjectTitle(project); return 1;
    case 7:
      text = table.GetPathName();
      // A table without a path of its own answers with its layer's file.
      if (text.empty() && layer) text = layer->GetPathName();
      return 1;
    case 9: if (project) text = services.GetProjectPath(project); return 1;
    case 10: {
      const CalcStr path = project ? services.GetProjectPath(project) : CalcStr();
      if (path.empty()) return 1;
      text = HxPathParts(path.c_str()).GetFolder();
      // Drops the folder's last character, its closing separator. The check matters because
      // pop_back on an empty string is undefined.
      if (!text.empty()) text.pop_back();
      return 1;
    }
    case 56: if (project) text = services.GetTableItemPath(&table); return 1;
    case 57: if (project && layer) text = services.GetLayerItemPath(layer); return 1;
    case 58: text = services.GetItemFolderName(&table, 0); return 1;
    case 59: if (layer) text = services.GetItemFolderName(layer, 1); return 1;
    case 67: {
      // A shared table's record entry: its identifier, unsigned.
      if (!table.IsMultiUser()) return 1;
      const std::vector<TableRecordLogEntry>& entries = table.GetMultiUserStates();
      // The record number indexes the entries directly, and one outside them leaves the text
      // empty.
      if (record < 0 || static_cast<size_t>(record) >= entries.size()) return 1;
      // The cast decides the digits: an identifier of -1 is written as 18446744073709551615.
      const std::string digits = std::to_string(static_cast<uint64_t>(entries[static_cast<size_t>(record)].RecordId));
      text.assign(digits.begin(), digits.end());
      return 1;
    }
    default: return 0;
  }
}
