// KvtWaLine: the slot set of a project, its wide-area vector background:
// the vector-layer slots (KvtWvecSlot) in a fixed order and the cache of the
// layers they loaded. Every project owns exactly one.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "doc/KvtBase.h"
#include "wide/KvtWvecSlot.h"

class CFile;
class KvtLayer;

// Loads a layer file: (path, password, mode, error out, progress) -> a new
// layer the caller owns, or null.
using WvecLayerLoader = KvtLayer* (*)(const char16_t* path, const char16_t* password, int mode, int* error,
                                      HxProgress* progress);

// What the wide-area documents ask of their project: a member of the
// service record (EngineServices::WideSlots, served by project/KvtMgrSlotSet.h).
struct WvecProjectHooks {
  std::u16string (*path)(KvtMgr* mgr) = nullptr;
  std::u16string (*password)(KvtMgr* mgr) = nullptr;
  int (*isNetLinked)(KvtMgr* mgr) = nullptr;
  // A file of the project's data source (the caller deletes it), or null.
  CFile* (*openNetFile)(KvtMgr* mgr, const char16_t* path) = nullptr;
  // How the slots load the layer files of a local project; null: they read
  // them themselves (the layer's own reader, ".navzz" as layer data).
  WvecLayerLoader loadLayer = nullptr;
  // Whether the project layer a slave level of the image catalogue follows
  // is shown at a scale: 1 shown, 0 hidden, -1 no layer of that title
  // (flags: a display mode's layer flags, WaiLayerFlags). Null: every one is.
  int (*slaveLayerShown)(KvtMgr* mgr, const std::u16string& title, double scale,
                         const std::map<int, int>* flags) = nullptr;
};

class KvtWaLine : public KvtBase {
  KVT_DECLARE_DYNCREATE(KvtWaLine)

public:
  // Makes "WalineSlotNum" slots (section "SystemEnvMgr", default 32) titled
  // SLOT-1, SLOT-2, ...; the cache limit is "WalineCache" (default 16).
  KvtWaLine();
  ~KvtWaLine() override;

  void SetMgr(KvtMgr* mgr) override;
  void SetModified(BOOL modified) override;

  // The current form (version 700); older blocks fall back to the form of
  // versions 6 to 699. The modified flag is kept.
  BOOL ReadBinary(CFile* file, int* error, HxProgress* progress) override;
  BOOL WriteBinary(CFile* file, int* error, HxProgress* progress) override;
  BOOL ReadBinaryV6(CFile* file, int* error);
  // The legacy form of versions up to 5, behind a 496-byte file header; a
  // block without that header is read in the oldest form.
  BOOL ReadBinaryV5(CFile* file, int* error);
  // The oldest form, version 1: a 1024-byte header (layer count, cache
  // limit), then each layer's image behind a 16-byte prefix with its status;
  // the layers become entries of the first slot (made when the set has
  // none). A layer image that does not read adds nothing.
  BOOL ReadBinaryV1(CFile* file, int* error);
  // The element "KvtWaLine": each "KvtWvecSlot" makes a slot appended after
  // those the set holds. Written only when a slot holds entries, from slot 0
  // to the last such slot.
  void OnXmlStart(COXParserElement* element, KvtBaseParser* parser) override;
  int OnXmlElement(COXParserElement* element, KvtBaseParser* parser) override;
  void OnXmlClose(KvtBaseParser* parser) override;
  BOOL WriteXmlBody(HxXmlWriter* writer, int depth, HxProgress* progress) override;
  // The INI form: "KvtWaLineSlot" with the slot count, a section per slot
  // ("KvtWaLineSlot-1", ...), the cache keys. Reading fills the slots by
  // position (appending those it lacks) and refreshes every path; 0 when the
  // file does not exist.
  int WriteIni(const std::u16string& path);
  int ReadIni(const std::u16string& path);
  // A new set read from this one's binary form.
  std::unique_ptr<KvtWaLine> Duplicate();

  // ---- slots ---------------------------------------------------------------
  int GetSlotCount() const { return static_cast<int>(m_Slots.size()); }
  KvtWvecSlot* GetSlot(int index) const;
  int FindSlot(const char16_t* title) const;
  int AddSlot(const char16_t* title);
  int RemoveSlot(int index, int deleteIt);
  // Takes the new slot; the old one is deleted when asked, else handed back
  // through `old` (may be null: then it is deleted as well).
  int ReplaceSlot(int index, KvtWvecSlot* slot, int deleteOld, std::unique_ptr<KvtWvecSlot>* old = nullptr);
  // Takes a slot out of the list without deleting it.
  std::unique_ptr<KvtWvecSlot> TakeSlot(int index);
  int CountLayers() const;
  int GetDrawOrder(std::vector<int>& out, int onlyWithEntries) const;
  void RefreshAll(int mode, HxProgress* progress);
  // The project refresh calls it; a set has nothing to do then.
  virtual void OnProjectRefresh() {}
  // The first slot with entries whose title is the name, as the route
  // searches see it; null when none.
  NetSlotSet* FindNetSlots(const std::u16string& title);

  int GetLayerOrder() const { return m_nLayerOrder; }
  void SetLayerOrder(int flag);
  int GetCacheSize() const { return m_nCacheSize; }
  void SetCacheSize(int n);

  // ---- layer cache ---------------------------------------------------------
  // Paints of one project load slot layers side by side: the cache has a
  // lock of its own, and LockLoading holds one load of the set at a time, so
  // that a layer two paints ask for is loaded once and both get it.
  std::shared_ptr<KvtLayer> FindCached(const std::u16string& path);
  std::unique_lock<std::mutex> LockLoading() { return std::unique_lock<std::mutex>(m_loadLock); }
  // 1 when the path is cached; the layer is not stamped.
  int IsCached(const std::u16string& path) const {
    std::lock_guard<std::mutex> lock(m_cacheLock);
    return m_Cache.count(path) ? 1 : 0;
  }
  void PutCached(std::shared_ptr<KvtLayer> layer, const std::u16string& path);
  void RemoveCached(const std::u16string& path);
  void FlushCache();
  void ForEachCached(const std::function<void(KvtLayer*)>& fn) const;
  int GetCachedCount() const {
    std::lock_guard<std::mutex> lock(m_cacheLock);
    return static_cast<int>(m_Cache.size());
  }
  // The stamp of a cached path (tests), 0 when absent.
  uint32_t GetCachedStamp(const std::u16string& path) const;

  // The process-wide use counter of every set's cache.
  static uint32_t GetUseCounter();
  static void SetUseCounter(uint32_t value);

  // ---- hooks ---------------------------------------------------------------
  static WvecLayerLoader GetDefaultLayerLoader() { return &LoadLayerFile; }
  static KvtLayer* LoadLayerFile(const char16_t* path, const char16_t* password, int mode, int* error,
                                 HxProgress* progress);
  // The hooks of the service record; hooks with null members, after the
  // missing service is reported, while it has none.
  static const WvecProjectHooks& GetProjectHooks();

private:
  // The slot images at the offsets (from base) into the slots by position.
  void ReadSlotImages(CFile* file, uint64_t base, const std::vector<int64_t>& offsets, int olderForm);

  struct Cached {
    std::shared_ptr<KvtLayer> layer;
    uint32_t stamp = 0;
  };
  std::vector<std::unique_ptr<KvtWvecSlot>> m_Slots;
  std::map<std::u16string, Cached> m_Cache;
  mutable std::mutex m_cacheLock;  // m_Cache
  std::mutex m_loadLock;
  int m_nCacheSize = 16;
  int m_nLayerOrder = 0;
};
