// Compiling calculated fields: the scanner of both syntaxes, the conversion
// to postfix order by operator precedence, and the building of the tokens
// with field names, functions and system variables resolved once.
#include "db/calc/KvtCalc.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "db/calc/KvtCalcNames.h"
#include "db/calc/KvtCalcValue.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbOwner.h"
#include "db/KvtDbServices.h"
#include "util/HxConf.h"
#include "util/HxEncoding.h"
#include "util/HxLog.h"
#include "util/HxNumber.h"

namespace {

enum ItemClass : int {
  kItemFieldNumber,  // basic [n]
  kItemFieldName,    // extended [name], basic <name>
  kItemBraced,       // {name,d,k}
  kItemNumber,
  kItemText,
  kItemVariable,
  kItemName,
  kItemOperator,
};

struct Item {
  int cls = kItemOperator;
  int op = 0;  // operator code
  std::u16string text;
  int column = 0;
};

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsSpace(char16_t c) { return c == u' ' || (c >= 9 && c <= 13) || c == 0x3000 || c == 0xA0; }

class Scanner {
public:
  Scanner(std::u16string_view text, bool extended, KvtCalcError& error)
      : m_text(text), m_extended(extended), m_error(error) {}

  bool Run(std::vector<Item>& items) {
    bool operandExpected = true;
    size_t i = 0;
    const size_t n = m_text.size();
    while (i < n) {
      const char16_t c = m_text[i];
      if (IsSpace(c)) {
        ++i;
        continue;
      }
      if (items.size() >= static_cast<size_t>(kCalcMaxScanItems)) return Fail(kCalcTooManyTokens, i);
      Item item;
      item.column = static_cast<int>(i);
      if (c == u'[' || c == u'{' || (c == u'<' && !m_extended)) {
        const char16_t close = c == u'[' ? u']' : c == u'{' ? u'}' : u'>';
        const size_t end = m_text.find(close, i + 1);
        if (end == std::u16string_view::npos) return Fail(kCalcUnclosedBracket, i);
        item.text.assign(m_text.substr(i + 1, end - i - 1));
        item.cls = c == u'{' ? kItemBraced : (c == u'[' && !m_extended) ? kItemFieldNumber : kItemFieldName;
        i = end + 1;
      } else if (IsDigit(c)) {
        size_t j = i;
        while (j < n && (IsDigit(m_text[j]) || m_text[j] == u'.' || m_text[j] == u'E' || m_text[j] == u'e')) ++j;
        item.cls = kItemNumber;
        item.text.assign(m_text.substr(i, j - i));
        i = j;
      } else if (c == u'"' || c == u'\'') {
        item.cls = kItemText;
        size_t j = i + 1;
        for (;;) {
          if (j >= n) return Fail(kCalcUnclosedQuote, i);
          char16_t u = m_text[j];
          if (u == c) break;
          if (u == u'\\') {
            if (++j >= n) return Fail(kCalcTrailingEscape, j - 1);
            u = m_text[j];
            u = u == u'n' ? u'\n' : u == u'r' ? u'\r' : u == u't' ? u'\t' : u;
          }
          item.text.push_back(u);
          ++j;
        }
        if (item.text.size() > static_cast<size_t>(kCalcMaxTextLength)) return Fail(kCalcTextTooLong, i);
        i = j + 1;
      } else if (c == u'$' && i + 1 < n && (IsLetter(m_text[i + 1]) || IsDigit(m_text[i + 1]))) {
        size_t j = i + 1;
        while (j < n && (IsLetter(m_text[j]) || IsDigit(m_text[j]))) ++j;
        item.cls = kItemVariable;
        item.text.assign(m_text.substr(i, j - i));
        i = j;
      } else if (c == u'@' || IsLetter(c)) {
        size_t j = i + 1;
        while (j < n && (IsLetter(m_text[j]) || IsDigit(m_text[j]) || m_text[j] == u'@' || m_text[j] == u'$')) ++j;
        item.cls = kItemName;
        item.text.assign(m_text.substr(i, j - i));
        i = j;
      } else {
        if ((c == u'+' || c == u'-') && operandExpected) {
          Item zero;
          zero.cls = kItemNumber;
          zero.text = u"0";
          zero.column = item.column;
          items.push_back(std::move(zero));
          operandExpected = false;
          continue;  // the sign is read again as a binary operator
        }
        item.cls = kItemOperator;
        item.op = c & 0x7F;
        const char16_t next = i + 1 < n ? m_text[i + 1] : 0;
        size_t width = 1;
        if (c == u'&' && next == u'&') {
          item.op = kCalcOpAnd;
          width = 2;
        } else if (c == u'|' && next == u'|') {
          item.op = kCalcOpOr;
          width = 2;
        } else if (m_extended) {
          if (c == u'>' && next == u'=') item.op = kCalcOpGe, width = 2;
          else if (c == u'<' && next == u'=') item.op = kCalcOpLe, width = 2;
          else if ((c == u'>' && next == u'<') || (c == u'<' && next == u'>') || (c == u'!' && next == u'='))
            item.op = kCalcOpNe, width = 2;
          else if (c == u'=' && next == u'=') item.op = u'=', width = 2;
        }
        i += width;
      }
      if (item.cls != kItemText && item.text.size() > static_cast<size_t>(kCalcMaxTokenLength))
        return Fail(kCalcTokenTooLong, static_cast<size_t>(item.column));
      operandExpected = item.cls == kItemOperator && (item.op == u'(' || item.op == u',');
      items.push_back(std::move(item));
    }
    return true;
  }

private:
  bool Fail(int reason, size_t column) {
    m_error.reason = reason;
    m_error.column = static_cast<int>(column);
    return false;
  }

  std::u16string_view m_text;
  bool m_extended;
  KvtCalcError& m_error;
};

// Precedence of an item (the bottom of the stack has -1).
int Precedence(const Item& item, bool ext) {
  const int operand = ext ? 9 : 4;
  if (item.cls != kItemOperator) return operand;
  switch (item.op) {
    case u'(': return ext ? 10 : 6;
    case u'^': return ext ? 8 : 3;
    case u'*':
    case u'/': return ext ? 7 : 2;
    case u'+':
    case u'-':
    case u'&': return ext ? 6 : 1;
    case kCalcOpAnd:
    case kCalcOpOr: return 2;
    case u'=':
    case u'!':
    case u'<':
    case u'>':
    case kCalcOpLe:
    case kCalcOpGe:
    case kCalcOpNe: return ext ? 3 : operand;
    case u',': return 1;
    case u')': return 0;
    default: return operand;
  }
}

bool IsOperator(const Item& item, int op) { return item.cls == kItemOperator && item.op == op; }

// Shunting-yard over the scanned items: indexes of the items in output order.
bool ToPostfix(const std::vector<Item>& items, bool ext, std::vector<size_t>& output, KvtCalcError& error) {
  std::vector<size_t> stack;  // the bottom entry is implicit
  for (size_t k = 0; k < items.size(); ++k) {
    const Item& item = items[k];
    const int p = Precedence(item, ext);
    while (!stack.empty() && !IsOperator(items[stack.back()], u'(') && Precedence(items[stack.back()], ext) >= p) {
      output.push_back(stack.back());
      stack.pop_back();
    }
    if (IsOperator(item, u')')) {
      if (stack.empty()) {
        error = {kCalcUnmatchedClose, item.column};
        return false;
      }
      stack.pop_back();
    } else {
      stack.push_back(k);
    }
  }
  while (!stack.empty()) {
    const Item& top = items[stack.back()];
    if (IsOperator(top, u'(')) {
      error = {kCalcUnclosedParen, top.column};
      return false;
    }
    output.push_back(stack.back());
    stack.pop_back();
  }
  return true;
}

void SetText(__POLISH& token, std::u16string_view text) {
  const size_t n = std::min(text.size(), static_cast<size_t>(kCalcMaxTextLength));
  std::memcpy(token.text, text.data(), n * sizeof(char16_t));
  token.text[n] = 0;
}

__POLISH ZeroNumber() {
  __POLISH t{};
  t.kind = kCalcTokNumber;
  return t;
}

// Names the setting "SystemEnvMgr" CalcEnvNames lists (separated by commas,
// semicolons or blanks): the only environment variables a definition may read.
bool EnvNameAllowed(std::u16string_view name) {
  const std::u16string list = HxConfGetString(u"SystemEnvMgr", u"CalcEnvNames", u"");
  size_t i = 0;
  while (i < list.size()) {
    size_t j = i;
    while (j < list.size() && list[j] != u',' && list[j] != u';' && list[j] != u' ') ++j;
    if (j > i && std::u16string_view(list).substr(i, j - i) == name) return true;
    i = j + 1;
  }
  return false;
}

std::u16string EnvValue(std::u16string_view name) {
  std::u16string out;
  KvtCalcEnvValue(name, &out);
  return out;
}

// The value of an unlisted system variable: the key lists of the table, its
// layer and its project, then an allowed environment variable.
std::u16string LookupCalcVariable(KvtDb* table, std::u16string_view name) {
  if (!table) return {};
  const std::u16string key(name);
  std::u16string value = table->GetKeyString(key.c_str());
  KvtBase* layer = table->GetLayer() ? table->GetLayer()->GetOwnerDocument() : nullptr;
  if (value.empty() && layer) value = layer->GetKeyString(key.c_str());
  if (value.empty()) {
    KvtMgr* project = table->GetMgr() ? table->GetMgr() : layer ? layer->GetMgr() : nullptr;
    if (project) value = KvtDbGetServices().GetProjectKeyString(project, key);
  }
  if (value.empty()) value = EnvValue(name);
  if (value.size() > static_cast<size_t>(kCalcMaxTextLength)) value.resize(kCalcMaxTextLength);
  return value;
}

int ReadDecimal(std::u16string_view text) {
  const std::u16string s(text);
  return HxParseIntW(s.c_str(), static_cast<int>(s.size()));
}

// Splits {name,d,k} at its first two commas (double-quoted parts allowed, a
// doubled quote standing for a quote).
std::vector<std::u16string> SplitBraced(std::u16string_view text) {
  std::vector<std::u16string> parts(1);
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'"') {
      if (quoted && i + 1 < text.size() && text[i + 1] == u'"') {
        parts.back().push_back(u'"');
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (c == u',' && !quoted && parts.size() < 3) {
      parts.emplace_back();
    } else {
      parts.back().push_back(c);
    }
  }
  return parts;
}

int FindFieldByName(KvtDb* table, const std::u16string& name) {
  return table ? table->FindField(name.c_str()) : -1;
}

__POLISH BuildToken(KvtDb* table, const Item& item) {
  __POLISH t{};
  switch (item.cls) {
    case kItemFieldNumber: {
      const int index = ReadDecimal(item.text) - 1;
      if (!table || index < 0 || index >= table->GetFieldCount()) return ZeroNumber();
      t.kind = kCalcTokField;
      t.field = index;
      return t;
    }
    case kItemFieldName: {
      const int index = FindFieldByName(table, item.text);
      if (index < 0) return ZeroNumber();
      t.kind = kCalcTokField;
      t.field = index;
      return t;
    }
    case kItemBraced: {
      const std::vector<std::u16string> parts = SplitBraced(item.text);
      const int index = FindFieldByName(table, parts[0]);
      if (index < 0) return ZeroNumber();
      t.kind = kCalcTokBraced;
      t.field = index;
      if (parts.size() > 1) t.linkDepth = static_cast<uint8_t>(ReadDecimal(parts[1]));
      if (parts.size() > 2) t.ordinal = static_cast<uint8_t>(ReadDecimal(parts[2]));
      return t;
    }
    case kItemNumber:
      t.kind = kCalcTokNumber;
      t.value = HxParseNumber(item.text.c_str());
      return t;
    case kItemText:
      t.kind = kCalcTokText;
      SetText(t, item.text);
      return t;
    case kItemName:
      if (const KvtCalcFunctionInfo* f = KvtCalcFindFunction(item.text)) {
        t.kind = kCalcTokFunction;
        t.code = f->code;
      } else {
        t.kind = kCalcTokText;
        SetText(t, item.text);
      }
      return t;
    case kItemVariable: {
      if (const KvtCalcVariableInfo* v = KvtCalcFindVariable(item.text)) {
        t.kind = v->kind;
        t.code = v->code;
        return t;
      }
      const std::u16string value = LookupCalcVariable(table, std::u16string_view(item.text).substr(1));
      if (!value.empty()) {
        t.kind = kCalcTokText;
        SetText(t, value);
      } else {
        t.kind = kCalcTokNumVar;  // code 0: no evaluation accepts it
        SetText(t, item.text);
      }
      return t;
    }
    default:
      t.kind = item.op;
      return t;
  }
}

bool IsOperand(const Item& item) { return item.cls != kItemOperator; }

}  // namespace

const char16_t* KvtCalcFailureText(int reason) {
  switch (reason) {
    case kCalcOk: return u"compiled";
    case kCalcUnclosedBracket: return u"a field reference is not closed";
    case kCalcUnclosedQuote: return u"a text is not closed";
    case kCalcTrailingEscape: return u"a text ends with a backslash";
    case kCalcUnmatchedClose: return u"a closing parenthesis has no opening one";
    case kCalcUnclosedParen: return u"a parenthesis is not closed";
    case kCalcEmpty: return u"the definition is empty";
    case kCalcTooManyOperands: return u"too many operands and names";
    case kCalcTooManyTokens: return u"too many tokens";
    case kCalcTokenTooLong: return u"a name or number is too long";
    case kCalcTextTooLong: return u"a text is too long";
    case kCalcNoDefinition: return u"the field has no calculation";
    default: return u"unknown failure";
  }
}

int KvtCalcEnvValue(std::u16string_view name, std::u16string* value) {
  value->clear();
  if (name.empty() || !EnvNameAllowed(name)) return 0;
  std::string narrow;
  for (char16_t c : name) {
    if (c == 0 || c > 0x7F) return 0;
    narrow.push_back(static_cast<char>(c));
  }
  const char* found = std::getenv(narrow.c_str());
  if (!found) return 0;
  HxUtf8ToCString(found, static_cast<int>(std::strlen(found)), *value);
  return 1;
}

int KvtCalcParseText(KvtDb* table, const char16_t* text, std::vector<__POLISH>& tokens, int extended,
                     KvtCalcError* errorOut) {
  tokens.clear();
  KvtCalcError error;
  const std::u16string_view source = text ? std::u16string_view(text) : std::u16string_view();
  std::vector<Item> items;
  std::vector<size_t> output;
  bool ok = Scanner(source, extended != 0, error).Run(items);
  if (ok) {
    size_t operands = 0;
    for (const Item& item : items) {
      if (IsOperand(item) && ++operands > static_cast<size_t>(kCalcMaxOperands)) {
        error = {kCalcTooManyOperands, item.column};
        ok = false;
        break;
      }
    }
  }
  if (ok) ok = ToPostfix(items, extended != 0, output, error);
  if (ok && output.size() > static_cast<size_t>(kCalcMaxTokens)) {
    error = {kCalcTooManyTokens, items[output[kCalcMaxTokens]].column};
    ok = false;
  }
  if (ok && output.empty()) {
    error = {kCalcEmpty, 0};
    ok = false;
  }
  if (ok) {
    tokens.reserve(output.size());
    for (size_t index : output) tokens.push_back(BuildToken(table, items[index]));
  }
  if (errorOut) *errorOut = error;
  return ok ? 1 : 0;
}

namespace {

KvtDbField* CalcField(const KvtDb& table, int field) {
  KvtDbField* f = table.GetField(field);
  return f && (f->CalcKind == 1 || f->CalcKind == 3) ? f : nullptr;
}

}  // namespace

int KvtCalcCompileField(KvtDb& table, int field) {
  KvtDbField* f = CalcField(table, field);
  if (!f || !f->CalcDef) return 0;
  const bool extended = f->CalcKind == 3 || HxConfGetInt(u"SystemEnvMgr", u"DbCalcMode", 0) != 0;
  auto program = std::make_unique<KvtCalcTokens>();
  int ok = 0;
  if (f->CalcDef->Text.empty()) {
    program->error = {kCalcEmpty, 0};
  } else {
    ok = KvtCalcParseText(&table, f->CalcDef->Text.c_str(), program->tokens, extended ? 1 : 0, &program->error);
  }
  if (!ok) {
    program->tokens.clear();
    HxLogPrint(u"Calculated field %s: %s at column %d", f->Name, KvtCalcFailureText(program->error.reason),
               program->error.column + 1);
  }
  f->CalcDef->CompiledCount = static_cast<int32_t>(program->tokens.size());
  f->CalcDef->Compiled = std::move(program);
  return ok;
}

const std::vector<__POLISH>* KvtCalcGetTokens(const KvtDb& table, int field) {
  const KvtDbField* f = CalcField(table, field);
  if (!f || !f->CalcDef || f->CalcDef->CompiledCount <= 0) return nullptr;
  const auto* program = dynamic_cast<const KvtCalcTokens*>(f->CalcDef->Compiled.get());
  return program && !program->tokens.empty() ? &program->tokens : nullptr;
}

KvtCalcError KvtCalcGetError(const KvtDb& table, int field) {
  const KvtDbField* f = table.GetField(field);
  if (!CalcField(table, field) || !f->CalcDef) return {kCalcNoDefinition, 0};
  const auto* program = dynamic_cast<const KvtCalcTokens*>(f->CalcDef->Compiled.get());
  return program ? program->error : KvtCalcError{};
}

int KvtCalcIsLiveField(const KvtDb& table, int field) {
  const KvtDbField* f = CalcField(table, field);
  return f && f->CalcTrigger == 0 ? 1 : 0;
}

int KvtCalcIsTriggerField(const KvtDb& table, int field) {
  const KvtDbField* f = CalcField(table, field);
  return f && f->CalcTrigger == 1 ? 1 : 0;
}

int KvtCalcHasCompiled(const KvtDb& table, int field) { return KvtCalcGetTokens(table, field) ? 1 : 0; }
