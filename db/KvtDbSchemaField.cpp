// FieldSchema: one field definition of a schema, applied to the table when
// its end tag is read.
#include <memory>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbSchema.h"
#include "db/edit/KvtDbFieldEdit.h"
#include "util/HxWideText.h"
#include "util/HxXmlReader.h"

// Gathers one definition before the table sees it: edits go into `working`, a copy, and
// FinishFieldDef writes them back at the end tag. A read error on the way therefore leaves the
// field as it was.
struct FieldSchema::FieldDefState {
  // Kept because the definition's end tag is recognised by it; the element name differs between
  // schemas (FieldDef, ArcFieldDef and so on).
  std::u16string name;                  // the definition's own element name
  std::unique_ptr<KvtDbField> working;  // null until a field is selected
  int index = -1;                       // the selected field, -1 for a new one
  // 1 after a Temporal element with a text; FinishFieldDef then ends the calculation once the
  // values are stored.
  int temporal = 0;
};

namespace {

bool Is(const char16_t* name, const char16_t* wanted) { return HxEqualsNoCase(HxView(name), HxView(wanted)); }
bool Is(const std::u16string& name, const char16_t* wanted) { return HxEqualsNoCase(name, HxView(wanted)); }

// N comes from the array itself, so the limit follows the member's declared size.
template <size_t N>
void SetFixed(char16_t (&dst)[N], const std::u16string& text) {
  KvtCopyFixedText(dst, static_cast<int>(N), text.c_str());
}

// Keeps the low byte only: 256 becomes 0 and -1 becomes 255.
uint8_t Low8(int value) { return static_cast<uint8_t>(value & 0xFF); }

// The calculation elements: their mode, frozen flag and whether the field
// turns plain once its values are computed.
struct CalcElement {
  const char16_t* name;
  int mode;
  // -1 leaves the field's CalcTrigger as it is; other values are written to it.
  int frozen;
  int temporal;
};
constexpr CalcElement kCalcElements[] = {
    {u"CalcDef", 1, -1, 0},        {u"CalcDef1", 3, -1, 0},        {u"TriggerCalcDef", 1, 1, 0},
    {u"TriggerCalcDef1", 3, 1, 0}, {u"TemporalCalcDef", 1, 1, 1}, {u"TemporalCalcDef1", 3, 1, 1},
};

}  // namespace

// Called with the reader on the definition's start tag. Import selects the field by OrgName and
// names it by KvtName; export selects by KvtName and names by DestName or OrgName. Answers 1 when
// the definition is done, -1 on a read error or an unknown field.
int FieldSchema::ApplyFieldDef(KvtDb* table) {
  HxXmlReader& r = *m_pReader;
  FieldDefState state;
  const char16_t* own = r.GetLocalName();
  state.name = own ? own : u"";
  const bool import = m_nDirection == kImport;
  for (;;) {
    const int boundary = r.NextBoundary();
    if (boundary < 0) return -1;  // the working definition is dropped
    const char16_t* name = r.GetLocalName();
    if (!name) return -1;
    // End tags of children come through here too and are passed over; only the definition's own
    // name finishes it.
    if (boundary == 2) {
      if (Is(name, state.name.c_str())) return FinishFieldDef(table, state);
      continue;
    }
    if (Is(name, import ? u"OrgName" : u"KvtName")) {
      const std::u16string text = ReadChildText();
      // A second selecting element starts again: the copy edited so far is dropped without
      // reaching the table.
      state.working.reset();
      state.index = -1;
      // These words must match exactly, while element names ignore case. The index stays -1, which
      // makes FinishFieldDef append the field.
      if (text == u"@新規" || text == u"@Create") {
        state.working = std::make_unique<KvtDbField>(0);
        continue;
      }
      state.index = table->FindField(text.c_str());
      if (state.index < 0) {
        SkipToEnd(state.name.c_str());
        return -1;
      }
      state.working = table->GetField(state.index)->Clone();
      continue;
    }
    // The selecting element has to come first; children ahead of it have no field to act on and
    // are ignored.
    if (!state.working) continue;
    if (Is(name, import ? u"KvtName" : u"DestName") || (!import && Is(name, u"OrgName"))) {
      const std::u16string text = ReadChildText();
      if (text == u"@削除" || text == u"@Delete") {
        // Deletion happens here and not at the end tag. The gathered edits are dropped and the
        // rest of the definition is read past; a new field is not in the table yet, so nothing is
        // deleted for it.
        if (state.index >= 0) DeleteField(*table, state.index);
        state.working.reset();
        SkipToEnd(state.name.c_str());
        return 1;
      }
      SetFixed(state.working->Name, text);
      continue;
    }
    if (ApplyFieldChild(state, name) < 0) return -1;
  }
}

// One child of a definition once a field is selected; -1 on a read error.
int FieldSchema::ApplyFieldChild(FieldDefState& state, const std::u16string& name) {
  KvtDbField& f = *state.working;
  // An empty-element tag has no end tag, so the search for one in ApplyLinkChildren would run on
  // into the elements that follow.
  if (Is(name, u"DBLink")) return IsEmptyElement() ? 1 : ApplyLinkChildren(&f);
  for (const CalcElement& c : kCalcElements) {
    if (!Is(name, c.name)) continue;
    const std::u16string text = ReadChildText();
    f.SetCalcText(text.c_str());
    // An empty text is still passed to SetCalcText, but CalcKind and CalcTrigger keep their
    // values.
    if (!text.empty()) {
      f.CalcKind = c.mode;
      if (c.frozen >= 0) f.CalcTrigger = c.frozen;
      if (c.temporal) state.temporal = 1;
    }
    return 1;
  }
  if (Is(name, u"Prefix") || Is(name, u"Header")) SetFixed(f.Head, ReadChildText());
  else if (Is(name, u"Suffix") || Is(name, u"Tailer")) SetFixed(f.Tail, ReadChildText());
  else if (Is(name, u"PrefixHide")) f.HeadHide = Low8(ReadChildInt());
  else if (Is(name, u"SuffixHide")) f.TailHide = Low8(ReadChildInt());
  else if (Is(name, u"FieldType")) {
    const int code = LookupWord(ReadChildText());
    // An unknown type word gives type 0, not an error.
    f.Type = code < 0 ? 0 : code;
  } else if (Is(name, u"Align")) {
    auto it = m_mapAlign.find(ReadChildText());
    f.Align = it == m_mapAlign.end() ? 0 : it->second;
  } else if (Is(name, u"Disp1")) f.Disp1 = ReadChildInt();
  else if (Is(name, u"Disp2")) f.Disp2 = ReadChildInt();
  else if (Is(name, u"RenderKey")) f.RenderMainKey = Low8(ReadChildInt());
  else if (Is(name, u"RenderSubKey")) f.RenderSubKey = Low8(ReadChildInt());
  else if (Is(name, u"DispF")) f.DispKeyF = Low8(ReadChildInt());
  else if (Is(name, u"DispB")) f.DispKeyB = Low8(ReadChildInt());
  else if (Is(name, u"HideWindow")) f.Hide[0] = Low8(ReadChildInt());
  else if (Is(name, u"HideInq")) f.Hide[1] = Low8(ReadChildInt());
  else if (Is(name, u"HideSearch")) f.Hide[2] = Low8(ReadChildInt());
  else if (Is(name, u"HideTouch")) f.Hide[3] = Low8(ReadChildInt());
  else if (Is(name, u"QuickDisp")) f.Qdisp = Low8(ReadChildInt());
  else if (Is(name, u"CharSize")) f.CharSize = ReadChildInt();
  else if (Is(name, u"FieldSize")) f.FieldSize = ReadChildInt();
  else if (Is(name, u"ZeroNul")) f.ZeroNul = Low8(ReadChildInt());
  else if (Is(name, u"Html")) f.Html = Low8(ReadChildInt());
  else if (Is(name, u"MarkWhite")) f.MarkWhite = Low8(ReadChildInt());
  else if (Is(name, u"BackColor")) {
    f.BackColor = FieldSchemaColor(ReadChildText());
    // Switched on even when the text held fewer than three numbers and the colour fell back to
    // 0xFFFFFF. "255 128 0" gives 255 + 256 * 128 = 33023.
    f.BackColorOn = 1;
  }
  return 1;
}

// Writes straight into the working copy's link, so parts the schema doesn't mention keep their old
// values. A -1 from here makes ApplyFieldDef drop the whole definition.
int FieldSchema::ApplyLinkChildren(KvtDbField* field) {
  DBLink& link = field->Link;
  std::u16string name;
  for (;;) {
    const int state = NextChild(u"DBLink", name);
    if (state <= 0) return state < 0 ? -1 : 1;
    if (Is(name, u"DbName")) SetFixed(link.DbName, ReadChildText());
    else if (Is(name, u"KeyField")) SetFixed(link.KeyField, ReadChildText());
    else if (Is(name, u"MapField")) SetFixed(link.MapField, ReadChildText());
    else if (Is(name, u"RefField")) SetFixed(link.RefField, ReadChildText());
    else if (Is(name, u"Mode")) link.Mode = static_cast<uint32_t>(ReadChildInt());
    else if (Is(name, u"Status")) link.Status = ReadChildInt();
  }
}

int FieldSchema::FinishFieldDef(KvtDb* table, FieldDefState& state) {
  if (!state.working) return 1;  // no field was selected
  int index = state.index;
  if (index < 0) {
    // When the field can't be added the answer is still 1, so the caller does not see a read
    // error.
    if (!AddFieldCopy(*table, state.working.get())) return 1;
    // The new field is the last one: with 5 fields after adding, its index is 4.
    index = table->GetFieldCount() - 1;
  } else {
    ChangeField(*table, index, state.working.get(), nullptr);
  }
  // Must come after the definition is in the table and before the calculation is switched off
  // below, since the values are computed from it.
  RecalcStoredField(*table, index, nullptr);
  if (state.temporal) {
    // Fetched from the table because `working` is only the copy. The mode and trigger are cleared
    // while the calculation text stays.
    KvtDbField* f = table->GetField(index);
    if (f) {
      f->CalcKind = 0;
      f->CalcTrigger = 0;
    }
  }
  return 1;
}
