// FieldSchema: the word table, the reading loop over a schema text, table and
// layer titles, and the file forms.
#include "db/KvtDbSchema.h"

#include <libxml/xmlreader.h>

#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbOwner.h"
#include "db/link/KvtDbRefresh.h"
#include "util/HxFileBase.h"
#include "util/HxWideText.h"
#include "util/HxXmlReader.h"

// What one application reads: the table (or the layer) and the element names it takes.
struct FieldSchema::Target {
  KvtDb* table = nullptr;       // import and export of one table
  KvtDbOwner* layer = nullptr;  // layer import
  int kind = 0;                 // export: 0 "FieldDef", 1 .. 4 the element kinds
};

namespace {

// Field-type words and the nine position words, in the order they are entered.
struct SchemaWord {
  const char16_t* word;
  int code;
};
// Types and positions share one map although their codes overlap: 0 is both 文字 and 左上. The code
// alone does not say which was meant; the place where the word was read must.
constexpr SchemaWord kWords[] = {
    {u"文字", 0},          {u"整数", 1},         {u"先行ゼロ整数", 2},  {u"長整数", 3},
    {u"実数", 4},          {u"BOOL", 5},         {u"度分秒", 6},        {u"フォント", 11},
    {u"カラー", 12},       {u"文字サイズ", 13},  {u"マスク", 14},       {u"文字整列", 15},
    {u"回転角度", 16},     {u"サークル表示", 17}, {u"アーク矢印", 18},  {u"文字ボックス", 22},
    {u"日付時刻", 23},     {u"縮尺表示制御", 24}, {u"注記属性", 25},    {u"チャート", 26},
    {u"注記属性B", 27},    {u"BLOB", 30},        {u"分数", 7},          {u"左上", 0},
    {u"中上", 1},          {u"右上", 2},         {u"左中", 3},          {u"中中", 4},
    {u"右中", 5},          {u"左下", 6},         {u"中下", 7},          {u"右下", 8},
};

// The field-definition elements of the element kinds 1 .. 4.
constexpr const char16_t* kKindElements[] = {u"FieldDef", u"ArcFieldDef", u"NodeFieldDef", u"PolFieldDef",
                                            u"PntFieldDef"};

// A schema is a few kilobytes; anything far beyond that is not one.
constexpr uint64_t kMaxSchemaBytes = 64ull << 20;

// Element names are matched without regard to case, which is looser than XML itself.
bool Is(const char16_t* name, const char16_t* wanted) { return HxEqualsNoCase(HxView(name), HxView(wanted)); }
bool Is(const std::u16string& name, const char16_t* wanted) { return HxEqualsNoCase(name, HxView(wanted)); }

// Gives libxml2's own reader for the calls made on it directly here.
xmlTextReaderPtr Handle(HxXmlReader& reader) { return static_cast<xmlTextReaderPtr>(reader.GetHandle()); }

}  // namespace

// Any value other than kImport counts as export.
FieldSchema::FieldSchema(int direction) : m_nDirection(direction == kImport ? kImport : kExport) {}

FieldSchema::~FieldSchema() = default;

// Builds a new reader and refills the word map for every operation, so one object can run several
// in turn. It must succeed before any reading helper is used, since they all dereference
// m_pReader.
BOOL FieldSchema::Prepare() {
  m_mapWords.clear();
  for (const SchemaWord& w : kWords) m_mapWords.emplace(w.word, w.code);
  m_pReader = std::make_unique<HxXmlReader>();
  return m_pReader->Init() ? TRUE : FALSE;
}

// Code 0 is a valid answer, so an unknown word has to be tested for as -1.
int FieldSchema::LookupWord(const std::u16string& word) const {
  auto it = m_mapWords.find(word);
  return it == m_mapWords.end() ? -1 : it->second;
}

// ---- reading helpers ------------------------------------------------------------------

std::u16string FieldSchema::ReadChildText() {
  HxXmlReader& r = *m_pReader;
  // An empty-element child has no content of its own: reading on would take
  // the next sibling's node instead.
  if (IsEmptyElement()) return {};
  int type = 0;
  // Moves the reader one node on, and only that node is looked at. Where a start tag is directly
  // followed by its end tag, the end tag is consumed and the text is empty; a nested element in
  // front of the text also gives an empty text.
  if (r.ReadNode(&type) != 0) return {};
  if (type == HXXML_NODE_TEXT || type == HXXML_NODE_CDATA || type == HXXML_NODE_WHITESPACE ||
      type == XML_READER_TYPE_WHITESPACE) {
    const char16_t* v = r.GetValue();
    return v ? std::u16string(v) : std::u16string();
  }
  return {};
}

// 1 only for the self-closing form; a start tag and end tag with nothing between them give 0, and
// so does an error from libxml2.
int FieldSchema::IsEmptyElement() { return xmlTextReaderIsEmptyElement(Handle(*m_pReader)) == 1 ? 1 : 0; }

int FieldSchema::ReadChildInt() { return FieldSchemaInt(ReadChildText()); }

// Leaves the reader on the end tag, with 1, or returns -1 when the input ends first. The first end
// tag of that name counts, so an element nested in another of the same name would end the skip
// early.
int FieldSchema::SkipToEnd(const char16_t* name) {
  HxXmlReader& r = *m_pReader;
  for (;;) {
    int state = r.NextBoundary();
    if (state < 0) return -1;
    if (state == 2 && Is(r.GetLocalName(), name)) return 1;
  }
}

// Returns 1 at the next start tag, with its name, 0 at the end tag of `element`, and -1 when input
// ends. Other end tags are passed over, and start tags are reported at any depth.
int FieldSchema::NextChild(const char16_t* element, std::u16string& name) {
  HxXmlReader& r = *m_pReader;
  for (;;) {
    const int state = r.NextBoundary();
    if (state < 0) return -1;
    const char16_t* current = r.GetLocalName();
    if (!current) return -1;
    // Copied because the reader's name text lasts only until its next call.
    name = current;
    if (state == 1) return 1;
    if (Is(name, element)) return 0;
  }
}

// Searches forward but not beyond the end of `stop`. After a 0 that end tag has been consumed, so
// the caller must treat the element as finished; calling NextChild again would run on into what
// follows.
int FieldSchema::SkipToStart(const char16_t* name, const char16_t* stop) {
  HxXmlReader& r = *m_pReader;
  for (;;) {
    int state = r.NextBoundary();
    if (state < 0) return -1;
    if (state == 1 && Is(r.GetLocalName(), name)) return 1;
    if (state == 2 && Is(r.GetLocalName(), stop)) return 0;
  }
}

// ---- the reading loop -------------------------------------------------------------------

BOOL FieldSchema::Run(const Target& t) {
  HxXmlReader& r = *m_pReader;
  int type = 0;
  // The loop stops at the first read that gives no node, whether the input ended or failed; what
  // was applied up to there stays applied.
  while (r.ReadNode(&type) == 0) {
    if (type != HXXML_NODE_ELEMENT) continue;
    const char16_t* current = r.GetLocalName();
    if (!current) break;
    const std::u16string name(current);  // the reader's name text lasts until its next call
    if (IsEmptyElement()) continue;      // defines nothing
    // A layer import takes the four kind elements and the layer title; a plain FieldDef or Title
    // is ignored here.
    if (t.layer) {
      for (int kind = 1; kind <= 4; ++kind)
        if (Is(name, kKindElements[kind])) {
          // When the layer has no table of this kind the element is still read to its end, so that
          // its children are not taken for elements of the outer loop.
          KvtDb* table = t.layer->GetDb(kind);
          if (table) ApplyFieldDef(table);
          else SkipToEnd(kKindElements[kind]);
        }
      if (Is(name, u"LayerTitle")) ApplyLayerTitle(t.layer->GetOwnerDocument());
      continue;
    }
    // Import takes FieldDef whatever the kind; export takes the element of the kind, for example
    // ArcFieldDef for 1. The kind indexes the array, which is why the export entry points limit it
    // to 0 to 4.
    if (Is(name, kKindElements[m_nDirection == kImport ? 0 : t.kind])) ApplyFieldDef(t.table);
    else if (Is(name, u"Title")) ApplyTitle(t.table);
    else if (m_nDirection == kExport && Is(name, u"LayerTitle")) ApplyExportLayerTitle(t.table);
  }
  return TRUE;
}

// ---- titles ---------------------------------------------------------------------------------

int FieldSchema::ApplyRename(KvtBase* document, const char16_t* element, const char16_t* current,
                             const char16_t* renamed) {
  // Looks for a `current` child whose text equals the document's title and takes the next
  // `renamed` child as the new title. The title is compared afresh for every pair, so with the
  // pairs A to B and B to C, in this order, a document titled A ends as C.
  std::u16string name;
  for (;;) {
    const int state = NextChild(element, name);
    // The end of the element is the normal way out and becomes 1; only input that ends too early
    // gives -1.
    if (state <= 0) return state < 0 ? -1 : 1;
    // Without a document the element is still walked to its end, which leaves the reader in the
    // right place for Run.
    if (!document || !Is(name, current)) continue;
    if (ReadChildText() != document->GetTitle()) continue;
    const int found = SkipToStart(renamed, element);
    if (found <= 0) return found < 0 ? -1 : 1;
    std::u16string title = ReadChildText();
    // An empty new name leaves the title alone.
    if (!title.empty()) document->SetTitle(title);
  }
}

int FieldSchema::ApplyTitle(KvtDb* table) {
  if (m_nDirection == kImport) return ApplyRename(table, u"Title", u"OrgName", u"KvtName");
  // Export: the new title comes first and applies when the table's own title follows.
  std::u16string name;
  for (;;) {
    const int state = NextChild(u"Title", name);
    if (state <= 0) return state < 0 ? -1 : 1;
    // Either name may carry the new title. With OrgName, DestName and KvtName in this order,
    // OrgName is remembered and the search for KvtName passes over DestName.
    if (!Is(name, u"OrgName") && !Is(name, u"DestName")) continue;
    std::u16string remembered = ReadChildText();
    const int found = SkipToStart(u"KvtName", u"Title");
    if (found <= 0) return found < 0 ? -1 : 1;
    if (ReadChildText() == table->GetTitle()) table->SetTitle(remembered);
  }
}

int FieldSchema::ApplyLayerTitle(KvtBase* layer) { return ApplyRename(layer, u"LayerTitle", u"OrgName", u"KvtName"); }

int FieldSchema::ApplyExportLayerTitle(KvtDb* table) {
  // A table without a layer gives null, and ApplyRename then only reads past the element. KvtName
  // must come before DestName here, the reverse of the order in the exported table title.
  KvtBase* layer = table->GetLayer() ? table->GetLayer()->GetOwnerDocument() : nullptr;
  return ApplyRename(layer, u"LayerTitle", u"KvtName", u"DestName");
}

// ---- the operations ------------------------------------------------------------------------

// Each operation prepares, opens its input and runs over it; `open` opens the
// prepared reader.
template <typename Open>
BOOL FieldSchema::Apply(const Target& t, Open open) {
  // Prepare has to run first because it makes the reader that `open` receives. If either fails,
  // nothing has been changed.
  if (!Prepare() || !open(*m_pReader)) return FALSE;
  Run(t);
  // Only an export to a table is refreshed, and only once the whole schema has been applied.
  if (m_nDirection == kExport && t.table) Refresh(*t.table, 0xFFFF);
  return TRUE;
}

BOOL FieldSchema::ApplyImport(const std::u16string& path, KvtDb* table) {
  if (!table) return FALSE;
  return Apply(Target{table, nullptr, 0}, [&](HxXmlReader& r) { return r.Open(path, -1); });
}

BOOL FieldSchema::ApplyImportBytes(const void* bytes, size_t count, KvtDb* table) {
  if (!table) return FALSE;
  return Apply(Target{table, nullptr, 0}, [&](HxXmlReader& r) { return r.OpenMemory(bytes, count, -1); });
}

BOOL FieldSchema::ApplyLayerImport(const std::u16string& path, KvtDbOwner* layer) {
  if (!layer) return FALSE;
  return Apply(Target{nullptr, layer, 0}, [&](HxXmlReader& r) { return r.Open(path, -1); });
}

BOOL FieldSchema::ApplyExport(const std::u16string& path, KvtDb* table, int kind) {
  // Checked before anything is opened, since Run uses the kind as an index into kKindElements.
  if (!table || kind < 0 || kind > 4) return FALSE;
  return Apply(Target{table, nullptr, kind}, [&](HxXmlReader& r) { return r.Open(path, -1); });
}

BOOL FieldSchema::ApplyExportBytes(const void* bytes, size_t count, KvtDb* table, int kind) {
  if (!table || kind < 0 || kind > 4) return FALSE;
  return Apply(Target{table, nullptr, kind}, [&](HxXmlReader& r) { return r.OpenMemory(bytes, count, -1); });
}

// The rest of the source is read into memory (a schema is small) and applied
// from there; nothing is left behind in the temporary folder.
BOOL FieldSchema::ApplyFromFile(CFile* source, KvtDb* table, int kind, int direction) {
  if (!source || !table) return FALSE;
  std::vector<uint8_t> bytes;
  try {
    // Reading starts at the source's present position, not at its beginning; a position at or past
    // the end gives no bytes.
    const uint64_t length = source->GetLength(), position = source->GetPosition();
    const uint64_t count = length > position ? length - position : 0;
    // Tested before the buffer is allocated. The limit of 67,108,864 bytes also keeps every
    // remaining count within the unsigned that Read takes.
    if (count > kMaxSchemaBytes) return FALSE;
    bytes.resize(static_cast<size_t>(count));
    size_t done = 0;
    while (done < bytes.size()) {
      unsigned got = source->Read(bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
      if (got == 0) break;
      done += got;
    }
    // Drops the unfilled tail when the source gave fewer bytes than its length promised; otherwise
    // zeros would follow the text.
    bytes.resize(done);
  } catch (const CFileException&) {
    return FALSE;
  }
  if (direction == kImport) return ApplyImportBytes(bytes.data(), bytes.size(), table);
  return ApplyExportBytes(bytes.data(), bytes.size(), table, kind);
}

BOOL FieldSchema::ApplyImportFile(CFile* source, KvtDb* table) {
  return ApplyFromFile(source, table, 0, kImport);
}

BOOL FieldSchema::ApplyExportFile(CFile* source, KvtDb* table, int kind) {
  return ApplyFromFile(source, table, kind, kExport);
}

// ---- value texts ------------------------------------------------------------------------------

int FieldSchemaInt(const std::u16string& text) {
  // Reads leading blanks, one optional sign and then digits up to the first other character:
  // "12px" gives 12, and a text without digits gives 0.
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\r' || text[i] == u'\n')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    // The cap is one above the largest int so that -2147483648 can still be reached; the positive
    // side is cut after the sign is applied. So 3000000000 gives 2147483647 and -3000000000 gives
    // -2147483648.
    if (value > 0x80000000ll) value = 0x80000000ll;  // saturate instead of overflowing
  }
  if (negative) value = -value;
  if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
  return static_cast<int>(value);
}

uint32_t FieldSchemaColor(const std::u16string& text) {
  std::vector<std::u16string> parts;
  std::u16string cur;
  for (char16_t c : text) {
    if (c == u' ' || c == u',' || c == u'\t' || c == u':' || c == u';') {
      // Empty parts are not kept, so a comma followed by a space separates once.
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  // Fewer than three parts give white; parts after the third are ignored.
  if (parts.size() < 3) return 0xFFFFFF;
  uint32_t color = 0;
  // The first part goes into the lowest byte: "255, 128, 0" gives 0x0080FF. Only the low eight
  // bits of each number count, so 256 becomes 0.
  for (int i = 0; i < 3; ++i)
    color |= (static_cast<uint32_t>(FieldSchemaInt(parts[static_cast<size_t>(i)])) & 0xFF) << (8 * i);
  return color;
}
