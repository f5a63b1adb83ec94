// The project's change log: an undo store and a redo store (UndoBuffer), each
// one growing block of variable-size records (_UNDOREC header and payload)
// with a list of steps (UndoInfo) that name runs of records undone together.
// Whole documents go to spill files in a private temporary folder and only
// their names are recorded. Replaying a step restores its records last first
// and, given a target store, records the inverse there.
//
// The limits hold at every capture: a record that would take the block past
// the byte limit first drops the oldest step (or, with no step, every record,
// which no step could ever replay), so a long-lived project that records
// edits without steps stays bounded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

class KvtDb;
class KvtImage;
class KvtLayer;
class KvtMgr;
class KvtPicture;

struct UndoInfo {
  int32_t start = 0;  // byte position of the step's first record
  std::u16string name;
  HxRotRect view;
  double time = 0.0;  // OLE date
};

#pragma pack(push, 4)
struct _UNDOREC {
  int32_t kind;   // 1-22 a state to restore, 101-110 an element was added
  int32_t docId;  // layer, table, editing-shape document or picture
  int32_t sub;    // table kind, union kind or moved element kind; else 0
  int32_t index;  // element ID, row, position or picture ID
  int32_t extra;  // second position of a move
  int32_t size;   // 24 + payload bytes
};
#pragma pack(pop)
static_assert(sizeof(_UNDOREC) == 24, "_UNDOREC is 24 bytes");

// Record kinds.
enum : int32_t {
  kUndoNode = 1, kUndoArc = 2, kUndoPoint = 3, kUndoNrmPnt = 4, kUndoPolygon = 5, kUndoUnion = 6,
  kUndoQShapeElm = 7, kUndoEShapeElmBase = 8, kUndoEShapeElm = 9, kUndoRecord = 11, kUndoTable = 12,
  kUndoLayer = 13, kUndoBkImage = 14, kUndoMeshCell = 15, kUndoPicture = 16, kUndoElmMove = 21,
  kUndoEShapeElmMove = 22, kUndoAddedNode = 101, kUndoAddedArc = 102, kUndoAddedPoint = 103,
  kUndoAddedNrmPnt = 104, kUndoAddedPolygon = 105, kUndoAddedUnion = 106, kUndoAddedQShapeElm = 107,
  kUndoAddedEShapeElm = 108, kUndoAddedMeshCell = 109, kUndoAddedPicture = 110,
};

class UndoBuffer {
public:
  explicit UndoBuffer(KvtMgr* owner);
  ~UndoBuffer();
  UndoBuffer(const UndoBuffer&) = delete;
  UndoBuffer& operator=(const UndoBuffer&) = delete;

  // Frees the block, enables, reads the limits again, drops the steps and
  // deletes every listed spill file.
  void Reset();
  int IsEnabled() const { return m_bEnabled; }
  void SetEnabled(int enabled) { m_bEnabled = enabled ? 1 : 0; }

  // ---- steps -------------------------------------------------------------------------------
  // 0 when not enabled; else drops the oldest step when over a limit and
  // appends a copy of `step` (a default one for null) starting at `used`.
  int BeginStep(const UndoInfo* step);
  int GetLastName(std::u16string& name) const;
  const std::vector<UndoInfo>& GetSteps() const { return m_Steps; }
  int SetLastView(const HxRotRect& view);
  int ExtendLastView(const HxRotRect& view);
  // Replays the last step into the documents, last record first; with a
  // target the inverse goes there as one step. The number of records.
  int Replay(std::vector<_UNDOREC>* headers, UndoBuffer* target, UndoInfo* step);
  // Start positions of the records from `first` up to `end`.
  std::vector<int32_t> CollectRecords(int32_t first, int32_t end) const;

  // ---- raw records ------------------------------------------------------------------------
  // Room for the whole record and its header appended; the caller appends
  // exactly size - 24 payload bytes (Append).
  int Reserve(const _UNDOREC& header);
  void Append(const void* bytes, int32_t count);
  int Push(int32_t kind, int32_t docId, int32_t index);

  // ---- capture, one per record kind --------------------------------------------------------
  int SaveNode(int layerId, int id);
  int SaveArc(int layerId, int id);
  int SavePoint(int layerId, int id);
  int SaveNrmPnt(int layerId, int id);
  int SavePolygon(int layerId, int id);
  int SaveUnion(int layerId, int unionKind, int id);
  int SaveMeshCell(int layerId, int index);
  int SaveRecord(int docId, int tableKind, int row, const std::vector<int>* fields);
  int SaveTable(int layerId, int tableKind);
  int SaveLayer(int layerId);
  int SaveElmMove(int layerId, int kind, int before, int after);
  // Documents whose classes come later: the capture answers 0.
  int SaveQShapeElm(int index);
  int SaveEShapeElmBase(int docId, int slot);
  int SaveEShapeElm(int docId, int slot);
  // Kinds 8 (the element's header and key pairs) and 9 (the whole element).
  int SaveEShapeElmAs(int docId, int slot, int kind);
  int SaveBkImage(int layerId, const RECT* rect);
  int SavePicture(int pictureId);
  int SaveEShapeElmMove(int docId, int before, int after);
  int AddedNode(int layerId, int id) { return Push(kUndoAddedNode, layerId, id); }
  int AddedArc(int layerId, int id);
  int AddedPoint(int layerId, int id);
  int AddedNrmPnt(int layerId, int id) { return Push(kUndoAddedNrmPnt, layerId, id); }
  int AddedPolygon(int layerId, int id) { return Push(kUndoAddedPolygon, layerId, id); }
  int AddedUnion(int layerId, int unionKind, int id);
  int AddedQShapeElm(int index) { return Push(kUndoAddedQShapeElm, 0, index); }
  int AddedEShapeElm(int docId, int slot) { return Push(kUndoAddedEShapeElm, docId, slot); }
  int AddedMeshCell(int layerId, int index) { return Push(kUndoAddedMeshCell, layerId, index); }
  int AddedPicture(int pictureId) { return Push(kUndoAddedPicture, 0, pictureId); }

  // ---- state ---------------------------------------------------------------------------------
  int32_t GetUsed() const { return m_nUsed; }
  int32_t GetAllocated() const { return m_nAllocated; }
  int32_t GetByteLimit() const { return m_nByteLimit; }
  int32_t GetStepLimit() const { return m_nStepLimit; }
  const std::vector<std::u16string>& GetSpillFiles() const { return m_SpillFiles; }
  // Records skipped by replays because they no longer fit their document.
  int GetSkippedCount() const { return m_nSkipped; }
  // The private folder of spill files (made with mode 0700 on first use).
  static std::u16string SpillFolder();

private:
  void ReadLimits();
  // Drops the oldest step: the bytes before the second step's start go.
  void Trim();
  // Drops the bytes [0, cut), deleting the spill files their records name.
  void DropFront(int32_t cut);
  // Makes the limits hold for a record of `size` bytes about to be appended.
  void KeepWithinLimits(int32_t size);
  int Grow(int64_t needed);
  // The spill file name a record names; empty for other kinds.
  std::u16string SpillNameAt(int32_t position) const;
  void ForgetSpillFile(const std::u16string& name, bool remove);
  // A state record: header and payload pieces.
  int Record(int32_t kind, int32_t docId, int32_t sub, int32_t index, int32_t extra,
             const std::vector<std::pair<const void*, int32_t>>& pieces);
  int SaveSpill(int32_t kind, int32_t docId, int32_t sub, const std::u16string& name, const void* prefix,
                int32_t prefixBytes, int32_t index = 0);
  void RestoreBkImage(const _UNDOREC& header, const uint8_t* payload, UndoBuffer* target);
  void RestorePicture(const _UNDOREC& header, const uint8_t* payload, UndoBuffer* target);
  KvtLayer* GetLayer(int id) const;
  void Restore(const _UNDOREC& header, const uint8_t* payload, UndoBuffer* target);
  void RestoreElement(const _UNDOREC& header, const uint8_t* payload, UndoBuffer* target, KvtLayer& layer);
  void RestoreAdded(const _UNDOREC& header, UndoBuffer* target, KvtLayer& layer);

  void NotifyShared(int layerId, int kind, int id, bool added) const;
  KvtMgr* m_pOwner;
  int32_t m_nByteLimit = 0;
  int32_t m_nStepLimit = 0;
  int m_bEnabled = 1;
  int32_t m_nUsed = 0;
  int32_t m_nAllocated = 0;
  uint8_t* m_pBuffer = nullptr;
  std::vector<UndoInfo> m_Steps;
  std::vector<std::u16string> m_SpillFiles;
  int m_nSkipped = 0;
};

// Spill files of whole documents: written in their own binary form to a new
// exclusive file of the private folder with the extension of the kind.
int SpillLayer(KvtLayer& layer, std::u16string& name);
int SpillTable(KvtDb& table, std::u16string& name);
int SpillImage(KvtImage& image, std::u16string& name);
int SpillPicture(KvtPicture& picture, std::u16string& name);
// A new document read from the spill file, which is deleted either way; null
// when it does not load.
KvtLayer* LoadSpilledLayer(const std::u16string& name);
KvtDb* LoadSpilledTable(const std::u16string& name);
KvtImage* LoadSpilledImage(const std::u16string& name);
KvtPicture* LoadSpilledPicture(const std::u16string& name);
