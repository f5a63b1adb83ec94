// KvtDb: the table's XML form as written (the <KvtDb> element of a ".ndvex"
// file and of the larger documents that embed tables), and the type and
// alignment words it uses.
#include "db/KvtDbRecordStore.h"
#include "db/KvtDbStoredSettings.h"
#include "db/io/KvtDbXml.h"

#include <cmath>
#include <vector>

#include "db/KvtChartDef.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtNoteDef.h"
#include "db/search/DbSearchCore.h"
#include "doc/KvtKeyList.h"
#include "style/StyleXml.h"
#include "util/HxFormat.h"
#include "util/HxNumberChars.h"
#include "util/HxProgress.h"
#include "util/HxWideText.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

namespace {

// The canonical texts of cells are read into a buffer of this size.
constexpr int kCellTextCapacity = 16384;

std::u16string Esc(const char16_t* text) { return HxXmlEscape(std::u16string(HxView(text))); }
std::u16string Esc(const std::u16string& text) { return HxXmlEscape(text); }

// WriteXmlBody leaves the fields that pass this test out of the Rec elements.
bool IsProtectedText(const KvtDbField* f) { return f->Confidential && f->GetBaseType() == kFtString; }

// A table without fields also gives true, so WriteXmlBody then writes no cells but still gives the
// record count.
bool AllFieldsCalculated(const KvtDb& table) {
  for (int i = 0; i < table.GetFieldCount(); ++i)
    if (!table.IsCalcField(i)) return false;
  return true;
}

// The element names must stay in step with kDaoTexts in the XML reader, which ignores names it
// does not know. The flag is reduced to 1 or 0 because the reader tests for exactly 1.
void WriteDaoLink(HxXmlWriter* w, int d, const KvtDbDaoLink& link, int active) {
  w->WriteLine(d, u"<DAOLink Flag=\"%d\">", active ? 1 : 0);
  w->WriteLine(d + 1, u"<Mode>%d</Mode>", link.Mode);
  w->WriteLine(d + 1, u"<Title>%s</Title>", Esc(link.Title).c_str());
  w->WriteLine(d + 1, u"<Path>%s</Path>", Esc(link.Path).c_str());
  w->WriteLine(d + 1, u"<Connect>%s</Connect>", Esc(link.Connect).c_str());
  w->WriteLine(d + 1, u"<SQL>%s</SQL>", Esc(link.SQL).c_str());
  w->WriteLine(d + 1, u"<TableName>%s</TableName>", Esc(link.TableName).c_str());
  w->WriteLine(d + 1, u"<QueryName>%s</QueryName>", Esc(link.QueryName).c_str());
  w->WriteLine(d, u"</DAOLink>");
}

// The password is never written.
void WriteAdoLink(HxXmlWriter* w, int d, const KvtDbAdoLink& link, int active) {
  w->WriteLine(d, u"<ADOLink Flag=\"%d\">", active ? 1 : 0);
  w->WriteLine(d + 1, u"<Mode>%d</Mode>", link.Mode);
  w->WriteLine(d + 1, u"<Connect>%s</Connect>", Esc(link.Connect).c_str());
  w->WriteLine(d + 1, u"<User>%s</User>", Esc(link.User).c_str());
  w->WriteLine(d + 1, u"<TableName>%s</TableName>", Esc(link.TableName).c_str());
  w->WriteLine(d + 1, u"<SQL>%s</SQL>", Esc(link.SQL).c_str());
  w->WriteLine(d + 1, u"<ProcName>%s</ProcName>", Esc(link.ProcName).c_str());
  w->WriteLine(d, u"</ADOLink>");
}

void WriteFieldStart(HxXmlWriter* w, int d, const KvtDbField& f) {
  // Each text starts with a blank so that it can follow the Align attribute directly. A flag that
  // is not set is left out, and the reader takes a missing flag as not set.
  static constexpr struct {
    uint32_t bit;
    const char16_t* text;
  } kFlags[] = {{kFieldRelation, u" Relation=\"1\""},
                {kFieldExponent, u" Exponent=\"1\""},
                {kFieldIgc, u" IGC=\"1\""},
                {kFieldHex, u" HEX=\"1\""},
                {kFieldCurrency, u" Currency=\"1\""}};
  std::u16string flags;
  for (const auto& flag : kFlags)
    if (f.Flags & flag.bit) flags += flag.text;
  // The start tag stays open across these lines and is closed only by the ">" of the last one.
  // Further attributes must therefore be written before that line.
  w->WriteLine(d, u"<FieldDef Name=\"%s\" Type=\"%s\" Align=\"%s\"%s", Esc(f.Name).c_str(), FieldTypeName(f.Type),
               AlignName(f.Align), flags.c_str());
  w->WriteLine(d, u"  FieldSize=\"%d\" Disp1=\"%d\" Disp2=\"%d\"", f.FieldSize, f.Disp1, f.Disp2);
  // RenderKey and RenderMainKey carry the same value, and the reader stores both in RenderMainKey.
  w->WriteLine(d,
               u"  DispKeyF=\"%d\" DispKeyB=\"%d\" RenderKey=\"%d\" RenderMainKey=\"%d\" RenderSubKey=\"%d\" "
               u"AttachKey=\"%d\" SearchKey=\"%d\"",
               f.DispKeyF, f.DispKeyB, f.RenderMainKey, f.RenderMainKey, f.RenderSubKey, f.AttachKey, f.SearchKey);
  std::u16string dates;
  // Both values are written as two hexadecimal digits, so 10 becomes "0A"; the reader parses them
  // as hexadecimal too. Other field types get no such attributes.
  if (f.Type == kFtDateTime)
    dates = HxFormat(u" DateTimeType=\"%02X\" DateTimeTypeEx=\"%02X\"", f.DateTimeType, f.DateTimeTypeEx);
  w->WriteLine(d, u"  HideWin=\"%d\" HideInq=\"%d\" HideMenu=\"%d\" HideSrch=\"%d\" Qdisp=\"%d\" %s>", f.Hide[0],
               f.Hide[1], f.Hide[2], f.Hide[3], f.Qdisp, dates.c_str());
}

// Runs between WriteFieldStart and the closing FieldDef tag, which the caller writes. Optional
// parts are left out when the field does not have them.
void WriteFieldChildren(HxXmlWriter* w, int d, const KvtDbField& f) {
  w->WriteLine(d, u"<Head Hide=\"%d\">%s</Head>", f.HeadHide, Esc(f.Head).c_str());
  w->WriteLine(d, u"<Tail Hide=\"%d\">%s</Tail>", f.TailHide, Esc(f.Tail).c_str());
  if (f.Link.Status != 0) {
    w->WriteLine(d, u"<DataBaseLink Status=\"%d\" Mode=\"%d\">", f.Link.Status, static_cast<int>(f.Link.Mode));
    w->WriteLine(d + 1, u"<DbName>%s</DbName>", Esc(f.Link.DbName).c_str());
    if (f.Link.RefField[0]) w->WriteLine(d + 1, u"<RefField>%s</RefField>", Esc(f.Link.RefField).c_str());
    w->WriteLine(d + 1, u"<KeyField>%s</KeyField>", Esc(f.Link.KeyField).c_str());
    w->WriteLine(d + 1, u"<MapField>%s</MapField>", Esc(f.Link.MapField).c_str());
    w->WriteLine(d, u"</DataBaseLink>");
  }
  const std::u16string calc = f.GetCalcText();
  if (!calc.empty()) {
    // The formula is written even when it is not live, with flag 0. Kind 1 with trigger 0 gives 1,
    // while kind 1 with trigger 2 gives 0.
    const int live = (f.CalcKind == 1 || f.CalcKind == 3) && f.CalcTrigger == 0;
    w->WriteLine(d, u"<FieldCalc Flag=\"%d\">%s</FieldCalc>", live, Esc(calc).c_str());
  }
  if (f.RankDef && f.RankDef->Head.Count > 0 && !f.RankDef->Ranks.empty()) {
    // The flag is 1 only while ranking is the field's current calculation, so a rank definition is
    // kept in the file even when the field uses another kind.
    w->WriteLine(d, u"<FieldRank  Flag=\"%d\" Ref=\"%s\">", f.CalcKind == 2 ? 1 : 0, Esc(f.RankDef->Head.Ref).c_str());
    for (const _DBFIELD_RANKDEF_RANK& r : f.RankDef->Ranks)
      w->WriteLine(d + 1, u"<RankDef Rank=\"%d\" Range0=\"%s\" Range1=\"%s\"/>", r.Rank,
                   HxDoubleText(r.Range0).c_str(), HxDoubleText(r.Range1).c_str());
    w->WriteLine(d, u"</FieldRank>");
  }
  if (const KvtChartDef* chart = f.GetChartDef()) chart->WriteXml(w, d);
  if (const KvtNoteDef* note = f.GetNoteDef()) note->WriteXml(w, d);
}

// One Fd line per field that `take` accepts and whose canonical text is not empty.
template <typename Take>
void WriteCells(HxXmlWriter* w, int d, KvtDb& table, int row, std::vector<char16_t>& buffer, Take take) {
  for (int i = 0; i < table.GetFieldCount(); ++i) {
    if (!take(i)) continue;
    // Cleared for each cell so that a call that writes nothing counts as empty instead of
    // repeating the cell before.
    buffer[0] = 0;
    table.GetText(i, row, buffer.data(), kCellTextCapacity, 0);
    if (!buffer[0]) continue;
    // The line is built in place in the writer's buffer, so nothing else may be written to the
    // writer until EndLine.
    std::u16string& line = w->BeginLine();
    line += u"<Fd ID=\"";
    char digits[24];
    // IDs start at 1: field 0 is written as ID="1", and ReadCells subtracts the 1 again.
    const int n = HxDecimalChars(digits, i + 1);
    line.append(digits, digits + n);
    line += u"\">";
    HxAppendXmlEscaped(line, HxView(buffer.data()));
    line += u"</Fd>";
    w->EndLine(d);
  }
}

}  // namespace

const char16_t* FieldTypeName(int code) { return FindFieldTypeEntry(code).English; }

// Searches the type table by English name and stops at the first index without an entry. Entries
// with an empty name are passed over, so an empty name gives 0.
int FieldTypeFromName(const std::u16string& name) {
  for (int i = 0; i < kFieldTypeCount; ++i) {
    int code = 0;
    if (!GetFieldTypeEntry(i, &code, nullptr)) break;
    const char16_t* english = FindFieldTypeEntry(code).English;
    if (english[0] && HxEqualsNoCase(HxView(english), name)) return code;
  }
  return 0;
}

const char16_t* AlignName(int value) { return value == 2 ? u"RIGHT" : value == 1 ? u"CENTER" : u"LEFT"; }

int AlignFromName(const std::u16string& word) {
  if (HxEqualsNoCase(word, u"RIGHT")) return 2;
  if (HxEqualsNoCase(word, u"CENTER")) return 1;
  return 0;
}

// The field definitions come before any cells, because the reader creates fields as their
// definitions complete and the cells refer to them by position.
BOOL WriteXmlBody(KvtDb& table, HxXmlWriter* w, int d, HxProgress* progress) {
  if (!w) return FALSE;
  w->WriteLine(d, u"<KvtDb>");
  w->WriteVersion(d + 1);
  w->WriteLine(d + 1, u"<Title>%s</Title>", Esc(table.GetTitle()).c_str());
  w->WriteLine(d + 1, u"<Status>%d</Status>", table.IsVisible() ? 1 : 0);
  w->WriteLine(d + 1, u"<DispMode>%d</DispMode>", DbStoredSettings(table).dispMode);
  w->WriteLine(d + 1, u"<LockField>%d</LockField>", DbStoredSettings(table).lockField);
  WriteMemoElement(w, d + 1, table.KeyList().GetKeyTextAll());
  // The height goes out in points at 96 pixels per inch and without its sign: a height of -16
  // gives 16 * 72 / 96 = 12.0. The reader turns it back into a negative pixel height.
  w->WriteLine(d + 1, u"<Font Name=\"%s\" Height=\"%.1f\"/>", Esc(DbStoredSettings(table).font.lfFaceName).c_str(),
               std::fabs(static_cast<double>(DbStoredSettings(table).font.lfHeight)) * 72.0 / 96.0);
  // One link element at most is written, and the ADO link comes first when its mode is set. A link
  // that is defined but not active is kept with flag 0.
  if (DbStoredSettings(table).linkActive || DbStoredSettings(table).linkDefined) {
    if (DbStoredSettings(table).adoLink.Mode != kDbLinkNone)
      WriteAdoLink(w, d + 1, DbStoredSettings(table).adoLink, DbStoredSettings(table).linkActive);
    else
      WriteDaoLink(w, d + 1, DbStoredSettings(table).daoLink, DbStoredSettings(table).linkActive);
  }

  w->WriteLine(d + 1, u"<FieldDefs>");
  for (const std::unique_ptr<KvtDbField>& f : RecordStore(table).fields) {
    WriteFieldStart(w, d + 2, *f);
    WriteFieldChildren(w, d + 3, *f);
    w->WriteLine(d + 2, u"</FieldDef>");
  }
  w->WriteLine(d + 1, u"</FieldDefs>");

  std::vector<char16_t> buffer(kCellTextCapacity);
  const bool allCalculated = AllFieldsCalculated(table);
  if (!allCalculated) {
    w->WriteLine(d + 1, u"<ExRecords>");
    // The special rows are 0, -1 and -2, written with the IDs 0, 1 and 2; the reader negates the
    // ID to get the row back.
    for (int i = 0; i <= 2; ++i) {
      w->WriteLine(d + 2, u"<ExRec ID=\"%d\">", i);
      WriteCells(w, d + 3, table, -i, buffer, [&](int f) { return !table.IsCalcField(f); });
      w->WriteLine(d + 2, u"</ExRec>");
    }
    w->WriteLine(d + 1, u"</ExRecords>");
  }
  // With an active link the records are left out, since the reader's OnXmlClose fetches them from
  // the linked database.
  if (!DbStoredSettings(table).linkActive) {
    const int count = RecordStore(table).records;
    w->WriteLine(d + 1, u"<Records Num=\"%d\">", count);
    const unsigned mask = HxProgress::GetStepMask(static_cast<unsigned>(count));
    // When all fields are calculated there is no cell to store, so Num alone carries the record
    // count and the reader sets the count from it.
    for (int m = 1; !allCalculated && m <= count; ++m) {
      // Reports progress on the first record and then once per mask + 1 records: a mask of 63
      // gives records 1, 65 and 129.
      if (progress && (static_cast<unsigned>(m) & mask) == 1) progress->Step(m - 1, count);
      // A record without any cell text still gets its element, because the reader counts records
      // by their Rec elements.
      w->WriteLine(d + 2, u"<Rec%s>", table.IsSelected(m) ? u" M=\"1\"" : u"");
      WriteCells(w, d + 3, table, m, buffer, [&](int f) {
        return !table.IsCalcField(f) && !IsProtectedText(RecordStore(table).fields[static_cast<size_t>(f)].get());
      });
      w->WriteLine(d + 2, u"</Rec>");
    }
    w->WriteLine(d + 1, u"</Records>");
  }
  if (DbStoredSettings(table).search) {
    // The search block indents from its own zero, so the base is moved to the table's depth for it
    // and then set back to 0 for the lines that follow.
    w->SetIndentBase(d + 1);
    DbStoredSettings(table).search->WriteXml(*w);
    w->SetIndentBase(0);
  }
  w->WriteLine(d, u"</KvtDb>\r\n");
  return TRUE;
}
