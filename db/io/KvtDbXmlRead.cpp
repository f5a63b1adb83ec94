// KvtDb: reading the table's XML form. The document parser hands every
// completed element to OnXmlElement; fields are appended as their FieldDef
// elements complete and records as their Rec elements complete.
#include <cmath>
#include <memory>

#include "db/DbErrorInfo.h"
#include "db/KvtChartDef.h"
#include "db/KvtDb.h"
#include "db/KvtDbOwner.h"
#include "db/KvtDbRecordStore.h"
#include "db/KvtDbStoredSettings.h"
#include "db/KvtNoteDef.h"
#include "db/edit/KvtDbFieldEdit.h"
#include "db/edit/KvtDbRecords.h"
#include "db/edit/KvtDbSetText.h"
#include "db/io/KvtDbXmlRead.h"
#include "db/link/KvtDbAdoLink.h"
#include "db/link/KvtDbDaoLink.h"
#include "db/link/KvtDbRefresh.h"
#include "db/io/KvtDbFileParts.h"
#include "db/io/KvtDbXml.h"
#include "db/search/DbSearchCore.h"
#include "doc/KvtBaseParser.h"
#include "doc/KvtKeyList.h"
#include "util/HxWideText.h"
#include "util/HxXmlKit.h"
#include "util/HxXmlValues.h"

namespace {

bool Is(const std::u16string& name, std::u16string_view wanted) { return HxEqualsNoCase(name, wanted); }

// The size is taken from the destination array itself, so a call cannot pass a length that does
// not belong to the buffer.
template <size_t N>
void SetFixed(char16_t (&dst)[N], const std::u16string& text) {
  KvtCopyFixedText(dst, static_cast<int>(N), text.c_str());
}

// Calls `f(child)` for every child element.
template <typename F>
void ForEachChild(const COXParserElement* e, F f) {
  // Text and other nodes between the elements are passed over, so the indentation in the file has
  // no effect on the callers.
  for (int i = 0; i < e->NumObjects(); ++i) {
    const COXParserObject* o = e->GetObject(i);
    if (o && o->IsElement()) f(static_cast<const COXParserElement*>(o));
  }
}

// A missing attribute reads as 0, and callers build on that: an Fd without an ID is skipped, and a
// Records element without Num sets no count.
int AttrInt(const COXParserElement* e, const char16_t* name) {
  const COXAttribute* a = e->FindAttribute(name);
  return a ? HxXmlAttrInt(a) : 0;
}

// The children of a link block: each known name sets one string of the record.
template <typename Link>
struct LinkText {
  const char16_t* name;
  std::u16string Link::*member;
};

// The caller passes a fresh link, so a child missing from the element leaves the link's initial
// value. Names that are not in the table are ignored.
template <typename Link, size_t N>
void ReadLinkChildren(const COXParserElement* e, Link& link, const LinkText<Link> (&texts)[N]) {
  ForEachChild(e, [&](const COXParserElement* c) {
    if (Is(c->GetName(), u"Mode")) {
      link.Mode = HxXmlElementInt(c);
      return;
    }
    for (const auto& t : texts)
      if (Is(c->GetName(), t.name)) link.*t.member = HxXmlElementText(c);
  });
}

// These names match the elements that WriteDaoLink writes; a new text needs an entry in both
// places.
constexpr LinkText<KvtDbDaoLink> kDaoTexts[] = {
    {u"Title", &KvtDbDaoLink::Title},         {u"Path", &KvtDbDaoLink::Path},
    {u"Connect", &KvtDbDaoLink::Connect},     {u"SQL", &KvtDbDaoLink::SQL},
    {u"TableName", &KvtDbDaoLink::TableName}, {u"QueryName", &KvtDbDaoLink::QueryName},
};
// There is no entry for a password, just as WriteAdoLink writes none.
constexpr LinkText<KvtDbAdoLink> kAdoTexts[] = {
    {u"Connect", &KvtDbAdoLink::Connect},     {u"User", &KvtDbAdoLink::User}, {u"TableName", &KvtDbAdoLink::TableName},
    {u"SQL", &KvtDbAdoLink::SQL},             {u"ProcName", &KvtDbAdoLink::ProcName},
};

// ---- field definitions ----------------------------------------------------------------

struct ByteAttr {
  const char16_t* name;
  uint8_t KvtDbField::*member;
};
// Two names lead to RenderMainKey, so if they differ in a file, the one that comes later in the
// element wins.
constexpr ByteAttr kByteAttrs[] = {
    {u"DispKeyF", &KvtDbField::DispKeyF},      {u"DispKeyB", &KvtDbField::DispKeyB},
    {u"RenderKey", &KvtDbField::RenderMainKey}, {u"RenderMainKey", &KvtDbField::RenderMainKey},
    {u"RenderSubKey", &KvtDbField::RenderSubKey}, {u"AttachKey", &KvtDbField::AttachKey},
    {u"SearchKey", &KvtDbField::SearchKey},    {u"Qdisp", &KvtDbField::Qdisp},
    {u"Lock", &KvtDbField::Lock},
};
struct IntAttr {
  const char16_t* name;
  int32_t KvtDbField::*member;
};
constexpr IntAttr kIntAttrs[] = {
    {u"ModeEx", &KvtDbField::ModeEx}, {u"CharSize", &KvtDbField::CharSize}, {u"FieldSize", &KvtDbField::FieldSize},
    {u"Disp1", &KvtDbField::Disp1},   {u"Disp2", &KvtDbField::Disp2},
};
// The position in this list is the index into the field's Hide array, so the order must match the
// one WriteFieldStart uses.
constexpr const char16_t* kHideAttrs[] = {u"HideWin", u"HideInq", u"HideMenu", u"HideSrch"};
constexpr struct {
  const char16_t* name;
  uint32_t bit;
} kFlagAttrs[] = {{u"Relation", kFieldRelation}, {u"Exponent", kFieldExponent}, {u"IGC", kFieldIgc},
                  {u"HEX", kFieldHex},           {u"Currency", kFieldCurrency}};

// Each attribute is matched against the special cases first and then against the tables, and the
// first match ends the search. An unknown name changes nothing.
void ReadFieldAttribute(const COXAttribute* a, KvtDbField& f) {
  const std::u16string& n = a->GetName();
  if (Is(n, u"Name")) return SetFixed(f.Name, HxXmlAttrText(a));
  if (Is(n, u"Type")) {
    // A type name that is not known gives 0, so the field becomes a String field.
    f.Type = FieldTypeFromName(HxXmlAttrText(a));
    return;
  }
  if (Is(n, u"Align")) {
    f.Align = AlignFromName(HxXmlAttrText(a));
    return;
  }
  if (Is(n, u"DateTimeType")) {
    // Parsed as hexadecimal to match the writer, so "0A" gives 10; only the low 8 bits are kept.
    f.DateTimeType = static_cast<uint8_t>(HxXmlAttrHex(a));
    return;
  }
  if (Is(n, u"DateTimeTypeEx")) {
    f.DateTimeTypeEx = static_cast<uint8_t>(HxXmlAttrHex(a));
    return;
  }
  for (const auto& flag : kFlagAttrs)
    if (Is(n, flag.name)) {
      if (HxXmlAttrInt(a) > 0) f.Flags |= flag.bit;  // a flag is never cleared
      return;
    }
  for (const IntAttr& i : kIntAttrs)
    if (Is(n, i.name)) {
      f.*i.member = HxXmlAttrInt(a);
      return;
    }
  for (const ByteAttr& b : kByteAttrs)
    if (Is(n, b.name)) {
      // Only the low 8 bits are kept, so 300 is stored as 44.
      f.*b.member = static_cast<uint8_t>(HxXmlAttrInt(a) & 0xFF);
      return;
    }
  for (int view = 0; view < 4; ++view)
    if (Is(n, kHideAttrs[view])) {
      f.Hide[view] = static_cast<uint8_t>(HxXmlAttrInt(a) & 0xFF);
      return;
    }
}

void ReadFieldRank(const COXParserElement* e, KvtDbField& f) {
  // Any other flag leaves the calculation kind alone, but the rank definition below is still
  // stored with the field.
  if (AttrInt(e, u"Flag") == 1) f.CalcKind = 2;
  KvtDbRankDef def;
  if (const COXAttribute* ref = e->FindAttribute(u"Ref")) SetFixed(def.Head.Ref, HxXmlAttrText(ref));
  ForEachChild(e, [&](const COXParserElement* c) {
    _DBFIELD_RANKDEF_RANK entry{};
    if (Is(c->GetName(), u"RankDef")) {
      entry.Rank = AttrInt(c, u"Rank");
      if (const COXAttribute* a = c->FindAttribute(u"Range0")) entry.Range0 = HxXmlAttrDouble(a);
      if (const COXAttribute* a = c->FindAttribute(u"Range1")) entry.Range1 = HxXmlAttrDouble(a);
    }
    def.Ranks.push_back(entry);
  });
  // The count is taken from the list, so the two agree. WriteFieldChildren writes the ranks only
  // when the count is above 0 and the list is not empty.
  def.Head.Count = static_cast<int32_t>(def.Ranks.size());
  f.SetRankDef(def);
}

// The texts go into fixed buffers through SetFixed. A child that is missing leaves its buffer as
// it was, which for a new field is its initial state.
void ReadFieldLink(const COXParserElement* e, KvtDbField& f) {
  f.Link.Status = AttrInt(e, u"Status");
  f.Link.Mode = static_cast<uint32_t>(AttrInt(e, u"Mode"));
  ForEachChild(e, [&](const COXParserElement* c) {
    const std::u16string& n = c->GetName();
    if (Is(n, u"DbName")) SetFixed(f.Link.DbName, HxXmlElementText(c));
    else if (Is(n, u"RefField")) SetFixed(f.Link.RefField, HxXmlElementText(c));
    else if (Is(n, u"KeyField")) SetFixed(f.Link.KeyField, HxXmlElementText(c));
    else if (Is(n, u"MapField")) SetFixed(f.Link.MapField, HxXmlElementText(c));
  });
}

void ReadFieldChild(const COXParserElement* c, KvtDbField& f) {
  const std::u16string& n = c->GetName();
  if (Is(n, u"Head") || Is(n, u"Tail")) {
    const bool head = Is(n, u"Head");
    SetFixed(head ? f.Head : f.Tail, HxXmlElementText(c));
    (head ? f.HeadHide : f.TailHide) = static_cast<uint8_t>(AttrInt(c, u"Hide") & 0xFF);
  } else if (Is(n, u"FieldCalc")) {
    // The formula text is stored whatever the flag says, so a formula that is switched off
    // survives loading. Only flag 1 makes it the field's calculation.
    f.SetCalcText(HxXmlElementText(c).c_str());
    if (AttrInt(c, u"Flag") == 1) {
      f.CalcKind = 1;
      f.CalcTrigger = 0;
    }
  } else if (Is(n, u"FieldRank")) {
    ReadFieldRank(c, f);
  } else if (Is(n, u"DataBaseLink")) {
    ReadFieldLink(c, f);
  } else if (Is(n, u"ChartDef")) {
    KvtChartDef chart;
    // A definition that cannot be read is dropped, and the field is kept without it.
    if (chart.ReadXml(c)) f.SetChartDef(&chart);
  } else if (Is(n, u"NoteDef")) {
    KvtNoteDef note;
    if (note.ReadXml(c)) f.SetNoteDef(&note);
  }
}

// Builds a field that belongs to no table yet, with the attributes applied before the children.
// The caller gets ownership and hands it to InsertField.
std::unique_ptr<KvtDbField> ReadFieldDef(const COXParserElement* e) {
  auto f = std::make_unique<KvtDbField>(0);
  for (int i = 0; i < e->NumAttributes(); ++i) ReadFieldAttribute(e->GetAttribute(i), *f);
  ForEachChild(e, [&](const COXParserElement* c) { ReadFieldChild(c, *f); });
  return f;
}

// Every "Fd" child with an ID of 1 or more stores its text into that field of the row.
void ReadCells(const COXParserElement* e, KvtDb& table, int row) {
  // The fields must already exist, since a cell names its field by position alone: ID 3 goes to
  // field 2. An ID that is missing or below 1 is skipped.
  ForEachChild(e, [&](const COXParserElement* c) {
    if (!Is(c->GetName(), u"Fd")) return;
    const int id = AttrInt(c, u"ID");
    if (id >= 1) SetText(table, id - 1, row, HxXmlElementTextRef(c).c_str(), 0);
  });
}

// The writer ends a CDATA section's text with its own line end and the
// indent of the closing bracket; without this the text would grow by one line
// at every save and reload.
std::u16string StripWriterLineEnd(std::u16string text) {
  // Blanks are removed only together with a line end before them. "a", CR, LF and two tabs become
  // "a", while "a" with two trailing blanks stays as it is. Just one line end goes, so a blank
  // line of the user's own is kept.
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
  if (end > 0 && text[end - 1] == u'\n') {
    --end;
    if (end > 0 && text[end - 1] == u'\r') --end;
    text.resize(end);
  }
  return text;
}

// True for a table without fields as well, where the Records element may then set the count by
// itself.
bool AllFieldsCalculated(const KvtDb& table) {
  for (int i = 0; i < table.GetFieldCount(); ++i)
    if (!table.IsCalcField(i)) return false;
  return true;
}

}  // namespace

// Handles one completed element. A result of 1 means it has been dealt with and can be dropped,
// and 0 leaves it in place. Inner elements complete before outer ones, so the KvtDb element
// arrives last and closes the table.
int OnXmlElement(KvtDb& table, COXParserElement* element, KvtBaseParser* parser) {
  if (!element || !element->IsElement() || element->GetName().empty()) return 0;
  const COXParserElement* e = element;
  const std::u16string& name = e->GetName();
  if (Is(name, u"KvtDb")) {
    table.OnXmlClose(parser);
    return 1;
  }
  // Tested before the call to ReadTableChild, which does not know this name and would ignore the
  // count.
  if (Is(name, u"Records")) {
    const int n = AttrInt(e, u"Num");
    // Num counts only when no field stores values, because such a table has no Rec elements:
    // Num="250" then gives 250 records. In other tables the Rec elements have already set the
    // count.
    if (n > 0 && AllFieldsCalculated(table)) SetRecordCount(table, n);
    return 0;
  }
  if (parser && parser->IsInElement(u"KvtDb", 1)) return ReadTableChild(table, e);
  if (Is(name, u"Rec")) {
    // A record's number is its place in the file, one past the records read so far. If the row
    // cannot be added, its cells are dropped and reading goes on with the next element.
    const int record = RecordStore(table).records + 1;
    if (!SetRecordCount(table, record)) return 1;
    // The writer leaves out empty cells, so the row must be empty before the cells are read, or
    // old contents would remain in them.
    ClearRecord(table, record);
    if (AttrInt(e, u"M") != 0) table.AddSelected(record, 0);
    ReadCells(e, table, record);
    return 1;  // nothing reads a record element again: drop it at once
  }
  if (Is(name, u"ExRec")) {
    // Negated in 64 bits, because the smallest int has no positive counterpart in int. ID 2 gives
    // row -2, and a negative ID gives a positive row, which the range test below refuses.
    const int64_t row = -static_cast<int64_t>(AttrInt(e, u"ID"));
    if (row >= kDbFirstRow && row <= 0) ReadCells(e, table, static_cast<int>(row));
    return 1;
  }
  if (Is(name, u"FieldDef")) {
    // Fields are added in file order, which is what makes the IDs of the cells point to the right
    // fields.
    InsertField(table, ReadFieldDef(e));
    return 1;
  }
  return 0;
}

// Sets one property of the table from its element and returns 1, or 0 for a name it does not
// handle.
int ReadTableChild(KvtDb& table, const COXParserElement* e) {
  const std::u16string& name = e->GetName();
  if (Is(name, u"Title")) {
    DbStoredSettings(table).title = HxXmlElementText(e);
  } else if (Is(name, u"Status")) {
    table.SetVisible(HxXmlElementInt(e));
  } else if (Is(name, u"DispMode")) {
    table.SetDispMode(HxXmlElementInt(e));
  } else if (Is(name, u"LockField")) {
    table.SetLockField(HxXmlElementInt(e));
  } else if (Is(name, u"Memo")) {
    std::u16string text;
    HxXmlElementCData(e, text);
    // The line end is removed here and not in the parser, because it belongs to the way the memo
    // is written.
    table.KeyList().SetKeyTextAll(StripWriterLineEnd(text));
  } else if (Is(name, u"Font")) {
    // Starts from the table's current font, so an attribute that is missing keeps its present
    // value.
    LOGFONTW font = DbStoredSettings(table).font;
    if (const COXAttribute* a = e->FindAttribute(u"Name")) SetFixed(font.lfFaceName, HxXmlAttrText(a));
    if (const COXAttribute* a = e->FindAttribute(u"Height")) {
      // Points become pixels at 96 per inch: 12.0 gives 12 * 96 / 72 = 16 and a height of -16, the
      // LOGFONT form for character height. The limit keeps the conversion to int in range, and a
      // value that is not a number takes the limit too.
      const double pixels = std::trunc(std::fabs(HxXmlAttrDouble(a) * 96.0 / 72.0));
      font.lfHeight = pixels < 1e6 ? -static_cast<int32_t>(pixels) : -1000000;
    }
    table.SetFont(font);
  } else if (Is(name, u"DAOLink")) {
    KvtDbDaoLink link;
    ReadLinkChildren(e, link, kDaoTexts);
    // The whole link is replaced, so no text of an earlier link remains where the element has
    // none.
    DbStoredSettings(table).daoLink = link;
    DbStoredSettings(table).linkActive = AttrInt(e, u"Flag") == 1;
    // Set even when the flag is 0, so that an inactive link is written again at the next save.
    DbStoredSettings(table).linkDefined = 1;
  } else if (Is(name, u"ADOLink")) {
    KvtDbAdoLink link;
    ReadLinkChildren(e, link, kAdoTexts);
    DbStoredSettings(table).adoLink = link;
    DbStoredSettings(table).linkActive = AttrInt(e, u"Flag") == 1;
    DbStoredSettings(table).linkDefined = 1;
  } else if (Is(name, u"DbSearchCore")) {
    // Without a search object the element is still taken as handled, and its contents are not
    // used.
    if (DbStoredSettings(table).search) DbStoredSettings(table).search->ReadXmlElement(e);
  } else {
    return 0;
  }
  return 1;
}

// Runs once the whole table element is complete, so fields, records and links are all in place.
// The order matters: links first, then the owner's count, and the modified flag last.
void OnXmlClose(KvtDb& table, KvtBaseParser*) {
  Refresh(table, 0xFFFF);
  // An active outside-database link is read again, forced; a failure keeps
  // the records read from the file.
  if (DbStoredSettings(table).linkActive) {
    // Errors of the link refresh go into this local object and are not reported to the parser.
    DbErrorInfo discarded;
    if (table.IsDaoLinked() && NdvDaoDefined(table)) DaoRefresh(table, 1, &discarded);
    if (table.IsAdoLinked()) AdoRefresh(table, 1, &discarded);
    // The links may have replaced the records, so what was refreshed above is brought up to date
    // again.
    Refresh(table, 0xFFFF);
  }
  // For an owned table of kind 1 to 4 the owner's element count decides. With 10 records in the
  // file and 12 elements, the table is set to 12 records. This comes after the link refresh, so a
  // count from there does not override it.
  if (RecordStore(table).owner && RecordStore(table).kind >= 1 && RecordStore(table).kind <= 4) {
    const int n = RecordStore(table).owner->GetElementCount(RecordStore(table).kind);
    if (n != RecordStore(table).records) SetRecordCount(table, n);
  }
  // Cleared at the end because the steps above change the table, and a table that was just loaded
  // should not count as edited.
  table.SetModified(FALSE);
}
