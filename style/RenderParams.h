// RenderParams: the style table. Five tables of style entries (pens, brushes,
// point patterns, arrows, text boxes), each entry applying to a closed range
// of render keys; the table is kept stably sorted by Range0, Range1 and
// OverlayOrder, and a lookup takes the last entry whose range holds the key,
// so the most specific entry wins. The same object carries the legend
// definition (palette ids, column widths, the palette-window block) and a
// coordinate frame.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "coord/CoordInfo.h"
#include "doc/FilePtr.h"
#include "doc/KvtBase.h"
#include "style/PaletteWindow.h"
#include "style/StyleRecords.h"

// A table element: the entry and what drawing keeps about it in memory.
template <class T>
struct RenderParamsEntry {
  RenderParamsEntry() = default;
  explicit RenderParamsEntry(const T& record) : Record(record) {}
  RenderParamsEntry(const RenderParamsEntry& other)
      : UseCount(other.UseCount.load(std::memory_order_relaxed)), ScaleFlag(other.ScaleFlag), Record(other.Record) {}
  RenderParamsEntry& operator=(const RenderParamsEntry& other) {
    UseCount.store(other.UseCount.load(std::memory_order_relaxed), std::memory_order_relaxed);
    ScaleFlag = other.ScaleFlag;
    Record = other.Record;
    return *this;
  }

  // Features drawn with the entry; grows for the life of the table (several
  // drawings may count into one table at once). Never stored.
  std::atomic<int32_t> UseCount{0};
  // Whether the entry shows at the scale last marked (Set*ScaleFlags). Never stored.
  uint8_t ScaleFlag = 1;
  T Record;
};
using ArcPenEntry = RenderParamsEntry<_ARCPEN>;
using PolBrushEntry = RenderParamsEntry<_POLBRUSH>;
using PntPatEntry = RenderParamsEntry<_PNTPAT>;

// Render keys of a catch-all entry.
constexpr int32_t kRenderKeyFirst = INT32_MIN;
constexpr int32_t kRenderKeyLast = INT32_MAX;

// Palette ids: the kind bit with the entry's index in the low 24 bits.
enum : int32_t {
  kPaletteIdPen = 0x1000000,
  kPaletteIdBrush = 0x2000000,
  kPaletteIdPntPat = 0x4000000,
  kPaletteIdArrow = 0x8000000,
  kPaletteIdTextBox = 0x10000000,
  kPaletteIdKindMask = static_cast<int32_t>(0xFF000000u),
  kPaletteIdIndexMask = 0xFFFFFF,
};

// Section bits of the binary block.
enum : unsigned {
  kRenderParamsPens = 0x1,
  kRenderParamsBrushes = 0x2,
  kRenderParamsPntPats = 0x4,
  kRenderParamsArrows = 0x8,
  kRenderParamsTextBoxes = 0x10,
  kRenderParamsFrame = 0x100,
  kRenderParamsLegend = 0x200,
  kRenderParamsAll = 0x31F,
};

// Which of the three point-pattern tables an operation works on.
enum class PntPatTable { PntPats, ArcArrows, TextBoxes };

class RenderParams : public KvtBase, public CoordInfo {
  KVT_DECLARE_DYNCREATE(RenderParams)

public:
  RenderParams();
  ~RenderParams() override;

  using KvtBase::ReadXml;
  using CoordInfo::ReadXml;

  // ---- registry ---------------------------------------------------------------------
  void SetId(int id) override;
  static RenderParams* FindById(int id);
  static int GetRegistryCount();
  static int CollectAll(std::vector<RenderParams*>& out);

  // Marks the table; when the flag changes the hook hears (10, ID, owner
  // project, 1). A table of a project whose user value has bit 0 set, or of
  // the system project, also sends the level-41 notice of a changed table.
  void SetModified(BOOL modified) override;

  // ---- binary block (RenderParamsBlock.cpp) ----------------------------------------
  // All sections; reading keeps the modified flag, writing clears it.
  BOOL ReadBinary(CFile* file, int* error, HxProgress* progress) override;
  BOOL WriteBinary(CFile* file, int* error, HxProgress* progress) override;
  // The block with the sections of `mask` (kRenderParams*). Writing: 0 and
  // 103 on a file error. Reading: 9001 for a short header, 9002 for another
  // header size or layout; an older block goes to ReadBlockV6. Damaged
  // entries are skipped, damaged pictures and symbols dropped.
  BOOL WriteBlock(CFile* file, int* error, HxProgress* progress, unsigned mask);
  BOOL ReadBlock(CFile* file, int* error, HxProgress* progress, unsigned mask);
  // The version-6 block (RenderParamsOld.cpp): 9001/9002 for its header; a
  // block older still goes to ReadLegacy, and when that fails too the error
  // is 1002.
  BOOL ReadBlockV6(CFile* file, int* error, HxProgress* progress, unsigned mask);
  // The two oldest layouts (RenderParamsLegacy.cpp): layout 1296, then 532;
  // the error is not written.
  BOOL ReadLegacy(CFile* file, int* error, HxProgress* progress);
  BOOL ReadLegacy1296(CFile* file);
  BOOL ReadLegacy532(CFile* file);
  // Writes pens, brushes and point patterns to a file of their own.
  BOOL SaveBlockFile(const std::u16string& path);

  // ---- XML form and saving by extension (RenderParamsXml.cpp) -----------------------
  // Writer options: "SysPal" writes only the title-less pens, brushes and
  // point patterns without scale controls; "NoData" leaves pictures and the
  // legend out; "Picture" adds the coordinate frame.
  BOOL WriteXmlBody(HxXmlWriter* writer, int depth, HxProgress* progress) override;
  void OnXmlStart(COXParserElement* element, KvtBaseParser* parser) override;
  int OnXmlElement(COXParserElement* element, KvtBaseParser* parser) override;
  void OnXmlEnd(COXParserElement* element, KvtBaseParser* parser) override;
  void OnXmlClose(KvtBaseParser* parser) override;
  // ".htm" and ".html" are refused with nothing written, ".kvpex" writes XML,
  // any other extension the binary block.
  BOOL Save(const std::u16string& path, int* error = nullptr, HxProgress* progress = nullptr) override;

  // Copies through the binary form; the source keeps its modified flag and
  // change serial. Null or 0 for a null argument.
  using KvtBase::CopyFrom;
  using KvtBase::Dup;
  static RenderParams* Dup(RenderParams* source);
  static int CopyFrom(RenderParams* destination, RenderParams* source);
  // 1 when both binary forms are the same bytes.
  static int IsEqual(RenderParams* a, RenderParams* b);
  static int IsDifferent(RenderParams* a, RenderParams* b) { return IsEqual(a, b) ? 0 : 1; }

  // ---- counts and elements ---------------------------------------------------------
  int GetArcPenCount() const { return static_cast<int>(m_ArcPens.size()); }
  int GetPolBrushCount() const { return static_cast<int>(m_PolBrushes.size()); }
  int GetPntPatCount() const { return static_cast<int>(m_PntPats.size()); }
  int GetArcArrowCount() const { return static_cast<int>(m_ArcArrows.size()); }
  int GetTextBoxCount() const { return static_cast<int>(m_TextBoxes.size()); }
  // Null when i < 0 or i >= count.
  ArcPenEntry* ArcPenAt(int i);
  PolBrushEntry* PolBrushAt(int i);
  PntPatEntry* PntPatAt(int i);
  PntPatEntry* EntryAt(PntPatTable table, int i);

  // ---- lookups (a null table gives null, 0 or -1) -------------------------------------
  // byKey 0: `key` is an index. Else the last entry whose range holds the key.
  static _ARCPEN* FindArcPen(RenderParams* rp, int key, int byKey);
  static _POLBRUSH* FindPolBrush(RenderParams* rp, int key, int byKey);
  static _PNTPAT* FindPntPat(RenderParams* rp, int key, int byKey);
  static _PNTPAT* FindArcArrow(RenderParams* rp, int key, int byKey);
  static _PNTPAT* FindTextBox(RenderParams* rp, int key, int byKey);
  static _PNTPAT* FindEntry(RenderParams* rp, PntPatTable table, int key, int byKey);
  // Every entry holding the key, latest first, at most `max`; the number stored.
  static int FindArcPens(RenderParams* rp, int key, _ARCPEN** out, int max);
  static int FindPolBrushes(RenderParams* rp, int key, _POLBRUSH** out, int max);
  static int FindPntPats(RenderParams* rp, int key, _PNTPAT** out, int max);
  static int FindArcArrows(RenderParams* rp, int key, _PNTPAT** out, int max);
  static int FindTextBoxes(RenderParams* rp, int key, _PNTPAT** out, int max);
  static int FindEntries(RenderParams* rp, PntPatTable table, int key, _PNTPAT** out, int max);
  // The index of the entry FindX would give by key, or -1.
  static int FindArcPenIndex(const RenderParams* rp, int key);
  static int FindPolBrushIndex(const RenderParams* rp, int key);
  static int FindPntPatIndex(const RenderParams* rp, int key);
  static int FindArcArrowIndex(const RenderParams* rp, int key);
  static int FindTextBoxIndex(const RenderParams* rp, int key);
  static int FindEntryIndex(const RenderParams* rp, PntPatTable table, int key);

  // ---- editing (each marks the table modified when it changes it) -------------------
  // Appends copies of n records, then re-sorts when `sort` is set. Nothing
  // for n <= 0 or no records.
  void AddArcPens(const _ARCPEN* records, int n, int sort);
  void AddPolBrushes(const _POLBRUSH* records, int n, int sort);
  void AddPntPats(const _PNTPAT* records, int n, int sort);
  void AddArcArrows(const _PNTPAT* records, int n, int sort);
  void AddTextBoxes(const _PNTPAT* records, int n, int sort);
  void AddEntries(PntPatTable table, const _PNTPAT* records, int n, int sort);
  // Entry i becomes a copy of the record (its use count kept); 0 for a bad index.
  int ReplaceArcPen(int i, const _ARCPEN& record, int sort);
  int ReplacePolBrush(int i, const _POLBRUSH& record, int sort);
  int ReplacePntPat(int i, const _PNTPAT& record, int sort);
  int ReplaceArcArrow(int i, const _PNTPAT& record, int sort);
  int ReplaceTextBox(int i, const _PNTPAT& record, int sort);
  int ReplaceEntry(PntPatTable table, int i, const _PNTPAT& record, int sort);
  // Later entries move down; palette ids are left alone. 0 for a bad index.
  int RemoveArcPen(int i);
  int RemovePolBrush(int i);
  int RemovePntPat(int i);
  int RemoveArcArrow(int i);
  int RemoveTextBox(int i);
  int RemoveEntry(PntPatTable table, int i);
  void RemoveAllArcPens();
  void RemoveAllPolBrushes();
  void RemoveAllPntPats();
  void RemoveAllArcArrows();
  void RemoveAllTextBoxes();

  // Stable sorts; every palette id of the table's kind keeps naming the same
  // entry. The first three order entries that the ids name exactly once by
  // the id list first.
  void RebuildArcPenIndex();
  void RebuildPolBrushIndex();
  void RebuildPntPatIndex();
  void SortArcArrows();
  void SortTextBoxes();

  // ---- use counting and scale marks --------------------------------------------------
  void ClearUseCounts();
  // The latest entry that holds the key and shows at the scale gets n more uses.
  void AddArcPenUse(int key, double scale, int n);
  void AddPolBrushUse(int key, double scale, int n);
  void AddPntPatUse(int key, double scale, int n);
  // Sets every element's ScaleFlag to whether its scale control admits the
  // denominator (0 admits all). `a` and `b` are taken and not used.
  static void SetArcPenScaleFlags(RenderParams* rp, int a, double scale, int b);
  static void SetPolBrushScaleFlags(RenderParams* rp, int a, double scale, int b);
  static void SetPntPatScaleFlags(RenderParams* rp, int a, double scale, int b);

  // ---- palette ids (RenderParamsLegend.cpp) --------------------------------------------
  int GetPaletteIdCount() const { return static_cast<int>(m_PaletteIds.size()); }
  const std::vector<int32_t>& PaletteIds() const { return m_PaletteIds; }
  void SetPaletteIds(const std::vector<int32_t>& ids) { m_PaletteIds = ids; }
  int GetDefaultPaletteId(int pos) const;
  int GetPaletteIdKind(int pos) const;
  // The record the id at `pos` names; null when it names nothing.
  void* EntryFromPaletteId(int pos);
  // One id per entry in table order, after re-sorting every table.
  int RegeneratePaletteIds();

  // One entry added without sorting, with its id appended; the id's position.
  int AddArcPenWithId(const _ARCPEN& record);
  int AddPolBrushWithId(const _POLBRUSH& record);
  int AddPntPatWithId(const _PNTPAT& record);
  int AddArcArrowWithId(const _PNTPAT& record);
  int AddTextBoxWithId(const _PNTPAT& record);
  // The entry the id at `pos` names, when the id is of that kind.
  int ReplaceArcPenAt(int pos, const _ARCPEN& record);
  int ReplacePolBrushAt(int pos, const _POLBRUSH& record);
  int ReplacePntPatAt(int pos, const _PNTPAT& record);
  int ReplaceArcArrowAt(int pos, const _PNTPAT& record);
  int ReplaceTextBoxAt(int pos, const _PNTPAT& record);
  // Removes a pen, brush or point pattern and its id; later ids of the kind
  // move down. 0 for arrows, text boxes and bad positions.
  int RemovePaletteItem(int pos);
  int RemovePaletteId(int id);
  int MovePaletteItem(int from, int to);
  int MovePaletteItemUp(int pos);
  int MovePaletteItemDown(int pos);

  // ---- legend layout (RenderParamsLegend.cpp) -----------------------------------------
  // The id-list positions the legend lists (flags bit 0: only entries in
  // use, unless bit 1; arrows and text boxes never with bit 0), the grid
  // size and one height per row. Rewrites the column widths and Dan/Retsu
  // (not marked modified). 0 when the block's size is not 552.
  int LayoutPalette(std::vector<int>& items, int& columns, int& rows, std::vector<int>& rowHeights, int flags);
  // The position shown in a cell and its kind (0 symbol, 1 caption, 2 key
  // range); 0 for an empty cell.
  int PaletteCellLayout(int column, int row, const std::vector<int>& items, int columns, int rows, int* pos,
                        int* kind) const;
  int GetLegendWindow(int* x, int* y, int* width, int* height, int* zoom) const;
  void SetLegendWindow(int x, int y, int width, int height, int zoom);

  const PaletteWindow& GetPaletteWindowBlock() const { return m_PaletteWindow; }
  int GetPaletteWindow(PaletteWindow& out) const;
  void SetPaletteWindow(const PaletteWindow& block) { m_PaletteWindow = block; }
  int GetColumnWidths(std::vector<int32_t>& out) const;
  void SetColumnWidths(const std::vector<int32_t>& widths) { m_ColumnWidths = widths; }

  // Completes the table with the default entries (SystemPalette.cpp): every
  // system pen, brush and point pattern whose key no entry of the target
  // holds is appended; pens are re-sorted only when some were added, so a
  // second call changes nothing. Flag bit 0: take the defaults from the
  // built-in palette, not from the system project. A table that was not
  // modified stays so.
  static void CopyDefaultEntries(RenderParams* target, int flags);

  // Appends every entry of every table of `source` (latest first), then
  // re-sorts and rebuilds the palette ids. 0 for a null source.
  static int Merge(RenderParams* destination, const RenderParams* source);

private:
  std::vector<ArcPenEntry> m_ArcPens;
  std::vector<PolBrushEntry> m_PolBrushes;
  std::vector<PntPatEntry> m_PntPats;
  std::vector<PntPatEntry> m_ArcArrows;
  std::vector<PntPatEntry> m_TextBoxes;
  std::vector<int32_t> m_PaletteIds;
  std::vector<int32_t> m_ColumnWidths;
  PaletteWindow m_PaletteWindow;
  // Two reserved values carried by the binary form.
  int32_t m_nReserved0 = 0;
  int32_t m_nReserved1 = -1;

  // Writes the block into `image`, which a copy reads back.
  BOOL WriteImage(CFile* image, unsigned mask);
  // What both block layouts read after their tables, from section entries
  // given as offset, length and count: the frame, the legend and the extra
  // record; then the pens are sorted (stored pen ids follow).
  struct SectionRef {
    int64_t offset;
    int64_t length;
    int32_t count;
  };
  void ReadTail(CFile* file, uint64_t base, unsigned mask, const SectionRef& frame, const SectionRef& legend,
                const SectionRef& extra);
  // The ids, widths and palette-window block of a legend section's bytes;
  // ids that do not match the tables are rebuilt.
  void ReadLegendBytes(const std::vector<uint8_t>& bytes);
  void ReadPaletteWindowXml(const COXParserElement* element);
  void WritePaletteWindowXml(HxXmlWriter* writer, int depth) const;

  std::vector<PntPatEntry>& Table(PntPatTable table);
  const std::vector<PntPatEntry>& Table(PntPatTable table) const;
  static int32_t KindOf(PntPatTable table);
};

// Writes this time into the object file headers of style tables written on
// the calling thread instead of the clock's (byte-exact tests).
void RenderParamsPinWriteTime(std::optional<int64_t> seconds);

// Whether a table's owning project is the system project; the project
// library provides the test (EngineServices::IsSystemProject).
using RenderParamsSystemProjectTest = int (*)(int mgrId);
