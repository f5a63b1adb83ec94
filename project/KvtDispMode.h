// KvtDispMode: a display mode, the named document that says what a map view
// shows and in which order: the mode record of global switches with its two
// element switch records, the per-layer display records captured from a
// project's layers, and the draw order. Every request copies the project's
// display mode and changes only its copy. Live display modes register by ID
// in KvtDispModeRegistry().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "doc/KvtBase.h"
#include "doc/KvtIdRegistry.h"
#include "project/KvtDispModeLayer.h"
#include "project/KvtDispModeRecords.h"

class KvtMgr;

// Section flags of the binary image.
enum : unsigned { kDispModeLayers = 0x1, kDispModeDrawOrder = 0x2, kDispModeAll = 0xFF };

class KvtDispMode : public KvtBase {
  KVT_DECLARE_DYNCREATE(KvtDispMode)

public:
  KvtDispMode();
  ~KvtDispMode() override;
  // Re-keys the registry entry: the object is found under its new ID.
  void SetId(int id) override;

  // ---- mode record ----------------------------------------------------------------------
  _DISPMODE* GetModeRecord() { return &m_Mode; }
  const _DISPMODE* GetModeRecord() const { return &m_Mode; }
  // Copies the 520 bytes, then size 520, version 6, modified; null does nothing.
  void CopyModeRecord(const _DISPMODE* source);

  // ---- copies --------------------------------------------------------------------------------
  // A full copy of `source` through its binary image; the source keeps its
  // modified flag, this one takes its change serial and ends unmodified.
  void CopyFrom(KvtDispMode* source);
  // A new display mode with the sections of `flags`; the caller owns it.
  KvtDispMode* Clone(unsigned flags);

  // ---- per-layer records ------------------------------------------------------------------
  // Rebuilds the list from the project's layers, one record per layer in tree
  // order (skipped layers leave an empty record), titled with folder paths.
  void Capture(KvtMgr* project, int visibleOnly);
  // The same records into `out`, leaving the display mode as it is (a
  // painter's own copy of the visible layers).
  static void CaptureLayers(KvtMgr* project, int visibleOnly, std::vector<LayerDispMode>& out);
  // Writes each record into the layer it names.
  void Apply(KvtMgr* project, int rebuild);
  // Exact title, then title without its leading backslash, then last path
  // part; case-sensitive. A key with a leading backslash matches only exactly.
  LayerDispMode* FindLayerDispMode(const char16_t* key);
  LayerDispMode* FindLayerDispModeById(int layerId);
  LayerDispMode* GetLayerDispMode(int index);
  int GetLayerDispCount() const { return static_cast<int>(m_LayerDispModes.size()); }
  void ClearLayerDispModes() { m_LayerDispModes.clear(); }
  void ResetLayerDispModes() { m_LayerDispModes.clear(); }
  void AddLayerDispMode(const LayerDispMode& record) { m_LayerDispModes.push_back(record); }

  // ---- draw order --------------------------------------------------------------------------
  // Replaces `out` with a copy of the stored order (never completed here).
  void GetDrawOrder(std::vector<_KvtPaintDrawOrder>& out) const { out = m_DrawOrder; }
  // Replaces the whole order.
  void SetDrawOrder(const std::vector<_KvtPaintDrawOrder>& order) { m_DrawOrder = order; }

  // ---- registry ------------------------------------------------------------------------------
  static int GetRegisteredCount();
  static int GetAllRegistered(std::vector<KvtDispMode*>& out);
  static KvtDispMode* FindRegistered(int id);

  // ---- binary image ----------------------------------------------------------------------------
  // The current image (kind 13): title and mode record always, per-layer
  // records with flags bit 0, draw order with bit 1. 0 on a file exception.
  BOOL WriteImage(CFile* file, unsigned flags);
  // Any form: current, older (version 6), else the oldest forms.
  BOOL ReadImage(CFile* file, int* error, HxProgress* progress, unsigned flags);
  BOOL ReadImageV6(CFile* file, int* error, HxProgress* progress, unsigned flags);
  // The oldest forms without an object file header: form A, else form B.
  BOOL ReadLegacy(CFile* file, int* error, HxProgress* progress);
  BOOL ReadLegacyA(CFile* file, int* error);
  BOOL ReadLegacyB(CFile* file);

  // ---- overridden document operations ----------------------------------------------------------
  void SetModified(BOOL modified) override;
  BOOL ReadBinary(CFile* file, int* error, HxProgress* progress) override;
  BOOL WriteBinary(CFile* file, int* error, HxProgress* progress) override;
  void OnXmlStart(COXParserElement* element, KvtBaseParser* parser) override;
  int OnXmlElement(COXParserElement* element, KvtBaseParser* parser) override;
  void OnXmlEnd(COXParserElement* element, KvtBaseParser* parser) override;
  void OnXmlClose(KvtBaseParser* parser) override;
  BOOL WriteXmlBody(HxXmlWriter* writer, int depth, HxProgress* progress) override;

  // WriteImage for a copy: writes nothing into this display mode (its
  // modified flag and serial stay), so copies of a shared mode are taken
  // side by side.
  BOOL WriteImageKeepingState(CFile* file, unsigned flags);

private:
  BOOL ReadCurrentOrV6(CFile* file, uint64_t base, int* error, unsigned flags, bool v6);
  void ReadXmlLayerDispMode(KvtBaseParser* parser, const COXParserElement* element);

  _DISPMODE m_Mode;
  std::vector<LayerDispMode> m_LayerDispModes;
  std::vector<_KvtPaintDrawOrder> m_DrawOrder;
};

KvtIdRegistry<KvtDispMode>& KvtDispModeRegistry();

// Pins the time stamp written into display-mode images (byte-exact tests);
// a negative value unpins it.
void KvtDispModePinWriteTime(int64_t seconds);
