// Element texts from attributes: the drawing roles of a kind's fields and
// the information text of one element or mesh cell.
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldLinks.h"
#include "layer/ElementText.h"
#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"
#include "util/HxFormat.h"
#include "util/HxWideText.h"

namespace {

// Sorts a table's fields into drawing roles and value fields, and builds the information text of
// an element or mesh cell. GetFieldRoles ends its list of value fields with -1, the form in which
// AddValues reads the lists given to FormatElementText and FormatMeshCellText. Both formatters
// clear the output, join their pieces through AddPiece and return 1 when some text resulted.
constexpr int kMaxValueFields = 100;
constexpr int kValueBuffer = 8192;
// The buffer sizes include the closing zero, so a cell value is cut after 999 characters.
constexpr int kCellValueBuffer = 1000;
constexpr int kLinkDepth = 10;

bool IsBound(const DBLink& link) { return link.Status == 2; }
bool IsMultiMode(const DBLink& link) { return (link.Mode & 2) != 0; }

// A given `enable` array overrides the slot and is read by field index, so it needs an entry for
// every field of the table. Slots other than 0 to 3 admit every field.
bool Admitted(const KvtDbField& f, int index, int slot, const BYTE* enable) {
  if (enable) return enable[index] != 0;
  switch (slot) {
    case 0: return f.DispKeyF != 0;
    case 1: return f.DispKeyB != 0;
    case 2: return f.Qdisp != 0;
    case 3: return f.DispKeyF != 0 || f.DispKeyB != 0;
    default: return true;
  }
}

// The separator rule: a separator (or a line feed) before every piece but the first.
void AddPiece(std::u16string& text, const std::u16string& piece, const char16_t* separator) {
  // Empty text is what marks the first piece, so a blank piece at the start gets no separator
  // after it: "" then "5" gives "5".
  if (!text.empty()) text += separator ? separator : u"\n";
  text += piece;
}

std::u16string DisplayText(const KvtDbField* field, const _DBFIELD_DATA& data, int size) {
  if (!data.pValue) return {};
  if (size <= 0) return {};
  // The formatter ends what it writes with a zero: the buffer, kept by the
  // thread, is neither cleared nor made again for each value (a map's
  // labels format their values by the hundred).
  static thread_local std::vector<char16_t> buffer;
  if (buffer.size() < static_cast<size_t>(size)) buffer.resize(static_cast<size_t>(size));
  // The buffer still holds the previous value; without this a formatter that writes nothing would
  // repeat that text.
  buffer[0] = 0;
  KvtDbField::FormatDisplay(field, data.pField ? data.pField : field, data.pValue, buffer.data(), size);
  // Ends the text even if the formatter filled the whole buffer, as the string below is read up to
  // the first zero.
  buffer[static_cast<size_t>(size) - 1] = 0;
  std::u16string text(buffer.data());
  return HxUnescapeNewlines(text);
}

// Appends the value texts of the listed fields of a record.
void AddValues(KvtDb& table, int record, const int* values, int* html, const char16_t* separator, int hideMask,
               bool cellRules, int size, std::u16string& text) {
  const int skipBlank = cellRules ? 0 : table.GetKeyInt(u"@MultiSkipBlank", 0);
  // The list ends at its first negative entry, and after 100 fields at the latest.
  for (int i = 0; i < kMaxValueFields && values[i] >= 0; ++i) {
    const int index = values[i];
    const KvtDbField* field = table.GetField(index);
    if (!field) continue;
    // Either of the two low bits hides confidential fields; a mask of 4 hides none. Mesh cells
    // skip this check.
    if (!cellRules && field->Confidential && (hideMask & 3)) continue;
    // Set before the value is read, so a field that then adds no text still turns the flag on.
    if (html && field->Html) *html = 1;
    if (IsBound(field->Link) && IsMultiMode(field->Link)) {
      KvtDbDataList list;
      if (table.GetDataList(index, record, &list, kLinkDepth) < 1) continue;
      for (const _DBFIELD_DATA& data : list) {
        const std::u16string piece = DisplayText(field, data, size);
        // Blank values of a multiple link keep their place by default: "a", "", "b" joined with
        // ";" gives "a;;b", or "a;b" when @MultiSkipBlank is not 0. Mesh cells keep the blanks
        // whatever the key says.
        if (!piece.empty() || cellRules || skipBlank == 0) AddPiece(text, piece, separator);
      }
    } else {
      _DBFIELD_DATA data;
      if (table.GetData(index, record, &data, kLinkDepth) == 0) continue;
      const std::u16string piece = DisplayText(field, data, size);
      if (!piece.empty()) AddPiece(text, piece, separator);
    }
  }
}

}  // namespace

// For roles that hold one field, the last admitted field of that type wins, because each
// assignment overwrites the one before. The return value counts only the listed value fields, so
// it is 0 when `values` is null.
int GetFieldRoles(const KvtLayer& layer, int kind, _FIELDROLES& roles, int* values, int capacity, int slot,
                  const BYTE* enable, int hideMask, int level) {
  KvtDb* table = layer.GetDb(kind);
  if (!table) return 0;
  roles.Reset();
  int listed = 0;
  for (int i = 0; i < table->GetFieldCount(); ++i) {
    const KvtDbField* f = table->GetField(i);
    if (!f || !Admitted(*f, i, slot, enable)) continue;
    const int type = table->GetFieldType(i, 0, kLinkDepth);
    switch (type) {
      case 11: roles.iFontFace = i; break;
      case 12: roles.iColor = i; break;
      case 13: roles.iTextSize = i; break;
      case 14: roles.iMask = i; break;
      case 15: roles.iTextAlign = i; break;
      case 16: roles.iRotation = i; break;
      case 18: roles.iArcArrow = i; break;
      case 22: roles.iTextBox = i; break;
      case 24: roles.iScaleCtrl = i; break;
      case 26: roles.iChart = i; break;
      case 17:
        // Takes the first entry still at -1, so circle fields keep their field order and those
        // beyond the array are dropped.
        for (int& circle : roles.iCircle)
          if (circle == -1) {
            circle = i;
            break;
          }
        break;
      case 25:
        if (roles.nTextAttrib < 32) roles.iTextAttrib[roles.nTextAttrib++] = i;
        break;
      case 27:
        if (roles.nTextAttribB < 32 && f->GetNoteDef() && FieldNoteIsValid(f->GetNoteDef()))
          roles.iTextAttribB[roles.nTextAttribB++] = i;
        break;
      default:
        if ((type >= 0 && type <= 9) || type == 23 || type == 32) {
          // One place is kept for the closing -1: a capacity of 5 lists 4 fields. The break leaves
          // only the switch, so later fields can still fill roles.
          if (!values || listed >= capacity - 1) break;
          if (f->Confidential && (hideMask & 3)) break;
          // A negative level turns the level check off.
          if (level >= 0 && !f->PassesLevel(0, level)) break;
          values[listed++] = i;
        }
        break;
    }
  }
  if (values && capacity > 0) values[listed] = -1;
  return listed;
}

// The pieces come in a fixed order: id, coordinate, height, area, length, field values. Area and
// length need a project as well as their pointer and are otherwise left out.
int FormatElementText(const KvtLayer& layer, int id, const _FPOINT& p, int showId, int showCoord, int showHeight,
                      const double* area, const double* length, KvtDb* table, const int* values, int* html,
                      const char16_t* separator, int hideMask, std::u16string& out) {
  if (html) *html = 0;
  out.clear();
  KvtMgr* project = layer.GetMgr();
  KvtLayerServices& services = KvtLayerGetServices();
  if (showId) AddPiece(out, HxFormat(u"%d", id), separator);
  if (showCoord) {
    const int decimals = project ? services.GetLengthDecimals(project) : 2;
    _FPOINT q = p;
    // On a paper layer only the coordinate is converted; the height below is still taken from the
    // unconverted p.
    if (layer.IsPaper()) layer.WorldToMm(p, q);
    std::u16string text;
    AddPiece(out, FormatCoord(layer, text, q, layer.GetType(), decimals, 0, 1), separator);
  }
  if (showHeight) {
    std::u16string text;
    AddPiece(out, FormatHeight(layer, text, p.z, 0, 1), separator);
  }
  if (area && project) AddPiece(out, services.FormatArea(project, *area, 3), separator);
  if (length && project) AddPiece(out, services.FormatLength(project, *length, 3), separator);
  if (values && table) AddValues(*table, id, values, html, separator, hideMask, false, kValueBuffer, out);
  return out.empty() ? 0 : 1;
}

int FormatMeshCellText(const KvtLayer& layer, int cell, const _FPOINT& p, int showCell, int showCoord,
                       const int* values, int* html, const char16_t* separator, std::u16string& out) {
  if (html) *html = 0;
  out.clear();
  const _MESHCELL* c = layer.GetMeshCell(cell);
  if (showCell && c) AddPiece(out, HxFormat(u"%d:%d", c->column, c->row), separator);
  if (showCoord) {
    // Unlike the element text, a cell shows its coordinate only when the layer has a project.
    if (KvtMgr* project = layer.GetMgr()) {
      std::u16string text;
      AddPiece(out,
               FormatCoord(layer, text, p, layer.GetType(), KvtLayerGetServices().GetLengthDecimals(project), 0, 1),
               separator);
    }
  }
  if (values && layer.GetDb(KIND_MESH))
    AddValues(*layer.GetDb(KIND_MESH), cell, values, html, separator, 0, true, kCellValueBuffer, out);
  return out.empty() ? 0 : 1;
}

// A missing table gives 0, which is also a valid type code, so the result alone does not tell the
// two apart.
int GetFieldValueType(const KvtLayer& layer, int kind, int field) {
  KvtDb* table = layer.GetDb(kind);
  if (!table) return 0;
  // The base type after one link; String, Real and BOOL bases give the field's own type.
  const int base = table->GetFieldType(field, 1, 1);
  // A base of 4 is replaced by the field's own type, while a base of 3 is returned as 3.
  return (base == 0 || base == 4 || base == 5) ? table->GetFieldType(field, 0, 1) : base;
}
