// The text form of the line-symbol library: "SYMLIST" elements side by side at
// the top of the document (no root element), each read whole when it ends.
// Nothing in a document is trusted: a container's N is only a capacity hint,
// capped by the members present; keyword values are split from a bounded copy.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/sym/CLineSymbol.h"
#include "render/sym/SymBinary.h"
#include "util/HxEncoding.h"
#include "util/HxWideText.h"
#include "util/HxXmlKit.h"
#include "util/HxXmlReader.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

namespace {

// The table takes a list only while it holds fewer than this many.
constexpr int kMaxTextLists = kSymMaxLists - 1;
// Members of one container at most.
constexpr int kMaxMembers = 100000;
// Keyword and number values are split from a copy of at most this many units.
constexpr size_t kMaxValueUnits = 1023;

// Accepts null and gives null for anything but an element; NameIs takes null too, so the two can
// be chained without a check between them.
const COXParserElement* AsElement(const COXParserObject* o) {
  return o && o->IsElement() ? static_cast<const COXParserElement*>(o) : nullptr;
}

bool NameIs(const COXParserObject* e, const char16_t* name) { return e && HxEqualsNoCase(e->GetName(), name); }

// The last attribute of that name (letter case ignored): a repeated attribute overrides.
const COXAttribute* LastAttr(const COXParserElement* e, const char16_t* name) {
  const COXAttribute* found = nullptr;
  for (int i = 0; i < e->NumAttributes(); ++i)
    if (const COXAttribute* a = e->GetAttribute(i); a && HxEqualsNoCase(a->GetName(), name)) found = a;
  return found;
}

// The element's text without one pair of enclosing double quotes.
std::u16string ElementValue(const COXParserElement* e) {
  // Undoes the writer's layout, a blank and a quoted value: ` "1,2"` gives 1,2. Blanks inside the
  // quotes stay, and a lone quote is not a pair and is kept.
  std::u16string t = HxXmlElementText(e);
  const size_t first = t.find_first_not_of(u" \t\r\n");
  if (first == std::u16string::npos) return {};
  t = t.substr(first, t.find_last_not_of(u" \t\r\n") - first + 1);
  if (t.size() >= 2 && t.front() == u'"' && t.back() == u'"') t = t.substr(1, t.size() - 2);
  return t;
}

// Cuts silently; a token that crosses the limit is read in its shortened form.
std::u16string Bounded(std::u16string t) {
  if (t.size() > kMaxValueUnits) t.resize(kMaxValueUnits);
  return t;
}

// Tokens of the keyword set.
std::vector<std::u16string> KeywordTokens(const std::u16string& value) {
  // Runs of separators yield no empty tokens: "BP | ISOU" gives two words, and "1,,2" gives 1 and
  // 2, not a 0 between them.
  std::vector<std::u16string> out;
  std::u16string cur;
  for (char16_t c : Bounded(value)) {
    if (c == u' ' || c == u'\t' || c == u',' || c == u';' || c == u'|' || c == u'\r' || c == u'\n') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// Numbers of the keyword set; missing ones are 0.
void KeywordNumbers(const std::u16string& value, double* out, int count) {
  // Fills exactly `count` values: "0.5" read for two gives 0.5 and 0, and surplus numbers are
  // ignored.
  const std::vector<std::u16string> t = KeywordTokens(value);
  for (int i = 0; i < count; ++i) out[i] = i < static_cast<int>(t.size()) ? HxXmlToDouble(t[static_cast<size_t>(i)]) : 0;
}

// A keyword and the bit it stands for. One table serves reading and writing, and its order is the
// order in which words are written.
struct BitWord {
  const char16_t* word;
  int bit;
};
constexpr BitWord kDrawModes[] = {{u"BP", kSymModeBp},           {u"KAHEN", kSymModeKahen},
                                  {u"KOTEI_S", kSymModeKoteiS}, {u"KOTEI_C", kSymModeKoteiC},
                                  {u"KOTEI_E", kSymModeKoteiE}, {u"YOHAKU", kSymModeYohaku},
                                  {u"ISOU", kSymModeIsou}};
constexpr BitWord kMaskModes[] = {
    {u"RCT", kSymMaskRct}, {u"ORG", kSymMaskOrg}, {u"USR", kSymMaskUsr}, {u"LINE", kSymMaskLine}};
// Position matters: DIR is the index plus 1 (RIGHT is 1, RIGHT_LEFT is 4), while MATMODE is the
// plain index into the table below.
constexpr const char16_t* kDirs[] = {u"RIGHT", u"CENTER", u"LEFT", u"RIGHT_LEFT"};
constexpr const char16_t* kMatModes[] = {u"STD", u"CRS", u"RND"};

template <size_t N>
int ParseBits(const std::u16string& value, const BitWord (&words)[N]) {
  // Unknown words add nothing and repeated ones change nothing.
  int bits = 0;
  for (const std::u16string& t : KeywordTokens(value))
    for (const BitWord& w : words)
      if (HxEqualsNoCase(t, w.word)) bits |= w.bit;
  return bits;
}

template <size_t N>
std::u16string BitsText(int bits, const BitWord (&words)[N]) {
  // Bits without a word in the table are left out; 0 gives an empty text, which ParseBits reads
  // back as 0.
  std::u16string out;
  for (const BitWord& w : words) {
    if (!(bits & w.bit)) continue;
    if (!out.empty()) out += u" | ";
    out += w.word;
  }
  return out;
}

// Narrow text of a field, at most `limit` bytes before the terminator.
void NarrowField(char* field, int fieldBytes, int limit, const std::u16string& wide) {
  // Room for two bytes per unit and a terminator. A failed conversion (below 0) counts as empty
  // text.
  std::vector<char> buffer(wide.size() * 2 + 2);
  const int n = HxToNarrow(wide.c_str(), static_cast<int>(wide.size()), buffer.data(), static_cast<int>(buffer.size()));
  // The whole field is cleared first, so no old bytes remain behind a shorter text.
  std::fill(field, field + fieldBytes, '\0');
  SymCopyNarrow(field, limit + 1, buffer.data(), std::max(n, 0));
}

std::u16string FieldText(const char* field, int bytes) {
  // A field filled to its last byte has no terminator, so the length is bounded by the field's
  // size.
  std::string narrow(field, strnlen(field, static_cast<size_t>(bytes)));
  return HxXmlEscape(HxNarrowToCString(narrow.c_str()), 1);
}

// A container child: N capped by the members present and kMaxMembers; each
// member read into the next slot, a refused one leaves its slot for the next.
// Returns 0 when the container is ignored (no N above 0).
template <class T, class Read>
int ReadContainer(const COXParserElement* c, const char16_t* member, std::vector<T>& out, int& capacity, Read read) {
  // Without a positive N, `out` and `capacity` are left as they were.
  const COXAttribute* nAttr = LastAttr(c, u"N");
  const int n = nAttr ? HxXmlAttrInt(nAttr) : 0;
  if (n <= 0) return 0;
  int present = 0;
  for (int i = 0; i < c->NumObjects(); ++i)
    if (NameIs(AsElement(c->GetObject(i)), member)) ++present;
  // N = 5 with 3 members present gives 3; N = 2 with 5 present gives 2. Memory is thus reserved
  // for members that exist, never for a number the document merely claims.
  const int cap = std::min({n, present, kMaxMembers});
  std::vector<T> items;
  items.reserve(static_cast<size_t>(cap));
  // Ends at `cap` kept members, not tried ones: with N = 2 and the first of three members refused,
  // the second and third are kept.
  for (int i = 0; i < c->NumObjects() && static_cast<int>(items.size()) < cap; ++i) {
    const COXParserElement* e = AsElement(c->GetObject(i));
    if (!NameIs(e, member)) continue;
    T item{};
    if (read(e, item)) items.push_back(std::move(item));
  }
  // Replaces what an earlier container of the same name gave. The list may be shorter than
  // `capacity`, or empty, when members were refused.
  out = std::move(items);
  capacity = cap;
  return 1;
}

// One part function: its code, its keyword and its parameter names. The name at index k belongs to
// P[k], so reordering names changes the meaning of stored values; the first null ends them.
struct PartRow {
  int code;
  const char16_t* func;
  const char16_t* params[6];
  int tabBefore;  // parameter index written after a tab instead of a blank; -1 none
};

// Parts of ARC lists. The same function can take other parameters in the table for the remaining
// types: LIN has W and L here, but W, L and ANG there.
constexpr PartRow kLineParts[] = {
    {kSymNew, u"NEW", {}, -1},
    {kSymSpc, u"SPC", {u"L"}, -1},
    {kSymCtp, u"CTP", {u"L"}, -1},
    {kSymStp, u"STP", {u"L"}, -1},
    {kSymEdp, u"EDP", {u"L"}, -1},
    {kSymNsp, u"NSP", {}, -1},
    {kSymRpt, u"RPT", {}, -1},
    {kSymEnd, u"END", {}, -1},
    {kSymChk, u"CHK", {u"LN", u"PN", u"CN"}, -1},
    {kSymLin, u"LIN", {u"W", u"L"}, -1},
    {kSymVln, u"VLN", {u"W", u"L", u"ANG", u"POS"}, -1},
    {kSymCrs, u"CRS", {u"HL", u"VL", u"W", u"ANG"}, -1},
    {kSymCir, u"CIR", {u"RL", u"W"}, -1},
    {kSymTri, u"TRI", {u"HL", u"VL", u"W", u"ANG", u"FLAG2"}, -1},
    {kSymBox, u"BOX", {u"HL", u"VL", u"W", u"ANG", u"FLAG2"}, -1},
    {kSymSwv, u"SWV", {u"VL", u"CICLE", u"HL", u"W", u"SANG"}, -1},
    {kSymVwv, u"VWV", {u"VL", u"CICLE", u"HL", u"W", u"SANG"}, -1},
    {kSymArc, u"ARC", {u"L", u"W", u"SANG", u"EANG"}, -1},
    {kSymUsr, u"USR", {u"SEC"}, -1},
    {kSymNln, u"NLN", {u"W", u"L", u"DIR"}, -1},
};

// Used for every type other than ARC. Index 4 in the last column puts the tab before SANG, the
// fifth parameter of VWV and CLN.
constexpr PartRow kPointParts[] = {
    {kSymNew, u"NEW", {}, -1},
    {kSymOff, u"OFF", {u"XOFF", u"YOFF"}, -1},
    {kSymLin, u"LIN", {u"W", u"L", u"ANG"}, -1},
    {kSymCir, u"CIR", {u"RL", u"W"}, -1},
    {kSymTri, u"TRI", {u"HL", u"VL", u"W", u"ANG"}, -1},
    {kSymBox, u"BOX", {u"HL", u"VL", u"W", u"ANG"}, -1},
    {kSymSwv, u"SWV", {u"VL", u"CICLE", u"HL", u"W", u"SANG", u"ANG"}, -1},
    {kSymVwv, u"VWV", {u"VL", u"CICLE", u"HL", u"W", u"SANG", u"ANG"}, 4},
    {kSymArc, u"ARC", {u"L", u"W", u"SANG", u"EANG"}, -1},
    {kSymUsr, u"USR", {u"SEC"}, -1},
    {kSymCln, u"CLN", {u"RL", u"W", u"L", u"DANG", u"SANG"}, 4},
    {kSymTln, u"TLN", {u"HL", u"VL", u"W", u"L", u"ANG"}, -1},
    {kSymBln, u"BLN", {u"HL", u"VL", u"W", u"L", u"ANG"}, -1},
    {kSymElp, u"ELP", {u"VL", u"L", u"W", u"SANG", u"EANG", u"ANG"}, -1},
};

template <class Pred>
const PartRow* FindRow(int type, Pred pred) {
  // The row returned lies in a constant table, so the pointer stays valid. Null means that this
  // type does not know the function.
  if (type == kSymTypeArc) {
    for (const PartRow& r : kLineParts)
      if (pred(r)) return &r;
  } else {
    for (const PartRow& r : kPointParts)
      if (pred(r)) return &r;
  }
  return nullptr;
}

void WritePosList(HxXmlWriter* w, int d, const std::vector<_FPOINT>& points) {
  w->WriteLine(d, u"<POS>");
  w->WritePointList(d + 1, points.data(), static_cast<int>(points.size()));
  w->WriteLine(d, u"</POS>");
}

// Counts up to the first null; the bound covers a row that uses all six places.
int ParamCount(const PartRow& r) {
  int n = 0;
  while (n < 6 && r.params[n]) ++n;
  return n;
}

}  // namespace

// The inverse of SymTypeFromKeyword for the three known types; any other type gives an empty text,
// which is read back as 0.
const char16_t* SymTypeKeyword(int type) {
  switch (type) {
    case kSymTypeArc: return u"ARC";
    case kSymTypePnt: return u"PNT";
    case kSymTypePol: return u"POL";
    default: return u"";
  }
}

// Compares exactly, unlike element and attribute names: "arc" is no type.
int SymTypeFromKeyword(const std::u16string& text) {
  if (text == u"ARC") return kSymTypeArc;
  if (text == u"PNT") return kSymTypePnt;
  if (text == u"POL") return kSymTypePol;
  return 0;
}

// ---- reading ----

int CLineSymbol::OnXmlElement(COXParserElement* element, KvtBaseParser*) {
  if (!NameIs(element, u"SYMLIST")) return 0;
  std::vector<SYMLIST> own;
  // During Load the target is the vector being gathered there. Otherwise the current lists are
  // copied, extended and published as a new table, since the shared one must not change.
  std::vector<SYMLIST>* target = m_loading;
  if (!target) {
    own = Lists()->lists;
    target = &own;
  }
  // A full target refuses the element before any of it is read.
  if (static_cast<int>(target->size()) >= kMaxTextLists) return 0;
  SYMLIST list;
  if (ReadXmlSymList(element, list)) target->push_back(std::move(list));
  if (!m_loading) SetLists(std::move(own));
  // The element counts as handled even when ReadXmlSymList refused the list and nothing was added.
  return 1;
}

int CLineSymbol::ReadXmlSymList(const COXParserElement* e, SYMLIST& s) {
  if (!NameIs(e, u"SYMLIST")) return 0;
  // All six attributes must be present; a missing one refuses the list, even if its value would be
  // 0.
  bool title = false, key = false, type = false, id = false, edit = false, time = false;
  for (int i = 0; i < e->NumAttributes(); ++i) {
    const COXAttribute* a = e->GetAttribute(i);
    if (!a) continue;
    const std::u16string& n = a->GetName();
    if (HxEqualsNoCase(n, u"TITLE")) {
      // At most 41 bytes of the title are kept, whatever the size of the field.
      NarrowField(s.TITLE, kSymTitleBytes, 41, HxXmlAttrText(a));
      title = true;
    } else if (HxEqualsNoCase(n, u"KEY")) {
      s.KEY = HxXmlAttrInt(a);
      key = true;
    } else if (HxEqualsNoCase(n, u"TYPE")) {
      s.TYPE = SymTypeFromKeyword(HxXmlAttrText(a));
      if (!s.TYPE) return 0;
      // Must be set before any child is read, because ReadXmlPart chooses its table by it.
      m_nCurType = s.TYPE;
      type = true;
    } else if (HxEqualsNoCase(n, u"ID")) {
      s.ID = HxXmlAttrInt(a);
      id = true;
    } else if (HxEqualsNoCase(n, u"EDIT")) {
      s.EDIT = HxXmlAttrInt(a);
      edit = true;
    } else if (HxEqualsNoCase(n, u"TIME")) {
      s.TIME = HxXmlAttrInt(a);
      time = true;
    }
  }
  if (!(title && key && type && id && edit && time)) return 0;
  // Children are read only after all attributes, so TYPE may stand anywhere among them.
  for (int i = 0; i < e->NumObjects(); ++i) {
    const COXParserElement* c = AsElement(e->GetObject(i));
    if (NameIs(c, u"SYMDEF_DEF"))
      ReadContainer(c, u"SYMDEF", s.SYMDEF_DEF, s.nDefAlloc,
                    [this](const COXParserElement* m, SYMDEF& d) { return ReadXmlSymDef(m, d); });
    else if (NameIs(c, u"USRPHASE_DEF"))
      ReadContainer(c, u"USRPHASE", s.USRPHASE_DEF, s.nPhaseAlloc,
                    [this](const COXParserElement* m, USRPHASE& p) { return ReadXmlUsrPhase(m, p); });
  }
  // A list that ends up with neither definitions nor phases is refused, also when its containers
  // held only refused members.
  return s.SYMDEF_DEF.empty() && s.USRPHASE_DEF.empty() ? 0 : 1;
}

int CLineSymbol::ReadXmlSymDef(const COXParserElement* e, SYMDEF& d) {
  if (!NameIs(e, u"SYMDEF")) return 0;
  // ID, ATTR and NAME are required; everything below is optional and keeps the default of the
  // fresh item when absent.
  const COXAttribute* id = LastAttr(e, u"ID");
  const COXAttribute* attr = LastAttr(e, u"ATTR");
  const COXAttribute* name = LastAttr(e, u"NAME");
  if (!id || !attr || !name) return 0;
  d.ID = HxXmlAttrInt(id);
  d.ATTR = HxXmlAttrInt(attr);
  NarrowField(d.NAME, kSymNameBytes, kSymNameBytes - 1, HxXmlAttrText(name));
  // Takes the capacity that ReadContainer reports, which only the containers of a SYMLIST store.
  int ignored = 0;
  for (int i = 0; i < e->NumObjects(); ++i) {
    const COXParserElement* c = AsElement(e->GetObject(i));
    if (!c) continue;
    if (NameIs(c, u"DRAWCOLOR")) {
      d.DRAWCOLOR = HxParseColorList(Bounded(ElementValue(c)));
    } else if (NameIs(c, u"MASKCOLOR")) {
      d.MASKCOLOR = HxParseColorList(Bounded(ElementValue(c)));
    } else if (NameIs(c, u"RECT")) {
      // Starts from a default rectangle, so a repeated RECT keeps nothing of the one before.
      d.RECT = _FRECT();
      HxParseFRect(d.RECT, Bounded(ElementValue(c)));
    } else if (NameIs(c, u"DXY")) {
      double v[2];
      KeywordNumbers(ElementValue(c), v, 2);
      d.DXY.x = v[0];
      d.DXY.y = v[1];
    } else if (NameIs(c, u"MATMODE")) {
      const std::u16string v = ElementValue(c);
      // An unknown word leaves MATMODE unchanged.
      for (int k = 0; k < 3; ++k)
        if (HxEqualsNoCase(v, kMatModes[k])) d.MATMODE = k;
    } else if (NameIs(c, u"MASKMODE")) {
      d.MASKMODE = ParseBits(ElementValue(c), kMaskModes);
    } else if (NameIs(c, u"MASKWIDTH")) {
      KeywordNumbers(ElementValue(c), d.MASKWIDTH, 2);
    } else if (NameIs(c, u"LINE_DEF")) {
      ReadContainer(c, u"SLINE", d.LINE_DEF, ignored,
                    [this](const COXParserElement* m, SLINE& l) { return ReadXmlSLine(m, l); });
    } else if (NameIs(c, u"PART_DEF")) {
      ReadContainer(c, u"PART", d.PART_DEF, ignored,
                    [this](const COXParserElement* m, PART& p) { return ReadXmlPart(m, p); });
    }
  }
  return 1;
}

int CLineSymbol::ReadXmlSLine(const COXParserElement* e, SLINE& l) {
  if (!NameIs(e, u"SLINE")) return 0;
  // These six attributes are required. EDP_LEN has no flag: it is read when present and otherwise
  // keeps its default.
  bool dir = false, len = false, mode = false, chk = false, rpt = false, stp = false;
  for (int i = 0; i < e->NumAttributes(); ++i) {
    const COXAttribute* a = e->GetAttribute(i);
    if (!a) continue;
    const std::u16string& n = a->GetName();
    if (HxEqualsNoCase(n, u"DIR")) {
      const std::u16string v = HxXmlAttrText(a);
      // Cleared for each DIR attribute, so a repeated one decides alone: a valid DIR followed by
      // an unknown word refuses the line.
      dir = false;
      for (int k = 0; k < 4; ++k)
        if (HxEqualsNoCase(v, kDirs[k])) {
          l.DIR = k + 1;
          dir = true;
        }
    } else if (HxEqualsNoCase(n, u"LEN")) {
      l.LEN = HxXmlAttrDouble(a);
      len = true;
    } else if (HxEqualsNoCase(n, u"DRAWMODE")) {
      l.DRAWMODE = ParseBits(HxXmlAttrText(a), kDrawModes);
      mode = true;
    } else if (HxEqualsNoCase(n, u"CHK_F")) {
      l.CHK_F = HxXmlAttrInt(a);
      chk = true;
    } else if (HxEqualsNoCase(n, u"RPT_LEN")) {
      l.RPT_LEN = HxXmlAttrDouble(a);
      rpt = true;
    } else if (HxEqualsNoCase(n, u"STP_LEN")) {
      l.STP_LEN = HxXmlAttrDouble(a);
      stp = true;
    } else if (HxEqualsNoCase(n, u"EDP_LEN")) {
      l.EDP_LEN = HxXmlAttrDouble(a);
    }
  }
  if (!(dir && len && mode && chk && rpt && stp)) return 0;
  // The order must match List(k) and the same table in WriteXmlSLine, as the index alone ties a
  // name to its vector.
  static constexpr const char16_t* kLists[5] = {u"STP", u"EDP", u"RPT", u"LIN", u"ETC"};
  int ignored = 0;
  for (int i = 0; i < e->NumObjects(); ++i) {
    const COXParserElement* c = AsElement(e->GetObject(i));
    if (!c) continue;
    if (NameIs(c, u"PART_DEF")) {
      ReadContainer(c, u"PART", l.PART_DEF, ignored,
                    [this](const COXParserElement* m, PART& p) { return ReadXmlPart(m, p); });
      continue;
    }
    for (int k = 0; k < 5; ++k) {
      if (!NameIs(c, kLists[k])) continue;
      const COXAttribute* nAttr = LastAttr(c, u"N");
      const int n = nAttr ? HxXmlAttrInt(nAttr) : 0;
      // A list without a positive N is skipped and the line is still kept.
      if (n <= 0) break;
      HxArray<int> values;
      HxXmlElementIntList(c, values);
      // Stricter than ReadContainer: N = 3 with two numbers refuses the whole line, where a
      // container would just take fewer members.
      if (values.GetSize() != n) return 0;
      l.List(k).assign(values.GetData(), values.GetData() + n);
      break;
    }
  }
  return 1;
}

int CLineSymbol::ReadXmlUsrPhase(const COXParserElement* e, USRPHASE& p) {
  if (!NameIs(e, u"USRPHASE")) return 0;
  // Only the ID is required; a phase without lines and circles is kept.
  const COXAttribute* id = LastAttr(e, u"ID");
  if (!id) return 0;
  p.ID = HxXmlAttrInt(id);
  int ignored = 0;
  for (int i = 0; i < e->NumObjects(); ++i) {
    const COXParserElement* c = AsElement(e->GetObject(i));
    if (NameIs(c, u"USRLINE_DEF"))
      ReadContainer(c, u"USRLINE", p.USRLINE_DEF, ignored,
                    [this](const COXParserElement* m, USRLINE& l) { return ReadXmlUsrLine(m, l); });
    else if (NameIs(c, u"USRCIRCLE_DEF"))
      ReadContainer(c, u"USRCIRCLE", p.USRCIRCLE_DEF, ignored,
                    [this](const COXParserElement* m, USRCIRCLE& k) { return ReadXmlUsrCircle(m, k); });
  }
  return 1;
}

namespace {

// The point list of a user line or circle: 1 kept (points in `out`), 0 refused.
int ReadUserPoints(const COXParserElement* e, std::vector<_FPOINT>& out) {
  // The N of the calling element plays no part here: the points are counted from the text itself.
  // Without any POS or POINTS child the element is kept with no points.
  out.clear();
  for (int i = 0; i < e->NumObjects(); ++i) {
    const COXParserElement* c = AsElement(e->GetObject(i));
    if (!NameIs(c, u"POS") && !NameIs(c, u"POINTS")) continue;
    HxArray<double> numbers;
    HxParseDoubleList(HxXmlElementText(c), numbers);
    // An odd number at the end is dropped: 7 numbers give 3 points. Point k takes numbers 2k and
    // 2k + 1, so point 1 takes the third and fourth.
    const int64_t pairs = numbers.GetSize() / 2;
    // A point element with fewer than two numbers refuses the line or circle as a whole.
    if (pairs == 0) return 0;
    // A later point element replaces the points of an earlier one.
    out.assign(static_cast<size_t>(pairs), _FPOINT());
    for (int64_t k = 0; k < pairs; ++k) {
      out[static_cast<size_t>(k)].x = numbers[2 * k];
      out[static_cast<size_t>(k)].y = numbers[2 * k + 1];
    }
  }
  return 1;
}

}  // namespace

int CLineSymbol::ReadXmlUsrLine(const COXParserElement* e, USRLINE& l) {
  if (!NameIs(e, u"USRLINE")) return 0;
  const COXAttribute* w = LastAttr(e, u"W");
  // N must be there, but its value is not used.
  if (!LastAttr(e, u"N") || !w) return 0;
  l.W = HxXmlAttrDouble(w);
  return ReadUserPoints(e, l.POS);
}

int CLineSymbol::ReadXmlUsrCircle(const COXParserElement* e, USRCIRCLE& k) {
  if (!NameIs(e, u"USRCIRCLE")) return 0;
  const COXAttribute* w = LastAttr(e, u"W");
  const COXAttribute* len = LastAttr(e, u"L");
  // As for a line, N need only be present; L is required in addition.
  if (!LastAttr(e, u"N") || !w || !len) return 0;
  k.W = HxXmlAttrDouble(w);
  k.L = HxXmlAttrDouble(len);
  return ReadUserPoints(e, k.POS);
}

int CLineSymbol::ReadXmlPart(const COXParserElement* e, PART& p) {
  if (!NameIs(e, u"PART")) return 0;
  const COXAttribute* func = e->FindAttribute(u"FUNC");
  if (!func) return 0;
  const std::u16string keyword = HxXmlAttrText(func);
  // Depends on m_nCurType, which ReadXmlSymList sets. The keyword is compared exactly, though
  // attribute names ignore letter case.
  const PartRow* row = FindRow(m_nCurType, [&](const PartRow& r) { return keyword == r.func; });
  if (!row) return 0;
  const int params = ParamCount(*row);
  bool flag = false;
  bool seen[6] = {};
  // Clears the part, so places in P that the function does not use hold their defaults.
  p = PART();
  for (int i = 0; i < e->NumAttributes(); ++i) {
    const COXAttribute* a = e->GetAttribute(i);
    if (!a) continue;
    if (HxEqualsNoCase(a->GetName(), u"FLAG")) {
      p.FLAG = HxXmlAttrInt(a);
      flag = true;
      continue;
    }
    // Attributes that the row does not name are ignored.
    for (int k = 0; k < params; ++k)
      if (HxEqualsNoCase(a->GetName(), row->params[k])) {
        p.P[k] = HxXmlAttrDouble(a);
        seen[k] = true;
      }
  }
  if (!flag) return 0;
  // Every parameter of the row must be given: CRS needs HL, VL, W and ANG, and without ANG the
  // part is refused.
  for (int k = 0; k < params; ++k)
    if (!seen[k]) return 0;
  p.FUNC = row->code;
  return 1;
}

// ---- writing ----

BOOL CLineSymbol::WriteXmlBody(HxXmlWriter* writer, int depth, HxProgress*) {
  writer->SetIndentChar(u'\t');  // one tab a level
  // Holding the pointer keeps this table alive to the end of the loop, even if SetLists puts in
  // another one meanwhile.
  const std::shared_ptr<const SymLibraryLists> table = Lists();
  for (const SYMLIST& s : table->lists) WriteXmlSymList(writer, depth, s);
  return TRUE;
}

int CLineSymbol::WriteXmlSymList(HxXmlWriter* w, int d, const SYMLIST& s) {
  // The writers below read this to choose fields and part tables, so a definition has to be
  // written through its list.
  m_nCurType = s.TYPE;
  w->WriteLine(d, u"<SYMLIST TITLE=\"%s\" KEY=\"%d\" TYPE=\"%s\" ID=\"%d\" EDIT=\"%d\" TIME=\"%d\">",
               FieldText(s.TITLE, kSymTitleBytes).c_str(), s.KEY, SymTypeKeyword(s.TYPE), s.ID, s.EDIT, s.TIME);
  // Empty containers are left out; the reader would ignore one with N = 0 anyway.
  if (!s.SYMDEF_DEF.empty()) {
    w->WriteLine(d + 1, u"<SYMDEF_DEF N=\"%d\">", static_cast<int>(s.SYMDEF_DEF.size()));
    for (const SYMDEF& def : s.SYMDEF_DEF) WriteXmlSymDef(w, d + 2, def);
    w->WriteLine(d + 1, u"</SYMDEF_DEF>");
  }
  if (!s.USRPHASE_DEF.empty()) {
    w->WriteLine(d + 1, u"<USRPHASE_DEF N=\"%d\">", static_cast<int>(s.USRPHASE_DEF.size()));
    for (const USRPHASE& p : s.USRPHASE_DEF) WriteXmlUsrPhase(w, d + 2, p);
    w->WriteLine(d + 1, u"</USRPHASE_DEF>");
  }
  w->WriteLine(d, u"</SYMLIST>");
  return 1;
}

int CLineSymbol::WriteXmlSymDef(HxXmlWriter* w, int d, const SYMDEF& s) {
  w->WriteLine(d, u"<SYMDEF ID=\"%d\" ATTR=\"%d\" NAME=\"%s\">", s.ID, s.ATTR, FieldText(s.NAME, kSymNameBytes).c_str());
  w->WriteLine(d + 1, u"<DRAWCOLOR> \"%s\" </DRAWCOLOR>", HxColorText(s.DRAWCOLOR).c_str());
  // The type decides which fields appear: ARC writes only the draw colour, the others add the mask
  // fields and RECT, and POL also DXY and MATMODE. Fields left out come back as defaults.
  if (m_nCurType != kSymTypeArc) {
    w->WriteLine(d + 1, u"<MASKCOLOR> \"%s\" </MASKCOLOR>", HxColorText(s.MASKCOLOR).c_str());
    w->WriteLine(d + 1, u"<RECT> \"%s\"</RECT>", HxFRectText(s.RECT).c_str());
  }
  if (m_nCurType == kSymTypePol) {
    w->WriteLine(d + 1, u"<DXY> \"%s,%s\"</DXY>", HxDoubleText(s.DXY.x).c_str(), HxDoubleText(s.DXY.y).c_str());
    // Guards the table index; a value outside 0 to 2 is written as an empty word, which the reader
    // passes over.
    const char16_t* mat = s.MATMODE >= 0 && s.MATMODE < 3 ? kMatModes[s.MATMODE] : u"";
    w->WriteLine(d + 1, u"<MATMODE> \"%s\"</MATMODE>", mat);
  }
  if (m_nCurType != kSymTypeArc) {
    w->WriteLine(d + 1, u"<MASKMODE> \"%s\"</MASKMODE>", BitsText(s.MASKMODE, kMaskModes).c_str());
    w->WriteLine(d + 1, u"<MASKWIDTH> \"%s,%s\"</MASKWIDTH>", HxDoubleText(s.MASKWIDTH[0]).c_str(),
                 HxDoubleText(s.MASKWIDTH[1]).c_str());
  }
  if (!s.LINE_DEF.empty()) {
    w->WriteLine(d + 1, u"<LINE_DEF N=\"%d\">", static_cast<int>(s.LINE_DEF.size()));
    for (const SLINE& l : s.LINE_DEF) WriteXmlSLine(w, d + 2, l);
    w->WriteLine(d + 1, u"</LINE_DEF>");
  }
  if (!s.PART_DEF.empty()) {
    w->WriteLine(d + 1, u"<PART_DEF N=\"%d\">", static_cast<int>(s.PART_DEF.size()));
    for (const PART& p : s.PART_DEF) WriteXmlPart(w, d + 2, p);
    w->WriteLine(d + 1, u"</PART_DEF>");
  }
  w->WriteLine(d, u"</SYMDEF>");
  return 1;
}

int CLineSymbol::WriteXmlSLine(HxXmlWriter* w, int d, const SLINE& l) {
  // DIR counts from 1 and the table from 0, so 4 picks kDirs[3], RIGHT_LEFT.
  const char16_t* dir = l.DIR >= 1 && l.DIR <= 4 ? kDirs[l.DIR - 1] : u"";
  w->WriteLine(d, u"<SLINE DIR=\"%s\" LEN=\"%s\" DRAWMODE=\"%s\" CHK_F=\"%d\" RPT_LEN=\"%s\" STP_LEN=\"%s\" EDP_LEN=\"%s\">",
               dir, HxDoubleText(l.LEN).c_str(), BitsText(l.DRAWMODE, kDrawModes).c_str(), l.CHK_F,
               HxDoubleText(l.RPT_LEN).c_str(), HxDoubleText(l.STP_LEN).c_str(), HxDoubleText(l.EDP_LEN).c_str());
  if (!l.PART_DEF.empty()) {
    w->WriteLine(d + 1, u"<PART_DEF N=\"%d\">", static_cast<int>(l.PART_DEF.size()));
    for (const PART& p : l.PART_DEF) WriteXmlPart(w, d + 2, p);
    w->WriteLine(d + 1, u"</PART_DEF>");
  }
  static constexpr const char16_t* kLists[5] = {u"STP", u"EDP", u"RPT", u"LIN", u"ETC"};
  for (int k = 0; k < 5; ++k) {
    const std::vector<int>& list = l.List(k);
    if (list.empty()) continue;
    // N has to equal the number of values written, because ReadXmlSLine refuses the line on any
    // difference.
    w->WriteLine(d + 1, u"<%s N=\"%d\">", kLists[k], static_cast<int>(list.size()));
    w->WriteIntList(d + 2, list.data(), static_cast<int>(list.size()));
    w->WriteLine(d + 1, u"</%s>", kLists[k]);
  }
  w->WriteLine(d, u"</SLINE>");
  return 1;
}

int CLineSymbol::WriteXmlUsrPhase(HxXmlWriter* w, int d, const USRPHASE& p) {
  w->WriteLine(d, u"<USRPHASE ID=\"%d\">", p.ID);
  if (!p.USRLINE_DEF.empty()) {
    w->WriteLine(d + 1, u"<USRLINE_DEF N=\"%d\">", static_cast<int>(p.USRLINE_DEF.size()));
    for (const USRLINE& l : p.USRLINE_DEF) WriteXmlUsrLine(w, d + 2, l);
    w->WriteLine(d + 1, u"</USRLINE_DEF>");
  }
  if (!p.USRCIRCLE_DEF.empty()) {
    w->WriteLine(d + 1, u"<USRCIRCLE_DEF N=\"%d\">", static_cast<int>(p.USRCIRCLE_DEF.size()));
    for (const USRCIRCLE& c : p.USRCIRCLE_DEF) WriteXmlUsrCircle(w, d + 2, c);
    w->WriteLine(d + 1, u"</USRCIRCLE_DEF>");
  }
  w->WriteLine(d, u"</USRPHASE>");
  return 1;
}

int CLineSymbol::WriteXmlUsrLine(HxXmlWriter* w, int d, const USRLINE& l) {
  // N is informative: the reader asks for its presence and counts the points in POS itself.
  w->WriteLine(d, u"<USRLINE N=\"%d\" W=\"%s\">", static_cast<int>(l.POS.size()), HxDoubleText(l.W).c_str());
  WritePosList(w, d + 1, l.POS);
  w->WriteLine(d, u"</USRLINE>");
  return 1;
}

int CLineSymbol::WriteXmlUsrCircle(HxXmlWriter* w, int d, const USRCIRCLE& c) {
  w->WriteLine(d, u"<USRCIRCLE N=\"%d\" W=\"%s\" L=\"%s\">", static_cast<int>(c.POS.size()), HxDoubleText(c.W).c_str(),
               HxDoubleText(c.L).c_str());
  WritePosList(w, d + 1, c.POS);
  w->WriteLine(d, u"</USRCIRCLE>");
  return 1;
}

int CLineSymbol::WriteXmlPart(HxXmlWriter* w, int d, const PART& p) {
  // Looks up by code in the table of the current type. A part unknown there writes nothing
  // although the container's N counted it; ReadContainer caps N by the members present, so N = 3
  // with two parts written reads back as two.
  const PartRow* row = FindRow(m_nCurType, [&](const PartRow& r) { return r.code == p.FUNC; });
  if (!row) return 0;
  // The text is appended straight to the writer's own line, which EndLine completes at depth d; no
  // other line may be started in between.
  std::u16string& line = w->BeginLine();
  line += u"<PART FUNC=\"";
  line += row->func;
  HxAppendFormat(line, u"\" FLAG=\"%d\"", p.FLAG);
  // Writes every parameter of the row, zeros included, since ReadXmlPart refuses a part that lacks
  // one.
  for (int k = 0; k < ParamCount(*row); ++k) {
    line += k == row->tabBefore ? u'\t' : u' ';
    line += row->params[k];
    line += u"=\"";
    HxAppendDoubleText(line, p.P[k]);
    line += u'"';
  }
  line += u"/>";
  w->EndLine(d);
  return 1;
}
