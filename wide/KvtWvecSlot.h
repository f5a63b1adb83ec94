// KvtWvecSlot: a named list of vector layer files that belong to a project
// without being loaded with it. Each file has a fixed 1216-byte entry record
// with everything a request needs to pass it over (counts per kind, scale
// range, display records, frame); the layer itself is read only when asked
// for and then kept in the layer cache of the slot set (KvtWaLine).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "coord/CoordInfo.h"
#include "doc/KvtBase.h"
#include "layer/LayerDisp.h"
#include "layer/route/NetSlotSet.h"
#include "style/ScaleDispControl.h"
#include "util/HxRecords.h"

class KvtLayer;
class KvtWaLine;
class KvtWvecSlot;
class StringPool;

#pragma pack(push, 4)
// The entry record, stored raw by the binary forms.
struct _KvtLayerInfoSt {
  int32_t Status;       // 0: neither drawn nor queried
  int32_t Title;        // byte offset of the title in the slot's pool
  int32_t Path;         // byte offset of the path in the slot's pool
  int32_t State;        // bit 0 loaded; bit 4 cached (only in FindEntry's copy)
  int32_t NodeCount;
  int32_t ArcCount;
  int32_t PolCount;
  int32_t PntCount;
  ScaleDispControl Scale;
  _LAYERDISP Disp[4];   // node, arc, polygon, point
  _COORDINFO Coord;
};
#pragma pack(pop)

static_assert(sizeof(_LAYERDISP) == 120, "display records are stored as 120 bytes");
static_assert(sizeof(_KvtLayerInfoSt) == 1216, "slot entries are stored as 1216 bytes");
static_assert(offsetof(_KvtLayerInfoSt, Scale) == 32);
static_assert(offsetof(_KvtLayerInfoSt, Disp) == 44);
static_assert(offsetof(_KvtLayerInfoSt, Coord) == 524);

enum : int32_t { kWvecEntryLoaded = 0x01, kWvecEntryCached = 0x10 };
// Flag word bit: attribute queries pass the slot over.
enum : int32_t { kWvecNoAttrInq = 0x01 };
// AddLayer flags.
enum : int { kWvecAddCache = 0x01, kWvecAddMemory = 0x02 };

// A slot as the route searches see it (layer/route/NetSlotSet.h). The layer
// handed out last stays held here, so it outlives any eviction until the
// next load through this view.
class WvecSlotNetView : public NetSlotSet {
public:
  explicit WvecSlotNetView(KvtWvecSlot& slot) : m_slot(slot) {}
  int GetEntryCount() override;
  int GetEntry(int index, NetSlotEntry& out) override;
  KvtLayer* LoadLayer(int index) override;

private:
  KvtWvecSlot& m_slot;
  std::shared_ptr<KvtLayer> m_held;
};

class KvtWvecSlot : public KvtBase {
  KVT_DECLARE_DYNCREATE(KvtWvecSlot)

public:
  KvtWvecSlot();
  ~KvtWvecSlot() override;

  // ---- pool texts ----------------------------------------------------------
  // Null past the used bytes; offset 0 reads as an empty text.
  const char16_t* GetString(int offset) const;
  int AddString(const char16_t* text);
  int ReplaceString(int oldOffset, const char16_t* text);
  const char16_t* GetEntryPath(const _KvtLayerInfoSt* entry) const;
  const char16_t* GetEntryTitle(const _KvtLayerInfoSt* entry) const;
  void SetEntryPath(_KvtLayerInfoSt* entry, const char16_t* text);
  void SetEntryTitle(_KvtLayerInfoSt* entry, const char16_t* text);
  StringPool& Pool() { return *m_pPool; }
  // Takes a pool read by a file form; its offsets are the entries'.
  void SetPool(std::unique_ptr<StringPool> pool);

  // ---- entries -------------------------------------------------------------
  int GetCount() const { return static_cast<int>(m_Entries.size()); }
  _KvtLayerInfoSt* GetLayerInfo(int index);
  const _KvtLayerInfoSt* GetLayerInfo(int index) const;
  // The last entry of that title (exact), or -1; the copy's state word gets
  // bit 4 when the set's cache holds the entry's path.
  int FindEntry(const char16_t* title, _KvtLayerInfoSt* copy) const;
  // Kind 1 arc, 2 node, 3 polygon, 4 point.
  int HasElements(int index, int kind) const;
  int GetEntryRect(int index, HxRotRect& out) const;
  int IsSameCoordKind(int index, const _COORDINFO& block) const;
  int IsEntryVisibleAtScale(int index, double scaleDenominator) const;
  // The scale test on a range alone.
  static int IsScaleVisible(const ScaleDispControl& range, double scaleDenominator);

  void FillEntry(KvtLayer* layer, _KvtLayerInfoSt& out);
  int PutEntry(const _KvtLayerInfoSt& record);
  int PutEntryAt(const _KvtLayerInfoSt& record, int index);
  int AddLayer(KvtLayer* layer, int flags);
  int AddLayer(std::shared_ptr<KvtLayer> layer, int flags);
  int InsertLayer(KvtLayer* layer, int index);
  int RemoveEntry(int index);
  void RemoveAll();
  void RemoveMemoryEntries();
  int MoveEntry(int to, int from);
  int SwapEntries(int a, int b);
  void SortByTitle(int direction);
  // Mode bit 1: reload, pack and save each file; other non-zero modes: read
  // the files' headers; 0: paths only. 0 when the progress object stopped it.
  int Refresh(int mode, HxProgress* progress);
  // The entries as the file forms store them.
  std::vector<_KvtLayerInfoSt>& Entries() { return m_Entries; }
  const std::vector<_KvtLayerInfoSt>& Entries() const { return m_Entries; }

  // ---- layers --------------------------------------------------------------
  // The entry's layer, from the set's cache or loaded into it; null when it
  // cannot be had. The reference keeps the layer alive after the cache lets
  // it go.
  std::shared_ptr<KvtLayer> LoadLayer(int index);
  // The full path of an entry's stored path.
  std::u16string ResolvePath(const char16_t* stored) const;
  NetSlotSet* NetView();

  // ---- stored forms ----------------------------------------------------------
  // The current 692-byte form; a block of another form falls back to the
  // 564-byte one.
  BOOL ReadBinary(CFile* file, int* error, HxProgress* progress) override;
  BOOL WriteBinary(CFile* file, int* error, HxProgress* progress) override;
  BOOL ReadBinaryV6(CFile* file, int* error);
  // The 656-byte form of the oldest files.
  BOOL ReadBinaryV5(CFile* file, int* error);
  // Appends `count` 1828-byte legacy layer records read at the file's
  // position (those the file holds); 0 when fewer were there.
  int ReadLegacyLayers(CFile* file, int64_t count);
  void ConvertLegacyLayerInfo(const uint8_t* legacy, _KvtLayerInfoSt& out);
  static void ConvertLegacyLayerDisp(const uint8_t* legacy, _LAYERDISP& out);
  // The element "KvtWvecSlot"; a slot closes by reading its layer files
  // headers again (Refresh mode 1).
  int OnXmlElement(COXParserElement* element, KvtBaseParser* parser) override;
  void OnXmlClose(KvtBaseParser* parser) override;
  BOOL WriteXmlBody(HxXmlWriter* writer, int depth, HxProgress* progress) override;
  // The INI form: one section with a key per entry ("Layer-1", ...: path,
  // status, scale range) and the slot's options. A line whose file cannot be
  // read keeps its path and values in an entry of its own.
  int WriteIni(const std::u16string& section, const std::u16string& path);
  int ReadIni(const std::u16string& section, const std::u16string& path);
  // A copy through the binary form, without owner.
  std::unique_ptr<KvtWvecSlot> Duplicate();

  // ---- attributes ----------------------------------------------------------
  int GetOrder() const { return m_nOrder; }
  void SetOrder(int n) { m_nOrder = n; }
  KvtWaLine* GetOwner() const { return m_pOwner; }
  void SetOwner(KvtWaLine* set) { m_pOwner = set; }
  int GetFlag() const { return m_nFlag; }
  void SetFlag(int flag) { m_nFlag = flag; }
  int GetDispFlag() const { return m_nDispFlag; }
  void SetDispFlag(int flag) { m_nDispFlag = flag; }
  int GetNoTextAlign() const { return m_nNoTextAlign; }
  void SetNoTextAlign(int v) { m_nNoTextAlign = v; }
  int GetTextInScreen() const { return m_nTextInScreen; }
  void SetTextInScreen(int v) { m_nTextInScreen = v; }
  int GetLayerSlave() const { return m_nLayerSlave; }
  void SetLayerSlave(int v) { m_nLayerSlave = v; }
  const ScaleDispControl& GetScaleCtrl() const { return m_Scale; }
  void SetScaleCtrl(const ScaleDispControl& range) { m_Scale = range; }
  LayerDisp& GetDisp(int kindIndex) { return m_Disp[kindIndex & 3]; }

private:
  std::u16string ProjectPath() const;
  void CompactPool();
  const char16_t* PathOf(int index) const;

  std::unique_ptr<StringPool> m_pPool;
  KvtWaLine* m_pOwner = nullptr;
  int m_nFlag = 0;
  int m_nDispFlag = 0;
  int m_nNoTextAlign = 0;
  int m_nTextInScreen = 0;
  int m_nLayerSlave = 0;
  ScaleDispControl m_Scale;
  LayerDisp m_Disp[4];
  std::vector<_KvtLayerInfoSt> m_Entries;
  int m_nOrder = 0;
  std::unique_ptr<WvecSlotNetView> m_pNetView;
};
