// Evaluation of calculated fields: a stack machine over the compiled tokens
// whose values carry a number and a text. Each thread keeps one stack buffer
// per nesting level, allocated once; a calculated field referenced by another
// is evaluated once per reference (its number and its text come from that
// one evaluation).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>

#include "db/calc/KvtCalcNames.h"
#include "db/calc/KvtCalcValue.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbOwner.h"
#include "db/KvtDbDate.h"
#include "db/KvtDbServices.h"
#include "geom/DecimalRounding.h"
#include "util/HxNumber.h"

namespace {

constexpr int kStackSize = 256;
constexpr int kCalcVarEntryId = 67;  // "$DID"

// The decimal digits of a record entry's identifier as a number.
double EntryIdNumber(const std::u16string& digits) {
  uint64_t v = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return 0;
    v = v * 10 + static_cast<uint64_t>(c - u'0');
  }
  return static_cast<double>(v);
}
constexpr int kMaxNesting = 10;  // a call finding more active ones fails: 11 nest

// The reading of a referenced calculated field: armed by a field reference,
// filled by the first nested evaluation of that (table, field, record), and
// answered from to the second read of the same reference.
struct Capture {
  enum { kIdle, kArmed, kFilled } state = kIdle;
  const KvtDb* table = nullptr;
  int field = -1;
  int record = 0;
  int kind = 0;
  double number = 0;
  std::u16string text;
  bool Matches(const KvtDb* t, int f, int r) const { return table == t && field == f && record == r; }
};

struct ThreadState {
  int nesting = 0;
  std::array<std::unique_ptr<char16_t[]>, kMaxNesting + 1> buffers;
  std::array<Capture, kMaxNesting + 2> captures;
};

thread_local ThreadState t_state;

int CapacityFromSetting() { return KvtDbCalcRingSettings().nTextLength; }

// A text field; with `followLink` also one whose database link leads to a text field.
bool IsTextField(KvtDb& table, int field, bool followLink) {
  const KvtDbField* f = table.GetField(field);
  return f && (f->GetBaseType() == kFtString || (followLink && table.GetFieldType(field, 1, 10) == kFtString));
}

// "$Time" (11), "$Date" (12) and "$DateTime" (13) of the local clock.
double CurrentSerial(int part) {
  const double now = TimeTToDateTime(std::time(nullptr));
  return part == 11 ? std::fmod(now, 1.0) : part == 12 ? FloorNudged(now) : now;
}

// Codes of the variables that read the element behind a layer table's record.
bool IsElementVariable(int code) {
  static constexpr int kCodes[] = {15, 16, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 29, 34, 35, 36,
                                   39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54,
                                   55, 60, 61, 62, 63, 64, 65, 66, 68, 69, 70, 71, 72};
  return std::find(std::begin(kCodes), std::end(kCodes), code) != std::end(kCodes);
}

// The change time of a multi-user table's record entry as a serial date; 0
// when the table keeps none.
double EntryTime(KvtDb& table, int record) {
  const std::vector<TableRecordLogEntry>& states = table.GetMultiUserStates();
  if (!table.IsMultiUser() || record < 1 || static_cast<size_t>(record) > states.size()) return 0;
  const TableRecordLogEntry& state = states[static_cast<size_t>(record - 1)];
  return state.State ? TimeTToDateTime(static_cast<time_t>(state.Time)) : 0;
}

// The numeric system variables of the record; 0 when the code names none.
int NumericVariable(KvtDb& table, int field, int record, int code, double* value) {
  KvtDbServices& services = KvtDbGetServices();
  KvtBase* layer = table.GetLayer() ? table.GetLayer()->GetOwnerDocument() : nullptr;
  KvtMgr* project = table.GetMgr() ? table.GetMgr() : layer ? layer->GetMgr() : nullptr;
  switch (code) {
    case 1: *value = layer && project ? services.IsProjectBaseLayer(project, layer) : 0; return 1;
    case 2: *value = table.GetLayer() ? 1 : 0; return 1;
    case 3: *value = table.GetFieldCount(); return 1;
    case 4: *value = table.GetInfo(2); return 1;
    case 5: *value = field; return 1;
    case 6:
    case 37: *value = record; return 1;
    case 11:
    case 12:
    case 13: *value = CurrentSerial(code); return 1;
    case 14: *value = table.IsSelected(record) ? 1 : 0; return 1;
    case 17: *value = project ? services.GetDispScaleDenomi(project) : 0; return 1;
    case 28: *value = project ? services.GetViewRotation(project) : 0; return 1;
    case 33: *value = table.GetLayer() ? table.GetKind() : 0; return 1;
    case 38: *value = M_PI; return 1;
    default:
      if (!IsElementVariable(code)) return 0;
      *value = 0;
      if (code == 23 && !table.GetLayer()) *value = EntryTime(table, record);
      if (KvtDbOwner* owner = table.GetLayer())
        if (!owner->GetElementVariable(table.GetKind(), record, code, value)) *value = 0;
      return 1;
  }
}

// A binary or unary operator on the stack; 0 when the evaluation fails.
int ApplyOperator(CalcValue* stack, int& depth, int op, int capacity, int& resultKind) {
  if (op == u',' || op == u'(' || op == u')') return 1;
  CalcValue& top = stack[depth - 1];
  if (op == u'!') {
    CalcSetNumber(top, top.number == 0 ? 1 : 0, capacity);
    return 1;
  }
  if (depth < 2) {
    switch (op) {
      case u'+': return 1;
      case u'-': CalcSetNumber(top, -top.number, capacity); return 1;
      case u'&': resultKind = kCalcTextResult; return 1;
      default: return 0;
    }
  }
  CalcValue& left = stack[depth - 2];
  const double l = left.number, r = top.number;
  double result = 0;
  switch (op) {
    case u'+': result = l + r; break;
    case u'-': result = l - r; break;
    case u'*': result = l * r; break;
    case u'/':
      if (r == 0) return 0;
      result = l / r;
      break;
    case u'^': result = std::pow(l, r); break;
    case u'<': result = l < r; break;
    case u'>': result = l > r; break;
    case kCalcOpLe: result = l <= r; break;
    case kCalcOpGe: result = l >= r; break;
    case u'=': result = l == r; break;
    case kCalcOpNe: result = !(l == r); break;
    case kCalcOpAnd: result = l != 0 && r != 0; break;
    case kCalcOpOr: result = l != 0 || r != 0; break;
    case u'&': {
      const size_t leftLength = std::char_traits<char16_t>::length(left.text);
      std::u16string joined(left.text, leftLength);
      joined.append(top.text);
      left.number = l + r;
      CalcSetText(left, joined, capacity);
      resultKind = kCalcTextResult;
      --depth;
      return 1;
    }
    default: return 0;
  }
  CalcSetNumber(left, result, capacity);
  --depth;
  return 1;
}

int Evaluate(KvtDb& table, int field, int record, double* number, std::u16string* text, char16_t* buffer,
             int capacity, Capture& capture) {
  *number = 0;
  const std::vector<__POLISH>* tokens = KvtCalcGetTokens(table, field);
  if (!tokens || !buffer) return kCalcFail;
  CalcValue stack[kStackSize];
  for (int i = 0; i < kStackSize; ++i) stack[i] = {0.0, buffer + static_cast<size_t>(i) * capacity};
  stack[0].text[0] = 0;
  int resultKind = kCalcNumberResult;
  int depth = 0;
  const KvtCalcContext context{table, field, record, capacity, &resultKind};
  for (const __POLISH& token : *tokens) {
    switch (token.kind) {
      case kCalcTokField: {
        if (token.field == field) return kCalcFail;
        CalcValue& v = stack[depth++];
        capture = Capture{};
        capture.state = Capture::kArmed;
        capture.table = &table;
        capture.field = token.field;
        capture.record = record;
        v.number = CalcCanonicalNumber(table.GetDouble(token.field, record, 10));
        v.text[0] = 0;
        table.GetDispText(token.field, record, v.text, capacity, 1);
        v.text[capacity - 1] = 0;
        capture = Capture{};
        if (IsTextField(table, token.field, true)) resultKind = kCalcTextResult;
        break;
      }
      case kCalcTokBraced: {
        if (token.field == field) return kCalcFail;
        CalcValue& v = stack[depth++];
        CalcGetFieldValue(table, token.field, record, v, capacity, token.linkDepth ? token.linkDepth : 1,
                          token.ordinal);
        if (IsTextField(table, token.field, false)) resultKind = kCalcTextResult;
        break;
      }
      case kCalcTokNumber:
        CalcSetNumber(stack[depth++], token.value, capacity);
        break;
      case kCalcTokText: {
        CalcValue& v = stack[depth++];
        v.number = HxParseNumber(token.text);
        CalcSetText(v, token.text, capacity);
        resultKind = kCalcTextResult;
        break;
      }
      case kCalcTokNumVar: {
        double value = 0;
        if (!NumericVariable(table, field, record, token.code, &value)) return kCalcFail;
        CalcSetNumber(stack[depth++], value, capacity);
        break;
      }
      case kCalcTokTextVar: {
        std::u16string value;
        if (!KvtCalcTextVariable(table, record, token.code, value)) return kCalcFail;
        CalcValue& v = stack[depth++];
        // The record entry's identifier is also a number.
        v.number = token.code == kCalcVarEntryId && !value.empty() ? EntryIdNumber(value) : 0;
        CalcSetText(v, value, capacity);
        resultKind = kCalcTextResult;
        break;
      }
      case kCalcTokFunction: {
        const KvtCalcFunctionInfo* info = KvtCalcFunctionByCode(token.code);
        if (!info || depth < 1 || depth < info->argc) return kCalcFail;
        CalcValue* args = stack + depth - info->argc;
        if (!KvtCalcApplyFunction(context, token.code, args)) return kCalcFail;
        if (info->result == kCalcResultNumber) CalcSetNumber(args[0], args[0].number, capacity);
        if (info->result == kCalcResultText) resultKind = kCalcTextResult;
        depth -= info->argc - 1;
        break;
      }
      default:
        if (depth < 1 || !ApplyOperator(stack, depth, token.kind, capacity, resultKind)) return kCalcFail;
        break;
    }
    if (depth >= kStackSize - 1) return kCalcFail;
  }
  if (depth != 1) return kCalcFail;
  *number = stack[0].number;
  if (text) text->assign(stack[0].text);
  return resultKind;
}

}  // namespace

int KvtCalcTextCapacity() {
  static const int capacity = CapacityFromSetting();
  return capacity;
}

void CalcSetText(CalcValue& value, std::u16string_view text, int capacity) {
  size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
  if (n < text.size() && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  std::memmove(value.text, text.data(), n * sizeof(char16_t));
  value.text[n] = 0;
}

void CalcSetNumber(CalcValue& value, double number, int capacity) {
  value.number = number;
  CalcSetText(value, CalcFormatNumber(number), capacity);
}

int KvtCalcFieldValue(KvtDb& table, int field, int record, double* number, std::u16string* text) {
  double scratch = 0;
  if (!number) number = &scratch;
  *number = 0;
  ThreadState& state = t_state;
  if (state.nesting > kMaxNesting) return kCalcFail;
  Capture& asked = state.captures[static_cast<size_t>(state.nesting)];
  if (asked.state == Capture::kFilled && asked.Matches(&table, field, record)) {
    asked.state = Capture::kIdle;
    *number = asked.number;
    if (text && asked.kind != kCalcFail) *text = asked.text;
    return asked.kind;
  }
  const int capacity = KvtCalcTextCapacity();
  std::unique_ptr<char16_t[]>& buffer = state.buffers[static_cast<size_t>(state.nesting)];
  if (!buffer) buffer.reset(new (std::nothrow) char16_t[static_cast<size_t>(kStackSize) * capacity]);
  ++state.nesting;
  std::u16string result;
  const int kind = Evaluate(table, field, record, number, &result, buffer.get(), capacity,
                            state.captures[static_cast<size_t>(state.nesting)]);
  --state.nesting;
  if (kind != kCalcFail && text) *text = result;
  if (asked.state == Capture::kArmed && asked.Matches(&table, field, record)) {
    asked.state = Capture::kFilled;
    asked.kind = kind;
    asked.number = *number;
    asked.text = result;
  }
  return kind;
}
